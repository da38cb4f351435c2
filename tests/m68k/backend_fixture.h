// Drives the 68k back end's slots by hand: a fresh compile state with an
// m68amiga object as codeGen and a procedure whose 64-bit slots are laid
// out below kD64Base; code is compared with what GNU as assembles.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "m68k/backend.h"
#include "m68k/gnu_as.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest::m68back {

// The scratch slot; slots 1-8 lie at kD64Base - 8k.
constexpr int32_t kD64Base = -32;

class Backend68kTest : public ::testing::Test {
 public:
  void SetUp() override { fresh(); }
  void TearDown() override {
    qel::setMessageSink({});
    qel::resetCompilerState();
  }

  void fresh() {
    qel::resetCompilerState();
    qel::allocateCodeBuffer(1 << 16);
    messages.clear();
    qel::setMessageSink([this](std::string_view t) { messages += t; });
    cg = new (qel::compileAlloc(sizeof(qel::m68amiga), alignof(qel::m68amiga))) qel::m68amiga();
    cg->initRegisterModel();
    cg->initBase();
    qel::codeState.codeGen = cg;
    proc = qel::newRecord<qel::Procedure>();
    qel::reportState.currentProc = proc;
    cg->d64Base = cg->lastD64 = kD64Base;
    qel::codeState.scratchD64 = kD64Base;
    cg->resetObtainStart();
  }

  std::vector<uint16_t> words(size_t from = 0) {
    std::vector<uint16_t> w;
    for (size_t i = from; i + 2 <= qel::codeSize(); i += 2) w.push_back(qel::getBe16(qel::codeState.codeBuf + i));
    return w;
  }
  std::vector<uint16_t> emitted(const std::function<void()>& emit) {
    size_t from = qel::codeSize();
    emit();
    return words(from);
  }
  static std::string hex(const std::vector<uint16_t>& w) {
    std::string s;
    char buf[8];
    for (uint16_t x : w) {
      snprintf(buf, sizeof buf, " %04X", x);
      s += buf;
    }
    return s;
  }
  // Every hold was given back.
  static bool balanced() {
    for (int i = 0; i < qel::kRegUseEntries; ++i) {
      if (qel::codeState.regusetab[i].useCount || qel::codeState.regusetab[i].lockCount) return false;
    }
    return true;
  }

  qel::Variable* variable(int32_t offset, int32_t size, bool isFloat, bool isLocal) {
    auto* v = qel::newRecord<qel::Variable>();
    v->isLocal = isLocal ? 1 : 0;
    v->baseRegister = isLocal ? 5 : 4;
    v->offset = static_cast<int16_t>(offset);
    v->type.size = static_cast<uint8_t>(size);
    if (isFloat) v->type.flags = 2;
    v->operandKind = size == 8 ? qel::opVAR64 : qel::opVAR;
    v->operand = reinterpret_cast<intptr_t>(v);
    v->cacheable = size == 8 && !isFloat ? 0 : -1;
    return v;
  }
  qel::Variable* local(int32_t offset, int32_t size, bool isFloat = false) {
    qel::Variable* v = variable(offset, size, isFloat, true);
    qel::RegionPtr<qel::Variable>& list = size == 8 ? proc->locals8 : proc->locals4;
    v->next = list;
    list = v;
    return v;
  }
  qel::Variable* global(int32_t offset, int32_t size, bool lateBound) {
    qel::Variable* v = variable(offset, size, false, false);
    v->moduleGlobal = lateBound ? 1 : 0;
    v->next = qel::parseState.globalList;
    qel::parseState.globalList = v;
    return v;
  }
  static void cacheIn(qel::Variable* v, int32_t reg) {
    qel::noteRegCacheMark(v);
    v->argCompanion = -1;
    v->argRegister = static_cast<uint8_t>(reg);
  }
  static intptr_t rec(qel::Variable* v) { return reinterpret_cast<intptr_t>(v); }

  // The id and information of the exception that `f` raises, "" none.
  static std::string raised(const std::function<void()>& f) {
    try {
      f();
    } catch (const qel::QelException& e) {
      return qel::idText(e.id) + (e.hasInfo ? " " + e.info : "");
    }
    return "";
  }

  // One row of a table: GNU as source (";" separates instructions) and
  // the code under test, run on a fresh state; every hold it takes must be
  // given back.
  struct Row {
    const char* gas;
    std::function<void(Backend68kTest&)> emit;
  };
  void checkRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      fresh();
      r.emit(*this);
      std::vector<uint16_t> got = words();
      EXPECT_TRUE(balanced()) << r.gas;
      std::vector<uint16_t> want = assemble68k({r.gas});
      EXPECT_EQ(hex(got), hex(want)) << r.gas;
    }
  }

  qel::m68amiga* cg = nullptr;
  qel::Procedure* proc = nullptr;
  std::string messages;
};

}  // namespace qeltest::m68back
