// Drives the PowerPC back end's slots by hand: a fresh compile state with
// a ppcsysv object as codeGen, a procedure with a frame whose push area
// and 64-bit slots are laid out, and the emitted code wrapped into a
// function that the harness can call.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "emu/emu.h"
#include "parser/records.h"
#include "ppc/encoder.h"
#include "ppc/gnu_as.h"
#include "ppc/backend.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest::ppcback {

// Frame of the wrapped function: 64-bit slots below kD64Base, the push
// area from kD64Base to the frame's end.
constexpr int32_t kFrame = 0x400;
constexpr int32_t kD64Base = 0x200;

class BackendTest : public ::testing::Test {
 protected:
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
    cg = new (qel::compileAlloc(sizeof(qel::ppcsysv), alignof(qel::ppcsysv))) qel::ppcsysv();
    cg->initRegisterModel();
    cg->initBase();
    qel::codeState.codeGen = cg;
    proc = qel::newRecord<qel::Procedure>();
    proc->frameSize = kFrame;
    qel::reportState.currentProc = proc;
    cg->pushBase = cg->pushOffset = kD64Base;
    cg->pushHigh = kD64Base;
    cg->d64Base = kD64Base;
    cg->d64Rotation = kD64Base;
    qel::codeState.scratchD64 = kD64Base - 72;
  }

  // The words emitted since `from` (a code size).
  std::vector<uint32_t> wordsFrom(size_t from) {
    std::vector<uint32_t> all = codeWords();
    return std::vector<uint32_t>(all.begin() + static_cast<long>(from / 4), all.end());
  }
  // The words that `emit` appends.
  std::vector<uint32_t> emitted(const std::function<void()>& emit) {
    size_t from = qel::codeSize();
    emit();
    return wordsFrom(from);
  }

  // A local variable of the frame.
  qel::Variable* local(int32_t offset, int32_t size, bool isFloat = false) {
    auto* v = qel::newRecord<qel::Variable>();
    v->isLocal = 1;
    v->baseRegister = 1;
    v->offset = static_cast<int16_t>(offset);
    v->type.size = static_cast<uint8_t>(size);
    if (isFloat) v->type.flags = 2;
    v->operandKind = size == 8 ? qel::opVAR64 : qel::opVAR;
    v->operand = reinterpret_cast<intptr_t>(v);
    if (size == 8) {
      v->next = proc->locals8;
      proc->locals8 = v;
    } else {
      v->next = proc->locals4;
      proc->locals4 = v;
    }
    return v;
  }
  static intptr_t rec(qel::Variable* v) { return reinterpret_cast<intptr_t>(v); }

  // Runs `body` as the body of a function with a frame of kFrame bytes:
  // stwu r1,-kFrame(r1), the link register saved; body; the frame undone,
  // blr. Arguments arrive
  // in r3.. and f1..; the results are read from the CallResult.
  emu::CallResult run(const std::function<void()>& body, const std::vector<emu::Arg>& args) {
    return call(function(body), args);
  }
  // The same in two steps: the function's address in the harness, and a
  // call of it.
  uint32_t function(const std::function<void()>& body) {
    size_t from = qel::codeSize();
    qel::ppcStwu(1, 1, -kFrame);
    qel::ppcMfspr(0, 8);
    qel::ppcStw(0, 1, kFrame + 4);
    body();
    qel::ppcLwz(0, 1, kFrame + 4);
    qel::ppcMtspr(0, 8);
    qel::ppcAddi(1, 1, kFrame);
    qel::ppcBclr(20, 0, 0);
    qel::patchRefs();
    for (qel::Label* l = qel::codeState.labelList; l; l = l->next) l->refs = nullptr;
    std::vector<uint8_t> bytes(qel::codeState.codeBuf + from, qel::codeState.codePtr);
    return m.load(bytes);
  }
  emu::CallResult call(uint32_t fn, const std::vector<emu::Arg>& args) {
    emu::CallResult r = m.call(fn, args);
    EXPECT_TRUE(r.ok()) << emu::describe(r);
    return r;
  }

  // The id and information of the exception that `f` raises, "" none.
  static std::string raised(const std::function<void()>& f) {
    try {
      f();
    } catch (const qel::QelException& e) {
      return qel::idText(e.id) + (e.hasInfo ? " " + e.info : "");
    }
    return "";
  }

  qel::ppcsysv* cg = nullptr;
  qel::Procedure* proc = nullptr;
  std::string messages;
  emu::MachinePpc m{emu::PpcSystem::MorphOS};
};

}  // namespace qeltest::ppcback
