// What the target set-up calls of parts of the compiler that are not in the
// tree yet, under the names and signatures their owners give them. Each
// stand-in (pending_callees.cpp) stops the compile with an error naming
// what is missing, never with a made-up result; when the real one lands its
// line goes from both files.
#pragma once

namespace qel {

class codegen;

// The 68k back end's code-generator object (m68amiga, constructed through
// its initRegisterModel).
codegen* newM68amiga();

}  // namespace qel
