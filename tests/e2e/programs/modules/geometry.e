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

-> A class of this module only, on a class of another: its inherited
-> methods come from that module when the program is linked.
OBJECT marker OF shape
ENDOBJECT

PROC area() OF marker IS 1

EXPORT PROC showMarker()
  DEF m:PTR TO marker
  NEW m
  m.name := 'marker'
  m.describe()
  END m
ENDPROC
