// The 68k initialisation routines: their words against GNU as, and the
// memory image they leave on a cleared data block under the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/run_fixture.h"
#include "m68k/encoder.h"
#include "m68k/gnu_as.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

using qeltest::assemble68k;

qel::Variable* global(const char* name) { return static_cast<qel::Variable*>(qel::getHLN(name)->ident1); }

// Compiles without procedures to run; the routine runs on its own.
void compileAndInit(Program& p, const std::string& source, std::function<void()> generate = {}) {
  CompileOptions o;
  o.generate = generate ? generate : [] {};
  ASSERT_TRUE(p.compile(source, o)) << p.messages;
  ASSERT_TRUE(p.runInit()) << p.messages;
}

// ADDA.L #g,A0 as the encoder shortens it.
std::vector<std::string> advance(int32_t g) {
  if (g == 0) return {};
  if (g <= 8) return {"addq.l #" + std::to_string(g) + ",%a0"};
  if (g <= 32767) return {"lea " + std::to_string(g) + "(%a0),%a0"};
  return {"adda.l #" + std::to_string(g) + ",%a0"};
}

std::vector<std::string> head(int32_t g) {
  std::vector<std::string> h = {"movea.l 4(%a7),%a0", "lea 512(%a0),%a0", "movea.l %a0,%a4"};
  std::vector<std::string> a = advance(g);
  h.insert(h.end(), a.begin(), a.end());
  return h;
}

bool contains(const std::vector<uint16_t>& words, const std::vector<std::string>& lines) {
  std::vector<uint16_t> seq = assemble68k(lines);
  return !seq.empty() && std::search(words.begin(), words.end(), seq.begin(), seq.end()) != words.end();
}

std::vector<uint16_t> initHalves(const Program& p) { return p.halves(p.initOffset(), p.initEnd()); }

TEST(Init68k, RoutineOfAProgramWithoutGlobalValues) {
  Program p(qel::targetAmigaOS);
  compileAndInit(p, "DEF g\n");
  std::vector<std::string> want = head(p.globalDataSize());
  want.insert(want.end(), {"move.l %a0,%d0", "rts"});
  EXPECT_EQ(initHalves(p), assemble68k(want));
}

TEST(Init68k, RoutineOfOneStringGlobal) {
  Program p(qel::targetAmigaOS);
  // (Not at offset 0, the last one's: GNU as makes 0(%a4) (%a4).)
  compileAndInit(p, "DEF s[20]:STRING, pad\n");
  int32_t g = p.globalDataSize();
  std::vector<std::string> want = head(g);
  want.insert(want.end(), {"addq.l #4,%a0", "move.l #0x140000,(%a0)+", "clr.l (%a0)",
                           "move.l %a0," + std::to_string(p.globalOffset("s")) + "(%a4)", "lea 24(%a0),%a0",
                           "move.l %a0,%d0", "rts"});
  EXPECT_EQ(initHalves(p), assemble68k(want));
  EXPECT_EQ(p.globalArrayBytes(), 32);
  uint32_t s = p.global("s");
  EXPECT_EQ(s, p.a4() + static_cast<uint32_t>(g) + 8);
  EXPECT_EQ(p.machine().read32(s - 4), 20u << 16);
  EXPECT_EQ(p.machine().read32(s - 8), 0u);
  EXPECT_EQ(p.machine().read32(s), 0u);
  // D0: the end of the used block.
  EXPECT_EQ(p.initResult().r0, p.a4() + static_cast<uint32_t>(g) + 32);
}

TEST(Init68k, ScalarGlobals) {
  Program p(qel::targetAmigaOS);
  compileAndInit(p, "DEF a = 0, b, c = -7, d = $12345678, e = 1000, z\n");
  EXPECT_EQ(p.global("a"), 0u);
  EXPECT_EQ(p.global("b"), 0u);
  EXPECT_EQ(p.global("c"), static_cast<uint32_t>(-7));
  EXPECT_EQ(p.global("d"), 0x12345678u);
  EXPECT_EQ(p.global("e"), 1000u);
  std::vector<uint16_t> w = initHalves(p);
  EXPECT_TRUE(contains(w, {"suba.l %a1,%a1", "move.l %a1," + std::to_string(p.globalOffset("a")) + "(%a4)"}));
  EXPECT_TRUE(contains(w, {"movea.w #1000,%a1", "move.l %a1," + std::to_string(p.globalOffset("e")) + "(%a4)"}))
      << p.listing(p.initOffset(), p.initEnd());
  EXPECT_TRUE(contains(w, {"movea.l #0x12345678,%a1"}));
  // b has no value and no store.
  EXPECT_FALSE(contains(w, {"move.l %a1," + std::to_string(p.globalOffset("b")) + "(%a4)"}));
}

