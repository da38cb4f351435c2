// The entry glue of a LIBRARY, read back through the cross binutils'
// disassemblers: each form for its caller and procedure, reserved slots,
// the function table that points at the glue, alignment, and the errors.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "common/compiler_test.h"
#include "common/disassemble.h"
#include "common/subprocess.h"
#include "elf_view.h"
#include "emu/emu.h"
#include "link/link.h"
#include "m68k/backend.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "ppc/backend.h"
#include "ppc/encoder.h"
#include "ppc/label_refs.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace {

using namespace qel;

// Where the main code buffer starts, as behind the entry jump and a
// module's code.
constexpr int32_t kOrigin = 0x100;

// The instructions objdump reads in bytes that lie at code offset vma.
std::vector<std::string> disassemble(const std::vector<uint8_t>& bytes, int32_t vma, bool ppc) {
  return qeltest::objdumpInstructions(bytes, static_cast<uint32_t>(vma), ppc);
}

std::string hex(int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", static_cast<unsigned>(v));
  return b;
}

class LibEntriesTest : public qeltest::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    usePPC();
  }

 public:  // the error table's set-ups call them

  void usePPC() {
    options.cpu = cpuPPC;
    options.target = targetMorphOS;
    ppcBackend.initRegisterModel();
    start();
  }
  void use68k() {
    options.cpu = cpu68k;
    options.target = targetAmigaOS;
    codeState.kindDREG = opDREG;
    start();
  }
  void start() {
    codeState.codeOrigin = kOrigin;
    allocateCodeBuffer(128 * 1024);
  }

  // A procedure placed at the current position (a blr or RTS stands for its
  // code). sig: one letter per argument, 'l' LONG, 'w' a 64-bit integer,
  // 'r' REAL; a SysV procedure gets the PowerPC convention's places.
  Procedure* proc(const char* name, const std::string& sig, uint16_t abi) {
    Procedure* p = newRecord<Procedure>();
    HLN* h = getHLN(name);
    p->name = h->name;
    p->subKind = 1;
    p->abi = abi;
    h->ident1 = p;
    p->argCount = static_cast<uint8_t>(sig.size());
    p->args = newTable<Variable*>(sig.size() + 1);
    for (size_t i = 0; i < sig.size(); ++i) {
      Variable* a = newRecord<Variable>();
      a->type.size = sig[i] == 'l' ? 4 : 8;
      if (sig[i] == 'r') a->type.flags = typeFloat;
      p->args[i] = a;
    }
    if (abi == 1) ppcBackend.abiArgs(p->args, p->argCount, 0);
    p->returns.kinds[0] = codeState.kindDREG;
    p->next = codeState.labelList;
    codeState.labelList = p;
    setLabelHere(p);
    if (abi == 0)
      emitHalf(0x4E75), emitHalf(0x4E71);
    else
      emitWord(0x4E800020);
    return p;
  }

  // An entry of the IS list: a procedure's name, or nullptr for a reserved
  // slot. Named 68k entries get the default registers D0, D1, A0, A1, ...
  LibEntry* entry(const char* name, bool sysv) {
    LibEntry* e = newRecord<LibEntry>();
    e->sysv = sysv ? 1 : 0;
    if (name) {
      e->hln = getHLN(name);
      e->name = e->hln->name;
      e->label.kind = kindLabel;
      e->label.name = getHLN(std::string("LIB_") + name)->name;
      if (sysv) {
        e->baseRegister = 12;
      } else {
        static constexpr LibArgRegister defaults[14] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 2},
                                                        {1, 3}, {0, 4}, {0, 5}, {1, 4}, {1, 5}, {0, 6}, {0, 7}};
        for (size_t i = 0; i < 14; ++i) e->argRegs[i] = defaults[i];
      }
    }
    e->label.next = codeState.labelList;
    codeState.labelList = &e->label;
    libraryState.libEntryTable[static_cast<size_t>(libraryState.libEntryCount++)] = e;
    return e;
  }

  // The code from one code offset to another (or to the end).
  static std::vector<uint8_t> code(int32_t from, int32_t to = -1) {
    if (to < 0) to = codeOffset();
    const uint8_t* p = codeState.codeBuf + (from - kOrigin);
    return std::vector<uint8_t>(p, p + (to - from));
  }
  static uint32_t wordAt(int32_t offset) { return getBe32(codeState.codeBuf + (offset - kOrigin)); }
  static uint16_t halfAt(int32_t offset) { return getBe16(codeState.codeBuf + (offset - kOrigin)); }

  // The glue of entry e, which ends where `next` begins (or at the end).
  std::vector<std::string> ppcGlue(const LibEntry* e, int32_t next = -1) {
    return disassemble(code(e->label.position, next), e->label.position, true);
  }
  std::vector<std::string> m68kGlue(int32_t from, int32_t to = -1) { return disassemble(code(from, to), from, false); }

  // The first line of the compile error that emitting the glue raises.
  std::string glueError(void (*emit)()) {
    try {
      emit();
    } catch (const QelException& e) {
      EXPECT_EQ(e.id, makeId("ERR"));
      return out.substr(0, out.find('\n'));
    }
    return "no error";
  }

  ppcsysv ppcBackend;
};

