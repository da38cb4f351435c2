// Directives and conditional text: which branch is tokenised, what skipped
// text may contain, #error and #warning, and the conditional-symbol list.
#include <gtest/gtest.h>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_fixture.h"

namespace {

using qeltest::errorOf;
using qeltest::lexPreprocessed;
using qeltest::streamOf;

using qeltest::StreamCase;

// Constants and a keyword count as defined for #ifdef, as any value meaning
// does.
using qeltest::enterConstant;

TEST(Conditionals, ExactlyOneBranchIsTokenised) {
  const StreamCase cases[] = {
      {"#ifdef of a #define", "#define A 1\n#ifdef A\nx := 1\n#else\nx := 2\n#endif", "line:3 label:x := value:1 end"},
      {"#ifdef of an unknown name", "#ifdef A\nx := 1\n#else\nx := 2\n#endif", "line:4 label:x := value:2 end"},
      {"#ifndef", "#ifndef A\nx := 1\n#endif\ny := 2", "line:2 label:x := value:1 end | line:4 label:y := value:2 end"},
      {"#ifdef of a keyword", "#ifdef IF\nx := 1\n#endif", "line:2 label:x := value:1 end"},
      {"#ifdef of a constant", "#ifdef K\nx := 1\n#endif", "line:2 label:x := value:1 end"},
      {"#if =", "#define V 2\n#if V = 2\nx := 1\n#else\nx := 2\n#endif", "line:3 label:x := value:1 end"},
      {"#if <>", "#define V 2\n#if V <> 2\nx := 1\n#else\nx := 2\n#endif", "line:5 label:x := value:2 end"},
      {"#if compares the text exactly, trailing blanks dropped", "#define V abc\n#if V = abc  \t\nx := 1\n#endif\n#if V = ABC\ny := 1\n#endif",
       "line:3 label:x := value:1 end"},
      {"#if with an empty right side", "#define E\n#if E =\nx := 1\n#endif", "line:3 label:x := value:1 end"},
      {"the first #elif that holds is used",
       "#define V 3\n#if V = 1\na := 1\n#elif V = 3\nb := 1\n#elif V = 3\nc := 1\n#else\nd := 1\n#endif",
       "line:5 label:b := value:1 end"},
      {"no #elif holds: the #else branch",
       "#define V 9\n#if V = 1\na := 1\n#elif V = 2\nb := 1\n#else\nd := 1\n#endif", "line:7 label:d := value:1 end"},
      {"#elifdef and #elifndef", "#ifdef X\na := 1\n#elifdef K\nb := 1\n#endif\n#ifdef X\nc := 1\n#elifndef X\nd := 1\n#endif",
       "line:4 label:b := value:1 end | line:9 label:d := value:1 end"},
      {"a taken branch skips its #elif without evaluating it", "#ifdef K\na := 1\n#elif NOSUCH = 1\nb := 1\n#endif",
       "line:2 label:a := value:1 end"},
      {"nested conditions in skipped text are only counted",
       "#ifdef X\n#if NOSUCH = 1\na := 1\n#else\nb := 1\n#endif\n#else\nc := 1\n#endif", "line:8 label:c := value:1 end"},
      {"nested conditions in tokenised text",
       "#ifdef K\n#ifdef X\na := 1\n#else\nb := 1\n#endif\n#endif", "line:5 label:b := value:1 end"},
      {"a '#' inside quotes in skipped text, over line ends",
       "#ifdef X\ns := 'a\n#endif\n'\nt := \"#e\"\n#endif\ny := 1", "line:7 label:y := value:1 end"},
      {"skipped #define and #error do nothing", "#ifdef X\n#define Q 1\n#error 'no'\n#endif\n#ifdef Q\nq := 1\n#endif",
       ""},
      {"text behind #endif and #ifdef NAME on their line is tokenised",
       "#ifdef K x := 1\n#endif y := 2", "line:1 label:x := value:1 end | line:2 label:y := value:2 end"},
      {"a word that is no directive is a '#' item", "MOVE #5, d0", "line:1 label:MOVE # value:5 , label:d0 end"},
      {"directives are recognised by prefix", "#ifdefK\nx := 1\n#endifxyz",
       "line:2 label:x := value:1 end | line:3 label:xyz end"},
  };
  for (const StreamCase& c : cases) {
    // K is entered anew for every case and is the one name that comes from outside the source. The
    // first case defines A and the second expects it to be unknown, so no definition may survive
    // from one run to the next.
    EXPECT_EQ(streamOf(c.source, [] { enterConstant("K", 1); }), c.statements) << c.name;
  }
}

TEST(Conditionals, LinesBehindSkippedTextStayTheSourceLines) {
  qeltest::LexResult r = lexPreprocessed("#ifdef X\na\nb\n#endif\nx := 1 +\n#ifdef K\n2\n#endif\n", [] {
    enterConstant("K", 1);
  });
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(qeltest::joined(r.statements), "line:5 label:x := value:1 + line:7 value:2 end");
}

struct ErrorCase {
  std::string source;
  std::string error;
};

// Two distinctions are easy to lose here. #ifdef accepts the constant K, but #if needs a #define
// and rejects it by name. Nested conditions in skipped text are not evaluated, yet a second #else
// at one nested level is still reported. The last case shows that an #ifdef arriving through a
// #define body needs its #endif too.
TEST(Conditionals, Errors) {
  const ErrorCase cases[] = {
      {"#elif V = 1", "ERROR: #elif without #if[(n)def] "},
      {"#elifdef V", "ERROR: #elifdef without #if[(n)def] "},
      {"#elifndef V", "ERROR: #elifndef without #if[(n)def] "},
      {"#else", "ERROR: #else without #if[(n)def] "},
      {"#endif", "ERROR: #endif without #if[(n)def] "},
      {"#ifdef K\n#else\n#else\n#endif", "ERROR: #else without #if[(n)def] "},
      {"#ifdef X\n#else\n#elif V = 1\n#endif", "ERROR: #elif without #if[(n)def] "},
      {"#ifdef X\n#else\n#elifdef K\n#endif", "ERROR: #elifdef without #if[(n)def] "},
      {"#ifdef X\n#ifdef K\n#else\n#else\n#endif\n#endif", "ERROR: #else without #if[(n)def] "},
      {"#ifdef\n#endif", "ERROR: preprocessor symbol expected "},
      {"#if 1 = 1\n#endif", "ERROR: preprocessor symbol expected "},
      {"#if K = 1\n#endif", "ERROR: preprocessor symbol expected \"K\""},
      {"#if NOSUCH = 1\n#endif", "ERROR: unknown preprocessor symbol \"NOSUCH\""},
      {"#define V 1\n#if V == 1\n#endif", "(no error)"},
      {"#define V 1\n#if V < 1\n#endif", "ERROR: preprocessor syntax "},
      {"#ifdef K\nx := 1", "ERROR: missing #endif "},
      {"#error 'stop \\d'", "ERROR: #error "},
      {"#error stop", "ERROR: string expected "},
      {"#warning stop", "ERROR: string expected "},
      {"#warning 'bad \\y'", "ERROR: illegal formatcode inside string "},
      {"#define D #ifdef K\nx := D", "ERROR: missing #endif "},
  };
  for (const ErrorCase& c : cases) {
    qeltest::LexResult r = lexPreprocessed(c.source, [] { enterConstant("K", 1); });
    // Only the first line of the report is compared, so the blank after a message without a quoted
    // name belongs to the expected text.
    EXPECT_EQ(errorOf(r), c.error) << c.source;
  }
}

TEST(Conditionals, ErrorReportShowsTheDirectiveLine) {
  qeltest::LexResult r = lexPreprocessed("x := 1\n#error 'no'\n");
  EXPECT_EQ(r.exceptionId, "ERR");
  // The text of the literal is not part of the message; it reaches the reader through the echoed
  // source line.
  EXPECT_EQ(r.output, "ERROR: #error \nLine 2: #error 'no'\n");
}

TEST(Warning, IsPrintedAtOnceWhateverQuietAndNowarnSay) {
  // Both switches change together, so the two passes are all off and all on; a mixed setting is
  // not covered.
  for (bool quiet : {false, true}) {
    qeltest::LexResult r = lexPreprocessed("x := 1\n#warning 'at \\d [\\s]'\ny := 2\n", [quiet] {
      qel::options.quiet = quiet;
      qel::options.noWarn = quiet;
    });
    ASSERT_FALSE(r.failed) << r.output;
    // The codes \d and \s have become %ld and %s by the time the literal is printed, and they must
    // come out as plain text, not be used as a format.
    EXPECT_EQ(r.output, "#warning at line 2: 'at %ld [%s]'\n");
    EXPECT_EQ(qeltest::joined(r.statements), "line:1 label:x := value:1 end | line:3 label:y := value:2 end");
  }
}

TEST(Warning, TokenisingGoesOnBehindTheLiteral) {
  qeltest::LexResult r = lexPreprocessed("#warning 'two\nlines' z := 3\nw := 4");
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(r.output, "#warning at line 1: 'two\nlines'\n");
  EXPECT_EQ(qeltest::joined(r.statements), "line:1 label:z := value:3 end | line:3 label:w := value:4 end");
}

// A is tested three times but listed once, at the place of its first test. C is tested because A
// is undefined and the #elifdef has to be evaluated.
TEST(CondSymbols, EachTestedNameOnceNewestFirst) {
  qeltest::LexResult r = lexPreprocessed(
      "#ifdef A\n#endif\n#ifndef B\n#endif\n#ifdef A\n#elifdef C\n#endif\n#ifdef A\n#endif\n#ifdef K\n#elifndef D\n#endif",
      [] {
        qel::options.showCondSyms = true;
        enterConstant("K", 1);
      });
  // The compile itself must succeed and print nothing, since the list is appended to the same
  // output and compared as a whole.
  ASSERT_FALSE(r.failed) << r.output;
  // D stands behind a taken branch: its test never ran.
  qel::setMessageSink([&r](std::string_view t) { r.output += t; });
  qel::showCondSymbols();
  // The sink holds a reference to the local r, so it has to be removed before the test returns.
  qel::setMessageSink({});
  EXPECT_EQ(r.output, "Conditional symbols: K, C, B, A  \n");
}

TEST(CondSymbols, NothingWithoutTheSwitchOrWithoutTests) {
  for (const char* source : {"#ifdef A\n#endif", "x := 1"}) {
    // Each run lacks one of the two conditions: the #ifdef source tests a name with the switch
    // off, while the source starting with x has the switch on and tests nothing.
    qeltest::LexResult r = lexPreprocessed(source, [source] { qel::options.showCondSyms = source[0] == 'x'; });
    std::string out;
    qel::setMessageSink([&out](std::string_view t) { out += t; });
    qel::showCondSymbols();
    qel::setMessageSink({});
    EXPECT_EQ(out, "") << source;
  }
}

// This goes through lexSource directly, as lexPreprocessed would switch directives on. The word
// behind the hash is then an ordinary label.
TEST(Preprocess, WithoutItAHashIsAnItem) {
  qeltest::LexResult r = qeltest::lexSource("#define A 1");
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(qeltest::joined(r.statements), "line:1 # label:define label:A value:1 end");
}

TEST(Preprocess, EnablingDefinesTheVersionAndDateSymbolsOnce) {
  std::string out;
  // The enabling is done by hand here, without the quiet setting of lexPreprocessed, because the
  // message is what is being checked. The temporary sink catches it apart from the output of the
  // compile.
  qeltest::LexResult r = qeltest::lexSource("#if QEL_VERSION = 58\nx := __TIME__\n#endif", [&out] {
    qel::setMessageSink([&out](std::string_view t) { out += t; });
    qel::enablePreprocessor();
    // The second call must add nothing: a repeated message would show up in the comparison of out
    // below.
    qel::enablePreprocessor();
    qel::setMessageSink({});
  });
  EXPECT_EQ(out, "+Preprocessing..\n");
  ASSERT_FALSE(r.failed) << r.output;
  ASSERT_EQ(r.statements.size(), 1u);
  // The first 26 characters end at the opening quote; what follows is the time of the run and
  // differs each time.
  EXPECT_EQ(r.statements[0].substr(0, 26), "line:2 label:x := string:'");
  // The values of these symbols depend on the day, so only their presence and their kind are
  // checked.
  for (const char* name : {"__DATE__", "_DATE_", "__AMIGADATE__"}) {
    const qel::IdentRecord* meaning = qel::getHLN(name)->ident1;
    ASSERT_NE(meaning, nullptr) << name;
    EXPECT_EQ(meaning->kind, qel::kindDefine) << name;
  }
}

}  // namespace
