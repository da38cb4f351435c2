// Where arguments and return values travel between procedures of the
// language on PowerPC: the SysV register sets (r3-r10, f1-f8, v2-v12,
// results from r3/f1) with two simplifications that both sides of every
// such call share: a 64-bit register pair may start at any register, and
// 8-byte stack arguments are not aligned. Stack offsets count from the
// caller's r1; the area begins at 8(r1), behind the back chain and the
// link-register save word.
#include "parser/records.h"
#include "ppc/backend.h"
#include "support/reports.h"

namespace qel {

enum ArgClass : uint8_t {
  argInGPR = 0,
  argOnStack4 = 1,
  argInFPR = 2,
  argInVR = 3,
  argInGPRPair = 4,
  argOnStack8 = 5,
};

void ppcsysv::abiArgs(Variable** array, int32_t numargs, uint32_t /*flags*/) {
  int32_t g = 3, f = 1, v = 2, s = 8;
  for (int32_t i = 0; i < numargs; ++i) {
    Variable* a = array[i];
    auto place = [a](uint8_t cls, int32_t loc) {
      a->argClass = cls;
      a->argLoc = static_cast<int16_t>(loc);
    };
    switch (a->type.size) {
      case 4:
        // A 4-byte argument that finds no register goes to the stack even
        // if later ones would fit.
        if (g < 11) place(argInGPR, g++);
        else place(argOnStack4, s), s += 4;
        break;
      case 8:
        if (a->type.flags & typeFloat) {
          if (f >= 9) reportError("too many REAL arguments for procedure (bug author)");
          place(argInFPR, f++);
        } else if (g <= 9) {
          place(argInGPRPair, g), g += 2;
        } else {
          // r10 alone cannot take a pair; a later 4-byte argument still can.
          place(argOnStack8, s), s += 8;
        }
        break;
      case 16:
        if (v >= 13) reportError("too many VECTOR arguments for procedure (bug author)");
        place(argInVR, v++);
        break;
      default:
        break;  // not an argument the convention places
    }
  }
}

void ppcsysv::abiReturns(mret* returns) {
  static const char* const unknownKind[4] = {
      "ppcsysv.abiReturns 0 t=?", "ppcsysv.abiReturns 1 t=?",
      "ppcsysv.abiReturns 2 t=?", "ppcsysv.abiReturns 3 t=?"};
  int32_t g = 3, f = 1, v = 2;
  for (int slot = 0; slot < 4; ++slot) {
    // The last slot takes the next register without advancing.
    bool advance = slot < 3;
    int32_t kind = returns->kinds[slot];
    if (kind == codeState.kindDREG) {
      returns->regs[slot] = g;
      if (advance) g += 1;
    } else if (kind == codeState.kindFREG) {
      returns->regs[slot] = f;
      if (advance) f += 1;
    } else if (kind == codeState.kindVREG) {
      returns->regs[slot] = v;
      if (advance) v += 1;
    } else if (kind == opX2R) {
      returns->regs[slot] = g;
      if (advance) g += 2;
    } else {
      reportInternalError(unknownKind[slot]);
    }
  }
}

}  // namespace qel