// ---------------------------------------------------------------- SysV caller

TEST_F(LibEntriesTest, SysvEntryCopiesStackArgumentsDownAndLoadsTheGlobalsFromR12) {
  // Nine LONGs: r3-r10 and the ninth at 8 in the caller's argument area.
  Procedure* p = proc("f9", "lllllllll", 1);
  p->returns.kinds[0] = codeState.kindFREG;
  LibEntry* e = entry("f9", true);
  putLibEntriesPPC();
  ASSERT_EQ(e->label.position % 4, 0);
  EXPECT_EQ(ppcGlue(e), (std::vector<std::string>{
                            "stwu r1,-64(r1)",
                            "mflr r0",
                            "stw r0,68(r1)",
                            "stw r13,60(r1)",
                            "lwz r13,52(r12)",
                            "lwz r0,72(r1)",
                            "stw r0,8(r1)",
                            "bl " + hex(p->position),
                            "lwz r0,68(r1)",
                            "lwz r13,60(r1)",
                            "mtlr r0",
                            "addi r1,r1,64",
                            "blr",
                        }));
  EXPECT_EQ(wordAt(e->label.position + 16), 0x81AC0034u);
  EXPECT_EQ(e->argCount, 9);
  EXPECT_EQ(e->returnClass, 1);
  // The interface module learns where each argument travels.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(e->argRegs[i].isAddress, 0);
    EXPECT_EQ(e->argRegs[i].number, 3 + i);
  }
  EXPECT_EQ(e->argRegs[8].isAddress, 1);
  EXPECT_EQ(e->argRegs[8].number, 8);
  EXPECT_EQ(p->used, 1);
}

TEST_F(LibEntriesTest, SysvEntryMovesAnEightByteStackArgumentThroughF0) {
  // Eight LONGs fill r3-r10, so the 64-bit integer goes to 8 as 8 bytes.
  Procedure* p = proc("fw", "llllllllw", 1);
  p->returns.kinds[0] = opX2R;
  LibEntry* e = entry("fw", true);
  putLibEntriesPPC();
  std::vector<std::string> glue = ppcGlue(e);
  ASSERT_EQ(glue.size(), 13u);
  EXPECT_EQ(glue[5], "lfd f0,72(r1)");
  EXPECT_EQ(glue[6], "stfd f0,8(r1)");
  EXPECT_EQ(e->returnClass, 3);
  EXPECT_EQ(e->argRegs[8].isAddress, 5);
}

TEST_F(LibEntriesTest, SysvEntryFrameGrowsWhenStackArgumentsWouldReachTheSavedR13) {
  // 64-bit integers: four in register pairs, the rest 8 bytes each on the
  // stack from 8. The usual frame keeps r13 at 60, so an argument area
  // that ends beyond 60 takes a frame large enough for it.
  struct Case {
    size_t count;
    int32_t frame;
  };
  for (const Case& c : {Case{10, 64}, Case{11, 80}, Case{14, 96}}) {
    SCOPED_TRACE(c.count);
    resetCompilerState();
    usePPC();
    std::string name = "w" + std::to_string(c.count);
    Procedure* p = proc(name.c_str(), std::string(c.count, 'w'), 1);
    LibEntry* e = entry(name.c_str(), true);
    putLibEntriesPPC();
    std::vector<std::string> glue = ppcGlue(e);
    const std::string f = std::to_string(c.frame);
    EXPECT_EQ(glue.at(0), "stwu r1,-" + f + "(r1)");
    EXPECT_EQ(glue.at(2), "stw r0," + std::to_string(c.frame + 4) + "(r1)");
    EXPECT_EQ(glue.at(3), "stw r13," + std::to_string(c.frame - 4) + "(r1)");
    const int32_t last = p->args[c.count - 1]->argLoc;
    EXPECT_EQ(last + 8, 8 + 8 * static_cast<int32_t>(c.count - 4));
    const size_t copies = 2 * (c.count - 4);
    EXPECT_EQ(glue.at(5), "lfd f0," + std::to_string(8 + c.frame) + "(r1)");
    EXPECT_EQ(glue.at(5 + copies - 2), "lfd f0," + std::to_string(last + c.frame) + "(r1)");
    EXPECT_EQ(glue.at(5 + copies - 1), "stfd f0," + std::to_string(last) + "(r1)");
    EXPECT_EQ(std::vector<std::string>(glue.end() - 5, glue.end()),
              (std::vector<std::string>{"lwz r0," + std::to_string(c.frame + 4) + "(r1)",
                                        "lwz r13," + std::to_string(c.frame - 4) + "(r1)", "mtlr r0",
                                        "addi r1,r1," + f, "blr"}));
  }
}

