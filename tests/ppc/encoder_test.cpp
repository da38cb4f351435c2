/*
 * Checks the PowerPC encoder functions by running calls with fixed operands and looking at the
 * 32-bit words they append to the code buffer. One table pairs assembler text with encoder calls;
 * the first test compares those words with the output of GNU as, and the last walks the same table
 * to fill a buffer completely. Between them, literal words pin some encodings without an
 * assembler, and pairs of calls show that oversized operands are cut to their field. The first
 * three tests get their words through emittedWords, while the last resets the compiler state and
 * allocates its buffer itself.
 */
#include "ppc/encoder.h"

#include <gtest/gtest.h>

#include "codegen/code_buffer.h"
#include "ppc/gnu_as.h"
#include "support/exception_id.h"

namespace qel {
namespace {

using qeltest::assemblePpc;
using qeltest::emittedWords;

// One row ties a line of assembler to a call that must yield the same word. The two sides often
// list operands in different orders, so a new row has to follow the encoder's parameters and not
// the text: "andi. 4,3,0xffff" is ppcAndiDot(3, 4, 0xffff) with the source register first, "lwz
// 0,4(1)" is ppcLwz(0, 1, 4) with the displacement last, and "fmadd 1,2,3,4" is ppcFmadd(1, 2, 4,
// 3, 0) with the last two registers exchanged.
struct EncoderCase {
  // Must stand for one instruction word. Relative branches are written against the dot, the
  // assembler's current address, so their words do not depend on the row's place in the table. The
  // text counts bytes where the encoder counts words: "bl .+0x1000" goes with 0x400, and "bcl
  // 4,0,.-0x8000" with -0x2000.
  const char* gas;         // what GNU as is given
  // A plain function pointer suffices because the lambdas capture nothing. Where an instruction
  // has both flags, overflow comes before record: "addeo" passes 1, 0 and "divwu." passes 0, 1.
  void (*emit)();          // the same instruction through the encoder
};

// Every encoder once, fields chosen distinct so that a swapped or shifted
// field shows; flags set where the mnemonic has them.
const EncoderCase kEncoderCases[] = {
    // 1. XO-form with OE
    {"add 3,4,5", [] { ppcAdd(3, 4, 5, 0, 0); }},
    {"addo. 3,4,5", [] { ppcAdd(3, 4, 5, 1, 1); }},
    {"addc 6,7,8", [] { ppcAddc(6, 7, 8, 0, 0); }},
    {"addeo 9,10,11", [] { ppcAdde(9, 10, 11, 1, 0); }},
    {"divd 3,4,5", [] { ppcDivd(3, 4, 5, 0, 0); }},
    {"divduo. 3,4,5", [] { ppcDivdu(3, 4, 5, 1, 1); }},
    {"divw 31,30,29", [] { ppcDivw(31, 30, 29, 0, 0); }},
    {"divwu. 3,4,5", [] { ppcDivwu(3, 4, 5, 0, 1); }},
    {"mulld 3,4,5", [] { ppcMulld(3, 4, 5, 0, 0); }},
    {"mullwo 3,4,5", [] { ppcMullw(3, 4, 5, 1, 0); }},
    {"subf 3,4,5", [] { ppcSubf(3, 4, 5, 0, 0); }},
    {"subfc. 3,4,5", [] { ppcSubfc(3, 4, 5, 0, 1); }},
    {"subfeo. 3,4,5", [] { ppcSubfe(3, 4, 5, 1, 1); }},
    // 2. XO-form without rB
    {"addme 3,4", [] { ppcAddme(3, 4, 0, 0); }},
    {"addzeo. 3,4", [] { ppcAddze(3, 4, 1, 1); }},
    {"neg 3,4", [] { ppcNeg(3, 4, 0, 0); }},
    {"subfme. 3,4", [] { ppcSubfme(3, 4, 0, 1); }},
    {"subfzeo 3,4", [] { ppcSubfze(3, 4, 1, 0); }},
    // 3. XO-form without OE
    {"mulhd 3,4,5", [] { ppcMulhd(3, 4, 5, 0); }},
    {"mulhdu. 3,4,5", [] { ppcMulhdu(3, 4, 5, 1); }},
    {"mulhw 3,4,5", [] { ppcMulhw(3, 4, 5, 0); }},
    {"mulhwu. 3,4,5", [] { ppcMulhwu(3, 4, 5, 1); }},
    // 4. D-form
    {"addi 3,1,-8", [] { ppcAddi(3, 1, -8); }},
    {"addic 3,4,100", [] { ppcAddic(3, 4, 100); }},
    {"addic. 3,4,-1", [] { ppcAddicDot(3, 4, -1); }},
    {"addis 3,4,0x7fff", [] { ppcAddis(3, 4, 0x7fff); }},
    {"andi. 4,3,0xffff", [] { ppcAndiDot(3, 4, 0xffff); }},
    {"andis. 4,3,0x8000", [] { ppcAndisDot(3, 4, 0x8000); }},
    {"lbz 3,1(4)", [] { ppcLbz(3, 4, 1); }},
    {"lbzu 3,-1(4)", [] { ppcLbzu(3, 4, -1); }},
    {"lfd 1,8(1)", [] { ppcLfd(1, 1, 8); }},
    {"lfdu 2,-8(1)", [] { ppcLfdu(2, 1, -8); }},
    {"lfs 3,4(5)", [] { ppcLfs(3, 5, 4); }},
    {"lfsu 3,4(5)", [] { ppcLfsu(3, 5, 4); }},
    {"lha 3,2(4)", [] { ppcLha(3, 4, 2); }},
    {"lhau 3,2(4)", [] { ppcLhau(3, 4, 2); }},
    {"lhz 3,-2(4)", [] { ppcLhz(3, 4, -2); }},
    {"lhzu 3,2(4)", [] { ppcLhzu(3, 4, 2); }},
    {"lmw 20,-48(1)", [] { ppcLmw(20, 1, -48); }},
    {"lwz 0,4(1)", [] { ppcLwz(0, 1, 4); }},
    {"lwzu 3,4(4)", [] { ppcLwzu(3, 4, 4); }},
    {"mulli 3,4,-7", [] { ppcMulli(3, 4, -7); }},
    {"ori 4,3,0xabcd", [] { ppcOri(3, 4, 0xabcd); }},
    {"oris 4,3,0x1234", [] { ppcOris(3, 4, 0x1234); }},
    {"stb 3,0(4)", [] { ppcStb(3, 4, 0); }},
    {"stbu 3,1(4)", [] { ppcStbu(3, 4, 1); }},
    {"stfd 1,-8(1)", [] { ppcStfd(1, 1, -8); }},
    {"stfdu 1,-8(1)", [] { ppcStfdu(1, 1, -8); }},
    {"stfs 2,12(3)", [] { ppcStfs(2, 3, 12); }},
    {"stfsu 2,12(3)", [] { ppcStfsu(2, 3, 12); }},
    {"sth 3,2(4)", [] { ppcSth(3, 4, 2); }},
    {"sthu 3,2(4)", [] { ppcSthu(3, 4, 2); }},
    {"stmw 20,-48(1)", [] { ppcStmw(20, 1, -48); }},
    {"stw 3,-4(1)", [] { ppcStw(3, 1, -4); }},
    {"stwu 1,-16(1)", [] { ppcStwu(1, 1, -16); }},
    {"subfic 3,4,10", [] { ppcSubfic(3, 4, 10); }},
    {"tdi 4,3,5", [] { ppcTdi(4, 3, 5); }},
    {"twi 31,0,0", [] { ppcTwi(31, 0, 0); }},
    {"xori 4,3,1", [] { ppcXori(3, 4, 1); }},
    {"xoris 4,3,1", [] { ppcXoris(3, 4, 1); }},
    // 5. DS-form
    {"ld 3,8(4)", [] { ppcLd(3, 4, 8); }},
    {"ldu 3,-8(4)", [] { ppcLdu(3, 4, -8); }},
    {"lwa 3,8(4)", [] { ppcLwa(3, 4, 8); }},
    {"std 3,16(1)", [] { ppcStd(3, 1, 16); }},
    {"stdu 1,-32(1)", [] { ppcStdu(1, 1, -32); }},
    // 6. Compares
    {"cmp 7,0,3,4", [] { ppcCmp(7, 0, 3, 4); }},
    {"cmpl 1,1,3,4", [] { ppcCmpl(1, 1, 3, 4); }},
    {"cmpi 0,0,3,-5", [] { ppcCmpi(0, 0, 3, -5); }},
    {"cmpli 6,0,3,0xffff", [] { ppcCmpli(6, 0, 3, 0xffff); }},
    {"fcmpu 7,1,2", [] { ppcFcmpu(7, 1, 2); }},
    {"fcmpo 1,3,4", [] { ppcFcmpo(1, 3, 4); }},
    // 7. X-form, three registers
    {"eciwx 3,4,5", [] { ppcEciwx(3, 4, 5); }},
    {"ecowx 3,4,5", [] { ppcEcowx(3, 4, 5); }},
    {"lbzux 3,4,5", [] { ppcLbzux(3, 4, 5); }},
    {"lbzx 3,4,5", [] { ppcLbzx(3, 4, 5); }},
    {"ldarx 3,4,5", [] { ppcLdarx(3, 4, 5); }},
    {"ldux 3,4,5", [] { ppcLdux(3, 4, 5); }},
    {"ldx 3,4,5", [] { ppcLdx(3, 4, 5); }},
    {"lfdux 1,4,5", [] { ppcLfdux(1, 4, 5); }},
    {"lfdx 1,4,5", [] { ppcLfdx(1, 4, 5); }},
    {"lfsux 1,4,5", [] { ppcLfsux(1, 4, 5); }},
    {"lfsx 1,4,5", [] { ppcLfsx(1, 4, 5); }},
    {"lhaux 3,4,5", [] { ppcLhaux(3, 4, 5); }},
    {"lhax 3,4,5", [] { ppcLhax(3, 4, 5); }},
    {"lhbrx 3,4,5", [] { ppcLhbrx(3, 4, 5); }},
    {"lhzux 3,4,5", [] { ppcLhzux(3, 4, 5); }},
    {"lhzx 3,4,5", [] { ppcLhzx(3, 4, 5); }},
    {"lswi 3,10,8", [] { ppcLswi(3, 10, 8); }},
    {"lswx 3,10,11", [] { ppcLswx(3, 10, 11); }},
    {"lwarx 3,4,5", [] { ppcLwarx(3, 4, 5); }},
    {"lwaux 3,4,5", [] { ppcLwaux(3, 4, 5); }},
    {"lwax 3,4,5", [] { ppcLwax(3, 4, 5); }},
    {"lwbrx 3,4,5", [] { ppcLwbrx(3, 4, 5); }},
    {"lwzux 3,4,5", [] { ppcLwzux(3, 4, 5); }},
    {"lwzx 3,4,5", [] { ppcLwzx(3, 4, 5); }},
    {"stbux 3,4,5", [] { ppcStbux(3, 4, 5); }},
    {"stbx 3,4,5", [] { ppcStbx(3, 4, 5); }},
    {"stdux 3,4,5", [] { ppcStdux(3, 4, 5); }},
    {"stdx 3,4,5", [] { ppcStdx(3, 4, 5); }},
    {"stfdux 1,4,5", [] { ppcStfdux(1, 4, 5); }},
    {"stfdx 1,4,5", [] { ppcStfdx(1, 4, 5); }},
    {"stfiwx 1,4,5", [] { ppcStfiwx(1, 4, 5); }},
    {"stfsux 1,4,5", [] { ppcStfsux(1, 4, 5); }},
    {"stfsx 1,4,5", [] { ppcStfsx(1, 4, 5); }},
    {"sthbrx 3,4,5", [] { ppcSthbrx(3, 4, 5); }},
    {"sthux 3,4,5", [] { ppcSthux(3, 4, 5); }},
    {"sthx 3,4,5", [] { ppcSthx(3, 4, 5); }},
    {"stswi 3,4,8", [] { ppcStswi(3, 4, 8); }},
    {"stswx 3,4,5", [] { ppcStswx(3, 4, 5); }},
    {"stwbrx 3,4,5", [] { ppcStwbrx(3, 4, 5); }},
    {"stwux 3,4,5", [] { ppcStwux(3, 4, 5); }},
    {"stwx 3,4,5", [] { ppcStwx(3, 4, 5); }},
    {"td 4,3,5", [] { ppcTd(4, 3, 5); }},
    {"tw 31,0,0", [] { ppcTw(31, 0, 0); }},
    // 8. Store-conditional
    {"stdcx. 3,0,4", [] { ppcStdcxDot(3, 0, 4); }},
    {"stwcx. 3,4,5", [] { ppcStwcxDot(3, 4, 5); }},
    // 9. Logical and shift (assembler order rA,rS,rB)
    {"and 3,4,5", [] { ppcAnd(4, 3, 5, 0); }},
    {"andc. 3,4,5", [] { ppcAndc(4, 3, 5, 1); }},
    {"eqv 3,4,5", [] { ppcEqv(4, 3, 5, 0); }},
    {"nand 3,4,5", [] { ppcNand(4, 3, 5, 0); }},
    {"nor. 3,4,5", [] { ppcNor(4, 3, 5, 1); }},
    {"or 0,0,0", [] { ppcOr(0, 0, 0, 0); }},
    {"orc 3,4,5", [] { ppcOrc(4, 3, 5, 0); }},
    {"xor. 3,4,5", [] { ppcXor(4, 3, 5, 1); }},
    {"sld 3,4,5", [] { ppcSld(4, 3, 5, 0); }},
    {"slw 3,4,5", [] { ppcSlw(4, 3, 5, 0); }},
    {"srad. 3,4,5", [] { ppcSrad(4, 3, 5, 1); }},
    {"sraw 3,4,5", [] { ppcSraw(4, 3, 5, 0); }},
    {"srd 3,4,5", [] { ppcSrd(4, 3, 5, 0); }},
    {"srw. 3,4,5", [] { ppcSrw(4, 3, 5, 1); }},
    {"srawi 3,4,31", [] { ppcSrawi(4, 3, 31, 0); }},
    // 10. One source
    {"cntlzd 3,4", [] { ppcCntlzd(4, 3, 0); }},
    {"cntlzw. 3,4", [] { ppcCntlzw(4, 3, 1); }},
    {"extsb 3,4", [] { ppcExtsb(4, 3, 0); }},
    {"extsh. 3,4", [] { ppcExtsh(4, 3, 1); }},
    {"extsw 3,4", [] { ppcExtsw(4, 3, 0); }},
    // 11. Cache, translation, synchronisation
    {"dcba 3,4", [] { ppcDcba(3, 4); }},
    {"dcbf 3,4", [] { ppcDcbf(3, 4); }},
    {"dcbi 3,4", [] { ppcDcbi(3, 4); }},
    {"dcbst 3,4", [] { ppcDcbst(3, 4); }},
    {"dcbt 3,4", [] { ppcDcbt(3, 4); }},
    {"dcbtst 3,4", [] { ppcDcbtst(3, 4); }},
    {"dcbz 3,4", [] { ppcDcbz(3, 4); }},
    {"icbi 3,4", [] { ppcIcbi(3, 4); }},
    {"slbie 4", [] { ppcSlbie(4); }},
    {"tlbie 4", [] { ppcTlbie(4); }},
    {"eieio", [] { ppcEieio(); }},
    {"isync", [] { ppcIsync(); }},
    {"rfi", [] { ppcRfi(); }},
    {"slbia", [] { ppcSlbia(); }},
    {"sync", [] { ppcSync(); }},
    {"tlbia", [] { ppcTlbia(); }},
    {"tlbsync", [] { ppcTlbsync(); }},
    {"sc", [] { ppcSc(); }},
    // 12. Condition register
    {"crand 1,2,3", [] { ppcCrand(1, 2, 3); }},
    {"crandc 1,2,3", [] { ppcCrandc(1, 2, 3); }},
    {"creqv 1,2,3", [] { ppcCreqv(1, 2, 3); }},
    {"crnand 1,2,3", [] { ppcCrnand(1, 2, 3); }},
    {"crnor 1,2,3", [] { ppcCrnor(1, 2, 3); }},
    {"cror 31,30,29", [] { ppcCror(31, 30, 29); }},
    {"crorc 1,2,3", [] { ppcCrorc(1, 2, 3); }},
    {"crxor 6,6,6", [] { ppcCrxor(6, 6, 6); }},
    {"mcrf 7,1", [] { ppcMcrf(7, 1); }},
    {"mcrfs 7,1", [] { ppcMcrfs(7, 1); }},
    {"mcrxr 7", [] { ppcMcrxr(7); }},
    // 13. Special registers
    {"mfcr 3", [] { ppcMfcr(3); }},
    {"mfmsr 3", [] { ppcMfmsr(3); }},
    {"mtmsr 3", [] { ppcMtmsr(3); }},
    {"mfsr 3,5", [] { ppcMfsr(3, 5); }},
    {"mtsr 15,3", [] { ppcMtsr(3, 15); }},
    {"mfsrin 3,4", [] { ppcMfsrin(3, 4); }},
    {"mtsrin 3,4", [] { ppcMtsrin(3, 4); }},
    {"mfspr 0,8", [] { ppcMfspr(0, 8); }},
    {"mfspr 3,272", [] { ppcMfspr(3, 272); }},
    {"mtspr 9,11", [] { ppcMtspr(11, 9); }},
    {"mftb 3,268", [] { ppcMftb(3, 268); }},
    {"mftb 3,269", [] { ppcMftb(3, 269); }},
    {"mtcrf 0xff,3", [] { ppcMtcrf(3, 0xff); }},
    {"mtcrf 0x80,3", [] { ppcMtcrf(3, 0x80); }},
    {"mffs. 0", [] { ppcMffs(0, 1); }},
    {"mtfsb0 31", [] { ppcMtfsb0(31, 0); }},
    {"mtfsb1. 30", [] { ppcMtfsb1(30, 1); }},
    {"mtfsf 0xff,1", [] { ppcMtfsf(0xff, 1, 0); }},
    {"mtfsf. 0x81,2", [] { ppcMtfsf(0x81, 2, 1); }},
    {"mtfsfi 7,15", [] { ppcMtfsfi(7, 15, 0); }},
    {"mtfsfi. 1,3", [] { ppcMtfsfi(1, 3, 1); }},
    // 14. Float, one source
    {"fabs 1,2", [] { ppcFabs(1, 2, 0); }},
    {"fcfid 1,2", [] { ppcFcfid(1, 2, 0); }},
    {"fctid 1,2", [] { ppcFctid(1, 2, 0); }},
    {"fctidz 1,2", [] { ppcFctidz(1, 2, 0); }},
    {"fctiw 1,2", [] { ppcFctiw(1, 2, 0); }},
    {"fctiwz. 1,2", [] { ppcFctiwz(1, 2, 1); }},
    {"fmr 1,2", [] { ppcFmr(1, 2, 0); }},
    {"fnabs 1,2", [] { ppcFnabs(1, 2, 0); }},
    {"fneg. 1,2", [] { ppcFneg(1, 2, 1); }},
    {"frsp 1,2", [] { ppcFrsp(1, 2, 0); }},
    // 15. Float A-form (assembler order for the four-operand forms is
    //     frD,frA,frC,frB)
    {"fadd 1,2,3", [] { ppcFadd(1, 2, 3, 0); }},
    {"fadds. 1,2,3", [] { ppcFadds(1, 2, 3, 1); }},
    {"fdiv 1,2,3", [] { ppcFdiv(1, 2, 3, 0); }},
    {"fdivs 1,2,3", [] { ppcFdivs(1, 2, 3, 0); }},
    {"fsub 1,2,3", [] { ppcFsub(1, 2, 3, 0); }},
    {"fsubs 1,2,3", [] { ppcFsubs(1, 2, 3, 0); }},
    {"fmul 1,2,3", [] { ppcFmul(1, 2, 3, 0); }},
    {"fmuls. 1,2,3", [] { ppcFmuls(1, 2, 3, 1); }},
    {"fmadd 1,2,3,4", [] { ppcFmadd(1, 2, 4, 3, 0); }},
    {"fmadds 1,2,3,4", [] { ppcFmadds(1, 2, 4, 3, 0); }},
    {"fmsub 1,2,3,4", [] { ppcFmsub(1, 2, 4, 3, 0); }},
    {"fmsubs 1,2,3,4", [] { ppcFmsubs(1, 2, 4, 3, 0); }},
    {"fnmadd. 1,2,3,4", [] { ppcFnmadd(1, 2, 4, 3, 1); }},
    {"fnmadds 1,2,3,4", [] { ppcFnmadds(1, 2, 4, 3, 0); }},
    {"fnmsub 1,2,3,4", [] { ppcFnmsub(1, 2, 4, 3, 0); }},
    {"fnmsubs 1,2,3,4", [] { ppcFnmsubs(1, 2, 4, 3, 0); }},
    {"fsel 1,2,3,4", [] { ppcFsel(1, 2, 4, 3, 0); }},
    {"fres 1,2", [] { ppcFres(1, 2, 0); }},
    {"frsqrte 1,2", [] { ppcFrsqrte(1, 2, 0); }},
    {"fsqrt 1,2", [] { ppcFsqrt(1, 2, 0); }},
    {"fsqrts. 1,2", [] { ppcFsqrts(1, 2, 1); }},
    // 16. 32-bit rotates (assembler order rA,rS,...)
    {"rlwimi 3,4,5,6,7", [] { ppcRlwimi(4, 3, 5, 6, 7, 0); }},
    {"rlwinm 4,3,2,0,29", [] { ppcRlwinm(3, 4, 2, 0, 29, 0); }},
    {"rlwinm. 4,3,31,31,31", [] { ppcRlwinm(3, 4, 31, 31, 31, 1); }},
    {"rlwnm 3,4,5,0,31", [] { ppcRlwnm(4, 3, 5, 0, 31, 0); }},
    // 17. 64-bit rotates: the sixth bit of sh and of the mask bound
    {"rldicl 4,3,0,32", [] { ppcRldicl(3, 4, 0, 32, 0); }},
    {"rldicl 4,3,3,0", [] { ppcRldicl(3, 4, 3, 0, 0); }},
    {"rldicl. 4,3,63,63", [] { ppcRldicl(3, 4, 63, 63, 1); }},
    {"rldicr 4,3,33,31", [] { ppcRldicr(3, 4, 33, 31, 0); }},
    {"rldic 4,3,40,8", [] { ppcRldic(3, 4, 40, 8, 0); }},
    {"rldimi 4,3,32,0", [] { ppcRldimi(3, 4, 32, 0, 0); }},
    {"rldcl 3,4,5,40", [] { ppcRldcl(4, 3, 5, 40, 0); }},
    {"rldcr. 3,4,5,63", [] { ppcRldcr(4, 3, 5, 63, 1); }},
    {"sradi 3,4,33", [] { ppcSradi(4, 3, 33, 0); }},
    {"sradi. 3,4,1", [] { ppcSradi(4, 3, 1, 1); }},
    // 18. Branches (displacements in words)
    {"b .-4", [] { ppcB(-1, 0, 0); }},
    {"bl .+0x1000", [] { ppcB(0x400, 0, 1); }},
    {"ba 0x100", [] { ppcB(0x40, 1, 0); }},
    {"bc 12,2,.+8", [] { ppcBc(12, 2, 2, 0, 0); }},
    {"bcl 4,0,.-0x8000", [] { ppcBc(4, 0, -0x2000, 0, 1); }},
    {"bclr 20,0", [] { ppcBclr(20, 0, 0); }},
    {"bcctrl 20,0", [] { ppcBcctr(20, 0, 1); }},
};

// Collects all rows first, calls the assembler once and then compares by position. lines[i],
// ours[i] and ref[i] must therefore describe the same instruction, which holds only while each row
// gives one word on both sides.
TEST(PpcEncoder, MatchesGnuAssembler) {
  std::vector<std::string> lines;
  std::vector<uint32_t> ours;
  for (const EncoderCase& c : kEncoderCases) {
    lines.push_back(c.gas);
    std::vector<uint32_t> w = emittedWords(c.emit);
    // Has to be fatal: with no word, w[0] below would read from an empty vector, and with two, the
    // extra one would go unnoticed.
    ASSERT_EQ(w.size(), 1u) << c.gas;
    ours.push_back(w[0]);
  }
  std::vector<uint32_t> ref = assemblePpc(lines);
  // A row that the assembler expanded to two words would shift everything after it. Stopping on
  // unequal counts also keeps ours[i] in range, as the loop is bounded by ref alone.
  ASSERT_EQ(ref.size(), ours.size());
  // The checks inside are non-fatal, so one run lists every row that differs.
  for (size_t i = 0; i < ref.size(); ++i)
    EXPECT_EQ(ours[i], ref[i]) << lines[i] << std::hex << ": ours 0x" << ours[i] << ", as 0x" << ref[i];
}

// The words the encoder must produce, independent of any assembler.
TEST(PpcEncoder, KnownWords) {
  // Several rows cover fields that are split, scaled or reordered. ppcMfspr(3, 272) is one: 272 is
  // binary 01000 10000, and its two halves are swapped, so the low half, 16, becomes 0x00100000
  // and the high half, 8, becomes 0x4000. With 0x7C000000, register 3 as 0x00600000 and 0x2A6 that
  // makes 0x7C7042A6.
  struct {
    void (*emit)();
    // The full word, with the opcode in the top six bits. For ppcB(-1, 0, 0) the opcode gives
    // 0x48000000, and the displacement of -1 word, kept to 24 bits and shifted left by two, gives
    // 0x03FFFFFC; together they are 0x4BFFFFFC.
    uint32_t word;
  } const cases[] = {
      {[] { ppcOr(0, 0, 0, 0); }, 0x7C000378},       // the compiler's NOP
      {[] { ppcAddi(3, 1, -8); }, 0x3861FFF8},
      {[] { ppcB(-1, 0, 0); }, 0x4BFFFFFC},
      {[] { ppcBc(12, 2, 2, 0, 0); }, 0x41820008},
      {[] { ppcBclr(20, 0, 0); }, 0x4E800020},
      {[] { ppcBcctr(20, 0, 1); }, 0x4E800421},
      {[] { ppcMfspr(0, 8); }, 0x7C0802A6},
      {[] { ppcMtspr(11, 9); }, 0x7D6903A6},
      {[] { ppcMfspr(3, 272); }, 0x7C7042A6},
      {[] { ppcMftb(3, 268); }, 0x7C6C42E6},
      {[] { ppcSc(); }, 0x44000002},
      {[] { ppcStwu(1, 1, -16); }, 0x9421FFF0},
      {[] { ppcLwz(0, 1, 4); }, 0x80010004},
      {[] { ppcLd(3, 4, 8); }, 0xE8640008},
      {[] { ppcLwa(3, 4, 8); }, 0xE864000A},
      {[] { ppcFnmsub(1, 2, 4, 3, 0); }, 0xFC2220FC},
      {[] { ppcFmadd(1, 2, 4, 3, 0); }, 0xFC2220FA},
      {[] { ppcRldicl(4, 3, 0, 32, 0); }, 0x78830020},
      {[] { ppcRldicl(4, 3, 3, 0, 0); }, 0x78831800},
      {[] { ppcCmp(7, 0, 3, 4); }, 0x7F832000},
      {[] { ppcCmpi(0, 0, 3, 0); }, 0x2C030000},
      {[] { ppcRlwinm(4, 3, 2, 0, 29, 0); }, 0x5483103A},
      {[] { ppcSrawi(4, 3, 31, 0); }, 0x7C83FE70},
      {[] { ppcMtcrf(3, 0xFF); }, 0x7C6FF120},
      {[] { ppcMtfsf(0xFF, 1, 0); }, 0xFDFE0D8E},
      {[] { ppcStdcxDot(3, 0, 4); }, 0x7C6021AD},
      {[] { ppcEieio(); }, 0x7C0006AC},
      {[] { ppcIsync(); }, 0x4C00012C},
      {[] { ppcSync(); }, 0x7C0004AC},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> w = emittedWords(c.emit);
    ASSERT_EQ(w.size(), 1u);
    // Rows carry no text of their own, so a failing one is found by searching the table for the
    // wanted word.
    EXPECT_EQ(w[0], c.word) << std::hex << "got 0x" << w[0] << " want 0x" << c.word;
  }
}

// A value too wide for its field changes only that field.
TEST(PpcEncoder, WideValuesStayInTheirField) {
  // Each row calls one encoder twice, with an oversized operand and with what masking leaves of
  // it. The other operands are equal in both calls, so a bit that leaked into a neighbouring field
  // would make the words differ. Register 35, binary 100011, keeps its low five bits and becomes
  // 3; unmasked, the sixth bit would fall into the opcode.
  struct {
    // Widths differ by field: condition fields keep three bits (9 becomes 1), branch displacements
    // 24 or 14 (0x1000001 and 0x4001 both become 1), special register numbers ten (0x408 becomes
    // 8) and 64-bit shift counts six (67 becomes 3). Flags keep one bit, so a 2 turns into 0 and
    // does not count as set.
    void (*wide)();
    // For ppcLd the in-range value is 8 against 0x10009: the sixteen-bit limit removes 0x10000,
    // and the low two bits go as well, since DS-form displacements are multiples of four and those
    // bits belong to the opcode.
    void (*masked)();
  } const cases[] = {
      {[] { ppcAdd(35, 4, 5, 0, 0); }, [] { ppcAdd(3, 4, 5, 0, 0); }},
      {[] { ppcAdd(3, 4, 5, 3, 2); }, [] { ppcAdd(3, 4, 5, 1, 0); }},
      {[] { ppcAddi(3, 1, 0x12345); }, [] { ppcAddi(3, 1, 0x2345); }},
      {[] { ppcB(0x1000001, 0, 0); }, [] { ppcB(1, 0, 0); }},
      {[] { ppcBc(12, 2, 0x4001, 0, 0); }, [] { ppcBc(12, 2, 1, 0, 0); }},
      {[] { ppcCmp(9, 0, 3, 4); }, [] { ppcCmp(1, 0, 3, 4); }},
      {[] { ppcRlwinm(3, 4, 2, 33, 29, 0); }, [] { ppcRlwinm(3, 4, 2, 1, 29, 0); }},
      {[] { ppcMtcrf(3, 0x1FF); }, [] { ppcMtcrf(3, 0xFF); }},
      {[] { ppcMfspr(3, 0x408); }, [] { ppcMfspr(3, 8); }},
      {[] { ppcRldicl(3, 4, 64 + 3, 0, 0); }, [] { ppcRldicl(3, 4, 3, 0, 0); }},
      {[] { ppcLd(3, 4, 0x10009); }, [] { ppcLd(3, 4, 8); }},
      {[] { ppcMtfsfi(7, 0x1F, 0); }, [] { ppcMtfsfi(7, 0xF, 0); }},
  };
  // Compares whole vectors, so the number of words and their values both have to agree. The
  // encoder is measured against itself here; comparison with outside references is left to the two
  // tests above.
  for (const auto& c : cases) EXPECT_EQ(emittedWords(c.wide), emittedWords(c.masked));
}

// Works on one shared buffer instead of emittedWords, because the rows have to add up: N rows of
// one word each must take exactly 4 * N bytes and leave no room for the call after the loop.
TEST(PpcEncoder, EveryEncoderAppendsExactlyOneWord) {
  // The encoders take no buffer argument and write to state shared by the whole process, so it is
  // reset before this test allocates its own buffer.
  resetCompilerState();
  // Sized in bytes from the table itself, so adding a row needs no change here. Four bytes more
  // would leave room for the ppcSc() below, and four fewer would make the last row run out of
  // space inside the loop.
  allocateCodeBuffer(4 * std::size(kEncoderCases));
  for (const EncoderCase& c : kEncoderCases) {
    // Read anew for each row, so a row of the wrong length is reported by itself and does not
    // upset the check of the next.
    size_t before = codeSize();
    c.emit();
    EXPECT_EQ(codeSize(), before + 4) << c.gas;
  }
  // The buffer is full now: the next word is refused before it is written.
  try {
    // The same instruction was emitted by a row of the table, so what makes it throw here is the
    // lack of space and not the instruction.
    ppcSc();
    FAIL() << "no CBUF";
  } catch (const QelException& e) {
    // Any QelException lands in this handler, so the identifier is compared to tell a full buffer
    // from other errors.
    EXPECT_EQ(e.id, makeId("CBUF"));
  }
}

}  // namespace
}  // namespace qel
