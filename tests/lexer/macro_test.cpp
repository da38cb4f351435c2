// MACRO definitions and calls: the statements a call becomes, their line
// numbers, size suffixes, nested calls, and every error a source can cause.
#include <gtest/gtest.h>

#include "support/compile_region.h"
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_fixture.h"

namespace {

using qeltest::errorOf;
using qeltest::lexPreprocessed;
using qeltest::streamOf;

using qeltest::StreamCase;

// Passed as the setup of a run: it makes "MOVE" a mnemonic, so the size suffix case comes out as
// asm items and not as labels.
void enterMnemonic() {
  // Items refer to records in the compile region.
  static qel::IdentRecord& mnemonic = qel::lastingInRegion<qel::IdentRecord>(qel::IdentRecord{qel::kindMnemonic});
  qel::getHLN("MOVE")->ident2 = &mnemonic;
}

// Gives the stored body of a macro from the last run. The name must stand for a macro, as the cast
// is not checked, and the body has to be read before another run resets the compiler state.
std::string macroBody(const char* name) {
  const auto* m = static_cast<const qel::Macro*>(qel::getHLN(name)->ident2);
  // Built from the stored length, because a body carries control bytes for its parameters and a
  // module's body may have no closing zero.
  return std::string(m->body, static_cast<size_t>(m->bodyLength));
}

TEST(Macro, CallsBecomeStatements) {
  const StreamCase cases[] = {
      {"one line", "Inc MACRO \\1 := \\1 + 1\nInc x\ny := 2",
       "line:2 label:x := label:x + value:1 end | line:3 label:y := value:2 end"},
      {"several lines keep the source lines", "Two MACRO\n a := \\1\n b := 2\nENDM\nTwo 5\nc := 3",
       "line:5 label:a := value:5 end | line:5 label:b := value:2 end | line:6 label:c := value:3 end"},
      {"size suffixes", "Mov MACRO MOVE\\0 \\1,\\2\nMov.L a,b\nMov.W a,b\nMov a,b",
       "line:2 asm.L(kind 10) label:a , label:b end | line:3 asm.W(kind 10) label:a , label:b end | "
       "line:4 asm(kind 10) label:a , label:b end"},
      {"a body using only \\2 still takes two arguments", "Sec MACRO x := \\2\nSec 1, 2", "line:2 label:x := value:2 end"},
      {"a macro called inside a macro keeps the rest of the body",
       "Inner MACRO q := \\1\nOuter MACRO\n Inner \\1\n r := 2\nENDM\nOuter 7",
       "line:6 label:q := value:7 end | line:6 label:r := value:2 end"},
      {"the statements behind ';' on the call's line stay source", "Mac MACRO a := \\1\nMac 1; x := 2",
       "line:2 label:a := value:1 end | line:2 label:x := value:2 end"},
      {"a call without parameters ignores its line up to ';'", "Nop MACRO n := 0\nNop junk here; y := 1",
       "line:2 label:n := value:0 end | line:2 label:y := value:1 end"},
      {"a quoted ';' stays in its argument", "Say MACRO s := \\1\nSay 'a;b'", "line:2 label:s := string:'a;b' end"},
      {"arguments continue after a comma on the next line", "M MACRO x := \\1 + \\2\nM 1,\n  2\ny := 3",
       "line:2 label:x := value:1 + value:2 end | line:4 label:y := value:3 end"},
      {"bracketed arguments over lines", "M MACRO x := \\1\nM f(1,\n2)\ny := 3",
       "line:2 label:x := label:f ( value:1 , value:2 ) end | line:4 label:y := value:3 end"},
      {"#define symbols in the arguments are expanded", "#define ONE 1\nM MACRO x := \\1\nM ONE",
       "line:3 label:x := value:1 end"},
      {"not the first item: a plain name", "Inc MACRO \\1 := 1\nx := Inc", "line:2 label:x := label:Inc end"},
      {"an empty multi-line body", "E MACRO\nENDM\nE\nz := 1", "line:4 label:z := value:1 end"},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(streamOf(c.source, enterMnemonic), c.statements) << c.name;
}

TEST(Macro, StoredBodies) {
  qeltest::LexResult r = lexPreprocessed("S MACRO\n\ta \\1\\0\\x\n  ENDM\nO MACRO b \\3\n");
  ASSERT_FALSE(r.failed) << r.output;
  // Parameter \n is stored as the byte n + 1, so \1 becomes 2 and \0 becomes 1, while "\x" is no
  // parameter and stays as written. The tab turns into a blank and each line end into ";". The
  // blanks in front of ENDM remain, which explains the end of the text.
  EXPECT_EQ(macroBody("S"), " a \x02\x01\\x;  ;");
  EXPECT_EQ(macroBody("O"), "b \x04;");
  const auto* o = static_cast<const qel::Macro*>(qel::getHLN("O")->ident2);
  EXPECT_EQ(o->kind, qel::kindMacro);
  EXPECT_EQ(o->flags, 2);
  // The highest parameter number counts, not the number of parameters used: "O" uses only \3 and
  // still takes three arguments.
  EXPECT_EQ(o->argCount, 3);
}

TEST(Macro, ExportedWithTheStatement) {
  qeltest::LexResult r = lexPreprocessed("EXPORT A MACRO a\nB MACRO b\nEXPORT #define C 1\n");
  ASSERT_FALSE(r.failed) << r.output;
  const qel::Define* list = qel::parseState.exportedMacroList;
  ASSERT_NE(list, nullptr);
  // New entries go to the front, so "C" comes before "A". Macros and #define symbols share the
  // list, and "B" is missing because its statement has no EXPORT.
  EXPECT_STREQ(list->name, "C");
  ASSERT_NE(list->nextExported, nullptr);
  EXPECT_STREQ(list->nextExported->name, "A");
  EXPECT_EQ(list->nextExported->nextExported, nullptr);
}

// Too few arguments, an empty one as in "Sec , 1", and one too many are all errors. A MACRO header
// that only appears through a #define, as with "D", is refused too. Recursion is reported both for
// a body on one line and for one closed by ENDM.
TEST(Macro, Errors) {
  const std::string wide(6000, 'w');
  const std::string huge(16001, 'h');
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"A MACRO a\nx A MACRO b", "ERROR: double declaration of MACRO \"A\""},
      {"A MACRO\n a := 1\n", "ERROR: missing \"ENDM\" for \"A\""},
      {"#define D Q MACRO x\nD", "ERROR: syntax for MACRO \"Q\""},
      {"Sec MACRO \\1 \\2\nSec 1", "ERROR: parameter expected for MACRO \"Sec\""},
      {"Sec MACRO \\1 \\2\nSec , 1", "ERROR: parameter expected for MACRO \"Sec\""},
      {"Inc MACRO \\1\nInc", "ERROR: parameter expected for MACRO \"Inc\""},
      {"Inc MACRO \\1\nInc a)", "ERROR: unterminated MACRO \"Inc\""},
      {"Inc MACRO \\1\nInc a, b", "ERROR: unterminated MACRO \"Inc\""},
      {"Rec MACRO Rec\nRec", "ERROR: excessive macro-recursion \"Rec\""},
      {"Rec MACRO\n x := 1\n Rec\nENDM\nRec", "ERROR: excessive macro-recursion \"Rec\""},
      {"L MACRO " + huge + "\n", "ERROR: too large #define body \"L\""},
  };
  // Only the first 60 characters of a source are shown on failure, which keeps the 16001 letters
  // of the last case out of the message.
  for (const auto& c : cases) EXPECT_EQ(errorOf(lexPreprocessed(c.source)), c.error) << c.source.substr(0, 60);
}

