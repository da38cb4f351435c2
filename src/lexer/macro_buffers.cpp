// The preprocessor's work buffers, the recursion guard of expansions, and
// OPT PREPROCESS, which switches the preprocessor on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"
#include "lexer/preproc_internal.h"
#include "support/exception_id.h"
#include "support/stack.h"

namespace qel {

namespace {

// Levels of expansion in progress. The compile's own stack is far larger
// than the one the free-stack measure was made for, and the work buffers
// would overflow long before it ran out; a fixed count of levels keeps
// "excessive macro-recursion" the error of a recursive symbol. The
// free-stack reserve stays as the guard of the host stack, sized for the
// frames of one level of expansion and a nested tokeniser, sanitizers
// included.
struct ActiveExpansion {
  const char* name;
  bool inBody;
};
std::vector<ActiveExpansion> activeExpansions;
constexpr size_t kMaxExpansionDepth = 400;
constexpr int32_t kExpansionStackReserve = 256 * 1024;

void reserveBuffer(std::string& buf) {
  buf.clear();
  // One more for the zero byte that std::string keeps behind the text.
  buf.reserve(kMacroBufferCapacity + 1);
}

void defineVersionSymbol() {
  static constexpr char version[] = "58";
  HLN* node = getHLN("QEL_VERSION");
  Define* d = newRecord<Define>();
  d->name = node->name;
  d->body = version;
  d->bodyLength = 2;
  node->ident1 = d;
}

}  // namespace

void ensureMacroBuffers() {
  LexState& ls = lexState;
  if (ls.macroBuffersAllocated) return;
  reserveBuffer(ls.macroBodyBuf);
  reserveBuffer(ls.macroArgBuf);
  reserveBuffer(ls.macroExpandBuf);
  ls.macroBuffersAllocated = true;
}

void enablePreprocessor() {
  if (!options.preprocess) {
    if (!options.quiet) printMessage("+Preprocessing..\n");
    ensureMacroBuffers();
    defineVersionSymbol();
    defineDateMacro();
    defineTimeMacro();
    defineDateMacros();
  }
  options.preprocess = true;
}

// The symbol that is met again inside its own replacement, or null.
const char* recursingSymbol() {
  for (size_t i = activeExpansions.size(); i-- > 0;)
    for (size_t j = 0; j < i; ++j)
      if (activeExpansions[j].inBody && std::strcmp(activeExpansions[j].name, activeExpansions[i].name) == 0)
        return activeExpansions[i].name;
  return nullptr;
}

void reportBufferFull(BufferFull full, const char* name) {
  // A buffer filled by a symbol that expands itself: the recursion is the
  // fault, not the size of the text.
  if (full != BufferFull::defineBody)
    if (const char* recursing = recursingSymbol()) reportError("excessive macro-recursion", recursing);
  switch (full) {
    case BufferFull::defineBody:
      reportError("too large #define body", name);
    case BufferFull::substitution:
      reportError("Macro argument substitution buffer full (forgot \")\" ?)");
    case BufferFull::argProcessing:
      reportError("Macro argument processing buffer full (forgot \")\" ?)");
    case BufferFull::bodyProcessing:
      reportError("Macro body processing buffer full (forgot \")\" ?)");
    case BufferFull::macroArgs:
      break;
  }
  Raise(makeId("ABUF"));
}

void putChecked(std::string& buf, char c, BufferFull full, const char* name) {
  if (buf.size() >= kMacroBufferCapacity) reportBufferFull(full, name);
  buf.push_back(c);
}

void putChecked(std::string& buf, std::string_view text, BufferFull full, const char* name) {
  if (text.size() > kMacroBufferCapacity - std::min(buf.size(), kMacroBufferCapacity))
    reportBufferFull(full, name);
  buf.append(text);
}

bool bufferAlmostFull(const std::string& buf, size_t room) { return buf.size() + room > kMacroBufferCapacity; }

void tokeniseExpansion(std::string& buf, size_t start, size_t& write) {
  // The zero byte ends this text; expansions met while it is tokenised
  // append behind it.
  putChecked(buf, '\0', BufferFull::bodyProcessing);
  write = itemize(buf.data() + start, write);
  buf.resize(start);
}

ExpansionLevel::ExpansionLevel(const char* name) {
  if (activeExpansions.size() >= kMaxExpansionDepth || freeStackBelow(kExpansionStackReserve))
    reportError("excessive macro-recursion", name);
  activeExpansions.push_back({name ? name : "", false});
}

ExpansionLevel::~ExpansionLevel() { activeExpansions.pop_back(); }

void ExpansionLevel::enterBody() { activeExpansions.back().inBody = true; }

void checkMacroRecord(const Define* record, bool isMacro) {
  const bool flagsFit = isMacro ? record->argCount <= 9
                                : (record->flags == 0 && record->argCount == 0) ||
                                      ((record->flags == 1 || record->flags == 3) && record->argCount <= 17);
  if (!flagsFit || record->bodyLength < 0 || (record->bodyLength > 0 && !record->body))
    reportError("macro record is damaged", record->name);
}

HLN* findName(std::string_view name) {
  name = name.substr(0, std::min(name.size(), nameBufferCapacity));
  return findHLN(name, hashName(name));
}

HLN* enterName(std::string_view name) { return getHLN(name.substr(0, std::min(name.size(), nameBufferCapacity))); }

void advanceLines(int n) {
  if (n) setLine(reportState.currentLine + n);
}

char* skipWhiteCounting(char* p) {
  while (*p != 0 && static_cast<unsigned char>(*p) <= 0x20) {
    if (*p == '\n') advanceLines(1);
    ++p;
  }
  return p;
}

const char* copyOfText(std::string_view text) {
  char* s = static_cast<char*>(compileAlloc(text.size() + 1, 1));
  if (!text.empty()) std::memcpy(s, text.data(), text.size());
  s[text.size()] = 0;
  return s;
}

void exportMacro(Define* record) {
  if (!lexState.exportLine && !options.exportAll) return;
  record->nextExported = parseState.exportedMacroList;
  parseState.exportedMacroList = record;
  lexState.exportLine = false;
}

}  // namespace qel
