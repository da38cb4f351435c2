-> A module of the e2e programs: a class for programs to inherit, a macro
-> and constants.
OPT MODULE, PREPROCESS

EXPORT #define SQUARE(x) ((x) * (x))
EXPORT CONST SIDES = 4, SCALE = 3

EXPORT OBJECT shape
  name
ENDOBJECT

PROC area() OF shape IS 0

PROC describe() OF shape
  WriteF('\s has area \d\n', self.name, self.area())
ENDPROC
