#include "codegen/code_buffer.h"

#include <gtest/gtest.h>

#include "common/compiler_test.h"

#include <functional>
#include <string>
#include <vector>

#include "ppc/label_refs.h"
#include "parser/records.h"
#include "ppc/encoder.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"

namespace qel {
namespace {

class CodeBufferTest : public qeltest::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    allocateCodeBuffer(0x400);
  }

  // Runs f and returns the id of the exception it raised (0 for none).
  static exceptionId raised(const std::function<void()>& f) {
    try {
      f();
    } catch (const QelException& e) {
      return e.id;
    }
    return 0;
  }
  // Fills the buffer up to code offset `offset` with zero words.
  static void padTo(int32_t offset) {
    while (codeOffset() < offset) emitWord(0);
  }
  static uint32_t wordAt(int32_t offset) { return getBe32(codeAt(offset, 4)); }
  static uint32_t halfAt(int32_t offset) { return getBe16(codeAt(offset, 2)); }
  static NamedLabel* named(const char* name) {
    NamedLabel* l = newRecord<NamedLabel>();
    l->name = getHLN(name)->name;
    l->next = codeState.labelList;
    codeState.labelList = l;
    return l;
  }

};

TEST_F(CodeBufferTest, RaisesCbufBeforeWritingPastTheEnd) {
  allocateCodeBuffer(10);
  emitWord(0x11111111);
  emitWord(0x22222222);
  EXPECT_EQ(raised([] { emitWord(0x33333333); }), makeId("CBUF"));
  EXPECT_EQ(codeSize(), 8u);  // nothing of the refused word was written
  emitHalf(0x4444);
  EXPECT_EQ(raised([] { emitByte(0); }), makeId("CBUF"));
  EXPECT_EQ(raised([] { alignCode(16); }), makeId("CBUF"));
  EXPECT_EQ(codeSize(), 10u);
  EXPECT_EQ(raised([] { codeAt(8, 4); }), makeId("CBUF"));  // a patch site past the end
  resetCompilerState();
  EXPECT_EQ(raised([] { emitByte(0); }), makeId("CBUF"));  // no buffer at all
}

TEST_F(CodeBufferTest, OffsetsCountFromTheOrigin) {
  codeState.codeOrigin = 8;
  EXPECT_EQ(codeOffset(), 8);
  emitWord(1);
  EXPECT_EQ(codeOffset(), 12);
  EXPECT_EQ(wordAt(8), 1u);
  EXPECT_EQ(raised([] { codeAt(4, 4); }), makeId("CBUF"));  // in front of the buffer
}

TEST_F(CodeBufferTest, AlignCodeSkipsZeroBytes) {
  alignCode(4);
  EXPECT_EQ(codeSize(), 0u);
  emitByte(0xff);
  alignCode(2);
  EXPECT_EQ(codeSize(), 2u);
  EXPECT_EQ(codeState.codeBuf[1], 0);
  alignCode(8);
  EXPECT_EQ(codeSize(), 8u);
  alignCode(4);
  EXPECT_EQ(codeSize(), 8u);
}

TEST_F(CodeBufferTest, PooledStringsShareLabelsAndAreWrittenNewestFirst) {
  Label* abc = stringLabel("abc");
  EXPECT_EQ(stringLabel("abc"), abc);
  Label* abcd = stringLabel("abcd");
  EXPECT_NE(abcd, abc);
  padTo(0x100);
  emitPooledStrings();
  EXPECT_EQ(abcd->position, 0x100);  // newest first
  EXPECT_EQ(abc->position, 0x105);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(codeAt(0x100, 9)), 9), std::string("abcd\0abc\0", 9));
  EXPECT_EQ(codeSize(), 0x10Cu);     // aligned to 4 after the last zero
}

// Texts that differ by a byte, a prefix, an embedded zero or only in
// length are distinct; a new compile starts an empty pool, so the same
// text gets a label of its own there.
TEST_F(CodeBufferTest, PooledStringsAreFoundByTheirWholeTextAndOnlyInTheirCompile) {
  const std::vector<std::string> texts = {"", "a", "ab", "b", std::string("a\0b", 3), std::string("a\0c", 3), "ab "};
  std::vector<Label*> labels;
  for (const std::string& t : texts) labels.push_back(stringLabel(t));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(stringLabel(texts[i]), labels[i]) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(labels[i], labels[j]) << i << " " << j;
  }
  stringLabel("again");
  resetCompilerState();
  allocateCodeBuffer(0x400);
  Label* after = stringLabel("again");
  EXPECT_EQ(codeState.stringLabels, after);
  EXPECT_EQ(static_cast<StringLabel*>(after)->nextPooled, nullptr);  // alone in the new pool
  EXPECT_EQ(stringLabel("again"), after);
  EXPECT_EQ(stringLabel("a"), codeState.stringLabels);  // a new label, not one of the old compile
  EXPECT_NE(stringLabel("a"), after);
}

