// Where an operand lives in memory, for the operand moves and the
// dispatchers: a memory operand decoded into base, displacement or index,
// a variable's base register and offset, and the loads and stores of both
// with displacements of any size.
#pragma once
#include <cstdint>

#include "codegen/codegen_interface.h"
#include "parser/records.h"

namespace qel {

class ppc;

namespace memops {

constexpr bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }

// A decoded ARXPO or ARXPX. For ARXPX, `index` is the register holding
// base-relative index times scale once `scaleIndex` has run (r0 for a
// scale of 2, 4 or 8).
struct Mem {
  bool indexed = false;
  int32_t base = 0, disp = 0, index = 0, scale = 0, size = 0, flags = 0;
  bool isFloat() const { return (flags & 2) != 0; }
  bool isSigned() const { return (flags & 4) != 0; }
};
Mem decode(int32_t o, intptr_t d);
// Emits rlwinm r0,index,k,0,31-k for a scale of 2^k and makes r0 the index.
void scaleIndex(Mem& m);

// A D-form load or store: (rt, rA, displacement).
using DForm = void (*)(int32_t, int32_t, int32_t);
using XForm = void (*)(int32_t, int32_t, int32_t);
// op rt,disp(base) for any 32-bit displacement: beyond 16 bits the high
// part goes into rt first when rt is a loaded general register (not r0),
// else into an obtained register.
void dform(ppc& cg, DForm op, int32_t rt, int32_t base, int32_t disp, bool gprLoad);

// rD := v, also for r0 (where addis cannot add to the low half).
void loadImm(int32_t rD, int32_t v);

// The variable's base register (r1 frame, r13 globals) and whether it is a
// global of the module being compiled (reached through a VarRef).
int32_t varBase(const Variable* v);
bool viaVarRef(const Variable* v);
bool isFloatVar(const Variable* v);
// Loads and stores of a variable's word at offset + extra (extra 0 for a
// module global), of its single or double.
void varLwz(ppc& cg, int32_t rt, Variable* v, int32_t extra);
void varStw(ppc& cg, int32_t rs, Variable* v, int32_t extra);
void varLfs(ppc& cg, int32_t f, Variable* v);
void varLfd(ppc& cg, int32_t f, Variable* v);
void varStfs(ppc& cg, int32_t f, Variable* v);
void varStfd(ppc& cg, int32_t f, Variable* v);
// frsp f0,f: stfs stores a double that no single represents without
// rounding it, so every single-precision store rounds first. Returns 0.
int32_t roundSingle(int32_t f);

// A register variable named by a VAR or VAR64 operand becomes its register
// operand (GPR / FREG), a variable of another kind (an array local) its own
// operand.
void normalize(int32_t& o, intptr_t& d);

[[noreturn]] void failKind(const char* info);

// The general registers an operand reads (register, pair, base and index):
// a temporary of a move into or out of it must be none of them.
uint32_t regBit(int32_t r);
uint32_t regsOf(int32_t o, intptr_t d);

}  // namespace memops
}  // namespace qel
