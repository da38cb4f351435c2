-> Modules of ours with globals, static data and exceptions: exported
-> globals with initial values (also those of a module without procedures),
-> a procedure address from a module called through a variable, several
-> results, default arguments, and an exception thrown in a module and
-> handled in the program.
MODULE '*settings', '*tools', '*defaults'

DEF mine = 3

PROC main() HANDLE
  DEF f, a, b
  WriteF('\d \d \d \d\n', level, limit, mine, origin + STRIDE)
  raiseLevel()
  level := level + 10
  WriteF('\d\n', raiseLevel())
  setup()
  WriteF('\d \d \s \s\n', pick(1), pick(3), name(0), name(2))
  f := adder()
  WriteF('\d\n', f(3, 4))
  a, b := twoResults(5)
  WriteF('\d \d\n', a, b)
  WriteF('\d \d \d\n', defaults(1), defaults(1, 2), defaults(1, 2, 3))
  WriteF('\d\n', ! halved(9.0) * 10.0 !)
  WriteF('\d\n', checked(2))
  checked(5)
  WriteF('not reached\n')
EXCEPT
  IF exception = "BIG" THEN WriteF('caught \d\n', exceptioninfo)
ENDPROC
