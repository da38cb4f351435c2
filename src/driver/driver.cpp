/*
 * Returns failure status 10, after an error line when argc shows no arguments.
 */
#include "driver/driver.h"

#include <cstdio>

namespace qel {

int runQel(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fputs("ERROR: Invalid arguments.\n", stdout);
    return 10;
  }
  return 10;
}

}  // namespace qel
