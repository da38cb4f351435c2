// The 68881/68882 instructions of the back end: FMOVE, FADD, FSUB, FMUL,
// FDIV, FCMP, FNEG, FABS, FScc and moves of FPCR.
//
//   first word            | 1111 | 001 | 000 | mode:3 | reg:3 |   (FScc: 001 001)
//   register to register  | 0 | 0 | 0 | FPm:3 | FPn:3 | opmode:7 |
//   <ea> to register      | 0 | 1 | 0 | format:3 | FPn:3 | opmode:7 |
//   register to <ea>      | 0 | 1 | 1 | format:3 | FPm:3 | k-factor:7 = 0 |
//   <ea> to FPCR          0x9000;  FPCR to <ea>  0xB000
#include "m68k/encoder.h"
#include "m68k/encoder_ea.h"

namespace qel {

using namespace enc68k;

namespace {

// These values go unshifted into bits 6-0 of the command word, so regToReg and toReg can OR them
// in directly. The same number selects the operation whether the source is a register or an <ea>.
enum FpuOpmode : uint32_t {
  fpMove = 0x00,
  fpAbs = 0x18,
  fpNeg = 0x1A,
  fpDiv = 0x20,
  fpAdd = 0x22,
  fpMul = 0x23,
  fpSub = 0x28,
  fpCmp = 0x38,
};

// A single's bit pattern is the one immediate format the back end uses.
constexpr int32_t kSingle = 1;

// The processor fixes this order: opcode word, command word, then the operand's extension words.
// FADD.S #1.0,FP1 is F23C 44A2 followed by 3F80 0000, so a displacement or immediate must not go
// out ahead of the command word.
void fpu(uint32_t first, const Ea& ea, uint32_t command) {
  putWord(static_cast<int32_t>(first | ea.fieldBits));
  putWord(static_cast<int32_t>(command));
  putExt(ea);
}

// FADD FP1,FP2 gives 0x0400 | 0x0100 | 0x22, a command word of 0x0522. The empty Ea stands for "no
// memory or integer operand".
void regToReg(FpuOpmode op, int32_t fpm, int32_t fpn) { fpu(0xF200, Ea{}, field(fpm, 3, 10) | field(fpn, 3, 7) | op); }

// Bits 12-10 now hold the operand format instead of a register number: adding a long (format 0) to
// FP3 gives 0x4000 | 0x0180 | 0x22 = 0x41A2.
void toReg(FpuOpmode op, int32_t format, const Ea& src, int32_t fpn) {
  fpu(0xF200, src, 0x4000 | field(format, 3, 10) | field(fpn, 3, 7) | op);
}

// The source register takes bits 9-7, where the other forms keep their destination. Storing FP2 as
// a double (format 5) gives 0x6000 | 0x1400 | 0x0100 = 0x7500.
void fromReg(int32_t format, int32_t fpm, const Ea& dst) {
  fpu(0xF200, dst, 0x6000 | field(format, 3, 10) | field(fpm, 3, 7));
}

}  // namespace

void m68FaddFpFp(int32_t fpm, int32_t fpn) { regToReg(fpAdd, fpm, fpn); }
// A data register holds 32 bits, so the format must be long, single, word or byte; wider formats
// need one of the memory forms. This holds for every Dn form here.
void m68FaddDnFp(int32_t format, int32_t dn, int32_t fpn) { toReg(fpAdd, format, eaDn(dn), fpn); }
void m68FaddIndFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpAdd, format, eaInd(an), fpn); }
void m68FaddDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn) { toReg(fpAdd, format, eaDisp(an, d16), fpn); }
// The value is the single's bit pattern, not an integer: 1.0 is passed as 0x3F800000.
void m68FaddImmFp(int32_t value, int32_t fpn) { toReg(fpAdd, kSingle, eaImm(2, value), fpn); }

// FCMP leaves fpn unchanged and sets only the floating-point condition codes. m68Fscc reads them,
// so no other arithmetic or FMOVE to a float register may come between the two.
void m68FcmpFpFp(int32_t fpm, int32_t fpn) { regToReg(fpCmp, fpm, fpn); }
void m68FcmpDnFp(int32_t format, int32_t dn, int32_t fpn) { toReg(fpCmp, format, eaDn(dn), fpn); }
void m68FcmpIndFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpCmp, format, eaInd(an), fpn); }
void m68FcmpDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn) { toReg(fpCmp, format, eaDisp(an, d16), fpn); }
void m68FcmpImmFp(int32_t value, int32_t fpn) { toReg(fpCmp, kSingle, eaImm(2, value), fpn); }

