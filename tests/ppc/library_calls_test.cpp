// Calls of shared-library functions on both PowerPC targets against the
// fake OS: through the MorphOS 68k emulation (LVO in r3, base in the
// register image's A6) and through AmigaOS4 interfaces; and the compile
// errors of calls into 68k code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codegen/run_fixture.h"
#include "ppc/gnu_as.h"
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

class LibraryCallsTest : public ::testing::TestWithParam<int> {};

TEST_P(LibraryCallsTest, DosWrite) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile("PROC main(h)\n  DEF n\n  n := Write(h, 'abcd', 3)\nENDPROC n + 1\n")) << p.messages;
  emu::CallResult r = p.call("main", {p.os().stdOutHandle()});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  EXPECT_EQ(p.console(), "abc");
  EXPECT_EQ(r.r0, 4u);
}

// Five arguments in their registers (on MorphOS the 68k registers of the
// image, A1 and D0-D3), computed with calls in between.
TEST_P(LibraryCallsTest, ArgumentsReachTheirRegisters) {
  Program p(GetParam());
  ASSERT_TRUE(p.compile(
      "PROC id(x) IS x\n"
      "PROC main(rp)\n  RectFill(rp, id(11), 22, id(33) + 1, id(id(44)))\nENDPROC 9\n"))
      << p.messages;
  emu::CallResult r = p.call("main", {0x123450});
  ASSERT_TRUE(r.ok()) << emu::describe(r);
  ASSERT_EQ(p.os().log.size(), 1u);
  EXPECT_EQ(p.os().log[0].name, "RectFill");
  std::vector<uint32_t> args(p.os().log[0].args.begin(), p.os().log[0].args.begin() + 5);
  EXPECT_EQ(args, (std::vector<uint32_t>{0x123450, 11, 22, 34, 44}));
  EXPECT_EQ(r.r0, 9u);
}

TEST_P(LibraryCallsTest, RaiseRuleOfALibraryFunction) {
  const char* src =
      "RAISE 66 IF Open() = 0\n"
      "PROC f(name) HANDLE\n  Open(name, 1005)\n  RETURN 1\nEXCEPT\nENDPROC exception\n"
      "PROC main() IS f('missing.file')\n";
  RunResult r = runProc(src, "main", {}, GetParam());
  ASSERT_TRUE(r.ok()) << r.messages << emu::describe(r.call);
  EXPECT_EQ(r.r3, 66u);
}

TEST_P(LibraryCallsTest, WrongArgumentCount) {
  RunResult r = runProc("PROC main(h) IS Write(h, 'x')\n", "main", {}, GetParam());
  EXPECT_FALSE(r.compiled);
  EXPECT_NE(r.messages.find("wrong nr of parameters for function"), std::string::npos) << r.messages;
}