// ---------------------------------------------------------------- 68k caller, PowerPC procedure

TEST_F(LibEntriesTest, EmulationEntryReadsTheCallersRegistersFromTheImage) {
  // Nine LONGs from the default registers D0 D1 A0 A1 D2 D3 A2 A3 D4; the
  // ninth goes to the stack argument at 8.
  Procedure* p = proc("g9", "lllllllll", 1);
  LibEntry* e = entry("g9", false);
  putLibEntriesPPC();
  const int32_t at = e->label.position;
  ASSERT_EQ(at % 4, 0);
  EXPECT_EQ(wordAt(at), 0xFF000000u);
  patchRefs();
  EXPECT_EQ(wordAt(at + 4), static_cast<uint32_t>(at + 8));  // the PowerPC code behind it, relocated
  bool relocated = false;
  for (RelocEntry* r = codeState.relocList; r; r = r->next) relocated |= r->offset == at + 4;
  EXPECT_TRUE(relocated);
  EXPECT_EQ(disassemble(code(at + 8), at + 8, true), (std::vector<std::string>{
                                                         "stwu r1,-64(r1)",
                                                         "mflr r0",
                                                         "lwz r12,56(r2)",
                                                         "stw r13,60(r1)",
                                                         "stw r0,68(r1)",
                                                         "lwz r13,52(r12)",
                                                         "lwz r3,0(r2)",
                                                         "lwz r4,4(r2)",
                                                         "lwz r5,32(r2)",
                                                         "lwz r6,36(r2)",
                                                         "lwz r7,8(r2)",
                                                         "lwz r8,12(r2)",
                                                         "lwz r9,40(r2)",
                                                         "lwz r10,44(r2)",
                                                         "lwz r0,16(r2)",
                                                         "stw r0,8(r1)",
                                                         "bl " + hex(p->position),
                                                         "lwz r0,68(r1)",
                                                         "lwz r13,60(r1)",
                                                         "mtlr r0",
                                                         "addi r1,r1,64",
                                                         "blr",
                                                     }));
  EXPECT_EQ(e->argCount, 9);
}

TEST_F(LibEntriesTest, EmulationEntryTakesTheRegistersThatTheStatementNamed) {
  proc("g2", "ll", 1);
  LibEntry* e = entry("g2", false);
  e->argRegs[0] = {0, 2};  // D2
  e->argRegs[1] = {1, 0};  // A0
  putLibEntriesPPC();
  std::vector<std::string> glue = disassemble(code(e->label.position + 8), e->label.position + 8, true);
  ASSERT_GE(glue.size(), 8u);
  EXPECT_EQ(glue[6], "lwz r3,8(r2)");
  EXPECT_EQ(glue[7], "lwz r4,32(r2)");
}

// ---------------------------------------------------------------- SysV caller, 68k procedure

TEST_F(LibEntriesTest, SysvEntryOfA68kProcedureRunsItsOwn68kCodeThroughTheEmulation) {
  Procedure* p = proc("h3", "lll", 0);
  LibEntry* e = entry("h3", true);
  putLibEntriesPPC();
  patchRefs();
  const int32_t at = e->label.position;
  // PowerPC head: 3 + 3 argument stores + 2 + bl = 9 words; then the 68k
  // code: 3 pushes (6), BSR.W (4), LEA (4), RTS (2) = 16 bytes; then the
  // PowerPC tail.
  const int32_t code68k = at + 36;
  EXPECT_EQ(disassemble(code(at, code68k), at, true), (std::vector<std::string>{
                                                         "stwu r1,-16(r1)",
                                                         "mflr r0",
                                                         "stw r0,20(r1)",
                                                         "stw r3,0(r2)",
                                                         "stw r4,4(r2)",
                                                         "stw r5,8(r2)",
                                                         "lwz r0,52(r12)",
                                                         "stw r0,48(r2)",
                                                         "bl " + hex(code68k + 16),
                                                     }));
  EXPECT_EQ(m68kGlue(code68k, code68k + 16), (std::vector<std::string>{
                                                 "movel %d0,%sp@-",
                                                 "movel %d1,%sp@-",
                                                 "movel %d2,%sp@-",
                                                 "bsrw " + hex(p->position),
                                                 "lea %sp@(12),%sp",
                                                 "rts",
                                             }));
  EXPECT_EQ(disassemble(code(code68k + 16), code68k + 16, true), (std::vector<std::string>{
                                                                    "mflr r3",
                                                                    "lwz r0,104(r2)",
                                                                    "mtctr r0",
                                                                    "bctrl",
                                                                    "lwz r0,20(r1)",
                                                                    "mtlr r0",
                                                                    "addi r1,r1,16",
                                                                    "blr",
                                                                }));
  // The interface module tells SysV callers r3, r4, r5.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e->argRegs[i].number, 3 + i);
}

