// The PowerPC inline built-in functions: built-ins so small that a call
// copies their whole body into the code instead of branching to it.
//
// Each is a `BuiltinFunction` of mode `builtinInline` whose code is a fixed
// run of one to nine instruction words. The caller loads the arguments
// first: integer arguments into r3, r4, r5 ... in order, float arguments
// into f1, f2 ... (counted separately), a wide argument into the next two
// integer registers, high word first. The result is left in r3, in f1, or
// for a wide result in r3 (high) and r4 (low). A body changes only r0 and
// r3 to r8 (Eval also the link register and whatever the code it calls
// changes).
//
// No name here is also a run-time built-in of the PowerPC table, so on
// PowerPC a name means exactly one of them.
#pragma once
#include <cstdint>
#include <span>

namespace qel {

constexpr int kPpcInlineBuiltins = 54;

// One static row: the name as the source writes it, one letter per
// argument and per result (i integer, f float, w wide), the body words and
// the body size in bytes.
struct InlineRow {
  const char* name;
  const char* args;
  const char* results;
  std::span<const uint32_t> words;
  uint32_t bytes;
};

std::span<const InlineRow> ppcInlineRows();

// Enters every inline built-in, in table order, at ident1 of its name's
// HLN. The records and their big-endian code live as long as the compile.
// Called by buildPPCBuiltins when the CPU is PowerPC, before the run-time
// built-ins.
void initInlineFuncsPpc();

}  // namespace qel
