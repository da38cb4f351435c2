// #define symbols, the DEFINE argument and #fmtstr: the items a use
// becomes, the stored bodies, and every error a source can cause.
#include <gtest/gtest.h>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_fixture.h"

namespace {

using qeltest::errorOf;
using qeltest::lexPreprocessed;
using qeltest::streamOf;

using qeltest::StreamCase;

using qeltest::enterConstant;
using qeltest::enterVariable;

// Runs before the lexer as a callback. FIVE serves #fmtstr as a number, var as a name that exists
// but has the wrong type.
void setup() {
  enterConstant("FIVE", 5);
  enterVariable("var");
}

std::string body(const char* name) {
  // ident1 is cast unchecked, so the name must belong to an entered symbol. The length comes from
  // the record, not from a closing zero.
  const auto* d = static_cast<const qel::Define*>(qel::getHLN(name)->ident1);
  return std::string(d->body, static_cast<size_t>(d->bodyLength));
}

// Names a list of n parameters p1..pn, "..." behind them when tail is set.
std::string parameterList(int n, bool tail) {
  // Each name but the first brings its own comma: n = 2 with a tail gives (p1,p2,...). n must be
  // at least 1, or the tail would start with a comma.
  std::string s = "(";
  for (int i = 1; i <= n; ++i) s += (i > 1 ? ",p" : "p") + std::to_string(i);
  if (tail) s += ",...";
  return s + ")";
}

// Parameters are replaced as whole words, inside literals too: H(2) keeps the a of $1a, which is
// 26, and replaces only the last one. An empty tail takes its comma along, so V(1) yields f(1) and
// not f(1,).
TEST(Define, UsesBecomeTheirReplacement) {
  const StreamCase cases[] = {
      {"without parameters", "#define A 1+2\nx := A * 3", "line:2 label:x := value:1 + value:2 * value:3 end"},
      {"with parameters", "#define ADD(a, b) a+b\nx := ADD(1, 2)", "line:2 label:x := value:1 + value:2 end"},
      {"lower-case symbol", "#define inc(v) v := v + 1\ninc(n)", "line:2 label:n := label:n + value:1 end"},
      {"brackets and quoted commas stay in one argument", "#define F(a, b) [a]-[b]\nx := F(g(1, 2), ',')",
       "line:2 label:x := [ label:g ( value:1 , value:2 ) ] - [ string:',' ] end"},
      {"square brackets protect commas", "#define F(a) a\nx := F([1, 2])",
       "line:2 label:x := [ value:1 , value:2 ] end"},
      {"arguments over several lines", "#define F(a, b) a-b\nx := F(\n 1,\n 2)\ny := 1",
       "line:2 label:x := value:1 - value:2 end | line:5 label:y := value:1 end"},
      {"an empty tail drops the comma in front of it", "#define V(a, ...) f(a,...)\nx := V(1)",
       "line:2 label:x := label:f ( value:1 ) end"},
      {"a tail passes its commas", "#define V(a, ...) f(a,...)\nx := V(1, 2, 3)",
       "line:2 label:x := label:f ( value:1 , value:2 , value:3 ) end"},
      {"nested expansion", "#define ONE 1\n#define TWO ONE+ONE\n#define SUM(a) a+TWO\nx := SUM(ONE)",
       "line:4 label:x := value:1 + value:1 + value:1 end"},
      {"a symbol naming itself expands once", "#define X X+1\ny := X", "line:2 label:y := label:X + value:1 end"},
      {"';' ends the directive and the rest is source", "#define A 1; x := A", "line:1 label:x := value:1 end"},
      {"';' inside a literal stays in the body", "#define S 'a;b'\nx := S", "line:2 label:x := string:'a;b' end"},
      {"a continued body counts its lines", "#define A 1 +\\\n 2 +\\\n 3\nx := A",
       "line:4 label:x := value:1 + value:2 + value:3 end"},
      {"a parameter inside a literal is replaced", "#define Q(n) 'n!'\nx := Q(5)", "line:2 label:x := string:'5!' end"},
      {"'...' in a literal without a tail is text", "#define M 'wait...'\nx := M", "line:2 label:x := string:'wait...' end"},
      {"a number next to a parameter name is no parameter", "#define H(a) $1a+a\ny := H(2)",
       "line:2 label:y := value:26 + value:2 end"},
      {"a 0xff byte in a literal does not end the expansion", "#define F(a) '\xff' + a\nx := F(1)",
       "line:2 label:x := string:'\\xff' + value:1 end"},
      {"a macro named in a body expands there", "Neg MACRO x := -\\1\n#define N(a) Neg a\nN(4)",
       "line:3 label:x := - value:4 end"},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(streamOf(c.source, setup), c.statements) << c.name;
}

TEST(Define, StoredBodies) {
  qeltest::LexResult r = lexPreprocessed(
      "#define T a\tb  \t\n#define P(x, y, ...) y x ...\n#define E\n#define C(s) 's' ; rest := 1\n");
  ASSERT_FALSE(r.failed) << r.output;
  // The tab becomes one space, and blanks at the end are dropped.
  EXPECT_EQ(body("T"), "a b");
  // A parameter is stored as one byte holding its position: x is 1, y is 2, and the tail takes the
  // next number, 3.
  EXPECT_EQ(body("P"), "\x02 \x01 \x03");
  EXPECT_EQ(body("E"), "");
  EXPECT_EQ(body("C"), "'\x01'");
  const auto* p = static_cast<const qel::Define*>(qel::getHLN("P")->ident1);
  // P has both a parameter list and a tail, giving 3. The tail is left out of argCount, and a null
  // pointer follows the last name.
  EXPECT_EQ(p->flags, 3);
  EXPECT_EQ(p->argCount, 2);
  EXPECT_STREQ(p->argNames[1], "y");
  EXPECT_EQ(p->argNames[2], nullptr);
}

TEST(Define, SeventeenParametersAndNoMore) {
  // p17 must not be read as p1 with a 7 behind it.
  EXPECT_EQ(errorOf(lexPreprocessed("#define F" + parameterList(17, false) + " p17\nx := F(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)")),
            "(no error)");
  EXPECT_EQ(errorOf(lexPreprocessed("#define F" + parameterList(18, false) + " x")),
            "ERROR: too many args for #define ");
  // The tail needs a number too, so 17 names plus a tail are one too many.
  EXPECT_EQ(errorOf(lexPreprocessed("#define F" + parameterList(17, true) + " x")),
            "ERROR: too many args for #define ");
}

// A symbol with parameters that calls itself runs into the recursion limit, while a plain symbol
// that names itself stays a label. The last source shows that using a name as a label does not
// stop a later #define of it.
TEST(Define, Errors) {
  // Too long both as a body and as an argument, each with its own message.
  const std::string huge(16001, 'a');
  // Fits as one body, but B expands A twice: 9000 + 1 + 9000 = 18001 characters, too many for the
  // body buffer.
  const std::string big(9000, 'b');
  // Fits as an argument, but the body repeats it three times: 3 * 6000 + 2 = 18002 characters, too
  // many for the substitution buffer.
  const std::string wide(6000, 'c');
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"#define 1 x", "ERROR: preprocessor symbol expected "},
      {"#define IF 1", "ERROR: double declaration \"IF\""},
      {"#define A 1\n#define A 2", "ERROR: double declaration \"A\""},
      {"#define F(1) x", "ERROR: #define syntax "},
      {"#define F(a b) x", "ERROR: \")\" or \",\" expected for #define "},
      {"#define F(a) a ... b", "ERROR: #define body syntax \"...\""},
      {"#define L " + huge, "ERROR: too large #define body \"L\""},
      {"#define F(a) a\nx := F", "ERROR: \"(\" expected for macro \"F\""},
      {"#define F(a) a\n#define G F\nx := G", "ERROR: \"(\" expected for macro \"F\""},
      {"#define F(a, b) a\nx := F(, 1)", "ERROR: parameter expected for macro \"F\""},
      {"#define F(a, b) a\nx := F(1, )", "ERROR: parameter expected for macro \"F\""},
      {"#define F(a, b) a\nx := F(1)", "ERROR: \",\" expected for macro \"F\""},
      {"#define F(a) a\nx := F(1, 2)", "ERROR: \")\" expected for macro \"F\""},
      {"#define F() 1\nx := F()", "ERROR: #define syntax "},
      {"#define F(a, ) 1", "ERROR: #define syntax "},
      {"#define F(a) a\nx := F(1", "ERROR: parameter expected for macro \"F\""},
      {"#define F(x) F(x)\na := F(1)", "ERROR: excessive macro-recursion \"F\""},
      {"#define F(x) 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + F(x)\na := F(1)",
       "ERROR: excessive macro-recursion \"F\""},
      // The same symbol in its own arguments is no recursion.
      {"#define F(a) a a a\nx := F(F(" + wide + "))", "ERROR: Macro argument substitution buffer full (forgot \")\" ?) "},
      {"#define F(a) a a a\nx := F(" + wide + ")", "ERROR: Macro argument substitution buffer full (forgot \")\" ?) "},
      {"#define F(a) a\nx := F(" + huge + ")", "ERROR: Macro argument processing buffer full (forgot \")\" ?) "},
      {"#define A " + big + "\n#define B A A\nx := B", "ERROR: Macro body processing buffer full (forgot \")\" ?) "},
      {"x := undefinedYet\n#define undefinedYet 1", "(no error)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf(lexPreprocessed(c.source, setup)), c.error) << c.source.substr(0, 60);
  }
}

TEST(Define, ErrorInAnArgumentIsReportedAtItsLine) {
  qeltest::LexResult r = lexPreprocessed("#define F(a, b) a\nx := F(1,\n\n)");
  EXPECT_EQ(r.output, "ERROR: parameter expected for macro \"F\"\nLine 4: )\n");
}

TEST(Define, RecordsFromAModuleAreCheckedBeforeUse) {
  // 2 claims a tail without a parameter list, and 7 sets a bit beyond the 3 of a list with a tail.
  // The other fields agree with each other, so only the flags can cause the error.
  for (uint8_t flags : {2, 7}) {
    qeltest::LexResult r = lexPreprocessed("x := M(1)", [flags] {
      qel::Define* d = qel::newRecord<qel::Define>();
      qel::HLN* node = qel::getHLN("M");
      d->name = node->name;
      d->flags = flags;
      d->argCount = 1;
      d->body = "\x01";
      d->bodyLength = 1;
      node->ident1 = d;
    });
    EXPECT_EQ(errorOf(r), "ERROR: macro record is damaged \"M\"") << int{flags};
  }
  qeltest::LexResult r = lexPreprocessed("x := M(1)", [] {
    qel::Define* d = qel::newRecord<qel::Define>();
    qel::HLN* node = qel::getHLN("M");
    d->name = node->name;
    d->flags = 1;
    // More than the 17 parameters a #define can have. body stays unset, so the count has to be
    // refused before the body is used.
    d->argCount = 30;
    node->ident1 = d;
  });
  EXPECT_EQ(errorOf(r), "ERROR: macro record is damaged \"M\"");
}

// A module may carry a symbol with an empty parameter list, which a source
// cannot declare.
TEST(Define, EmptyParameterListFromAModule) {
  auto enter = [] {
    qel::Define* d = qel::newRecord<qel::Define>();
    qel::HLN* node = qel::getHLN("M");
    d->name = node->name;
    // A parameter list without names: M still needs its brackets, but takes nothing between them.
    d->flags = 1;
    d->body = "7";
    d->bodyLength = 1;
    node->ident1 = d;
  };
  EXPECT_EQ(streamOf("x := M( )", enter), "line:1 label:x := value:7 end");
  EXPECT_EQ(errorOf(lexPreprocessed("x := M(2)", enter)), "ERROR: \")\" expected for macro \"M\"");
}

TEST(CommandLineDefine, EntersEverySymbol) {
  qeltest::LexResult r = lexPreprocessed("x := A + B + C\n#if E =\ny := 1\n#endif", [] {
    enterConstant("C", 9);
    // C is already a constant with the value 9, yet x gets 3: the symbol wins. Blanks in front of
    // a name are skipped.
    qel::defineCommandLineSymbols("A 1;B  2 ; C 3;E;");
  });
  ASSERT_FALSE(r.failed) << r.output;
  EXPECT_EQ(qeltest::joined(r.statements), "line:1 label:x := value:1 + value:2 + value:3 end | line:3 label:y := value:1 end");
  // The blank at the end stays here, while a #define in a source drops it.
  EXPECT_EQ(body("B"), "2 ");
}

TEST(CommandLineDefine, UsesNeedPreprocess) {
  // An unknown A would pass as a plain label, so the error shows that the symbol was entered.
  qeltest::LexResult r = qeltest::lexSource("x := A", [] { qel::defineCommandLineSymbols("A 1"); });
  EXPECT_EQ(errorOf(r), "ERROR: macro needs \"OPT PREPROCESS\" ");
}

TEST(FmtStr, BuildsAQuotedLiteral) {
  // The finished text is stored as a literal and read again, so escapes must stay escaped: \a put
  // in as a bare quote would close it early. With width 4 and zero fill 5 becomes 0005;
  // left-aligned in 3 places it gets two blanks behind it. The last case expects an error, which
  // streamOf returns in place of statements.
  const StreamCase cases[] = {
      {"a number", "#fmtstr S 'v\\d' FIVE\nx := S", "line:2 label:x := string:'v5' end"},
      {"a text from a literal symbol", "#define N 'World'\n#fmtstr S 'Hello \\s!' N\nx := S",
       "line:3 label:x := string:'Hello World!' end"},
      {"a text from a plain symbol", "#define N   abc\n#fmtstr S '<\\s>' N\nx := S", "line:3 label:x := string:'<abc>' end"},
      {"width and zero fill", "#fmtstr S '[\\z\\d[4]|\\l\\d[3]|\\h]' FIVE FIVE FIVE\nx := S",
       "line:2 label:x := string:'[0005|5  |5]' end"},
      {"continued over lines", "#fmtstr S '\\d-\\d' FIVE \\\n  FIVE\nx := S", "line:3 label:x := string:'5-5' end"},
      {"escapes survive the second reading", "#fmtstr S 'a\\n\\ab\\\\c\\0' FIVE\nx := S\ny := 1",
       "line:2 label:x := string:'a\\n\\'b\\\\c\\x00' end | line:3 label:y := value:1 end"},
      {"arguments beyond the format are checked, not used", "#fmtstr S 'x' FIVE var2\n", "ERROR: unknown identifier \"var2\""},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(streamOf(c.source, setup), c.statements) << c.name;
}

TEST(FmtStr, BodyIncludesTheQuotes) {
  ASSERT_FALSE(lexPreprocessed("#fmtstr S 'v\\d' FIVE", setup).failed);
  // Without the quotes in the body, a use would be read as the name v5 instead of a string.
  EXPECT_EQ(body("S"), "'v5'");
}

// Arguments must be names, so the number 5 is a syntax error, and each must suit its code: \d
// refuses a text and \s a numeric constant. S is not yet known while its own text is being built.
TEST(FmtStr, Errors) {
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"#fmtstr 'x'", "ERROR: preprocessor symbol expected "},
      {"#fmtstr FIVE 'x'", "ERROR: symbol is already defined \"FIVE\""},
      {"#fmtstr S x", "ERROR: string expected "},
      {"#fmtstr S '\\d' 5", "ERROR: #fmtstr syntax "},
      {"#fmtstr S '\\s' S", "ERROR: unknown identifier \"S\""},
      {"#fmtstr S '\\d' var", "ERROR: wrong type of identifier for #fmtstr \"var\""},
      {"#fmtstr S '\\s' FIVE", "ERROR: wrong type of identifier for #fmtstr \"FIVE\""},
      {"#define T 'a'\n#fmtstr S '\\d' T", "ERROR: wrong type of identifier for #fmtstr \"T\""},
      {"#fmtstr S '\\y'", "ERROR: illegal formatcode inside string "},
      {"#fmtstr S 'abc\x01'", "ERROR: missing \"'\" "},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(lexPreprocessed(c.source, setup)), c.error) << c.source;
}

}  // namespace
