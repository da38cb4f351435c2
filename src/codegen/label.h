// A label is a code position plus the list of places that wait for it.
//
// Every record that code can refer to by position (procedures, named and
// local labels, STATIC data labels, objects with class tables, built-in
// functions, pooled strings) begins with this header, so the code buffer
// and patchRefs treat them all alike.
//
// Until the declaration records land in the parser, the header is defined
// here; it is the same four fields the records begin with.
#pragma once
#include <cstdint>

namespace qel {

// How patchRefs completes a forward reference (see patchRefs).
enum LabelRefType : uint32_t {
  refPcRel32 = 0,     // 32-bit PC-relative displacement (68k BSR.L)
  refPpcBranch = 1,   // PowerPC b/bl word: OR in the LI field
  refAbsolute32 = 2,  // 32-bit absolute address, gets a RelocEntry
  refPpcAddrPair = 3, // mflr/addi/addis: fill both immediates
  refPcRel16 = 5,     // 16-bit PC-relative displacement (68k)
  refPpcBc = 6,       // PowerPC bc word: OR in the BD field
};

struct LabelRef {
  LabelRef* next = nullptr;
  uint32_t site = 0;  // code offset of the field to patch
  uint32_t type = 0;  // LabelRefType
};

struct Label {
  uint32_t kind = 0;       // identKind of the record; 0 for an anonymous label
  Label* next = nullptr;   // link in labelList
  uint32_t position = 0;   // code offset; 0 while not placed
  LabelRef* refs = nullptr;
};

// The name of a named label for messages, or nullptr for an anonymous one.
const char* labelName(const Label* label);

}  // namespace qel