TEST_F(LibEntriesTest, SysvEntryOfA68kProcedurePadsIts68kCodeTo4) {
  // One argument: 2 + 4 + 2 + 2 = 10 bytes of 68k code, padded to 12.
  proc("h1", "l", 0);
  LibEntry* e = entry("h1", true);
  putLibEntriesPPC();
  const int32_t code68k = e->label.position + 28;
  EXPECT_EQ(m68kGlue(code68k, code68k + 10).back(), "rts");
  EXPECT_EQ(halfAt(code68k + 6), 0x588Fu);  // ADDQ.L #4,A7
  EXPECT_EQ(halfAt(code68k + 10), 0u);
  EXPECT_EQ(wordAt(code68k + 12), 0x7C6802A6u);  // mflr r3
}

// ---------------------------------------------------------------- PowerPC glue, run

// The PowerPC glues run on the harness's CPU: a procedure that returns the
// sum of its arguments (the low words of 64-bit ones) in r3 and its r13 in
// r4, the glue in front of it, and a caller that calls the glue as the OS
// or a program would. The harness checks that r1, r2, r13 and r14-r31 come
// back unchanged and that the return reaches the caller.
class LibEntriesRunTest : public LibEntriesTest {
 protected:
  static constexpr uint32_t kGlobals = 0x600DDA7A;

  // sig as for proc(); the body reads each argument where the convention
  // put it, from the registers or its caller's frame.
  Procedure* summingProc(const char* name, const std::string& sig) {
    Procedure* p = proc(name, sig, 1);
    codeState.codePtr -= 4;  // the blr proc() put there
    ppcAddi(11, 0, 0);
    for (int32_t i = 0; i < p->argCount; ++i) {
      const Variable* a = p->args[i];
      switch (a->argClass) {
        case 0: ppcAdd(11, 11, a->argLoc, 0, 0); break;
        case 4: ppcAdd(11, 11, a->argLoc + 1, 0, 0); break;
        case 1: ppcLwz(0, 1, a->argLoc), ppcAdd(11, 11, 0, 0, 0); break;
        case 5: ppcLwz(0, 1, a->argLoc + 4), ppcAdd(11, 11, 0, 0, 0); break;
        default: ADD_FAILURE() << "argument class " << int(a->argClass);
      }
    }
    ppcOri(11, 3, 0);  // mr r3,r11
    ppcOri(13, 4, 0);  // mr r4,r13
    ppcEmit(0x4E800020);
    return p;
  }

  // A SysV caller of entry e: r12 = base, argument i holds i + 1 (a 64-bit
  // one 0x100 + i in its high word), in registers or its outgoing area.
  Label* sysvCaller(const LibEntry* e, const Procedure* p, uint32_t base) {
    Label* l = newLabel();
    alignCode(4);
    setLabelHere(l);
    ppcStwu(1, 1, -192);
    ppcMfspr(0, 8);
    ppcStw(0, 1, 196);
    loadImm32(12, static_cast<int32_t>(base));
    for (int32_t i = 0; i < p->argCount; ++i) {
      const Variable* a = p->args[i];
      const int32_t v = i + 1, hi = 0x100 + i;
      if (p->abi == 0) {  // a 68k procedure: the SysV caller passes r3 + i
        loadImm32(3 + i, v);
        continue;
      }
      switch (a->argClass) {
        case 0: loadImm32(a->argLoc, v); break;
        case 4: loadImm32(a->argLoc, hi), loadImm32(a->argLoc + 1, v); break;
        case 1: loadImm32(0, v), ppcStw(0, 1, a->argLoc); break;
        case 5: loadImm32(0, hi), ppcStw(0, 1, a->argLoc), loadImm32(0, v), ppcStw(0, 1, a->argLoc + 4); break;
        default: break;
      }
    }
    branchLabel(const_cast<NamedLabel*>(&e->label), 0, 1);
    ppcLwz(0, 1, 196);
    ppcMtspr(0, 8);
    ppcAddi(1, 1, 192);
    ppcEmit(0x4E800020);
    return l;
  }

  // The code buffer loaded into the machine; the address of a code offset.
  uint32_t load(qeltest::emu::Machine& m) {
    patchRefs();
    loaded = m.load(code(kOrigin));
    return loaded;
  }
  uint32_t at(int32_t offset) const { return loaded + static_cast<uint32_t>(offset - kOrigin); }
  uint32_t libraryBase(qeltest::emu::Machine& m) {
    uint32_t base = m.scratch(64);
    m.write32(base + 52, kGlobals);
    return base;
  }

  uint32_t loaded = 0;
};