TEST(Macro, OverlongSubstitutionIsABufferOverflow) {
  // The argument is put in three times, so the call expands to 18000 characters although the
  // source has only 6000 of them.
  qeltest::LexResult r = lexPreprocessed("Big MACRO \\1\\1\\1\nBig " + std::string(6000, 'w'));
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.exceptionId, "ABUF");
  // This failure carries its own exception id and prints no report, unlike the "ERR" cases.
  EXPECT_EQ(r.output, "");
}

// A recursive macro whose body is long fills the work buffers before the
// level count runs out; the error is still the recursion, wherever the call
// stands in the body.
TEST(Macro, RecursionWithALongBodyIsExcessiveRecursion) {
  const std::string sum = "a := 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14";
  // The call stands last on its own line, last behind ";", and first in the body. The position
  // decides how much text is still waiting when the next level begins.
  for (const std::string& source : {"Rec MACRO\n " + sum + "\n Rec\nENDM\nRec", "Rec MACRO " + sum + "; Rec\nRec",
                                    "Rec MACRO Rec; " + sum + "\nRec"}) {
    qeltest::LexResult r = lexPreprocessed(source);
    // Full buffers would give "ABUF", as in the overlong substitution above; "ERR" shows that the
    // recursion was reported instead.
    EXPECT_EQ(r.exceptionId, "ERR") << source;
    EXPECT_EQ(errorOf(r), "ERROR: excessive macro-recursion \"Rec\"") << source;
  }
  // Two macros that call each other: named by the one met again.
  EXPECT_EQ(errorOf(lexPreprocessed("Ping MACRO Pong; " + sum + "\nPong MACRO Ping; " + sum + "\nPing")),
            "ERROR: excessive macro-recursion \"Ping\"");
}

