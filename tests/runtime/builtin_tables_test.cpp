/*
 * Checks the rows that describe the built-in functions of both processors, and the records made
 * from them. The rows are compared with a written listing, which parseListing() splits into fields
 * and expectRowsMatch() sets against them slot by slot. The build tests make a small artificial
 * code unit with makeUnit(), join it to the real rows through makeBuiltinTable(), and look at the
 * sizes, code addresses, names and results of the records. Names, options and the routine list are
 * global compiler state, so a test that goes through several configurations must reset it in
 * between.
 */
#include "runtime/builtin_tables.h"

#include <gtest/gtest.h>

#include "common/compiler_test.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {
namespace {

// The tables in their compact written form: index name(argument kinds)
// d= defaults r= result kinds m= mode, entries separated by "; ".
const char* const k68kListing =
    "0 WriteF(i) m=2; 1 Mul(ii); 2 Div(ii); 3 OpenW(iiiiiiiiiii) d=1,0,0; 4 OpenS(iiiiii) d=0; 5 Mouse(); "
    "6 Plot(iii) d=1; 7 Line(iiiii) d=1; 8 TextF(iii) m=2; 9 Colour(ii) d=0; 10 SetStdRast(i); "
    "11 SetStdOut(i); 12 Long(i); 13 Int(i); 14 Char(i); 15 PutLong(ii); 16 PutInt(ii); 17 PutChar(ii); "
    "18 New(i); 19 CleanUp(i) d=0; 20 CloseW(i); 21 CloseS(i); 22 And(ii); 23 Or(ii); 24 #Not_OLD(i); "
    "25 Gadget(iiiiiiii); 26 SetTopaz(i); 27 StrCmp(iii) d=-1; 28 StrCopy(iii) d=-1; 29 StrAdd(iii) d=-1; "
    "30 StrLen(i); 31 EstrLen(i); 32 StrMax(i); 33 #String_OLD(i); 34 RightStr(iii); 35 MidStr(iiii) d=-1; "
    "36 StringF(ii) m=2; 37 Val(ii) d=0; 38 InStr(iii) d=0; 39 TrimStr(i); 40 UpperStr(i); 41 LowerStr(i); "
    "42 ReadStr(ii); 43 Out(ii); 44 Inp(i); 45 KickVersion(i); 46 FileLength(i); 47 MouseX(i); 48 MouseY(i); "
    "49 FreeStack(); 50 CtrlC(); 51 #List_OLD(i); 52 ListCopy(iii) d=-1; 53 ListAdd(iii) d=-1; "
    "54 ListCmp(iii) d=-1; 55 ListLen(i); 56 ListMax(i); 57 Even(i); 58 Odd(i); 59 Eval(i); 60 ForAll(iii); "
    "61 Exists(iii); 62 MapList(iiii); 63 #Abs_OLD(i); 64 Shl(ii); 65 Shr(ii); 66 Box(iiiii) d=1; "
    "67 Dispose(i); 68 #DisposeLink_OLD(i); 69 Link(ii); 70 Next(i); 71 Forward(ii); 72 SetStr(ii); "
    "73 SetList(ii); 74 WaitIMessage(i); 75 MsgCode(); 76 MsgQualifier(); 77 MsgIaddr(); 78 Rnd(i); "
    "79 RndQ(i); 80 Mod(ii); 81 Eor(ii); 82 Raise(i) d=0; 83 ListItem(ii); 84 NewR(i); 85 Sign(i); "
    "86 PrintF(i) m=2; 87 WaitLeftMouse(i); 88 LeftMouse(i); 89 SetStdIn(i); 90 Throw(ii) d=0; 91 ReThrow(); "
    "92 SelectList(iiii); 93 SetColour(iiiii); 94 NewM(ii); 95 Bounds(iii); 96 RealF(iii) d=1; "
    "97 RealVal(i); 98 Fabs(i); 99 Ffloor(i); 100 Fceil(i); 101 Fsin(i); 102 Fcos(i); 103 Ftan(i); "
    "104 Fexp(i); 105 Flog(i); 106 Fpow(ii); 107 Fsqrt(i); 108 Flog10(i); 109 FastDispose(ii); "
    "110 FastNew(i); 111 Min(ii); 112 Max(ii); 113 OstrCmp(iii) d=-1; 114 AstrCopy(iii) d=-1; "
    "115 #Cell_removed(i); 116 #FreeCells(); 117 #SetChunkSize(i); 118 #Car(i); 119 #Cdr(i); 120 #Cons(i); "
    "121 FastDisposeList(i); 122 Fatan(i); 123 Fsincos(ii); 124 Fsinh(i); 125 Fcosh(i); 126 Ftanh(i); "
    "127 Ftieee(i); 128 Ffieee(i); 129 Fasin(i); 130 Facos(i); 131 ObjName(i); 132 ObjSize(i); "
    "133 DebugF(i) m=2; 134 Double(i) r=f; 135 PutDouble(if) r=f; 136 Ptr(i); 137 PutPtr(ii); 138 Byte(i); "
    "139 PutByte(ii); 140 Word(i); 141 PutWord(ii); 142 Float(i) r=f; 143 PutFloat(if) r=f; 144 Real(i) r=f; "
    "145 PutReal(if) r=f; 146 NewList(i); 147 String(ii) d=0; 148 List(ii) d=0; 149 DisposeLink(ii) d=0; "
    "150 Wide(i) r=w; 151 PutWide(iw); 152 UlongToWide(i) r=w";

// "36 Val(ii) d=0 r=ii" is slot 36 with two integer arguments, one default of 0 and two integer
// results. A field left out has the value given in Listed, and r=- stands for a row with no result
// list at all. The number is the slot, so a row put in the middle shifts all the numbers after it.
const char* const kPpcListing =
    "0 FastNew(i); 1 FastDispose(ii); 2 New(i); 3 NewR(i); 4 Dispose(i); 5 #StringF_OLD(ii) m=-1; "
    "6 Raise(i) d=0; 7 Throw(ii); 8 ReThrow(); 9 StrCopy(iii) d=-1; 10 StrAdd(iii) d=-1; 11 StrCmp(iii) d=-1; "
    "12 StrLen(i); 13 TrimStr(i); 14 AstrCopy(iii) d=-1; 15 RndQ(i); 16 #Bounds_OLD(iii); 17 #Min_OLD(ii); "
    "18 #Max_OLD(ii); 19 #Abs_OLD(i); 20 #Sign_OLD(i); 21 String(ii) d=0; 22 List(ii) d=0; "
    "23 #WriteF_OLD(i) m=-1; 24 #PrintF_OLD(i) m=-1; 25 CleanUp(i) d=0; 26 FreeStack(); 27 InStr(iii) d=0; "
    "28 UpperStr(i); 29 LowerStr(i); 30 OpenW(iiiiiiiiiii) d=0,1,0,0; 31 ReadStr(ii); 32 CloseW(i); "
    "33 ListCopy(iii) d=-1; 34 ListAdd(iii) d=-1; 35 ListCmp(iii) d=-1; 36 Val(ii) d=0 r=ii; 37 CtrlC(); "
    "38 Mod(ii) r=ii; 39 Forward(ii); 40 #___I2F(); 41 DisposeLink(ii) d=0; 42 FastDisposeList(i); "
    "43 KickVersion(i); 44 RealVal(i) r=fi; 45 Inp(i); 46 Out(ii); 47 ForAll(iii); 48 Exists(iii); "
    "49 MapList(iiii); 50 SelectList(iiii); 51 #Fabs_OLD(f) r=f; 52 Ffloor(f) r=f; 53 Fceil(f) r=f; "
    "54 Fsin(f) r=f; 55 Fcos(f) r=f; 56 Ftan(f) r=f; 57 Fexp(f) r=f; 58 Flog(f) r=f; 59 Fpow(ff) r=f; "
    "60 Fsqrt(f) r=f; 61 Flog10(f) r=f; 62 Fatan(f) r=f; 63 Fsincos(if) r=f; 64 Fsinh(f) r=f; "
    "65 Fcosh(f) r=f; 66 Ftanh(f) r=f; 67 Ftieee(f); 68 Ffieee(i) r=f; 69 Fasin(f) r=f; 70 Facos(f) r=f; "
    "71 LeftMouse(i); 72 WaitLeftMouse(i); 73 WaitIMessage(i); 74 SetStdIn(i); 75 SetStdOut(i); "
    "76 SetStdRast(i); 77 #TextF_OLD(iii) m=-1; 78 RealF(ifi) d=1; 79 FileLength(i); 80 MidStr(iiii); "
    "81 Plot(iii) d=1; 82 Line(iiiii) d=1; 83 Rnd(i); 84 Box(iiiii) d=1; 85 RightStr(iii); "
    "86 SetChunkSize(i); 87 SetColour(iiiii); 88 OpenS(iiiiii) d=0; 89 CloseS(i); 90 OstrCmp(iii) d=-1; "
    "91 NewM(ii); 92 #WtoD(f) r=f; 93 #DtoW(f) r=f; 94 #DebugF_OLD(i) m=-1; 95 Colour(ii); "
    "96 #STR_FMT_OLD(ii) m=-1; 97 StringF(ii) m=2; 98 PrintF(i) m=2; 99 WriteF(i) m=2; 100 TextF(iii) m=2; "
    "101 DebugF(i) m=2; 102 ___SHL64(i) r=-; 103 ___SHR64(i) r=-; 104 ___ASR64(i) r=-; 105 ___DIV64(i) r=-; "
    "106 Mod64(ww) r=ww; 107 #Abs64_OLD(w) r=w; 108 ___F2D64(i) r=-; 109 ___D642F(i) r=-";

// The initial values are what an entry means when it leaves a field out: one integer result, mode
// 0 and no defaults. Everything but the index stays text, because the rows are turned into text
// for the comparison.
struct Listed {
  int index = -1;
  std::string name, args, defaults, results = "i", mode = "0";
};

// Splits at semicolons and then at blanks, so an entry may not contain a blank inside its name or
// argument list. The text must not end in "; " either, as the blank left over would count as one
// more entry.
std::vector<Listed> parseListing(const std::string& text) {
  std::vector<Listed> out;
  std::stringstream entries(text);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    std::stringstream words(entry);
    Listed l;
    std::string head, extra;
    words >> l.index >> head;
    size_t open = head.find('(');
    l.name = head.substr(0, open);
    // The 2 stands for the two parentheses. "Mod(ii)" has 7 characters with the "(" at 3, so 7 - 3
    // - 2 = 2 characters are taken from position 4. For "Mouse()" the length is 0 and the kinds
    // are empty.
    l.args = head.substr(open + 1, head.size() - open - 2);
    while (words >> extra) {
      // rfind() with position 0 can match at the start alone, which makes it a test for the
      // prefix.
      if (extra.rfind("d=", 0) == 0) l.defaults = extra.substr(2);
      if (extra.rfind("r=", 0) == 0) l.results = extra.substr(2);
      if (extra.rfind("m=", 0) == 0) l.mode = extra.substr(2);
    }
    out.push_back(l);
  }
  return out;
}

