-> Double-precision floats through RealF, and a 64-bit product.
PROC main()
  DEF d:DOUBLE, s[32]:STRING, a, hi, lo
  d := !1.5 * 4.0
  RealF(s, d, 2)
  WriteF('\s\n', s)
  RealF(s, !d / 8.0, 3)
  WriteF('\s\n', s)
  a := 100000
  hi := @a * a SHR 32 @
  lo := @a * a @
  WriteF('\d \h\n', hi, lo)
ENDPROC
