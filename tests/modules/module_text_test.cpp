// Module descriptions: what each declaration becomes, and the errors.
#include <gtest/gtest.h>

#include "modules/modules.h"

namespace qel {
namespace {

// Description texts go through buildModuleFromText(), and the result is judged in one of two ways.
// A good text must give an image, which decodeModuleImage() reads back so that its entries can be
// compared field by field; a bad one must give an error of the form "file:line: message" and no
// image. decode() joins the two steps for good texts, and its check of the error does not stop it
// from decoding. The contents it returns refer to r.image, so r must outlive them. The texts are
// passed in directly, and the file name beside them serves the messages.
ModuleContents decode(const ModuleTextResult& r) {
  EXPECT_EQ(r.error, "");
  return decodeModuleImage(r.image, "text.m");
}

TEST(ModuleText, DeclarationsBecomeEntries) {
  static std::vector<uint8_t> image;  // the decoded view refers to it
  // "#" and ";" open a comment at the start of a line, and "#" also does after an object's
  // options. In the body of a macro both are ordinary text and are kept.
  ModuleTextResult r = buildModuleFromText(R"(# a comment
; another
cpu ppc
target morphos
osversion 50
const SIZE $10
const NEG -0x20
define VERSION 1.2
define MAX(a, b)	(a > b) ... b
define LOG(fmt, ...) WriteF(fmt, ...)
macro PUSH \1 := \2;\0 #not a comment
object node size 8 align 4   # trailing comment
  member succ 0 ptr object node
  member pri -2 int flags 4 half 9
endobject
library foo.library
  func DoIt(a:d0, b:a1) lvo -30 ret float
endlibrary
library bar.library base barbase
  func Go(x:r4, y:f1, z:@5:8) lvo $4C sysv basereg 3 ret wide
  func Trap() lvo 12 sysv iface 7 syscall
endlibrary
code 4e71 60000000
label here
proc work(x, y=5@1:8) ret int,float
code 4e75
data name text "a\"b"
data words esize 2 code 1234 5678
)",
                                           "t.mdef");
  image = r.image;
  ModuleContents m = decode(r);
  EXPECT_EQ(m.cpu, cpuPPC);
  EXPECT_EQ(m.target, targetMorphOS);
  EXPECT_EQ(m.osVersion, 50);
  ASSERT_EQ(m.consts.size(), 2u);
  // "$" and "0x" both mark hexadecimal, and a sign may stand in front: $10 is 16 and -0x20 is -32.
  EXPECT_EQ(m.consts[0].value, 16);
  EXPECT_EQ(m.consts[1].value, -32);

  ASSERT_EQ(m.macros.size(), 4u);
  EXPECT_EQ(m.image.textAt(m.macros[0].bodyAt), "1.2");
  // No parameter list, so no flag; MAX below has one and gets 1.
  EXPECT_EQ(m.macros[0].flags, 0);
  // Parameters are stored as their numbers; tabs as blanks; "..." is not a
  // variable tail here.
  EXPECT_EQ(m.image.textAt(m.macros[1].bodyAt), "(\x01 > \x02) ... \x02");
  EXPECT_EQ(m.macros[1].flags, 1);
  EXPECT_EQ(m.macros[1].argCount, 2);
  // fmt becomes number 1 and "..." number 2, but argCount counts only the named parameter. Flags 3
  // is the 1 for a parameter list plus 2 for the variable tail.
  EXPECT_EQ(m.image.textAt(m.macros[2].bodyAt), "WriteF(\x01, \x02)");
  EXPECT_EQ(m.macros[2].flags, 3);
  EXPECT_EQ(m.macros[2].argCount, 1);
  EXPECT_TRUE(m.macros[3].isMacro());
  // Numbers are stored one higher than written, so \0 becomes byte 1 and cannot be taken for the
  // end of the text; \1 becomes 2 and \2 becomes 3. A ";" is added at the end of the body. \0 is
  // not counted in argCount.
  EXPECT_EQ(m.image.textAt(m.macros[3].bodyAt), "\x02 := \x03;\x01 #not a comment;");
  EXPECT_EQ(m.macros[3].argCount, 2);

