#include "support/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "parser/records.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/region_ptr.h"
#include "support/reports.h"

namespace qel {
namespace {

TEST(CompilerState, InitialValues) {
  resetCompilerState();
  EXPECT_EQ(options.cpu, cpuNone);
  EXPECT_EQ(options.target, targetNone);
  EXPECT_EQ(options.defaultVarSize, 4);
  EXPECT_EQ(options.guardTail, 0x5441494Cu);
  EXPECT_EQ(options.guardHead, 0x48454144u);
  EXPECT_FALSE(options.varFill.has_value());
  EXPECT_STREQ(compilerVersionText, "QEL 2.3.1 WIP");
  EXPECT_STREQ(compilerSystemText, "MorphOS,PPC");
  EXPECT_STREQ(compiledWithText, "Compiled with");
}

TEST(CompilerState, ResetRestoresEverything) {
  resetCompilerState();
  options.quiet = true;
  options.cpu = cpuPPC;
  options.outFormat = "ELF";
  names.sourceName = "prog.e";
  names.moduleDirList.push_front("Work:");
  HLN* node = getHLN("Name");
  reportState.currentLine = 12;
  addWarning("w");
  parseState.globalList = newRecord<Variable>();
  parseState.exprItemSize = 64;
  parseState.declTable[5] = node;
  libraryState.libEntryCount = 3;
  codeState.codeOrigin = 8;
  codeState.kindDREG = 1;
  moduleState.moduleOsVersion = 50;
  try {
    Throw(makeId("OPEN"), "old.e");
  } catch (const QelException&) {
  }

  resetCompilerState();

  EXPECT_EQ(exception, 0u);
  EXPECT_FALSE(exceptionHasInfo);
  EXPECT_TRUE(exceptionInfo.empty());
  EXPECT_NO_THROW(ReThrow());  // nothing left over from the earlier compile

  EXPECT_FALSE(options.quiet);
  EXPECT_EQ(options.cpu, cpuNone);
  EXPECT_TRUE(options.outFormat.empty());
  EXPECT_TRUE(names.sourceName.empty());
  EXPECT_TRUE(names.moduleDirList.empty());
  for (HLN* bucket : identTable.hashTable) EXPECT_EQ(bucket, nullptr);
  EXPECT_EQ(identTable.identTextSize, 0);
  EXPECT_EQ(reportState.currentLine, 0);
  EXPECT_EQ(reportState.warningList, nullptr);
  EXPECT_EQ(parseState.globalList, nullptr);
  EXPECT_EQ(parseState.exprItemSize, 0);
  EXPECT_EQ(parseState.declTable[5], nullptr);
  EXPECT_EQ(libraryState.libEntryCount, 0);
  EXPECT_EQ(codeState.codeOrigin, 0);
  EXPECT_EQ(codeState.kindDREG, 0);
  EXPECT_EQ(moduleState.moduleOsVersion, 0);

  // A second compile starts from a fresh table.
  HLN* again = getHLN("Name");
  EXPECT_EQ(again->ident1, nullptr);
  EXPECT_EQ(identTable.identTextSize, 4);
}

TEST(CompilerState, CompileAllocIsClearedAndAligned) {
  resetCompilerState();
  for (size_t bytes : {1u, 3u, 24u, 100u, 40000u}) {
    auto* p = static_cast<uint8_t*>(compileAlloc(bytes, 8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0) << bytes;
    p[bytes - 1] = 0xff;
  }
  resetCompilerState();
}

// Code generation's input comes and goes as a whole: after a release the
// next blocks are cleared again, also where they reuse the given-back memory
// or need a block of their own (beyond a quarter of a chunk).
TEST(CompilerState, CompileInputIsClearedAcrossReleases) {
  resetCompilerState();
  for (int round = 0; round < 3; ++round) {
    for (size_t bytes : {1u, 16u, 24u, 4000u, 300000u, 600000u}) {
      for (int n = 0; n < 40; ++n) {
        auto* p = static_cast<uint8_t*>(compileAllocInput(bytes, 16));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        for (size_t i = 0; i < bytes; i += 97) ASSERT_EQ(p[i], 0) << bytes;
        ASSERT_EQ(p[bytes - 1], 0) << bytes;
        std::memset(p, 0xff, bytes);
      }
    }
    if (round == 1) resetCompilerState();
    else releaseCompileInput();
  }
}

// Records lie below 2 GB, so that an item's 32-bit value and a RegionPtr
// carry them; a reset hands the same memory out again, cleared.
TEST(CompilerState, CompileMemoryLiesBelowTwoGigabytes) {
  resetCompilerState();
  std::vector<uint8_t*> blocks;
  for (size_t bytes : {8u, 40000u, 300000u}) {
    blocks.push_back(static_cast<uint8_t*>(compileAlloc(bytes)));
    blocks.push_back(static_cast<uint8_t*>(compileAllocInput(bytes, 8)));
    std::memset(blocks.back(), 0xff, bytes);
  }
  for (uint8_t* p : blocks) EXPECT_LT(reinterpret_cast<uintptr_t>(p), uintptr_t{1} << 31);
  Variable* v = newRecord<Variable>();
  Item item{it_var, 0, reinterpret_cast<intptr_t>(v)};
  EXPECT_EQ(itemRecord<Variable>(item), v);
  RegionPtr<Variable> ref = v;
  EXPECT_EQ(ref.get(), v);
  resetCompilerState();
  auto* again = static_cast<uint8_t*>(compileAllocInput(300000, 8));
  for (size_t i = 0; i < 300000; i += 511) ASSERT_EQ(again[i], 0);
  resetCompilerState();
}

// A value that neither a 32-bit number nor a reference into the region can
// be is an internal error, not a silently cut pointer; an unsigned 32-bit
// number reads back as the LONG it is.
TEST(CompilerState, ItemValuesAndReferencesRefuseWhatDoesNotFit) {
  resetCompilerState();
  int onTheStack = 0;
  EXPECT_THROW(ItemValue(reinterpret_cast<intptr_t>(&onTheStack)), QelException);
  EXPECT_THROW(RegionPtr<int>{&onTheStack}, QelException);
  EXPECT_THROW(ItemValue(intptr_t{1} << 32), QelException);
  EXPECT_EQ(static_cast<intptr_t>(ItemValue(intptr_t{0xFFFFFFFF})), -1);
  EXPECT_EQ(static_cast<intptr_t>(ItemValue(intptr_t{INT32_MIN})), INT32_MIN);
  resetCompilerState();
}

// What a procedure's statements took goes back only once its code is
// generated; what later statements took stays as it was.
TEST(CompilerState, ProcedureInputGoesBackUpToItsMarkOnly) {
  resetCompilerState();
  constexpr size_t kBytes = 300000;  // blocks of their own, whole pages
  for (int i = 0; i < 3; ++i) std::memset(compileAllocInput(kBytes, 8), 0xaa, kBytes);
  auto* small = static_cast<uint8_t*>(compileAllocInput(64, 8));
  std::memset(small, 0xcc, 64);
  markCompileInputOfProcedure();
  auto* later = static_cast<uint8_t*>(compileAllocInput(kBytes, 8));
  std::memset(later, 0xbb, kBytes);
  auto* laterSmall = static_cast<uint8_t*>(compileAllocInput(64, 8));
  std::memset(laterSmall, 0xdd, 64);
  markCompileInputOfProcedure();
  releaseCompileInputOfProcedure();
  for (size_t i = 0; i < kBytes; i += 257) ASSERT_EQ(later[i], 0xbb) << i;
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(laterSmall[i], 0xdd) << i;
  releaseCompileInputOfProcedure();
  releaseCompileInputOfProcedure();  // no mark left: nothing happens
  resetCompilerState();
}

}  // namespace
}  // namespace qel
