-> A module of the e2e programs that uses another: a class inheriting one
-> of that module.
OPT MODULE, PREPROCESS

MODULE '*shapes'

EXPORT OBJECT rect OF shape
  w, h
ENDOBJECT

PROC area() OF rect IS self.w * self.h

PROC init(w, h) OF rect
  self.name := 'rect'
  self.w := w
  self.h := h
ENDPROC

EXPORT PROC perimeter(r:PTR TO rect) IS 2 * (r.w + r.h)

EXPORT PROC squareArea(side) IS SQUARE(side)
