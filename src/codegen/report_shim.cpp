#include "codegen/report_shim.h"

#include <cstdio>

#include "support/exception_id.h"

namespace qel {

// Same text as reportError step 1; procedure and line come with the real
// reporter.
static void printReport(const char* heading, const char* msg, const char* name) {
  std::printf("%s: %s %s%s%s\n", heading, msg, name ? "\"" : "", name ? name : "", name ? "\"" : "");
  std::fflush(stdout);
}

void codegenError(const char* msg, const char* name) {
  printReport("ERROR", msg, name);
  Raise(makeId("ERR"));
}

void codegenInternalError(const char* msg, const char* name) {
  printReport("INTERNAL ERROR", msg, name);
  Raise(makeId("ERR"));
}

}  // namespace qel
