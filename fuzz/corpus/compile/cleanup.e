-> CleanUp ends the program from inside a procedure with its code.
PROC leave(code)
  CleanUp(code)
ENDPROC

PROC main()
  DEF p
  p := New(1000)
  WriteF('leaving\n')
  leave(12)
  WriteF('not reached\n')
ENDPROC
