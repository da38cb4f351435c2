// What one run of the driver keeps besides the compiler's globals: the
// parsed command line, the driver's own flags, the source buffer and the
// numbers of the final message. Shared by the compile steps and the end of
// the run.
#pragma once
#include <cstdint>
#include <vector>

#include "driver/driver.h"

namespace qel {

struct DriverRun {
  DateStamp start;
  bool argsParsed = false;   // the command line fitted the template
  bool sourceKnown = false;  // sourceName has been set
  CommandArgs args;
  std::vector<uint8_t> sourceBuffer;
  int32_t writtenLength = 0;
};

// Steps 2 to 37 of a compile; a failure leaves by exception.
void compileSteps(DriverRun& run, int argc, char** argv);
// The exception part that ends every run; returns the return code.
int endOfRun(DriverRun& run, const QelException* failure);

// utility.library stands for the calendar services; here they are always
// there, but the run opens and closes it in the same places.
void openUtility();
void closeUtility();

}  // namespace qel
