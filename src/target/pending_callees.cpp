// Stand-ins for the callees of pending_callees.h.
#include "target/pending_callees.h"

#include "support/reports.h"

namespace qel {

// A user who asks for AmigaOS gets a plain compile error, not an internal one.
codegen* newM68amiga() { reportError("the 68k back end is not built yet, no code for", "AmigaOS"); }

}  // namespace qel
