// Failures travel as exceptions carrying a 4-character id packed big-endian
// into 32 bits ("MEM" is 0x004D454D) and an optional information text (for
// file errors the file name). One handler in main catches them and prints
// the message of the id.
#pragma once
#include <cstdint>
#include <new>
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

// The current exception of the run time. Raise stores the id (and leaves
// the information as it was), Throw the id and the information, and the
// handler helpers below store what they caught. A handler reads them in
// its exception part.
extern exceptionId exception;
extern std::string exceptionInfo;
extern bool exceptionHasInfo;

// ReThrow(): raises the current exception again, with its information;
// returns and does nothing when the current exception is 0.
void ReThrow();

// A copy of the current exception, for a handler that swallows a failure
// and must leave its caller's exception state as it found it.
struct SavedException {
  exceptionId id = 0;
  std::string info;
  bool hasInfo = false;
};
SavedException saveException();
void restoreException(const SavedException& saved);

// Makes a caught exception the current one; its information replaces the
// current information only when it carries some, as with Raise and Throw.
void noteException(const QelException& e);

// HANDLE ... EXCEPT: runs body; when an exception ends it, that exception
// becomes the current one and exceptPart runs (the host's own allocation
// failure, std::bad_alloc, counts as "MEM"). An exception that
// exceptPart raises (ReThrow among them) travels on to the caller.
template <typename Body, typename Except>
void runHandled(Body&& body, Except&& exceptPart) {
  try {
    body();
    return;
  } catch (const QelException& e) {
    noteException(e);
  } catch (const std::bad_alloc&) {
    noteException(QelException{makeId("MEM"), {}, false});
  }
  exceptPart();
}

// HANDLE ... EXCEPT DO: as runHandled, but exceptPart also runs after a
// normal end of body, and then sees the current exception 0.
template <typename Body, typename Except>
void runHandledAlways(Body&& body, Except&& exceptPart) {
  try {
    body();
    exception = 0;
  } catch (const QelException& e) {
    noteException(e);
  } catch (const std::bad_alloc&) {
    noteException(QelException{makeId("MEM"), {}, false});
  }
  exceptPart();
}

}  // namespace qel
