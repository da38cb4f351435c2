-> A procedure and a constant from a module compiled beside the program.
MODULE '*util'

PROC main()
  WriteF('\d \d\n', twice(21), ANSWER)
ENDPROC
