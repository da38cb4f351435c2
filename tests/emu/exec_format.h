// exec's formatting language as RawDoFmt speaks it, for every fake OS call
// that formats (RawDoFmt in each of its modes, VFPrintf, the AmigaOS4 debug
// output).
//
//   %[-][0][width][.limit][l|ll]type
//
// '-' left-justifies, '0' pads with zeros, width is the least number of
// characters, limit the most characters taken from a %s or %b text. Types:
// d (signed), u (unsigned), x (hex, lower case), X (hex, upper case),
// c (a character), s (a C string), b (a BCPL string, from a BPTR), %% for
// '%'. The numeric types and c take a 16-bit word from the data stream, a
// 32-bit longword with 'l', a 64-bit value (high longword first) with "ll";
// s and b always take a 32-bit pointer.
#pragma once
#include <cstdint>
#include <string>

namespace qeltest::emu {

class Machine;

struct ExecFormatted {
  std::string text;    // without the NUL that RawDoFmt emits last
  uint32_t streamEnd;  // the data stream after the last argument taken
};

ExecFormatted execFormat(Machine& m, uint32_t format, uint32_t stream);

}  // namespace qeltest::emu