  ASSERT_EQ(m.objects.size(), 1u);
  const ObjectEntry& node = m.objects[0];
  EXPECT_EQ(node.objectSize, 8);
  EXPECT_EQ(node.align, 4);
  ASSERT_EQ(node.members.size(), 2u);
  // The member points to the object it belongs to, which is accepted although "endobject" has not
  // been reached yet.
  EXPECT_EQ(m.name(node.members[0].objectName), "node");
  EXPECT_EQ(node.members[1].offset, -2);
  EXPECT_EQ(node.members[1].type, 2);
  EXPECT_EQ(node.members[1].flags, 4);
  EXPECT_EQ(node.members[1].half, 9);

  ASSERT_EQ(m.libraries.size(), 2u);
  // Without "base" the name is made from the library's: "foo.library" loses its suffix and gains
  // "base". The second library names its own.
  EXPECT_EQ(m.name(m.libraries[0].baseName), "foobase");
  const LibFunctionEntry& doIt = m.libraries[0].functions[0];
  EXPECT_EQ(doIt.lvo, -30);
  EXPECT_EQ(doIt.returnKind, 1);
  EXPECT_EQ(doIt.args[1].regKind, 1);
  EXPECT_EQ(doIt.args[1].reg, 1);
  EXPECT_EQ(m.name(m.libraries[1].baseName), "barbase");
  const LibFunctionEntry& go = m.libraries[1].functions[0];
  EXPECT_EQ(go.convention, 1);
  EXPECT_EQ(go.baseSelector, 3);
  EXPECT_EQ(go.returnKind, 3);
  EXPECT_EQ(go.args[1].regKind, 2);
  // "@5:8" gives the kind and the register as plain numbers, where f1 above is translated from its
  // name to kind 2.
  EXPECT_EQ(go.args[2].regKind, 5);
  EXPECT_EQ(go.args[2].reg, 8);
  const LibFunctionEntry& trap = m.libraries[1].functions[1];
  EXPECT_EQ(trap.viaInterface, 1);
  // "iface" and "basereg" share baseSelector; viaInterface tells which of them was given.
  EXPECT_EQ(trap.baseSelector, 7);
  EXPECT_EQ(trap.flags, 1);

