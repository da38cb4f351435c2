// Stand-ins of the code generator core that is not built yet: the driver's
// two calls into it and slots 0-28, the statement and expression compilers
// that every back end inherits. Each one that lands removes its line here.
#include "codegen/codegen.h"
#include "support/reports.h"

namespace qel {

// codegen.doStatements(items, 0) and codegen.putGlobInit.
void compileStatements(Item*) { notBuiltYet("codegen.doStatements"); }
void compileGlobInit() { notBuiltYet("codegen.putGlobInit"); }

// The body has no return statement, so notBuiltYet must not come back: running off the end of a
// function that returns a value is undefined behaviour. The same holds for the other non-void
// slots here.
ExpResult codegen::domathlogictail(Item*, int32_t, int32_t) { notBuiltYet("codegen.domathlogictail"); }
ExpResult codegen::doUnify(Item*) { notBuiltYet("codegen.doUnify"); }
ExpResult codegen::doVarAddress(Item*, ResultHint*) { notBuiltYet("codegen.doVarAddress"); }
ExpResult codegen::doLabelAddress(Item*, ResultHint*) { notBuiltYet("codegen.doLabelAddress"); }
ExpResult codegen::dvs_index(Item*, TypeDesc*, intptr_t, int32_t, intptr_t, intptr_t, ResultHint*) {
  notBuiltYet("codegen.dvs_index");
}
Operand codegen::doOpAssign(intptr_t, int32_t, intptr_t, TypeDesc*) { notBuiltYet("codegen.doOpAssign"); }
ExpResult codegen::dvs_member(TypeDesc*, int32_t, int32_t, Item*, intptr_t, intptr_t, ResultHint*) {
  notBuiltYet("codegen.dvs_member");
}
ExpResult codegen::doVarexp(Item*, intptr_t, ResultHint*) { notBuiltYet("codegen.doVarexp"); }
Item* codegen::doMultiAssign(Item*) { notBuiltYet("codegen.doMultiAssign"); }
ExpResult codegen::doNewList(Item*, ResultHint*) { notBuiltYet("codegen.doNewList"); }
ExpResult codegen::doString(Item*, ResultHint*) { notBuiltYet("codegen.doString"); }
Item* codegen::doIf(Item*) { notBuiltYet("codegen.doIf"); }
// The statement walker picks this form by looking two items past SELECT: in SELECT 4 OF x, item[1]
// is the 4 and item[2] is OF. It tests item[1] for it_end first, so it doesn't read past the end
// of the run.
Item* codegen::doSelectOf(Item*) { notBuiltYet("codegen.doSelectOf"); }
Item* codegen::doSelect(Item*) { notBuiltYet("codegen.doSelect"); }
Item* codegen::doRepeat(Item*) { notBuiltYet("codegen.doRepeat"); }
// The walker stops at EXIT without stepping over it and returns 0xcf beside the item, whereas a
// block keyword comes back with 0.
Item* codegen::doLoop(Item*) { notBuiltYet("codegen.doLoop"); }
Item* codegen::doIfThen(Item*) { notBuiltYet("codegen.doIfThen"); }
ExpResult codegen::doIfExp(Item*, ResultHint*) { notBuiltYet("codegen.doIfExp"); }
ExpResult codegen::doImmList(Item*, ResultHint*) { notBuiltYet("codegen.doImmList"); }
Item* codegen::doWhile(Item*) { notBuiltYet("codegen.doWhile"); }
Item* codegen::doFor(Item*) { notBuiltYet("codegen.doFor"); }
// Callers pass a null hint when any operand will do. Even with a hint they still copy the result
// into the register kind they need, so the hint is no guarantee.
ExpResult codegen::doExpression(Item*, ResultHint*) { notBuiltYet("codegen.doExpression"); }
ExpResult codegen::cmplx_expression(Item*, ResultHint*) { notBuiltYet("codegen.cmplx_expression"); }
ExpResult codegen::doSingleExp(Item*, ResultHint*) { notBuiltYet("codegen.doSingleExp"); }
Item* codegen::doIncbin(Item*) { notBuiltYet("codegen.doIncbin"); }
ExpResult codegen::doLabelObject(Item*, ResultHint*) { notBuiltYet("codegen.doLabelObject"); }
StopResult codegen::doStatements(Item*, int32_t) { notBuiltYet("codegen.doStatements"); }
// The walker resumes at the returned item and hands it to releaseSpentItems, so it must lie behind
// everything still to be read of the procedure.
Item* codegen::doProc(Item*) { notBuiltYet("codegen.doProc"); }
void codegen::doEndObjects(Procedure*) { notBuiltYet("codegen.doEndObjects"); }

}  // namespace qel
