// Item streams as text, for the itemdump tool and for tests that compare
// what the tokeniser and the parser wrote.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

struct Item;

// The name of an item code: "line", "label", ":=", "IF", "opassign" ...
std::string itemCodeName(uint8_t code);
// One item in short form: "line:3", "label:x", "value:31", "float:1.5",
// "string:'a\n'", "opassign:+", "IF", "IF/1" (keyword with sub 1).
std::string itemText(const Item& item);
// The items from index `first` up to (not including) `end`, short forms
// joined by blanks.
std::string itemStreamText(size_t first, size_t end);
// The same, one item per line: byte offset (10 bytes per item), code name,
// sub, decoded value and, when set, value2. Items the parser has resolved
// point to other blocks than the tokeniser's: pass the parser's decoder
// (resolvedItemText) for those.
std::string dumpItems(size_t first, size_t end, std::string (*text)(const Item&) = nullptr);

}  // namespace qel
