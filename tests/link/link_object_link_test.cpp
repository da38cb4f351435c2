// A LINKOBJECT compile as a user runs it, and what an outside linker makes
// of the object: Debian's powerpc-linux-gnu-ld links it with an object of
// ours (assembled by powerpc-linux-gnu-as) at fixed addresses, every
// relocated field is checked against the value its type gives, and the
// linked code runs under the harness.
//
// ld knows no MorphOS or AmigaOS4 data-relative type (201/203, 211/213):
// before linking, the test turns those pairs into the plain ADDR16_LO/HA
// pair with the small-data base taken off the addend, which is the value a
// linker of those systems puts there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "elf_view.h"
#include "emu/emu.h"
#include "emu/runtime_functions.h"
#include "support/targets.h"

namespace linktest {
namespace {

namespace fs = std::filesystem;
namespace mem = qeltest::emu::mem;
using qeltest::RunResult;

// Where the linker script puts things: the object's code first at kText,
// the small data above the harness's globals register (past the 4 KB that
// it guards), which is the small-data base every global and data pair is
// relative to.
constexpr uint32_t kText = 0x00100000;
constexpr uint32_t kSmallData = mem::globalsReg + 0x1000;
constexpr uint32_t kSdaBase = mem::globalsReg;

enum : uint32_t {
  rAddr32 = 1,
  rAddr16Lo = 4,
  rAddr16Ha = 6,
  rRel24 = 10,
  rSdaRel16 = 32,
  rRel16Lo = 250,
  rRel16Ha = 252,
};

struct Target {
  const char* word;  // on the command line
  int target;
  uint32_t dataLo, dataHa;
};
const Target kTargets[] = {
    {"MORPHOS", qel::targetMorphOS, 201, 203},
    {"AMIGAOS4", qel::targetAmigaOS4, 211, 213},
};

// A module of globals and a constant, compiled first.
const char* const kModule =
    "OPT MODULE\n"
    "EXPORT DEF modglob, modwide:WIDE\n"
    "EXPORT CONST MODC = 9\n";

// Every kind of symbol and reference: exported procedures, constants, a
// data label and globals (one under another link name), a global the
// module declares, own globals, an immediate list (a data pair), run-time
// calls, a method called through its class table (absolute code
// addresses), USES functions (with float, 64-bit and REAL arguments and
// results) and a USES label whose address and contents are taken.
const char* const kSource =
    "LINKOBJECT USES outside(a, b), outlabel,\n"
    "  mix(a, x:FLOAT, b)(FLOAT, LONG), wsum(a, w:WIDE), twofold(x:DOUBLE)(REAL)\n"
    "MODULE '*m'\n"
    "\n"
    "EXPORT DEF shared, other AS renamed, wide:WIDE, result:DOUBLE\n"
    "DEF counter, list:PTR TO LONG, half:FLOAT\n"
    "\n"
    "EXPORT CONST ANSWER = 42, NEG = -3\n"
    "\n"
    "EXPORT PROC add(a, b)\n"
    "  counter := counter + 1\n"
    "  shared := shared + a\n"
    "ENDPROC a + b\n"
    "\n"
    "EXPORT PROC twice(x) IS add(x, x)\n"
    "\n"
    "EXPORT PROC count() IS counter\n"
    "\n"
    "EXPORT PROC third()\n"
    "  list := [10, 20, 30, 40]\n"
    "ENDPROC list[2]\n"
    "\n"
    "EXPORT PROC callout(a) IS outside(a, 7) + other\n"
    "\n"
    "EXPORT PROC labeladdr() IS {outlabel}\n"
    "\n"
    "EXPORT PROC labelword() IS Long({outlabel})\n"
    "\n"
    "EXPORT PROC usemix(a, b)\n"
    "  DEF n\n"
    "  half, n := mix(a, 1.5, b)\n"
    "ENDPROC n\n"
    "\n"
    "EXPORT PROC halfbits() IS half\n"
    "\n"
    "EXPORT PROC callwsum() IS wsum(1, wide)\n"
    "\n"
    "EXPORT PROC calltwofold()\n"
    "  result := twofold(2.25)\n"
    "ENDPROC\n"
    "\n"
    "OBJECT pt\n"
    "  x, y\n"
    "ENDOBJECT\n"
    "\n"
    "PROC sum() OF pt IS self.x * 10 + self.y\n"
    "\n"
    "EXPORT PROC make(a, b)\n"
    "  DEF p:PTR TO pt\n"
    "  NEW p\n"
    "  p.x := a\n"
    "  p.y := b\n"
    "ENDPROC p.sum()\n"
    "\n"
    "EXPORT PROC modread() IS modglob + MODC\n"
    "\n"
    "EXPORT PROC modwrite(x)\n"
    "  modglob := x\n"
    "ENDPROC\n"
    "\n"
    "EXPORT PROC copylen(x)\n"
    "  DEF s[20]:STRING\n"
    "  StrCopy(s, 'abc')\n"
    "ENDPROC StrLen(s) + x\n"
    "\n"
    "EXPORT table:\n"
    "  LONG add, outlabel, 77\n";

// Ours: the USES symbols, the exported globals with initial values, and a
// caller of the object's procedures that reads its constant and its table.
const char* const kOurs = R"(
	.text
	.globl drive
drive:				# add(2, 3) + twice(10) + ANSWER + table[2]
	mflr 0
	stwu 1,-32(1)
	stw 0,36(1)
	stw 31,28(1)
	li 3,2
	li 4,3
	bl add
	mr 31,3
	li 3,10
	bl twice
	add 31,31,3
	addi 31,31,ANSWER
	lis 9,(table+8)@ha
	lwz 9,(table+8)@l(9)
	add 3,31,9
	lwz 31,28(1)
	lwz 0,36(1)
	addi 1,1,32
	mtlr 0
	blr
	.globl outside
outside:			# a * 7 + 1 for outside(a, 7)
	mullw 3,3,4
	addi 3,3,1
	blr
	.globl mix
mix:				# (x + x, a * 10 + b): r3, f1, r4 in; f1, r3 out
	fadd 1,1,1
	mulli 3,3,10
	add 3,3,4
	blr
	.globl wsum
wsum:				# a * 100 + hi * 10 + lo: r3, then the pair r5:r6
	mulli 3,3,100
	mulli 5,5,10
	add 3,3,5
	add 3,3,6
	blr
	.globl twofold
twofold:			# x + x, in f1 and out of f1
	fadd 1,1,1
	blr
	.globl outlabel
outlabel:
	.long 0x12345678
	.section .sdata,"aw"
	.globl shared
shared:	.long 100
	.globl renamed
renamed: .long 5
	.globl modglob
modglob: .long 1000
	.balign 8
	.globl wide
wide:	.long 2, 3
	.globl result
result:	.long 0, 0
)";

const char* const kScript = R"(
SECTIONS {
  . = 0x100000;
  .text : { t.o(.text) *(.text) }
  . = 0x209000;
  .sdata : { *(.sdata) . = ALIGN(16); qel_data = .; *(.ldbg) }
  .sbss : { *(.sbss) . = ALIGN(16); qel_bss = .; *(.vdbg) }
  _SDA_BASE_ = 0x208000;
}
)";

