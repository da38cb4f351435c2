#include "ppc/label_refs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "codegen/code_buffer.h"
#include "ppc/gnu_as.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/reports.h"

namespace qel {
namespace {

using qeltest::codeWords;
using qeltest::emittedWords;

TEST(PpcLabelRefs, ConstantLoadsAndDivisions) {
  struct {
    void (*emit)();
    std::vector<uint32_t> words;
  } const cases[] = {
      {[] { loadImm32(3, 32767); }, {0x38607FFF}},
      {[] { loadImm32(3, 32768); }, {0x38608000, 0x3C630001}},  // addi 0x8000; addis 1
      {[] { loadImm32(3, -1); }, {0x3860FFFF}},
      {[] { loadImm32(3, -32768); }, {0x38608000, 0x3C630000}},
      {[] { loadImm32(3, 0x12345678); }, {0x38605678, 0x3C631234}},
      {[] { addImm32(3, 4, 8); }, {0x38640008}},
      {[] { addImm32(3, 4, 0x18000); }, {0x38648000, 0x3C630002}},
      {[] { divImm(3, 4, 1); }, {0x7C832378}},                  // mr r3,r4
      {[] { divImm(4, 4, 1); }, {}},
      {[] { divImm(3, 4, 8); }, {0x7C831E70, 0x7C630194}},      // srawi r3,r4,3; addze r3,r3
      {[] { divImm(3, 4, 8192); }, {0x7C836E70, 0x7C630194}},
      {[] { divImm(3, 4, 10); }, {0x3860000A, 0x7C641BD6}},     // li r3,10; divw r3,r4,r3
      {[] { divImm(3, 4, 16384); }, {0x38604000, 0x7C641BD6}},
      {[] { divImm(3, 4, -8); }, {0x3860FFF8, 0x7C641BD6}},
  };
  for (const auto& c : cases) EXPECT_EQ(emittedWords(c.emit), c.words);
}

TEST(PpcLabelRefs, BranchesToPlacedLabels) {
  setMessageSink([](std::string_view) {});
  resetCompilerState();
  allocateCodeBuffer(0x10000);
  Label* l = newLabel();
  emitWord(0);  // position 0 would mean "unplaced"
  setLabelHere(l);  // at 4
  while (codeOffset() < 0x100) emitWord(0);
  branchLabel(l, 0, 1);
  bcLabel(4, 2, l, 0, 0);
  EXPECT_EQ(getBe32(codeAt(0x100, 4)), 0x4BFFFF05u);   // bl back 0xfc
  EXPECT_EQ(getBe32(codeAt(0x104, 4)), 0x4082FF00u);   // bne back 0x100
  while (codeOffset() < 0x8008) emitWord(0);
  try {
    bcLabel(4, 2, l, 0, 0);  // 0x8004 back
    ADD_FAILURE() << "no error";
  } catch (const QelException& e) {
    EXPECT_EQ(e.id, makeId("ERR"));
  }
  setMessageSink({});
}

}  // namespace
}  // namespace qel
