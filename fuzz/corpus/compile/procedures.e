-> Recursion, default arguments and two return values.
PROC fact(n) IS IF n <= 1 THEN 1 ELSE n * fact(n - 1)

PROC add(a, b = 10) IS a + b

PROC divmod(a, b)
  DEF q
  q := a / b
ENDPROC q, a - (q * b)

PROC main()
  DEF q, r
  WriteF('fact(10) = \d\n', fact(10))
  WriteF('add: \d \d\n', add(1), add(1, 2))
  q, r := divmod(17, 5)
  WriteF('17 = 5 * \d + \d\n', q, r)
ENDPROC
