// Calls out to the target set-up, which another part of the compiler
// builds.
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"

namespace qel {

// The target set-up runs later in the driver in any case; here it only
// has to happen early, which matters once it exists.
void initTarget() {}
void defineInternalGlobals() {}

}  // namespace qel
