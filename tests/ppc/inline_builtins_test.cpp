// The PowerPC inline built-ins: their bodies against GNU as, their records,
// their place in the identifier table after a MorphOS set-up, and what the
// bodies compute when run.
#include "ppc/inline_builtins.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/compiler_test.h"
#include "emu/emu.h"
#include "parser/records.h"
#include "ppc/gnu_as.h"
#include "runtime/builtin_tables.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/state.h"
#include "target/target.h"

namespace {

using namespace qel;

// One row ties a built-in's name to its signature and its body. The signature strings hold one
// letter per value, so "iw" is an integer followed by a wide; kinds() decodes them and
// instructions() splits the body.
struct Expected {
  const char* name;
  const char* args;     // i integer, f float, w wide
  const char* results;
  const char* body;     // instructions separated by ";"
};

// In table order. "beq .+8" is the relative branch over the following word.
// Float reads the four bytes that PutFloat writes.
const Expected kExpected[] = {
    {"Char", "i", "i", "lbz r3,0(r3)"},
    {"Byte", "i", "i", "lbz r3,0(r3); extsb r3,r3"},
    {"Int", "i", "i", "lha r3,0(r3)"},
    {"Word", "i", "i", "lhz r3,0(r3)"},
    {"Long", "i", "i", "lwz r3,0(r3)"},
    {"PutLong", "ii", "i", "stw r4,0(r3)"},
    {"PutInt", "ii", "i", "sth r4,0(r3)"},
    {"PutChar", "ii", "i", "stb r4,0(r3)"},
    {"ListItem", "ii", "i", "slwi r4,r4,2; lwzx r3,r3,r4"},
    {"ListLen", "i", "i", "lhz r3,-2(r3)"},
    {"EstrLen", "i", "i", "lhz r3,-2(r3)"},
    {"StrMax", "i", "i", "lhz r3,-4(r3)"},
    {"ListMax", "i", "i", "lhz r3,-4(r3)"},
    {"SetStr", "ii", "i", "lhz r0,-4(r3); cmplw r4,r0; bgt .+16; sth r4,-2(r3); li r0,0; stbx r0,r3,r4"},
    {"SetList", "ii", "i", "sth r4,-2(r3)"},
    {"ObjSize", "i", "i", "lwz r3,-4(r3); lwz r3,-4(r3)"},
    {"ObjName", "i", "i", "lwz r3,-4(r3); lwz r3,-8(r3)"},
    {"Shr", "ii", "i", "sraw r3,r3,r4"},
    {"Shl", "ii", "i", "slw r3,r3,r4"},
    {"Or", "ii", "i", "or r3,r3,r4"},
    {"Eor", "ii", "i", "xor r3,r3,r4"},
    {"And", "ii", "i", "and r3,r3,r4"},
    {"Odd", "i", "i", "andi. r3,r3,1; neg r3,r3"},
    {"Even", "i", "i", "andi. r3,r3,1; addi r3,r3,-1"},
    {"Link", "ii", "i", "stw r4,-8(r3)"},
    {"Next", "i", "i", "or. r3,r3,r3; beq .+8; lwz r3,-8(r3)"},
    {"Eval", "i", "i", "mtctr r3; bctrl"},
    {"Mul", "ii", "i", "mullw r3,r3,r4"},
    {"Div", "ii", "i", "divw r3,r3,r4"},
    {"MouseX", "i", "i", "lhz r3,14(r3)"},
    {"MouseY", "i", "i", "lhz r3,12(r3)"},
    {"MsgCode", "", "i", "lhz r3,-68(r13)"},
    {"MsgQual", "", "i", "lhz r3,-66(r13)"},
    {"MsgIaddr", "", "i", "lwz r3,-72(r13)"},
    {"Double", "i", "f", "lfd f1,0(r3)"},
    {"PutDouble", "if", "i", "stfd f1,0(r3)"},
    {"Ptr", "i", "i", "lwz r3,0(r3)"},
    {"PutPtr", "ii", "i", "stw r4,0(r3)"},
    {"Float", "i", "f", "lfs f1,0(r3)"},
    {"PutFloat", "if", "i", "stfs f1,0(r3)"},
    {"Real", "i", "f", "lfd f1,0(r3)"},
    {"PutReal", "if", "i", "stfd f1,0(r3)"},
    {"Fabs", "f", "f", "fabs f1,f1"},
    {"Sign", "i", "i", "xoris r4,r3,0x8000; srawi r5,r4,31; subfze r3,r5"},
    {"Bounds", "iii", "i",
     "subf r6,r4,r3; srawi r7,r6,31; neg r6,r6; and r8,r6,r7; add r3,r3,r8; subf r6,r3,r5; srawi r7,r6,31; "
     "andc r8,r6,r7; subf r3,r8,r5"},
    {"Min", "ii", "i",
     "xoris r5,r4,0x8000; xoris r6,r3,0x8000; subfc r6,r6,r5; subfe r5,r5,r5; and r6,r6,r5; add r3,r6,r3"},
    {"Max", "ii", "i",
     "xoris r5,r4,0x8000; xoris r6,r3,0x8000; subfc r6,r6,r5; subfe r5,r5,r5; andc r6,r6,r5; add r3,r6,r3"},
    {"AddHead", "ii", "i", "lwz r5,0(r3); stw r4,0(r3); stw r5,0(r4); stw r3,4(r4); stw r4,4(r5)"},
    {"AddTail", "ii", "i", "lwz r5,8(r3); stw r4,8(r3); stw r5,4(r4); addi r3,r3,4; stw r3,0(r4); stw r4,0(r5)"},
    {"Remove", "i", "i", "lwz r4,0(r3); lwz r3,4(r3); stw r4,0(r3); stw r3,4(r4)"},
    {"NewList", "i", "i", "addi r4,r3,4; li r0,0; stw r4,0(r3); stw r0,4(r3); stw r3,8(r3)"},
    {"PutWide", "iw", "i", "stw r4,0(r3); stw r5,4(r3)"},
    {"Wide", "i", "w", "mr r5,r3; lwz r3,0(r5); lwz r4,4(r5)"},
    {"UlongToWide", "i", "w", "mr r4,r3; li r3,0"},
};
// The tests index kExpected and the compiler's own rows with the same i, so a built-in added there
// needs a row here at the same position.
static_assert(std::size(kExpected) == kPpcInlineBuiltins);

// Splits at each semicolon and keeps the blank after it, which the assembler ignores. The number
// of lines is also taken as the number of words, so every entry in a body must assemble to exactly
// one instruction.
std::vector<std::string> instructions(const char* body) {
  std::vector<std::string> lines;
  std::stringstream in(body);
  std::string line;
  while (std::getline(in, line, ';')) lines.push_back(line);
  return lines;
}

// A letter other than f or w counts as an integer. "if" gives {builtinInt, builtinFloat}, and an
// empty string gives an empty list, as for the arguments of MsgCode.
std::vector<int32_t> kinds(const char* letters) {
  std::vector<int32_t> k;
  for (const char* p = letters; *p; ++p) k.push_back(*p == 'f' ? builtinFloat : *p == 'w' ? builtinWide : builtinInt);
  return k;
}

// Decodes the body as big-endian words so that it compares directly with what assemblePpc returns;
// size counts bytes, not instructions.
std::vector<uint32_t> wordsOf(const BuiltinFunction* f) {
  std::vector<uint32_t> w;
  for (uint32_t i = 0; i + 4 <= f->size; i += 4) w.push_back(getBe32(f->code + i));
  return w;
}

// The assembler's words of every body, in table order, from one run.
std::vector<std::vector<uint32_t>> referenceBodies() {
  // All bodies go into one source and are cut apart again by their instruction counts. That works
  // because the branches in them are relative: ".+8" assembles to the same word wherever the body
  // lands.
  std::vector<std::string> all;
  for (const Expected& e : kExpected)
    for (std::string& l : instructions(e.body)) all.push_back(l);
  std::vector<uint32_t> words = qeltest::assemblePpc(all);
  std::vector<std::vector<uint32_t>> bodies;
  size_t at = 0;
  for (const Expected& e : kExpected) {
    size_t n = instructions(e.body).size();
    // With too few words from the assembler the slice would run past the end of the vector.
    // Stopping here leaves bodies short, which the caller's size check reports.
    if (at + n > words.size()) break;
    bodies.emplace_back(words.begin() + static_cast<std::ptrdiff_t>(at),
                        words.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  EXPECT_EQ(at, words.size());
  return bodies;
}

class InlineBuiltins : public qeltest::CompilerTest {
 protected:
  // Looks the name up afresh on each call, so it follows a table rebuilt by resetCompilerState.
  // The kind is tested before the cast because ident1 can hold other sorts of record; null means
  // that the name is unbound or is not a built-in.
  BuiltinFunction* record(const char* name) {
    IdentRecord* r = getHLN(name)->ident1;
    if (!r || r->kind != kindBuiltin) return nullptr;
    return static_cast<BuiltinFunction*>(r);
  }
};

TEST_F(InlineBuiltins, RecordsMatchTheTableAndTheAssembler) {
  std::vector<std::vector<uint32_t>> reference = referenceBodies();
  // An assertion rather than an expectation, since the loop below indexes reference with the row
  // number.
  ASSERT_EQ(reference.size(), std::size(kExpected));
  initInlineFuncsPpc();

  std::span<const InlineRow> rows = ppcInlineRows();
  ASSERT_EQ(rows.size(), std::size(kExpected));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = kExpected[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(rows[i].name, e.name);  // table order
    BuiltinFunction* f = record(e.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, kindBuiltin);
    EXPECT_EQ(f->name, getHLN(e.name)->name);  // the interned name itself
    EXPECT_EQ(f->mode, builtinInline);
    // Every PowerPC instruction takes four bytes, so the three instructions of Sign must give a
    // size of 12.
    EXPECT_EQ(f->size, 4 * instructions(e.body).size());
    EXPECT_EQ(wordsOf(f), reference[i]);
    EXPECT_EQ(std::vector<int32_t>(f->args.begin(), f->args.end()), kinds(e.args));
    EXPECT_EQ(std::vector<int32_t>(f->results.begin(), f->results.end()), kinds(e.results));
    EXPECT_TRUE(f->hasResults);
    EXPECT_TRUE(f->defaults.empty());
    EXPECT_EQ(f->raise, nullptr);
    EXPECT_EQ(f->position, 0);  // no label of its own: the body is copied
  }
  // The Char body, spelled out.
  EXPECT_EQ(wordsOf(record("Char")), std::vector<uint32_t>{0x88630000});
}

// Marks a record, resets and builds again: the mark must be gone, which shows that nothing set on
// a record in one compile leaks into the next.
TEST_F(InlineBuiltins, EveryCompileGetsRecordsOfItsOwn) {
  initInlineFuncsPpc();
  // The pointer only has to be non-null; it is compared but not followed.
  record("Sign")->raise = reinterpret_cast<RaiseEntry*>(record("Sign"));  // as a RAISE would
  resetCompilerState();
  initInlineFuncsPpc();
  ASSERT_NE(record("Sign"), nullptr);
  EXPECT_EQ(record("Sign")->raise, nullptr);
}

// A name in both tables would be bound twice, and the order of the set-up calls would decide which
// record wins. The sets hold std::string, so names are compared by their text and not by address.
TEST_F(InlineBuiltins, NoNameIsAlsoARuntimeBuiltin) {
  std::set<std::string> runtime;
  for (const BuiltinRow& r : ppcBuiltinRows()) runtime.insert(r.name);
  std::set<std::string> seen;
  for (const InlineRow& r : ppcInlineRows()) {
    // insert() reports false in its second member when the name is already there, which catches a
    // duplicate within the inline table itself.
    EXPECT_EQ(runtime.count(r.name), 0u) << r.name;
    EXPECT_TRUE(seen.insert(r.name).second) << r.name << " twice";
  }
}

class InlineBuiltinsTarget : public InlineBuiltins {
 protected:
  void setUpFor(int32_t target, int32_t cpu) {
    options.target = target;
    options.cpu = cpu;
    // An escaping exception would end the test without the compiler's message, so it is turned
    // into a failure that shows the id and the output. FAIL returns from the enclosing function,
    // which must therefore return void.
    try {
      initTarget();
    } catch (const QelException& e) {
      FAIL() << idText(e.id) << " " << out;
    }
  }
};

TEST_F(InlineBuiltinsTarget, MorphOSNamesMeanTheInlineRecords) {
  setUpFor(targetMorphOS, cpuPPC);
  ASSERT_EQ(codeState.ppcBuiltinTable.size(), static_cast<size_t>(kPpcBuiltins));
  // Holds record addresses, so the count below asks whether the name leads to one of the run-time
  // records themselves, not merely to an equal one.
  std::set<const IdentRecord*> runtime(codeState.ppcBuiltinTable.begin(), codeState.ppcBuiltinTable.end());
  std::set<const char*> runtimeNames;
  // A set of const char* compares pointers. That is enough here because both tables take their
  // names from the identifier table, where equal names share one address.
  for (BuiltinFunction* f : codeState.ppcBuiltinTable) runtimeNames.insert(f->name);
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.name);
    BuiltinFunction* f = record(e.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, builtinInline);
    EXPECT_EQ(runtime.count(f), 0u);
    EXPECT_EQ(runtimeNames.count(f->name), 0u);  // interned: one node per name
  }
  // The run-time table still binds its own names.
  EXPECT_EQ(getHLN("WriteF")->ident1, codeState.ppcBuiltinTable[99]);
  // Inline records are not routines with code of their own.
  for (LabelRecord* r = parseState.routineList; r; r = r->nextRoutine)
    if (r->kind == kindBuiltin) {
      // The mode exists only in a BuiltinFunction, so the kind has to be checked before this cast.
      EXPECT_NE(static_cast<BuiltinFunction*>(r)->mode, builtinInline) << r->name;
    }
}

// The two builders in the order the 68k target set-up runs them.
TEST_F(InlineBuiltins, TheSixtyEightKKeepsItsOwnRecords) {
  options.target = targetAmigaOS;
  options.cpu = cpu68k;
  build68kBuiltins();
  buildPPCBuiltins();
  // These four names also have inline bodies in kExpected, so a record in inline mode here would
  // mean that the PowerPC version had replaced the 68k one.
  for (const char* name : {"Char", "Mul", "Float", "Wide"}) {
    BuiltinFunction* f = record(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_NE(f->mode, builtinInline) << name;
  }
  EXPECT_EQ(getHLN("AddHead")->ident1, nullptr);  // inline on PowerPC only
}

// ---- The bodies at work ------------------------------------------------------

using qeltest::emu::Arg;
using qeltest::emu::CallResult;
using qeltest::emu::MachinePpc;
using qeltest::emu::PpcSystem;

class InlineBodies : public InlineBuiltins {
 protected:
  // The base set-up has to come first: the inline records are bound in the identifier table that
  // it prepares.
  void SetUp() override {
    InlineBuiltins::SetUp();
    initInlineFuncsPpc();
  }
  // Runs the body of name as a function: the body followed by blr.
  CallResult run(const char* name, const std::vector<Arg>& args) {
    BuiltinFunction* f = record(name);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return {};
    // The body is copied because a return has to be appended, and the record's own code must stay
    // as it is.
    std::vector<uint8_t> code(f->code, f->code + f->size);
    uint8_t blr[4];
    // This is blr. It also serves as the target of branches that leave a body: in SetStr the bgt
    // is the third of six instructions, and .+16 leads four words on, to the word just behind the
    // body. The beq in Next lands there in the same way.
    putBe32(blr, 0x4e800020);
    code.insert(code.end(), blr, blr + 4);
    CallResult r = m.call(m.load(code), args);
    EXPECT_TRUE(r.ok()) << name << ": " << describe(r);
    return r;
  }
  // The r0 of a CallResult is the first result word, which the bodies leave in register r3; it is
  // not the machine register r0. The cast lets the tests state negative results directly.
  int32_t value(const char* name, const std::vector<Arg>& args) { return static_cast<int32_t>(run(name, args).r0); }
  // Memory written by one run stays for the next within a test, which the Put and list tests
  // depend on. Each test gets a new fixture and so a new machine.
  MachinePpc m{PpcSystem::MorphOS};
};

// These bodies build masks from carries and sign bits, so the cases sit at zero, at equality and
// at both ends of the range. Min(1, -1) shows the scheme: with the sign bits flipped, 0x7FFFFFFF -
// 0x80000001 borrows, the mask becomes -1, the difference -2 is kept, and 1 + -2 gives -1. Without
// a borrow the mask is 0 and the first argument stays.
TEST_F(InlineBodies, BranchFreeArithmetic) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    int32_t result;
  } cases[] = {
      {"Sign", {-5}, -1},
      {"Sign", {0}, 0},
      {"Sign", {7}, 1},
      {"Sign", {INT32_MIN}, -1},
      {"Sign", {INT32_MAX}, 1},
      {"Min", {-1, 1}, -1},
      {"Min", {1, -1}, -1},
      {"Min", {INT32_MIN, INT32_MAX}, INT32_MIN},
      {"Max", {-1, 1}, 1},
      {"Max", {INT32_MAX, INT32_MIN}, INT32_MAX},
      {"Max", {4, 4}, 4},
      {"Bounds", {15, 0, 10}, 10},
      {"Bounds", {-3, 0, 10}, 0},
      {"Bounds", {5, 0, 10}, 5},
      {"Bounds", {-20, -30, -10}, -20},
      {"Odd", {3}, -1},
      {"Odd", {4}, 0},
      {"Odd", {-3}, -1},
      {"Even", {4}, -1},
      {"Even", {3}, 0},
      {"Shr", {-16, 2}, -4},  // arithmetic
      {"Shl", {3, 4}, 48},
      {"Div", {-7, 2}, -3},
      {"Mul", {-6, 7}, -42},
  };
  for (const Case& c : cases) {
    // The label names the function and its arguments, since several cases share a name and a
    // result.
    std::string what = c.name;
    for (const Arg& a : c.args) {
      what += ' ';
      what += std::to_string(static_cast<int32_t>(a.bits));
    }
    EXPECT_EQ(value(c.name, c.args), c.result) << what;
  }
}

