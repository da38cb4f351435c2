// The code-generator interface: the contract between the machine-
// independent core and the two back ends.
//
// `codegen` has 84 virtual slots in a fixed order. Slots 0-29 walk the
// item stream and are the core's own; slots 30-83 belong to the back ends
// and in `codegen` only print "codegen.NAME(args) is EMPTY !". Every value
// passes as an operand (o, d): o an operand kind, d a register number,
// immediate, record or packed memory descriptor (pointer-sized, since it
// may carry a record).
#pragma once
#include <cstdint>

#include "codegen/label.h"
#include "lexer/item.h"
#include "support/state.h"

namespace qel {

struct mret;
struct ObjectDef;
struct Procedure;
struct TypeDesc;
struct Variable;

// ---- Operands ---------------------------------------------------------------

enum OperandKind : int32_t {
  opGPR = 1,    // PowerPC general register
  opDREG = 2,   // 68k data register
  opAREG = 3,   // 68k address register
  opFREG = 4,   // float register
  opVREG = 5,   // PowerPC vector register
  opVAR = 6,    // variable in memory, not 8 bytes (d: the Variable)
  opIMM = 7,    // immediate (d: the value)
  opARXPO = 8,  // base + displacement (d: packARXPO)
  opARXPX = 9,  // base + index * scale (d: packARXPX)
  opVAR64 = 11, // 8-byte variable (d: the Variable)
  opD64 = 13,   // 64-bit value in a frame slot (d: the slot)
  opX2R = 14,   // 64-bit value in a register pair rN:rN+1 (d: N)
};

// Memory operand descriptors.
//   ARXPO: | disp:16 | size:5 | base:5 | flags:6 |
//   ARXPX: | scale:5 | index:5 | size:5 | base:5 | flags:5 | 0:7 |
// size 0 means the address itself; flags 2 an 8-byte float, 4 signed.
constexpr uint32_t packARXPO(int32_t base, int32_t size, int32_t disp, int32_t flags) {
  return ((static_cast<uint32_t>(disp) & 0xFFFF) << 16) | (static_cast<uint32_t>(size) << 11) |
         (static_cast<uint32_t>(base) << 6) | static_cast<uint32_t>(flags);
}
constexpr uint32_t packARXPX(int32_t base, int32_t size, int32_t index, int32_t scale, int32_t flags) {
  return (static_cast<uint32_t>(scale) << 27) | (static_cast<uint32_t>(index) << 22) |
         (static_cast<uint32_t>(size) << 17) | (static_cast<uint32_t>(base) << 12) |
         (static_cast<uint32_t>(flags) << 7);
}
struct ArxpoFields {
  int32_t base, size, disp, flags;
};
constexpr ArxpoFields unpackARXPO(uint32_t d) {
  return {static_cast<int32_t>((d >> 6) & 31), static_cast<int32_t>((d >> 11) & 31),
          static_cast<int32_t>(static_cast<int16_t>(d >> 16)), static_cast<int32_t>(d & 63)};
}
struct ArxpxFields {
  int32_t base, size, index, scale, flags;
};
constexpr ArxpxFields unpackARXPX(uint32_t d) {
  return {static_cast<int32_t>((d >> 12) & 31), static_cast<int32_t>((d >> 17) & 31),
          static_cast<int32_t>((d >> 22) & 31), static_cast<int32_t>(d >> 27),
          static_cast<int32_t>((d >> 7) & 31)};
}

// ---- Intermediate operations --------------------------------------------------

enum Iid : int32_t {
  iid_return = 2, iid_bic = 3, iid_neg = 4, iid_mul = 5, iid_div = 6, iid_shr = 7, iid_shl = 8,
  iid_add = 9, iid_sub = 10, iid_or = 11, iid_and = 12, iid_sicreg = 13, iid_xor = 14,
  iid_not = 15, iid_asr = 16, iid_abs = 17,
  iid_negd64 = 18, iid_muld64 = 19, iid_divd64 = 20, iid_shrd64 = 21, iid_shld64 = 22,
  iid_addd64 = 23, iid_subd64 = 24, iid_ord64 = 25, iid_andd64 = 26, iid_sicd64 = 27,
  iid_d642f = 28, iid_f2d64 = 29, iid_d64to32 = 30, iid_32tod64 = 31, iid_xord64 = 32,
  iid_notd64 = 33, iid_asrd64 = 34, iid_absd64 = 35,
  iid_fadd = 36, iid_fsub = 37, iid_fmul = 38, iid_fdiv = 39, iid_i2f = 40, iid_f2i = 41,
  iid_fsicreg = 42, iid_fneg = 43, iid_fabs = 44,
  iid_jump = 45, iid_jumpreg = 46, iid_varaddr = 47, iid_dataaddr = 48, iid_labeladdr = 49,
  iid_call = 50, iid_callreg = 51, iid_straddr = 52, iid_addvar = 53, iid_addimm = 54,
  iid_push = 55, iid_pop = 56,
};

// Signed comparisons, first operand against second.
enum Cond : int32_t { condEq = 0, condNe = 1, condLt = 2, condGt = 3, condLe = 4, condGe = 5 };
// eq<->ne, lt<->ge, gt<->le; any other value unchanged.
constexpr int32_t invertCondition(int32_t c) {
  switch (c) {
    case condEq: return condNe;
    case condNe: return condEq;
    case condLt: return condGe;
    case condGe: return condLt;
    case condGt: return condLe;
    case condLe: return condGt;
    default: return c;
  }
}

// ---- Register bookkeeping -------------------------------------------------------

// One entry of regusetab (96 entries, numbered by the back end).
struct RegUseEntry {
  uint8_t useCount;
  uint8_t lockCount;  // holders that took the register through a lock slot
};
constexpr int kRegUseEntries = 96;

// The last compare-into-register, for fusing a following test of it.
struct CompareFusion {
  int32_t iid;       // iid_sicreg or iid_fsicreg; 0 none
  uint8_t* before;   // buffer position before its code
  uint8_t* after;    // buffer position after its code; null none
  int32_t o1;
  intptr_t d1;
  int32_t cond;
  int32_t reg;       // its result register
};

// ---- Slot arguments and results ---------------------------------------------------

// What an expression caller would like for the result register; ha = null
// is no wish.
struct ResultHint {
  int16_t hregop;  // operand kind of the register wanted
  int16_t hreg;    // its number, -1 any
  int16_t hfinal;  // -1 when it belongs to the variable being assigned
};

// (next item, o, d) of an expression slot.
struct ExpResult {
  Item* next = nullptr;
  int32_t o = 0;
  intptr_t d = 0;
};
struct Operand {
  int32_t o = 0;
  intptr_t d = 0;
};
// doStatements: where it stopped and why (0xcf EXIT, 10 line, else 0).
struct StopResult {
  Item* stop = nullptr;
  int32_t code = 0;
};
// Obtain slots: the register and whether it had to be pushed.
struct RegPush {
  int32_t reg = 0;
  int32_t pushed = 0;
};
struct QuoteRegs {
  int32_t qr1 = 0;
  int32_t qr2 = 0;
};

constexpr int kCodegenSlots = 84;
// "NAME(args)" of every slot, in slot order: the EMPTY messages.
extern const char* const codegenSlotText[kCodegenSlots];

// Prints "codegen.<slot text> is EMPTY !\n".
void reportEmptySlot(int slot);

// ---- The interface ------------------------------------------------------------------

class codegen {
 public:
  virtual ~codegen() = default;

