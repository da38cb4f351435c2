// Stand-ins of the linker steps that are not built yet; each one that
// lands removes its line here.
#include "link/link.h"
#include "support/reports.h"

namespace qel {

void linkModules() { notBuiltYet("linkModules"); }
void putStartup() { notBuiltYet("putStartup"); }
void putUsrLibTab() { notBuiltYet("putUsrLibTab"); }
void putClassTables() { notBuiltYet("putClassTables"); }
void putLibEntries68k() { notBuiltYet("putLibEntries68k"); }
void putLibEntriesPPC() { notBuiltYet("putLibEntriesPPC"); }
void placeInternalFuncs() { notBuiltYet("placeInternalFuncs"); }
void putEntryInfo() { notBuiltYet("putEntryInfo"); }

}  // namespace qel