TEST_F(InlineBodies, MemoryWidthsAndSigns) {
  uint32_t p = m.scratch(16);
  // In memory these are the bytes ff 80 ff fe. The first byte is 255 unsigned and -1 signed; the
  // first halfword is 0xff80 unsigned and -128 signed, so each of the four loads gives a different
  // value.
  m.write32(p, 0xff80fffe);
  EXPECT_EQ(value("Char", {p}), 0xff);
  EXPECT_EQ(value("Byte", {p}), -1);
  EXPECT_EQ(value("Int", {p}), -128);
  EXPECT_EQ(value("Word", {p}), 0xff80);

  // PutFloat writes four bytes and Float reads them back.
  m.write32(p + 4, 0xa5a5a5a5);
  run("PutFloat", {p, Arg::real(1.5)});
  EXPECT_EQ(m.read32(p), std::bit_cast<uint32_t>(1.5f));
  // An eight-byte store would have overwritten this word, so it proves the width of PutFloat.
  EXPECT_EQ(m.read32(p + 4), 0xa5a5a5a5u);
  EXPECT_EQ(run("Float", {p}).f1, 1.5);

  run("PutDouble", {p, Arg::real(-2.25)});
  // The double lies in memory with its high word first, hence the shift for the word at p.
  uint64_t bits = std::bit_cast<uint64_t>(-2.25);
  EXPECT_EQ(m.read32(p), static_cast<uint32_t>(bits >> 32));
  EXPECT_EQ(m.read32(p + 4), static_cast<uint32_t>(bits));
  EXPECT_EQ(run("Real", {p}).f1, -2.25);
  EXPECT_EQ(run("Fabs", {Arg::real(-2.25)}).f1, 2.25);

  // The address takes r3 and the wide value r4 and r5, high word first, with no register skipped
  // between them.
  run("PutWide", {p, Arg::wide(0x123456789abcdef0LL)});
  EXPECT_EQ(m.read32(p), 0x12345678u);
  EXPECT_EQ(m.read32(p + 4), 0x9abcdef0u);
  CallResult w = run("Wide", {p});
  EXPECT_EQ(w.r0, 0x12345678u);
  EXPECT_EQ(w.r1, 0x9abcdef0u);
  // -1 has all 32 bits set. Sign extension would make the high word 0xffffffff, so 0 shows that
  // the value is widened as unsigned.
  CallResult u = run("UlongToWide", {-1});
  EXPECT_EQ(u.r0, 0u);
  EXPECT_EQ(u.r1, 0xffffffffu);
}

