// The exception part of main: it runs after every compile, failed or not.
// It deletes the stale outputs of a failed run, releases the module cache,
// prints the one final message of the exception id (or the byte count and
// time after a success) and computes the return code.
#include <cstdio>
#include <cstdlib>

#include "driver/phases.h"
#include "driver/run.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

bool utilityOpen = false;

// Only the outputs of the run's own mode: a failed program compile leaves
// a module of the same name alone, and the other way round.
void deleteStaleOutputs() {
  bool program = !options.moduleMode || options.libraryMode;
  bool module = options.moduleMode || options.libraryMode;
  if (program) runFiles.deleteStaleOutput(outputPath(names.destDir, names.exeName));
  if (module) runFiles.deleteStaleOutput(outputPath(names.destDir, names.modName));
}

}  // namespace

void openUtility() { utilityOpen = true; }
void closeUtility() { utilityOpen = false; }

int endOfRun(DriverRun& run, const QelException* failure) {
  bool failed = failure && failure->id != 0;
  // The entry of the very file this run writes (or failed to write) goes,
  // also when the run failed before the default names were set.
  if (run.sourceKnown) setDefaultNames();
  if (moduleState.moduleCache && !names.modName.empty())
    purgeCachedModule(outputPath(names.destDir, names.modName));

  size_t codeSize = codeState.codeStore.size();
  bool codeOverrun = codeState.codeBuf && codeState.codePtr > codeState.codeBuf + codeSize;
  if (failed) {
    if (run.sourceKnown) deleteStaleOutputs();
    if (codeOverrun) printMessage("INTERNAL ERROR: CBUF OVERFLOW\n");
  } else {
    reportWarnings();
  }
  if (moduleState.moduleCache) releaseModuleCache();
  closeUtility();

  if (failed) {
    FinalMessageInput in;
    in.id = failure->id;
    in.hasInfo = failure->hasInfo;
    in.info = failure->info;
    in.currentLine = reportState.currentLine;
    in.codeBufSize = static_cast<int32_t>(codeSize);
    in.codeUsed = codeState.codeBuf ? static_cast<int32_t>(codeState.codePtr - codeState.codeBuf) : 0;
    // A code-buffer failure raised before the crossing write names the size
    // that write would have needed.
    if (in.id == makeId("CBUF") && in.hasInfo) in.codeUsed = static_cast<int32_t>(std::strtol(in.info.c_str(), nullptr, 10));
    printMessage(finalMessage(in));
  } else if (!options.quiet) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.2f", elapsedSeconds(run.start, dateStampNow()));
    char line[128];
    std::snprintf(line, sizeof line, ":-) %ld bytes written in %s seconds.\n",
                  static_cast<long>(run.writtenLength), seconds);
    printMessage(line);
  }

  if (run.argsParsed && run.args.wbToFront) wbToFront();
  if (run.argsParsed && run.args.hold) readLine();
  setIoErr(reportState.currentLine);
  // A command line that fails never takes ERRLINE into account.
  bool errLine = run.argsParsed && run.args.errLine && !(failed && failure->id == makeId("ARGS"));
  return returnCode(failed, errLine, reportState.currentLine);
}

}  // namespace qel
