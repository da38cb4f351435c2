/*
 * Converts ids to and from text, and keeps the current failure in globals beside the C++ exception
 * that carries it. Raise and Throw set the globals before they throw, and ReThrow builds a fresh
 * exception from them, so whatever a handler notes or restores there decides what travels on.
 */
#include "support/exception_id.h"

namespace qel {

exceptionId idFromText(std::string_view s) {
  uint32_t v = 0;
  for (size_t i = 0; i < s.size() && i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[i]);
  return v;
}

std::string idText(exceptionId id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((id >> shift) & 0xff);
    if (c || !s.empty()) s.push_back(c);
  }
  return s;
}

exceptionId exception = 0;
std::string exceptionInfo;
bool exceptionHasInfo = false;

void Raise(exceptionId id) {
  exception = id;
  throw QelException{id, {}, false};
}

void Throw(exceptionId id, std::string info) {
  exception = id;
  // Copied here, since info is still needed for the thrown object, which then takes it by move.
  exceptionInfo = info;
  exceptionHasInfo = true;
  throw QelException{id, std::move(info), true};
}

void ReThrow() {
  if (exception == 0) return;
  throw QelException{exception, exceptionInfo, exceptionHasInfo};
}

SavedException saveException() { return SavedException{exception, exceptionInfo, exceptionHasInfo}; }

void restoreException(const SavedException& saved) {
  exception = saved.id;
  exceptionInfo = saved.info;
  exceptionHasInfo = saved.hasInfo;
}

void noteException(const QelException& e) {
  exception = e.id;
  if (e.hasInfo) {
    exceptionInfo = e.info;
    exceptionHasInfo = true;
  }
}

}  // namespace qel
