// The predefined date and time macros: #define symbols without parameters
// whose body is the quoted text, so that each expands to a string literal.
#include <cstring>

#include "driver/driver.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qel {

namespace {

// Replaces whatever the name meant before (an earlier #define included).
void defineTextMacro(const char* name, const std::string& text) {
  HLN* node = getHLN(name);
  Define* d = newRecord<Define>();
  d->name = node->name;
  d->flags = 0;
  d->argCount = 0;
  char* body = static_cast<char*>(compileAlloc(text.size() + 1, 1));
  std::memcpy(body, text.data(), text.size());
  d->body = body;
  d->bodyLength = static_cast<int32_t>(text.size());
  d->argNames = nullptr;
  d->nextExported = nullptr;
  node->ident1 = d;
}

}  // namespace

void defineDateMacros() {
  std::string text;
  dateTextAmiga(text);
  defineTextMacro("_DATE_", text);
  defineTextMacro("__AMIGADATE__", text);
}

void defineDateMacro() {
  std::string text;
  dateText(text);
  defineTextMacro("__DATE__", text);
}

void defineTimeMacro() {
  std::string text;
  timeText(text);
  defineTextMacro("__TIME__", text);
}

}  // namespace qel
