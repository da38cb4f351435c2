// Failures travel as exceptions carrying a 4-character id packed big-endian
// into 32 bits ("MEM" is 0x004D454D) and an optional information text (for
// file errors the file name). One handler in main catches them and prints
// the message of the id.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

using exceptionId = uint32_t;

// Packs up to four characters; shorter ids get leading zero bytes.
consteval exceptionId makeId(const char* s) {
  uint32_t v = 0;
  for (int i = 0; s[i] && i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[i]);
  return v;
}
// The same at run time, for ids that come from data.
exceptionId idFromText(std::string_view s);
// The printable form of an id without its leading zero bytes ("MEM").
std::string idText(exceptionId id);

// The one exception type of the compiler. `info` is the exception
// information: empty when none was given.
struct QelException {
  exceptionId id = 0;
  std::string info;
  bool hasInfo = false;
};

// Raise(id): the current exception becomes id, without information.
[[noreturn]] void Raise(exceptionId id);
// Throw(id, info): as Raise, with information.
[[noreturn]] void Throw(exceptionId id, std::string info);

}  // namespace qel
