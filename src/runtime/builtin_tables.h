// The built-in function tables: one `BuiltinFunction` record per function
// of a run-time unit, in unit order.
//
// Record i of a table describes slot i of its unit: the name as the source
// writes it, argument kinds, the defaults of trailing optional arguments,
// result kinds, how it is called and the RAISE rule a program attaches.
// Module images refer to built-ins by their slot, so the order is fixed.
// A name beginning with '#' is retired (never produced by the tokeniser,
// kept for its slot); names beginning with "___" are the 64-bit helpers of
// the PowerPC code generator.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "parser/records.h"
#include "runtime/unit_code.h"

namespace qel {

enum BuiltinKind : int32_t {
  builtinInt = 0,    // integer or pointer (32 bits)
  builtinFloat = 1,  // floating point
  builtinWide = 2,   // 64-bit integer
};

enum BuiltinMode : int32_t {
  builtinCall = 0,       // an ordinary call
  builtinInline = 1,     // code copied at the call (PowerPC inline built-ins)
  builtinFormat = 2,     // formatting: variable arguments after the declared ones
  builtinRetired = -1,   // retired formatting function; may no longer be linked
};

struct BuiltinFunction : LabelRecord {
  static constexpr int32_t defaultKind = kindBuiltin;
  const uint8_t* code;             // first byte inside the run-time unit
  uint32_t size;                   // bytes to copy
  std::span<const int32_t> args;   // BuiltinKind per declared argument
  std::span<const int32_t> defaults;  // values of the last defaults.size() arguments
  int32_t result68k;               // 68k: kind of the single result
  std::span<const int32_t> results;   // PowerPC: kind per result (at most 2)
  bool hasResults;                 // PowerPC: false for the internal helpers
  int32_t mode;                    // BuiltinMode
  RaiseEntry* raise;               // the program's RAISE rule, or null
};

// One static row of a table.
struct BuiltinRow {
  const char* name;
  const char* args;     // one letter per argument: i integer, f float, w wide
  const char* results;  // one letter per result; nullptr: no result list
  int32_t mode;
  int32_t defaultCount;
  int32_t defaults[4];
};

constexpr int kM68kBuiltins = 153;
constexpr int kPpcBuiltins = 110;

std::span<const BuiltinRow> m68kBuiltinRows();
std::span<const BuiltinRow> ppcBuiltinRows();

// Makes the records of `rows` over the unit code: code and size from the
// entry table (PowerPC sizes rounded up to 4), each record pushed on
// routineList and named by its HLN's name; with `bind`, the HLN's ident1
// becomes the record. Offsets outside the code are an internal error.
std::vector<BuiltinFunction*> makeBuiltinTable(std::span<const BuiltinRow> rows, UnitCode unit, bool isPPC,
                                               bool bind);

// Fill codeState.m68kBuiltinTable / ppcBuiltinTable (left empty where the
// output is a module of the other CPU, or without a target). On PowerPC,
// buildPPCBuiltins first enters the inline built-ins (initInlineFuncsPpc).
void build68kBuiltins();
void buildPPCBuiltins();

}  // namespace qel