TEST_F(InlineBodies, StringsLinksAndMessages) {
  // A STRING of capacity 8: maximum, length, then the characters.
  uint32_t block = m.scratch(32);
  // Leaves eight bytes in front of the characters: the link word at s - 8, the maximum at s - 4
  // and the length at s - 2. Link would write outside the block with a smaller offset.
  uint32_t s = block + 8;
  m.write16(s - 4, 8);
  m.write16(s - 2, 5);
  m.fill(s, 8, 'x');
  run("SetStr", {s, 3});
  EXPECT_EQ(m.read16(s - 2), 3);
  EXPECT_EQ(m.read8(s + 3), 0);
  EXPECT_EQ(value("EstrLen", {s}), 3);
  EXPECT_EQ(value("StrMax", {s}), 8);

  // 0x1234 need not be a valid address, because Next returns the link without reading what it
  // points to.
  run("Link", {s, 0x1234});
  EXPECT_EQ(value("Next", {s}), 0x1234);
  EXPECT_EQ(value("Next", {0}), 0);  // NIL is not followed

  m.setGlobal(-72, 0xabcd0000);
  // One word fills two halfword fields: MsgCode reads 0x0041 at -68 and MsgQual reads 0x0002 at
  // -66.
  m.setGlobal(-68, 0x00410002);
  EXPECT_EQ(value("MsgIaddr", {}), static_cast<int32_t>(0xabcd0000));
  EXPECT_EQ(value("MsgCode", {}), 0x41);
  EXPECT_EQ(value("MsgQual", {}), 2);
}

