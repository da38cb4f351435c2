// SIZEOF and OFFSETOF over the type table and over the declarations made
// so far (entered here as the parser would have made them).
#include <gtest/gtest.h>

#include <initializer_list>

#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_fixture.h"

namespace {

using qeltest::errorOf;
using qeltest::lexSource;

// The combination of object and size separates two cases. With an object and size 0 the member is
// embedded and gets count 1, like tl in rect; with an object and size 4 it is a pointer to one,
// like p, and count is left alone. Both get esize 0xff.
qel::MemberDef* member(const char* name, int16_t offset, uint8_t size, qel::ObjectDef* object = nullptr) {
  qel::MemberDef* m = qel::newRecord<qel::MemberDef>();
  m->name = qel::getHLN(name)->name;
  m->offset = offset;
  m->size = size;
  m->object = object;
  if (object) m->esize = 0xff;
  if (object && size == 0) m->count = 1;
  return m;
}

qel::ObjectDef* object(const char* name, int32_t size, std::initializer_list<qel::MemberDef*> members) {
  qel::ObjectDef* o = qel::newRecord<qel::ObjectDef>();
  qel::HLN* node = qel::getHLN(name);
  o->name = node->name;
  o->size = size;
  o->memberCount = static_cast<int16_t>(members.size());
  // The table has one slot more than memberCount says, and the loop leaves that last slot
  // unfilled.
  o->members = qel::newTable<qel::MemberDef*>(members.size() + 1);
  size_t i = 0;
  for (qel::MemberDef* m : members) o->members[i++] = m;
  // Objects go into ident2, while variables, labels, procedures and constants go into ident1. A
  // name can therefore be declared and still be unknown as a type, which the error cases for
  // SIZEOF rely on.
  node->ident2 = o;
  return o;
}

qel::Variable* variable(const char* name, uint8_t size, uint8_t esize, int16_t count, qel::ObjectDef* of = nullptr) {
  qel::Variable* v = qel::newRecord<qel::Variable>();
  v->type.size = size;
  v->type.esize = esize;
  v->type.count = count;
  v->type.object = of;
  qel::getHLN(name)->ident1 = v;
  return v;
}

// The sizes and offsets have to agree with each other, because the tests add them up: point is 8
// bytes, rect holds two of them and a 4-byte pointer (8 + 8 + 4 = 20), and frame puts a rect
// behind 4 bytes (4 + 20 = 24).
void declarations() {
  qel::ObjectDef* point = object("point", 8, {member("x", 0, 4), member("y", 4, 4)});
  qel::ObjectDef* rect =
      object("rect", 20, {member("tl", 0, 0, point), member("br", 8, 0, point), member("p", 16, 4, point)});
  object("frame", 24, {member("r", 4, 0, rect)});
  variable("s", 4, 1, 80)->stringList = -1;
  variable("l", 4, 4, 10)->stringList = -1;
  // Size 0 with a count makes this an array of objects: 5 points of 8 bytes give SIZEOF (arr) =
  // 40.
  variable("arr", 0, 0xff, 5, point);
  variable("v", 4, 1, 0);
  variable("w", 2, 2, 3);
  qel::DataLabel* data = qel::newRecord<qel::DataLabel>();
  data->subKind = 3;
  data->dataSize = 12;
  qel::getHLN("dl")->ident1 = data;
  qel::Procedure* proc = qel::newRecord<qel::Procedure>();
  proc->subKind = 1;
  qel::getHLN("pr")->ident1 = proc;
  // A constant is no storage, so k serves the cases in which SIZEOF must refuse a known
  // identifier.
  qel::Constant* k = qel::newRecord<qel::Constant>();
  k->value = 1;
  qel::getHLN("k")->ident1 = k;
}

std::string valueOf(const std::string& expression, bool preprocess = false, int32_t varSize = 4) {
  // Choosing between the two functions yields a plain function pointer, which carries no default
  // arguments, so the setup has to be passed in either case.
  qeltest::LexResult r = (preprocess ? qeltest::lexPreprocessed : lexSource)("x := " + expression, [varSize] {
    declarations();
    qel::options.defaultVarSize = varSize;
  });
  if (r.failed) return errorOf(r);
  return qeltest::joined(r.statements);
}

TEST(SizeOf, Types) {
  const struct {
    const char* type;
    int size;
  } cases[] = {
      {"LONG", 4}, {"INT", 2},  {"CHAR", 1},   {"BYTE", 1},   {"WORD", 2}, {"FLOAT", 4},
      {"REAL", 8}, {"DOUBLE", 8}, {"WIDE", 8}, {"VECTOR", 16}, {"PTR", 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueOf(std::string("SIZEOF ") + c.type), "line:1 label:x := value:" + std::to_string(c.size) + " end")
        << c.type;
  // PTR follows defaultVarSize instead of having a fixed size in the type table.
  EXPECT_EQ(valueOf("SIZEOF PTR", false, 8), "line:1 label:x := value:8 end");
  // Point fails outright, without the name in the message, although point is declared: a word in
  // this spelling is not looked up as an object.
  for (const char* failing : {"ULONG", "UWIDE", "QUAD", "Point"})
    EXPECT_EQ(valueOf(std::string("SIZEOF ") + failing), "ERROR: SIZEOF failed ") << failing;
}

// The brackets choose what is measured. (s) is the whole variable, 80 characters and one byte
// more; (w) is 3 elements of 2 bytes. w[] is one element, and {v} is the 4 bytes of the variable's
// size field, not its esize of 1.
TEST(SizeOf, Declarations) {
  const struct {
    const char* operand;
    const char* result;
  } cases[] = {
      {"(s)", "value:81"},         {"(l)", "value:40"},     {"(arr)", "value:40"},  {"(w)", "value:6"},
      {"(dl)", "value:12"},        {"point", "value:8"},    {"rect * 2", "value:20 * value:2"},
      {"arr[]", "value:8"},        {"w[]", "value:2"},      {"{v}", "value:4"},    {"{w}", "value:2"},
      {"  (s)+1", "value:81 + value:1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueOf(std::string("SIZEOF ") + c.operand), std::string("line:1 label:x := ") + c.result + " end")
        << c.operand;
}

TEST(SizeOf, OperandFromADefine) {
  // T is used before the line that defines it, so the operand is still an unknown word.
  EXPECT_EQ(valueOf("SIZEOF T\n#define T LONG", true), "ERROR: SIZEOF failed ");
  qeltest::LexResult r = qeltest::lexPreprocessed("#define T  LONG \n#define U LONG x\nx := SIZEOF T + 1\ny := SIZEOF U");
  // The blanks around LONG in T do no harm, but the x behind it in U makes the second statement
  // fail. The statement finished before the error is kept, so the result holds both one statement
  // and a report.
  EXPECT_EQ(r.statements.size(), 1u);
  ASSERT_FALSE(r.statements.empty());
  EXPECT_EQ(r.statements[0], "line:3 label:x := value:4 + value:1 end");
  EXPECT_EQ(errorOf(r), "ERROR: unexpected characters ");
}

// A blank may stand before the opening parenthesis but not behind it. A bare v is unknown even
// though the variable exists, because a bare name is looked up as an object.
TEST(SizeOf, Errors) {
  const struct {
    const char* operand;
    const char* error;
  } cases[] = {
      {"( s)", "ERROR: SIZEOF failed "},
      {"(s ", "ERROR: \")\" expected "},
      {"(nothing)", "ERROR: unknown identifier for SIZEOF \"nothing\""},
      {"(pr)", "ERROR: wrong type of label for SIZEOF \"pr\""},
      {"(k)", "ERROR: wrong type of identifier for SIZEOF \"k\""},
      {"nothing[]", "ERROR: unknown identifier for SIZEOF \"nothing\""},
      {"k[]", "ERROR: variable expected for SIZEOF \"k\""},
      {"w[1]", "ERROR: \"]\" expected "},
      {"nothing", "ERROR: unknown identifier for SIZEOF \"nothing\""},
      {"v", "ERROR: unknown identifier for SIZEOF \"v\""},
      {"{nothing}", "ERROR: unknown identifier for SIZEOF \"nothing\""},
      {"{k}", "ERROR: variable expected for SIZEOF \"k\""},
      {"{v", "ERROR: \"}\" expected "},
      {"{1}", "ERROR: SIZEOF failed "},
      {"1", "ERROR: SIZEOF failed "},
  };
  for (const auto& c : cases) EXPECT_EQ(valueOf(std::string("SIZEOF ") + c.operand), c.error) << c.operand;
}

TEST(SizeOf, ObjectExpectedForAnotherTypeMeaning) {
  // The name table keeps the bare address of this record while the source is tokenised, after the
  // setup lambda has returned; static storage keeps it valid.
  static qel::IdentRecord mnemonic{qel::kindMnemonic};
  qeltest::LexResult r = lexSource("x := SIZEOF mn", [] { qel::getHLN("mn")->ident2 = &mnemonic; });
  EXPECT_EQ(errorOf(r), "ERROR: object expected for SIZEOF \"mn\"");
}

// Offsets add up along the chain: frame.r.br.y is 4 for r, 8 for br and 4 for y, which makes 16.
TEST(OffsetOf, MemberChains) {
  const struct {
    const char* operand;
    const char* result;
  } cases[] = {
      {"point.y", "value:4"},      {"rect . br", "value:8"},   {"rect.br.y", "value:12"},
      {"frame.r.br.y + 1", "value:16 + value:1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueOf(std::string("OFFSETOF ") + c.operand), std::string("line:1 label:x := ") + c.result + " end")
        << c.operand;
}

// rect.p.x is refused because p is a pointer: what it points to has no fixed distance from the
// start of rect. The embedded tl can be entered, so there the search fails only at z.
TEST(OffsetOf, Errors) {
  const struct {
    const char* operand;
    const char* error;
  } cases[] = {
      {"1", "ERROR: OFFSETOF expected object "},
      {"nothing.x", "ERROR: unknown object for OFFSETOF \"nothing\""},
      {"point y", "ERROR: \".\" expected "},
      {"point.", "ERROR: OFFSETOF expected member "},
      {"point.z", "ERROR: unknown member for OFFSETOF \"z\""},
      {"rect.p.x", "ERROR: OFFSETOF cannot dereference this member \"p\""},
      {"rect.tl.z", "ERROR: unknown member for OFFSETOF \"z\""},
      {"rect.tl.", "ERROR: OFFSETOF expected member "},
  };
  for (const auto& c : cases) EXPECT_EQ(valueOf(std::string("OFFSETOF ") + c.operand), c.error) << c.operand;
  static qel::IdentRecord mnemonic{qel::kindMnemonic};
  qeltest::LexResult r = lexSource("x := OFFSETOF mn.a", [] { qel::getHLN("mn")->ident2 = &mnemonic; });
  EXPECT_EQ(errorOf(r), "ERROR: identifier is not object \"mn\"");
}

}  // namespace
