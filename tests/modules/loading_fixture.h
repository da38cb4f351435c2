// A fresh compile state for module-loading tests: a private directory tree
// for module files, a private cache area (never the user's), captured
// messages, and helpers to write modules and catch failures.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/modules.h"
#include "parser/parser.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

namespace fs = std::filesystem;

// The operand kinds of a back end, so that return kinds are recognisable.
constexpr int32_t kTestDREG = 1, kTestFREG = 4, kTestVREG = 5;

class LoadingTest : public ::testing::Test {
 protected:
  fs::path root;
  std::string output;

  void SetUp() override {
    qel::resetCompilerState();
    char tmpl[] = "/tmp/qelmodload-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    static int serial = 0;
    cacheName = "/qeltest-modload-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    qel::setModuleCacheName(cacheName);
    shm_unlink(cacheName.c_str());
    qel::setMessageSink([this](std::string_view s) { output += s; });
    setBackEndKinds();
  }

  void TearDown() override {
    qel::releaseModuleCache();
    shm_unlink(cacheName.c_str());
    qel::setModuleCacheName("");
    qel::parserHooks.abiReturns = nullptr;
    qel::setMessageSink({});
    qel::resetCompilerState();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  static void setBackEndKinds() {
    qel::codeState.kindDREG = kTestDREG;
    qel::codeState.kindFREG = kTestFREG;
    qel::codeState.kindVREG = kTestVREG;
  }

  // A new run of the compiler in the same process: the state is reset (the
  // cache released first, as the end of a run does), the directories kept.
  void nextRun() {
    qel::releaseModuleCache();
    std::list<std::string> dirs = qel::names.moduleDirList;
    qel::resetCompilerState();
    qel::names.moduleDirList = dirs;
    setBackEndKinds();
  }

  // root/name/ (created), as a module directory ending in "/".
  std::string dir(const std::string& name) {
    fs::create_directories(root / name);
    return (root / name).string() + "/";
  }

  static void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static std::vector<uint8_t> fromText(const std::string& text) {
    qel::ModuleTextResult r = qel::buildModuleFromText(text, "test.mdef");
    EXPECT_EQ(r.error, "");
    return r.image;
  }

  // A module whose only declaration is the constant name = value.
  static std::vector<uint8_t> constModule(const std::string& name, int32_t value) {
    qel::ModuleBuilder b;
    b.cpu = qel::cpuAny;
    b.addConst(name, value);
    return b.build();
  }

  // The exception of a failing call (id 0 when it did not fail).
  template <typename Fn>
  static qel::QelException failure(Fn&& fn) {
    try {
      fn();
    } catch (const qel::QelException& e) {
      return e;
    }
    return {};
  }

  static qel::IdentRecord* meaning(const char* name) { return qel::getHLN(name)->ident1; }

  // The collected warnings, newest first.
  static std::vector<std::string> warnings() {
    std::vector<std::string> out;
    for (qel::WarningEntry* w = qel::reportState.warningList; w; w = w->next)
      out.push_back(std::string(w->text) + (w->count > 1 ? " x" + std::to_string(w->count) : ""));
    return out;
  }

  std::string cacheName;
};

}  // namespace qeltest
