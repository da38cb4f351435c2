// The compile driver: one run of qel from its command line to its return code.
#pragma once

namespace qel {

// Runs the whole compiler on the given command line and returns the exit
// status of the process.
int runQel(int argc, char** argv);

}  // namespace qel
