// Statements and the items the tokeniser hands to the parser, compared as
// dump text.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "support/compile_region.h"
#include "lexer/item_dump.h"
#include "lexer/lex_deps.h"
#include "lexer/lex_fixture.h"
#include "lexer/lexer.h"
#include "ppc/backend.h"

namespace {

using qeltest::joined;
using qeltest::lexSource;

// One source with its expected dump; the name is printed when the case fails, to tell it from the
// others in the table.
struct StreamCase {
  const char* name;
  std::string source;
  std::string statements;  // statements handed to parseELine, " | " between them
};

// Numbers wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1. A value literal packs its
// characters with the first one highest, so "AB" gives 65 * 256 + 66 = 16706 and "\n\q" gives 10 *
// 256 + 34 = 2594. A width in brackets is written twice in the converted format, as in "\s[5]",
// which becomes "%5.5s".
TEST(Itemize, StatementsAndTheirItems) {
  const StreamCase cases[] = {
      {"assignment", "a := 1", "line:1 label:a := value:1 end"},
      {"continuation after an operator moves over blank lines", "a := 1 +\n\n  2",
       "line:1 label:a := value:1 + line:3 value:2 end"},
      {"continuation after a comma inside brackets", "f(a,\n b)",
       "line:1 label:f ( label:a , line:2 label:b ) end"},
      {"line break inside brackets", "f(a\n b)", "line:1 label:f ( label:a line:2 label:b ) end"},
      {"line break right before the closing bracket", "f(a\n)", "line:1 label:f ( label:a ) end"},
      {"continuation after a keyword", "IF a THEN\n b", "line:1 IF label:a THEN line:2 label:b end"},
      {"';' after a continuation operator continues", "a := 1 +; 2", "line:1 label:a := value:1 + line:1 value:2 end"},
      {"';' separates statements on one line", "a := 1; b := 2",
       "line:1 label:a := value:1 end | line:1 label:b := value:2 end"},
      {"a statement left open at the end still reaches the parser", "a := 1 +\n\n",
       "line:1 label:a := value:1 + end"},
      {"empty lines move the opening line item", "\n\n\na := 1", "line:4 label:a := value:1 end"},
      {"hex, 0x and decimal agree", "x := 0x1F + $1F + $1f + 31",
       "line:1 label:x := value:31 + value:31 + value:31 + value:31 end"},
      {"binary", "x := %101", "line:1 label:x := value:5 end"},
      {"floats", "x := 1.5 + .25 + 3.", "line:1 label:x := float:1.5 + float:0.25 + float:3 end"},
      {"32-bit wrap", "x := 4294967297 + $100000002", "line:1 label:x := value:1 + value:2 end"},
      {"a sign is its own item", "x := -1", "line:1 label:x := - value:1 end"},
      {"compound assignment", "a += 1; a + = 2; a SHL= 3; a <<= 4; a >>= 5; a XOR= 6",
       "line:1 label:a opassign:+ value:1 end | line:1 label:a opassign:+ value:2 end | "
       "line:1 label:a opassign:<< value:3 end | line:1 label:a opassign:<< value:4 end | "
       "line:1 label:a opassign:>> value:5 end | line:1 label:a opassign:XOR value:6 end"},
      {"two '=' stay two", "a == b", "line:1 label:a = = label:b end"},
      {"longest-match operators", "a <=> b <= c <> d << e < f >= g >> h > i",
       "line:1 label:a <=> label:b <= label:c <> label:d << label:e < label:f >= label:g >> "
       "label:h > label:i end"},
      {"more operators", "a::b := c++ - d-- . e : f", "line:1 label:a :: label:b := label:c ++ - label:d -- . label:e : label:f end"},
      {"single-character items", "! * / @ ` { } ~ #", "line:1 ! * / @ ` { } ~ # end"},
      {"string joining across '+' and lines", "s := 'ab' +\n 'c' + 'd'", "line:1 label:s := string:'abcd' end"},
      {"joining keeps zero bytes", "s := 'a\\0b' + 'c'", "line:1 label:s := string:'a\\x00bc' end"},
      {"a multi-line literal counts its lines", "s := 'a\nb'\nx := 1",
       "line:1 label:s := string:'a\\nb' end | line:3 label:x := value:1 end"},
      {"literal first in a statement keeps the line item", "'x'", "line:1 string:'x' end"},
      {"format codes", "s := '\\d\\z\\h[4]\\l\\s[10]\\r\\s\\c\\n\\x41\\a\\q\\\\'",
       "line:1 label:s := string:'%ld%04.4lx%-10.10s%s%lc\\nA\\'\"\\\\' end"},
      {"value literals", "x := \"A\" + \"AB\" + \"\" + \"\\n\\q\" + \"ABCD\"",
       "line:1 label:x := value:65 + value:16706 + value:0 + value:2594 + value:1094861636 end"},
      {"case decides keyword-ness", "a Abs Not ABS NOT abs not if", "line:1 label:a Abs ~ label:ABS label:NOT label:abs label:not label:if end"},
      {"EXPORT at the start marks, elsewhere writes", "EXPORT a; b EXPORT", "line:1 label:a end | line:1 label:b EXPORT end"},
      {"PRIVATE and PUBLIC give no item", "PRIVATE a PUBLIC", "line:1 label:a end"},
      {"negated keywords keep their codes", "IFN a; WHILEN b", "line:1 IFN label:a end | line:1 WHILEN label:b end"},
  };
  // No setup is passed, so only the keywords have a meaning and the other names come out as plain
  // labels.
  for (const StreamCase& c : cases) {
    qeltest::LexResult r = lexSource(c.source);
    // On failure the output is printed too, since it holds the error report that explains why the
    // source was refused.
    EXPECT_FALSE(r.failed) << c.name << "\n" << r.output;
    EXPECT_EQ(joined(r.statements), c.statements) << c.name;
  }
}

// Zero fill ("\z") reaches number codes only; every code, "\s" and "\c"
// included, switches it off, and it outlives plain characters and "\~".
TEST(Itemize, ZeroFillNeverReachesAStringCode) {
  // In "\z\d[3]\h[3]" the zero goes to the first code, giving "%03.3ld", and is gone for the
  // second, giving "%3.3lx". "\l" does not use it up: "\z\l\d[3]" still gives "%-03.3ld".
  const struct {
    // The text between the single quotes. The backslashes are doubled for C++ only; the tokeniser
    // sees one of each pair.
    const char* literal;
    const char* converted;
  } cases[] = {
      {"\\z\\s[5]", "%5.5s"},
      {"\\z\\s", "%s"},
      {"\\z\\l\\s[5]", "%-5.5s"},
      {"\\z\\s[5]\\d[3]", "%5.5s%3.3ld"},   // "\s" used it up
      {"\\z\\c\\d[3]", "%lc%3.3ld"},        // so did "\c"
      {"\\z\\d[3]\\h[3]", "%03.3ld%3.3lx"},
      {"\\z\\l\\d[3]", "%-03.3ld"},
      {"\\z\\D[2]\\H[2]", "%02.2lld%2.2llx"},
      {"\\zab\\~\\h[2]", "ab%02.2lx"},
      {"\\z", ""},
  };
  for (const auto& c : cases) {
    qeltest::LexResult r = lexSource(std::string("s := '") + c.literal + "'");
    EXPECT_FALSE(r.failed) << c.literal << "\n" << r.output;
    EXPECT_EQ(joined(r.statements), std::string("line:1 label:s := string:'") + c.converted + "' end") << c.literal;
  }
}

TEST(Itemize, WholeStreamOfAnEmptySourceAndOfOneStatement) {
  // The closing line items carry the number of line feeds in the pre-passed text, which has one
  // added at each end: the empty source has two, and "a := 1\n" has three. This is why a source
  // without statements still gives line items.
  EXPECT_EQ(lexSource("").stream, "line:2 line:2 end");
  EXPECT_EQ(lexSource("a := 1\n").stream, "line:1 label:a := value:1 line:3 line:3 end");
}

TEST(Itemize, LiteralCountersAndStrlen) {
  // The tokeniser writes the length of a string into this record through reportState.strlenConst.
  // The pointer has to be set in the setup, as lexSource resets the state before that.
  qel::Constant strlenRecord{};
  strlenRecord.kind = qel::kindConstant;
  qeltest::LexResult r = lexSource("s := 'a' +\n 'b' + 'c'", [&] { qel::reportState.strlenConst = &strlenRecord; });
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(joined(r.statements), "line:1 label:s := string:'abc' end");
  // The terms are 3 more than 1, 2 and 3, the lengths of the string after each joined part. The
  // expected total of 15 therefore counts the growing string at each part, not once at the end.
  EXPECT_EQ(qel::lexState.stringDataSize, 4u + 5u + 6u);
  // The length is that of the whole joined string, not of its last part.
  EXPECT_EQ(strlenRecord.value, 3);
  lexSource("s := ''", [&] { qel::reportState.strlenConst = &strlenRecord; });
  // The record still held 3 from the first run, so 0 proves that an empty literal writes its
  // length too.
  EXPECT_EQ(strlenRecord.value, 0);
}

TEST(Itemize, KeywordTableFillsItsCodeRanges) {
  // A set drops duplicates, so its size is the number of different codes, and two keywords sharing
  // a code would make it smaller.
  std::set<int> codes;
  for (int i = 0; i < qel::keywordCount; ++i) codes.insert(qel::keywordItemCode(i));
  ASSERT_EQ(codes.size(), 86u);
  // Four codes lie outside the two runs added below. The runs hold 54 codes (0x9b to 0xd0) and 28
  // codes (0xdc to 0xf7), and 4 + 54 + 28 gives the 86 checked above.
  std::set<int> expected = {0x7e, 0xda, 0xdb, 0xf9};
  for (int c = 0x9b; c <= 0xd0; ++c) expected.insert(c);
  for (int c = 0xdc; c <= 0xf7; ++c) expected.insert(c);
  EXPECT_EQ(codes, expected);
}

// Pins the order of the table as well as the codes: the text is built by index, so moving a
// keyword fails the test even if its code stays the same.
TEST(Itemize, KeywordCodes) {
  const char* expected =
      "Not=7e NEW=9b END=9c AND=9d OR=9e BUT=9f OPT=a0 MODULE=a1 OBJECT=a2 ENDOBJECT=a3 CONST=a4 "
      "SET=a5 ENUM=a6 PROC=a7 ENDPROC=a8 IS=a9 DEF=aa SUPER=ab FOR=ac STEP=ad ENDFOR=ae LOOP=af "
      "ENDLOOP=b0 WHILE=b1 ENDWHILE=b2 REPEAT=b3 UNTIL=b4 JUMP=b5 REG=b6 IF=b7 THEN=b8 ELSE=b9 "
      "ELSEIF=ba ENDIF=bb SELECT=bc CASE=bd DEFAULT=be ENDSELECT=bf CHAR=c0 INT=c1 LONG=c2 "
      "STRING=c3 LIST=c4 ARRAY=c5 PTR=c6 TO=c7 DO=c8 OF=c9 EXPORT=ca SIZEOF=cb RETURN=cc "
      "EXCEPT=cd HANDLE=ce EXIT=cf RAISE=d0 SHL=da SHR=db NOP=dc LIBRARY=dd INCBIN=de INC=df "
      "DEC=e0 DOUBLE=e1 QUAD=e2 VECTOR=e3 CLASS=e4 VOID=e5 BYTE=e6 WORD=e7 FLOAT=e8 REAL=e9 "
      "WIDE=ea ULONG=eb OFFSETOF=ec UWIDE=ed USES=ee LINKOBJECT=ef AS=f0 STATIC=f1 IFN=f2 "
      "ELSEIFN=f3 WHILEN=f4 UNTILN=f5 EXITN=f6 XOR=f7 Abs=f9";
  std::string table;
  for (int i = 0; i < qel::keywordCount; ++i) {
    // snprintf cuts an entry at 31 characters. The longest one now is " LINKOBJECT=ef" with 14, so
    // a new keyword has room unless it is longer than 27 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%s=%02x", i ? " " : "", qel::keywordText(i), qel::keywordItemCode(i));
    table += buf;
  }
  EXPECT_EQ(table, expected);
}

TEST(Itemize, EveryKeywordBecomesItsCode) {
  for (int i = 0; i < qel::keywordCount; ++i) {
    const std::string kw = qel::keywordText(i);
    if (kw == "SIZEOF" || kw == "OFFSETOF") continue;  // evaluated at once, not items
    // The keywords that set up the target find it set up already.
    static qel::ppcsysv setUpCodegen;
    // The leading "a" keeps the keyword from being first in its statement, where EXPORT, for one,
    // would only set a mark and give no item.
    qeltest::LexResult r = lexSource("a " + kw, [] { qel::codeState.codeGen = &setUpCodegen; });
    ASSERT_FALSE(r.failed) << kw << r.output;
    ASSERT_EQ(r.statements.size(), 1u) << kw;
    // The expected text comes from the code and not from the keyword, because the two can differ:
    // Not has code 7e and is dumped as "~".
    const std::string name = qel::itemCodeName(qel::keywordItemCode(i));
    EXPECT_EQ(r.statements[0], "line:1 label:a " + name + " end") << kw;
  }
}

// Records that later parts of the compiler create, entered directly.
struct TestRecord : qel::IdentRecord {};

TEST(Itemize, NamesByTheirMeaning) {
  // This record needs no place in the compile region: a constant turns into a plain value item,
  // value:7, that does not refer back to it.
  static qel::Constant seven{};
  // Items refer to records in the compile region.
  static TestRecord &reg = qel::lastingInRegion<TestRecord>(), &mnemonic = qel::lastingInRegion<TestRecord>(),
                    &libfunc = qel::lastingInRegion<TestRecord>(), &builtin = qel::lastingInRegion<TestRecord>(),
                    &object = qel::lastingInRegion<TestRecord>();
  seven.kind = qel::kindConstant;
  seven.value = 7;
  reg.kind = qel::kindRegister;
  mnemonic.kind = qel::kindMnemonic;
  libfunc.kind = qel::kindLibFunction;
  builtin.kind = qel::kindBuiltin;
  object.kind = qel::kindObject;
  // Runs anew for each case, since lexSource resets the compiler state first. It needs no captures
  // because the records are static. Mnemonics and objects are entered in ident2, the other kinds
  // in ident1.
  auto setup = [] {
    qel::getHLN("SEVEN")->ident1 = &seven;
    // The same record as for "SEVEN", so the spelling alone makes the difference: this name stays
    // a label.
    qel::getHLN("seven")->ident1 = &seven;
    qel::getHLN("R3")->ident1 = &reg;
    qel::getHLN("ADD")->ident2 = &mnemonic;
    qel::getHLN("Open")->ident1 = &libfunc;
    // Here both spellings lead to the library function, unlike the constant above.
    qel::getHLN("open")->ident1 = &libfunc;
    qel::getHLN("WriteF")->ident1 = &builtin;
    // Inside a statement an object name is still a label; as the first item it would be refused
    // with "identifier cannot start a statement".
    qel::getHLN("Obj")->ident2 = &object;
  };
  const StreamCase cases[] = {
      {"constant only with a capital", "x := SEVEN + seven", "line:1 label:x := value:7 + label:seven end"},
      {"register with size suffixes", "x R3.W R3.X R3", "line:1 label:x register.W(kind 7) register.(kind 7) label:X register(kind 7) end"},
      {"mnemonic only first in a statement", "ADD.L x; y ADD", "line:1 asm.L(kind 10) label:x end | line:1 label:y label:ADD end"},
      {"library functions in both cases", "x := Open() + open()", "line:1 label:x := libfunc(kind 4) ( ) + libfunc(kind 4) ( ) end"},
      {"built-in function", "WriteF('x')", "line:1 intfunc(kind 5) ( string:'x' ) end"},
      {"object name inside a statement", "x := Obj", "line:1 label:x := label:Obj end"},
  };
  for (const StreamCase& c : cases) {
    qeltest::LexResult r = lexSource(c.source, setup);
    EXPECT_FALSE(r.failed) << c.name << "\n" << r.output;
    EXPECT_EQ(joined(r.statements), c.statements) << c.name;
  }
}

// The stem fills all 256 places that count, so the "x" and "y" behind it are dropped and both
// names come out as the same label.
TEST(Itemize, LongNamesAreToldApartByTheirFirst256Characters) {
  const std::string stem(256, 'n');
  qeltest::LexResult r = lexSource("a := " + stem + "x + " + stem + "y");
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(joined(r.statements), "line:1 label:a := label:" + stem + " + label:" + stem + " end");
}

TEST(Itemize, AssemblerLineEndsAtTheLineEndEvenAfterAComma) {
  static TestRecord& mnemonic = qel::lastingInRegion<TestRecord>();
  mnemonic.kind = qel::kindMnemonic;
  qeltest::LexResult r = lexSource("ADD x,\ny := 1", [] { qel::getHLN("ADD")->ident2 = &mnemonic; });
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(joined(r.statements), "line:1 asm(kind 10) label:x , end | line:2 label:y := value:1 end");
}

TEST(Itemize, ExportMarkIsClearedAtTheStatementEnd) {
  qeltest::LexResult r = lexSource("EXPORT a\nb");
  ASSERT_FALSE(r.failed);
  // The tokeniser's state can be read here because lexSource resets it at the start of a run and
  // not at its end.
  EXPECT_FALSE(qel::lexState.exportLine);
}

// Lines and literals far larger than the buffer's reserve: every write is
// checked, so the buffer grows in the middle of a statement.
TEST(Itemize, HugeLineAndHugeLiteral) {
  // Builds one statement of about 10000 items, 5000 values with a comma between each two, so that
  // growth has to happen before the statement is complete.
  std::string list = "x := [";
  for (int i = 0; i < 5000; ++i) {
    if (i) list += ',';
    list += std::to_string(i);
  }
  list += "]";
  qeltest::LexResult r = lexSource(list);
  ASSERT_FALSE(r.failed) << r.output;
  ASSERT_EQ(r.statements.size(), 1u);
  // The statement still opens with its own line item after the growth.
  EXPECT_EQ(r.statements[0].substr(0, 39), "line:1 label:x := [ value:0 , value:1 ,");
  // The last value and the closing bracket must be there too, so no items were lost while the
  // buffer grew.
  EXPECT_NE(r.statements[0].find("value:4999 ] end"), std::string::npos);

  qel::Constant strlenRecord{};
  strlenRecord.kind = qel::kindConstant;
  // Far more than the work string can hold, yet the run must succeed: an overlong literal is cut,
  // not refused.
  const std::string text(100000, 'q');
  r = lexSource("s := '" + text + "'\nt := 1", [&] { qel::reportState.strlenConst = &strlenRecord; });
  ASSERT_FALSE(r.failed) << r.output;
  ASSERT_EQ(r.statements.size(), 2u);
  EXPECT_EQ(strlenRecord.value, 16000);  // the work string's capacity
  // Tokenising has to go on behind the closing quote and not at the place of the cut; otherwise
  // the remaining letters would come out as items before this statement.
  EXPECT_EQ(r.statements[1], "line:2 label:t := value:1 end");
}

}  // namespace
