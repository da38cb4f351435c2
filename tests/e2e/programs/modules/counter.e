-> A module of the e2e programs with globals: initial values, a STRING and
-> a global that a program shares.
OPT MODULE

EXPORT DEF ticks

DEF count = 10, step = 5, label[24]:STRING

EXPORT PROC bump()
  count := count + step
  ticks++
ENDPROC count

EXPORT PROC tag(s)
  StrCopy(label, s)
  StrAdd(label, '!')
ENDPROC label