RunResult tool(const std::string& name, const std::vector<std::string>& args, const std::string& dir) {
  return qeltest::runProgram("/usr/bin/" + name, args, dir);
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::string s = qeltest::readFile(path);
  return {s.begin(), s.end()};
}

// The object with its data pairs in the plain lo/ha types, relative to the
// small-data base, for a linker that knows no target types.
std::vector<uint8_t> withPlainDataPairs(std::vector<uint8_t> image, uint32_t lo, uint32_t ha) {
  std::vector<uint8_t> copy = image;
  ElfView elf(copy);
  const ElfSection& rela = elf.section(".rela.text");
  for (uint32_t at = rela.offset; at < rela.offset + rela.size; at += 12) {
    uint8_t* entry = &image.at(at);
    uint32_t info = qel::getBe32(entry + 4);
    uint32_t type = info & 0xFF;
    if (type != lo && type != ha) continue;
    qel::putBe32(entry + 4, (info & ~0xFFu) | (type == lo ? rAddr16Lo : rAddr16Ha));
    qel::putBe32(entry + 8, qel::getBe32(entry + 8) - kSdaBase);
  }
  return image;
}

uint32_t symbolValue(const ElfView& elf, const std::string& name) {
  for (const ElfSym& s : elf.symbols)
    if (s.name == name) return s.value;
  ADD_FAILURE() << "no symbol " << name;
  return 0;
}

