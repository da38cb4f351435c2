// The class `m68amiga`: the code-generator object of the AmigaOS 68k
// target.
//
// It extends codegen (slots 0-83) with the 68k's own slots 84-101: the
// compare helper, the operand conversions, the except-frame unlink, the
// 64-bit compares, the in-register helpers and the constructor.
//
// Register roles of generated code: D0-D2 temporaries (D0, D1, D2, D3
// results), D3 scratch, D4-D7 register variables; A0-A3 temporaries (A0
// also self), A4 global data, A5 frame pointer, A6 scratch and library
// base, A7 stack pointer; FP1-FP7 temporaries and float arguments and
// results, FP0 scratch. 64-bit values live in 8-byte frame slots below the
// locals (D64) or raw in a float register (X2R).
//
// regusetab entries: 0-7 D0-D7, 8-15 A0-A7, 32-39 FP0-FP7, 65-72 the D64
// slots 1-8. A variable's cached register uses 0-7 for D0-D7 and 8-15 for
// A0-A7 (float variables: the float register 0-7).
//
// Three owners fill this class; each declares its overrides in its own
// section below and implements them in files named after their idea.
#pragma once
#include <cstdint>

#include "codegen/codegen_interface.h"

namespace qel {

class m68amiga : public codegen {
 public:
  int32_t lastDREG = 1;  // data register locked last (rotation point)
  int32_t lastAREG = 1;  // address register locked last
  int32_t lastFREG = 1;  // float register locked last

  // Per-procedure state, set by the procedure head: the epilogue label
  // (RETURN branches there), the EXCEPT part and the label behind it (null
  // without HANDLE), the frame offset of the scratch 64-bit slot (slots
  // 1-8 lie at d64Base - 8k) and the slot locked last.
  Label* exitLabel = nullptr;
  Label* handlerLabel = nullptr;
  Label* exceptEndLabel = nullptr;
  int32_t d64Base = 0;
  int32_t lastD64 = 0;

  // Slot 101, the constructor: the register model and rotation points.
  virtual void initRegisterModel();
  // Slots 52 and 54: where arguments and return values travel.
  void abiReturns(mret* returns) override;
  void abiArgs(Variable** array, int32_t numargs, uint32_t flags) override;

  // ==== MA: register allocation, operand moves, integer dispatcher ====
  // (regalloc.cpp, operands.cpp, dispatch.cpp)
  // ==== end MA ====

  // ==== MB: frames, calls, built-in and library calls, float/64-bit ====
  // ==== end MB ====

  // ==== MC: memory, objects, initialisation routine ====
  // ==== end MC ====

  // Slots 84-100 that are the 68k's own. Every one has a body that
  // reports itself EMPTY until its owner overrides it above.
  virtual int32_t priv_cmp(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, int32_t cond);  // 84
  virtual void tox2r(int32_t o, intptr_t d, int32_t n);                       // 85
  virtual void x2rto(int32_t n, int32_t o, intptr_t d);                       // 86
  virtual void d64to(int32_t s, int32_t o, intptr_t d);                       // 87
  virtual void tod64(int32_t o, intptr_t d, int32_t s);                       // 88
  virtual void fregto(int32_t n, int32_t o, intptr_t d);                      // 89
  virtual void tofreg(int32_t o, intptr_t d, int32_t n);                      // 90
  virtual void axto(int32_t n, int32_t o, intptr_t d);                        // 91
  virtual void toax(int32_t o, intptr_t d, int32_t n);                        // 92
  virtual void dxto(int32_t n, int32_t o, intptr_t d);                        // 93
  virtual void todx(int32_t o, intptr_t d, int32_t n);                        // 94
  virtual void unlinkExceptFrame();                                           // 95
  virtual void test64(int32_t s);                                             // 96
  virtual void cmp64(int32_t a, int32_t b);                                   // 97
  virtual int32_t inFREG(int32_t o, intptr_t d);                              // 98
  virtual int32_t inAREG(int32_t o, intptr_t d);                              // 99
  virtual int32_t inDREG(int32_t o, intptr_t d);                              // 100
};

constexpr int kM68amigaSlots = 102;

}  // namespace qel
