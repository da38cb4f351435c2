-> A module of the e2e programs whose only initial values are those of its
-> exported globals: the program places them, the module's routine fills
-> them.
OPT MODULE

EXPORT DEF level = 5, limit = -70000

EXPORT PROC raiseLevel() IS level++
