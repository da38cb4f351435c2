-> An exception that no handler takes ends the program with its id.
PROC main()
  WriteF('before\n')
  Raise(7)
  WriteF('after\n')
ENDPROC
