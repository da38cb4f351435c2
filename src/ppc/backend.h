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
struct RaiseEntry;
struct CodeSite;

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
  void dispatcher3(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                   intptr_t e3) override;                                                      // 33
  void dispatcher2(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                   intptr_t e3) override;                                                      // 34
  void copy(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) override;                      // 35
  int32_t releaseD64(int32_t r, int32_t b) override;                                          // 36
  RegPush obtainD64() override;                                                               // 37
  int32_t copyObtainToD64(int32_t o, intptr_t d) override;                                    // 38
  int32_t lockD64(int32_t reg) override;                                                      // 39
  int32_t getFreeD64() override;                                                              // 40
  int32_t lockFREG(int32_t freg) override;                                                    // 44
  int32_t lockAREG(int32_t areg) override;                                                    // 45
  int32_t lockDREG(int32_t dreg) override;                                                    // 46
  void dispatcher(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                  intptr_t e3) override;                                                      // 82

  // A free r3-r10 (preferring one that caches no variable), or -1.
  int32_t findFreeGPR();
  // The same, never one of the registers in the bit mask `avoid`: a
  // temporary of a sequence that still reads those.
  int32_t findFreeGPRAvoiding(uint32_t avoid);
  RegPush obtainDREGAvoiding(uint32_t avoid);
  // After code that wrote GPR r (FPR f): no variable is cached there any
  // more, and a variable destination (VAR / VAR64) now is.
  void trackGPRWrite(int32_t r, int32_t o, intptr_t d);
  void trackFPRWrite(int32_t f, int32_t o, intptr_t d);
  // Every code that marks a variable as held in a register tells this, so
  // that the scans of the variables can skip the registers no variable is
  // marked in.
  static void noteVariableHeld(const Variable* v, int32_t reg);
  // The variable's current value is in register c (3-10 / 1-12), or -1.
  static int32_t cachedGPR(const Variable* v);
  static int32_t cachedFPR(const Variable* v);
  // CR0 := the 64-bit value at b(r1) against a(r1) (high words signed,
  // low words unsigned); against 0.
  static void cmpD64Branch(int32_t a, int32_t b);
  static void cmpD64ImmBranch(int32_t a);
  // d := |s| without a branch (r0 and r12 clobbered).
  static void emitAbs(int32_t d, int32_t s);
  // The push area: stores and reloads of 4 (GPR) or 8 (FPR) bytes at
  // pushOffset. Every word carries a tag so that a reload out of order
  // (a release that is not last-in-first-out) is an internal error, and a
  // store beyond the frame is "pushed too far".
  void pushSave(int32_t reg, bool isFloat, int32_t tag);
  void pushRestore(int32_t reg, bool isFloat, int32_t tag);
  static constexpr int32_t kPushTagWord = 100;   // iid_push of 4 bytes
  static constexpr int32_t kPushTagDouble = 101; // iid_push of 8 bytes
  int32_t pushLimit() const;

 protected:
  int32_t findFreeFPR();
  int32_t findFreeD64Slot();
  int32_t d64Index(int32_t slot) const;  // 64 + j of slot j, or -1
  void pushPop(int32_t o, intptr_t d, int32_t size);
  void pushPush(int32_t o, intptr_t d, int32_t size);
  void addVar(Variable* v, int32_t step);
  void compareBranch(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, int32_t cond, Label* target);
  void setFromCompare(int32_t o1, intptr_t d1, int32_t cond, int32_t x);
  void shiftImm(int32_t iid, int32_t r, int32_t n);
  int8_t pushTags[8192] = {};
  int32_t pushTagsTouched = 0;  // the tags from here on are all 0
  // When each general (0-31) and float (32-63) register was locked last.
  uint32_t lockStamp[64] = {};
  uint32_t savedStamp[8192] = {};  // of the holder a lock save displaced
  uint32_t lockClock = 0;
  int32_t oldestLocked(int32_t first, int32_t last, int32_t entryBase, uint32_t avoid) const;
 public:

  // ---- Calls and RETURN, operator head, frames and exception blocks ----
  // (calls.cpp, operator_head.cpp, frames.cpp)
  ExpResult doProcfunc(Item* n, int32_t meth) override;             // 67
  ExpResult doVarfunc(Item* n) override;                            // 65
  ExpResult doIntfunc(Item* n) override;                            // 64
  ExpResult doLibfunc(Item* n) override;                            // 66
  Item* doReturn(Item* n, int32_t r) override;                      // 53
  Operand secureReturn(int32_t ro, intptr_t rd, RegUseEntry* regusecopy) override;  // 51
  ExpResult mathlogichead(Item* n, int32_t mode, int32_t prefix, ResultHint* ha) override;  // 49
  void prochead(Variable** tab, int32_t tabsize, Variable** ftab, int32_t ftabsize) override;  // 81
  void exceptblock(int32_t doFlag) override;                        // 80
  void endproc1() override;                                         // 79
  void endproc2() override;                                         // 78
  QuoteRegs quotehead() override;                                   // 48
  void quotetail(int32_t qr1, int32_t qr2, int32_t o, intptr_t d, int32_t qarx) override;  // 47

  // A method call sets the method here and calls doProcfunc(n, 1): the
  // slot's second parameter cannot carry the record.
  Procedure* callMethod = nullptr;
  // Labels of the procedure being compiled (null outside one): RETURN
  // branches to exitLabel; a HANDLE procedure's handler starts at
  // exceptLabel and its normal path continues at afterExceptLabel.
  Label* exitLabel = nullptr;
  Label* exceptLabel = nullptr;
  Label* afterExceptLabel = nullptr;
  // The highest push offset reached in the procedure: the push area lies
  // at the top of the frame, and endproc2 sizes the frame to cover it.
  int32_t pushHigh = 0;
  void notePush(int32_t end) {
    if (end > pushHigh) pushHigh = end;
  }
  void notePush() { notePush(pushOffset); }
  // Words of the entry code that hold the frame size F (patched by
  // endproc2 once F is known): 16-bit immediate := sign * F + addend.
  struct FramePatch {
    FramePatch* next;
    int32_t site;
    int32_t sign;
    int32_t addend;
  };
  FramePatch* framePatches = nullptr;
  int32_t frameBase = 0;       // frame size before the push area grows
  int32_t stackArgBytes = 0;   // the procedure's own stack-passed arguments
  int32_t outgoingEnd = 8;     // end of the outgoing stack-argument area
  // Open quoted expressions: quotehead's first result indexes this.
  static constexpr int32_t kQuoteNesting = 32;
  Label* quoteLabels[kQuoteNesting] = {};
  int32_t quoteSavedHigh[kQuoteNesting] = {};
  int32_t quoteDepth = 0;
  // Quoted code runs later, from wherever it is evaluated, while the
  // caller may hold saves in the push area: its own push-area accesses are
  // moved above everything the rest of the procedure pushes (endproc2).
  struct CodeSite {
    CodeSite* next;
    int32_t site;
    int32_t end;  // ranges: 68k stubs, whose words are no PowerPC code
  };
  CodeSite* quoteSites = nullptr;
  CodeSite* stubRanges = nullptr;
  int32_t quoteBodyStart = 0;
  int32_t quoteHigh = 0;

 private:
  void emitFrameWord(void (*emit)(int32_t, int32_t, int32_t), int32_t r, int32_t sign, int32_t addend);
  void placeArgument(Item* arg, int32_t argClass, int32_t loc);
  void placeDefault(int32_t argClass, int32_t loc, int32_t value);
  void releaseArgument(int32_t argClass, int32_t loc);
  void raiseCheck(const RaiseEntry* r, int32_t o, intptr_t d);
  void callInto68k(Procedure* p);
  void recordQuotePushes(int32_t from, int32_t to);
  int32_t moveQuotePushes(int32_t top);
 public:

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

  // ---- Register search and allocation (regalloc.cpp) ----
  int32_t getFreeFREG() override;                                                             // 41
  int32_t getFreeAREG() override;                                                             // 42
  int32_t getFreeDREG() override;                                                             // 43
  void resetObtainStart() override;                                                           // 50
  int32_t copyObtainToFREG(int32_t o, intptr_t d) override;                                   // 56
  int32_t copyObtainToAREG(int32_t o, intptr_t d) override;                                   // 57
  int32_t copyObtainToDREG(int32_t o, intptr_t d) override;                                   // 58
  void loadObtained(RegUseEntry* regusecopy) override;                                        // 68
  void saveObtained(RegUseEntry* regusecopy) override;                                        // 69
  int32_t releaseFREG(int32_t r, int32_t b) override;                                         // 72
  RegPush obtainFREG() override;                                                              // 73
  int32_t releaseAREG(int32_t r, int32_t b) override;                                         // 74
  RegPush obtainAREG() override;                                                              // 75
  int32_t releaseDREG(int32_t r, int32_t b) override;                                         // 76
  RegPush obtainDREG() override;                                                              // 77

 private:
  int32_t releaseREG(int32_t r, int32_t b);
  int32_t copyObtainToREG(int32_t o, intptr_t d);
};

constexpr int kPpcSlots = 97;
constexpr int kPpcsysvSlots = 98;

}  // namespace qel
