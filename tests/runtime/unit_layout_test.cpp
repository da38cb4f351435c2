// The three run-time units as hunk objects: their layout, their entry
// tables, scanadosobject, and the packer's refusal of relocations.
#include <gtest/gtest.h>

#include "support/reports.h"

#include <set>
#include <string>

#include "common/subprocess.h"
#include "emu/runtime_functions.h"
#include "runtime/runtime_units.h"
#include "support/bigendian.h"
#include "support/exception_id.h"

namespace qeltest::emu {
namespace {

using qel::getBe32;

// One body checks all three units, so the loops below put the target number into the failure trace
// or message.
const int allTargets[] = {qel::targetAmigaOS, qel::targetAmigaOS4, qel::targetMorphOS};

// The code opens with a table of n + 1 offsets, one for each slot and a closing one for the end of
// the last function.
TEST(RuntimeUnit, ScanFindsTheEntryTableAtTheStartOfTheCode) {
  for (int target : allTargets) {
    SCOPED_TRACE(target);
    UnitView v = unitView(target);
    int n = target == qel::targetAmigaOS ? 153 : 110;
    ASSERT_EQ(v.slots, n);
    // The first function follows the table at once, so the first offset is the table's size: (153
    // + 1) * 4 = 616 and (110 + 1) * 4 = 444.
    EXPECT_EQ(getBe32(v.code.data()), target == qel::targetAmigaOS ? 616u : 444u);
    // Equal neighbours are allowed, since a slot without code takes no bytes. The last pass
    // compares with offset(n), the closing entry.
    for (int i = 0; i < n; ++i) EXPECT_LE(v.offset(i), v.offset(i + 1)) << "slot " << i;
    EXPECT_LE(v.offset(n), v.code.size());
    EXPECT_EQ(v.code.size() % 4, 0u);
    if (target != qel::targetAmigaOS) {
      // These slots exist but hold no code of their own. Slot 96 shares its offset with P_STRINGF,
      // as the next test checks by symbol.
      EXPECT_EQ(v.function(96).size(), 0u);
      EXPECT_EQ(v.function(104).size(), 0u);
      // PowerPC instructions are four bytes long and aligned, so each offset, the closing one
      // included, must be a multiple of four. On the 68k only the total size has to be.
      for (int i = 0; i <= n; ++i) EXPECT_EQ(v.offset(i) % 4, 0u) << "slot " << i;
    }
  }
}

// Walks a unit word by word and checks the order and content of its hunks.
TEST(RuntimeUnit, HunksFollowTheUnitLayout) {
  for (int target : allTargets) {
    SCOPED_TRACE(target);
    bool ppc = target != qel::targetAmigaOS;
    std::span<const uint8_t> unit = qel::runtimeUnit(target);
    UnitView v = unitView(target);
    size_t at = 0;
    // Reads the next big-endian long and moves on. Behind the end it records a failure and gives
    // 0, so a truncated unit is not read past its bytes.
    auto word = [&]() {
      EXPECT_LE(at + 4, unit.size());
      uint32_t w = at + 4 <= unit.size() ? getBe32(unit.data() + at) : 0;
      at += 4;
      return w;
    };
    EXPECT_EQ(word(), 999u);
    EXPECT_EQ(word(), 0u);
    EXPECT_EQ(word(), 1000u);
    // Lengths count longs, not bytes: ".text" padded to eight bytes is 2, "TEXT" is 1.
    EXPECT_EQ(word(), ppc ? 2u : 1u);
    std::string name(reinterpret_cast<const char*>(unit.data() + at), ppc ? 8 : 4);
    // The explicit length 8 keeps the three padding zeros; without it the string would end after
    // ".text" and the comparison would fail.
    EXPECT_EQ(name, ppc ? std::string(".text\0\0\0", 8) : std::string("TEXT"));
    at += name.size();
    EXPECT_EQ(word(), 1001u);
    EXPECT_EQ(word() * 4, v.code.size());
    // Compares addresses, not bytes: the view must point into the unit itself and at this very
    // hunk.
    EXPECT_EQ(unit.data() + at, v.code.data());
    at += v.code.size();
    EXPECT_EQ(word(), 1004u);
    uint32_t count = word();
    // The closing offset is relocated like the others, hence slots + 1 entries. They lie at bytes
    // 0, 4, 8 and so on, and a count of zero then ends the block.
    EXPECT_EQ(count, static_cast<uint32_t>(v.slots + 1));
    EXPECT_EQ(word(), 0u);  // hunk 0
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(word(), 4 * i);
    EXPECT_EQ(word(), 0u);
    if (ppc) {
      EXPECT_EQ(word(), 1008u);
      std::map<std::string, uint32_t> symbols;
      // A symbol is a length in longs, the padded name and a value; a length of 0 ends the block.
      // The bound on at ends the loop when a name would start behind the unit.
      for (uint32_t longs; (longs = word()) != 0 && at < unit.size();) {
        std::string s(reinterpret_cast<const char*>(unit.data() + at), longs * 4);
        // Cuts the padding. A name that fills its longs, such as one of eight characters, has no
        // zero byte and keeps its size.
        s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
        at += longs * 4;
        symbols[s] = word();
      }
      for (int i = 0; i < v.slots; ++i) {
        std::string s(qel::runtimeSlotName(target, i));
        // Has to stop the test, because symbols[s] below would insert a missing name with the
        // value 0.
        ASSERT_TRUE(symbols.count(s)) << s;
        EXPECT_EQ(symbols[s], v.offset(i)) << s;
      }
      // The end of the code has a symbol but no slot, so the loop above does not cover it.
      EXPECT_EQ(symbols["P_CODEEND"], v.offset(v.slots));
      EXPECT_EQ(qel::runtimeSlotName(target, 96), "P_PRIVATE_STRFMT_OLD");
      // Both names of a pair must lead to the same code.
      EXPECT_EQ(symbols["P_PRIVATE_STRFMT_OLD"], symbols["P_STRINGF"]);
      EXPECT_EQ(symbols["P_PRIVATE_ASR64"], symbols["P_PRIVATE_DIV64"]);
    } else {
      EXPECT_EQ(word(), 1007u);
      EXPECT_EQ(word(), 0u);
    }
    EXPECT_EQ(word(), 1010u);
    EXPECT_EQ(word(), 0u);
    // Bytes left over behind the last hunk would pass every check above.
    EXPECT_EQ(at, unit.size());
  }
}

// Looks functions up by name and wants at least one byte of code for each, which catches a
// function that kept its slot but lost its body.
TEST(RuntimeUnit, MemoryExceptionControlAndArithmeticFunctionsHaveCode) {
  const char* const common[] = {"P_FASTNEW", "P_FASTDISPOSE", "P_FASTDISPOSELIST", "P_NEW", "P_NEWR",
                                "P_NEWM", "P_DISPOSE", "P_RAISE", "P_THROW", "P_RETHROW", "P_CLEANUP",
                                "P_FREESTACK", "P_CTRLC", "P_KICKVERSION", "P_MOD", "P_RND", "P_RNDQ"};
  const char* const only68k[] = {"P_MUL", "P_DIV", "P_AND", "P_OR", "P_EOR", "P_NOT_OLD", "P_SHL",
                                 "P_SHR", "P_EVEN", "P_ODD", "P_MIN", "P_MAX", "P_SIGN", "P_ABS_OLD",
                                 "P_BOUNDS", "P_LONG", "P_INT", "P_CHAR", "P_BYTE", "P_WORD", "P_PTR",
                                 "P_PUTLONG", "P_PUTINT", "P_PUTCHAR", "P_PUTBYTE", "P_PUTWORD",
                                 "P_PUTPTR", "P_OBJNAME", "P_OBJSIZE", "P_CONS", "P_CAR", "P_CDR",
                                 "P_CELL_REMOVED", "P_FREECELLS", "P_SETCHUNKSIZE"};
  // P_BOUNDS, P_MIN, P_MAX and P_SIGN are looked up with the suffix _OLD here, while P_ABS_OLD and
  // P_SETCHUNKSIZE are spelled alike in both lists.
  const char* const onlyPpc[] = {"P_SETCHUNKSIZE", "P_BOUNDS_OLD", "P_MIN_OLD", "P_MAX_OLD", "P_ABS_OLD",
                                 "P_SIGN_OLD"};
  for (int target : allTargets) {
    UnitView v = unitView(target);
    std::vector<const char*> names(std::begin(common), std::end(common));
    if (target == qel::targetAmigaOS)
      names.insert(names.end(), std::begin(only68k), std::end(only68k));
    else
      names.insert(names.end(), std::begin(onlyPpc), std::end(onlyPpc));
    for (const char* n : names) {
      int slot = v.slotOf(n);
      // Stops before a negative slot, the sign of an unknown name, reaches function().
      ASSERT_GE(slot, 0) << n;
      EXPECT_FALSE(v.function(slot).empty()) << n << " on target " << target;
    }
  }
}

// Targets are bare numbers here: 1 has 153 slots, 2 and 3 have 110. The slot just behind the last
// one, 153 or 110, must give an empty name.
TEST(RuntimeUnit, SlotsAreThoseOfTheBuiltinTables) {
  struct Case {
    int target, slot;
    const char* name;
  } cases[] = {
      {1, 0, "P_WRITEF"},   {1, 18, "P_NEW"},         {1, 78, "P_RND"},        {1, 110, "P_FASTNEW"},
      {1, 120, "P_CONS"},   {1, 152, "P_ULONGTOWIDE"}, {3, 0, "P_FASTNEW"},     {3, 83, "P_RND"},
      {2, 102, "P_PRIVATE_SHL64"}, {2, 109, "P_PRIVATE_D642F"}, {1, 153, ""}, {3, 110, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qel::runtimeSlotName(c.target, c.slot), c.name);
}

// Writes the longs big-endian, the order in which units are read, whatever the byte order of the
// host.
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  qel::ByteWriter w;
  for (uint32_t v : ws) w.u32(v);
  return w.data;
}

TEST(Scanadosobject, WalksHunksAndRefusesMalformedUnits) {
  // Seven longs stand before the code in the good units, 7 * 4 = 28 bytes. In the errors, "l"
  // means that no code was found and "t" an unknown hunk or a length that runs past the end. The
  // length 0x40000000 times four is 2^32, which becomes 0 in 32 bits, so that case fails if the
  // check is made on a 32-bit byte count.
  struct Case {
    const char* what;
    std::vector<uint8_t> unit;
    const char* error;  // nullptr: scans, code at byte 28 (after UNIT, NAME, CODE n), 2 longs
  } cases[] = {
      {"plain", words({999, 0, 1000, 1, 0x54455854, 1001, 2, 8, 8, 1004, 1, 0, 0, 0, 1007, 0, 1010, 0}), nullptr},
      {"symbols skipped", words({999, 0, 1000, 1, 0, 1001, 2, 8, 8, 1008, 1, 0x50000000, 4, 0, 1010, 0}), nullptr},
      {"zero id ends the scan", words({999, 0, 1000, 1, 0, 1001, 2, 8, 8, 0, 12345}), nullptr},
      {"end of bytes ends the scan", words({999, 0, 1000, 1, 0, 1001, 2, 8, 8}), nullptr},
      {"unknown hunk", words({999, 0, 1000, 1, 0, 1001, 2, 8, 8, 1002, 0}), " scanadosobject: t"},
      {"no code", words({999, 0, 1000, 1, 0, 1010}), " scanadosobject: l"},
      {"code longer than the unit", words({999, 0, 1000, 1, 0, 1001, 0x40000000, 8}), " scanadosobject: t"},
      {"name longer than the unit", words({999, 0, 1000, 0xffffffff}), " scanadosobject: t"},
      {"relocations cut off", words({999, 0, 1000, 1, 0, 1001, 2, 8, 8, 1004, 5, 0, 0}), " scanadosobject: t"},
      {"symbol block cut off", words({999, 0, 1000, 1, 0, 1001, 2, 8, 8, 1008, 2}), " scanadosobject: t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.error) {
      qel::UnitCode s = qel::scanadosobject(c.unit);
      // The result points into the caller's bytes, so the unit has to outlive it.
      EXPECT_EQ(s.code, c.unit.data() + 28);
      EXPECT_EQ(s.longs, 2u);
      continue;
    }
    std::string out;
    qel::setMessageSink([&](std::string_view s) { out += s; });
    try {
      qel::scanadosobject(c.unit);
      ADD_FAILURE() << "no error";
    } catch (const qel::QelException& e) {
      EXPECT_EQ(e.id, qel::makeId("ERR"));
      // rfind from position 0 can match at the start only, which makes this a prefix test. What
      // follows the letter is left open.
      EXPECT_EQ(out.rfind(std::string("INTERNAL ERROR: ") + c.error, 0), 0u) << out;
    }
    // The sink refers to out, which ends with this pass of the loop, so it must be taken away
    // first.
    qel::setMessageSink({});
  }
}

// The packer is what keeps run-time functions self-contained: anything the
// assembler could not resolve inside a function's own section fails.
TEST(Mkunit, RefusesFunctionsThatReachOutsideThemselves) {
  const std::string mkunit = std::string(QEL_BUILD_DIR) + "/tools/mkunit/mkunit";
  std::string dir = makeTempDir("mkunit");
  // P_C gets no slot, which the last case relies on.
  writeFile(dir + "/slots.txt", "P_A  A\nP_B  B\n");
  // The assembler resolves lea 1f(pc) by itself, as the distance lies within one section. A branch
  // into another section and an absolute address both leave a relocation in the object, and that
  // is what mkunit refuses.
  struct Case {
    const char* what;
    const char* source;
    const char* message;  // nullptr: packs
  } cases[] = {
      {"self-contained", "\t.section .text.P_A,\"ax\"\nP_A:\n\tlea 1f(pc),a0\n\trts\n1:\t.long 0\n", nullptr},
      {"branch into another function",
       "\t.section .text.P_A,\"ax\"\nP_A:\n\tbra P_B\n\t.section .text.P_B,\"ax\"\nP_B:\n\trts\n", "relocation"},
      {"absolute reference to data", "\t.section .text.P_A,\"ax\"\nP_A:\n\tmove.l #P_A,d0\n\trts\n", "relocation"},
      {"bytes outside any function", "\t.data\n\t.long 1\n", "outside any function"},
      {"section with no slot", "\t.section .text.P_C,\"ax\"\nP_C:\n\trts\n", "names no slot"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string base = dir + "/case" + std::to_string(k++);
    writeFile(base + ".s", c.source);
    RunResult as = runProgram("/usr/bin/m68k-linux-gnu-as",
                              {"-m68020", "-m68881", "--register-prefix-optional", "-o", base + ".o", base + ".s"});
    // Refusal must come from mkunit, so a source that does not assemble ends the test here.
    ASSERT_EQ(as.status, 0) << as.err;
    RunResult r = runProgram(mkunit, {"--cpu", "m68k", "--slots", dir + "/slots.txt", "--ident", "x", "--out",
                                      base + ".cpp", base + ".o"});
    if (!c.message) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace qeltest::emu
