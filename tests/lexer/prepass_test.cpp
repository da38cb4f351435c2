// The pre-pass as a text transform: comments, line ends, doubled quotes,
// and the lines at which unterminated constructs are reported.
#include <gtest/gtest.h>

#include "lexer/lex_fixture.h"
#include "lexer/lexer.h"
#include "support/exception_id.h"

namespace {

struct PrepassCase {
  const char* name;
  std::string input;
  std::string expected;  // pre-passed text, without the leading line feed
};

TEST(Prepass, RewritesText) {
  const PrepassCase cases[] = {
      {"comment between names", "a/* x */b\n", "a b\n\n"},
      {"nested comment ends at outer end", "a /* 1 /* 2 */ 3 */ b\n", "a   b\n\n"},
      {"comment keeps its line feeds", "a /* 1\n2\n */b\n", "a  \n\nb\n\n"},
      {"line comment keeps the line feed", "a := 1 -> note\nb\n", "a := 1 \nb\n\n"},
      {"two minus signs and > stay", "a-->b\n", "a-->b\n\n"},
      {"CRLF becomes LF", "a\r\nb\r\n", "a\nb\n\n"},
      {"CRLF inside a literal", "'a\r\nb'\r\n", "'a\nb'\n\n"},
      {"no-break space", "a\xA0" "b\n", "a b\n\n"},
      {"doubled single quote", "'it''s'\n", "'it\\as'\n\n"},
      {"doubled double quote", "\"a\"\"\"\n", "\"a\\q\"\n\n"},
      {"other quote inside literals", "'\"' \"'\"\n", "'\"' \"'\"\n\n"},
      {"comment marks inside a literal", "'/* -> */'\n", "'/* -> */'\n\n"},
      {"quotes inside a comment", "/* ' \" */x\n", " x\n\n"},
      {"file without final line feed", "a", "a\n"},
      {"empty file", "", "\n"},
  };
  for (const PrepassCase& c : cases) {
    std::string out = qel::prepassText(c.input);
    // The pre-pass adds a line feed at each end; the one in front is supplied here, the one behind
    // is part of the expected text.
    EXPECT_EQ(out, "\n" + c.expected) << c.name;
  }
}

struct PrepassErrorCase {
  std::string input;
  const char* message;
  int line;
};

TEST(Prepass, ReportsAtTheLineWhereTheConstructBegan) {
  const PrepassErrorCase cases[] = {
      {"a\n/* open\n\n\n", "start of multi line comment without end", 2},
      {"a\nb */\n", "end of multi line comment without start", 2},
      {"a\n\nx := 'open\n\n", "string not terminated", 3},
      {"x := \"ab\n\n\n", "string value not terminated", 1},
      {"a\rb\n", "carriage return without newline", 1},
      // CRLF line ends count lines exactly as LF ones do.
      {"a\r\nb\r\n/* x\r\n", "start of multi line comment without end", 3},
  };
  for (const PrepassErrorCase& c : cases) {
    // Goes through lexSource and not prepassText alone, because the check needs the printed report
    // and its line number.
    qeltest::LexResult r = qeltest::lexSource(c.input);
    EXPECT_TRUE(r.failed) << c.input;
    EXPECT_EQ(r.exceptionId, "ERR");
    const std::string head = std::string("ERROR: ") + c.message + " \n";
    // Only the start of the output is compared, and the line number is searched for separately, so
    // the source text shown in the report is left unchecked.
    EXPECT_EQ(r.output.substr(0, head.size()), head) << c.input;
    EXPECT_NE(r.output.find("Line " + std::to_string(c.line) + ": "), std::string::npos) << r.output;
  }
}

TEST(Prepass, CrlfAndLfSourcesGiveTheSameItems) {
  const std::string lf = "s := 'a\nb' +\n  'c'\nx := 1\n";
  std::string crlf;
  // Also changes the line feed inside the literal, which must come out as a single one.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  qeltest::LexResult a = qeltest::lexSource(lf);
  qeltest::LexResult b = qeltest::lexSource(crlf);
  ASSERT_FALSE(a.failed) << a.output;
  // The streams include the line items, so the line numbers must agree as well. A failed second
  // run would leave an empty stream and not match.
  EXPECT_EQ(a.stream, b.stream);
}

}  // namespace
