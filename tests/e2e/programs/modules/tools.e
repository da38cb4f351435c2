-> A module of the e2e programs: static data, a procedure address, several
-> results, default arguments, a global LIST, a float global and an
-> exception raised for the caller.
OPT MODULE

DEF table:PTR TO LONG, names[3]:LIST, half = 0.5:FLOAT

EXPORT PROC setup()
  table := [10, 20, 30, 40]
  ListCopy(names, ['a', 'b', 'c'], ALL)
ENDPROC

EXPORT PROC pick(i) IS table[i]

EXPORT PROC name(i) IS names[i]

EXPORT PROC adder() IS {add}

PROC add(a, b) IS a + b

EXPORT PROC twoResults(x) IS x + 1, x * 2

EXPORT PROC defaults(a, b = 7, c = 9) IS a + b + c

EXPORT PROC halved(x) IS !x * half

EXPORT PROC checked(x)
  IF x > 2 THEN Throw("BIG", x)
ENDPROC x
