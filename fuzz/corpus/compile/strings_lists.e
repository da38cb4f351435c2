-> E-strings and lists: copying, appending, comparing, searching.
PROC main()
  DEF s[40]:STRING, t[10]:STRING, l[10]:LIST, i
  StrCopy(s, 'Hello')
  StrAdd(s, ', qel')
  WriteF('\s (\d)\n', s, EstrLen(s))
  StrCopy(t, s, 4)
  WriteF('\s\n', t)
  UpperStr(t)
  WriteF('\s\n', t)
  WriteF('\d \d\n', StrCmp('abc', 'abc'), StrCmp('abc', 'abd'))
  ListAdd(l, [3, 1, 4])
  ListAdd(l, [1, 5, 9])
  FOR i := 0 TO ListLen(l) - 1 DO WriteF('\d ', l[i])
  WriteF('\n\d of \d\n', ListLen(l), ListMax(l))
  WriteF('\d\n', ListItem([10, 20, 30], 1))
  WriteF('\d\n', InStr('find the needle', 'needle'))
ENDPROC
