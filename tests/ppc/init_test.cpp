// The initialisation routines: their words against GNU as, and the memory
// image they leave on a cleared data block under the harness, on both
// PowerPC targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/run_fixture.h"
#include "modules/modules.h"
#include "ppc/encoder.h"
#include "parser/records.h"
#include "ppc/gnu_as.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qeltest::cg {
namespace {

class InitTest : public ::testing::TestWithParam<int> {};

qel::Variable* global(const char* name) { return static_cast<qel::Variable*>(qel::getHLN(name)->ident1); }

// Compiles without procedures to run; the routine runs on its own.
void compileAndInit(Program& p, const std::string& source, std::function<void()> generate = {}) {
  CompileOptions o;
  o.generate = generate ? generate : [] {};
  ASSERT_TRUE(p.compile(source, o)) << p.messages;
  ASSERT_TRUE(p.runInit()) << p.messages;
}

std::vector<std::string> prologue() {
  return {"mflr 12", "li 4,-1", "li 5,1", "li 6,2", "li 7,3", "li 8,4", "li 9,8"};
}

// The whole routine of a program with one STRING[10] and nothing else.
TEST_P(InitTest, RoutineOfOneStringGlobal) {
  Program p(GetParam());
  compileAndInit(p, "DEF s[10]:STRING\n");
  int32_t g = p.globalDataSize();
  std::vector<std::string> want = prologue();
  std::vector<std::string> rest = {"addi 3,3,0", "addi 3,3,0x200", "mr 13,3", "addi 3,3," + std::to_string(g),
                                   "lis 0,10", "stw 0,0(3)", "addi 3,3,4",
                                   "stw 3," + std::to_string(p.globalOffset("s")) + "(13)", "addi 3,3,12",
                                   "mtlr 12", "blr"};
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(p.initWords(), assemblePpc(want));
  EXPECT_EQ(p.globalArrayBytes(), 16);
  uint32_t s = p.global("s");
  EXPECT_EQ(s, p.r13() + static_cast<uint32_t>(g) + 4);
  EXPECT_EQ(p.machine().read32(s - 4), 10u << 16);
}

// Scalars: a LONG initialised with 0 still gets its store; one without a
// value gets nothing; 8-byte globals go through the two scratch words.
TEST_P(InitTest, ScalarGlobals) {
  Program p(GetParam());
  compileAndInit(p, "DEF a = 0, b, c = -7, d = $12345678, e = $50000\n");
  EXPECT_EQ(p.global("a"), 0u);
  EXPECT_EQ(p.global("b"), 0u);
  EXPECT_EQ(p.global("c"), static_cast<uint32_t>(-7));
  EXPECT_EQ(p.global("d"), 0x12345678u);
  EXPECT_EQ(p.global("e"), 0x50000u);
  std::vector<uint32_t> w = p.initWords();
  std::vector<uint32_t> zero = assemblePpc({"li 10,0", "stw 10," + std::to_string(p.globalOffset("a")) + "(13)"});
  EXPECT_NE(std::search(w.begin(), w.end(), zero.begin(), zero.end()), w.end());
  // 13 words of prologue, frame and tail; two per scalar, three for d and
  // e (addi and addis).
  EXPECT_EQ(w.size(), 7u + 4u + 2u + 2 + 2 + 3 + 3);
}

TEST_P(InitTest, WideAndFloatGlobals) {
  Program p(GetParam());
  compileAndInit(p, "DEF w:WIDE, r:REAL, x:DOUBLE\n", [] {
    global("w")->initKind = 7;
    global("w")->init = -5;
    global("r")->initKind = 7;
    global("r")->init = 0x3FC00000;  // 1.5f
    global("x")->initKind = 7;
    global("x")->init = 0x40490FDB;  // pi as a single
  });
  uint32_t w = p.globalAddress("w");
  EXPECT_EQ(p.machine().read32(w), 0xFFFFFFFFu);
  EXPECT_EQ(p.machine().read32(w + 4), static_cast<uint32_t>(-5));
  uint32_t r = p.globalAddress("r");
  EXPECT_EQ(p.machine().read32(r), 0x3FF80000u);  // 1.5 as a double
  EXPECT_EQ(p.machine().read32(r + 4), 0u);
  uint32_t x = p.globalAddress("x");
  EXPECT_EQ(p.machine().read32(x), 0x400921FBu);
  EXPECT_EQ(p.machine().read32(x + 4), 0x60000000u);
}

// Initialised 1- and 2-byte globals are stored with their own width.
TEST_P(InitTest, ByteAndHalfGlobalsAreStored) {
  Program p(GetParam());
  compileAndInit(p, "DEF a = 1, b = 2, c = 3\n", [] {
    global("a")->type.size = 1;
    global("a")->init = 0x7F;
    global("b")->type.size = 2;
    global("b")->init = -2;
    global("c")->init = 0x11223344;
  });
  EXPECT_EQ(p.machine().read8(p.globalAddress("a")), 0x7Fu);
  EXPECT_EQ(p.machine().read16(p.globalAddress("b")), 0xFFFEu);
  EXPECT_EQ(p.global("c"), 0x11223344u);
  // Nothing beyond the small ones' widths.
  EXPECT_EQ(p.machine().read8(p.globalAddress("a") + 1), 0u);
  EXPECT_EQ(p.machine().read16(p.globalAddress("b") + 2), 0u);
}

struct Claim {
  uint32_t address;
  uint32_t header;  // 0: no header word
  uint32_t bytes;
};

// Every array global's storage, in address order: contiguous from the
// end of the globals, each exactly as large as it claims.
TEST_P(InitTest, ArraysStringsAndListsAreCarvedInSequence) {
  Program p(GetParam());
  compileAndInit(p,
                 "DEF s3[3]:STRING, s4[4]:STRING, big[32767]:STRING, l[10]:LIST, "
                 "b[5]:ARRAY OF CHAR, i[3]:ARRAY OF INT, q[2]:ARRAY OF LONG, d[3]:ARRAY OF DOUBLE, n = 9\n");
  struct Want {
    const char* name;
    uint32_t header;
    uint32_t bytes;  // including the header
  };
  const Want want[] = {{"s3", 3u << 16, 8},     {"s4", 4u << 16, 12}, {"big", 32767u << 16, 4 + 32768},
                       {"l", 10u << 16, 44},    {"b", 0, 8},          {"i", 0, 8},
                       {"q", 0, 8},             {"d", 0, 24}};
  std::vector<Claim> claims;
  uint32_t total = 0;
  for (const Want& w : want) {
    uint32_t a = p.global(w.name);
    claims.push_back({w.header ? a - 4 : a, w.header, w.bytes});
    if (w.header) {
      EXPECT_EQ(p.machine().read32(a - 4), w.header) << w.name;
    }
    total += w.bytes;
  }
  std::sort(claims.begin(), claims.end(), [](const Claim& x, const Claim& y) { return x.address < y.address; });
  uint32_t at = p.r13() + static_cast<uint32_t>(p.globalDataSize());
  for (const Claim& c : claims) {
    EXPECT_EQ(c.address, at);
    at += c.bytes;
  }
  EXPECT_EQ(static_cast<uint32_t>(p.globalArrayBytes()), total);
  EXPECT_EQ(p.global("n"), 9u);
  // STRING[32767] advances by 32768: addi and addis.
  std::vector<uint32_t> w = p.initWords();
  std::vector<uint32_t> step = assemblePpc({"addi 3,3,-32768", "addis 3,3,1"});
  EXPECT_NE(std::search(w.begin(), w.end(), step.begin(), step.end()), w.end());
}

// 8192 words of static data: every word at its place across the 0x7ffc
// advances; the frequent values come from r4-r9 and the others through
// r10 in the forms the edge cases name.
TEST_P(InitTest, StaticDataOfEightThousandWords) {
  Program p(GetParam());
  std::vector<uint32_t> data(8192);
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t pattern[] = {0, 0xFFFFFFFF, 1, 2, 3, 4, 8, 0x50000, 0x50001, 0x8000, 0x7FFF, 0x80000000,
                                static_cast<uint32_t>(i * 2654435761u)};
    data[i] = pattern[i % std::size(pattern)];
  }
  compileAndInit(p, "DEF g = 77\n", [&data] {
    // The routine needs up to three words per data word; the source alone
    // would not size the buffer for that.
    qel::allocateCodeBuffer(size_t{1} << 20);
    qel::parseState.dataBufSize = static_cast<int32_t>(4 * data.size());
    qel::codeState.dataBuf.assign(4 * data.size(), 0);
    for (size_t i = 0; i < data.size(); ++i) {
      uint8_t* b = qel::codeState.dataBuf.data() + 4 * i;
      b[0] = static_cast<uint8_t>(data[i] >> 24), b[1] = static_cast<uint8_t>(data[i] >> 16);
      b[2] = static_cast<uint8_t>(data[i] >> 8), b[3] = static_cast<uint8_t>(data[i]);
    }
  });
  ASSERT_EQ(p.staticSize(), 4u * data.size());
  for (size_t i = 0; i < data.size(); ++i)
    ASSERT_EQ(p.machine().read32(p.blockStart() + 4 * static_cast<uint32_t>(i)), data[i]) << "word " << i;
  // r13 lands behind the static data and the run-time variables.
  EXPECT_EQ(p.global("g"), 77u);
  std::vector<uint32_t> w = p.initWords();
  auto has = [&w](const std::vector<std::string>& lines) {
    std::vector<uint32_t> seq = assemblePpc(lines);
    return std::search(w.begin(), w.end(), seq.begin(), seq.end()) != w.end();
  };
  EXPECT_TRUE(has({"lis 10,5", "stw 10,28(3)"}));
  EXPECT_TRUE(has({"li 10,1", "addis 10,10,5", "stw 10,32(3)"}));
  EXPECT_TRUE(has({"li 10,-32768", "addis 10,10,1", "stw 10,36(3)"}));
  EXPECT_TRUE(has({"stw 4,4(3)", "stw 5,8(3)", "stw 6,12(3)", "stw 7,16(3)", "stw 8,20(3)", "stw 9,24(3)"}));
  // Word 8190 is the last one below 0x7ffc; word 8191 is at 0 again.
  EXPECT_EQ(std::count(w.begin(), w.end(), assemblePpc({"addi 3,3,0x7ffc"})[0]), 1);
  // The last word lies at 0 behind the advance: addi r3,r3,4 ends them.
  EXPECT_TRUE(has({"addi 3,3,4", "addi 3,3,0x200", "mr 13,3"}));
}

