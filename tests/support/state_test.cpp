#include "support/state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "parser/records.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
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

}  // namespace
}  // namespace qel