// Writes the defaults as the listing does, such as "1,0,0". A row without defaults gives an empty
// string, which equals a left-out d= field.
std::string defaultsText(const BuiltinRow& r) {
  std::string s;
  for (int i = 0; i < r.defaultCount; ++i) {
    if (i) s += ',';
    s += std::to_string(r.defaults[i]);
  }
  return s;
}

void expectRowsMatch(std::span<const BuiltinRow> rows, const char* listing) {
  std::vector<Listed> listed = parseListing(listing);
  // Has to stop the test when the counts differ, because the loop uses the row index for the
  // listing too.
  ASSERT_EQ(rows.size(), listed.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const BuiltinRow& r = rows[i];
    const Listed& l = listed[i];
    // Checks the listing itself: the number written in an entry must be its position, or the
    // numbers quoted elsewhere would mislead.
    EXPECT_EQ(l.index, static_cast<int>(i));
    EXPECT_EQ(r.name, l.name) << i;
    EXPECT_EQ(r.args, l.args) << l.name;
    EXPECT_EQ(defaultsText(r), l.defaults) << l.name;
    // A null result list is shown as "-", which keeps it apart from the single integer result that
    // a missing r= stands for.
    EXPECT_EQ(r.results ? std::string(r.results) : "-", l.results) << l.name;
    EXPECT_EQ(std::to_string(r.mode), l.mode) << l.name;
  }
}

