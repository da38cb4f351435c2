// Stand-ins of the linker steps that are not built yet; each one that
// lands removes its line here.
#include "link/link.h"
#include "support/reports.h"

namespace qel {

void putLibEntries68k() { notBuiltYet("putLibEntries68k"); }
void putLibEntriesPPC() { notBuiltYet("putLibEntriesPPC"); }

}  // namespace qel