// An array of objects with methods gets storage without its table words.
TEST_P(InitTest, ArrayOfObjectsWithMethodsWarns) {
  Program p(GetParam());
  compileAndInit(p, "OBJECT m\n  x\nENDOBJECT\nPROC one() OF m IS 1\nDEF a[3]:ARRAY OF m\n");
  EXPECT_EQ(p.warnings, "Warning: methods will not be installed for global \"a\"\n");
  EXPECT_EQ(p.globalArrayBytes(), 12);
}

// A global area beyond the signed 16-bit range of one addi.
TEST_P(InitTest, LargeGlobalAreaIsSkippedWithAddis) {
  Program p(GetParam());
  compileAndInit(p, "DEF s[3]:STRING\n", [] { qel::codeState.globalDataSize = 40000; });
  EXPECT_EQ(p.global("s"), p.r13() + 40000 + 4);
}

// Array storage of 16 MiB and more is carved at its full size.
TEST_P(InitTest, SixteenMebibyteArrayIsNotCut) {
  Program p(GetParam());
  compileAndInit(p, "OBJECT block\n  w[1024]:ARRAY OF LONG\nENDOBJECT\nDEF big[4096]:ARRAY OF block, s[3]:STRING\n");
  uint32_t big = p.global("big"), s = p.global("s");
  const uint32_t mib16 = 16u << 20;
  if (s > big) {
    EXPECT_EQ(s - 4, big + mib16);
  } else {
    EXPECT_EQ(big, s + 4);
  }
  EXPECT_EQ(static_cast<uint32_t>(p.globalArrayBytes()), mib16 + 8);
}