TEST(BuiltinTables, M68kRowsRecordByRecord) { expectRowsMatch(m68kBuiltinRows(), k68kListing); }
TEST(BuiltinTables, PpcRowsRecordByRecord) { expectRowsMatch(ppcBuiltinRows(), kPpcListing); }

// Supplies artificial units, so the build can be tested with known function lengths and without
// the real run-time code.
class BuiltinBuildTest : public qeltest::CompilerTest {
 protected:
  // A unit whose function i is 6 + (i % 3) bytes long, except the listed
  // empty ones.
  std::vector<uint8_t> makeUnit(size_t n, std::vector<size_t> empty = {}) {
    // The unit begins with n + 1 big-endian offsets, the extra one marking the end of the last
    // function. For n = 3 the table takes 16 bytes and the offsets are 16, 22, 29 and 37.
    std::vector<uint8_t> code(4 * (n + 1));
    uint32_t at = static_cast<uint32_t>(code.size());
    for (size_t i = 0; i <= n; ++i) {
      putBe32(code.data() + 4 * i, at);
      bool none = std::find(empty.begin(), empty.end(), i) != empty.end();
      // An empty function does not move the position, so its offset equals that of the next one.
      // The last round, i = n, writes just the end mark.
      if (i < n && !none) at += 6 + static_cast<uint32_t>(i % 3);
    }
    // Pads to whole longwords, 37 bytes to 40 in the example, because unitOf() passes the length
    // in longwords and would otherwise cut off the last bytes.
    code.resize((at + 3) & ~3u);
    return code;
  }
  // The result points into the vector, and so do the code pointers of the records built from it.
  // The vector must therefore outlive both.
  static UnitCode unitOf(const std::vector<uint8_t>& code) {
    return {code.data(), static_cast<uint32_t>(code.size() / 4)};
  }
};

