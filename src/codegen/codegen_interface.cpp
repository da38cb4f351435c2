/*
 * Gives the codegen interface its default slot bodies, which a back end overrides. Such a body
 * prints the slot's signature through reportEmptySlot and returns a zero, null or
 * value-initialised result, so a call to a slot that was not replaced shows up as a message and
 * the compile carries on. The number passed in each body is the link to the text table and has to
 * match the method's place there. initBase is the exception: it does real work, setting up shared
 * records in codeState.
 */
#include "codegen/codegen_interface.h"

#include <string>

#include "support/reports.h"

namespace qel {

// Indexed by slot number, so the order is fixed: entry 35 is the text for copy, entry 82 the one
// for dispatcher. An entry added or moved here needs the numbers in the bodies below changed with
// it. A missing entry would leave a null pointer at the end of the table.
const char* const codegenSlotText[kCodegenSlots] = {
    "domathlogictail(item,mode,reg)",
    "doUnify(item)",
    "doVarAddress(item,ha)",
    "doLabelAddress(item,ha)",
    "dvs_index(item,type,p,po,pd,context,ha)",
    "doOpAssign(context,o,d,type)",
    "dvs_member(type,base,displacement,memberitem,a,context,ha)",
    "doVarexp(item,stmt,ha)",
    "doMultiAssign(item)",
    "doNewList(item,ha)",
    "doString(item,ha)",
    "doIf(item)",
    "doSelectOf(item)",
    "doSelect(item)",
    "doRepeat(item)",
    "doLoop(item)",
    "doIfThen(item)",
    "doIfExp(item,ha)",
    "doImmList(item,ha)",
    "doWhile(item)",
    "doFor(item)",
    "doExpression(item,ha)",
    "cmplx_expression(item,ha)",
    "doSingleExp(item,ha)",
    "doIncbin(item)",
    "doLabelObject(item,ha)",
    "doStatements(item,single)",
    "doProc(item)",
    "doEndObjects(proc)",
    "initBase()",
    "doMethod(n,as,as2,postkey,type)",
    "putGlobInit()",
    "putInit(globsize,ivarsize)",
    "dispatcher3(iid,o1,d1,o2,d2,e1,e2,e3)",
    "dispatcher2(iid,o1,d1,o2,d2,e1,e2,e3)",
    "copy(o1,d1,o2,d2)",
    "releaseD64(r,b)",
    "obtainD64()",
    "copyObtainToD64(o,d)",
    "lockD64(reg)",
    "getFreeD64()",
    "getFreeFREG()",
    "getFreeAREG()",
    "getFreeDREG()",
    "lockFREG(freg)",
    "lockAREG(areg)",
    "lockDREG(dreg)",
    "quotetail(qr1,qr2,o,d,qarx)",
    "quotehead()",
    "mathlogichead(n,float,neg,ha)",
    "resetObtainStart()",
    "secureReturn(ro,rd,regusecopy)",
    "abiReturns(mret)",
    "doReturn(n,r)",
    "abiArgs(array,numargs,flags)",
    "copyObtainToVREG(o,d)",
    "copyObtainToFREG(o,d)",
    "copyObtainToAREG(o,d)",
    "copyObtainToDREG(o,d)",
    "nilCheck(arx,line)",
    "endClassObject(obj,varo,vard)",
    "newClassObject(obj)",
    "endMemory(sizeo,sized,varo,vard)",
    "newMemory(sizeo,sized)",
    "doIntfunc(n)",
    "doVarfunc(n)",
    "doLibfunc(n)",
    "doProcfunc(n,meth)",
    "loadObtained(regusecopy)",
    "saveObtained(regusecopy)",
    "releaseVREG(r,b)",
    "obtainVREG()",
    "releaseFREG(r,b)",
    "obtainFREG()",
    "releaseAREG(r,b)",
    "obtainAREG()",
    "releaseDREG(r,b)",
    "obtainDREG()",
    "endproc2()",
    "endproc1()",
    "exceptblock(do)",
    "prochead(tab,tabsize,ftab,ftabsize)",
    "dispatcher(iid,o1,d1,o2,d2,e1,e2,e3)",
    "doAsm(n)",
};

// Slot 35 prints "codegen.copy(o1,d1,o2,d2) is EMPTY !". The number is not range-checked and must
// be below kCodegenSlots. The function returns normally, so the caller goes on with the default
// result.
void reportEmptySlot(int slot) {
  printMessage(std::string("codegen.") + codegenSlotText[slot] + " is EMPTY !\n");
}

// Slots 0-28: the statement and expression compilers of the core are
// built by a later step; until then they behave like the back-end slots.

void codegen::initBase() {
  // Both allocations are stored in codeState, so a further call replaces the pointers, and code
  // still holding the earlier ones would work on different records.
  codeState.compareFusion = newRecord<CompareFusion>();
  codeState.regusetab = newTable<RegUseEntry>(kRegUseEntries);
}

// Slots 30-83: EMPTY in codegen; the back ends replace them.
ExpResult codegen::doMethod(Item*, intptr_t, intptr_t, int32_t, intptr_t) { return reportEmptySlot(30), ExpResult{}; }
void codegen::putGlobInit() { reportEmptySlot(31); }
void codegen::putInit(int32_t, int32_t) { reportEmptySlot(32); }
// The parameters are unnamed because nothing reads them, but their types must stay the same as in
// the class declaration.
void codegen::dispatcher3(int32_t, int32_t, intptr_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  reportEmptySlot(33);
}
void codegen::dispatcher2(int32_t, int32_t, intptr_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  reportEmptySlot(34);
}
void codegen::copy(int32_t, intptr_t, int32_t, intptr_t) { reportEmptySlot(35); }
// The comma operator runs the report first and then yields the value after it, which lets a slot
// with a result stay a single return statement.
int32_t codegen::releaseD64(int32_t, int32_t) { return reportEmptySlot(36), 0; }
RegPush codegen::obtainD64() { return reportEmptySlot(37), RegPush{}; }
// The 0 returned here cannot be told from register number 0. doOpAssign, for one, passes it on to
// dispatcher3 and releaseD64 without a check.
int32_t codegen::copyObtainToD64(int32_t, intptr_t) { return reportEmptySlot(38), 0; }
int32_t codegen::lockD64(int32_t) { return reportEmptySlot(39), 0; }
int32_t codegen::getFreeD64() { return reportEmptySlot(40), 0; }
int32_t codegen::getFreeFREG() { return reportEmptySlot(41), 0; }
// addressRegister falls back on this slot when the hint names no address register, and takes the 0
// as the register to use.
int32_t codegen::getFreeAREG() { return reportEmptySlot(42), 0; }
int32_t codegen::getFreeDREG() { return reportEmptySlot(43), 0; }
int32_t codegen::lockFREG(int32_t) { return reportEmptySlot(44), 0; }
int32_t codegen::lockAREG(int32_t) { return reportEmptySlot(45), 0; }
int32_t codegen::lockDREG(int32_t) { return reportEmptySlot(46), 0; }
void codegen::quotetail(int32_t, int32_t, int32_t, intptr_t, int32_t) { reportEmptySlot(47); }
QuoteRegs codegen::quotehead() { return reportEmptySlot(48), QuoteRegs{}; }
ExpResult codegen::mathlogichead(Item*, int32_t, int32_t, ResultHint*) { return reportEmptySlot(49), ExpResult{}; }
void codegen::resetObtainStart() { reportEmptySlot(50); }
Operand codegen::secureReturn(int32_t, intptr_t, RegUseEntry*) { return reportEmptySlot(51), Operand{}; }
void codegen::abiReturns(mret*) { reportEmptySlot(52); }
// The result is a null item, not the place where compiling would continue, so a caller must not
// step on from it.
Item* codegen::doReturn(Item*, int32_t) { return reportEmptySlot(53), nullptr; }
void codegen::abiArgs(Variable**, int32_t, uint32_t) { reportEmptySlot(54); }
int32_t codegen::copyObtainToVREG(int32_t, intptr_t) { return reportEmptySlot(55), 0; }
int32_t codegen::copyObtainToFREG(int32_t, intptr_t) { return reportEmptySlot(56), 0; }
int32_t codegen::copyObtainToAREG(int32_t, intptr_t) { return reportEmptySlot(57), 0; }
int32_t codegen::copyObtainToDREG(int32_t, intptr_t) { return reportEmptySlot(58), 0; }
void codegen::nilCheck(int32_t, int32_t) { reportEmptySlot(59); }
void codegen::endClassObject(ObjectDef*, int32_t, intptr_t) { reportEmptySlot(60); }
int32_t codegen::newClassObject(ObjectDef*) { return reportEmptySlot(61), 0; }
void codegen::endMemory(int32_t, intptr_t, int32_t, intptr_t) { reportEmptySlot(62); }
int32_t codegen::newMemory(int32_t, intptr_t) { return reportEmptySlot(63), 0; }
ExpResult codegen::doIntfunc(Item*) { return reportEmptySlot(64), ExpResult{}; }
ExpResult codegen::doVarfunc(Item*) { return reportEmptySlot(65), ExpResult{}; }
ExpResult codegen::doLibfunc(Item*) { return reportEmptySlot(66), ExpResult{}; }
ExpResult codegen::doProcfunc(Item*, int32_t) { return reportEmptySlot(67), ExpResult{}; }
void codegen::loadObtained(RegUseEntry*) { reportEmptySlot(68); }
void codegen::saveObtained(RegUseEntry*) { reportEmptySlot(69); }
int32_t codegen::releaseVREG(int32_t, int32_t) { return reportEmptySlot(70), 0; }
// Returns a plain register number, unlike the D64, FREG, AREG and DREG forms, which return a
// RegPush.
int32_t codegen::obtainVREG() { return reportEmptySlot(71), 0; }
int32_t codegen::releaseFREG(int32_t, int32_t) { return reportEmptySlot(72), 0; }
RegPush codegen::obtainFREG() { return reportEmptySlot(73), RegPush{}; }
int32_t codegen::releaseAREG(int32_t, int32_t) { return reportEmptySlot(74), 0; }
RegPush codegen::obtainAREG() { return reportEmptySlot(75), RegPush{}; }
int32_t codegen::releaseDREG(int32_t, int32_t) { return reportEmptySlot(76), 0; }
RegPush codegen::obtainDREG() { return reportEmptySlot(77), RegPush{}; }
void codegen::endproc2() { reportEmptySlot(78); }
void codegen::endproc1() { reportEmptySlot(79); }
void codegen::exceptblock(int32_t) { reportEmptySlot(80); }
void codegen::prochead(Variable**, int32_t, Variable**, int32_t) { reportEmptySlot(81); }
// Has the same parameter list as dispatcher2 and dispatcher3, so the compiler will not notice if
// one is called for another. doOpAssign uses this one for integer operations, dispatcher2 for
// float and dispatcher3 for 64-bit ones.
void codegen::dispatcher(int32_t, int32_t, intptr_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  reportEmptySlot(82);
}
// Slot 83 is the last in the table; like doReturn it gives back a null item.
Item* codegen::doAsm(Item*) { return reportEmptySlot(83), nullptr; }

}  // namespace qel