// A procedure of 68k code called from PowerPC code: on MorphOS its
// arguments go into D0, D1 of the emulation's image, A4 gets the global
// data, and a 68k stub behind a bl pushes them and calls it; AmigaOS4 has
// no way to run it.
TEST_P(LibraryCallsTest, CallInto68kCode) {
  Program p(GetParam());
  CompileOptions o;
  o.generate = [] {
    auto* g = static_cast<qel::Procedure*>(qel::getHLN("g")->ident1);
    g->abi = 0;
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  bool ok = p.compile("PROC g(a, b) IS a\nPROC main() IS g(5, 6)\n", o);
  if (GetParam() != qel::targetMorphOS) {
    EXPECT_FALSE(ok);
    EXPECT_NE(p.messages.find("automagic ppc->68k calling not implemented for target"), std::string::npos)
        << p.messages;
    return;
  }
  ASSERT_TRUE(ok) << p.messages;
  int32_t at = p.labelOffset("main");
  std::vector<uint32_t> w = p.words(at, p.mainEnd());
  // Behind the entry code (3 words): li r3,5; li r4,6, the image stores.
  size_t i = 0;
  while (i < w.size() && w[i] != 0x90620000u) ++i;  // stw r3,0(r2)
  ASSERT_LT(i + 12, w.size());
  int32_t stub = at + static_cast<int32_t>(4 * (i + 4));
  int32_t bsrSite = stub + 6;
  uint32_t disp = static_cast<uint32_t>(p.labelOffset("g") - bsrSite);
  std::vector<uint32_t> expect = {
      0x90620000,                          // stw r3,0(r2)
      0x90820004,                          // stw r4,4(r2)
      0x91A20030,                          // stw r13,0x30(r2)
      0x48000015,                          // bl over the stub (5 words)
      0x2F002F01,                          // MOVE.L D0,-(A7); MOVE.L D1,-(A7)
      0x61FF0000u | (disp >> 16),          // BSR.L g
      (disp << 16) | 0x508F,               // ADDQ.L #8,A7
      0x4E750000,                          // RTS, padding
      0x7C6802A6,                          // mflr r3
      0x80020068,                          // lwz r0,0x68(r2)
      0x7C0803A6,                          // mtlr r0
      0x4E800021,                          // blrl
  };
  EXPECT_EQ(std::vector<uint32_t>(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(i + 12)), expect);
}

// A 68k-register call with eleven arguments on MorphOS: every argument is
// computed before the register image is written (a later one may call
// through the emulation itself), and each lands in its own slot.
TEST(LibraryCalls68k, ElevenArgumentsFillTheImage) {
  Program p(qel::targetMorphOS);
  ASSERT_TRUE(p.compile(
      "PROC main(s, d)\n  BltBitMap(s, 1, 2, d, 3, 4, 5, 6, 7, 8, Output())\nENDPROC 0\n"))
      << p.messages;
  std::vector<uint32_t> w = p.words(p.labelOffset("main"), p.mainEnd());
  std::vector<int32_t> imageStores;
  size_t firstImageStore = w.size(), outputCall = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t x = w[i];
    if ((x >> 26) == 36 && ((x >> 16) & 31) == 2) {  // stw rS,d(r2)
      imageStores.push_back(static_cast<int16_t>(x & 0xFFFF));
      if (firstImageStore == w.size() && (x & 0xFFFF) != 0x38 && (x & 0xFFFF) != 0x30) firstImageStore = i;
    }
    if (x == 0x4E800421) outputCall = outputCall ? outputCall : i;  // the first bctrl
  }
  std::sort(imageStores.begin(), imageStores.end());
  // D0-D7, A0-A2 and A6 (the base); Output's own call writes A6 too.
  std::vector<int32_t> slots = {0, 4, 8, 12, 16, 20, 24, 28, 0x20, 0x24, 0x28, 0x38, 0x38};
  EXPECT_EQ(imageStores, slots);
  EXPECT_LT(outputCall, firstImageStore);
}

// The other PowerPC library call forms, on a library function of the
// AmigaOS4 dos interface changed by hand: a system call, a base in r11 and
// a base stored into the outgoing argument area (which must exist).
TEST(LibraryCallForms, SystemCallAndBaseOnStack) {
  struct Case {
    uint8_t flags, baseOnStack, baseRegister;
    std::vector<std::string> expect;
  } cases[] = {
      {1, 0, 0, {"li 0,96", "sc"}},
      {0, 0, 0, {"lwz 11,-212(13)", "lwz 0,96(11)", "mtctr 0", "bctrl"}},
      {0, 1, 8, {"lwz 11,-212(13)", "stw 11,8(1)", "lwz 0,96(11)", "mtctr 0", "bctrl"}},
  };
  for (const Case& c : cases) {
    Program p(qel::targetAmigaOS4);
    CompileOptions o;
    o.generate = [&c] {
      auto* f = reinterpret_cast<qel::LibFunction*>(qel::getHLN("Output")->ident1);
      f->flags = c.flags;
      f->baseOnStack = c.baseOnStack;
      f->baseRegister = c.baseRegister;
      qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
    };
    // g's five arguments give main an outgoing argument area from 8(r1).
    ASSERT_TRUE(p.compile("PROC g(a, b, c, d, e) IS a\nPROC main(a, b, c, d, e) IS Output() + g(a, b, c, d, e)\n", o))
        << p.messages;
    std::vector<uint32_t> w = p.words(p.labelOffset("main"), p.mainEnd());
    std::vector<uint32_t> want = assemblePpc(c.expect);
    auto at = std::search(w.begin(), w.end(), want.begin(), want.end());
    EXPECT_NE(at, w.end()) << c.expect[0] << " ... " << c.expect.back();
  }
  Program p(qel::targetAmigaOS4);
  CompileOptions o;
  o.generate = [] {
    auto* f = reinterpret_cast<qel::LibFunction*>(qel::getHLN("Output")->ident1);
    f->baseOnStack = 1;
    f->baseRegister = 8;
    qel::codeState.codeGen->doStatements(qel::lexState.itemBuf, 0);
  };
  EXPECT_FALSE(p.compile("PROC main(a) IS Output() + a\n", o));
  EXPECT_NE(p.messages.find("library base beyond the frame's argument area"), std::string::npos) << p.messages;
}

INSTANTIATE_TEST_SUITE_P(Targets, LibraryCallsTest, ::testing::ValuesIn(kPpcTargets),
                         [](const auto& info) { return ppcTargetName(info.param); });

}  // namespace
}  // namespace qeltest::cg
