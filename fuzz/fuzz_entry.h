// The entry every fuzz target defines: one input, processed in-process.
// libFuzzer calls it; the replay program calls it once per corpus file.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
