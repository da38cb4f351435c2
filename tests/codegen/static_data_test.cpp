// STATIC data written into the code: strings, untyped, typed and object
// lists, nested data behind its parent, label values with their
// relocations, and every refusal with its text and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/static_data.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "parser/statement_fixture.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {
namespace {

// The word fills bytes 0 to 3, so the first data of a test can start at offset 4 at the earliest;
// the expected positions below count from there.
constexpr uint32_t kFirstWord = 0x7C000378;  // or r0,r0,r0: nothing lies at offset 0

// What one run leaves behind. After a failed parse only output and failed are set; after a refusal
// during emission, bytes and relocs still hold what was written up to that point.
struct Emitted {
  std::vector<uint8_t> bytes;  // the code from offset 0
  std::vector<int32_t> relocs; // sorted
  std::string output;
  bool failed = false;
  // The first output line without its newline; with no newline in the output, find gives npos and
  // substr returns the whole text.
  std::string report() const { return output.substr(0, output.find('\n')); }
  // at() checks the first byte only, so the offset must have three more bytes behind it.
  uint32_t word(int32_t offset) const { return getBe32(&bytes.at(static_cast<size_t>(offset))); }
};

// Goes through every hash chain and compares the text, changing nothing in the table. The first
// match wins, and an unknown name gives nullptr.
HLN* nameNode(const char* name) {
  for (HLN* h : identTable.hashTable) {
    for (; h; h = h->next) {
      if (std::string(h->name) == name) return h;
    }
  }
  return nullptr;
}

// Gives -1 when the name is unknown or has no ident1 record. The cast needs ident1 to be a label,
// so pass only names of labels.
int32_t labelPosition(const char* name) {
  HLN* h = nameNode(name);
  if (!h || !h->ident1) return -1;
  return static_cast<Label*>(h->ident1)->position;
}

// Parses the source, then writes the data of every STATIC statement into a
// fresh code buffer behind one instruction word; `finish` runs before
// patchRefs (to place labels the data refers to).
Emitted emitStatics(const std::string& source, const std::function<void()>& finish = {},
                    const std::function<void()>& before = {}) {
  Emitted e;
  qeltest::Parsed parsed = qeltest::parseProgram(source);
  // A source that does not parse ends here, before a code buffer is allocated, so bytes and relocs
  // stay empty.
  if (parsed.failed) {
    e.failed = true;
    e.output = parsed.output;
    return e;
  }
  allocateCodeBuffer(1 << 16);
  codeState.codeOrigin = 0;
  emitWord(kFirstWord);
  std::ofstream(names.sourceName, std::ios::binary) << source << "\n";
  // The sink holds a reference to the local e, so it has to be reset before the function returns.
  setMessageSink([&e](std::string_view text) { e.output += text; });
  try {
    if (before) before();
    // Line items keep the current line up to date, so that a refusal can name the line of its
    // STATIC. The returned end is only checked: the loop itself goes on item by item from the
    // STATIC, not from end.
    for (Item* i = lexState.itemBuf; i < lexState.itemPtr; ++i) {
      if (i->code == it_line) setLine(static_cast<int32_t>(i->value));
      if (i->code != kw_STATIC) continue;
      Item* end = doStaticData(i + 1);
      EXPECT_TRUE(end->code == it_end || end->code == it_line) << "stopped at " << int(end->code);
    }
    // Labels must have their positions before patchRefs fills in the references to them, so finish
    // has to run first.
    if (finish) finish();
    patchRefs();
  } catch (const QelException&) {
    e.failed = true;
  }
  setMessageSink({});
  std::remove(names.sourceName.c_str());
  // Reached after a refusal as well, which lets a test look at the bytes that were written before
  // the throw.
  e.bytes.assign(codeState.codeBuf, codeState.codePtr);
  for (RelocEntry* r = codeState.relocList; r; r = r->next) e.relocs.push_back(r->offset);
  // Sorted by offset, the expected lists need not follow the order in which the entries were
  // linked.
  std::sort(e.relocs.begin(), e.relocs.end());
  return e;
}

// Lays each word out big-endian: bytesOf({3}) is 0, 0, 0, 3.
std::vector<uint8_t> bytesOf(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) {
    uint8_t p[4];
    putBe32(p, w);
    b.insert(b.end(), p, p + 4);
  }
  return b;
}

