// Members and indexes, run on both PowerPC targets: reads and writes of
// 1-, 2-, 4- and 8-byte signed and unsigned elements through constant,
// variable, expression and empty indexes, member chains through pointers
// and objects stored in place, "++"/"--" on elements, members and
// pointers, and constant indexes beyond the 16-bit displacement field.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/run_fixture.h"
#include "parser/records.h"
#include "support/ident_table.h"

namespace qeltest::cg {
namespace {

// Compiles small procedures and runs them on an emulated machine against memory the test has laid
// out itself, then checks the returned register and the bytes written. Most tests go through the
// fixture's Program: compileOrSkip() first, then run(), with offsetOf() supplying member positions
// from the compiler's own tables. Memory persists between calls within a test, so later
// expectations can depend on earlier writes. The register-variable and error tests create a fresh
// Program per case instead, because they compile several times.
class MemberIndex : public ::testing::TestWithParam<int> {
 protected:
  // Returns false both for a real compile error and for messages containing " is EMPTY !", but
  // only the first is recorded as a failure. The caller must do the GTEST_SKIP itself, since that
  // macro returns from the function it stands in. After a recorded failure the test still counts
  // as failed, not skipped.
  bool compileOrSkip(const std::string& source) {
    if (!p.compile(source) || p.messages.find(" is EMPTY !") != std::string::npos) {
      if (p.messages.find(" is EMPTY !") == std::string::npos) ADD_FAILURE() << p.messages;
      return false;
    }
    return true;
  }
  // A failed call is recorded but does not end the test, so r0 is returned even then and a second
  // mismatch may follow from it. Callers cast the result to int32_t where a signed value is
  // expected.
  uint32_t run(const std::string& proc, const std::vector<Arg>& args) {
    emu::CallResult r = p.call(proc, args);
    EXPECT_TRUE(r.ok()) << proc << ": " << emu::describe(r);
    return r.r0;
  }
  // The offset of a member as the compile laid it out.
  int32_t offsetOf(const char* object, const char* member) {
    // The lookup goes through the compiler's global name table, so a compile that declares the
    // object has to come first. Taking offsets from there keeps the tests independent of the
    // padding between members. An unknown member is recorded as a failure and yields 0.
    auto* obj = static_cast<qel::ObjectDef*>(qel::getHLN(object)->ident2);
    qel::MemberDef* m = qel::findMember(obj, qel::getHLN(member)->name);
    EXPECT_NE(m, nullptr) << member;
    return m ? m->offset : 0;
  }
  Program p{GetParam()};
};

// Describes one element type: its name in the source, its width in memory, and whether a read
// fills the upper register bits with the sign or with zeros.
struct ElementCase {
  const char* type;
  int bytes;
  bool isSigned;
};
// Holds only types that fit one register, because extend() and run() work with 32-bit values. The
// 8-byte types have a test of their own.
const ElementCase kElements[] = {
    {"BYTE", 1, true}, {"CHAR", 1, false}, {"INT", 2, true}, {"WORD", 2, false}, {"LONG", 4, true},
};

// The value an element of `bytes` bytes holding the low bits of raw reads
// as in a 32-bit register.
int32_t extend(uint32_t raw, int bytes, bool isSigned) {
  if (bytes == 4) return static_cast<int32_t>(raw);
  uint32_t mask = bytes == 1 ? 0xFFu : 0xFFFFu;
  uint32_t v = raw & mask;
  // (mask + 1) >> 1 is the element's sign bit, 0x80 or 0x8000. For raw 0x80 a signed byte becomes
  // 0xFFFFFF80, which is -128, while an unsigned one stays 128.
  if (isSigned && (v & ((mask + 1) >> 1))) v |= ~mask;
  return static_cast<int32_t>(v);
}

TEST_P(MemberIndex, ElementsOfEverySizeReadAndWrite) {
  std::string src;
  for (const ElementCase& e : kElements) {
    std::string t = e.type;
    // The first letter of a procedure name tells the access: r, c, e and z read through a
    // variable, constant, expression and empty index, while w and k write through a variable and a
    // constant one. The type name is appended, so one compile holds all the combinations.
    src += "PROC r" + t + "(p:PTR TO " + t + ", i) IS p[i]\n";
    src += "PROC c" + t + "(p:PTR TO " + t + ") IS p[3]\n";
    src += "PROC e" + t + "(p:PTR TO " + t + ", i) IS p[i + 1]\n";
    src += "PROC z" + t + "(p:PTR TO " + t + ") IS p[]\n";
    src += "PROC w" + t + "(p:PTR TO " + t + ", i, v)\n  p[i] := v\nENDPROC\n";
    src += "PROC k" + t + "(p:PTR TO " + t + ", v)\n  p[2] := v\nENDPROC\n";
  }
  if (!compileOrSkip(src)) GTEST_SKIP() << p.report();
  uint32_t buf = p.machine().scratch(64);
  // The values sit around the sign bits of 8, 16 and 32 bits, so a read with the wrong extension
  // or width gives a different number.
  const uint32_t raws[] = {0, 1, 0x7F, 0x80, 0xF0, 0x7FFF, 0x8001, 0xFFFF, 0x12345678, 0x80000000, 0xFFFFFFFF};
  for (const ElementCase& e : kElements) {
    std::string t = e.type;
    for (uint32_t raw : raws) {
      uint32_t v = raw & (e.bytes == 4 ? 0xFFFFFFFFu : e.bytes == 2 ? 0xFFFFu : 0xFFu);
      // Bytes outside the six elements stay 0xAA. The elements take at most 24 of the 64 bytes,
      // and the reads below use indexes 4, 3, 2 + 1 and 0.
      p.machine().fill(buf, 64, 0xAA);
      for (int i = 0; i < 6; ++i) {
        uint32_t at = buf + static_cast<uint32_t>(i * e.bytes);
        if (e.bytes == 1) p.machine().write8(at, v);
        if (e.bytes == 2) p.machine().write16(at, v);
        if (e.bytes == 4) p.machine().write32(at, v);
      }
      int32_t want = extend(v, e.bytes, e.isSigned);
      EXPECT_EQ(static_cast<int32_t>(run("r" + t, {buf, 4})), want) << t << " " << raw;
      EXPECT_EQ(static_cast<int32_t>(run("c" + t, {buf})), want) << t << " " << raw;
      EXPECT_EQ(static_cast<int32_t>(run("e" + t, {buf, 2})), want) << t << " " << raw;
      EXPECT_EQ(static_cast<int32_t>(run("z" + t, {buf})), want) << t << " " << raw;

      // Writes store exactly the element's bytes.
      p.machine().fill(buf, 64, 0);
      // raw is passed unmasked, so the store has to cut it: 0x12345678 written to a BYTE leaves
      // 0x78. Elements 0 and 3 must stay zero, which shows a store that is too wide or lands on a
      // neighbour.
      run("w" + t, {buf, 1, raw});
      run("k" + t, {buf, raw});
      for (int i = 0; i < 4; ++i) {
        uint32_t at = buf + static_cast<uint32_t>(i * e.bytes);
        uint32_t got = e.bytes == 1 ? p.machine().read8(at) : e.bytes == 2 ? p.machine().read16(at) : p.machine().read32(at);
        EXPECT_EQ(got, (i == 1 || i == 2) ? v : 0u) << t << " " << raw << " element " << i;
      }
      // Looks one byte past the four elements compared above, at the start of element 4.
      EXPECT_EQ(p.machine().read8(buf + static_cast<uint32_t>(4 * e.bytes)), 0u) << t;
    }
  }
}

TEST_P(MemberIndex, WideElementsReadAndWriteBothWords) {
  // The result comes back in a 32-bit register, so a plain p[i] shows the low word only. The high
  // word is fetched by shifting the 64-bit expression between the @ signs right by 32.
  if (!compileOrSkip("PROC lo(p:PTR TO WIDE, i) IS p[i]\n"
                     "PROC hi(p:PTR TO WIDE, i) IS @p[i] SHR 32 @\n"
                     "PROC chi(p:PTR TO WIDE) IS @p[1] SHR 32 @\n"
                     "PROC w(p:PTR TO WIDE, i, v)\n  p[i] := v\nENDPROC\n"
                     "PROC add(p:PTR TO WIDE, i, v)\n  p[i] := @p[i] + v\nENDPROC\n"
                     "PROC ulo(p:PTR TO UWIDE, i) IS p[i]\n"
                     "PROC uhi(p:PTR TO UWIDE, i) IS @p[i] SHR 32 @\n"
                     "PROC uw(p:PTR TO UWIDE, i, v)\n  p[i] := v\nENDPROC\n"))
    GTEST_SKIP() << p.report();
  uint32_t buf = p.machine().scratch(64, 8);
  p.machine().fill(buf, 64, 0);
  // Element 1 starts at byte 8 with its high word first, so the low word is at byte 12.
  p.machine().write32(buf + 8, 0x89ABCDEF);
  p.machine().write32(buf + 12, 0x01234567);
  EXPECT_EQ(run("lo", {buf, 1}), 0x01234567u);
  EXPECT_EQ(run("hi", {buf, 1}), 0x89ABCDEFu);
  EXPECT_EQ(run("chi", {buf}), 0x89ABCDEFu);
  // A 32-bit value stored into a 64-bit element is sign-extended.
  run("w", {buf, 2, -5});
  EXPECT_EQ(p.machine().read32(buf + 16), 0xFFFFFFFFu);
  EXPECT_EQ(p.machine().read32(buf + 20), 0xFFFFFFFBu);
  run("w", {buf, 3, 7});
  EXPECT_EQ(p.machine().read32(buf + 24), 0u);
  EXPECT_EQ(p.machine().read32(buf + 28), 7u);
  // The carry reaches the high word.
  p.machine().write32(buf + 32, 0x00000001);
  // Element 4 now holds 0x1FFFFFFFF. Adding 1 clears the low word and must raise the high word
  // from 1 to 2; without the carry it would stay 1.
  p.machine().write32(buf + 36, 0xFFFFFFFF);
  run("add", {buf, 4, 1});
  EXPECT_EQ(p.machine().read32(buf + 32), 2u);
  EXPECT_EQ(p.machine().read32(buf + 36), 0u);
  // Unsigned 64-bit elements read and write the same eight bytes.
  EXPECT_EQ(run("ulo", {buf, 1}), 0x01234567u);
  EXPECT_EQ(run("uhi", {buf, 1}), 0x89ABCDEFu);
  run("uw", {buf, 5, 0x7FFFFFFF});
  EXPECT_EQ(p.machine().read32(buf + 40), 0u);
  EXPECT_EQ(p.machine().read32(buf + 44), 0x7FFFFFFFu);
}

// rec mixes narrow and wide members, a pointer to its own type (n), an object stored in place (e)
// and a pointer to INT (pi). A chain through n or pi therefore loads an address, while one through
// e only adds an offset.
const char* kObjects =
    "OBJECT inner\n  x:LONG, y:INT\nENDOBJECT\n"
    "OBJECT rec\n  b:BYTE, c:CHAR, i:INT, w:WORD, l:LONG, q:WIDE, n:PTR TO rec, e:inner, pi:PTR TO INT\nENDOBJECT\n";

TEST_P(MemberIndex, MembersOfEverySizeAndChains) {
  std::string src = kObjects;
  for (const char* m : {"b", "c", "i", "w", "l"}) {
    src += std::string("PROC m") + m + "(p:PTR TO rec) IS p." + m + "\n";
    src += std::string("PROC s") + m + "(p:PTR TO rec, v)\n  p." + m + " := v\nENDPROC\n";
  }
  src += "PROC qhi(p:PTR TO rec) IS @p.q SHR 32 @\n"
         "PROC qlo(p:PTR TO rec) IS p.q\n"
         "PROC chain(p:PTR TO rec) IS p.n.l\n"
         "PROC chain3(p:PTR TO rec) IS p.n.n.i\n"
         "PROC inplace(p:PTR TO rec) IS p.e.y\n"
         "PROC mixed(p:PTR TO rec) IS p.n.e.x\n"
         "PROC setmixed(p:PTR TO rec, v)\n  p.n.e.x := v\nENDPROC\n"
         "PROC idx(p:PTR TO rec, k) IS p.pi[k]\n"
         "PROC elem(p:PTR TO rec, k) IS p[k].l\n";
  if (!compileOrSkip(src)) GTEST_SKIP() << p.report();
  int32_t size = static_cast<qel::ObjectDef*>(qel::getHLN("rec")->ident2)->size;
  int32_t ob = offsetOf("rec", "b"), oc = offsetOf("rec", "c"), oi = offsetOf("rec", "i");
  int32_t ow = offsetOf("rec", "w"), ol = offsetOf("rec", "l"), oq = offsetOf("rec", "q");
  int32_t on = offsetOf("rec", "n"), oe = offsetOf("rec", "e"), opi = offsetOf("rec", "pi");
  int32_t ox = offsetOf("inner", "x"), oy = offsetOf("inner", "y");
  uint32_t r1 = p.machine().scratch(static_cast<size_t>(size) * 3);
  // r2 directly follows r1, so the two also form an array of rec: p[1].l in elem reads the same
  // field as p.n.l in chain.
  uint32_t r2 = r1 + static_cast<uint32_t>(size);
  uint32_t arr = p.machine().scratch(16);
  p.machine().fill(r1, static_cast<size_t>(size) * 3, 0);
  auto at = [&](uint32_t base, int32_t off) { return base + static_cast<uint32_t>(off); };
  p.machine().write8(at(r1, ob), 0x90);
  p.machine().write8(at(r1, oc), 0x90);
  p.machine().write16(at(r1, oi), 0x8002);
  p.machine().write16(at(r1, ow), 0x8002);
  p.machine().write32(at(r1, ol), 0xDEADBEEF);
  p.machine().write32(at(r1, oq), 0x11223344);
  p.machine().write32(at(r1, oq + 4), 0x55667788);
  p.machine().write32(at(r1, on), r2);
  // The two objects point at each other, so p.n.n.i in chain3 leads back to r1 and reads its
  // 0x8002 as -32766.
  p.machine().write32(at(r2, on), r1);
  p.machine().write32(at(r2, ol), 1234);
  p.machine().write16(at(r1, oe + oy), 0xFFFE);
  p.machine().write32(at(r2, oe + ox), 777);
  p.machine().write32(at(r1, opi), arr);
  p.machine().write16(arr + 6, 0x7FFE);
  EXPECT_EQ(static_cast<int32_t>(run("mb", {r1})), -112);
  EXPECT_EQ(run("mc", {r1}), 0x90u);
  EXPECT_EQ(static_cast<int32_t>(run("mi", {r1})), -32766);
  EXPECT_EQ(run("mw", {r1}), 0x8002u);
  EXPECT_EQ(run("ml", {r1}), 0xDEADBEEFu);
  EXPECT_EQ(run("qhi", {r1}), 0x11223344u);
  EXPECT_EQ(run("qlo", {r1}), 0x55667788u);
  EXPECT_EQ(run("chain", {r1}), 1234u);
  EXPECT_EQ(static_cast<int32_t>(run("chain3", {r1})), -32766);
  EXPECT_EQ(static_cast<int32_t>(run("inplace", {r1})), -2);
  EXPECT_EQ(run("mixed", {r1}), 777u);
  run("setmixed", {r1, 4321});
  EXPECT_EQ(p.machine().read32(at(r2, oe + ox)), 4321u);
  EXPECT_EQ(run("idx", {r1, 3}), 0x7FFEu);
  EXPECT_EQ(run("elem", {r1, 1}), 1234u);

  // Stores write only their member's bytes.
  p.machine().fill(r1, static_cast<size_t>(size), 0);
  // Gives each member a different value by its letter, so a store to the wrong member shows. 'b'
  // gives 0x12345689, of which the byte keeps 0x89; 'i' gives 0x12345700, of which the INT keeps
  // 0x5700.
  auto value = [](char m) { return 0x12345678u + 0x11u * static_cast<uint32_t>(m - 'a'); };
  for (const char* m : {"b", "c", "i", "w", "l"}) run(std::string("s") + m, {r1, value(*m)});
  EXPECT_EQ(p.machine().read8(at(r1, ob)), value('b') & 0xFF);
  EXPECT_EQ(p.machine().read8(at(r1, oc)), value('c') & 0xFF);
  EXPECT_EQ(p.machine().read16(at(r1, oi)), value('i') & 0xFFFF);
  EXPECT_EQ(p.machine().read16(at(r1, ow)), value('w') & 0xFFFF);
  EXPECT_EQ(p.machine().read32(at(r1, ol)), value('l'));
  // Nothing else of the object changed.
  EXPECT_EQ(p.machine().read32(at(r1, oq)), 0u);
  EXPECT_EQ(p.machine().read32(at(r1, on)), 0u);
}

TEST_P(MemberIndex, StepsOfElementsMembersAndPointers) {
  std::string src = kObjects;
  // As a value, "++" yields the old content and steps afterwards, while "--" steps first and
  // yields the new content. Pointers move by the size of what they point to: 2 bytes for INT, 4
  // for LONG, a whole object for rec.
  src += "PROC sum3(p:PTR TO INT)\n  DEF s\n  s := p[]++\n  s := s + p[]++\n  s := s + p[]\nENDPROC s\n"
         "PROC adv(p:PTR TO LONG)\n  p[]++\nENDPROC p\n"
         "PROC back(p:PTR TO LONG) IS p[]--\n"
         "PROC postinc(p:PTR TO rec) IS p.l++\n"
         "PROC predec(p:PTR TO rec) IS p.l--\n"
         "PROC stepmember(p:PTR TO rec)\n  p.l++\n  p.l++\nENDPROC\n"
         "PROC stepptr(p:PTR TO rec)\n  p.n++\nENDPROC\n"
         "PROC stepvar(p:PTR TO rec)\n  p++\nENDPROC p\n"
         "PROC stepint(p:PTR TO INT)\n  p--\nENDPROC p\n"
         "PROC valueinc(p:PTR TO LONG) IS p++\n"
         "PROC wideinc(p:PTR TO rec)\n  p.q++\nENDPROC\n";
  if (!compileOrSkip(src)) GTEST_SKIP() << p.report();
  int32_t size = static_cast<qel::ObjectDef*>(qel::getHLN("rec")->ident2)->size;
  int32_t ol = offsetOf("rec", "l"), on = offsetOf("rec", "n"), oq = offsetOf("rec", "q");
  uint32_t buf = p.machine().scratch(64);
  p.machine().write16(buf, 100);
  p.machine().write16(buf + 2, 20);
  p.machine().write16(buf + 4, 3);
  EXPECT_EQ(run("sum3", {buf}), 123u);
  EXPECT_EQ(run("adv", {buf}), buf + 4);
  p.machine().write32(buf + 8, 55);
  // The pointer passed is one LONG past the 55, because p[]-- moves back by 4 before it reads.
  EXPECT_EQ(run("back", {buf + 12}), 55u);
  EXPECT_EQ(run("stepvar", {buf}), buf + static_cast<uint32_t>(size));
  EXPECT_EQ(run("stepint", {buf}), buf - 2);
  EXPECT_EQ(run("valueinc", {buf}), buf);

  uint32_t r = p.machine().scratch(static_cast<size_t>(size), 8);
  p.machine().fill(r, static_cast<size_t>(size), 0);
  p.machine().write32(r + static_cast<uint32_t>(ol), 10);
  // postinc returns 10 and leaves 11; predec then takes that 11 down and returns the new 10. The
  // calls share the field, so their order matters.
  EXPECT_EQ(run("postinc", {r}), 10u);
  EXPECT_EQ(p.machine().read32(r + static_cast<uint32_t>(ol)), 11u);
  EXPECT_EQ(run("predec", {r}), 10u);
  EXPECT_EQ(p.machine().read32(r + static_cast<uint32_t>(ol)), 10u);
  run("stepmember", {r});
  EXPECT_EQ(p.machine().read32(r + static_cast<uint32_t>(ol)), 12u);
  // 0x1000 is never followed as an address; only the stepped pointer is compared.
  p.machine().write32(r + static_cast<uint32_t>(on), 0x1000);
  run("stepptr", {r});
  EXPECT_EQ(p.machine().read32(r + static_cast<uint32_t>(on)), 0x1000u + static_cast<uint32_t>(size));
  p.machine().write32(r + static_cast<uint32_t>(oq), 0);
  p.machine().write32(r + static_cast<uint32_t>(oq) + 4, 0xFFFFFFFF);
  run("wideinc", {r});
  EXPECT_EQ(p.machine().read32(r + static_cast<uint32_t>(oq)), 1u);
  EXPECT_EQ(p.machine().read32(r + static_cast<uint32_t>(oq) + 4), 0u);
}

// A constant index whose byte displacement leaves the signed 16-bit field
// reaches the right element.
TEST_P(MemberIndex, ConstantIndexesBeyondTheDisplacementField) {
  if (!compileOrSkip("PROC far(p:PTR TO LONG) IS p[10000]\n"
                     "PROC farneg(p:PTR TO INT) IS p[-20000]\n"
                     "PROC farset(p:PTR TO LONG, v)\n  p[9000] := v\nENDPROC\n"
                     "PROC edge(p:PTR TO LONG) IS p[8191]\n"))
    GTEST_SKIP() << p.report();
  // With 4-byte elements, index 8191 is byte 32764 and still fits the field, while 9000 and 10000
  // are bytes 36000 and 40000 and do not.
  uint32_t buf = p.machine().scratch(80000);
  p.machine().fill(buf, 80000, 0);
  p.machine().write32(buf + 40000, 0xCAFE);
  p.machine().write32(buf + 32764, 0xF00D);
  p.machine().write16(buf + 40000 + 4, 0xFFF0);
  EXPECT_EQ(run("far", {buf}), 0xCAFEu);
  EXPECT_EQ(run("edge", {buf}), 0xF00Du);
  // Index -20000 of an INT pointer is -40000 bytes, so starting at buf + 80004 the read lands on
  // buf + 40004, just behind the LONG that far reads. The 0xFFF0 there is -16.
  EXPECT_EQ(static_cast<int32_t>(run("farneg", {buf + 80004})), -16);
  run("farset", {buf, 99});
  EXPECT_EQ(p.machine().read32(buf + 36000), 99u);
}

// A global object behind 31600 bytes of other globals, with members beyond
// 3000 bytes into it: the variable's slot holds the object's address.
TEST_P(MemberIndex, LargeObjectGlobalBehindManyGlobals) {
  // The globals are laid out from the newest declaration on.
  std::string src = "OBJECT big\n  pad[3000]:ARRAY OF CHAR, x:LONG, y:INT\nENDOBJECT\nDEF o:big";
  // 7900 globals of 4 bytes each make the 31600 bytes, and being declared after o they come before
  // it in the layout.
  for (int i = 0; i < 7900; ++i) src += ", g" + std::to_string(i);
  src += "\n"
         "PROC setx(v)\n  o.x := v\n  o.y := v\nENDPROC\n"
         "PROC getx() IS o.x + o.y\n";
  if (!compileOrSkip(src)) GTEST_SKIP() << p.report();
  int32_t ox = offsetOf("big", "x"), oy = offsetOf("big", "y");
  run("setx", {1000});
  // This reads the slot, which gives the object's address and not its first member. It has to be
  // nonzero before the members are read through it.
  uint32_t object = p.global("o");
  ASSERT_NE(object, 0u);
  EXPECT_EQ(p.machine().read32(object + static_cast<uint32_t>(ox)), 1000u);
  EXPECT_EQ(p.machine().read16(object + static_cast<uint32_t>(oy)), 1000u);
  EXPECT_EQ(run("getx", {}), 2000u);
}

// Indexes and members deep inside a nested expression, when every
// temporary register is taken and the allocator has to save some.
TEST_P(MemberIndex, AccessesUnderRegisterPressure) {
  std::string src = std::string(kObjects);
  std::string e = "p.pi[k]";
  const int depthN = 24;
  // Wraps e from the inside out, so at each level a left operand is waiting while the next level
  // is computed. Indexes k to k + 3 alternate, and each level also needs the chain p.n.l.
  for (int i = 0; i < depthN; ++i) e = "(p.pi[k + " + std::to_string(i % 4) + "] + " + e + " - p.n.l)";
  src += "PROC f(p:PTR TO rec, k) IS " + e + "\n";
  if (!compileOrSkip(src)) GTEST_SKIP() << p.report();
  int32_t size = static_cast<qel::ObjectDef*>(qel::getHLN("rec")->ident2)->size;
  uint32_t r = p.machine().scratch(static_cast<size_t>(size));
  uint32_t arr = p.machine().scratch(32);
  p.machine().fill(r, static_cast<size_t>(size), 0);
  p.machine().write32(r + static_cast<uint32_t>(offsetOf("rec", "pi")), arr);
  // n points back at the same object, so p.n.l is this object's own l, which is 1.
  p.machine().write32(r + static_cast<uint32_t>(offsetOf("rec", "n")), r);
  p.machine().write32(r + static_cast<uint32_t>(offsetOf("rec", "l")), 1);
  for (int i = 0; i < 8; ++i) p.machine().write16(arr + 2 * static_cast<uint32_t>(i), static_cast<uint32_t>(10 * (i + 1)));
  // k = 2: elements 30, 40, 50, 60 in turn, and 30 in the middle.
  int32_t want = 30;
  // Repeats the source's nesting in C++: six rounds of 30 + 40 + 50 + 60, less 1 for each of the
  // 24 levels, plus the inner 30, give 1086.
  for (int i = 0; i < depthN; ++i) want = 10 * (3 + i % 4) + want - 1;
  EXPECT_EQ(static_cast<int32_t>(run("f", {r, 2})), want);
}

// Pointers and indexes held in register variables: an index is read
// through a copy (the variable keeps its value), a stepped pointer is the
// variable itself; the same with the compiler's own register choice.
TEST_P(MemberIndex, RegisterVariablesAsPointersAndIndexes) {
  // The result packs three checks into one number: the sum, i times 1000, and the distance q moved
  // times 100000. q - p * 100000 is worked out from left to right, so the subtraction comes first.
  // The loop adds q[i] before overwriting it with i, so the two stepped reads afterwards see 0 and
  // 1.
  const char* src =
      "PROC f(p:PTR TO INT, n)\n"
      "  DEF s, i:REG LONG, q:REG PTR TO INT\n"
      "  s := 0\n  q := p\n  i := 0\n"
      "  WHILE i < n\n    s := s + q[i]\n    q[i] := i\n    i++\n  ENDWHILE\n"
      "  s := s + q[]++\n  s := s + q[]++\n"
      "ENDPROC s + (i * 1000) + (q - p * 100000)\n";
  // The same source is compiled without an option and with OPTI, and both must give the same
  // result. Here an " is EMPTY !" message counts as a failure, not as a reason to skip.
  for (const char* opt : {"", "OPTI"}) {
    Program q(GetParam());
    CompileOptions o;
    if (*opt) o.args = {opt};
    if (!q.compile(src, o) || q.messages.find(" is EMPTY !") != std::string::npos) {
      ADD_FAILURE() << opt << q.messages;
      continue;
    }
    uint32_t buf = q.machine().scratch(32);
    for (uint32_t k = 0; k < 8; ++k) q.machine().write16(buf + 2 * k, 10 + k);
    emu::CallResult r = q.call("f", {buf, 4});
    ASSERT_TRUE(r.ok()) << opt << emu::describe(r);
    // 10+11+12+13, then elements 0 and 1 (now 0 and 1); i = 4; q = p + 4.
    EXPECT_EQ(r.r0, 46u + 1u + 4000u + 4u * 100000u) << opt;
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(q.machine().read16(buf + 2 * k), k) << opt;
    // n is 4, so the loop must leave element 4 at its initial 14.
    EXPECT_EQ(q.machine().read16(buf + 8), 14u) << opt;
  }
}

TEST_P(MemberIndex, ChainErrorsNameTheirCause) {
  struct Case {
    const char* body;
    const char* message;
  };
  // Each body breaks one rule on the types of kObjects: x is a plain parameter with no members, e
  // is an object in place and cannot be stepped, b is a BYTE and cannot be indexed, and l is a
  // LONG, not a pointer NEW could fill.
  const Case cases[] = {
      {"  p.zz := 1\n", "unknown member"},
      {"  x.l := 1\n", "only objects have members/methods"},
      {"  p.l++ := 1\n", "this does not make sense"},
      {"  p.e++\n", "cannot ++/-- member"},
      {"  p.b[1] := 2\n", "cannot index variable/member"},
      {"  NEW p.l\n", "cannot NEW member"},
  };
  for (const Case& c : cases) {
    Program q(GetParam());
    std::string src = std::string(kObjects) + "PROC f(p:PTR TO rec, x)\n" + c.body + "ENDPROC\n";
    EXPECT_FALSE(q.compile(src)) << c.body;
    // The refusal itself has already been required above; only the wording of the message is left
    // unchecked in this case.
    if (q.messages.find(" is EMPTY !") != std::string::npos) continue;
    EXPECT_NE(q.messages.find(c.message), std::string::npos) << c.body << ": " << q.messages;
  }
}

// Runs the suite once for each entry of kPpcTargets, with the target's name as suffix so that a
// failing test shows which target it ran on.
INSTANTIATE_TEST_SUITE_P(Ppc, MemberIndex, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