// SetStr up to and around the maximum, as the 68k function does it: n
// equal to it is taken (the NUL lands in the string's own last byte), one
// more is not, and the whole 32-bit n counts against the unsigned 16-bit
// maximum.
TEST_F(InlineBodies, SetStrUpToTheMaximum) {
  // The large values tell apart comparisons that would agree on small ones. 0x10006 would pass as
  // 6 if only its low half counted, 0xFFFFFFFF would pass as -1 in a signed comparison, and a
  // maximum of 0x8000 would turn negative if it were loaded with sign extension.
  struct Case {
    uint32_t max, n;
    bool taken;
  } const cases[] = {
      {6, 0, true},           {6, 2, true},         {6, 6, true},           {6, 7, false},
      {6, 0x8000, false},     {6, 0xFFFF, false},   {6, 0xFFFFFFFF, false}, {6, 0x10006, false},
      {0, 0, true},           {0, 1, false},        {0x8000, 0x8000, true}, {0x8000, 0x8001, false},
      {0xFFFF, 0xFFFF, true}, {0xFFFF, 0x10000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + " " + std::to_string(c.n));
    // Room for the four header bytes, the characters with their NUL, and some bytes behind them
    // that show an overrun.
    uint32_t block = m.scratch(c.max + 16);
    uint32_t s = block + 4;
    m.write16(s - 4, c.max);
    // The old length of 1 differs from every n tried with a nonzero maximum, so a refused call can
    // be told from one that stored its length.
    m.write16(s - 2, c.max ? 1 : 0);
    m.fill(s, c.max + 8, 0xEE);
    CallResult r = run("SetStr", {s, static_cast<int32_t>(c.n)});
    // Both paths must leave r3 alone, so the string comes back even when the length is refused.
    EXPECT_EQ(r.r0, s);
    if (c.taken) {
      EXPECT_EQ(m.read16(s - 2), c.n);
      EXPECT_EQ(m.read8(s + c.n), 0u);
    } else {
      EXPECT_EQ(m.read16(s - 2), c.max ? 1u : 0u);
      EXPECT_EQ(m.read16(s - 4), c.max);
    }
    // For a maximum of 6 the NUL may go to s + 6, so s + 7 is the first byte that must keep its
    // fill, whether or not the length was taken.
    EXPECT_EQ(m.read8(s + c.max + 1), 0xEEu) << "written beyond the string";
  }
}

