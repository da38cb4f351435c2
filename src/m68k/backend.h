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
  int32_t getFreeDREG() override;                                         // 43
  int32_t getFreeAREG() override;                                         // 42
  int32_t getFreeFREG() override;                                         // 41
  int32_t getFreeD64() override;                                          // 40
  int32_t lockDREG(int32_t dreg) override;                                // 46
  int32_t lockAREG(int32_t areg) override;                                // 45
  int32_t lockFREG(int32_t freg) override;                                // 44
  int32_t lockD64(int32_t slot) override;                                 // 39
  RegPush obtainDREG() override;                                          // 77
  RegPush obtainAREG() override;                                          // 75
  RegPush obtainFREG() override;                                          // 73
  RegPush obtainD64() override;                                           // 37
  int32_t releaseDREG(int32_t r, int32_t keep) override;                  // 76
  int32_t releaseAREG(int32_t r, int32_t keep) override;                  // 74
  int32_t releaseFREG(int32_t r, int32_t keep) override;                  // 72
  int32_t releaseD64(int32_t slot, int32_t b) override;                   // 36
  int32_t copyObtainToDREG(int32_t o, intptr_t d) override;               // 58
  int32_t copyObtainToAREG(int32_t o, intptr_t d) override;               // 57
  int32_t copyObtainToFREG(int32_t o, intptr_t d) override;               // 56
  int32_t copyObtainToD64(int32_t o, intptr_t d) override;                // 38
  void saveObtained(RegUseEntry* regusecopy) override;                    // 69
  void loadObtained(RegUseEntry* regusecopy) override;                    // 68
  Operand secureReturn(int32_t ro, intptr_t rd, RegUseEntry* regusecopy) override;  // 51
  void resetObtainStart() override;                                       // 50
  // After code that wrote register n: no variable is cached there any
  // more, and a VAR (VAR64 for floats) destination (o, d) now is.
  void trackDREGWrite68k(int32_t n, int32_t o, intptr_t d);
  void trackAREGWrite68k(int32_t n, int32_t o, intptr_t d);
  void trackFREGWrite68k(int32_t n, int32_t o, intptr_t d);
  // Every code that marks a variable as held in a register (0-7 D, 8-15 A,
  // or a float register) tells this, so that the scans of the variables
  // can skip the registers no variable is marked in.
  static void noteVariableHeld68k(int32_t reg);
  // The register (0-7 D, 8-15 A) or float register holding the variable's
  // value, or -1.
  static int32_t cachedIntReg(const Variable* v);
  static int32_t cachedFloatReg(const Variable* v);

  void copy(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2) override;  // 35
  virtual void todx(int32_t o, intptr_t d, int32_t n);
  virtual void dxto(int32_t n, int32_t o, intptr_t d);
  virtual void toax(int32_t o, intptr_t d, int32_t n);
  virtual void axto(int32_t n, int32_t o, intptr_t d);
  virtual void tofreg(int32_t o, intptr_t d, int32_t n);
  virtual void fregto(int32_t n, int32_t o, intptr_t d);
  virtual void tod64(int32_t o, intptr_t d, int32_t s);
  virtual void d64to(int32_t s, int32_t o, intptr_t d);
  virtual void tox2r(int32_t o, intptr_t d, int32_t n);
  virtual void x2rto(int32_t n, int32_t o, intptr_t d);
  virtual int32_t inDREG(int32_t o, intptr_t d);
  virtual int32_t inAREG(int32_t o, intptr_t d);
  virtual int32_t inFREG(int32_t o, intptr_t d);

  void dispatcher(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                  intptr_t e3) override;                                  // 82
  virtual int32_t priv_cmp(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, int32_t cond);
  ExpResult mathlogichead(Item* n, int32_t mode, int32_t neg, ResultHint* ha) override;  // 49
  // Dreg := 0 or -1 by the sign of its value (MOVE.W #31; ASR.L).
  static void signExtend68k(int32_t reg);
  // ASR.size #n,Dreg in steps of at most 8.
  static void asrChunks68k(int32_t size, int32_t n, int32_t reg);

 private:
  // 8-byte values moved between two memory places as two longwords.
  void moveD64Words(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2);
  // iid_addvar, iid_push and iid_pop.
  void addToVariable(Variable* v, int32_t c);
  void pushOperand(int32_t o, intptr_t d, int32_t size);
  void popOperand(int32_t o, intptr_t d, int32_t size);
  // A memory operand of an 8-byte integer element.
  static bool memSize8Int(int32_t o, intptr_t d);
 public:
  // ==== end MA ====

  // ==== MB: frames, calls, built-in and library calls, float/64-bit ====
  // (frames.cpp, calls.cpp, builtin_calls.cpp, float_ops.cpp, wide_ops.cpp)
  void prochead(Variable** tab, int32_t tabsize, Variable** ftab, int32_t ftabsize) override;  // 81
  void exceptblock(int32_t doFlag) override;                        // 80
  void endproc1() override;                                         // 79
  void endproc2() override;                                         // 78
  QuoteRegs quotehead() override;                                   // 48
  void quotetail(int32_t qr1, int32_t qr2, int32_t o, intptr_t d, int32_t qarx) override;  // 47
  ExpResult doProcfunc(Item* n, int32_t meth) override;             // 67
  ExpResult doVarfunc(Item* n) override;                            // 65
  Item* doReturn(Item* n, int32_t r) override;                      // 53
  ExpResult doIntfunc(Item* n) override;                            // 64
  ExpResult doLibfunc(Item* n) override;                            // 66
  void dispatcher2(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                   intptr_t e3) override;                           // 34
  void dispatcher3(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1, intptr_t e2,
                   intptr_t e3) override;                           // 33
  // True from EXCEPT to the end of the procedure: the handler state is
  // already the enclosing one there, so unlinkExceptFrame emits nothing.
  bool inExceptPart = false;
  // Open quoted expressions: quotehead's result indexes this.
  static constexpr int32_t kQuoteNesting = 32;
  Label* quoteLabels[kQuoteNesting][2] = {};
  int32_t quoteDepth = 0;
  // Pushes the value of one argument by its location kind (0 a longword,
  // 1 into FPn, which stays held, 2 eight bytes); the bytes pushed.
  int32_t pushArgument(int32_t o, intptr_t d, int32_t argClass, int32_t reg);
  // The RAISE rule after a call whose result is (o, d).
  void raiseCheck(const struct RaiseEntry* rule, int32_t o, intptr_t d);
  // The 68k gate into a PowerPC procedure (its arguments pushed).
  void callPowerPC(Procedure* p, int32_t count);
  // 64-bit helpers: the shift sequences and conversions (wide_ops.cpp).
  void shift64(bool left, bool arithmetic, int32_t count, int32_t slot);
  void divide64(int32_t divisorSlot, int32_t slot);
  void wideToFloat(int32_t slot, int32_t freg);
  void floatToWide(int32_t freg, int32_t slot);
  // Slot 95: pops the exception frame of a HANDLE procedure (nothing in
  // its EXCEPT part). Slots 96, 97: Z set when slot s holds 0; the flags
  // of b - a as 64-bit values (signed conditions read them). D3 is lost.
  virtual void unlinkExceptFrame();                                 // 95
  virtual void test64(int32_t s);                                   // 96
  virtual void cmp64(int32_t a, int32_t b);                         // 97
  // ==== end MB ====

  // ==== MC: memory, objects, initialisation routine ====
  // (objects.cpp, init.cpp; the label emitters are in label_refs.h)
  ExpResult doMethod(Item* n, intptr_t as, intptr_t as2, int32_t postkey, intptr_t type) override;  // 30
  void putGlobInit() override;                                                                      // 31
  void putInit(int32_t globsize, int32_t ivarsize) override;                                        // 32
  void nilCheck(int32_t arx, int32_t line) override;                                                // 59
  void endClassObject(ObjectDef* obj, int32_t varo, intptr_t vard) override;                        // 60
  int32_t newClassObject(ObjectDef* obj) override;                                                  // 61
  void endMemory(int32_t sizeo, intptr_t sized, int32_t varo, intptr_t vard) override;              // 62
  int32_t newMemory(int32_t sizeo, intptr_t sized) override;                                        // 63
  // A method call sets the method here and calls doProcfunc(n, 1), which
  // then only pushes the arguments (the slot's second parameter cannot
  // carry the record) and leaves in methodPushedBytes the bytes it pushed,
  // by which the stack is adjusted after the call; float-register
  // arguments stay held, doMethod releases them behind the call.
  Procedure* callMethod = nullptr;
  int32_t methodPushedBytes = 0;
  // ==== end MC ====

  // ---- Inline assembler (asm_generate.cpp) ----
  // Compiles one inline 68k statement (the it_asm item n) into its
  // instruction; returns the item after its last operand. Afterwards no
  // variable counts as cached in a register.
  Item* doAsm(Item* n) override;  // 83
  // ---- end inline assembler ----

  // The 68k's own slots 84-101 are declared in the sections of their
  // owners.
};

constexpr int kM68amigaSlots = 102;

}  // namespace qel
