// A module's initialisation code runs inside the program's initialisation
// routine, before main; it may call run-time functions, which then find
// the run-time globals (output handle, library bases) already filled by
// the startup. The modules are built by hand: the language gives a
// module's initialisation code no statements that call the run-time.
#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "emu/assemble.h"
#include "modules/modules.h"
#include "support/state.h"

namespace {

constexpr uint32_t kWriteFPpc = 99;  // slots of WriteF in the run-time units
constexpr uint32_t kWriteF68k = 0;

// PowerPC: saves the fill pointer r3 and the routine's return address r12,
// and calls WriteF on a text of its own with no arguments.
std::vector<uint8_t> ppcInit() {
  return qeltest::emu::assemblePpc(
      "mflr r0\n stw r0,4(r1)\n stwu r1,-32(r1)\n stw r3,8(r1)\n stw r12,12(r1)\n"
      "bl 1f\n .asciz \"module init\\n\"\n .p2align 2\n"
      "1: mflr r3\n addi r4,r1,16\n"
      "2: .long 0x48000001\n"
      "lwz r3,8(r1)\n lwz r12,12(r1)\n addi r1,r1,32\n lwz r0,4(r1)\n mtlr r0\n blr\n"
      ".long 0xff020301\n");
}

// 68k: keeps the fill pointer A0 and calls WriteF with the format and an
// empty argument block.
std::vector<uint8_t> m68kInit() {
  return qeltest::emu::assemble68k(
      "move.l a0,-(sp)\n pea 1f(pc)\n clr.l -(sp)\n .short 0x61ff\n .long 0\n"
      "addq.l #8,sp\n movea.l (sp)+,a0\n rts\n"
      "1: .asciz \"module init\\n\"\n .even\n .long 0xff020301\n");
}

// The offset of the first word that starts with `prefix`, even-aligned;
// `skip` bytes added (the 68k call's field follows its opcode).
uint32_t siteOf(const std::vector<uint8_t>& code, uint32_t prefix, uint32_t bytes, uint32_t skip) {
  for (uint32_t at = 0; at + bytes <= code.size(); at += 2) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < bytes; ++k) v = v << 8 | code[at + k];
    if (v == prefix) return at + skip;
  }
  ADD_FAILURE() << "no call in the code";
  return 0;
}

TEST(ModuleInit, InitialisationCodeCallsTheRunTime) {
  struct Case {
    const char* target;
    bool ppc;
  } const cases[] = {{"MORPHOS", true}, {"AMIGAOS4", true}, {"AMIGAOS", false}};
  for (const Case& c : cases) {
    {
      SCOPED_TRACE(c.target);
      std::string dir = qeltest::makeTempDir("e2e_modinit");
      qel::ModuleBuilder b;
      b.cpu = c.ppc ? qel::cpuPPC : qel::cpu68k;
      b.code = c.ppc ? ppcInit() : m68kInit();
      uint32_t site = c.ppc ? siteOf(b.code, 0x48000001, 4, 0) : siteOf(b.code, 0x61ff, 2, 2);
      b.addBuiltinRef(c.ppc ? kWriteFPpc : kWriteF68k, {site});
      b.setInitCode(0, 0);
      std::vector<uint8_t> image = b.build();
      qeltest::writeFile(dir + "/initmod.m", std::string(image.begin(), image.end()));
      qeltest::writeFile(dir + "/t.e", "MODULE '*initmod'\n\nPROC main()\n  WriteF('main\\n')\nENDPROC 4\n");
      auto r = qeltest::runProgram(QEL_BINARY, {"t", c.target, "QUIET"}, dir);
      ASSERT_EQ(r.status, 0) << r.out;
      auto ran = e2e::runExecutable(dir + "/t");
      EXPECT_EQ(ran.out, "module init\nmain\n") << ran.err;
      EXPECT_EQ(ran.status, 4) << ran.err;
    }
  }
}

}  // namespace