  // The object's words: run-time records and internal globals that the
  // back ends call and read.
  Label* procFastNew = nullptr;
  Label* procFastDispose = nullptr;
  Label* procThrow = nullptr;
  Label* procRaise = nullptr;
  Variable* varException = nullptr;
  Variable* varExceptStruct = nullptr;

  // Slots 0-28 are the core's statement and expression compilers; until
  // they are built they report themselves EMPTY like the back-end slots.
  virtual ExpResult domathlogictail(Item* item, int32_t mode, int32_t reg);            // 0
  virtual ExpResult doUnify(Item* item);                                               // 1
  virtual ExpResult doVarAddress(Item* item, ResultHint* ha);                          // 2
  virtual ExpResult doLabelAddress(Item* item, ResultHint* ha);                        // 3
  virtual ExpResult dvs_index(Item* item, TypeDesc* type, intptr_t p, int32_t po, intptr_t pd,
                              intptr_t context, ResultHint* ha);                       // 4
  virtual Operand doOpAssign(intptr_t context, int32_t o, intptr_t d, TypeDesc* type); // 5
  virtual ExpResult dvs_member(TypeDesc* type, int32_t base, int32_t displacement, Item* memberItem,
                               intptr_t a, intptr_t context, ResultHint* ha);          // 6
  virtual ExpResult doVarexp(Item* item, intptr_t stmt, ResultHint* ha);               // 7
  virtual Item* doMultiAssign(Item* item);                                             // 8
  virtual ExpResult doNewList(Item* item, ResultHint* ha);                             // 9
  virtual ExpResult doString(Item* item, ResultHint* ha);                              // 10
  virtual Item* doIf(Item* item);                                                      // 11
  virtual Item* doSelectOf(Item* item);                                                // 12
  virtual Item* doSelect(Item* item);                                                  // 13
  virtual Item* doRepeat(Item* item);                                                  // 14
  virtual Item* doLoop(Item* item);                                                    // 15
  virtual Item* doIfThen(Item* item);                                                  // 16
  virtual ExpResult doIfExp(Item* item, ResultHint* ha);                               // 17
  virtual ExpResult doImmList(Item* item, ResultHint* ha);                             // 18
  virtual Item* doWhile(Item* item);                                                   // 19
  virtual Item* doFor(Item* item);                                                     // 20
  virtual ExpResult doExpression(Item* item, ResultHint* ha);                          // 21
  virtual ExpResult cmplx_expression(Item* item, ResultHint* ha);                      // 22
  virtual ExpResult doSingleExp(Item* item, ResultHint* ha);                           // 23
  virtual Item* doIncbin(Item* item);                                                  // 24
  virtual ExpResult doLabelObject(Item* item, ResultHint* ha);                         // 25
  virtual StopResult doStatements(Item* item, int32_t single);                         // 26
  virtual Item* doProc(Item* item);                                                    // 27
  virtual void doEndObjects(Procedure* proc);                                          // 28
  // Allocates the compare-fusion record and the register-use table.
  virtual void initBase();                                                             // 29

