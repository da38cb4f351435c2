#include "ppc/label_refs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
    bcLabel(4, 2, l, 0, 1);  // 0x8004 back; a linking bc has no longer form
    ADD_FAILURE() << "no error";
  } catch (const QelException& e) {
    EXPECT_EQ(e.id, makeId("ERR"));
  }
  setMessageSink({});
}

// Registers whose field reads r0 as the value 0 get sequences that do not.
TEST(PpcLabelRefs, ConstantsIntoR0) {
  struct {
    void (*emit)();
    std::vector<std::string> as;
  } const cases[] = {
      {[] { loadImm32(0, 0x12345678); }, {"lis 0,0x1234", "ori 0,0,0x5678"}},
      {[] { loadImm32(0, 32768); }, {"lis 0,0", "ori 0,0,0x8000"}},
      {[] { loadImm32(0, -32768); }, {"lis 0,0xffff", "ori 0,0,0x8000"}},
      {[] { loadImm32(0, 100); }, {"li 0,100"}},
      {[] { addImm32(0, 4, 0x18000); }, {"addis 0,4,2", "addic 0,0,-32768"}},
      {[] { addImm32(0, 4, 100); }, {"addi 0,4,100"}},
      {[] { addImm32(0, 0, 0x12345678); }, {"lis 0,0x1234", "ori 0,0,0x5678"}},
      // The constant never overwrites a dividend in the destination.
      {[] { divImm(3, 3, 10); }, {"li 0,10", "divw 3,3,0"}},
      {[] { divImm(3, 3, 0x12345); }, {"lis 0,1", "ori 0,0,0x2345", "divw 3,3,0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(emittedWords(c.emit), qeltest::assemblePpc(c.as)) << c.as[0];
}

// A conditional branch back beyond the 16-bit reach becomes a short branch
// around a b (or the b alone for "always").
TEST(PpcLabelRefs, FarBackwardConditionalBranches) {
  struct {
    int32_t bo, bi;
    std::vector<uint32_t> words;  // at 0x8008, the label at 4
  } const cases[] = {
      {4, 2, {0x41820008, 0x4BFF7FF8}},               // bne far: beq .+8; b far
      {12, 0, {0x40800008, 0x4BFF7FF8}},              // blt far: bge .+8; b far
      {13, 1, {0x40A10008, 0x4BFF7FF8}},              // the hint bit stays
      {20, 0, {0x4BFF7FFC}},                          // always: b far
      {16, 0, {0x42000008, 0x48000008, 0x4BFF7FF4}},  // bdnz far: bdnz .+8; b .+8; b far
  };
  for (const auto& c : cases) {
    resetCompilerState();
    allocateCodeBuffer(0x10000);
    Label* l = newLabel();
    emitWord(0);
    setLabelHere(l);
    while (codeOffset() < 0x8008) emitWord(0);
    bcLabel(c.bo, c.bi, l, 0, 0);
    std::vector<uint32_t> got;
    for (int32_t at = 0x8008; at < codeOffset(); at += 4) got.push_back(getBe32(codeAt(at, 4)));
    EXPECT_EQ(got, c.words) << "bo " << c.bo;
  }
  // Just inside the reach it stays one bc.
  resetCompilerState();
  allocateCodeBuffer(0x10000);
  Label* l = newLabel();
  emitWord(0);
  setLabelHere(l);
  while (codeOffset() < 0x8000) emitWord(0);
  bcLabel(4, 2, l, 0, 0);  // 0x7FFC back
  EXPECT_EQ(getBe32(codeAt(0x8000, 4)), 0x40828004u);
}

}  // namespace
}  // namespace qel
