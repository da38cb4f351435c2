-> A module of the e2e programs without procedures: a constant and a global
-> with its initial value, which only the module's initialisation routine
-> gives it.
OPT MODULE

EXPORT CONST STRIDE = 2

EXPORT DEF origin = 12
