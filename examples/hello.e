-> The smallest program: greets and returns 0.
OPT MORPHOS

PROC main()
  WriteF('Hello, world!\n')
ENDPROC