TEST_F(CodeBufferTest, PatchRefsFillsEveryType) {
  allocateCodeBuffer(0x2000);
  Label* target = newLabel();
  padTo(0x40);
  addLabelRef(target, codeOffset(), refPpcBranch);
  ppcB(0, 0, 1);                                  // bl at 0x40
  addLabelRef(target, codeOffset(), refPpcBc);
  ppcBc(12, 2, 0, 0, 0);                          // beq at 0x44
  addLabelRef(target, codeOffset(), refAbsolute32);
  emitWord(0);                                    // address at 0x48
  addLabelRef(target, codeOffset(), refPcRel32);
  emitWord(0);                                    // 32-bit displacement at 0x4c
  addLabelRef(target, codeOffset(), refPcRel16);
  emitHalf(0);                                    // 16-bit displacement at 0x50
  emitHalf(0);
  padTo(0x1040);
  setLabelHere(target);
  patchRefs();
  EXPECT_EQ(wordAt(0x40), 0x48001001u);  // 0x1000 ORed into bl
  EXPECT_EQ(wordAt(0x44), 0x41820FFCu);
  EXPECT_EQ(wordAt(0x48), 0x1040u);
  EXPECT_EQ(wordAt(0x4c), 0x1040u - 0x4c);
  EXPECT_EQ(halfAt(0x50), 0x1040u - 0x50);
  ASSERT_EQ(codeState.relocCount, 1);
  EXPECT_EQ(codeState.relocList->offset, 0x48);
  EXPECT_EQ(codeState.relocList->next, nullptr);
}

TEST_F(CodeBufferTest, AddressPairRoundsTheHighHalf) {
  // d = 0x18000: the addi subtracts 0x8000, the addis adds 0x20000.
  allocateCodeBuffer(0x20000);
  Label* target = newLabel();
  addLabelRef(target, 0, refPpcAddrPair);
  ppcMfspr(3, 8);
  ppcAddi(3, 3, 0);
  ppcAddis(3, 3, 0);
  padTo(0x18000);
  setLabelHere(target);
  patchRefs();
  EXPECT_EQ(halfAt(6), 0x8000u);
  EXPECT_EQ(halfAt(10), 2u);
}

TEST_F(CodeBufferTest, PutLabelAddressGivesOneRelocationEitherWay) {
  Label* early = newLabel();
  padTo(0x20);
  setLabelHere(early);
  putLabelAddress(early);   // placed: at 0x20
  Label* late = newLabel();
  putLabelAddress(late);    // unplaced: at 0x24
  padTo(0x20);
  emitWord(0);
  late->position = 0x20;
  patchRefs();
  EXPECT_EQ(wordAt(0x20), 0x20u);
  EXPECT_EQ(wordAt(0x24), 0x20u);
  int count = 0;
  for (RelocEntry* r = codeState.relocList; r; r = r->next) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(codeState.relocCount, 2);
}

TEST_F(CodeBufferTest, RangeErrorsOfPatchRefs) {
  struct {
    int32_t type;
    int32_t distance;
    bool ok;
  } const cases[] = {
      {refPpcBc, 0x7FFC, true},   {refPpcBc, 0x8000, false},  {refPpcBc, -0x8004, false},
      {refPcRel16, 0x7FFE, true}, {refPcRel16, -0x8000, true}, {refPcRel16, 0x8000, false},
      {refPcRel16, -0x8002, false},
  };
  for (const auto& c : cases) {
    resetCompilerState();
    allocateCodeBuffer(0x20000);
    out.clear();
    NamedLabel* l = named("far");
    int32_t site = 0x10000;
    addLabelRef(l, site, c.type);
    l->position = site + c.distance;
    exceptionId id = raised(patchRefs);
    if (c.ok) {
      EXPECT_EQ(id, 0u) << c.type << " " << c.distance;
    } else {
      EXPECT_EQ(id, makeId("ERR")) << c.type << " " << c.distance;
      EXPECT_EQ(out, "ERROR: too large distance \"far\"\n");
    }
  }
}

TEST_F(CodeBufferTest, UnknownReferenceTypeIsAnInternalError) {
  for (int32_t type : {4, 7}) {
    out.clear();
    resetCompilerState();
    allocateCodeBuffer(16);
    addLabelRef(named("lab"), 0, type);
    EXPECT_EQ(raised(patchRefs), makeId("ERR"));
    EXPECT_EQ(out, "type = " + std::to_string(type) + "\nname = lab\nINTERNAL ERROR:  patchRefs() type \n");
  }
}

TEST_F(CodeBufferTest, AnonymousLabelsHaveNoName) {
  Label* l = newLabel();
  addLabelRef(l, 0, refPcRel16);
  emitHalf(0);
  l->position = 0x9000;
  EXPECT_EQ(raised(patchRefs), makeId("ERR"));
  EXPECT_EQ(out, "ERROR: too large distance \n");
}

}  // namespace
}  // namespace qel
