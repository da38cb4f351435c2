// qel: the command-line compiler. The work happens in the driver.
#include "driver/driver.h"

int main(int argc, char** argv) { return qel::runQel(argc, argv); }
