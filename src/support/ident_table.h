// The identifier table: one `HLN` per distinct name, in 1024 hash buckets.
//
// Every name the compiler knows (source identifiers, keywords, constants,
// #define and MACRO names, registers and mnemonics of both assemblers,
// built-ins, names read from modules) has exactly one node. A node points to
// at most two records: `ident1` in the value namespace and `ident2` in the
// type and statement namespace. Every record hung there begins with an
// `IdentRecord`, whose `kind` tells what it is.
//
// Because a name has exactly one node, the node's `name` pointer is the
// interned form of the name: records keep that pointer, and member, method
// and unreferenced-name lookups compare pointers, never characters.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace qel {

struct EString;

// The kind word that opens every record hung at an identifier node.
enum IdentKind : int32_t {
  kindMethod = 0,       // Procedure of an object (ident1 of nothing; found via findMethod)
  kindConstant = 1,     // Constant
  kindVariable = 2,     // Variable
  kindLabel = 3,        // Procedure, NamedLabel, LocalLabel, DataLabel, LibEntry
  kindLibFunction = 4,  // LibFunction (a shared-library function declared by a module)
  kindBuiltin = 5,      // BuiltinFunction
  kindDefine = 6,       // Define (#define)
  kindRegister = 7,     // AsmRegister
  kindKeyword = 8,      // Keyword
  kindObject = 9,       // ObjectDef (ident2)
  kindMnemonic = 10,    // AsmEntry (ident2)
  kindMacro = 11,       // Macro (ident2)
};

// The common head of every record that hangs at an HLN. Records derive from
// it (or from Label, which derives from it), so `kind` is always first.
struct IdentRecord {
  int32_t kind;
};

// One identifier node. `name` is a zero-terminated text owned by the table
// (or, for the static keyword nodes, a constant text); it is never freed
// during a compile.
struct HLN {
  const char* name;
  IdentRecord* ident1;  // value meaning, or null
  IdentRecord* ident2;  // object, MACRO or mnemonic meaning, or null
  HLN* next;            // next node in the same bucket
};

constexpr int32_t kHashBuckets = 1024;

// Bucket index 0..1023: h = h*i + c (signed, wrapping), i counting from 1;
// index = min(|h rem 1024|, 1023), the remainder taking the sign of h.
int32_t hashName(std::string_view name);
// The node of name in bucket index, or null. Case-sensitive, whole length.
HLN* findHLN(std::string_view name, int32_t index);
// A new node for name at the head of bucket index; adds the name's length
// to identTextSize.
HLN* newHLN(std::string_view name, int32_t index);
// Finds or creates the node of name. Never fails except by "MEM".
HLN* getHLN(std::string_view name);
// The same with the name's hash already taken (nameHashStep over every
// character from kNameHashBasis), so that a scanner hashes while it reads.
HLN* getHLN(std::string_view name, uint32_t nameHash);

// The index's hash of a name (FNV-1a; names are short and many differ in
// their last digits only, so the index mixes it further).
constexpr uint32_t kNameHashBasis = 2166136261u;
inline uint32_t nameHashStep(uint32_t h, uint8_t c) { return (h ^ c) * 16777619u; }
// Puts a static node (a keyword) in front of its bucket without a lookup.
void addKeyword(HLN* node);

// A new empty STRING of capacity maxlen (null when out of memory);
// freeString gives it back with every STRING linked behind it.
EString* newString(int32_t maxlen);
void freeString(EString* s);
// A STRING of exactly the text's length holding all of its bytes, zero
// bytes included ("MEM" when out of memory). String items are made by it.
// It lives until resetCompilerState; freeTextString gives it back earlier.
EString* newTextString(std::string_view text);
void freeTextString(const EString* s);

// Names one after another, each followed by a zero byte, addressed by byte
// offset. The buffer grows as needed; the area behind `used` is zero.
struct StringTable {
  std::vector<uint8_t> buffer;
  uint32_t used = 0;   // offset at which the next name goes
  uint32_t count = 0;  // names stored
};

// The offset of name in the table. With reuse, a name already stored is
// found again (its first offset); otherwise it is appended.
uint32_t addToStringTable(StringTable& table, std::string_view name, bool reuse);

}  // namespace qel
