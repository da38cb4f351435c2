// STATIC data: strings and value lists written into the code where the
// statement stands, with a data label on each, and the typed reads
// label.member / label[index] of that data (codegen::doLabelObject).
#pragma once
#include <cstdint>

#include "parser/records.h"

namespace qel {

// Writes the data of a STATIC statement; item is the first item behind
// the STATIC item. Returns the item behind the statement's data.
Item* doStaticData(Item* item);

struct StaticEmit {
  Item* next;      // the item behind the string or list
  int32_t offset;  // code offset of its data
};
// A string: aligned to 4, its characters and a zero byte, aligned to 4.
StaticEmit emitStaticString(Item* item);
// A list: aligned, the count word of an untyped list, then its area.
StaticEmit emitStaticList(Item* item);

struct StaticFill {
  Item* next;
  uint32_t bytes;  // bytes written into the area
};
// Fills the area at code offset `offset` from the list at item.
StaticFill evalStaticList(Item* item, int32_t offset);

// A 1-, 2-, 4- or 8-byte constant, big-endian; 8 bytes are the
// single-precision bits as a double with `isFloat`, else the value
// sign-extended. False for any other size (nothing written).
bool putSizedValue(uint8_t* p, int32_t size, int32_t value, bool isFloat);

}  // namespace qel