uint16_t lo16(uint32_t v) { return static_cast<uint16_t>(v); }
uint16_t ha16(uint32_t v) { return static_cast<uint16_t>((v + 0x8000) >> 16); }

class LinkObjectLink : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    dir = qeltest::makeTempDir("link_object");
    qeltest::writeFile(dir + "/m.e", kModule);
    qeltest::writeFile(dir + "/t.e", kSource);
    qeltest::writeFile(dir + "/ours.s", kOurs);
    qeltest::writeFile(dir + "/link.ld", kScript);
  }

  // The compile, readelf's view of its object and our object.
  void compileAndAssemble() {
    RunResult c = qeltest::runProgram(QEL_BINARY, {"m", GetParam().word, "IGNORECACHE", "QUIET", "NOWARN"}, dir);
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    c = qeltest::runProgram(QEL_BINARY, {"t", GetParam().word, "IGNORECACHE", "QUIET"}, dir);
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    ASSERT_EQ(c.out, "");
    object = fileBytes(dir + "/t.o");
    RunResult r = tool("powerpc-linux-gnu-readelf", {"-a", "-W", "t.o"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");  // no warning at all
    readelf = r.out;
    r = tool("powerpc-linux-gnu-as", {"-o", "ours.o", "ours.s"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Links t.o (its data pairs made plain) with ours.o, run-time functions at
  // the given addresses.
  void link(const std::map<std::string, uint32_t>& runtime) {
    qeltest::writeFile(dir + "/t.o", [&] {
      std::vector<uint8_t> plain = withPlainDataPairs(object, GetParam().dataLo, GetParam().dataHa);
      return std::string(plain.begin(), plain.end());
    }());
    std::vector<std::string> args = {"-T", "link.ld", "-o", "linked", "t.o", "ours.o"};
    for (const auto& [name, address] : runtime) args.push_back("--defsym=" + name + "=" + std::to_string(address));
    RunResult r = tool("powerpc-linux-gnu-ld", args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    linked = fileBytes(dir + "/linked");
  }

  std::string dir;
  std::vector<uint8_t> object, linked;
  std::string readelf;
};

// What readelf makes of the object: the sections, the symbols of every
// group and a relocation of every type, the target's own data-pair types
// among them.
TEST_P(LinkObjectLink, ObjectPassesReadelf) {
  compileAndAssemble();
  if (HasFatalFailure()) return;
  for (const char* text : {
           "Type:                              REL (Relocatable file)",
           "Machine:                           PowerPC",
           "NOTYPE  GLOBAL DEFAULT    1 add",
           "NOTYPE  GLOBAL DEFAULT    1 table",
           "0000002a     0 COMMON  GLOBAL DEFAULT  ABS ANSWER",
           "fffffffd     0 COMMON  GLOBAL DEFAULT  ABS NEG",
           "00000000     4 NOTYPE  GLOBAL DEFAULT  UND renamed",
           "00000000     4 NOTYPE  GLOBAL DEFAULT  UND modglob",
           "R_PPC_SDAREL16         00000000   modglob + 0",
           "NOTYPE  GLOBAL DEFAULT  UND StrCopy",
           "NOTYPE  GLOBAL DEFAULT  UND outlabel",
           "R_PPC_ADDR32           00000000   .text + 4",
           "R_PPC_ADDR32           00000000   outlabel + 0",
           "R_PPC_SDAREL16         00000000   shared + 0",
           "R_PPC_SDAREL16         00000000   .vdbg + 4",
           "R_PPC_REL24            00000000   outside + 0",
           "R_PPC_REL24            00000000   StrLen + 0",
           "R_PPC_REL16_LO         00000000   outlabel + 6",
           "R_PPC_REL16_HA         00000000   outlabel + a",
       })
    EXPECT_NE(readelf.find(text), std::string::npos) << text << "\n" << readelf;
  ElfView elf(object);
  std::map<uint32_t, int> types;
  for (const ElfRel& r : elf.relocs) ++types[r.type];
  EXPECT_EQ(types[GetParam().dataLo], 1);
  EXPECT_EQ(types[GetParam().dataHa], 1);
  // A run-time function that is not called and a module's global that is
  // not used have no symbol.
  EXPECT_EQ(readelf.find(" WriteF"), std::string::npos);
  EXPECT_EQ(readelf.find("modwide"), std::string::npos);
  // The four local symbols come before sh_info.
  EXPECT_EQ(elf.section(".symtab").info, 4u);
}

// Every relocated field of the linked code holds what its type gives with
// the linked addresses, and every other byte is the compiled code.
TEST_P(LinkObjectLink, LinkedCodeIsTheCompiledCodeRelocated) {
  compileAndAssemble();
  if (HasFatalFailure()) return;
  link({{"StrCopy", 0x90000}, {"StrLen", 0x90100}, {"FastNew", 0x90200}});
  if (HasFatalFailure()) return;
  ElfView obj(object);
  ElfView out(linked);
  const ElfSection& objText = obj.section(".text");
  const ElfSection& outText = out.section(".text");
  ASSERT_EQ(outText.addr, kText);
  ASSERT_GE(outText.size, objText.size);
  std::vector<uint8_t> code(object.begin() + objText.offset, object.begin() + objText.offset + objText.size);
  std::vector<uint8_t> got(linked.begin() + outText.offset, linked.begin() + outText.offset + objText.size);

  auto symbolAddress = [&](uint32_t index) -> uint32_t {
    const ElfSym& s = obj.symbols.at(index);
    switch (index) {
      case 1: return kText;
      case 2: return symbolValue(out, "qel_data");
      case 3: return symbolValue(out, "qel_bss");
      default: return symbolValue(out, s.name);
    }
  };
  std::vector<uint8_t> want = code;
  std::map<uint32_t, int> seen;
  for (const ElfRel& r : obj.relocs) {
    const uint32_t s = symbolAddress(r.symbol) + static_cast<uint32_t>(r.addend);
    const uint32_t p = kText + r.offset;
    uint8_t* field = &want.at(r.offset);
    if (r.type == GetParam().dataLo) {
      qel::putBe16(field, lo16(s - kSdaBase));  // data pairs count from the small-data base
    } else if (r.type == GetParam().dataHa) {
      qel::putBe16(field, ha16(s - kSdaBase));
    } else {
      switch (r.type) {
        case rAddr32: qel::putBe32(field, s); break;
        case rRel24: qel::putBe32(field, (qel::getBe32(field) & 0xFC000003) | ((s - p) & 0x03FFFFFC)); break;
        case rSdaRel16: qel::putBe16(field, lo16(s - kSdaBase)); break;
        case rRel16Lo: qel::putBe16(field, lo16(s - p)); break;
        case rRel16Ha: qel::putBe16(field, ha16(s - p)); break;
        default: ADD_FAILURE() << "relocation type " << r.type;
      }
    }
    ++seen[r.type];
  }
  for (uint32_t t : std::initializer_list<uint32_t>{rAddr32, rRel24, rSdaRel16, rRel16Lo, rRel16Ha,
                                                    GetParam().dataLo, GetParam().dataHa})
    EXPECT_GT(seen[t], 0) << "no relocation of type " << t;
  for (size_t i = 0; i < want.size(); i += 4)
    EXPECT_EQ(qel::getBe32(&got.at(i)), qel::getBe32(&want.at(i))) << "at object offset 0x" << std::hex << i;

  // Each exported procedure and label lies at its object offset.
  for (const ElfSym& s : obj.symbols) {
    if (s.shndx == 1 && !s.name.empty()) {
      EXPECT_EQ(symbolValue(out, s.name), kText + s.value) << s.name;
    }
  }

  // objdump shows the calls going to the symbols they name.
  RunResult d = tool("powerpc-linux-gnu-objdump", {"-d", "linked"}, dir);
  ASSERT_EQ(d.status, 0) << d.err;
  char line[80];
  for (const ElfRel& r : obj.relocs) {
    if (r.type != rRel24) continue;
    const std::string& name = obj.symbols.at(r.symbol).name;
    uint32_t target = symbolAddress(r.symbol);
    std::snprintf(line, sizeof line, "%x:\t", kText + r.offset);
    size_t at = d.out.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    std::string text = d.out.substr(at, d.out.find('\n', at) - at);
    std::snprintf(line, sizeof line, "bl      %x", target);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    if (name != "StrCopy" && name != "StrLen" && name != "FastNew") {
      EXPECT_NE(text.find("<" + name + ">"), std::string::npos) << text;
    }
  }
  std::snprintf(line, sizeof line, "%08x <add>:", symbolValue(out, "add"));
  EXPECT_NE(d.out.find(line), std::string::npos) << d.out;
}

// The linked program computes: our caller reaches the object's procedures,
// constant and table; the object reaches our functions, label and globals,
// its own globals and its list data, and the real run-time functions.
TEST_P(LinkObjectLink, LinkedCodeRunsUnderTheHarness) {
  compileAndAssemble();
  if (HasFatalFailure()) return;
  std::unique_ptr<qeltest::emu::Machine> m = qeltest::emu::makeMachine(GetParam().target);
  std::map<std::string, uint32_t> runtime = {
      {"StrCopy", qeltest::emu::loadRuntimeFunction(*m, GetParam().target, "P_STRCOPY")},
      {"StrLen", qeltest::emu::loadRuntimeFunction(*m, GetParam().target, "P_STRLEN")},
      {"FastNew", qeltest::emu::loadRuntimeFunction(*m, GetParam().target, "P_FASTNEW")},
  };
  link(runtime);
  if (HasFatalFailure()) return;
  ElfView out(linked);
  for (const ElfSection& s : out.sections) {
    if (!(s.flags & 2) || s.size == 0) continue;  // not loaded
    if (s.type == 8) {
      m->fill(s.addr, s.size, 0);
    } else {
      m->writeBytes(s.addr, std::span<const uint8_t>(linked.data() + s.offset, s.size));
    }
  }
  EXPECT_EQ(out.section(".sdata").addr, kSmallData);
  auto call = [&](const char* name, const std::vector<qeltest::emu::Arg>& args = {}) {
    qeltest::emu::CallResult r = m->call(symbolValue(out, name), args);
    EXPECT_TRUE(r.ok()) << name << ": " << qeltest::emu::describe(r);
    return r.r0;
  };
  const uint32_t shared = symbolValue(out, "shared");
  EXPECT_EQ(call("drive"), 5u + 20u + 42u + 77u);
  EXPECT_EQ(m->read32(shared), 100u + 2u + 10u);
  EXPECT_EQ(call("count"), 2u);
  EXPECT_EQ(call("add", {1, 1}), 2u);
  EXPECT_EQ(call("count"), 3u);
  EXPECT_EQ(call("third"), 30u);
  EXPECT_EQ(call("callout", {3}), 3u * 7u + 1u + 5u);
  EXPECT_EQ(call("labeladdr"), symbolValue(out, "outlabel"));
  EXPECT_EQ(call("labelword"), 0x12345678u);
  EXPECT_EQ(call("usemix", {3, 4}), 34u);
  EXPECT_EQ(call("halfbits"), 0x40400000u);  // 3.0f: 1.5 in f1, doubled, back from f1
  EXPECT_EQ(call("copylen", {4}), 7u);
  EXPECT_EQ(call("callwsum"), 123u);
  call("calltwofold");
  const uint32_t result = symbolValue(out, "result");
  EXPECT_EQ(uint64_t{m->read32(result)} << 32 | m->read32(result + 4), 0x4012000000000000u);  // 4.5
  EXPECT_EQ(call("make", {3, 4}), 34u);
  EXPECT_EQ(call("modread"), 1000u + 9u);
  call("modwrite", {-6});
  EXPECT_EQ(m->read32(symbolValue(out, "modglob")), static_cast<uint32_t>(-6));
  const uint32_t table = symbolValue(out, "table");
  EXPECT_EQ(m->read32(table), symbolValue(out, "add"));
  EXPECT_EQ(m->read32(table + 4), symbolValue(out, "outlabel"));
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkObjectLink, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.word); });

}  // namespace
}  // namespace linktest
