// A test that runs compiler code in-process: every test starts and ends with
// a fresh compiler state, and what the compiler prints collects in `out`.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qel::resetCompilerState();
    qel::setMessageSink([this](std::string_view s) { out += s; });
  }
  void TearDown() override {
    qel::setMessageSink({});
    qel::resetCompilerState();
  }
  std::string out;
};

}  // namespace qeltest
