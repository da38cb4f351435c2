/*
 * Feeds word lists and raw command lines to readArgs and checks the entries it fills, by their
 * position in the template. Words that name an entry claim it first; the words left over then fill
 * the open entries in template order, passing by switches and /K entries. splitArgumentLine turns
 * raw text into words that remember whether they were quoted, and argumentLine builds such text
 * from argv, so the two must agree on quoting.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace qel {
namespace {

// The compiler's own template: every kind of entry and both spellings.
constexpr const char* kQelTemplate =
    "SOURCE/A,NIL=NILCHECK/S,HOLD/S,WBTOFRONT/S,OPTI/S,LARGE/S,SHOWFNAME/S,NOWARN/S,"
    "VAR=VARDEBUG/S,LINE=LINEDEBUG/S,SYM=SYMBOLHUNK/S,ICA=IGNORECACHE/S,NODEFMODS/S,"
    "SHOWBUF/S,REG=NUMREGALLOC/N,FREG=NUMFREGALLOC/N,TOADDR/N,ABSOLUTE/N,MDIR=MODULEDIR/K,"
    "DEFINE/K,DDIR=DESTDIR/K,QUIET/S,EXENAME/K,MODNAME/K,STEP=STEPDEBUG/S,POWERPC/S,"
    "MORPHOS/S,AMIGAOS/S,SHOWARGS/S,AMIGAOS4/S,OUTFORMAT/K,SHOWCONDSYMS/S,ERRLINE/S,VARFILL/N";
// Zero-based positions in the template above, used to index the result. An entry inserted there
// shifts each later value here and the expected size of 34.
enum { SOURCE = 0, NIL = 1, QUIET = 21, REG = 14, FREG = 15, MDIR = 18, DEFINE = 19,
       EXENAME = 22, VARFILL = 33 };

struct Case {
  std::vector<std::string> words;
  int entry;             // -1: the parse must fail
  // A switch that was given has an empty text. Rows that must fail leave this null, and the loop
  // moves on before reading it.
  const char* text;      // expected text of the entry
  // Compared for the other kinds of entry too, where it must stay 0.
  int32_t number = 0;    // expected number of a /N entry
};

TEST(ReadArgs, CommandLinesAgainstTheQelTemplate) {
  // Bare words reach the five /N entries in turn: with foo in SOURCE, the words 1 to 5 fill REG,
  // FREG, TOADDR, ABSOLUTE and VARFILL, and 6 finds no place. Numbers must fit 32 signed bits, so
  // -2147483648 passes and 2147483648 fails.
  const Case cases[] = {
      {{"foo"}, SOURCE, "foo"},
      {{"SOURCE=foo"}, SOURCE, "foo"},
      {{"source", "foo"}, SOURCE, "foo"},
      {{"foo", "nil"}, NIL, ""},
      {{"foo", "NilCheck"}, NIL, ""},
      {{"QUIET", "foo"}, QUIET, ""},
      {{"foo", "REG=3"}, REG, "3", 3},
      {{"foo", "reg", "-12"}, REG, "-12", -12},
      {{"foo", "NUMREGALLOC=+7"}, REG, "+7", 7},
      {{"foo", "REG=", "5"}, REG, "5", 5},
      {{"foo", "9"}, REG, "9", 9},  // a /N entry without /K takes a bare word
      {{"foo", "1", "2"}, FREG, "2", 2},
      {{"foo", "VARFILL=-2147483648"}, VARFILL, "-2147483648", INT32_MIN},
      {{"foo", "MDIR=a: b/"}, MDIR, "a: b/"},
      {{"foo", "MODULEDIR", "x/"}, MDIR, "x/"},
      {{"DEFINE", "QUIET", "foo"}, DEFINE, "QUIET"},  // a value is never a keyword
      {{"EXENAME=a=b", "x"}, EXENAME, "a=b"},
      {{"a=b.e"}, SOURCE, "a=b.e"},  // no entry named "a"
      // mismatches
      {{}, -1, nullptr},
      {{"QUIET"}, -1, nullptr},
      {{"foo", "REG=x"}, -1, nullptr},
      {{"foo", "REG=2147483648"}, -1, nullptr},
      {{"foo", "REG=1.5"}, -1, nullptr},
      {{"foo", "REG=-"}, -1, nullptr},
      {{"foo", "DEFINE"}, -1, nullptr},
      {{"foo", "QUIET=1"}, -1, nullptr},
      {{"foo", "BOGUS=1"}, -1, nullptr},  // unknown keyword: a word too many
      {{"foo", "1", "2", "3", "4", "5", "6"}, -1, nullptr},
  };
  for (const Case& c : cases) {
    std::string line;
    // Brackets keep the word boundaries visible, since "MDIR=a: b/" is one word with a space in
    // it.
    for (const auto& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE(line);
    auto r = readArgs(kQelTemplate, c.words);
    if (c.entry < 0) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 34u);
    EXPECT_TRUE((*r)[c.entry].present);
    EXPECT_EQ((*r)[c.entry].text, c.text);
    EXPECT_EQ((*r)[c.entry].number, c.number);
  }
}

TEST(ReadArgs, KeywordsBeforePositionalWords) {
  // "SOURCE=bar" fills SOURCE wherever it stands; "foo" then goes to REG,
  // which is no number.
  EXPECT_FALSE(readArgs(kQelTemplate, std::vector<std::string>{"foo", "SOURCE=bar"}));
  // SOURCE is taken by its keyword, so the first bare word goes to the next open entry that
  // accepts one, REG.
  auto r = readArgs(kQelTemplate, std::vector<std::string>{"7", "SOURCE=bar"});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[SOURCE].text, "bar");
  EXPECT_EQ((*r)[REG].number, 7);
  EXPECT_FALSE((*r)[NIL].present);
  EXPECT_FALSE((*r)[FREG].present);
}

TEST(ReadArgs, CapacityLimitsTexts) {
  // Four characters fit a capacity of 4, so no terminator is counted. A longer text fails the
  // whole parse instead of being cut.
  EXPECT_TRUE(readArgs(kQelTemplate, std::vector<std::string>{"abcd"}, 4));
  EXPECT_FALSE(readArgs(kQelTemplate, std::vector<std::string>{"abcde"}, 4));
  EXPECT_FALSE(readArgs(kQelTemplate, std::vector<std::string>{"a", "DEFINE=xxxxx"}, 4));
}

TEST(ReadArgs, QuotedWordsOfARawLine) {
  auto words = splitArgumentLine("  \"my file.e\" DEFINE=\"A 1;B\"\t\"QUIET\" NIL\n");
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].text, "my file.e");
  EXPECT_TRUE(words[0].quoted);
  EXPECT_EQ(words[1].text, "DEFINE=A 1;B");
  // Quotes inside a word are removed but do not mark it as quoted, so DEFINE= still works as a
  // keyword.
  EXPECT_FALSE(words[1].quoted);
  EXPECT_TRUE(words[2].quoted);

  // A quoted "QUIET" is a word, not the switch: it is one word too many.
  EXPECT_FALSE(readArgs(kQelTemplate, words));
  words.erase(words.begin() + 2);
  auto r = readArgs(kQelTemplate, words);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[SOURCE].text, "my file.e");
  EXPECT_EQ((*r)[DEFINE].text, "A 1;B");
  EXPECT_TRUE((*r)[NIL].present);
  EXPECT_FALSE((*r)[QUIET].present);

  // Here the quoted word has a place to go: it fills the required NAME and leaves the switch of
  // the same spelling unset.
  auto q = readArgs("NAME/A,QUIET/S", splitArgumentLine("\"QUIET\""));
  ASSERT_TRUE(q);
  EXPECT_EQ((*q)[0].text, "QUIET");
  EXPECT_FALSE((*q)[1].present);
}

TEST(ReadArgs, ArgumentLineSplitsBackIntoTheSameWords) {
  const char* argv[] = {"qel", "foo.e", "my file", "", "REG=3"};
  // The program name in argv[0] is left out, so five arguments give four words. The empty one is
  // written as "" because it would vanish from the line otherwise.
  std::string line = argumentLine(5, const_cast<char**>(argv));
  EXPECT_EQ(line, "foo.e \"my file\" \"\" REG=3");
  auto words = splitArgumentLine(line);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[1].text, "my file");
  EXPECT_EQ(words[2].text, "");
  EXPECT_EQ(argumentLine(1, const_cast<char**>(argv)), "");
}

}  // namespace
}  // namespace qel
