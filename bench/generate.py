#!/usr/bin/env python3
"""Writes the benchmark program at a given size: N small procedures and a main
calling each of them, once in qel's language (.e) and once as a C twin (.c)
that prints exactly the same output, so any C compiler can be timed on the
same work.

    bench/generate.py N OUTDIR     -> OUTDIR/bench<N>.e, OUTDIR/bench<N>.c
"""
import os
import sys

# Each procedure has locals, arithmetic, IF/ELSE, FOR, WHILE, a call and a
# WriteF, 18 lines. The call goes to the previous procedure only when the
# first argument is positive and passes 0, so running the program costs
# linear time in N while every name is still looked up.


def e_proc(i):
    callee = f"p{i - 1}" if i > 1 else "leaf"
    return f"""PROC p{i}(a, b)
  DEF x, y, k, s
  x := a * {i % 7 + 2} + b
  y := (x - {i % 5}) / 2
  s := 0
  IF x > y
    s := x - y
  ELSE
    s := y - x
  ENDIF
  FOR k := 1 TO {i % 9 + 2}
    s := s + (k * a)
  ENDFOR
  WHILE s > 100
    s := s - 97
  ENDWHILE
  IF a > 0 THEN s := s + {callee}(a - 1, b)
  WriteF('p{i} \\d \\d\\n', s, y)
ENDPROC s
"""


def c_proc(i):
    callee = f"p{i - 1}" if i > 1 else "leaf"
    return f"""static int p{i}(int a, int b) {{
  int x, y, k, s;
  x = a * {i % 7 + 2} + b;
  y = (x - {i % 5}) / 2;
  s = 0;
  if (x > y) {{
    s = x - y;
  }} else {{
    s = y - x;
  }}
  for (k = 1; k <= {i % 9 + 2}; k++) {{
    s = s + (k * a);
  }}
  while (s > 100) {{
    s = s - 97;
  }}
  if (a > 0) s = s + {callee}(a - 1, b);
  printf("p{i} %d %d\\n", s, y);
  return s;
}}
"""


def write(n, outdir):
    base = os.path.join(outdir, f"bench{n}")
    with open(base + ".e", "w") as e:
        e.write(f"-> Benchmark program: {n} procedures and a main calling them.\n\n")
        e.write("PROC leaf(a, b) IS a + b\n\n")
        for i in range(1, n + 1):
            e.write(e_proc(i))
            e.write("\n")
        e.write("PROC main()\n  DEF t = 0\n")
        for i in range(1, n + 1):
            e.write(f"  t := t + p{i}(1, {i % 11})\n")
        e.write("  WriteF('total \\d\\n', t)\nENDPROC\n")
    with open(base + ".c", "w") as c:
        c.write(f"/* Benchmark program: {n} procedures and a main calling them. */\n")
        c.write("#include <stdio.h>\n\n")
        c.write("static int leaf(int a, int b) { return a + b; }\n\n")
        for i in range(1, n + 1):
            c.write(c_proc(i))
            c.write("\n")
        c.write("int main(void) {\n  int t = 0;\n")
        for i in range(1, n + 1):
            c.write(f"  t = t + p{i}(1, {i % 11});\n")
        c.write('  printf("total %d\\n", t);\n  return 0;\n}\n')
    return base


if __name__ == "__main__":
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        sys.exit("usage: generate.py N OUTDIR")
    os.makedirs(sys.argv[2], exist_ok=True)
    print(write(int(sys.argv[1]), sys.argv[2]))
