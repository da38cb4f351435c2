-> Three modules of ours: a class of one module inherited by another and by
-> the program, methods overridden and called across them, the globals and
-> initial values of a module, and a macro and constants exported.
OPT PREPROCESS
MODULE '*geometry', '*counter', '*shapes'

OBJECT circle OF shape
  r
ENDOBJECT

OBJECT square OF rect
ENDOBJECT

-> A name that a module gives a class of its own is free here.
OBJECT marker
  count
ENDOBJECT

-> Inherits every method, some of them from the module below its parent.
OBJECT plain OF rect
ENDOBJECT

PROC area() OF circle IS SQUARE(self.r) * SCALE

PROC init(r) OF circle
  self.name := 'circle'
  self.r := r
ENDPROC

PROC describe() OF square
  WriteF('square of side \d: ', self.w)
  SUPER self.describe()
ENDPROC

PROC main()
  DEF r:PTR TO rect, c:PTR TO circle, q:PTR TO square, s:PTR TO shape, p:PTR TO plain, mk:marker
  NEW r.init(3, 4)
  NEW c.init(2)
  NEW q.init(5, 5)
  r.describe()
  c.describe()
  q.describe()
  NEW p.init(1, 2)
  p.describe()
  showMarker()
  mk.count := 2
  WriteF('own marker \d\n', mk.count)
  s := q
  WriteF('\d \d \d\n', s.area(), perimeter(r), squareArea(SIDES))
  WriteF('\d \d ', bump(), bump())
  ticks := ticks + 100
  WriteF('\d \d\n', bump(), ticks)
  WriteF('\s\n', tag('hello'))
  END r, c, q, p
ENDPROC
