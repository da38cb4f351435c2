// Stand-ins of the 68k back end's parts that are not built yet; each one
// that lands removes its line here.
#include "m68k/m68k.h"
#include "support/reports.h"

namespace qel {

codegen* newM68amiga() { notBuiltYet("m68amiga"); }

}  // namespace qel
