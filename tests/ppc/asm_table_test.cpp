/*
 * Checks the mnemonic and register tables and the handlers that emit the instruction words. Most
 * tests look up an entry, pass it operand fields through the global codeState and compare the
 * buffer with GNU as or with words written out by hand. The two GNU tests build each statement
 * twice from the same fields, as handler input and as assembler text, and match the results by
 * index. Tests that need several instructions in one buffer reset the state once and call
 * runHandler directly, because handlerWords starts afresh on each call.
 */
#include "ppc/asm_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>

#include "codegen/code_buffer.h"
#include "parser/records.h"
#include "ppc/gnu_as.h"
#include "support/ident_table.h"

namespace qel {
namespace {

using qeltest::assemblePpc;
using qeltest::codeWords;

// Returns the first entry of that name, or null if there is none. Callers that dereference the
// result at once rely on the name being in the table.
AsmEntry* entry(const std::string& name) {
  for (AsmEntry& e : ppcMnemonics())
    if (name == e.name) return &e;
  return nullptr;
}

// Runs a handler as doAsm would: operand fields in source order, the mark.
void runHandler(const AsmEntry& e, std::vector<intptr_t> fields, int dotFlag) {
  // Static, because codeState keeps the pointer after this function returns. Five slots cover the
  // longest pattern checked here, that of RLWNM.
  static intptr_t operands[5];
  // Unused slots are zeroed so that no value from the previous call remains.
  for (size_t i = 0; i < 5; ++i) operands[i] = i < fields.size() ? fields[i] : 0;
  codeState.asmOperands = operands;
  codeState.asmDotFlag = dotFlag;
  e.desc.handler();
}

std::vector<uint32_t> handlerWords(const AsmEntry& e, std::vector<intptr_t> fields, int dotFlag) {
  // The reset comes first because the buffer allocated next is part of the state a handler works
  // on.
  resetCompilerState();
  allocateCodeBuffer(64);
  runHandler(e, std::move(fields), dotFlag);
  return codeWords();
}

// Memory forms whose source text is rD,d(rA).
bool displacementForm(const AsmEntry& e) {
  // Fields are stored as rD, rA, d while the source has d before rA: STW with {3, 1, -4} is
  // written "stw 3,-4(1)". The string forms are excluded by name since they match the pattern but
  // take a plain list of operands. The kind of the first operand is not tested, so floating-point
  // loads and stores are included.
  std::string n = e.name;
  if (n == "LSWI" || n == "STSWI" || n == "LIW" || n == "LA") return false;
  bool loadStore = n[0] == 'L' || n.rfind("ST", 0) == 0;
  return loadStore && e.desc.count == 3 && e.desc.kinds[1] == asmGPR && e.desc.kinds[2] == asmNumber;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, which a plain char may hold;
  // hence the cast through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every entry that needs no label, run through its handler and compared
// with GNU as given the same statement in standard syntax. Registers are
// 3, 4, 5, ... and numbers 0, 1, 2, ... by position unless a mnemonic needs
// other values; "." is given wherever it is allowed.
TEST(PpcAsmTable, HandlersMatchGnuAssembler) {
  // Fields for which the values by position are invalid or show too little. LD and the other
  // doubleword forms need a displacement that is a multiple of 4, LMW a base outside the registers
  // it loads, and SRADI with 33 reaches the sixth bit of the shift count.
  const std::map<std::string, std::vector<intptr_t>> fieldOverrides = {
      {"LD", {3, 4, 8}},      {"LDU", {3, 4, 8}},     {"LWA", {3, 4, 8}},   {"STD", {3, 4, 8}},
      {"STDU", {3, 4, 8}},    {"LMW", {20, 1, 8}},    {"STMW", {20, 1, 8}}, {"LSWX", {3, 10, 11}},
      {"MFTB", {3, 268}},     {"MFSPR", {3, 272}},    {"MTSPR", {9, 11}},   {"BCCTR", {20, 0}},
      {"BCLR", {20, 0}},      {"BCCTRL", {20, 0}},    {"BCLRL", {20, 0}},   {"MTCRF", {0x80, 4}},
      {"LIW", {3, -2}},       {"CMP", {7, 0, 3, 4}},  {"RLDICL", {3, 4, 0, 32}},
      {"SRADI", {3, 4, 33}},  {"MTFSFI", {7, 15}},
  };
  // Text for entries that GNU as does not take as the lower-case name with an optional dot and the
  // fields. SC, for one, allows the mark in this table but is plain "sc" there.
  const std::map<std::string, std::string> gasOverrides = {
      {"LIW", "li 3,-2"}, {"NOP", "or 0,0,0"}, {"SC", "sc"}, {"SLBIA", "slbia"}, {"SLBIE", "slbie 3"},
  };
  // Their operand field is a pointer to a Label, not a number; BranchesToLabels covers them.
  const std::set<std::string> withLabels = {"B", "BL", "BC", "BCL", "LA"};

  std::vector<std::string> lines;
  std::vector<std::vector<uint32_t>> ours;
  for (const AsmEntry& e : ppcMnemonics()) {
    if (withLabels.count(e.name)) continue;
    std::vector<intptr_t> fields;
    if (auto o = fieldOverrides.find(e.name); o != fieldOverrides.end()) {
      fields = o->second;
    } else {
      // ADDI has the kinds register, register, number and so gets 3, 4, 2, which gives "addi
      // 3,4,2". The distinct values make swapped fields visible.
      for (int i = 0; i < e.desc.count; ++i) fields.push_back(e.desc.kinds[i] == asmNumber ? i : i + 3);
    }
    // Gives the mark for both optional and required entries.
    int dotFlag = e.desc.dotMode == dotForbidden ? 0 : 1;
    std::string text;
    if (auto g = gasOverrides.find(e.name); g != gasOverrides.end()) {
      text = g->second;
    } else {
      text = lower(e.name) + (dotFlag ? "." : "") + " ";
      if (displacementForm(e)) {
        text += std::to_string(fields[0]) + "," + std::to_string(fields[2]) + "(" + std::to_string(fields[1]) + ")";
      } else {
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i) text += ',';
          text += std::to_string(fields[i]);
        }
      }
    }
    lines.push_back(text);
    ours.push_back(handlerWords(e, fields, dotFlag));
  }
  // LIW is given a value that fits one instruction, so every entry here
  // is one word.
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(ours[i].size(), 1u) << lines[i];
  // All lines go to the assembler in one call, after every handler has run.
  std::vector<uint32_t> ref = assemblePpc(lines);
  ASSERT_EQ(ref.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(ours[i][0], ref[i]) << lines[i] << std::hex << ": ours 0x" << ours[i][0] << ", as 0x" << ref[i];
}

// The same over the whole range of every field: random registers 0-31
// and numbers up to the width of their field, so that a field placed or
// masked wrongly shows even where it only differs in its high bits.
TEST(PpcAsmTable, HandlersMatchGnuAssemblerOverWholeFieldRanges) {
  struct Range {
    // Both ends are inclusive, as std::uniform_int_distribution takes them.
    int lo, hi;
  };
  // Number operands by position; a mnemonic not listed has none.
  const Range simm{-32768, 32767}, uimm{0, 65535}, crf{0, 7}, bit{0, 1}, five{0, 31}, six{0, 63};
  // Ranges are listed in operand order with the registers left out: CMPI takes a field number, a
  // bit, a register and a signed value, and its list is crf, bit, simm.
  const std::map<std::string, std::vector<Range>> numbers = {
      {"ADDI", {simm}},   {"ADDIS", {simm}},  {"ADDIC", {simm}},  {"MULLI", {simm}},   {"SUBFIC", {simm}},
      {"ANDI", {uimm}},   {"ANDIS", {uimm}},  {"ORI", {uimm}},    {"ORIS", {uimm}},    {"XORI", {uimm}},
      {"XORIS", {uimm}},  {"CMP", {crf, bit}}, {"CMPL", {crf, bit}}, {"CMPI", {crf, bit, simm}},
      {"CMPLI", {crf, bit, uimm}}, {"FCMPO", {crf}}, {"FCMPU", {crf}}, {"MCRXR", {crf}}, {"MCRF", {crf, crf}},
      {"MCRFS", {crf, crf}}, {"SRAWI", {five}}, {"SRADI", {six}}, {"RLWIMI", {five, five, five}},
      {"RLWINM", {five, five, five}}, {"RLWNM", {five, five}}, {"RLDIC", {six, six}}, {"RLDICL", {six, six}},
      {"RLDICR", {six, six}}, {"RLDIMI", {six, six}}, {"RLDCL", {six}}, {"RLDCR", {six}},
      {"MTFSB0", {five}}, {"MTFSB1", {five}}, {"MFSR", {{0, 15}}}, {"MTSR", {{0, 15}}},
      {"MTCRF", {{1, 255}}}, {"MTFSF", {{0, 255}}}, {"MTFSFI", {crf, {0, 15}}}, {"TD", {five}},
      {"TW", {five}},     {"TDI", {five, simm}}, {"TWI", {five, simm}}, {"BCCTR", {{20, 20}, five}},
      {"BCLR", {{20, 20}, five}}, {"BCCTRL", {{20, 20}, five}}, {"BCLRL", {{20, 20}, five}},
  };
  const std::vector<Range> crBits = {five, five, five};
  // Left to the other tests: labels, the pseudo-instructions, the string
  // and multiple-word forms (whose register ranges GNU as restricts), and
  // the special registers (which GNU as knows by number only in part).
  const std::set<std::string> elsewhere = {"B",    "BL",    "BC",   "BCL",  "LA",   "LIW",   "NOP",
                                           "SC",   "SLBIA", "SLBIE", "LSWI", "STSWI", "LSWX", "STSWX",
                                           "LMW",  "STMW",  "MFTB", "MFSPR", "MTSPR"};
  // The fixed seed repeats the same operands on each run with the same standard library, so a
  // mismatch can be reproduced.
  std::mt19937 rng(4101);
  auto pick = [&](Range r) { return std::uniform_int_distribution<int>(r.lo, r.hi)(rng); };
  std::vector<std::string> lines;
  std::vector<uint32_t> ours;
  for (int round = 0; round < 8; ++round) {
    for (const AsmEntry& e : ppcMnemonics()) {
      std::string n = e.name;
      if (elsewhere.count(n)) continue;
      bool disp = displacementForm(e);
      std::vector<Range> nums;
      if (disp) {
        bool ds = n == "LD" || n == "LDU" || n == "LWA" || n == "STD" || n == "STDU";
        // The doubleword forms draw a quarter of the displacement, which is multiplied by 4
        // further down. The results run from -32768 to 32764 and their two low bits, which belong
        // to the opcode, stay clear.
        nums = {ds ? Range{-8192, 8191} : simm};
      } else if (n.rfind("CR", 0) == 0) {
        // The condition register operations, found by their prefix, take three bit numbers from 0
        // to 31.
        nums = crBits;
      } else if (auto it = numbers.find(n); it != numbers.end()) {
        nums = it->second;
      }
      std::vector<intptr_t> fields;
      size_t nextNum = 0;
      // nums.at throws if an entry has more number operands than ranges, so a new mnemonic missing
      // from the table above stops the test instead of running with made-up limits.
      for (int i = 0; i < e.desc.count; ++i)
        fields.push_back(e.desc.kinds[i] == asmNumber ? pick(nums.at(nextNum++)) : pick(five));
      if (disp && (n == "LD" || n == "LDU" || n == "LWA" || n == "STD" || n == "STDU")) fields[2] *= 4;
      // Update forms: GNU as refuses rA = 0, and for integer loads rA = rD.
      bool update = n.back() == 'U' || (n.size() > 2 && n.compare(n.size() - 2, 2, "UX") == 0);
      // The unsigned divides and high multiplies end in U as well but are not update forms, so
      // they keep the full register range.
      if (update && n[0] != 'D' && n != "MULHDU" && n != "MULHWU") {
        // Field 1 is rA. The clash with rD matters only if rD is a general register; LFDU may use
        // F5 with R5. The loop below draws again until the pair is allowed.
        bool load = n[0] == 'L' && e.desc.kinds[0] == asmGPR;
        while (fields[1] == 0 || (load && fields[1] == fields[0])) fields[1] = pick(five);
      }
      // An optional mark is drawn at random; otherwise the comparison yields 1 for required and 0
      // for forbidden.
      int dotFlag = e.desc.dotMode == dotOptional ? pick(bit) : e.desc.dotMode == dotRequired;
      std::string text = lower(n) + (dotFlag ? "." : "") + " ";
      if (disp) {
        text += std::to_string(fields[0]) + "," + std::to_string(fields[2]) + "(" + std::to_string(fields[1]) + ")";
      } else {
        for (size_t i = 0; i < fields.size(); ++i) {
          if (i) text += ',';
          text += std::to_string(fields[i]);
        }
      }
      std::vector<uint32_t> w = handlerWords(e, fields, dotFlag);
      // One word for each line keeps the two lists aligned.
      ASSERT_EQ(w.size(), 1u) << text;
      lines.push_back(text);
      ours.push_back(w[0]);
    }
  }
  std::vector<uint32_t> ref = assemblePpc(lines);
  ASSERT_EQ(ref.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(ours[i], ref[i]) << lines[i] << std::hex << ": ours 0x" << ours[i] << ", as 0x" << ref[i];
}

TEST(PpcAsmTable, EntriesAndOperandPatterns) {
  EXPECT_EQ(ppcMnemonics().size(), size_t{kPpcMnemonicCount});
  struct {
    const char* name;
    // The operand kinds are spelled as plain numbers, which pins the stored values: LFD is {4, 1,
    // 7} for a floating-point register, a general register and a number, and the 10 of B is a
    // label.
    std::vector<uint8_t> kinds;
    uint8_t dot;
  } const cases[] = {
      {"ADD", {1, 1, 1}, dotOptional},
      {"DIVDUO", {1, 1, 1}, dotOptional},
      {"ANDI", {1, 1, 7}, dotRequired},
      {"STWCX", {1, 1, 1}, dotRequired},
      {"ADDI", {1, 1, 7}, dotForbidden},
      {"LWZ", {1, 1, 7}, dotForbidden},
      {"LFD", {4, 1, 7}, dotForbidden},
      {"FMADD", {4, 4, 4, 4}, dotOptional},
      {"FCMPU", {7, 4, 4}, dotForbidden},
      {"CMPI", {7, 7, 1, 7}, dotForbidden},
      {"RLWNM", {1, 1, 1, 7, 7}, dotOptional},
      {"RLDCL", {1, 1, 1, 7}, dotOptional},
      {"MFCR", {1}, dotForbidden},
      {"MFFS", {4}, dotOptional},
      {"MTSPR", {7, 1}, dotForbidden},
      {"SC", {}, dotOptional},
      {"EIEIO", {}, dotForbidden},
      {"B", {10}, dotForbidden},
      {"BC", {7, 7, 10}, dotForbidden},
      {"LA", {1, 10}, dotForbidden},
      {"LIW", {1, 7}, dotForbidden},
      {"NOP", {}, dotForbidden},
  };
  for (const auto& c : cases) {
    const AsmEntry* e = entry(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->kind, kindMnemonic);
    // Compares the first desc.count kinds only, so a wrong count shows up as a list of another
    // length.
    EXPECT_EQ(std::vector<uint8_t>(e->desc.kinds, e->desc.kinds + e->desc.count), c.kinds) << c.name;
    EXPECT_EQ(e->desc.dotMode, c.dot) << c.name;
  }
  EXPECT_EQ(entry("DIVDOU"), nullptr);  // the overflow form of divdu is DIVDUO
  // entry returns the first match, so a duplicate name would hide the second entry from the other
  // tests. insert reports false in .second for a name already present.
  std::set<std::string> names;
  for (const AsmEntry& e : ppcMnemonics()) EXPECT_TRUE(names.insert(e.name).second) << e.name;
}

TEST(PpcAsmTable, ReorderedOperandsAndRecordForms) {
  struct {
    const char* name;
    std::vector<intptr_t> fields;
    int dot;
    // The instruction fields are not in source order. FMADD with 1, 2, 3, 4 puts the 4 before the
    // 3 in the word, and OR puts the source register before the target. LIW needs a second word
    // from 32768 on: addi sign-extends 0x8000 to -0x8000, so the addis must add 0x10000, one more
    // than the upper half of the value.
    std::vector<uint32_t> words;
  } const cases[] = {
      {"FMADD", {1, 2, 3, 4}, 0, {0xFC2220FA}},  // f1 := f2 * f3 + f4
      {"ADDIC", {3, 4, 1}, 0, {0x30640001}},     // primary 12
      {"ADDIC", {3, 4, 1}, 1, {0x34640001}},     // primary 13
      {"OR", {3, 4, 5}, 0, {0x7C832B78}},        // r3 := r4 | r5
      {"AND", {3, 4, 5}, 0, {0x7C832838}},       // r3 := r4 & r5
      {"LWZ", {3, 4, 8}, 0, {0x80640008}},
      {"STW", {3, 1, -4}, 0, {0x9061FFFC}},
      {"SC", {}, 1, {0x44000002}},               // the mark has no effect
      {"NOP", {}, 0, {0x7C000378}},
      {"LIW", {3, 32767}, 0, {0x38607FFF}},
      {"LIW", {3, 32768}, 0, {0x38608000, 0x3C630001}},
      {"LIW", {3, static_cast<intptr_t>(0x80000000u) - (intptr_t{1} << 32)}, 0, {0x38600000, 0x3C638000}},
  };
  for (const auto& c : cases) EXPECT_EQ(handlerWords(*entry(c.name), c.fields, c.dot), c.words) << c.name;
}

TEST(PpcAsmTable, BranchesToLabels) {
  resetCompilerState();
  allocateCodeBuffer(256);
  // An origin other than 0 shows whether distances are taken between addresses of the same kind;
  // mixing offsets in the buffer with addresses would put each branch off by 8.
  codeState.codeOrigin = 8;
  Label* back = newLabel();
  setLabelHere(back);                            // at 8
  emitWord(0x60000000);
  // A label operand is passed as its pointer in an integer field, here to a label that is already
  // placed: 8 - 12 = -4.
  runHandler(*entry("B"), {reinterpret_cast<intptr_t>(back)}, 0);  // at 12: b .-4
  Label* fwd = newLabel();
  // fwd has no address yet, so this and the next two handlers leave references that patchRefs
  // completes. The BL gets 52 - 16 = 36.
  runHandler(*entry("BL"), {reinterpret_cast<intptr_t>(fwd)}, 0);  // at 16
  runHandler(*entry("BC"), {12, 2, reinterpret_cast<intptr_t>(fwd)}, 0);  // at 20
  // With the distance unknown, LA emits both addi and addis, four words in all. The base is the
  // mflr at 28, so the patched value is 52 - 28 = 24.
  runHandler(*entry("LA"), {3, reinterpret_cast<intptr_t>(fwd)}, 0);  // at 24..39
  // Here the distance is known, 8 - 44 = -36, and fits the signed 16-bit field, so the addis is
  // left out and LA takes three words.
  runHandler(*entry("LA"), {4, reinterpret_cast<intptr_t>(back)}, 0);  // at 40..51
  setLabelHere(fwd);                             // at 52
  // Must follow setLabelHere, which gives the pending references their target.
  patchRefs();
  std::vector<uint32_t> want = {
      0x60000000,
      0x4BFFFFFC,              // b .-4
      0x48000025,              // bl .+36
      0x41820020,              // beq .+32
      0x48000005, 0x7C6802A6,  // bl .+4; mflr r3 (at 28)
      0x38630018, 0x3C630000,  // addi r3,r3,24; addis r3,r3,0
      0x48000005, 0x7C8802A6,  // bl .+4; mflr r4 (at 44)
      0x3884FFDC,              // addi r4,r4,-36
  };
  EXPECT_EQ(codeWords(), want);
}

TEST(PpcAsmTable, ModuleGlobalOperandMakesAVarRef) {
  resetCompilerState();
  allocateCodeBuffer(64);
  // Set after the reset; the handlers take the base register of the globals from here, and it
  // appears as the 13 in each of the three words.
  codeState.regGlobals = 13;
  Variable* v = newRecord<Variable>();
  v->offset = 0x40;
  // A base of -1 marks the third field as a pointer to a Variable instead of a number. The handler
  // then uses the globals register as base and the variable's offset, 0x40, as displacement.
  runHandler(*entry("LWZ"), {3, -1, reinterpret_cast<intptr_t>(v)}, 0);
  runHandler(*entry("STW"), {5, -1, reinterpret_cast<intptr_t>(v)}, 0);
  runHandler(*entry("ADDI"), {6, -1, reinterpret_cast<intptr_t>(v)}, 0);
  EXPECT_EQ(codeWords(), (std::vector<uint32_t>{0x806D0040, 0x90AD0040, 0x38CD0040}));
  std::vector<int32_t> sites;
  for (VarRef* r = v->refs; r; r = r->next) sites.push_back(r->site);
  // The list runs from the newest reference to the oldest. Each site is the byte offset of the
  // 16-bit displacement, the second half of its word: 2, 6 and 10 for the words at 0, 4 and 8.
  EXPECT_EQ(sites, (std::vector<int32_t>{10, 6, 2}));
}

TEST(PpcRegisters, NamesCodesAndEntry) {
  auto regs = ppcRegisters();
  ASSERT_EQ(regs.size(), size_t{kPpcRegisterCount + 1});
  EXPECT_STREQ(regs[0].name, "R0");
  // The top byte of a code is the register class and the next byte the number: 0x01 and 0x1F for
  // R31, 0x04 and 0x0D for F13 at index 45, 0x05 and 0x1F for V31.
  EXPECT_EQ(regs[31].code, 0x011F0000u);
  EXPECT_STREQ(regs[32].name, "F0");
  EXPECT_EQ(regs[45].code, 0x040D0000u);
  EXPECT_STREQ(regs[95].name, "V31");
  EXPECT_EQ(regs[95].code, 0x051F0000u);
  // The entry after the last register has kind 0 and ends the table.
  EXPECT_EQ(regs[96].kind, 0);

  resetCompilerState();
  HLN* own = getHLN("ADD");
  // Any record would do as the value; a table entry is at hand, and only its address is compared
  // later.
  IdentRecord* value = reinterpret_cast<IdentRecord*>(&regs[0]);
  own->ident1 = value;  // a source name of the same spelling keeps its value meaning
  initRegsPpc();
  initAsmPpc();
  // Registers take the ident1 slot of their name and mnemonics take ident2, so one spelling can be
  // both a source name and an instruction.
  EXPECT_EQ(getHLN("R3")->ident1, &regs[3]);
  EXPECT_EQ(getHLN("F31")->ident1->kind, kindRegister);
  EXPECT_EQ(getHLN("ADD")->ident1, value);
  EXPECT_EQ(getHLN("ADD")->ident2, entry("ADD"));
  EXPECT_EQ(getHLN("XORIS")->ident2->kind, kindMnemonic);
}

}  // namespace
}  // namespace qel
