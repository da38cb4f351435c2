-> The benchmark program of bench/generate.py at 12 procedures: locals, arithmetic, IF/ELSE, FOR, WHILE, a call and a WriteF in each.

PROC leaf(a, b) IS a + b

PROC p1(a, b)
  DEF x, y, k, s
  x := a * 3 + b
  y := (x - 1) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 3
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + leaf(a - 1, b)
  WriteF('p1 \d \d\n', s, y)
ENDPROC s

PROC p2(a, b)
  DEF x, y, k, s
  x := a * 4 + b
  y := (x - 2) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 4
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p1(a - 1, b)
  WriteF('p2 \d \d\n', s, y)
ENDPROC s

PROC p3(a, b)
  DEF x, y, k, s
  x := a * 5 + b
  y := (x - 3) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 5
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p2(a - 1, b)
  WriteF('p3 \d \d\n', s, y)
ENDPROC s

PROC p4(a, b)
  DEF x, y, k, s
  x := a * 6 + b
  y := (x - 4) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 6
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p3(a - 1, b)
  WriteF('p4 \d \d\n', s, y)
ENDPROC s

PROC p5(a, b)
  DEF x, y, k, s
  x := a * 7 + b
  y := (x - 0) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 7
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p4(a - 1, b)
  WriteF('p5 \d \d\n', s, y)
ENDPROC s

PROC p6(a, b)
  DEF x, y, k, s
  x := a * 8 + b
  y := (x - 1) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 8
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p5(a - 1, b)
  WriteF('p6 \d \d\n', s, y)
ENDPROC s

PROC p7(a, b)
  DEF x, y, k, s
  x := a * 2 + b
  y := (x - 2) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 9
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p6(a - 1, b)
  WriteF('p7 \d \d\n', s, y)
ENDPROC s

PROC p8(a, b)
  DEF x, y, k, s
  x := a * 3 + b
  y := (x - 3) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 10
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p7(a - 1, b)
  WriteF('p8 \d \d\n', s, y)
ENDPROC s

PROC p9(a, b)
  DEF x, y, k, s
  x := a * 4 + b
  y := (x - 4) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 2
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p8(a - 1, b)
  WriteF('p9 \d \d\n', s, y)
ENDPROC s

PROC p10(a, b)
  DEF x, y, k, s
  x := a * 5 + b
  y := (x - 0) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 3
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p9(a - 1, b)
  WriteF('p10 \d \d\n', s, y)
ENDPROC s

PROC p11(a, b)
  DEF x, y, k, s
  x := a * 6 + b
  y := (x - 1) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 4
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p10(a - 1, b)
  WriteF('p11 \d \d\n', s, y)
ENDPROC s

PROC p12(a, b)
  DEF x, y, k, s
  x := a * 7 + b
  y := (x - 2) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO 5
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + p11(a - 1, b)
  WriteF('p12 \d \d\n', s, y)
ENDPROC s

PROC main()
  DEF t = 0
  t := t + p1(1, 1)
  t := t + p2(1, 2)
  t := t + p3(1, 3)
  t := t + p4(1, 4)
  t := t + p5(1, 5)
  t := t + p6(1, 6)
  t := t + p7(1, 7)
  t := t + p8(1, 8)
  t := t + p9(1, 9)
  t := t + p10(1, 10)
  t := t + p11(1, 0)
  t := t + p12(1, 1)
  WriteF('total \d\n', t)
ENDPROC
