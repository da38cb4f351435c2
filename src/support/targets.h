// The numbers of the targets and CPUs, as options, records and module
// headers all store them.
#pragma once
#include <cstdint>

namespace qel {

constexpr int32_t targetNone = 0, targetAmigaOS = 1, targetAmigaOS4 = 2, targetMorphOS = 3;
constexpr int32_t cpuNone = -1, cpu68k = 0, cpuPPC = 1;

}  // namespace qel
