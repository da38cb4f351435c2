// Stand-ins of the parser's steps that are not built yet; each one that
// lands removes its line here.
#include "parser/parser.h"
#include "support/reports.h"

namespace qel {

void inheritModuleMethods() { notBuiltYet("inheritModuleMethods"); }
void fillModuleMethodSlots() { notBuiltYet("fillModuleMethodSlots"); }

}  // namespace qel
