// Module descriptions: the plain-text form from which the build makes the
// project's own target and OS interface modules, and tests make fixtures.
//
// One declaration per line; blank lines and lines whose first non-blank
// character is '#' or ';' are comments, and so is the rest of a line from a
// '#' after a blank (not in define and macro, whose body is the rest). Numbers are decimal, $hex or 0xhex,
// optionally negative. Names are letters, digits, '_' and '.'.
//
//   cpu 68k|ppc|any                  header fields (default 68k, any target)
//   target any|amigaos|amigaos4|morphos
//   osversion N
//   stack N
//   const NAME VALUE
//   define NAME BODY                 BODY: the rest of the line
//   define NAME(a,b) BODY            parameters; "..." as last: variable tail
//   macro NAME BODY                  ';' separates statements; \1-\9, \0
//   object NAME [size N] [align N] [flags N]
//     member NAME OFFSET TYPE [esize N] [object NAME] [flags N] [half N]
//   endobject                        TYPE: byte char int word long ptr wide
//                                    double object, or a number
//   library NAME [base NAME]         base: NAME up to its first '.' + "base"
//     func NAME(ARG, ...) lvo N [sysv] [basereg N] [iface N] [syscall]
//          [ret int|float|vector|wide]
//                                    ARG: name:d0-d7|a0-a7 (68k registers),
//                                    name:rN|fN|vN (SysV), name:@KIND:REG
//   endlibrary
//   code HEX ...                     words of 4 or 8 hex digits, appended
//   text "STRING"                    NUL-terminated, padded to 4, appended
//   align N
//   label NAME                       at the current code offset
//   data NAME [esize N] [list N] [object NAME] text "STRING" | code HEX ...
//                                    a data label over the bytes it appends
//   proc NAME(ARG, ...) [ret KIND,...]
//                                    at the current code offset;
//                                    ARG: name[=DEFAULT][@KIND:REG]
//
// When there is code, it is padded to a longword and ends with the end word,
// as the code of a compiled module does.
#include <cctype>
#include <map>
#include <set>

#include "modules/modules.h"

namespace qel {

namespace {

// Builds a module image from its text description. buildModuleFromText cuts the text into lines
// and hands each to a Describer, which reads it through a Line cursor and fills a ModuleBuilder;
// after the last line, finish closes the code and the builder makes the image. A mistake anywhere
// is thrown as a ParseError and caught in buildModuleFromText, which puts the file name and line
// number before it. The order of lines matters: labels, data and procedures take the current end
// of the code as their offset, and the cpu set so far decides how a procedure is aligned.
struct ParseError {
  std::string message;
};

// A cursor over one line that only moves forward. It holds a view, so the text must outlive it.
// The reading methods skip blanks first, so callers need not; skip moves by exactly the count
// given, up to the end of the line.
class Line {
 public:
  explicit Line(std::string_view s) : s_(s) {}

