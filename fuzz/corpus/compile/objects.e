-> Objects, inheritance and methods chosen at run time.
OBJECT shape
  name
ENDOBJECT

OBJECT rect OF shape
  w, h
ENDOBJECT

OBJECT circle OF shape
  r
ENDOBJECT

PROC area() OF shape IS 0
PROC area() OF rect IS self.w * self.h
PROC area() OF circle IS self.r * self.r * 3

PROC describe() OF shape
  WriteF('\s has area \d\n', self.name, self.area())
ENDPROC

PROC init(w, h) OF rect
  self.name := 'rect'
  self.w := w
  self.h := h
ENDPROC

PROC init(r) OF circle
  self.name := 'circle'
  self.r := r
ENDPROC

PROC main()
  DEF r:PTR TO rect, c:PTR TO circle, s:PTR TO shape
  NEW r.init(3, 4)
  NEW c.init(3)
  r.describe()
  c.describe()
  s := c
  WriteF('\d\n', s.area())
  END r
  END c
ENDPROC
