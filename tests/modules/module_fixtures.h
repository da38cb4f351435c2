// Module images for tests: one that fills every section, built with the
// same ModuleBuilder the tools use.
#pragma once
#include <cstdint>
#include <vector>

#include "modules/modules.h"

namespace qeltest {

// A module of the given CPU with entries in every section, its code 64
// bytes of NOPs plus the end word, every reference pointing into it.
qel::ModuleBuilder richModuleBuilder(int16_t cpu = qel::cpu68k);
std::vector<uint8_t> richModuleImage(int16_t cpu = qel::cpu68k);

}  // namespace qeltest
