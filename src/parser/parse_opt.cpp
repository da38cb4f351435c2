// OPT: compile options set from inside the source. Most options only set a
// global that later phases read; the command line sets several of the same
// globals and wins for the output names. The first target named (on the
// command line or by an earlier option) stays.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "lexer/lexer.h"
#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"
#include "support/estring.h"

namespace qel {

namespace {

// "=" and an integer item, optionally negated by "-"; t at the option name.
Item* valueOption(Item* t, int32_t& value, bool minusAllowed) {
  ++t;
  if (t->code != '=') reportError("= expected");
  ++t;
  bool negative = false;
  if (minusAllowed && t->code == '-') {
    negative = true;
    ++t;
  }
  if (t->code != IT_VALUE) reportError("value expected");
  uint32_t v = static_cast<uint32_t>(t->value);
  value = static_cast<int32_t>(negative ? 0u - v : v);
  return t + 1;
}

// "=" and a string item; `equalsMessage` is the report without "=".
Item* stringOption(Item* t, std::string& text, const char* equalsMessage) {
  ++t;
  if (t->code != '=') reportError(equalsMessage);
  ++t;
  if (t->code != it_string) reportError("string expected");
  text = stringOf(*t)->view();
  return t + 1;
}

// A text copied into a global of fixed capacity: a longer one is refused,
// since a cut name would name another file or directory.
void copyLimited(std::string& dest, const std::string& text, size_t capacity, const char* option) {
  if (text.size() >= capacity) reportError("OPTion text too long:", option);
  dest = text;
}

void chooseTarget(int32_t target, int32_t cpu, const char* format) {
  if (options.target == targetNone || options.target == target) {
    options.target = target;
    options.cpu = cpu;
    options.outFormat = format;
  } else {
    addWarning("target OPTion overridden");
  }
}

// One option at t; returns the item behind it.
Item* parseOption(Item* t) {
  switch (t->code) {
    case kw_EXPORT: options.exportAll = true; return t + 1;
    case kw_MODULE: options.moduleMode = true; return t + 1;
    case kw_REG: return valueOption(t, options.numRegAlloc, true);
    case IT_VALUE: return t + 1;
    case it_label: break;
    default: reportError("unknown OPT");
  }
  std::string_view name = itemName(*t);
  std::string text;
  if (name == "PREPROCESS") {
    enablePreprocessor();
  } else if (name == "LARGE" || name == "INLINE") {
  } else if (name == "STACK") {
    return valueOption(t, options.optStack, false);
  } else if (name == "DIR") {
    t = stringOption(t, text, "= expected");
    copyLimited(names.optDir, text, kOptDirCapacity, "DIR");
    return t;
  } else if (name == "OSVERSION") {
    return valueOption(t, options.osVersion, false);
  } else if (name == "NOWARN") {
    options.noWarn = true;
  } else if (name == "NODEFMODS") {
    options.noDefMods = true;
  } else if (name == "NOSTARTUP") {
    options.noStartup = true;
  } else if (name == "MORPHOS" || name == "POWERPC") {
    chooseTarget(targetMorphOS, cpuPPC, "ELF");
  } else if (name == "AMIGAOS") {
    chooseTarget(targetAmigaOS, cpu68k, "ADOS");
  } else if (name == "AMIGAOS4") {
    chooseTarget(targetAmigaOS4, cpuPPC, "ELF");
  } else if (name == "FREG") {
    return valueOption(t, options.numFRegAlloc, true);
  } else if (name == "EXENAME") {
    t = stringOption(t, text, "= expected");
    if (names.exeName.empty()) copyLimited(names.exeName, text, kExeNameCapacity, "EXENAME");
    return t;
  } else if (name == "MODNAME") {
    t = stringOption(t, text, "= expected");
    if (names.modName.empty()) copyLimited(names.modName, text + ".m", kModNameCapacity, "MODNAME");
    return t;
  } else if (name == "MINSTARTUP") {
    options.minStartup = true;
  } else if (name == "E64") {
    options.defaultVarSize = 8;
  } else if (name == "CODE") {
    if (t[1].code == it_label) ++t;
  } else if (name == "FPEXP" || name == "ROUNDNEAR") {
    options.fpExp = true;
  } else if (name == "NATURALALIGN") {
    options.naturalAlign = true;
  } else if (name == "___NOTARGETMOD") {
    options.targetModuleLoaded = true;
  } else if (name == "OUTFORMAT") {
    if (options.moduleMode) reportError("OUTFORMAT makes no sense for module");
    t = stringOption(t, text, "\"=\" expected");
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    copyLimited(options.outFormat, text, kOutFormatCapacity, "OUTFORMAT");
    return t;
  } else if (name == "QELVERSION") {
    if ((++t)->code != '=') reportError("\"=\" expected");
    if ((++t)->code != IT_VALUE) reportError("version expected");
    if (static_cast<int32_t>(t->value) > kQelVersion) reportError("source requires later version of QEL");
    return t + 1;
  } else {
    reportError("unknown OPT", itemName(*t));
  }
  return t + 1;
}

}  // namespace

// OPT option {"," option}
Item* parseOPT(Item* in) {
  Item* t = in;
  do {
    t = skipLine(t + 1);
    t = parseOption(t);
  } while (t->code == ',');
  if (options.target != targetNone && !options.targetModuleLoaded) loadTargetModuleOnce();
  return t;
}

}  // namespace qel