TEST_F(LibEntriesRunTest, SysvGlueCallsWithTheLibrarysGlobalsAndKeepsTheCallersFrame) {
  struct Case {
    const char* sig;
    int32_t frame;
  };
  // 9 LONGs: one stack argument; 64-bit integers: 10 leave the area
  // inside the usual frame, 11 and 14 need a larger one.
  for (const Case& c : {Case{"lllllllll", 64}, Case{"wwwwwwwwww", 64}, Case{"wwwwwwwwwww", 80},
                        Case{"wwwwwwwwwwwwww", 96}}) {
    SCOPED_TRACE(c.sig);
    resetCompilerState();
    usePPC();
    qeltest::emu::MachinePpc m(qeltest::emu::PpcSystem::MorphOS);
    const uint32_t base = libraryBase(m);
    Procedure* p = summingProc("s", c.sig);
    LibEntry* e = entry("s", true);
    putLibEntriesPPC();
    EXPECT_EQ(wordAt(e->label.position), 0x94210000u | static_cast<uint32_t>(-c.frame & 0xFFFF));
    Label* caller = sysvCaller(e, p, base);
    load(m);
    qeltest::emu::CallResult r = m.call(at(caller->position), {});
    ASSERT_TRUE(r.ok()) << qeltest::emu::describe(r);
    const uint32_t n = static_cast<uint32_t>(p->argCount);
    EXPECT_EQ(r.r0, n * (n + 1) / 2);
    EXPECT_EQ(r.r1, kGlobals);
  }
}

TEST_F(LibEntriesRunTest, EmulationGlueTakesItsArgumentsFromTheRegisterImage) {
  qeltest::emu::MachinePpc m(qeltest::emu::PpcSystem::MorphOS);
  const uint32_t base = libraryBase(m);
  // Nine LONGs from D0 D1 A0 A1 D2 D3 A2 A3 D4; the ninth on the stack.
  Procedure* p = summingProc("s", "lllllllll");
  LibEntry* e = entry("s", false);
  putLibEntriesPPC();
  load(m);
  (void)p;
  const int image[9] = {0, 1, 8, 9, 2, 3, 10, 11, 4};  // D0.. at 0, A0.. at 32
  for (int i = 0; i < 15; ++i) m.write32(qeltest::emu::mem::emulBase + 4 * static_cast<uint32_t>(i), 0xDEAD0000);
  for (int i = 0; i < 9; ++i)
    m.write32(qeltest::emu::mem::emulBase + 4 * static_cast<uint32_t>(image[i]), 1u << i);
  m.write32(qeltest::emu::mem::emulBase + 56, base);  // A6
  qeltest::emu::CallResult r = m.call(at(e->label.position + 8), {});
  ASSERT_TRUE(r.ok()) << qeltest::emu::describe(r);
  EXPECT_EQ(r.r0, 0x1FFu);
  EXPECT_EQ(r.r1, kGlobals);
}

// ---------------------------------------------------------------- 68k caller, 68k procedure

TEST_F(LibEntriesTest, M68kEntryPushesItsRegistersAndDropsThemAfterTheCall) {
  use68k();
  struct Case {
    const char* name;
    std::string sig;
    std::vector<std::string> pushes;
    std::vector<std::string> drop;
  };
  const std::vector<Case> cases = {
      {"k0", "", {}, {}},
      {"k1", "l", {"movel %d0,%sp@-"}, {"addql #4,%sp"}},
      {"k2", "ll", {"movel %d0,%sp@-", "movel %d1,%sp@-"}, {"addql #8,%sp"}},
      {"k3", "lll", {"movel %d0,%sp@-", "movel %d1,%sp@-", "movel %a0,%sp@-"}, {"lea %sp@(12),%sp"}},
  };
  std::vector<Procedure*> procs;
  for (const Case& c : cases) procs.push_back(proc(c.name, c.sig, 0));
  std::vector<LibEntry*> entries;
  for (const Case& c : cases) entries.push_back(entry(c.name, false));
  putLibEntries68k();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    int32_t at = entries[i]->label.position;
    int32_t next = i + 1 < cases.size() ? entries[i + 1]->label.position : -1;
    std::vector<std::string> expected = {"moveml %d2-%d7/%a2-%fp,%sp@-", "moveal %fp@(52),%a4"};
    expected.insert(expected.end(), cases[i].pushes.begin(), cases[i].pushes.end());
    expected.push_back("bsrw " + hex(procs[i]->position));
    expected.insert(expected.end(), cases[i].drop.begin(), cases[i].drop.end());
    expected.push_back("moveml %sp@+,%d2-%d7/%a2-%fp");
    expected.push_back("rts");
    EXPECT_EQ(m68kGlue(at, next), expected);
    EXPECT_EQ(at % 2, 0);
  }
  // On the 68k the glues follow each other without padding to 4: the
  // first is 18 bytes long.
  EXPECT_EQ(entries[1]->label.position - entries[0]->label.position, 18);
  EXPECT_EQ(entries[1]->label.position % 4, 2);
}

