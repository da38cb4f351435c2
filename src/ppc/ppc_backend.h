// The classes `ppc` and `ppcsysv`: the code-generator object of the two
// PowerPC targets.
//
// `ppc` extends codegen with what does not depend on the calling
// convention and adds slots 84-96; `ppcsysv` adds what the SysV convention
// decides and its constructor `initRegisterModel` (slot 97). Only ppcsysv
// is instantiated; MorphOS and AmigaOS4 share it and test `target` where
// they differ.
//
// Register roles of generated code: r1 stack pointer and frame base; r2
// untouched (the MorphOS emulation handle); r3-r10 arguments and
// expression temporaries, r3 (r4-r6) results; r0, r11, r12 scratch inside
// single sequences (r12 also carries self); r13 global data; r20-r31 and
// f20-f31 register variables; f0 scratch; f1-f8 float arguments, f1-f12
// float temporaries, f1 the float result.
#pragma once
#include <cstdint>

#include "codegen/codegen_interface.h"

namespace qel {

class ppc : public codegen {
 public:
  int32_t gprRotation = 0;         // general register locked last
  int32_t fprRotation = 0;         // float register locked last
  int32_t exceptFrameOffset = 0;   // of the current procedure's exceptFrame
  // The 64-bit support routines of the run-time library (iid_call targets).
  Label* rtD642F = nullptr;
  Label* rtF2D64 = nullptr;
  Label* rtSHL64 = nullptr;
  Label* rtSHR64 = nullptr;
  Label* rtASR64 = nullptr;
  Label* rtDIV64 = nullptr;

  // Procedure state set by the prologue: the push area where registers in
  // use are saved when they are handed out again, and the eight 8-byte
  // frame slots of 64-bit temporaries with the slot used last.
  int32_t pushBase = 0;
  int32_t pushOffset = 0;
  int32_t d64Base = 0;
  int32_t d64Rotation = 0;

  // Slot 83: an inline assembler statement (inline_asm.h).
  Item* doAsm(Item* n) override;

  // ---- Register allocator, operand access, copy and dispatchers ----
  // (regalloc.cpp, operands.cpp, dispatch.cpp)

  // ---- Calls and RETURN, operator head, frames and exception blocks ----
  // (calls.cpp, operator_head.cpp, frames.cpp)

  // ---- Memory, objects, method calls and initialisation routines ----
  // (objects.cpp, init.cpp)
  ExpResult doMethod(Item* n, intptr_t as, intptr_t as2, int32_t postkey, intptr_t type) override;  // 30
  void putGlobInit() override;                                                                      // 31
  void putInit(int32_t globsize, int32_t ivarsize) override;                                        // 32
  void nilCheck(int32_t arx, int32_t line) override;                                                // 59
  void endClassObject(ObjectDef* obj, int32_t varo, intptr_t vard) override;                        // 60
  int32_t newClassObject(ObjectDef* obj) override;                                                  // 61
  void endMemory(int32_t sizeo, intptr_t sized, int32_t varo, intptr_t vard) override;              // 62
  int32_t newMemory(int32_t sizeo, intptr_t sized) override;                                        // 63


  // Slots 84-96: the operand access layer and its helpers. They belong to
  // the back-end steps still to be built and report themselves EMPTY.
  virtual void x2rto(int32_t r, int32_t o, intptr_t d);                 // 84
  virtual void tox2r(int32_t o, intptr_t d, int32_t r);                 // 85
  virtual int32_t priv_cmp(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2);  // 86
  virtual void d64to(int32_t s, int32_t o, intptr_t d);                 // 87
  virtual void tod64(int32_t o, intptr_t d, int32_t s);                 // 88
  virtual void fregto(int32_t f, int32_t o, intptr_t d);                // 89
  virtual void tofreg(int32_t o, intptr_t d, int32_t f);                // 90
  virtual void regto(int32_t r, int32_t o, intptr_t d);                 // 91
  virtual void toreg(int32_t o, intptr_t d, int32_t r);                 // 92
  virtual void unlinkExceptFrame();                                     // 93
  virtual int32_t inD64(int32_t o, intptr_t d);                         // 94
  virtual int32_t inFREG(int32_t o, intptr_t d);                        // 95
  virtual int32_t inDREG(int32_t o, intptr_t d);                        // 96
};

class ppcsysv : public ppc {
 public:
  // Slot 52: registers of up to four return values.
  void abiReturns(mret* returns) override;
  // Slot 54: argClass/argLoc of each argument.
  void abiArgs(Variable** array, int32_t numargs, uint32_t flags) override;
  // Slot 97, the constructor: the register model and rotation points.
  virtual void initRegisterModel();
};

constexpr int kPpcSlots = 97;
constexpr int kPpcsysvSlots = 98;

}  // namespace qel