// 8-byte globals: a float from its single-precision bits, an integer
// sign-extended to 64 bits.
TEST(Init68k, WideAndFloatGlobals) {
  Program p(qel::targetAmigaOS);
  compileAndInit(p, "DEF w:WIDE, v:WIDE, x:DOUBLE\n", [] {
    global("w")->initKind = 7;
    global("w")->init = -2;
    global("v")->initKind = 7;
    global("v")->init = 5;
    global("x")->initKind = 7;
    global("x")->init = 0x40490FDB;  // pi as a single
  });
  uint32_t w = p.globalAddress("w");
  EXPECT_EQ(p.machine().read32(w), 0xFFFFFFFFu);
  EXPECT_EQ(p.machine().read32(w + 4), static_cast<uint32_t>(-2));
  uint32_t v = p.globalAddress("v");
  EXPECT_EQ(p.machine().read32(v), 0u);
  EXPECT_EQ(p.machine().read32(v + 4), 5u);
  uint32_t x = p.globalAddress("x");
  EXPECT_EQ(p.machine().read32(x), 0x400921FBu);
  EXPECT_EQ(p.machine().read32(x + 4), 0x60000000u);
  EXPECT_TRUE(contains(initHalves(p), {"pea 5.w", "clr.l -(%a7)", "fmove.d (%a7)+,%fp0",
                                        "fmove.d %fp0," + std::to_string(p.globalOffset("v")) + "(%a4)"}));
}

struct Claim {
  uint32_t address;
  uint32_t bytes;
};

// Every array global's storage, in address order: contiguous from the
// end of the globals, each exactly as large as it claims. STRINGs and
// LISTs have a link longword and the header in front.
TEST(Init68k, ArraysStringsAndListsAreCarvedInSequence) {
  Program p(qel::targetAmigaOS);
  compileAndInit(p,
                 "DEF s3[3]:STRING, s4[4]:STRING, big[32767]:STRING, l[10]:LIST, "
                 "b[5]:ARRAY OF CHAR, i[3]:ARRAY OF INT, q[2]:ARRAY OF LONG, d[3]:ARRAY OF DOUBLE, n = 9\n");
  struct Want {
    const char* name;
    uint32_t header;  // 0: no header
    uint32_t bytes;   // including link and header
  };
  const Want want[] = {{"s3", 3u << 16, 12},  {"s4", 4u << 16, 16}, {"big", 32767u << 16, 8 + 32768},
                       {"l", 10u << 16, 48},  {"b", 0, 8},          {"i", 0, 8},
                       {"q", 0, 8},           {"d", 0, 24}};
  std::vector<Claim> claims;
  uint32_t total = 0;
  for (const Want& w : want) {
    uint32_t a = p.global(w.name);
    claims.push_back({w.header ? a - 8 : a, w.bytes});
    if (w.header) {
      EXPECT_EQ(p.machine().read32(a - 4), w.header) << w.name;
      EXPECT_EQ(p.machine().read32(a - 8), 0u) << w.name;
    }
    total += w.bytes;
  }
  std::sort(claims.begin(), claims.end(), [](const Claim& x, const Claim& y) { return x.address < y.address; });
  uint32_t at = p.a4() + static_cast<uint32_t>(p.globalDataSize());
  for (const Claim& c : claims) {
    EXPECT_EQ(c.address, at);
    at += c.bytes;
  }
  EXPECT_EQ(static_cast<uint32_t>(p.globalArrayBytes()), total);
  EXPECT_EQ(p.global("n"), 9u);
  // STRING[32767] advances by 32768: beyond LEA's reach.
  EXPECT_TRUE(contains(initHalves(p), {"adda.l #32768,%a0"}));
}

// Static data: zero longwords are stepped over, the others stored.
TEST(Init68k, StaticDataWords) {
  Program p(qel::targetAmigaOS);
  const std::vector<uint32_t> data = {5, 0, 0xFFFFFFFF, 0, 0, 0x12345678, 8, 0x80000000};
  compileAndInit(p, "DEF g = 77\n", [&data] {
    qel::parseState.dataBufSize = static_cast<int32_t>(4 * data.size());
    qel::codeState.dataBuf.assign(4 * data.size(), 0);
    for (size_t i = 0; i < data.size(); ++i) qel::putBe32(qel::codeState.dataBuf.data() + 4 * i, data[i]);
  });
  ASSERT_EQ(p.staticSize(), 4u * data.size());
  for (size_t i = 0; i < data.size(); ++i)
    EXPECT_EQ(p.machine().read32(p.blockStart() + 4 * static_cast<uint32_t>(i)), data[i]) << "word " << i;
  EXPECT_EQ(p.global("g"), 77u);
  EXPECT_TRUE(contains(initHalves(p),
                       {"movea.l 4(%a7),%a0", "move.l #5,(%a0)+", "addq.l #4,%a0", "move.l #-1,(%a0)+",
                        "addq.l #4,%a0", "addq.l #4,%a0", "move.l #0x12345678,(%a0)+", "move.l #8,(%a0)+",
                        "move.l #0x80000000,(%a0)+", "lea 512(%a0),%a0"}));
}

// An array of objects with methods gets storage without table words.
TEST(Init68k, ArrayOfObjectsWithMethodsWarns) {
  Program p(qel::targetAmigaOS);
  compileAndInit(p, "OBJECT m\n  x\nENDOBJECT\nPROC one() OF m IS 1\nDEF a[3]:ARRAY OF m\n");
  EXPECT_EQ(p.warnings, "Warning: methods will not be installed for global \"a\"\n");
  EXPECT_EQ(p.globalArrayBytes(), 12);
}