TEST_F(LibEntriesTest, M68kEntryTakesBsrLongForAFarProcedure) {
  use68k();
  Procedure* p = proc("far", "l", 0);
  for (int i = 0; i < 0x9000 / 4; ++i) emitWord(0x4E714E71);
  LibEntry* e = entry("far", false);
  e->argRegs[0] = {1, 5};  // A5
  putLibEntries68k();
  std::vector<std::string> glue = m68kGlue(e->label.position);
  ASSERT_EQ(glue.size(), 7u);
  EXPECT_EQ(glue[2], "movel %a5,%sp@-");
  EXPECT_EQ(glue[3], "bsrl " + hex(p->position));
}

TEST_F(LibEntriesTest, M68kGlueStartsOnAnEvenOffset) {
  use68k();
  proc("k", "", 0);
  emitByte(0);
  LibEntry* e = entry("k", false);
  putLibEntries68k();
  EXPECT_EQ(e->label.position % 2, 0);
  EXPECT_EQ(halfAt(e->label.position), 0x48E7u);
}

// A 68k procedure that folds its n arguments in order into D0, a byte
// each (argument i holding i + 1 gives 0x0102...), or, with n < 0, returns
// its A4 in D0. It ends with RTS.
Procedure* foldingProc68k(LibEntriesTest& t, const char* name, int32_t n) {
  Procedure* p = t.proc(name, std::string(static_cast<size_t>(std::max(n, 0)), 'l'), 0);
  codeState.codePtr -= 4;  // the RTS and NOP proc() put there
  if (n < 0) {
    m68MoveAnDn(2, 4, 0);
  } else {
    m68MoveqImmDn(0, 0);
    for (int32_t i = 0; i < n; ++i) {
      m68Lsd(0, 1, 2, 0, 0, 0);  // LSL.L #8,D0
      m68AddDispDn(2, 7, 4 + 4 * (n - 1 - i), 0);
    }
  }
  m68Rts();
  return p;
}

TEST_F(LibEntriesRunTest, SysvGlueOfA68kProcedureRunsItOnThe68kWithTheLibrarysGlobals) {
  qeltest::emu::MachinePpc m(qeltest::emu::PpcSystem::MorphOS);
  const uint32_t base = libraryBase(m);
  Procedure* fold = foldingProc68k(*this, "k", 3);
  Procedure* globals = foldingProc68k(*this, "g", -1);
  LibEntry* e = entry("k", true);
  LibEntry* eg = entry("g", true);
  putLibEntriesPPC();
  Label* callFold = sysvCaller(e, fold, base);
  Label* callGlobals = sysvCaller(eg, globals, base);
  load(m);
  qeltest::emu::CallResult r = m.call(at(callFold->position), {});
  ASSERT_TRUE(r.ok()) << qeltest::emu::describe(r);
  EXPECT_EQ(r.r0, 0x010203u);
  r = m.call(at(callGlobals->position), {});
  ASSERT_TRUE(r.ok()) << qeltest::emu::describe(r);
  EXPECT_EQ(r.r0, kGlobals);
}

// The 68k glue on the harness's 68k: a caller that loads the entry's
// registers and A6 and calls the glue; a procedure that folds its
// arguments in order into D0 (argument i holds i + 1) and returns its A4 in
// D1. The harness checks D3-D7, A4, A5 and A7 after the call.
TEST_F(LibEntriesRunTest, M68kGlueCallsWithTheLibrarysGlobalsAndBalancesTheStack) {
  const LibArgRegister regs[3] = {{0, 0}, {1, 1}, {0, 1}};  // D0, A1, D1
  for (int32_t n : {0, 2, 3}) {
    SCOPED_TRACE(n);
    resetCompilerState();
    use68k();
    qeltest::emu::Machine68k m;
    const uint32_t base = libraryBase(m);
    foldingProc68k(*this, "k", n);
    codeState.codePtr -= 2;
    m68MoveAnDn(2, 4, 1);  // and its A4 in D1
    m68Rts();
    LibEntry* e = entry("k", false);
    LibEntry* reserved = entry(nullptr, false);
    for (int32_t i = 0; i < n; ++i) e->argRegs[i] = regs[i];
    putLibEntries68k();
    Label* callers[2];
    for (int k = 0; k < 2; ++k) {
      callers[k] = newLabel();
      setLabelHere(callers[k]);
      for (int32_t i = 0; i < n; ++i) {
        if (regs[i].isAddress)
          m68MoveaLImmAn(i + 1, regs[i].number);
        else
          m68MoveLImmDn(i + 1, regs[i].number);
      }
      m68MoveaLImmAn(static_cast<int32_t>(base), 6);
      bsrLabel68k(k == 0 ? static_cast<Label*>(&e->label) : &reserved->label, 0);
      m68Rts();
    }
    load(m);
    qeltest::emu::CallResult r = m.call(at(callers[0]->position), {});
    ASSERT_TRUE(r.ok()) << qeltest::emu::describe(r);
    EXPECT_EQ(r.r0, n == 0 ? 0u : n == 2 ? 0x0102u : 0x010203u);
    EXPECT_EQ(r.r1, kGlobals);
    r = m.call(at(callers[1]->position), {});
    ASSERT_TRUE(r.ok()) << qeltest::emu::describe(r);
    EXPECT_EQ(r.r0, 0u);
  }
}