// Divides fpn by the source and leaves the quotient in fpn; swapping the operands changes the
// result.
void m68FdivFpFp(int32_t fpm, int32_t fpn) { regToReg(fpDiv, fpm, fpn); }
void m68FdivDnFp(int32_t format, int32_t dn, int32_t fpn) { toReg(fpDiv, format, eaDn(dn), fpn); }
void m68FdivIndFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpDiv, format, eaInd(an), fpn); }
void m68FdivDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn) { toReg(fpDiv, format, eaDisp(an, d16), fpn); }
void m68FdivImmFp(int32_t value, int32_t fpn) { toReg(fpDiv, kSingle, eaImm(2, value), fpn); }

void m68FmulFpFp(int32_t fpm, int32_t fpn) { regToReg(fpMul, fpm, fpn); }
void m68FmulDnFp(int32_t format, int32_t dn, int32_t fpn) { toReg(fpMul, format, eaDn(dn), fpn); }
void m68FmulIndFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpMul, format, eaInd(an), fpn); }
void m68FmulDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn) { toReg(fpMul, format, eaDisp(an, d16), fpn); }
void m68FmulImmFp(int32_t value, int32_t fpn) { toReg(fpMul, kSingle, eaImm(2, value), fpn); }

// Computes fpn minus the source, so the minuend must already be in fpn.
void m68FsubFpFp(int32_t fpm, int32_t fpn) { regToReg(fpSub, fpm, fpn); }
void m68FsubDnFp(int32_t format, int32_t dn, int32_t fpn) { toReg(fpSub, format, eaDn(dn), fpn); }
void m68FsubIndFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpSub, format, eaInd(an), fpn); }
void m68FsubDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn) { toReg(fpSub, format, eaDisp(an, d16), fpn); }
void m68FsubImmFp(int32_t value, int32_t fpn) { toReg(fpSub, kSingle, eaImm(2, value), fpn); }

void m68FmoveFpFp(int32_t fpm, int32_t fpn) { regToReg(fpMove, fpm, fpn); }
void m68FmoveDnFp(int32_t format, int32_t dn, int32_t fpn) { toReg(fpMove, format, eaDn(dn), fpn); }
void m68FmoveIndFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpMove, format, eaInd(an), fpn); }
void m68FmoveDispFp(int32_t format, int32_t an, int32_t d16, int32_t fpn) {
  toReg(fpMove, format, eaDisp(an, d16), fpn);
}
void m68FmoveImmFp(int32_t value, int32_t fpn) { toReg(fpMove, kSingle, eaImm(2, value), fpn); }

void m68FmoveIncFp(int32_t format, int32_t an, int32_t fpn) { toReg(fpMove, format, eaInc(an), fpn); }

// A store in an integer format rounds by the mode in FPCR, which is why dispatcher2 loads
// round-to-zero before it when it has to truncate.
void m68FmoveFpDn(int32_t format, int32_t fpm, int32_t dn) { fromReg(format, fpm, eaDn(dn)); }
void m68FmoveFpInd(int32_t format, int32_t fpm, int32_t an) { fromReg(format, fpm, eaInd(an)); }
// Counterpart of m68FmoveIncFp: the address register moves by the operand size, 8 bytes for a
// double, so both must use the same format.
void m68FmoveFpDec(int32_t format, int32_t fpm, int32_t an) { fromReg(format, fpm, eaDec(an)); }
void m68FmoveFpDisp(int32_t format, int32_t fpm, int32_t an, int32_t d16) { fromReg(format, fpm, eaDisp(an, d16)); }

void m68FnegFpFp(int32_t fpm, int32_t fpn) { regToReg(fpNeg, fpm, fpn); }
void m68FabsFpFp(int32_t fpm, int32_t fpn) { regToReg(fpAbs, fpm, fpn); }

// Writes 0xFF or 0 to the low byte of dn only; dispatcher2 follows with m68ExtbLDn to get a full
// -1 or 0.
void m68Fscc(int32_t predicate, int32_t dn) { fpu(0xF240, eaDn(dn), field(predicate, 6, 0)); }

void m68FmoveDnFpcr(int32_t dn) { fpu(0xF200, eaDn(dn), 0x9000); }
void m68FmoveFpcrDn(int32_t dn) { fpu(0xF200, eaDn(dn), 0xB000); }
void m68FmoveIncFpcr(int32_t an) { fpu(0xF200, eaInc(an), 0x9000); }
// With A7 this pushes four bytes (F227 B000), and m68FmoveIncFpcr takes them back (F21F 9000). The
// stack must be level again between the two.
void m68FmoveFpcrDec(int32_t an) { fpu(0xF200, eaDec(an), 0xB000); }

}  // namespace qel