// The default skips the first instruction word. The min keeps the start inside the buffer, so a
// run that wrote nothing gives an empty vector instead of an invalid range.
std::vector<uint8_t> tail(const Emitted& e, size_t from = 4) {
  return {e.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, e.bytes.size())), e.bytes.end()};
}

// Each test leaves the compile state it inspects; it goes with the test.
class StaticData : public ::testing::Test {
 protected:
  void TearDown() override { resetCompilerState(); }
};

// 'abc' and its zero fill 4 to 7. 'abcd' needs five bytes and is padded to eight, 8 to 15. The
// empty string still takes four zero bytes at 16.
TEST_F(StaticData, StringsAreZeroTerminatedAndPaddedTo4) {
  Emitted e = emitStatics("STATIC s = 'abc', t = 'abcd', u = ''");
  ASSERT_FALSE(e.failed) << e.output;
  EXPECT_EQ(labelPosition("s"), 4);
  EXPECT_EQ(labelPosition("t"), 8);
  EXPECT_EQ(labelPosition("u"), 16);
  std::vector<uint8_t> want = {'a', 'b', 'c', 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(tail(e), want);
  EXPECT_TRUE(e.relocs.empty());
}

// The count 3 lies at 4 and the label points behind it, at the first element. -2 is stored in
// two's complement as 0xFFFFFFFE.
TEST_F(StaticData, UntypedListHasItsCountInFront) {
  Emitted e = emitStatics("STATIC l = [1, -2, $7FFFFFFF]");
  ASSERT_FALSE(e.failed) << e.output;
  EXPECT_EQ(labelPosition("l"), 8);
  EXPECT_EQ(tail(e), bytesOf({3, 1, 0xFFFFFFFE, 0x7FFFFFFF}));
}

TEST_F(StaticData, NestedStringAndListFollowTheParentWithRelocatedAddresses) {
  Emitted e = emitStatics("STATIC l = ['hi', [7, 8], 5]");
  ASSERT_FALSE(e.failed) << e.output;
  // 4: count 3; 8..19: elements; 20: "hi"; 24: count 2; 28: 7, 8.
  EXPECT_EQ(labelPosition("l"), 8);
  EXPECT_EQ(tail(e), bytesOf({3, 20, 28, 5, 0x68690000, 2, 7, 8}));
  // Only the elements at 8 and 12 hold addresses; the plain number 5 at 16 gets no relocation.
  EXPECT_EQ(e.relocs, (std::vector<int32_t>{8, 12}));
}

// An address in a parent points at the child's first element, not at its count: 8 holds 20
// although the child's count lies at 16, and 20 holds 28 in the same way.
TEST_F(StaticData, DeeplyNestedListsEachGetTheirPlace) {
  Emitted e = emitStatics("STATIC l = [[[1]], 2]");
  ASSERT_FALSE(e.failed) << e.output;
  // 4: count 2, 8: -> 20, 12: 2; 16: count 1, 20: -> 28; 24: count 1, 28: 1.
  EXPECT_EQ(tail(e), bytesOf({2, 20, 2, 1, 28, 1, 1}));
  EXPECT_EQ(e.relocs, (std::vector<int32_t>{8, 20}));
}

// The same three values under each type make the element size visible. WIDE elements are aligned
// to 8, so that label moves from 4 to 8, while the smaller types start at 4.
TEST_F(StaticData, TypedListsHoldNoCountAndTheirElementSize) {
  struct Case {
    const char* type;
    std::vector<uint8_t> bytes;  // from the label on
    int32_t label;
  } cases[] = {
      {"CHAR", {1, 0xFE, 3, 0}, 4},
      {"BYTE", {1, 0xFE, 3, 0}, 4},
      {"INT", {0, 1, 0xFF, 0xFE, 0, 3}, 4},
      {"WORD", {0, 1, 0xFF, 0xFE, 0, 3}, 4},
      {"LONG", bytesOf({1, 0xFFFFFFFE, 3}), 4},
      {"WIDE", bytesOf({0, 1, 0xFFFFFFFF, 0xFFFFFFFE, 0, 3}), 8},
  };
  for (const Case& c : cases) {
    Emitted e = emitStatics(std::string("STATIC l = [1, -2, 3]:") + c.type);
    ASSERT_FALSE(e.failed) << c.type << "\n" << e.output;
    EXPECT_EQ(labelPosition("l"), c.label) << c.type;
    std::vector<uint8_t> got(e.bytes.begin() + c.label, e.bytes.end());
    // Cuts off whatever follows the expected bytes; a shorter result would be filled up with
    // zeros.
    got.resize(c.bytes.size());
    EXPECT_EQ(got, c.bytes) << c.type;
    EXPECT_TRUE(e.relocs.empty()) << c.type;
  }
}

// The single CHAR at 10 ends at 11, an odd offset, so the INT list m moves up to 12.
TEST_F(StaticData, TwoByteListIsAlignedTo2AfterAString) {
  Emitted e = emitStatics("STATIC s = 'a', l = [5]:INT, c = [1]:CHAR, m = [6]:INT");
  ASSERT_FALSE(e.failed) << e.output;
  EXPECT_EQ(labelPosition("s"), 4);
  EXPECT_EQ(labelPosition("l"), 8);  // the string ends padded to 4
  EXPECT_EQ(labelPosition("c"), 10);
  EXPECT_EQ(labelPosition("m"), 12);
}

// As IEEE doubles, 1.0 is 0x3FF00000 00000000 and -2.5 is 0xC0040000 00000000, so both low words
// are 0. The label is aligned from 4 up to 8.
TEST_F(StaticData, FloatListsHoldDoublesOfTheSingleValues) {
  Emitted e = emitStatics("STATIC d = [1.0, -2.5]:DOUBLE");
  ASSERT_FALSE(e.failed) << e.output;
  EXPECT_EQ(labelPosition("d"), 8);
  EXPECT_EQ(std::vector<uint8_t>(e.bytes.begin() + 8, e.bytes.end()),
            bytesOf({0x3FF00000, 0, 0xC0040000, 0}));
}

// Seven values fill two objects and start a third, whose members b and c get no value and stay 0.
// Each row of want is one object; its last byte is padding.
TEST_F(StaticData, ObjectListFillsObjectsMemberByMember) {
  // three: a INT at 0, b LONG at 2, c CHAR at 6; size 8 (aligned to 2).
  Emitted e = emitStatics(
      "OBJECT three\n a:INT, b:LONG, c:CHAR\nENDOBJECT\n"
      "STATIC o = [1, 2, 3, 4, 5, 6, 7]:three");
  ASSERT_FALSE(e.failed) << e.output;
  int32_t at = labelPosition("o");
  EXPECT_EQ(at, 4);
  HLN* three = nameNode("three");
  ASSERT_NE(three, nullptr);
  int32_t size = static_cast<ObjectDef*>(three->ident2)->size;
  ASSERT_EQ(size, 8);
  std::vector<uint8_t> want = {0, 1, 0, 0, 0, 2, 3, 0,  //
                               0, 4, 0, 0, 0, 5, 6, 0,  //
                               0, 7, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(e.bytes.begin() + at, e.bytes.end()), want);
}

TEST_F(StaticData, ObjectListWithAddressesAndAnEmbeddedArray) {
  Emitted e = emitStatics(
      "OBJECT rec\n name:PTR TO CHAR, v[3]:ARRAY OF INT, n:LONG\nENDOBJECT\n"
      "STATIC o = ['ab', [1, 2]:INT, 9]:rec");
  ASSERT_FALSE(e.failed) << e.output;
  int32_t at = labelPosition("o");
  ASSERT_EQ(at, 4);
  // The embedded array is filled in place; the string follows the object.
  ObjectDef* rec = static_cast<ObjectDef*>(nameNode("rec")->ident2);
  ASSERT_EQ(rec->memberCount, 3);
  int32_t name = rec->members[0]->offset, v = rec->members[1]->offset, n = rec->members[2]->offset;
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4: with a size of 14, 4 + 14
  // + 3 = 21 becomes 20.
  int32_t stringAt = (at + rec->size + 3) & ~3;
  EXPECT_EQ(e.word(at + name), static_cast<uint32_t>(stringAt));
  EXPECT_EQ(getBe16(&e.bytes[static_cast<size_t>(at + v)]), 1);
  EXPECT_EQ(getBe16(&e.bytes[static_cast<size_t>(at + v + 2)]), 2);
  // [1, 2] leaves the third element of v without a value; it stays 0, and the 9 still goes to n.
  EXPECT_EQ(getBe16(&e.bytes[static_cast<size_t>(at + v + 4)]), 0);
  EXPECT_EQ(e.word(at + n), 9u);
  EXPECT_EQ(e.word(stringAt), 0x61620000u);
  EXPECT_EQ(e.relocs, (std::vector<int32_t>{at + name}));
}

TEST_F(StaticData, LabelValuesPlacedAndNotYetPlaced) {
  // Dereferences the node unchecked, so the name must be in the table. Both hooks use it only
  // after the source has parsed.
  auto label = [](const char* n) { return static_cast<LabelRecord*>(nameNode(n)->ident1); };
  Emitted e = emitStatics(
      "PROC early()\nENDPROC\nSTATIC l = [early, late, l]\nPROC late()\nENDPROC",
      [&] { label("late")->position = 0x40; }, [&] { label("early")->position = 0x20; });
  ASSERT_FALSE(e.failed) << e.output;
  EXPECT_EQ(labelPosition("l"), 8);
  // A placed label at once, a later one through its reference, the list
  // itself (placed only behind its data) likewise.
  EXPECT_EQ(e.word(8), 0x20u);
  EXPECT_EQ(e.word(12), 0x40u);
  EXPECT_EQ(e.word(16), 8u);
  EXPECT_EQ(e.relocs, (std::vector<int32_t>{8, 12, 16}));
  // All three count as used, whether the address was known at once or filled in by patchRefs.
  for (const char* n : {"early", "late", "l"}) EXPECT_EQ(label(n)->used, 1) << n;
}

TEST_F(StaticData, RefusalsNameTheirCauseAndLine) {
  struct Case {
    const char* source;
    const char* report;
    const char* line;
  } cases[] = {
      {"\nSTATIC l = [nowhere]", "ERROR: unknown label \"nowhere\"", "Line 2: "},
      {"DEF x\nSTATIC l = [x]", "ERROR: wrong type of label \"x\"", "Line 2: "},
      {"\nSTATIC l = ['a']:INT", "ERROR: ilegal value for STATIC list ", "Line 2: "},
      {"\nSTATIC l = [[1]]:CHAR", "ERROR: ilegal value for STATIC list ", "Line 2: "},
      {"OBJECT r\n v[2]:ARRAY OF INT\nENDOBJECT\nSTATIC l = [5]:r", "ERROR: \"[\" expected for embedded array ",
       "Line 4: "},
      {"OBJECT r\n v[2]:ARRAY OF INT\nENDOBJECT\nSTATIC l = [[1, 2, 3]:INT]:r",
       "ERROR: immediate array bigger than member \"v\"", "Line 4: "},
      {"OBJECT r\n v[2]:ARRAY OF CHAR\nENDOBJECT\nSTATIC l = [[1, 2, 3]]:r",
       "ERROR: immediate array bigger than member \"v\"", "Line 4: "},
      {"OBJECT r\n a:INT\nENDOBJECT\nSTATIC l = [l]:r", "ERROR: cannot fit relocation in list element \"l\"",
       "Line 4: "},
      {"OBJECT r\n a:INT\nENDOBJECT\nSTATIC l = ['x']:r", "ERROR: cannot fit relocation in list element ",
       "Line 4: "},
  };
  for (const Case& c : cases) {
    Emitted e = emitStatics(c.source);
    EXPECT_TRUE(e.failed) << c.source;
    EXPECT_EQ(e.report(), c.report) << c.source << "\n" << e.output;
    // "STATIC" directly behind "Line N: " shows that both the number and the quoted source line
    // belong to the refused statement.
    EXPECT_NE(e.output.find(std::string(c.line) + "STATIC"), std::string::npos) << c.source << "\n" << e.output;
  }
}

// v holds two INTs but gets three values. The 7 for n is already at 4 when the refusal comes; the
// loop checks that none of 1, 2, 3 reached the bytes from 8 on.
TEST_F(StaticData, TooLargeEmbeddedArrayWritesNothing) {
  Emitted e = emitStatics("OBJECT r\n n:LONG, v[2]:ARRAY OF INT\nENDOBJECT\nSTATIC l = [7, [1, 2, 3]:INT]:r");
  ASSERT_TRUE(e.failed);
  // The area of the object stays as reserved: the first member only.
  int32_t at = 4;
  EXPECT_EQ(e.word(at), 7u);
  for (size_t k = static_cast<size_t>(at) + 4; k < e.bytes.size(); ++k) EXPECT_EQ(e.bytes[k], 0) << k;
}

}  // namespace
}  // namespace qel