// ---------------------------------------------------------------- reserved slots and the function table

TEST_F(LibEntriesTest, ReservedSlotsReturnZeroAndTheTableAddressesEveryGlue) {
  // As in a compile: the entries exist from the LIBRARY statement, the
  // table follows the startup, the procedures come next and the glue last.
  LibEntry* e0 = entry("a", true);
  LibEntry* e1 = entry(nullptr, true);
  LibEntry* e2 = entry(nullptr, false);
  LibEntry* e3 = entry("b", false);
  putUsrLibTab();
  const int32_t table = static_cast<Label*>(getHLN("___usrlibtab")->ident1)->position;
  proc("a", "ll", 1);
  proc("b", "", 1);
  emitHalf(0x1234);  // whatever lies before the glue, it starts 4-aligned
  putLibEntriesPPC();
  for (LibEntry* e : {e0, e1, e2, e3}) EXPECT_EQ(e->label.position % 4, 0);
  EXPECT_EQ(wordAt(e1->label.position), 0x38600000u);      // li r3,0
  EXPECT_EQ(wordAt(e1->label.position + 4), 0x4E800020u);  // blr
  EXPECT_EQ(e2->label.position, e1->label.position + 8);
  EXPECT_EQ(disassemble(code(e2->label.position, e3->label.position), e2->label.position, false),
            (std::vector<std::string>{"moveq #0,%d0", "rts"}));
  EXPECT_EQ(e3->label.position, e2->label.position + 4);
  EXPECT_EQ(wordAt(e3->label.position), 0xFF000000u);
  patchRefs();
  const uint16_t kinds[] = {0x4AFC, 0x4AFC, 0x4EF9, 0x4EF9};
  const LibEntry* es[] = {e0, e1, e2, e3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(halfAt(table + 6 * i), kinds[i]);
    EXPECT_EQ(wordAt(table + 6 * i + 2), static_cast<uint32_t>(es[i]->label.position));
  }
  EXPECT_EQ(halfAt(table + 24), 0xFFFFu);
}

// ---------------------------------------------------------------- errors

TEST_F(LibEntriesTest, EntriesThatNoProcedureCanServeAreCompileErrors) {
  struct Case {
    std::function<void(LibEntriesTest&)> setup;
    bool sysv;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](LibEntriesTest&) {}, false, "ERROR: unknown identifier \"f\""},
      {[](LibEntriesTest&) { getHLN("f")->ident1 = newRecord<Variable>(); }, false,
       "ERROR: not suitable for entry \"f\""},
      {[](LibEntriesTest&) {
         NamedLabel* l = newRecord<NamedLabel>();
         l->name = getHLN("f")->name;
         getHLN("f")->ident1 = l;
       },
       true, "ERROR: not suitable for entry \"f\""},
      // A REAL or a 64-bit value has no 68k register to come from.
      {[](LibEntriesTest& t) { t.proc("f", "lr", 1); }, false, "ERROR: procedure is not suitable as entry \"f\""},
      {[](LibEntriesTest& t) { t.proc("f", "w", 1); }, false, "ERROR: procedure is not suitable as entry \"f\""},
      // A 68k caller gets D0 only, and so does the SysV caller of a 68k
      // procedure: a first result in a float register or a pair is lost.
      {[](LibEntriesTest& t) { t.proc("f", "l", 1)->returns.kinds[0] = codeState.kindFREG; }, false,
       "ERROR: procedure is not suitable as entry \"f\""},
      {[](LibEntriesTest& t) { t.proc("f", "l", 1)->returns.kinds[0] = opX2R; }, false,
       "ERROR: procedure is not suitable as entry \"f\""},
      {[](LibEntriesTest& t) { t.proc("f", "l", 0)->returns.kinds[0] = opX2R; }, false,
       "ERROR: procedure is not suitable as entry \"f\""},
      {[](LibEntriesTest& t) { t.proc("f", "l", 0)->returns.kinds[0] = codeState.kindFREG; }, true,
       "ERROR: procedure is not suitable as entry \"f\""},
      // The 68k register table of an entry has 14 slots.
      {[](LibEntriesTest& t) { t.proc("f", std::string(15, 'l'), 1); }, false,
       "ERROR: too many arguments for LIBRARY entry (at most 14) \"f\""},
      {[](LibEntriesTest& t) { t.proc("f", std::string(15, 'l'), 1); }, true,
       "ERROR: too many arguments for LIBRARY entry (at most 14) \"f\""},
      // D0-D7 are all the register image offers a SysV caller's arguments.
      {[](LibEntriesTest& t) { t.proc("f", std::string(9, 'l'), 0); }, true,
       "ERROR: too many arguments for a 68k procedure behind a SYSV entry (at most 8) \"f\""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    resetCompilerState();
    out.clear();
    usePPC();
    cases[i].setup(*this);
    entry("f", cases[i].sysv);
    EXPECT_EQ(glueError(putLibEntriesPPC), cases[i].message);
  }
}

