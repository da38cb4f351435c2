// One in-process run of qel for a fuzz target, inside a temporary
// directory the process makes for itself and removes at its end: the
// source, the output and anything the source names relative to itself
// land there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelfuzz {

// The directory, made on first use.
const std::string& workDir();
// Empties it.
void clearWorkDir();
// Writes `bytes` to workDir()/name.
void writeWorkFile(const std::string& name, const uint8_t* bytes, size_t size);
// Compiles workDir()/f.e for `target` ("MORPHOS", "AMIGAOS4", "AMIGAOS")
// and returns qel's return code. The compiler's messages are dropped unless
// QEL_FUZZ_VERBOSE is set, which shows them on standard error.
int compileWorkSource(const char* target);

}  // namespace qelfuzz