TEST(Macro, ErrorLineOfAContinuedCall) {
  qeltest::LexResult r = lexPreprocessed("Sec MACRO \\1 \\2\nx := 1\nSec 1,\n\n)");
  EXPECT_EQ(r.output, "ERROR: parameter expected for MACRO \"Sec\"\nLine 5: )\n");
}

// A macro that the target module brings is expandable before (and without)
// OPT PREPROCESS: the work buffers come with its first call.
TEST(Macro, FromAModuleWithoutPreprocess) {
  qeltest::LexResult r = qeltest::lexSource("Mod 3\ny := 1", [] {
    qel::Macro* m = qel::newRecord<qel::Macro>();
    qel::HLN* node = qel::getHLN("Mod");
    // The record is filled by hand in the form a definition would leave it, with the name shared
    // with its node.
    m->name = node->name;
    m->flags = 2;
    m->argCount = 1;
    // The byte 2 stands for \1, so "Mod 3" expands to "x := 3". The array is static because the
    // record keeps only a pointer to it after the setup has returned, and its length is given
    // apart because it has no closing zero.
    static const char body[] = {'x', ' ', ':', '=', ' ', '\x02', ';'};
    m->body = body;
    m->bodyLength = sizeof body;
    node->ident2 = m;
  });
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(qeltest::joined(r.statements), "line:1 label:x := value:3 end | line:2 label:y := value:1 end");
  EXPECT_TRUE(qel::lexState.macroBuffersAllocated);
}

TEST(Macro, DamagedModuleRecordIsRefused) {
  qeltest::LexResult r = qeltest::lexSource("Mod 3", [] {
    qel::Macro* m = qel::newRecord<qel::Macro>();
    qel::HLN* node = qel::getHLN("Mod");
    m->name = node->name;
    m->flags = 2;
    // Under the stored coding the byte 0x0c in the body asks for parameter 11. The claimed count
    // of 12 would cover it, but the call must still end in an error.
    m->argCount = 12;
    m->body = "\x0c;";
    m->bodyLength = 2;
    node->ident2 = m;
  });
  EXPECT_EQ(errorOf(r), "ERROR: macro record is damaged \"Mod\"");
}

}  // namespace