TEST_F(BuiltinBuildTest, RecordsGetCodeSizesNamesAndBindings) {
  std::vector<uint8_t> m68k = makeUnit(kM68kBuiltins);
  std::vector<uint8_t> ppc = makeUnit(kPpcBuiltins, {96, 104});
  // The last argument decides whether the names are bound to the records. It is true for the 68k
  // table alone, so the lookups below can show which table a name leads to.
  std::vector<BuiltinFunction*> t68 = makeBuiltinTable(m68kBuiltinRows(), unitOf(m68k), false, true);
  std::vector<BuiltinFunction*> tppc = makeBuiltinTable(ppcBuiltinRows(), unitOf(ppc), true, false);
  // Both counts must hold before the fixed slot numbers below are used as indexes.
  ASSERT_EQ(t68.size(), size_t{kM68kBuiltins});
  ASSERT_EQ(tppc.size(), size_t{kPpcBuiltins});

  // WriteF is 68k slot 0 and PowerPC slot 99; one HLN, bound to the 68k record.
  HLN* writeF = getHLN("WriteF");
  EXPECT_EQ(writeF->ident1, t68[0]);
  EXPECT_EQ(t68[0]->name, writeF->name);
  EXPECT_EQ(tppc[99]->name, writeF->name);
  EXPECT_EQ(t68[0]->kind, kindBuiltin);
  EXPECT_EQ(tppc[99]->mode, builtinFormat);

  // Sizes: 68k exact, PowerPC rounded up to 4; the two empty PowerPC slots are 0.
  EXPECT_EQ(t68[0]->size, 6u);
  EXPECT_EQ(t68[1]->size, 7u);
  // Function 2 starts behind the offset table and the first two functions, which are 6 and 7 bytes
  // long: 6 + 7 = 13.
  EXPECT_EQ(t68[2]->code, m68k.data() + 4 * (kM68kBuiltins + 1) + 13);
  // The 7 bytes of slot 1 are rounded up to 8, while slot 2 has 8 bytes already and stays as it
  // is.
  EXPECT_EQ(tppc[1]->size, 8u);
  EXPECT_EQ(tppc[2]->size, 8u);
  EXPECT_EQ(tppc[96]->size, 0u);
  EXPECT_EQ(tppc[104]->size, 0u);
  // An empty slot still gets a code address, that of the function after it, so the size and not
  // the pointer tells that it has no code.
  EXPECT_EQ(tppc[96]->code, tppc[97]->code);

  // Kinds, defaults and results.
  EXPECT_EQ(std::vector<int32_t>(t68[135]->args.begin(), t68[135]->args.end()),
            (std::vector<int32_t>{builtinInt, builtinFloat}));
  // The single result of a 68k function is in result68k, whereas PowerPC records keep a list, as
  // RealVal shows below with a float followed by an integer.
  EXPECT_EQ(t68[135]->result68k, builtinFloat);
  EXPECT_EQ(t68[150]->result68k, builtinWide);
  EXPECT_EQ(std::vector<int32_t>(t68[3]->defaults.begin(), t68[3]->defaults.end()), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(tppc[30]->defaults.begin(), tppc[30]->defaults.end()),
            (std::vector<int32_t>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<int32_t>(tppc[44]->results.begin(), tppc[44]->results.end()),
            (std::vector<int32_t>{builtinFloat, builtinInt}));
  EXPECT_TRUE(tppc[106]->hasResults);
  // Slots 102 and 109 are listed with r=-, and their missing result list must be recorded as such
  // and not as one integer result.
  EXPECT_FALSE(tppc[102]->hasResults);
  EXPECT_FALSE(tppc[109]->hasResults);
  EXPECT_EQ(tppc[5]->mode, builtinRetired);

  // Every record is on routineList, the last one made first.
  EXPECT_EQ(parseState.routineList, tppc.back());
  int count = 0;
  for (LabelRecord* r = parseState.routineList; r; r = r->nextRoutine) ++count;
  EXPECT_EQ(count, kM68kBuiltins + kPpcBuiltins);
  // Mod64 is in the PowerPC listing but not in the 68k one, so a binding here could have come from
  // nowhere but the PowerPC table.
  EXPECT_EQ(getHLN("Mod64")->ident1, nullptr);  // the PowerPC table was not bound
}

// The three units break the offset table in different ways, and each must raise ERR before any
// table is returned. The first has 40 bytes, where 111 offsets alone need 444.
TEST_F(BuiltinBuildTest, MalformedEntryTableIsRefused) {
  std::vector<uint8_t> good = makeUnit(kPpcBuiltins);
  struct {
    const char* what;
    std::vector<uint8_t> code;
  } cases[] = {
      {"too short for the table", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"offset beyond the code", good},
      {"decreasing offsets", good},
  };
  // Entry 10 now points 1 MB into a unit of little more than 1200 bytes, though it is still larger
  // than the entry before it.
  putBe32(cases[1].code.data() + 4 * 10, 0x100000);
  // Entry 10 is 444 + 69 = 513, so a value of 4 in entry 11 would give function 10 a negative
  // length.
  putBe32(cases[2].code.data() + 4 * 11, 4);
  for (auto& c : cases) {
    try {
      makeBuiltinTable(ppcBuiltinRows(), unitOf(c.code), true, false);
      // Reached when the call returns normally, which means the broken unit was accepted. The
      // failure is recorded and the remaining cases still run.
      ADD_FAILURE() << c.what;
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("ERR")) << c.what;
    }
  }
}

TEST_F(BuiltinBuildTest, ModulesOfTheOtherCpuLeaveTheTableEmpty) {
  options.cpu = cpuPPC;
  options.moduleMode = true;
  try {
    build68kBuiltins();  // scans the unit first, then leaves the table empty
  } catch (const QelException&) {
    // without the embedded units the scan itself fails
  }
  // Holds on both paths: the table must be empty whether the scan went through or raised an
  // exception.
  EXPECT_TRUE(codeState.m68kBuiltinTable.empty());
  // Options and tables are global, so without the reset the PowerPC settings of the first case
  // would carry over into the next.
  resetCompilerState();
  options.cpu = cpu68k;
  options.moduleMode = true;
  options.target = targetAmigaOS;
  buildPPCBuiltins();
  EXPECT_TRUE(codeState.ppcBuiltinTable.empty());
  resetCompilerState();
  options.cpu = cpuPPC;
  // Here the processor does match, so it is the absence of a target that keeps the table empty.
  options.target = targetNone;
  buildPPCBuiltins();
  EXPECT_TRUE(codeState.ppcBuiltinTable.empty());
}

}  // namespace
}  // namespace qel
