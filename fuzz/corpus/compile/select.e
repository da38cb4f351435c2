-> SELECT with single values, value lists, ranges and a default.
PROC name(n)
  SELECT n
  CASE 1
    RETURN 'one'
  CASE 2, 3
    RETURN 'two or three'
  CASE 4 TO 9
    RETURN 'several'
  DEFAULT
    RETURN 'many'
  ENDSELECT
ENDPROC

PROC main()
  DEF i
  FOR i := 1 TO 10 DO WriteF('\d: \s\n', i, name(i))
ENDPROC
