// A machine per target with run-time functions loaded on demand, each alone
// at its own address, as the linker would place it.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "emu/runtime_functions.h"
#include "runtime/runtime_units.h"

namespace qeltest::emu {

// Expected both as the exit code and in the exception global when an allocation fails.
constexpr uint32_t idMEM = 0x004D454D;

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ
// from each other.
inline std::string targetName(const ::testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case qel::targetAmigaOS: return "AmigaOS";
    case qel::targetAmigaOS4: return "AmigaOS4";
    default: return "MorphOS";
  }
}

class RuntimeTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { m = makeMachine(GetParam()); }

  bool ppc() const { return GetParam() != qel::targetAmigaOS; }

  // Loads a function the first time a test asks for it and returns the same address afterwards, so
  // repeated calls in one test run one copy.
  uint32_t address(const std::string& symbol) {
    auto it = loaded_.find(symbol);
    if (it != loaded_.end()) return it->second;
    uint32_t a = loadRuntimeFunction(*m, GetParam(), symbol);
    loaded_[symbol] = a;
    return a;
  }
  CallResult call(const std::string& symbol, const std::vector<Arg>& args) {
    return m->call(address(symbol), args);
  }
  // A call that must return normally; its D0 / r3.
  uint32_t value(const std::string& symbol, const std::vector<Arg>& args) {
    CallResult r = call(symbol, args);
    // ASSERT would not compile here, as it returns without a value; after a failure r0 is still
    // handed on.
    EXPECT_TRUE(r.ok()) << symbol << ": " << describe(r);
    return r.r0;
  }
  uint32_t global(int32_t offset) { return m->global(offset); }
  uint32_t handlerGlobal() {
    return ppc() ? global(qel::rtg::handlerChainPpc) : global(qel::rtg::handler68k);
  }

  std::unique_ptr<Machine> m;

 private:
  // The addresses hold only for the machine in m. GoogleTest builds a new fixture object for each
  // test, so both start over together.
  std::map<std::string, uint32_t> loaded_;
};

// Use at namespace scope; gives names such as Units/Memory.FreeListsAreLastInFirstOut/MorphOS.
#define QEL_ALL_UNITS(Suite)                                                                        \
  INSTANTIATE_TEST_SUITE_P(Units, Suite,                                                            \
                           ::testing::Values(qel::targetAmigaOS, qel::targetAmigaOS4, qel::targetMorphOS), \
                           targetName)

}  // namespace qeltest::emu