// A loaded module's global-init table comes first in the static data, and
// the program's routine calls the module's own routine.
qel::LoadedModule* addModule(int16_t cpu, uint32_t initAt, const std::vector<uint32_t>& globInit) {
  qel::ModuleBuilder b;
  b.cpu = cpu;
  for (uint32_t w : globInit) b.addGlobInit(w);
  b.code.assign(static_cast<size_t>(initAt) + 16, 0);
  b.setInitCode(0, initAt);
  qel::LoadedModule* m = qel::newLoadedModule("qelmodules:test.m", b.build());
  qel::moduleState.moduleList.push_back(m);
  qel::moduleState.staticDataBase += static_cast<int32_t>(4 * globInit.size());
  return m;
}

TEST_P(InitTest, ModulesStaticDataAndInitialisationCalls) {
  Program p(GetParam());
  compileAndInit(p, "DEF g, h = 3\n", [] {
    // The module's routine, where the linker would have placed it.
    int32_t at = qel::codeOffset();
    qel::ppcAddis(10, 0, 0x1234);
    qel::ppcStw(10, 13, global("g")->offset);
    qel::ppcBclr(20, 0, 0);
    addModule(qel::cpuPPC, static_cast<uint32_t>(at), {0x11, 0, 0x20000, 0xFFFFFFFF});
  });
  EXPECT_EQ(p.staticSize(), 16u);
  EXPECT_EQ(p.machine().read32(p.blockStart()), 0x11u);
  EXPECT_EQ(p.machine().read32(p.blockStart() + 4), 0u);
  EXPECT_EQ(p.machine().read32(p.blockStart() + 8), 0x20000u);
  EXPECT_EQ(p.machine().read32(p.blockStart() + 12), 0xFFFFFFFFu);
  EXPECT_EQ(p.global("g"), 0x12340000u);
  EXPECT_EQ(p.global("h"), 3u);
}

