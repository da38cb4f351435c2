// Where arguments and return values travel between procedures of the
// language on the 68k: 4- and 8-byte integers on the stack, 8-byte floats
// in FP1-FP7; results in D0, D1, D2 (D3) and FP1, FP2, ...
#include "m68k/backend.h"
#include "parser/records.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {
enum ArgLocation68k : uint8_t {
  argStack4 = 0,
  argInFREG = 1,
  argStack8 = 2,
};
}  // namespace

void m68amiga::abiArgs(Variable** array, int32_t numargs, uint32_t /*flags*/) {
  int32_t f = 1;
  for (int32_t i = 0; i < numargs; ++i) {
    Variable* a = array[i];
    auto place = [a](uint8_t cls, int32_t loc) {
      a->argClass = cls;
      a->argLoc = static_cast<int16_t>(loc);
    };
    if (a->type.size == 4) {
      place(argStack4, 0);
    } else if (a->type.size == 8) {
      if (a->type.flags & typeFloat) {
        if (f >= 8) reportError("too many REAL arguments for procedure (bug author)");
        place(argInFREG, f++);
      } else {
        place(argStack8, 0);
      }
    }
  }
}

void m68amiga::abiReturns(mret* returns) {
  static const char* const unknownKind[4] = {
      "m68amiga.abiReturns 0 t=?", "m68amiga.abiReturns 1 t=?",
      "m68amiga.abiReturns 2 t=?", "m68amiga.abiReturns 3 t=?"};
  int32_t g = 0, f = 1;
  for (int slot = 0; slot < 4; ++slot) {
    int32_t kind = returns->kinds[slot];
    if (kind == opDREG) returns->regs[slot] = g++;
    else if (kind == opFREG || kind == opX2R) returns->regs[slot] = f++;
    else reportInternalError(unknownKind[slot]);
  }
}

}  // namespace qel
