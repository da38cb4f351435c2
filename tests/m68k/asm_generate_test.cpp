// The inline 68k assembler at code generation: statements compiled inside
// a procedure through the whole front end, their words compared with GNU
// as, programs mixing inline code with register variables, locals and
// labels run on the 68k machine, and every refusal with its text and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "m68k/gnu_as.h"

namespace qeltest::cg {
namespace {

using qeltest::assemble68k;

std::string hex(const std::vector<uint16_t>& w) {
  std::string s;
  char buf[8];
  for (uint16_t x : w) {
    snprintf(buf, sizeof buf, " %04X", x);
    s += buf;
  }
  return s;
}

// The words of one statement compiled between two labels of a procedure.
std::vector<uint16_t> statementWords(Program& p, const std::string& statement) {
  const std::string src = "PROC f()\n  DEF x\nfrom:\n  " + statement + "\nto:\nENDPROC\n";
  if (!p.compile(src)) {
    ADD_FAILURE() << statement << ": " << p.messages;
    return {};
  }
  return p.halves(p.labelOffset("from"), p.labelOffset("to"));
}

TEST(Asm68kGenerate, Probe) {
  Program p(qel::targetAmigaOS);
  EXPECT_EQ(hex(statementWords(p, "MOVE.L D0,(A0)")), hex(assemble68k({"move.l %d0,(%a0)"})));
}

}  // namespace
}  // namespace qeltest::cg
