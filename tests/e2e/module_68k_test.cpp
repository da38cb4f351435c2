// A MorphOS program that calls procedures of a module compiled for the
// 68k: the calls go through the emulation, whose 68k CPU works on the
// program's own memory, so pointers, strings and globals cross both ways,
// and the 68k code's own run-time functions reach the same console.
#include <string>
#include <vector>

#include "e2e/e2e.h"

namespace {

const char* const module68k =
    "OPT MODULE\n"
    "\n"
    "DEF total\n"
    "\n"
    "EXPORT PROC addmul(a, b, c)\n"
    "  DEF t\n"
    "  t := a * b\n"
    "ENDPROC t + c\n"
    "\n"
    "EXPORT PROC squares(p:PTR TO LONG, n)\n"
    "  DEF i\n"
    "  FOR i := 0 TO n - 1 DO p[i] := i * i\n"
    "ENDPROC n\n"
    "\n"
    "EXPORT PROC count(s:PTR TO CHAR, c)\n"
    "  DEF k = 0\n"
    "  WHILE s[] DO IF s[]++ = c THEN k++\n"
    "ENDPROC k\n"
    "\n"
    "EXPORT PROC answer() IS -42\n"
    "\n"
    "EXPORT PROC add(x)\n"
    "  total := total + x\n"
    "ENDPROC total\n"
    "\n"
    "EXPORT PROC say(s, x)\n"
    "  WriteF('68k: \\s \\d\\n', s, x)\n"
    "ENDPROC x + 1\n";

const char* const program =
    "MODULE '*mod'\n"
    "\n"
    "PROC main()\n"
    "  DEF a[5]:ARRAY OF LONG, i\n"
    "  WriteF('\\d\\n', addmul(6, 7, 100))\n"
    "  WriteF('\\d\\n', squares(a, 5))\n"
    "  FOR i := 0 TO 4 DO WriteF('\\d ', a[i])\n"
    "  WriteF('\\n\\d \\d\\n', count('mississippi', \"s\"), answer())\n"
    "  WriteF('\\d\\n', addmul(answer(), 2, addmul(1, 1, -3)))\n"
    "  add(5)\n"
    "  WriteF('\\d\\n', add(-8))\n"
    "  WriteF('\\d\\n', say('from MorphOS', 7))\n"
    "ENDPROC\n";

TEST(Module68k, MorphOsProgramCallsProceduresOfA68kModule) {
  for (bool opti : {false, true}) {
    SCOPED_TRACE(opti ? "OPTI" : "without OPTI");
    std::string dir = qeltest::makeTempDir("e2e_mod68k");
    qeltest::writeFile(dir + "/mod.e", module68k);
    qeltest::writeFile(dir + "/t.e", program);
    std::vector<std::string> extra;
    if (opti) extra.push_back("OPTI");

    std::vector<std::string> args{"mod", "AMIGAOS", "QUIET"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = qeltest::runProgram(QEL_BINARY, args, dir);
    ASSERT_EQ(r.status, 0) << r.out;

    // The CPU and the system of the module both differ from the program's:
    // a warning each, counted as one, and the program is built.
    args = {"t", "MORPHOS", "QUIET"};
    args.insert(args.end(), extra.begin(), extra.end());
    r = qeltest::runProgram(QEL_BINARY, args, dir);
    EXPECT_EQ(r.out, "Warning: module is compiled for different target \"" + dir + "/mod.m\" (x2)\n");
    ASSERT_EQ(r.status, 0) << r.out;

    auto ran = e2e::runExecutable(dir + "/t");
    EXPECT_EQ(ran.out,
              "142\n"
              "5\n"
              "0 1 4 9 16 \n"
              "4 -42\n"
              "-86\n"
              "-3\n"
              "68k: from MorphOS 7\n"
              "8\n")
        << ran.err;
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
}

// Exceptions that 68k module code raises reach the PowerPC program's
// handlers with their id and information, through a 68k handler of the
// module's own when it has one; an exception no handler takes and CleanUp
// in the 68k code end the program with their code.
const char* const raising68k =
    "OPT MODULE\n"
    "\n"
    "EXPORT PROC check(n)\n"
    "  IF n < 0 THEN Raise(\"NEG\")\n"
    "  IF n > 100 THEN Throw(\"BIG\", n)\n"
    "ENDPROC n\n"
    "\n"
    "EXPORT PROC guarded(n) HANDLE\n"
    "  RETURN check(n)\n"
    "EXCEPT\n"
    "  IF exception = \"NEG\" THEN RETURN -1\n"
    "  ReThrow()\n"
    "ENDPROC\n"
    "\n"
    "EXPORT PROC fail(n)\n"
    "  Raise(n)\n"
    "ENDPROC\n"
    "\n"
    "EXPORT PROC quit(n)\n"
    "  WriteF('68k quits\\n')\n"
    "  CleanUp(n)\n"
    "ENDPROC\n";

TEST(Module68k, ExceptionsOf68kCodeReachThePowerPcHandlers) {
  struct Case {
    const char* what;
    const char* main;
    const char* out;
    int status;
  } const cases[] = {
      {"handled by PowerPC and 68k handlers",
       "PROC safe(n) HANDLE\n"
       "  WriteF('checked \\d\\n', check(n))\n"
       "EXCEPT\n"
       "  WriteF('caught \\h info \\d\\n', exception, exceptioninfo)\n"
       "ENDPROC\n"
       "PROC main() HANDLE\n"
       "  safe(5)\n"
       "  safe(-1)\n"
       "  safe(500)\n"
       "  WriteF('guarded \\d \\d\\n', guarded(-7), guarded(7))\n"
       "  safe(6)\n"
       "  guarded(1000)\n"
       "  WriteF('not here\\n')\n"
       "EXCEPT\n"
       "  WriteF('main caught \\h info \\d\\n', exception, exceptioninfo)\n"
       "ENDPROC 3\n",
       "checked 5\n"
       "caught 4e4547 info 0\n"
       "caught 424947 info 500\n"
       "guarded -1 7\n"
       "checked 6\n"
       "main caught 424947 info 1000\n",
       3},
      {"raised in a loop, no stack lost",
       "PROC main()\n"
       "  DEF i, n = 0\n"
       "  FOR i := 1 TO 3000 DO n := n + try(i)\n"
       "  WriteF('\\d\\n', n)\n"
       "ENDPROC\n"
       "PROC try(i) HANDLE\n"
       "  fail(i)\n"
       "EXCEPT\n"
       "  RETURN exception\n"
       "ENDPROC\n",
       "4501500\n", 0},
      {"no handler", "PROC main()\n  WriteF('before\\n')\n  fail(7)\n  WriteF('after\\n')\nENDPROC\n",
       "before\n", 7},
      {"CleanUp", "PROC main() HANDLE\n  quit(9)\nEXCEPT\n  WriteF('not an exception\\n')\nENDPROC\n",
       "68k quits\n", 9},
  };
  std::string dir = qeltest::makeTempDir("e2e_mod68k_raise");
  qeltest::writeFile(dir + "/mod.e", raising68k);
  auto r = qeltest::runProgram(QEL_BINARY, {"mod", "AMIGAOS", "QUIET"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const Case& c : cases) {
    for (bool opti : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (opti ? ", OPTI" : ""));
      qeltest::writeFile(dir + "/t.e", std::string("MODULE '*mod'\n\n") + c.main);
      std::vector<std::string> args{"t", "MORPHOS", "QUIET"};
      if (opti) args.push_back("OPTI");
      r = qeltest::runProgram(QEL_BINARY, args, dir);
      ASSERT_EQ(r.status, 0) << r.out;
      auto ran = e2e::runExecutable(dir + "/t");
      EXPECT_EQ(ran.out, c.out) << ran.err;
      EXPECT_EQ(ran.status, c.status) << ran.err;
    }
  }
}

}  // namespace
