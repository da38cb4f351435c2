-> Field widths, justification (\l until \r), zero fill, hex, characters, StringF, PrintF.
PROC main()
  DEF s[64]:STRING
  WriteF('[\d[5]] [\l\d[5]\r] [\z\d[5]]\n', 42, 42, 42)
  WriteF('\h \s \c\n', 255, 'text', "A")
  StringF(s, '\d+\d=\d', 2, 3, 5)
  WriteF('\s (\d)\n', s, EstrLen(s))
  PrintF('%ld %s\n', -7, 'printf')
ENDPROC
