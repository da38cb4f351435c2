// PROVISIONAL: stand-ins for the identifier table, the records, the reports
// and the compiler state until those land on main. Deleted at the merge.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

enum identKind : uint32_t {
  ik_method = 0, ik_constant = 1, ik_variable = 2, ik_label = 3, ik_libfunc = 4,
  ik_builtin = 5, ik_define = 6, ik_register = 7, ik_keyword = 8, ik_object = 9,
  ik_mnemonic = 10, ik_macro = 11,
};
struct IdentRecord { uint32_t kind; };
struct HLN {
  std::string name;
  IdentRecord* ident1 = nullptr;
  IdentRecord* ident2 = nullptr;
  HLN* next = nullptr;
};
struct Keyword : IdentRecord { uint32_t itemCode; };
struct Constant : IdentRecord { int32_t value = 0; const std::string* name = nullptr; Constant* nextExported = nullptr; };

int hashName(std::string_view name);
HLN* getHLN(std::string_view name);
extern HLN* hashTable[1024];

struct Item {
  uint8_t code = 0;
  uint8_t sub = 0;
  intptr_t value = 0;
  int32_t value2 = 0;
};

struct LexState {
  std::vector<Item> items;  // the item buffer
  size_t itemPtr = 0;
  int32_t bracketDepth = 0;
  int32_t bracketLine = 0;
  std::string lexWorkString;
  bool exportLine = false;
  bool privateMembers = false;
  uint32_t stringDataSize = 0;
  int32_t exprItemSize = 0;
};
extern LexState lex;
extern bool optPreprocess;
extern bool optLibraryMode;
extern Constant* strlenConst;
extern int currentLine;
void resetProvisional();

}  // namespace qel