TEST_F(LibEntriesTest, SysvEntriesAreRefusedOnThe68k) {
  for (const char* name : {"f", static_cast<const char*>(nullptr)}) {
    resetCompilerState();
    out.clear();
    use68k();
    if (name) proc(name, "l", 0);
    entry(name, true);
    EXPECT_EQ(glueError(putLibEntries68k), "ERROR: SYSV LIBRARY needs a PowerPC target ");
  }
}

TEST_F(LibEntriesTest, A68kProcedureBehindASysvEntryTakesEightArguments) {
  proc("f", std::string(8, 'l'), 0);
  LibEntry* e = entry("f", true);
  putLibEntriesPPC();
  EXPECT_EQ(wordAt(e->label.position + 12 + 28), 0x9142001Cu);  // stw r10,28(r2): D7
}

// ---------------------------------------------------------------- the ELF relocations of the table

TEST_F(LibEntriesTest, UnalignedTableWordsGetTheUnalignedRelocationType) {
  codeState.codeOrigin = 8;
  allocateCodeBuffer(4096);
  codeState.startupLabel = newLabel();
  setLabelHere(codeState.startupLabel);
  emitWord(0x4E800020);
  for (const char* n : {"a", "a", "a"}) entry(n, true);
  putUsrLibTab();
  proc("a", "", 1);
  putLibEntriesPPC();
  emitWord(0xFF020301);
  patchRefs();
  names.osSymbolName = "__abox__";
  std::vector<uint8_t> image = writeElfExe();
  linktest::ElfView elf(image);
  int32_t table = static_cast<Label*>(getHLN("___usrlibtab")->ident1)->position;
  std::map<uint32_t, uint32_t> types;
  for (const linktest::ElfRel& r : elf.relocs) types[r.offset] = r.type;
  EXPECT_EQ(types.at(static_cast<uint32_t>(table + 2)), 24u);   // R_PPC_UADDR32
  EXPECT_EQ(types.at(static_cast<uint32_t>(table + 8)), 1u);    // R_PPC_ADDR32
  EXPECT_EQ(types.at(static_cast<uint32_t>(table + 14)), 24u);
  std::string path = qeltest::makeTempDir("libglue-elf") + "/lib";
  qeltest::writeFile(path, std::string(image.begin(), image.end()));
  qeltest::RunResult r = linktest::binutils("powerpc-linux-gnu-readelf", {"-r", "-W", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("R_PPC_UADDR32"), std::string::npos) << r.out;

  // Debian's linker applies both types: linked at 0x10000, every table
  // word holds its glue's address there. (The file's .symtab info of 1,
  // which the format fixes, is the count of local symbols that ld wants.)
  std::vector<uint8_t> object = image;
  putBe32(object.data() + getBe32(object.data() + 32) + 40 * 4 + 28, 2);
  qeltest::writeFile(path + ".o", std::string(object.begin(), object.end()));
  r = linktest::binutils("powerpc-linux-gnu-ld", {"-o", path + ".elf", "-Ttext=0x10000", "-e", "0x10000", path + ".o"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = linktest::binutils("powerpc-linux-gnu-objcopy", {"-O", "binary", "-j", ".text", path + ".elf", path + ".bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string linked = qeltest::readFile(path + ".bin");
  for (int i = 0; i < 3; ++i) {
    const size_t at = static_cast<size_t>(table + 2 + 6 * i);
    ASSERT_LE(at + 4, linked.size());
    EXPECT_EQ(getBe32(reinterpret_cast<const uint8_t*>(linked.data()) + at),
              0x10000u + libraryState.libEntryTable[static_cast<size_t>(i)]->label.position)
        << i;
  }
}

TEST_F(LibEntriesTest, The68kKeepsOneRelocationTypeForEvenWords) {
  use68k();
  codeState.codeOrigin = 8;
  allocateCodeBuffer(4096);
  codeState.startupLabel = newLabel();
  setLabelHere(codeState.startupLabel);
  emitWord(0x4E754E75);
  entry("a", false);
  entry("a", false);
  putUsrLibTab();
  proc("a", "", 0);
  putLibEntries68k();
  emitWord(0xFF020301);
  patchRefs();
  names.osSymbolName = "__amigaos__";
  std::vector<uint8_t> image = writeElfExe();
  linktest::ElfView elf(image);
  ASSERT_EQ(elf.relocs.size(), 2u);
  for (const linktest::ElfRel& r : elf.relocs) EXPECT_EQ(r.type, 1u) << r.offset;
}

}  // namespace
