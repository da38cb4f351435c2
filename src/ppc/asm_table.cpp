// The PowerPC inline-assembler table. Operands are written in the
// published assembler order; each handler reorders them into the fields of
// its encoder (rS before rA for logical, shift, rotate and extension
// instructions; frD, frA, frB, frC for the four-operand float ones).
#include "ppc/asm_table.h"

#include <initializer_list>

#include <memory>

#include "ppc/label_refs.h"
#include "support/compile_region.h"
#include "ppc/encoder.h"
#include "support/state.h"

namespace qel {
namespace {

// Holds the PowerPC mnemonics and, for each, the operand kinds it takes, its rule for a trailing
// dot, and a small handler that emits it. The records are copied once to lasting storage, and
// initAsmPpc links each copy to its name node. ppc::doAsm checks a statement's operands against
// the kinds, leaves them in codeState.asmOperands with the dot in asmDotFlag, and runs the
// handler, which takes no parameters and reads both back through these accessors. They work only
// during that call, since doAsm sets the operand pointer to null afterwards.
int32_t op(int i) { return static_cast<int32_t>(codeState.asmOperands[i]); }
// The field holds a Label pointer stored as an integer. doAsm converts the LabelRecord to Label
// before storing it, so reading it back as the same type gives the right address; this cast would
// not adjust a pointer of another type. Handlers hand the result to branchLabel, bcLabel or
// loadLabelAddress and do not look inside it.
Label* lab(int i) { return reinterpret_cast<Label*>(codeState.asmOperands[i]); }
// Meaningful only when moduleGlobalOperand() is true: the third field then holds the address of
// the Variable instead of a displacement, and op(2) would cut a 64-bit pointer to 32 bits. For LWZ
// r3,x with x a module global, the fields are 3, -1 and the record. A further mnemonic that uses
// this path must also be named in takesModuleGlobal in asm_generate.cpp, or doAsm refuses the
// operand before the handler runs.
Variable* var(int i) { return reinterpret_cast<Variable*>(codeState.asmOperands[i]); }
// Either 0 or 1, so it can be handed straight to an encoder as its record bit (Rc). doAsm has
// already compared it with the row's dot mode, so handlers marked no or req need not test it.
int32_t dot() { return codeState.asmDotFlag; }
// ADDI, LWZ and STW take a global of a module being compiled: the operand
// parser marks it with -1 in the register field and the record behind it.
bool moduleGlobalOperand() { return codeState.asmOperands[1] == -1; }

// Builds a pattern whose count is the length of the list, in the order the fields are filled.
// doAsm insists on exactly that count, so with an empty list a statement with operands is refused.
// A displacement takes two kinds, R then N, because the base is stored before the number: LWZ
// r3,8(r4) fills 3, 4, 8 against R, R, N. Five kinds is the ceiling, as doAsm has room for five
// fields.
constexpr AsmOpDesc desc(std::initializer_list<uint8_t> kinds, uint8_t dotMode, AsmHandler h) {
  AsmOpDesc d{};
  for (uint8_t k : kinds) d.kinds[d.count++] = k;
  d.dotMode = dotMode;
  d.handler = h;
  return d;
}

// N is a plain number in whatever role the instruction gives it: a displacement, shift count,
// condition field or special-register number. The match looks at the kind and not at the range, so
// CMP and MTSPR take their field numbers as N, just like immediates.
constexpr uint8_t R = asmGPR, F = asmFPR, N = asmNumber, L = asmLabel;
// With opt a statement may carry a dot or not; no makes doAsm report an error if one is written,
// and req if it is left out. ANDI r3,r4,1 is refused, while ANDI. r3,r4,1 reaches ppcAndiDot,
// which needs no dot argument.
constexpr uint8_t opt = dotOptional, no = dotForbidden, req = dotRequired;

// Makes one row. The kinds come last as the variable part, so a row without operands just ends
// after the body. A comma in the body must stand inside parentheses, or the preprocessor takes
// what follows as kinds. The body may be an if/else, as in ADDI, and the macro adds the last
// semicolon. The lambda captures nothing, so operands reach it through codeState.
#define E(name, dotMode, body, ...) \
  AsmEntry { {kindMnemonic}, name, desc({__VA_ARGS__}, dotMode, [] { body; }) }

// Indexes in a body follow the written operand order, while the argument order follows the
// encoder. AND r3,r4,r5 fills 3, 4, 5 and becomes ppcAnd(4, 3, 5, dot()); FMADD f1,f2,f3,f4
// becomes ppcFmadd(1, 2, 4, 3, dot()). Where swapped operands have the same kind, the operand
// check cannot notice a wrong index, and a different instruction is emitted without an error. In
// the arithmetic rows whose name adds a final O, the literal 1 is the overflow bit (OE). NOP is an
// OR of r0 with itself, which leaves the register as it was.
AsmEntry mnemonics[] = {
    // R,R,R: enc(rD, rA, rB, OE, Rc)
    E("ADD", opt, ppcAdd(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("ADDC", opt, ppcAddc(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("ADDE", opt, ppcAdde(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("DIVD", opt, ppcDivd(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("DIVDU", opt, ppcDivdu(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("DIVW", opt, ppcDivw(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("DIVWU", opt, ppcDivwu(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("MULLD", opt, ppcMulld(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("MULLW", opt, ppcMullw(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("SUBF", opt, ppcSubf(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("SUBFC", opt, ppcSubfc(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("SUBFE", opt, ppcSubfe(op(0), op(1), op(2), 0, dot()), R, R, R),
    E("ADDO", opt, ppcAdd(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("ADDCO", opt, ppcAddc(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("ADDEO", opt, ppcAdde(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("DIVDO", opt, ppcDivd(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("DIVDUO", opt, ppcDivdu(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("DIVWO", opt, ppcDivw(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("DIVWUO", opt, ppcDivwu(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("MULLDO", opt, ppcMulld(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("MULLWO", opt, ppcMullw(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("SUBFO", opt, ppcSubf(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("SUBFCO", opt, ppcSubfc(op(0), op(1), op(2), 1, dot()), R, R, R),
    E("SUBFEO", opt, ppcSubfe(op(0), op(1), op(2), 1, dot()), R, R, R),
    // R,R: enc(rD, rA, OE, Rc)
    E("ADDME", opt, ppcAddme(op(0), op(1), 0, dot()), R, R),
    E("ADDZE", opt, ppcAddze(op(0), op(1), 0, dot()), R, R),
    E("NEG", opt, ppcNeg(op(0), op(1), 0, dot()), R, R),
    E("SUBFME", opt, ppcSubfme(op(0), op(1), 0, dot()), R, R),
    E("SUBFZE", opt, ppcSubfze(op(0), op(1), 0, dot()), R, R),
    E("ADDMEO", opt, ppcAddme(op(0), op(1), 1, dot()), R, R),
    E("ADDZEO", opt, ppcAddze(op(0), op(1), 1, dot()), R, R),
    E("NEGO", opt, ppcNeg(op(0), op(1), 1, dot()), R, R),
    E("SUBFMEO", opt, ppcSubfme(op(0), op(1), 1, dot()), R, R),
    E("SUBFZEO", opt, ppcSubfze(op(0), op(1), 1, dot()), R, R),
    // R,R,R: enc(rD, rA, rB, Rc)
    E("MULHD", opt, ppcMulhd(op(0), op(1), op(2), dot()), R, R, R),
    E("MULHDU", opt, ppcMulhdu(op(0), op(1), op(2), dot()), R, R, R),
    E("MULHW", opt, ppcMulhw(op(0), op(1), op(2), dot()), R, R, R),
    E("MULHWU", opt, ppcMulhwu(op(0), op(1), op(2), dot()), R, R, R),
    // rA,rS,rB: enc(rS, rA, rB, Rc)
    E("AND", opt, ppcAnd(op(1), op(0), op(2), dot()), R, R, R),
    E("ANDC", opt, ppcAndc(op(1), op(0), op(2), dot()), R, R, R),
    E("EQV", opt, ppcEqv(op(1), op(0), op(2), dot()), R, R, R),
    E("NAND", opt, ppcNand(op(1), op(0), op(2), dot()), R, R, R),
    E("NOR", opt, ppcNor(op(1), op(0), op(2), dot()), R, R, R),
    E("OR", opt, ppcOr(op(1), op(0), op(2), dot()), R, R, R),
    E("ORC", opt, ppcOrc(op(1), op(0), op(2), dot()), R, R, R),
    E("XOR", opt, ppcXor(op(1), op(0), op(2), dot()), R, R, R),
    E("SLD", opt, ppcSld(op(1), op(0), op(2), dot()), R, R, R),
    E("SLW", opt, ppcSlw(op(1), op(0), op(2), dot()), R, R, R),
    E("SRAD", opt, ppcSrad(op(1), op(0), op(2), dot()), R, R, R),
    E("SRAW", opt, ppcSraw(op(1), op(0), op(2), dot()), R, R, R),
    E("SRD", opt, ppcSrd(op(1), op(0), op(2), dot()), R, R, R),
    E("SRW", opt, ppcSrw(op(1), op(0), op(2), dot()), R, R, R),
    // rA,rS,SH
    E("SRADI", opt, ppcSradi(op(1), op(0), op(2), dot()), R, R, N),
    E("SRAWI", opt, ppcSrawi(op(1), op(0), op(2), dot()), R, R, N),
    // rA,rS
    E("CNTLZD", opt, ppcCntlzd(op(1), op(0), dot()), R, R),
    E("CNTLZW", opt, ppcCntlzw(op(1), op(0), dot()), R, R),
    E("EXTSB", opt, ppcExtsb(op(1), op(0), dot()), R, R),
    E("EXTSH", opt, ppcExtsh(op(1), op(0), dot()), R, R),
    E("EXTSW", opt, ppcExtsw(op(1), op(0), dot()), R, R),
    // rA,rS,SH,MB,ME; rlwnm takes rB in the shift position
    E("RLWIMI", opt, ppcRlwimi(op(1), op(0), op(2), op(3), op(4), dot()), R, R, N, N, N),
    E("RLWINM", opt, ppcRlwinm(op(1), op(0), op(2), op(3), op(4), dot()), R, R, N, N, N),
    E("RLWNM", opt, ppcRlwnm(op(1), op(0), op(2), op(3), op(4), dot()), R, R, R, N, N),
    // rA,rS,SH,MB/ME and rA,rS,rB,MB/ME
    E("RLDIC", opt, ppcRldic(op(1), op(0), op(2), op(3), dot()), R, R, N, N),
    E("RLDICL", opt, ppcRldicl(op(1), op(0), op(2), op(3), dot()), R, R, N, N),
    E("RLDICR", opt, ppcRldicr(op(1), op(0), op(2), op(3), dot()), R, R, N, N),
    E("RLDIMI", opt, ppcRldimi(op(1), op(0), op(2), op(3), dot()), R, R, N, N),
    E("RLDCL", opt, ppcRldcl(op(1), op(0), op(2), op(3), dot()), R, R, R, N),
    E("RLDCR", opt, ppcRldcr(op(1), op(0), op(2), op(3), dot()), R, R, R, N),
    // rD,rA,d and rD,d(rA)
    E("ADDI", no,
      if (moduleGlobalOperand()) varRefAddi(op(0), codeState.regGlobals, var(2));
      else ppcAddi(op(0), op(1), op(2)), R, R, N),
    E("ADDIS", no, ppcAddis(op(0), op(1), op(2)), R, R, N),
    E("LBZ", no, ppcLbz(op(0), op(1), op(2)), R, R, N),
    E("LBZU", no, ppcLbzu(op(0), op(1), op(2)), R, R, N),
    E("LD", no, ppcLd(op(0), op(1), op(2)), R, R, N),
    E("LDU", no, ppcLdu(op(0), op(1), op(2)), R, R, N),
    E("LHA", no, ppcLha(op(0), op(1), op(2)), R, R, N),
    E("LHAU", no, ppcLhau(op(0), op(1), op(2)), R, R, N),
    E("LHZ", no, ppcLhz(op(0), op(1), op(2)), R, R, N),
    E("LHZU", no, ppcLhzu(op(0), op(1), op(2)), R, R, N),
    E("LMW", no, ppcLmw(op(0), op(1), op(2)), R, R, N),
    E("LSWI", no, ppcLswi(op(0), op(1), op(2)), R, R, N),
    E("LWA", no, ppcLwa(op(0), op(1), op(2)), R, R, N),
    E("LWZ", no,
      if (moduleGlobalOperand()) varRefLwz(op(0), codeState.regGlobals, var(2));
      else ppcLwz(op(0), op(1), op(2)), R, R, N),
    E("LWZU", no, ppcLwzu(op(0), op(1), op(2)), R, R, N),
    E("MULLI", no, ppcMulli(op(0), op(1), op(2)), R, R, N),
    E("STB", no, ppcStb(op(0), op(1), op(2)), R, R, N),
    E("STBU", no, ppcStbu(op(0), op(1), op(2)), R, R, N),
    E("STD", no, ppcStd(op(0), op(1), op(2)), R, R, N),
    E("STDU", no, ppcStdu(op(0), op(1), op(2)), R, R, N),
    E("STH", no, ppcSth(op(0), op(1), op(2)), R, R, N),
    E("STHU", no, ppcSthu(op(0), op(1), op(2)), R, R, N),
    E("STMW", no, ppcStmw(op(0), op(1), op(2)), R, R, N),
    E("STSWI", no, ppcStswi(op(0), op(1), op(2)), R, R, N),
    E("STW", no,
      if (moduleGlobalOperand()) varRefStw(op(0), codeState.regGlobals, var(2));
      else ppcStw(op(0), op(1), op(2)), R, R, N),
    E("STWU", no, ppcStwu(op(0), op(1), op(2)), R, R, N),
    E("SUBFIC", no, ppcSubfic(op(0), op(1), op(2)), R, R, N),
    // ADDIC and ADDIC. are two opcodes
    E("ADDIC", opt, if (dot()) ppcAddicDot(op(0), op(1), op(2)); else ppcAddic(op(0), op(1), op(2)), R, R, N),
    // rA,rS,UIMM
    E("ANDI", req, ppcAndiDot(op(1), op(0), op(2)), R, R, N),
    E("ANDIS", req, ppcAndisDot(op(1), op(0), op(2)), R, R, N),
    E("ORI", no, ppcOri(op(1), op(0), op(2)), R, R, N),
    E("ORIS", no, ppcOris(op(1), op(0), op(2)), R, R, N),
    E("XORI", no, ppcXori(op(1), op(0), op(2)), R, R, N),
    E("XORIS", no, ppcXoris(op(1), op(0), op(2)), R, R, N),
    // rD,rA,rB
    E("ECIWX", no, ppcEciwx(op(0), op(1), op(2)), R, R, R),
    E("ECOWX", no, ppcEcowx(op(0), op(1), op(2)), R, R, R),
    E("LBZUX", no, ppcLbzux(op(0), op(1), op(2)), R, R, R),
    E("LBZX", no, ppcLbzx(op(0), op(1), op(2)), R, R, R),
    E("LDARX", no, ppcLdarx(op(0), op(1), op(2)), R, R, R),
    E("LDUX", no, ppcLdux(op(0), op(1), op(2)), R, R, R),
    E("LDX", no, ppcLdx(op(0), op(1), op(2)), R, R, R),
    E("LHAUX", no, ppcLhaux(op(0), op(1), op(2)), R, R, R),
    E("LHAX", no, ppcLhax(op(0), op(1), op(2)), R, R, R),
    E("LHBRX", no, ppcLhbrx(op(0), op(1), op(2)), R, R, R),
    E("LHZUX", no, ppcLhzux(op(0), op(1), op(2)), R, R, R),
    E("LHZX", no, ppcLhzx(op(0), op(1), op(2)), R, R, R),
    E("LSWX", no, ppcLswx(op(0), op(1), op(2)), R, R, R),
    E("LWARX", no, ppcLwarx(op(0), op(1), op(2)), R, R, R),
    E("LWAUX", no, ppcLwaux(op(0), op(1), op(2)), R, R, R),
    E("LWAX", no, ppcLwax(op(0), op(1), op(2)), R, R, R),
    E("LWBRX", no, ppcLwbrx(op(0), op(1), op(2)), R, R, R),
    E("LWZUX", no, ppcLwzux(op(0), op(1), op(2)), R, R, R),
    E("LWZX", no, ppcLwzx(op(0), op(1), op(2)), R, R, R),
    E("STBUX", no, ppcStbux(op(0), op(1), op(2)), R, R, R),
    E("STBX", no, ppcStbx(op(0), op(1), op(2)), R, R, R),
    E("STDUX", no, ppcStdux(op(0), op(1), op(2)), R, R, R),
    E("STDX", no, ppcStdx(op(0), op(1), op(2)), R, R, R),
    E("STHBRX", no, ppcSthbrx(op(0), op(1), op(2)), R, R, R),
    E("STHUX", no, ppcSthux(op(0), op(1), op(2)), R, R, R),
    E("STHX", no, ppcSthx(op(0), op(1), op(2)), R, R, R),
    E("STSWX", no, ppcStswx(op(0), op(1), op(2)), R, R, R),
    E("STWBRX", no, ppcStwbrx(op(0), op(1), op(2)), R, R, R),
    E("STWUX", no, ppcStwux(op(0), op(1), op(2)), R, R, R),
    E("STWX", no, ppcStwx(op(0), op(1), op(2)), R, R, R),
    // store-conditional: the mark is part of the mnemonic
    E("STDCX", req, ppcStdcxDot(op(0), op(1), op(2)), R, R, R),
    E("STWCX", req, ppcStwcxDot(op(0), op(1), op(2)), R, R, R),
    // frD,d(rA)
    E("LFD", no, ppcLfd(op(0), op(1), op(2)), F, R, N),
    E("LFDU", no, ppcLfdu(op(0), op(1), op(2)), F, R, N),
    E("LFS", no, ppcLfs(op(0), op(1), op(2)), F, R, N),
    E("LFSU", no, ppcLfsu(op(0), op(1), op(2)), F, R, N),
    E("STFD", no, ppcStfd(op(0), op(1), op(2)), F, R, N),
    E("STFDU", no, ppcStfdu(op(0), op(1), op(2)), F, R, N),
    E("STFS", no, ppcStfs(op(0), op(1), op(2)), F, R, N),
    E("STFSU", no, ppcStfsu(op(0), op(1), op(2)), F, R, N),
    // frD,rA,rB
    E("LFDUX", no, ppcLfdux(op(0), op(1), op(2)), F, R, R),
    E("LFDX", no, ppcLfdx(op(0), op(1), op(2)), F, R, R),
    E("LFSUX", no, ppcLfsux(op(0), op(1), op(2)), F, R, R),
    E("LFSX", no, ppcLfsx(op(0), op(1), op(2)), F, R, R),
    E("STFDUX", no, ppcStfdux(op(0), op(1), op(2)), F, R, R),
    E("STFDX", no, ppcStfdx(op(0), op(1), op(2)), F, R, R),
    E("STFIWX", no, ppcStfiwx(op(0), op(1), op(2)), F, R, R),
    E("STFSUX", no, ppcStfsux(op(0), op(1), op(2)), F, R, R),
    E("STFSX", no, ppcStfsx(op(0), op(1), op(2)), F, R, R),
    // frD,frB
    E("FABS", opt, ppcFabs(op(0), op(1), dot()), F, F),
    E("FCFID", opt, ppcFcfid(op(0), op(1), dot()), F, F),
    E("FCTID", opt, ppcFctid(op(0), op(1), dot()), F, F),
    E("FCTIDZ", opt, ppcFctidz(op(0), op(1), dot()), F, F),
    E("FCTIW", opt, ppcFctiw(op(0), op(1), dot()), F, F),
    E("FCTIWZ", opt, ppcFctiwz(op(0), op(1), dot()), F, F),
    E("FMR", opt, ppcFmr(op(0), op(1), dot()), F, F),
    E("FNABS", opt, ppcFnabs(op(0), op(1), dot()), F, F),
    E("FNEG", opt, ppcFneg(op(0), op(1), dot()), F, F),
    E("FRES", opt, ppcFres(op(0), op(1), dot()), F, F),
    E("FRSP", opt, ppcFrsp(op(0), op(1), dot()), F, F),
    E("FRSQRTE", opt, ppcFrsqrte(op(0), op(1), dot()), F, F),
    E("FSQRT", opt, ppcFsqrt(op(0), op(1), dot()), F, F),
    E("FSQRTS", opt, ppcFsqrts(op(0), op(1), dot()), F, F),
    // frD,frA,frB (frC for the multiplies)
    E("FADD", opt, ppcFadd(op(0), op(1), op(2), dot()), F, F, F),
    E("FADDS", opt, ppcFadds(op(0), op(1), op(2), dot()), F, F, F),
    E("FDIV", opt, ppcFdiv(op(0), op(1), op(2), dot()), F, F, F),
    E("FDIVS", opt, ppcFdivs(op(0), op(1), op(2), dot()), F, F, F),
    E("FMUL", opt, ppcFmul(op(0), op(1), op(2), dot()), F, F, F),
    E("FMULS", opt, ppcFmuls(op(0), op(1), op(2), dot()), F, F, F),
    E("FSUB", opt, ppcFsub(op(0), op(1), op(2), dot()), F, F, F),
    E("FSUBS", opt, ppcFsubs(op(0), op(1), op(2), dot()), F, F, F),
    // frD,frA,frC,frB: enc(frD, frA, frB, frC, Rc)
    E("FMADD", opt, ppcFmadd(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FMADDS", opt, ppcFmadds(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FMSUB", opt, ppcFmsub(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FMSUBS", opt, ppcFmsubs(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FNMADD", opt, ppcFnmadd(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FNMADDS", opt, ppcFnmadds(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FNMSUB", opt, ppcFnmsub(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FNMSUBS", opt, ppcFnmsubs(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    E("FSEL", opt, ppcFsel(op(0), op(1), op(3), op(2), dot()), F, F, F, F),
    // crfD,frA,frB
    E("FCMPO", no, ppcFcmpo(op(0), op(1), op(2)), N, F, F),
    E("FCMPU", no, ppcFcmpu(op(0), op(1), op(2)), N, F, F),
    // crfD,L,rA,rB / crfD,L,rA,IMM
    E("CMP", no, ppcCmp(op(0), op(1), op(2), op(3)), N, N, R, R),
    E("CMPL", no, ppcCmpl(op(0), op(1), op(2), op(3)), N, N, R, R),
    E("CMPI", no, ppcCmpi(op(0), op(1), op(2), op(3)), N, N, R, N),
    E("CMPLI", no, ppcCmpli(op(0), op(1), op(2), op(3)), N, N, R, N),
    // crbD,crbA,crbB
    E("CRAND", no, ppcCrand(op(0), op(1), op(2)), N, N, N),
    E("CRANDC", no, ppcCrandc(op(0), op(1), op(2)), N, N, N),
    E("CREQV", no, ppcCreqv(op(0), op(1), op(2)), N, N, N),
    E("CRNAND", no, ppcCrnand(op(0), op(1), op(2)), N, N, N),
    E("CRNOR", no, ppcCrnor(op(0), op(1), op(2)), N, N, N),
    E("CROR", no, ppcCror(op(0), op(1), op(2)), N, N, N),
    E("CRORC", no, ppcCrorc(op(0), op(1), op(2)), N, N, N),
    E("CRXOR", no, ppcCrxor(op(0), op(1), op(2)), N, N, N),
    // rA,rB (rD,rB for the segment registers)
    E("DCBA", no, ppcDcba(op(0), op(1)), R, R),
    E("DCBF", no, ppcDcbf(op(0), op(1)), R, R),
    E("DCBI", no, ppcDcbi(op(0), op(1)), R, R),
    E("DCBST", no, ppcDcbst(op(0), op(1)), R, R),
    E("DCBT", no, ppcDcbt(op(0), op(1)), R, R),
    E("DCBTST", no, ppcDcbtst(op(0), op(1)), R, R),
    E("DCBZ", no, ppcDcbz(op(0), op(1)), R, R),
    E("ICBI", no, ppcIcbi(op(0), op(1)), R, R),
    E("MFSRIN", no, ppcMfsrin(op(0), op(1)), R, R),
    E("MTSRIN", no, ppcMtsrin(op(0), op(1)), R, R),
    // no operands
    E("EIEIO", no, ppcEieio()),
    E("ISYNC", no, ppcIsync()),
    E("RFI", no, ppcRfi()),
    E("SYNC", no, ppcSync()),
    E("TLBIA", no, ppcTlbia()),
    E("TLBSYNC", no, ppcTlbsync()),
    E("SC", opt, ppcSc()),
    E("SLBIA", opt, ppcSlbia()),
    // one register
    E("MFCR", no, ppcMfcr(op(0)), R),
    E("MFMSR", no, ppcMfmsr(op(0)), R),
    E("MTMSR", no, ppcMtmsr(op(0)), R),
    E("TLBIE", no, ppcTlbie(op(0)), R),
    E("SLBIE", opt, ppcSlbie(op(0)), R),
    // condition-register fields
    E("MCRXR", no, ppcMcrxr(op(0)), N),
    E("MCRF", no, ppcMcrf(op(0), op(1)), N, N),
    E("MCRFS", no, ppcMcrfs(op(0), op(1)), N, N),
    // FPSCR
    E("MTFSB0", opt, ppcMtfsb0(op(0), dot()), N),
    E("MTFSB1", opt, ppcMtfsb1(op(0), dot()), N),
    E("MFFS", opt, ppcMffs(op(0), dot()), F),
    // special registers: rD,SPR and SPR,rS
    E("MFSPR", no, ppcMfspr(op(0), op(1)), R, N),
    E("MFSR", no, ppcMfsr(op(0), op(1)), R, N),
    E("MFTB", no, ppcMftb(op(0), op(1)), R, N),
    E("MTCRF", no, ppcMtcrf(op(1), op(0)), N, R),
    E("MTSPR", no, ppcMtspr(op(1), op(0)), N, R),
    E("MTSR", no, ppcMtsr(op(1), op(0)), N, R),
    E("MTFSF", opt, ppcMtfsf(op(0), op(1), dot()), N, F),
    E("MTFSFI", opt, ppcMtfsfi(op(0), op(1), dot()), N, N),
    // traps
    E("TD", no, ppcTd(op(0), op(1), op(2)), N, R, R),
    E("TW", no, ppcTw(op(0), op(1), op(2)), N, R, R),
    E("TDI", no, ppcTdi(op(0), op(1), op(2)), N, R, N),
    E("TWI", no, ppcTwi(op(0), op(1), op(2)), N, R, N),
    // branches
    E("B", no, branchLabel(lab(0), 0, 0), L),
    E("BL", no, branchLabel(lab(0), 0, 1), L),
    E("BC", no, bcLabel(op(0), op(1), lab(2), 0, 0), N, N, L),
    E("BCL", no, bcLabel(op(0), op(1), lab(2), 0, 1), N, N, L),
    E("BCCTR", no, ppcBcctr(op(0), op(1), 0), N, N),
    E("BCLR", no, ppcBclr(op(0), op(1), 0), N, N),
    E("BCCTRL", no, ppcBcctr(op(0), op(1), 1), N, N),
    E("BCLRL", no, ppcBclr(op(0), op(1), 1), N, N),
    // pseudo-instructions
    E("LA", no, loadLabelAddress(op(0), lab(1)), R, L),
    E("LIW", no, loadImm32(op(0), op(1)), R, N),
    E("NOP", no, ppcOr(0, 0, 0, 0)),
};
#undef E
// Adding or removing a row stops the build until kPpcMnemonicCount is changed with it, so the
// constant and the table cannot drift apart.
static_assert(std::size(mnemonics) == kPpcMnemonicCount);

// The table that items refer to: a copy in the compile region.
std::span<AsmEntry> lastingMnemonics() {
  // A function-local static runs its initialiser once, on the first call, and later calls get the
  // same pointer. That matters because name nodes and statement items refer to these records by
  // address: a second copy would leave them pointing at other records than those in the span.
  static AsmEntry* copy = [] {
    // The block is raw storage with no AsmEntry in it yet, so uninitialized_copy constructs the
    // records in place where a plain copy would assign to objects that do not exist. The size
    // covers the whole array, which keeps the copy contiguous and lets it be walked as a span.
    auto* p = static_cast<AsmEntry*>(regionTakeLasting(sizeof mnemonics, alignof(AsmEntry)));
    std::uninitialized_copy(std::begin(mnemonics), std::end(mnemonics), p);
    return p;
  }();
  return {copy, std::size(mnemonics)};
}

}  // namespace

// Gives other code the very records that initAsmPpc links, in table order, so a change made
// through this span is also seen through the name nodes. Whichever of the two runs first makes the
// copy.
std::span<AsmEntry> ppcMnemonics() { return lastingMnemonics(); }

// Must run before ident2 of a name node can lead to one of these mnemonics. A second run stores
// the same addresses again, but it also replaces an entry that addAsmEntryPpc set in between for
// one of these names.
void initAsmPpc() {
  // The loop variable has to be a reference: its address is stored, and that of a by-value copy
  // would dangle once the pass ends.
  for (AsmEntry& e : lastingMnemonics()) addAsmEntryPpc(&e);
}

// Overwrites what ident2 held, so the last entry added for a name wins. The operand parser also
// reads object definitions from ident2 and tells them by their kind, so an entry needs its own
// kind set, as kindMnemonic is in the table. The pointer is stored without copying the record, so
// the entry must live as long as its name can be looked up.
void addAsmEntryPpc(AsmEntry* entry) { getHLN(entry->name)->ident2 = entry; }

}  // namespace qel
