// Shared by the preprocessor's files (directives, #define, MACRO, #fmtstr,
// SIZEOF and OFFSETOF); not part of the folder's interface.
//
// The three work buffers are used like stacks: every expansion appends
// behind what it found and cuts the buffer back to that length when done,
// so nested expansions never disturb the text an outer one is reading.
// Each buffer is reserved at its full capacity once and every write is
// checked against that capacity, so the text never moves while it is read.
// Texts in the buffers end with a zero byte; a stored body is addressed by
// its length, since a body from a module need not end with one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

struct HLN;
struct Define;

// --- Work buffers ------------------------------------------------------------

// What a full buffer means to the writer that found it full.
enum class BufferFull : uint8_t {
  defineBody,      // "too large #define body", naming the symbol
  substitution,    // a #define's arguments substituted into its body
  argProcessing,   // the argument text of a use being collected
  bodyProcessing,  // an expansion copied with its nested symbols expanded
  macroArgs,       // a MACRO's arguments substituted: "ABUF"
};

// Creates the buffers on first use: macros that a module brings can be
// expanded without OPT PREPROCESS.
void ensureMacroBuffers();

// Appends within the buffer's capacity; a full buffer is its writer's error.
void putChecked(std::string& buf, char c, BufferFull full, const char* name = nullptr);
void putChecked(std::string& buf, std::string_view text, BufferFull full, const char* name = nullptr);
// True when fewer than `room` characters are left.
bool bufferAlmostFull(const std::string& buf, size_t room = 1000);
[[noreturn]] void reportBufferFull(BufferFull full, const char* name);

// Tokenises buf from `start` (the text of one expansion) at `write`, then
// cuts buf back to `start`.
void tokeniseExpansion(std::string& buf, size_t start, size_t& write);

// Counts one level of expansion and checks that the recursion still has
// room; "excessive macro-recursion" naming the symbol when it has not.
// `enterBody` marks the level's own replacement text as being expanded: a
// symbol met again from there calls itself, and since every name of a
// replacement is expanded before it is tokenised, it does so without end.
// A work buffer that fills up while that happens reports the recursion.
class ExpansionLevel {
 public:
  explicit ExpansionLevel(const char* name);
  ~ExpansionLevel();
  ExpansionLevel(const ExpansionLevel&) = delete;
  ExpansionLevel& operator=(const ExpansionLevel&) = delete;
  void enterBody();
};

// A #define or MACRO record whose fields came from a module image: the
// flags and argument count must fit the stored form before a body is read.
void checkMacroRecord(const Define* record, bool isMacro);

// --- Text helpers ---------------------------------------------------------------

inline bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
inline const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
// The identifier node of a name (cut to 256 characters, as the tokeniser
// cuts names), without entering it.
HLN* findName(std::string_view name);
// The same, entering the name when it is new.
HLN* enterName(std::string_view name);
// Advances the current line by n.
void advanceLines(int n);
// Skips white space (every byte from 1 to 0x20), counting line feeds.
char* skipWhiteCounting(char* p);
// A zero-terminated copy that lives as long as the records.
const char* copyOfText(std::string_view text);

// --- Expansion ------------------------------------------------------------------

// A use of the #define of node (text behind its name); the replacement goes
// to dest and, when write is given, is tokenised there.
const char* expandDefineAt(HLN* node, const char* text, size_t* write, std::string& dest);
// A MACRO call (text behind the name, suffix included); the same.
const char* expandMacroAt(HLN* node, const char* text, size_t* write, std::string& dest);
// Collects argument text into macroExpandBuf up to end (')' or a line feed);
// returns the source position behind the ")" or at the line end.
const char* expandDefineArgs(const char* text, char end);
// Copies text (up to its zero byte) to dest, expanding symbols and macros.
void expandDefineBody(const char* text, std::string& dest);

// --- Directives ---------------------------------------------------------------

// Behind the words "define" and "fmtstr"; return the position of the
// character that ends the directive (a line feed or ";"), not consumed.
const char* parseDefine(const char* text);
const char* preprocFmtStr(const char* text);

// Puts a symbol on exportedMacroList when the statement is exported.
void exportMacro(Define* record);

}  // namespace qel