// The header is three words and a node two, the next pointer at 0 and the previous one at 4. The
// header's words overlap as two end nodes that share the zero in the middle, so none of the bodies
// needs a branch for an empty list.
TEST_F(InlineBodies, DoublyLinkedLists) {
  uint32_t list = m.scratch(12), a = m.scratch(8), b = m.scratch(8);
  run("NewList", {list});
  EXPECT_EQ(m.read32(list), list + 4);
  EXPECT_EQ(m.read32(list + 4), 0u);
  EXPECT_EQ(m.read32(list + 8), list);

  // On the empty list the word at list + 8 holds list itself, so storing through the old last node
  // sets the header's first word.
  run("AddTail", {list, a});  // list: a
  run("AddHead", {list, b});  // list: b a
  EXPECT_EQ(m.read32(list), b);
  EXPECT_EQ(m.read32(b), a);
  // The last node points to the zero word at list + 4, not to null; a walk ends on finding a next
  // pointer of 0 there.
  EXPECT_EQ(m.read32(a), list + 4);
  EXPECT_EQ(m.read32(list + 8), a);
  EXPECT_EQ(m.read32(a + 4), b);
  EXPECT_EQ(m.read32(b + 4), list);

  // Remove leaves the previous node's address in r3. As b is first, that is the header.
  EXPECT_EQ(static_cast<uint32_t>(value("Remove", {b})), list);  // list: a
  EXPECT_EQ(m.read32(list), a);
  EXPECT_EQ(m.read32(a + 4), list);
  // The neighbours of a are now both ends of the header, so linking them to each other restores
  // the two pointers that NewList had set.
  run("Remove", {a});  // empty again
  EXPECT_EQ(m.read32(list), list + 4);
  EXPECT_EQ(m.read32(list + 8), list);
}

}  // namespace