TEST_P(InitTest, ModuleInitCodeOfAnotherCpu) {
  Program p(GetParam());
  CompileOptions o;
  o.generate = [] { addModule(qel::cpu68k, 0, {}); };
  EXPECT_FALSE(p.compile("DEF g\n", o));
  EXPECT_EQ(p.report(), "ERROR: init code cpu mismatch for module \"qelmodules:test.m\"") << p.messages;
}

TEST_P(InitTest, ModuleRoutineEndsInBlrWithoutFrame) {
  Program p(GetParam());
  CompileOptions o;
  o.generate = [] {};
  ASSERT_TRUE(p.compile("OPT MODULE\nDEF a = 5, s[10]:STRING\n", o)) << p.messages;
  std::vector<uint32_t> w = p.initWords();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), assemblePpc({"blr"})[0]);
  EXPECT_NE(w.front(), assemblePpc({"mflr 12"})[0]);
  // A module's globals are stored through recorded sites: li r10,5 and a
  // store into r13, the STRING's header and its address.
  std::vector<uint32_t> header = assemblePpc({"lis 0,10", "stw 0,0(3)", "addi 3,3,4"});
  EXPECT_NE(std::search(w.begin(), w.end(), header.begin(), header.end()), w.end());
  for (const char* name : {"a", "s"}) {
    qel::Variable* v = global(name);
    ASSERT_TRUE(v->moduleGlobal) << name;
    ASSERT_NE(v->refs, nullptr) << name;
    // The site is the displacement field of a store into r13 inside the routine.
    int32_t site = v->refs->site;
    EXPECT_GE(site, p.initOffset() + 2);
    EXPECT_LT(site, p.initEnd());
    uint32_t word = p.words(site - 2, site + 2)[0];
    EXPECT_EQ(word & 0xFC1F0000u, 0x900D0000u) << std::hex << word;  // stw rS,d(r13)
  }
}

INSTANTIATE_TEST_SUITE_P(Ppc, InitTest, ::testing::ValuesIn(kPpcTargets),
                         [](const ::testing::TestParamInfo<int>& i) { return ppcTargetName(i.param); });

}  // namespace
}  // namespace qeltest::cg