qel::LoadedModule* addModule(int16_t cpu, uint32_t initAt, const std::vector<uint32_t>& globInit,
                             int16_t headerSize = qel::moduleHeaderSize) {
  qel::ModuleBuilder b;
  b.cpu = cpu;
  b.headerSize = headerSize;
  for (uint32_t w : globInit) b.addGlobInit(w);
  b.code.assign(static_cast<size_t>(initAt) + 16, 0);
  b.setInitCode(0, initAt);
  qel::LoadedModule* m = qel::newLoadedModule("qelmodules:test.m", b.build());
  qel::moduleState.moduleList.push_back(m);
  qel::moduleState.staticDataBase += static_cast<int32_t>(4 * globInit.size());
  return m;
}

// A loaded module's global-init table comes first in the static data, and
// the program's routine calls the module's own routine with BSR.L.
TEST(Init68k, ModulesStaticDataAndInitialisationCalls) {
  Program p(qel::targetAmigaOS);
  int32_t moduleRoutine = 0;
  compileAndInit(p, "DEF g, h = 3\n", [&moduleRoutine] {
    // The module's routine, where the linker would have placed it.
    moduleRoutine = qel::codeOffset();
    qel::m68MoveLImmDisp(0x12340000, 4, global("g")->offset);
    qel::m68Rts();
    addModule(qel::cpu68k, static_cast<uint32_t>(moduleRoutine), {0x11, 0, 0x20000, 0xFFFFFFFF});
  });
  EXPECT_EQ(p.staticSize(), 16u);
  EXPECT_EQ(p.machine().read32(p.blockStart()), 0x11u);
  EXPECT_EQ(p.machine().read32(p.blockStart() + 4), 0u);
  EXPECT_EQ(p.machine().read32(p.blockStart() + 8), 0x20000u);
  EXPECT_EQ(p.machine().read32(p.blockStart() + 12), 0xFFFFFFFFu);
  EXPECT_EQ(p.global("g"), 0x12340000u);
  EXPECT_EQ(p.global("h"), 3u);
  std::vector<uint16_t> w = initHalves(p);
  auto bsr = std::find(w.begin(), w.end(), 0x61FF);
  ASSERT_NE(bsr, w.end());
  int32_t site = p.initOffset() + 2 * static_cast<int32_t>(bsr - w.begin()) + 2;
  EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(bsr[1]) << 16 | bsr[2]), moduleRoutine - site);
}

// A module of the older header (below 160 bytes) has no routine to call,
// whatever its sections say; its static data still comes first.
TEST(Init68k, ModuleWithAShortHeaderIsNotCalled) {
  Program p(qel::targetAmigaOS);
  compileAndInit(p, "DEF g\n", [] { addModule(qel::cpuPPC, 0, {7}, 100); });
  EXPECT_EQ(p.machine().read32(p.blockStart()), 7u);
  std::vector<uint16_t> w = initHalves(p);
  EXPECT_EQ(std::find(w.begin(), w.end(), 0x61FF), w.end()) << p.listing(p.initOffset(), p.initEnd());
}

TEST(Init68k, ModuleInitCodeOfAnotherCpu) {
  Program p(qel::targetAmigaOS);
  CompileOptions o;
  o.generate = [] { addModule(qel::cpuPPC, 0, {}); };
  EXPECT_FALSE(p.compile("DEF g\n", o));
  EXPECT_EQ(p.report(), "ERROR: init code cpu mismatch for module \"qelmodules:test.m\"") << p.messages;
}

TEST(Init68k, ModuleRoutineEndsInRtsAndRecordsItsStores) {
  Program p(qel::targetAmigaOS);
  CompileOptions o;
  o.generate = [] {};
  ASSERT_TRUE(p.compile("OPT MODULE\nDEF a = 5, s[10]:STRING\n", o)) << p.messages;
  std::vector<uint16_t> w = initHalves(p);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), 0x4E75);
  EXPECT_NE(w.front(), 0x206F);  // no MOVEA.L 4(A7),A0: A0 comes set
  EXPECT_TRUE(contains(w, {"addq.l #4,%a0", "move.l #0xa0000,(%a0)+", "clr.l (%a0)"}));
  struct {
    const char* name;
    uint16_t op;  // MOVE.L An,d16(A4)
  } stores[] = {{"a", 0x2949}, {"s", 0x2948}};
  for (const auto& st : stores) {
    qel::Variable* v = global(st.name);
    ASSERT_TRUE(v->moduleGlobal) << st.name;
    ASSERT_NE(v->refs, nullptr) << st.name;
    int32_t site = v->refs->site;
    EXPECT_GE(site, p.initOffset() + 2);
    EXPECT_LT(site, p.initEnd());
    EXPECT_EQ(p.halves(site - 2, site)[0], st.op) << st.name;
    EXPECT_EQ(p.halves(site, site + 2)[0], 0u) << st.name;
  }
}

}  // namespace
}  // namespace qeltest::cg
