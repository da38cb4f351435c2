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

}  // namespace