  // Slots 30-83: the back end's.
  virtual ExpResult doMethod(Item* n, intptr_t as, intptr_t as2, int32_t postkey, intptr_t type);  // 30
  virtual void putGlobInit();                                                          // 31
  virtual void putInit(int32_t globsize, int32_t ivarsize);                            // 32
  virtual void dispatcher3(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1,
                           intptr_t e2, intptr_t e3);                                  // 33
  virtual void dispatcher2(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1,
                           intptr_t e2, intptr_t e3);                                  // 34
  virtual void copy(int32_t o1, intptr_t d1, int32_t o2, intptr_t d2);                 // 35
  virtual int32_t releaseD64(int32_t r, int32_t b);                                    // 36
  virtual RegPush obtainD64();                                                         // 37
  virtual int32_t copyObtainToD64(int32_t o, intptr_t d);                              // 38
  virtual int32_t lockD64(int32_t reg);                                                // 39
  virtual int32_t getFreeD64();                                                        // 40
  virtual int32_t getFreeFREG();                                                       // 41
  virtual int32_t getFreeAREG();                                                       // 42
  virtual int32_t getFreeDREG();                                                       // 43
  virtual int32_t lockFREG(int32_t freg);                                              // 44
  virtual int32_t lockAREG(int32_t areg);                                              // 45
  virtual int32_t lockDREG(int32_t dreg);                                              // 46
  virtual void quotetail(int32_t qr1, int32_t qr2, int32_t o, intptr_t d, int32_t qarx);  // 47
  virtual QuoteRegs quotehead();                                                       // 48
  virtual ExpResult mathlogichead(Item* n, int32_t isFloat, int32_t neg, ResultHint* ha);  // 49
  virtual void resetObtainStart();                                                     // 50
  virtual Operand secureReturn(int32_t ro, intptr_t rd, RegUseEntry* regusecopy);      // 51
  virtual void abiReturns(mret* returns);                                              // 52
  virtual Item* doReturn(Item* n, int32_t r);                                          // 53
  virtual void abiArgs(Variable** array, int32_t numargs, uint32_t flags);             // 54
  virtual int32_t copyObtainToVREG(int32_t o, intptr_t d);                             // 55
  virtual int32_t copyObtainToFREG(int32_t o, intptr_t d);                             // 56
  virtual int32_t copyObtainToAREG(int32_t o, intptr_t d);                             // 57
  virtual int32_t copyObtainToDREG(int32_t o, intptr_t d);                             // 58
  virtual void nilCheck(int32_t arx, int32_t line);                                    // 59
  virtual void endClassObject(ObjectDef* obj, int32_t varo, intptr_t vard);            // 60
  virtual int32_t newClassObject(ObjectDef* obj);                                      // 61
  virtual void endMemory(int32_t sizeo, intptr_t sized, int32_t varo, intptr_t vard);  // 62
  virtual int32_t newMemory(int32_t sizeo, intptr_t sized);                            // 63
  virtual ExpResult doIntfunc(Item* n);                                                // 64
  virtual ExpResult doVarfunc(Item* n);                                                // 65
  virtual ExpResult doLibfunc(Item* n);                                                // 66
  virtual ExpResult doProcfunc(Item* n, int32_t meth);                                 // 67
  virtual void loadObtained(RegUseEntry* regusecopy);                                  // 68
  virtual void saveObtained(RegUseEntry* regusecopy);                                  // 69
  virtual int32_t releaseVREG(int32_t r, int32_t b);                                   // 70
  virtual int32_t obtainVREG();                                                        // 71
  virtual int32_t releaseFREG(int32_t r, int32_t b);                                   // 72
  virtual RegPush obtainFREG();                                                        // 73
  virtual int32_t releaseAREG(int32_t r, int32_t b);                                   // 74
  virtual RegPush obtainAREG();                                                        // 75
  virtual int32_t releaseDREG(int32_t r, int32_t b);                                   // 76
  virtual RegPush obtainDREG();                                                        // 77
  virtual void endproc2();                                                             // 78
  virtual void endproc1();                                                             // 79
  virtual void exceptblock(int32_t doFlag);                                            // 80
  virtual void prochead(Variable** tab, int32_t tabsize, Variable** ftab, int32_t ftabsize);  // 81
  virtual void dispatcher(int32_t iid, int32_t o1, intptr_t d1, int32_t o2, intptr_t d2, intptr_t e1,
                          intptr_t e2, intptr_t e3);                                   // 82
  virtual Item* doAsm(Item* n);                                                        // 83
};

}  // namespace qel
