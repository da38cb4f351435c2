-> The smallest program: greets and returns 0.

PROC main()
  WriteF('Hello, world!\n')
ENDPROC