  ASSERT_EQ(m.procs.size(), 4u);
  // The label follows one word and one longword of code, 2 + 4 = 6 bytes, and is not moved to a
  // boundary as the procedure after it is.
  EXPECT_EQ(m.procs[0].codeOffset, 6u);
  const ProcEntry& work = m.procs[1];
  EXPECT_EQ(work.codeOffset, 8u);  // PowerPC code is longword-aligned
  // x names no place and gets register 3; y chooses kind 1, register 8, with "@1:8" after its
  // default.
  EXPECT_EQ(work.args[0].reg, 3);
  EXPECT_EQ(work.args[1].defaultValue, 5);
  EXPECT_EQ(work.args[1].locKind, 1);
  EXPECT_EQ(work.args[1].reg, 8);
  EXPECT_EQ(work.defaultCount, 1);
  // The value is float's kind 1 shifted left by two for the second result; the int in front adds
  // nothing.
  EXPECT_EQ(work.returnKinds, 0x04);
  EXPECT_EQ(m.procs[2].codeOffset, 12u);
  // Three characters and a closing NUL. The procedure's code ends at 8 + 2 = 10, so the text
  // starts at 12 and fills 12 to 15; the words follow at 16 to 19, which puts the end word at 20.
  EXPECT_EQ(m.procs[2].dataLength, 4u);
  EXPECT_EQ(m.image.textAt(m.codeAt + 12), "a\"b");
  EXPECT_EQ(m.procs[3].elementType, 2);
  EXPECT_EQ(m.procs[3].dataLength, 4u);
  // The code ends with the end word, padded to a longword.
  EXPECT_EQ(m.codeBytes, 24u);
  EXPECT_EQ(getBe32(m.image.bytes().data() + m.codeAt + 20), 0xFF020301u);
}

TEST(ModuleText, ErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"bogus 1", "m.mdef:1: unknown directive 'bogus'"},
      {"\n\nconst X", "m.mdef:3: number expected"},
      {"const X 1\nconst X 2", "m.mdef:2: multiple definition of 'X'"},
      {"const X 99999999999", "m.mdef:1: number out of range"},
      {"const X 1 2", "m.mdef:1: unexpected '2'"},
      {"cpu z80", "m.mdef:1: unknown cpu 'z80'"},
      {"target os2", "m.mdef:1: unknown target 'os2'"},
      {"member x 0 long", "m.mdef:1: member outside an object"},
      {"object o\n  member x 0 quad\nendobject", "m.mdef:2: unknown member type 'quad'"},
      {"object o\n  member x 0 long\n  member x 4 long", "m.mdef:3: multiple definition of member 'x'"},
      {"object o\n  member x 0 long\n", "m.mdef:3: 'endobject' expected before the end of the file"},
      {"object o\nconst A 1", "m.mdef:2: 'endobject' expected"},
      {"endobject", "m.mdef:1: 'endobject' without 'object'"},
      {"object o\n  member x 99999 long", "m.mdef:2: number out of range"},
      {"func Open() lvo -30", "m.mdef:1: func outside a library"},
      {"library a.library\n  func open() lvo -30", "m.mdef:2: function name must begin with an upper-case letter"},
      {"library a.library\n  func Open(x:d8) lvo -30", "m.mdef:2: unknown register 'd8'"},
      {"library a.library\n  func Open(x) lvo -30", "m.mdef:2: ':' expected"},
      {"library a.library\n  func Open()", "m.mdef:2: lvo expected"},
      {"library a.library\n  func Open() lvo -30 ret string", "m.mdef:2: unknown return kind 'string'"},
      {"library a.library\n  func Open() lvo -30 fast", "m.mdef:2: unknown option 'fast'"},
      {"library a.library\n", "m.mdef:2: 'endlibrary' expected before the end of the file"},
      {"code 4e7", "m.mdef:1: hex word of 4 or 8 digits expected, not '4e7'"},
      {"code", "m.mdef:1: hex word expected"},
      {"text \"abc", "m.mdef:1: unterminated string"},
      {"text abc", "m.mdef:1: string expected"},
      {"align 3", "m.mdef:1: alignment must be a power of two"},
      {"data d", "m.mdef:1: option expected"},
      {"data d esize 2", "m.mdef:1: option expected"},
      {"proc p(a=1, b)", "m.mdef:1: argument without default after one with"},
      {"proc p() ret int,int,int,int,int", "m.mdef:1: more than four return values"},
      {"proc p(", "m.mdef:1: argument expected"},
      {"label l\nproc l()", "m.mdef:2: multiple definition of 'l'"},
      {"macro M a\nmacro M b", "m.mdef:2: multiple definition of 'M'"},
  };
  for (const Case& c : cases) {
    ModuleTextResult r = buildModuleFromText(c.text, "m.mdef");
    EXPECT_EQ(r.error, c.error) << c.text;
    // An error gives no partial image, even when earlier lines were good.
    EXPECT_TRUE(r.image.empty());
  }
}

// The counterpart to the label and procedure named "l" above, which clash because both are values.
// The object also shows that one without members is accepted.
TEST(ModuleText, SameNameAsObjectAndValueIsAllowed) {
  // Objects and macros share the type meaning, the rest the value meaning.
  ModuleTextResult r = buildModuleFromText("object x\nendobject\nconst x 1\n", "m.mdef");
  EXPECT_EQ(r.error, "");
}

}  // namespace
}  // namespace qel
