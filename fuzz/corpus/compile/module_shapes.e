-> A module with an object, a method, a global and a string.
OPT MODULE

EXPORT OBJECT point
  x, y
ENDOBJECT

EXPORT DEF origin: PTR TO point

EXPORT PROC sum(p: PTR TO point) OF point IS p.x + p.y

EXPORT PROC greet() IS WriteF('hello\n')