  void blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r')) ++p_;
  }
  bool atEnd() {
    blanks();
    return p_ >= s_.size();
  }
  bool accept(char c) {
    blanks();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!accept(c)) throw ParseError{std::string("'") + c + "' expected"};
  }
  // A word may begin with a digit, which member relies on for numeric types. The argument only
  // names what was missing in the error message.
  std::string word(const char* what = "name") {
    blanks();
    size_t start = p_;
    while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_' || s_[p_] == '.'))
      ++p_;
    if (start == p_) throw ParseError{std::string(what) + " expected"};
    return std::string(s_.substr(start, p_ - start));
  }
  // Runs to the next white space whatever the characters are, and is empty at the end of the line.
  std::string token() {
    blanks();
    size_t start = p_;
    while (p_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    return std::string(s_.substr(start, p_ - start));
  }
  int64_t number() {
    blanks();
    bool negative = accept('-');
    int base = 10;
    if (accept('$')) {
      base = 16;
    } else if (s_.substr(p_).starts_with("0x") || s_.substr(p_).starts_with("0X")) {
      p_ += 2;
      base = 16;
    }
    size_t start = p_;
    int64_t v = 0;
    while (p_ < s_.size()) {
      // A character that is no digit of this base ends the number and stays unread: "12ab" gives
      // 12 and leaves "ab" to the caller.
      int d = digit(s_[p_]);
      if (d < 0 || d >= base) break;
      v = v * base + d;
      // Tested after each digit, so v cannot overflow however many digits follow. The limit is on
      // the magnitude, before the sign is applied.
      if (v > 0xFFFFFFFFll) throw ParseError{"number out of range"};
      ++p_;
    }
    if (start == p_) throw ParseError{"number expected"};
    return negative ? -v : v;
  }
  // A number that fits the field it goes to.
  int64_t number(int64_t lo, int64_t hi) {
    // Callers cast the result to a narrower type; the bounds they pass are what keeps that cast
    // from losing bits.
    int64_t v = number();
    if (v < lo || v > hi) throw ParseError{"number out of range"};
    return v;
  }
  std::string string() {
    blanks();
    if (!accept('"')) throw ParseError{"string expected"};
    std::string out;
    while (true) {
      if (p_ >= s_.size()) throw ParseError{"unterminated string"};
      char c = s_[p_++];
      if (c == '"') break;
      // Only n and t have a meaning of their own after a backslash; another character stands for
      // itself, which is how a quote or a backslash gets into a string.
      if (c == '\\' && p_ < s_.size()) {
        char e = s_[p_++];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
      // Strings are stored with a NUL at their end, so one inside would cut them short for whoever
      // reads them.
      if (c == 0) throw ParseError{"NUL inside string"};
      out += c;
    }
    return out;
  }
  std::string_view rest() {
    blanks();
    std::string_view r = s_.substr(p_);
    p_ = s_.size();
    return r;
  }
  bool startsWith(std::string_view w) {
    blanks();
    return s_.substr(p_).starts_with(w);
  }
  void skip(size_t n) { p_ = std::min(s_.size(), p_ + n); }
  void end() {
    if (!atEnd()) throw ParseError{"unexpected '" + token() + "'"};
  }

 private:
  // Knows hex digits whatever the base is; number rejects those that are too large for its own.
  static int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  std::string_view s_;
  size_t p_ = 0;
};

ReturnKind kindWord(const std::string& w) {
  if (w == "int") return ReturnKind::Integer;
  if (w == "float") return ReturnKind::Float;
  if (w == "vector") return ReturnKind::Vector;
  if (w == "wide") return ReturnKind::Pair;
  throw ParseError{"unknown return kind '" + w + "'"};
}

class Describer {
 public:
  ModuleBuilder b;

  void line(std::string_view text);
  void finish();

 private:
  // Names must be unique within a space, not across them. Macros and objects share "type", the
  // rest share "value", in line with the ident2 and ident1 slots that the section readers fill; a
  // constant and an object may therefore have the same name.
  void defineName(const std::string& name, const char* space = "value") {
    if (!names_[space].insert(name).second) throw ParseError{"multiple definition of '" + name + "'"};
  }
  void appendHex(Line& l);
  // Pads with zero bytes and adds nothing when the size is already a multiple of n: 6 bytes
  // aligned to 4 become 8. n must not be 0.
  void alignCode(size_t n) {
    while (b.code.size() % n) b.code.push_back(0);
  }
  void define(Line& l);
  void macro(Line& l);
  void member(Line& l);
  void func(Line& l);
  void proc(Line& l);
  void data(Line& l);

  std::map<std::string, std::set<std::string>> names_;
  // Set while an object or library block is open. The block reaches the builder only at its end
  // directive, once its members or functions are complete.
  std::optional<ModuleBuilder::Object> object_;
  std::optional<ModuleBuilder::Library> library_;
};

// Takes the whole rest of the line, high byte first: "4E75" appends the bytes 4E and 75, an
// 8-digit word appends four.
void Describer::appendHex(Line& l) {
  if (l.atEnd()) throw ParseError{"hex word expected"};
  while (!l.atEnd()) {
    std::string t = l.token();
    // Checking length and digits first means that stoul can neither fail nor exceed 32 bits.
    if ((t.size() != 4 && t.size() != 8) ||
        t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw ParseError{"hex word of 4 or 8 digits expected, not '" + t + "'"};
    uint32_t v = static_cast<uint32_t>(std::stoul(t, nullptr, 16));
    if (t.size() == 8) b.code.push_back(static_cast<uint8_t>(v >> 24)), b.code.push_back(static_cast<uint8_t>(v >> 16));
    b.code.push_back(static_cast<uint8_t>(v >> 8));
    b.code.push_back(static_cast<uint8_t>(v));
  }
}

// define NAME[(params)] body: the body is kept in stored form, each use of
// the n-th parameter the single byte n, "..." of a variable tail the byte
// count + 1, tabs as blanks, trailing blanks cut.
void Describer::define(Line& l) {
  std::string name = l.word();
  std::vector<std::string> params;
  // 0 without a parameter list, 1 with one, even an empty "()", and 3 when the list ends in "...".
  uint8_t flags = 0;
  if (l.accept('(')) {
    flags = 1;
    if (!l.accept(')')) {
      do {
        if (l.startsWith("...")) {
          l.skip(3);
          flags = 3;
          // Nothing may follow the "...": leaving the loop here makes the closing parenthesis the
          // only thing accepted next.
          break;
        }
        params.push_back(l.word("parameter"));
      } while (l.accept(','));
      l.expect(')');
    }
  }
  std::string body(l.rest());
  // A tab is byte 9, the same as the stored form of the ninth parameter, so tabs must be gone
  // before parameters are replaced.
  for (char& c : body)
    if (c == '\t') c = ' ';
  while (!body.empty() && body.back() == ' ') body.pop_back();
  std::string stored;
  for (size_t i = 0; i < body.size();) {
    // The tail counts as one more parameter: after (a,...) the body's "..." is stored as the byte
    // 2.
    if (flags == 3 && body.compare(i, 3, "...") == 0) {
      stored += static_cast<char>(params.size() + 1);
      i += 3;
      continue;
    }
    unsigned char c = body[i];
    // Names are taken whole, so parameter a is not replaced inside "ab". With parameters (a,b),
    // the body "a+b*2" is stored as byte 1, "+", byte 2, "*2".
    if (std::isalpha(c) || c == '_') {
      size_t j = i;
      while (j < body.size() && (std::isalnum(static_cast<unsigned char>(body[j])) || body[j] == '_')) ++j;
      std::string w = body.substr(i, j - i);
      size_t k = 0;
      while (k < params.size() && params[k] != w) ++k;
      // Counting from 1 keeps the byte 0 out of the body, which readModuleMacros would take for
      // its end.
      if (k < params.size())
        stored += static_cast<char>(k + 1);
      else
        stored += w;
      i = j;
      continue;
    }
    stored += static_cast<char>(c);
    ++i;
  }
  if (params.size() > 17) throw ParseError{"too many parameters"};
  defineName(name);
  b.addDefine(name, stored, params, flags);
}

// macro NAME body: statements separated by ';', one more ';' at the end;
// \1-\9 become the bytes 2-10, \0 the byte 1.
void Describer::macro(Line& l) {
  std::string name = l.word();
  std::string_view body = l.rest();
  std::string stored;
  uint8_t count = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    // Only one digit belongs to the parameter: "\12" is parameter 1 followed by the character 2. A
    // backslash before anything else is kept as it is.
    if (body[i] == '\\' && i + 1 < body.size() && std::isdigit(static_cast<unsigned char>(body[i + 1]))) {
      uint8_t n = static_cast<uint8_t>(body[++i] - '0');
      stored += static_cast<char>(n + 1);
      // The count is the highest number used, not how many are used: a body with only "\3" counts
      // 3 parameters. "\0" does not raise it.
      count = std::max(count, n);
    } else {
      stored += body[i] == '\t' ? ' ' : body[i];
    }
  }
  stored += ';';
  defineName(name, "type");
  b.addMacro(name, stored, count);
}

void Describer::member(Line& l) {
  if (!object_) throw ParseError{"member outside an object"};
  ModuleBuilder::Member m;
  m.name = l.word();
  m.offset = static_cast<int16_t>(l.number(-32768, 32767));
  std::string t = l.word("type");
  static const std::map<std::string, uint8_t> types = {
      {"byte", 1}, {"char", 1}, {"int", 2}, {"word", 2}, {"long", 4}, {"ptr", 4},
      {"wide", 8}, {"double", 8}, {"object", 255}};
  // A type is one of the known words or a number, and a number above 255 is stored as 255.
  if (auto it = types.find(t); it != types.end())
    m.type = it->second;
  else if (std::isdigit(static_cast<unsigned char>(t[0])))
    m.type = static_cast<uint8_t>(std::min(255ul, std::stoul(t)));
  else
    throw ParseError{"unknown member type '" + t + "'"};
  // Options may come in any order; when one is repeated, the last counts.
  while (!l.atEnd()) {
    std::string opt = l.word("option");
    if (opt == "esize") m.elementType = static_cast<uint8_t>(l.number(0, 255));
    else if (opt == "object") m.objectName = l.word();
    else if (opt == "flags") m.flags = static_cast<uint16_t>(l.number(0, 0xFFFF));
    else if (opt == "half") m.half = static_cast<uint16_t>(l.number(0, 0xFFFF));
    else throw ParseError{"unknown option '" + opt + "'"};
  }
  // Member names need to be unique only within their object, so they are compared here and not
  // entered through defineName.
  for (const auto& other : object_->members)
    if (other.name == m.name) throw ParseError{"multiple definition of member '" + m.name + "'"};
  object_->members.push_back(m);
}

void Describer::func(Line& l) {
  if (!library_) throw ParseError{"func outside a library"};
  ModuleBuilder::LibFunction f;
  f.name = l.word();
  if (!std::isupper(static_cast<unsigned char>(f.name[0])))
    throw ParseError{"function name must begin with an upper-case letter"};
  l.expect('(');
  if (!l.accept(')')) {
    do {
      f.argNames.push_back(l.word("argument"));
      l.expect(':');
      LibArg a;
      // "@KIND:REG" stores both numbers as given, checked only against the size of their fields.
      if (l.accept('@')) {
        a.regKind = static_cast<uint8_t>(l.number(0, 255));
        l.expect(':');
        a.reg = static_cast<int16_t>(l.number(-32768, 32767));
      } else {
        std::string r = l.word("register");
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
        // Stays -1 unless everything after the first letter is digits, so that "dx" or a lone "d"
        // fails every range test below.
        int n = -1;
        if (r.size() >= 2 && r.find_first_not_of("0123456789", 1) == std::string::npos) n = std::stoi(r.substr(1));
        // d and r both give kind 0, a gives 1, f 2 and v 3: "a3" becomes kind 1, register 3. The
        // kind alone therefore does not tell d3 from r3.
        if ((c == 'd' || c == 'a') && n >= 0 && n <= 7) a.regKind = c == 'a', a.reg = static_cast<int16_t>(n);
        else if (c == 'r' && n >= 0 && n <= 31) a.regKind = 0, a.reg = static_cast<int16_t>(n);
        else if (c == 'f' && n >= 0 && n <= 31) a.regKind = 2, a.reg = static_cast<int16_t>(n);
        else if (c == 'v' && n >= 0 && n <= 31) a.regKind = 3, a.reg = static_cast<int16_t>(n);
        else throw ParseError{"unknown register '" + r + "'"};
      }
      f.args.push_back(a);
    } while (l.accept(','));
    l.expect(')');
  }
  bool haveLvo = false;
  while (!l.atEnd()) {
    std::string opt = l.word("option");
    if (opt == "lvo") f.lvo = static_cast<int16_t>(l.number(-32768, 32767)), haveLvo = true;
    else if (opt == "sysv") f.convention = 1;
    else if (opt == "basereg") f.baseSelector = static_cast<uint8_t>(l.number(0, 255));
    else if (opt == "iface") f.baseSelector = static_cast<uint8_t>(l.number(0, 255)), f.viaInterface = 1;
    else if (opt == "syscall") f.flags |= 1;
    else if (opt == "ret") f.returnKind = static_cast<uint8_t>(kindWord(l.word("return kind")));
    else throw ParseError{"unknown option '" + opt + "'"};
  }
  // 0 is a valid lvo, so a flag and not the value tells whether it was given.
  if (!haveLvo) throw ParseError{"lvo expected"};
  if (f.args.size() > 255) throw ParseError{"too many arguments"};
  defineName(f.name);
  library_->functions.push_back(f);
}

void Describer::proc(Line& l) {
  std::string name = l.word();
  std::vector<ModuleBuilder::Arg> args;
  uint8_t defaults = 0;
  l.expect('(');
  if (!l.accept(')')) {
    do {
      ModuleBuilder::Arg a;
      a.name = l.word("argument");
      // PowerPC passes the first arguments in r3 upwards.
      if (b.cpu == cpuPPC) a.reg = static_cast<int16_t>(3 + args.size());
      if (l.accept('=')) {
        a.defaultValue = static_cast<int32_t>(l.number(INT32_MIN, UINT32_MAX));
        ++defaults;
      } else if (defaults) {
        // Only the number of defaults is stored, and argumentTable counts them back from the last
        // argument. For (a, b=1, c=2) the count is 2, so the defaults start at index 1; a gap
        // would shift them.
        throw ParseError{"argument without default after one with"};
      }
      // An explicit location replaces the register that was given by position.
      if (l.accept('@')) {
        a.locKind = static_cast<uint8_t>(l.number(0, 255));
        l.expect(':');
        a.reg = static_cast<int16_t>(l.number(-32768, 32767));
      }
      args.push_back(a);
    } while (l.accept(','));
    l.expect(')');
  }
  std::array<ReturnKind, 4> kinds{};
  while (!l.atEnd()) {
    std::string opt = l.word("option");
    if (opt != "ret") throw ParseError{"unknown option '" + opt + "'"};
    size_t i = 0;
    do {
      // Tested before the store, so a fifth kind never lands outside the array.
      if (i == 4) throw ParseError{"more than four return values"};
      kinds[i++] = kindWord(l.word("return kind"));
    } while (l.accept(','));
  }
  if (args.size() > 255) throw ParseError{"too many arguments"};
  defineName(name);
  // The alignment must come before the offset is taken, or the procedure would start on the
  // padding. Its code is what later lines append.
  alignCode(b.cpu == cpuPPC ? 4 : 2);
  b.addProc(name, static_cast<uint32_t>(b.code.size()), args, defaults, packReturnKinds(kinds));
}

void Describer::data(Line& l) {
  std::string name = l.word();
  // The object option also sets esize to 255, the element type for which readModuleProcs looks up
  // the object's name.
  uint8_t esize = 1, list = 0;
  std::string objectName;
  // Padding goes in before the offset is taken, so that the label points at the first byte of the
  // data.
  alignCode(4);
  uint32_t at = static_cast<uint32_t>(b.code.size());
  // Only text or code ends the loop, so the other options must stand before it, and a line without
  // contents fails with "option expected".
  while (true) {
    std::string opt = l.word("option");
    if (opt == "esize") esize = static_cast<uint8_t>(l.number(0, 255));
    else if (opt == "list") list = static_cast<uint8_t>(l.number(0, 255));
    else if (opt == "object") objectName = l.word(), esize = 255;
    else if (opt == "text") {
      std::string s = l.string();
      b.code.insert(b.code.end(), s.begin(), s.end());
      b.code.push_back(0);
      break;
    } else if (opt == "code") {
      appendHex(l);
      break;
    } else {
      throw ParseError{"unknown option '" + opt + "'"};
    }
  }
  l.end();
  // Measured before the final padding: text "abcd" has length 5 with its NUL, although the code
  // grows by 8 bytes.
  uint32_t length = static_cast<uint32_t>(b.code.size()) - at;
  alignCode(4);
  defineName(name);
  b.addDataLabel(name, at, length, list, esize, objectName);
}

// A '#' after a blank, outside a string, starts a trailing comment, except
// in the bodies of define and macro, which take the rest of the line.
std::string_view stripComment(std::string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escaped quote does not end the string, so in text "a #b" # note only the second '#'
    // starts a comment.
    if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
    if (!quoted && text[i] == '#' && i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) return text.substr(0, i);
  }
  return text;
}

void Describer::line(std::string_view text) {
  // The directive is read once on a probe, because it decides whether a trailing comment may be
  // cut from the line at all.
  Line probe(text);
  if (probe.atEnd() || probe.startsWith("#") || probe.startsWith(";")) return;
  std::string first = probe.word("directive");
  Line l(first == "define" || first == "macro" ? text : stripComment(text));
  std::string d = l.word("directive");
  // An open block admits nothing but its own lines, so objects and libraries cannot nest and no
  // code is appended in between.
  if (object_ && d != "member" && d != "endobject") throw ParseError{"'endobject' expected"};
  if (library_ && d != "func" && d != "endlibrary") throw ParseError{"'endlibrary' expected"};
  if (d == "cpu") {
    std::string w = l.word("cpu");
    if (w == "68k") b.cpu = cpu68k;
    else if (w == "ppc") b.cpu = cpuPPC;
    else if (w == "any") b.cpu = cpuAny;
    else throw ParseError{"unknown cpu '" + w + "'"};
  } else if (d == "target") {
    std::string w = l.word("target");
    if (w == "any") b.target = targetAny;
    else if (w == "amigaos") b.target = targetAmigaOS;
    else if (w == "amigaos4") b.target = targetAmigaOS4;
    else if (w == "morphos") b.target = targetMorphOS;
    else throw ParseError{"unknown target '" + w + "'"};
  } else if (d == "osversion") {
    b.osVersion = static_cast<int16_t>(l.number(-32768, 32767));
  } else if (d == "stack") {
    b.stackNeed = static_cast<uint32_t>(l.number(0, UINT32_MAX));
  } else if (d == "const") {
    std::string name = l.word();
    // The range covers signed and unsigned 32-bit values, so -1 and $FFFFFFFF give the same
    // constant.
    int32_t v = static_cast<int32_t>(l.number(INT32_MIN, UINT32_MAX));
    l.end();
    defineName(name);
    b.addConst(name, v);
    return;
  } else if (d == "define") {
    define(l);
    return;
  } else if (d == "macro") {
    macro(l);
    return;
  } else if (d == "object") {
    ModuleBuilder::Object o;
    o.name = l.word();
    while (!l.atEnd()) {
      std::string opt = l.word("option");
      if (opt == "size") o.size = static_cast<int16_t>(l.number(-32768, 32767));
      else if (opt == "align") o.align = static_cast<uint8_t>(l.number(0, 255));
      else if (opt == "flags") o.flags = static_cast<uint8_t>(l.number(0, 255));
      else throw ParseError{"unknown option '" + opt + "'"};
    }
    defineName(o.name, "type");
    object_ = o;
  } else if (d == "member") {
    member(l);
  } else if (d == "endobject") {
    if (!object_) throw ParseError{"'endobject' without 'object'"};
    b.addObject(*object_);
    object_.reset();
  } else if (d == "library") {
    std::string libName = l.word();
    ModuleBuilder::Library lib;
    // Without a '.', find returns npos and substr keeps the whole name: "dos.library" and "dos"
    // both give "dosbase".
    lib.baseName = libName.substr(0, libName.find('.')) + "base";
    if (!l.atEnd()) {
      std::string opt = l.word("option");
      if (opt != "base") throw ParseError{"unknown option '" + opt + "'"};
      lib.baseName = l.word();
    }
    library_ = lib;
  } else if (d == "func") {
    func(l);
  } else if (d == "endlibrary") {
    if (!library_) throw ParseError{"'endlibrary' without 'library'"};
    b.addLibrary(*library_);
    library_.reset();
  } else if (d == "code") {
    appendHex(l);
  } else if (d == "text") {
    std::string s = l.string();
    b.code.insert(b.code.end(), s.begin(), s.end());
    b.code.push_back(0);
    alignCode(4);
  } else if (d == "align") {
    int64_t n = l.number(1, 256);
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
    if (n & (n - 1)) throw ParseError{"alignment must be a power of two"};
    alignCode(static_cast<size_t>(n));
  } else if (d == "label") {
    std::string name = l.word();
    defineName(name);
    // No alignment here: the label keeps this offset even when the next line pads the code before
    // appending to it.
    b.addLabel(name, static_cast<uint32_t>(b.code.size()));
  } else if (d == "data") {
    data(l);
    return;
  } else if (d == "proc") {
    proc(l);
  } else {
    throw ParseError{"unknown directive '" + d + "'"};
  }
  l.end();
}

void Describer::finish() {
  // A block still open has not reached the builder and would be lost without a word.
  if (object_) throw ParseError{"'endobject' expected before the end of the file"};
  if (library_) throw ParseError{"'endlibrary' expected before the end of the file"};
  if (!b.code.empty()) {
    alignCode(4);
    b.code.insert(b.code.end(), std::begin(moduleEndWord), std::end(moduleEndWord));
  }
}

}  // namespace

ModuleTextResult buildModuleFromText(std::string_view text, const std::string& fileName) {
  Describer d;
  size_t lineNo = 0;
  size_t pos = 0;
  try {
    // The end is found by the missing newline, not by this test: a text that ends in a newline, or
    // is empty, still yields one last empty line, which does nothing.
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      ++lineNo;
      if (line.find('\0') != std::string_view::npos) throw ParseError{"NUL byte in line"};
      d.line(line);
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
    d.finish();
  } catch (const ParseError& e) {
    // An empty image with a message means failure, an image with an empty message success. Errors
    // from finish carry the number of the last line. Exceptions other than ParseError, such as
    // bad_alloc, go on to the caller.
    return {{}, fileName + ":" + std::to_string(lineNo) + ": " + e.message};
  }
  return {d.b.build(), {}};
}

}  // namespace qel
