// Thin stand-ins of the phases other subsystems build. Each one that lands
// removes its line here.
#include "driver/phases.h"
#include "support/reports.h"

namespace qel {

namespace {
[[noreturn]] void notBuiltYet(const char* phase) { reportInternalError("not built yet:", phase); }
}  // namespace

void linkModules() { notBuiltYet("linkModules"); }
void inheritModuleMethods() { notBuiltYet("inheritModuleMethods"); }
void fillModuleMethodSlots() { notBuiltYet("fillModuleMethodSlots"); }
void putStartup() { notBuiltYet("putStartup"); }
void putUsrLibTab() { notBuiltYet("putUsrLibTab"); }
void putClassTables() { notBuiltYet("putClassTables"); }
void putLibEntries68k() { notBuiltYet("putLibEntries68k"); }
void putLibEntriesPPC() { notBuiltYet("putLibEntriesPPC"); }
void placeInternalFuncs() { notBuiltYet("placeInternalFuncs"); }
void putEntryInfo() { notBuiltYet("putEntryInfo"); }

}  // namespace qel
