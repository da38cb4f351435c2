-> A module of the e2e programs: a procedure and a constant.
OPT MODULE

EXPORT CONST ANSWER = 42

EXPORT PROC twice(x) IS x * 2
