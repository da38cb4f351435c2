// The driver's two code-generation phases, through the chosen back end's
// code generator object.
#include "codegen/codegen_interface.h"
#include "driver/phases.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

void compileStatements(Item* items) { codeState.codeGen->doStatements(items, 0); }

void compileGlobInit() { codeState.codeGen->putGlobInit(); }

}  // namespace qel
