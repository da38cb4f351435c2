-> Every loop a user writes, and leaving one early.
PROC main()
  DEF i, s = 0, n
  FOR i := 1 TO 10 DO s := s + i
  WriteF('sum \d\n', s)
  FOR i := 10 TO 1 STEP -3 DO WriteF('\d ', i)
  WriteF('\n')
  n := 0
  WHILE n < 5
    n := n + 2
  ENDWHILE
  WriteF('while \d\n', n)
  REPEAT
    n := n - 1
  UNTIL n = 0
  WriteF('repeat \d\n', n)
  LOOP
    n := n + 1
    EXIT n > 3
  ENDLOOP
  WriteF('loop \d\n', n)
ENDPROC
