-> Raising, throwing with information, handlers in two procedures, and
-> main's value as the program's return code.
PROC check(n)
  IF n < 0 THEN Raise("NEG")
  IF n > 100 THEN Throw("BIG", n)
ENDPROC n

PROC safe(n) HANDLE
  WriteF('checked \d\n', check(n))
EXCEPT
  SELECT exception
  CASE "NEG"
    WriteF('negative\n')
  CASE "BIG"
    WriteF('too big: \d\n', exceptioninfo)
  ENDSELECT
ENDPROC

PROC main() HANDLE
  safe(5)
  safe(-1)
  safe(500)
  Raise("END")
EXCEPT
  WriteF('main caught \h\n', exception)
ENDPROC 3
