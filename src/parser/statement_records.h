// The records that the declaration and statement parsers add to those of
// records.h: immediate lists and their element nodes, the note an object
// leaves at a module parent it inherits from, and the limits of the fixed
// tables these parsers fill. Also the few entry points that other parts of
// the compiler call (local labels for the assemblers and JUMP, the text of
// these items for the resolved-stream dump).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/parser.h"
#include "parser/records.h"

namespace qel {

// ---- Immediate lists ----------------------------------------------------------

// One element of an immediate list: its item, as the expression parser
// wrote it, and the next element.
struct ImmListNode {
  Item item;
  ImmListNode* next;
};

// The value of it_immlist.
struct ImmediateList {
  int16_t count;        // elements, at most 32767
  int16_t isNew;        // -1 built at run time by NEW
  uint32_t dataOffset;  // place of the elements in dataBuf (not for NEW lists)
  uint32_t bytes;       // byte size of the elements
  uint8_t esize;        // 1, 2, 4 or 8; 0 for an object list
  uint8_t ekind;        // 2 floating-point elements, else 0
  int16_t untyped;      // -1 without a type
  ObjectDef* object;    // object-typed lists
  ImmListNode* first;
};

// ---- Objects -----------------------------------------------------------------

// The note that an object of a module compile inherits from an object read
// from a module: on the parent's reference list (its Label header), told
// apart from code references by type 4. The module writer records from it
// that this module's object extends the other module's.
struct ObjectInheritRef : LabelRef {
  const char* childName;
};
constexpr int32_t kObjectInheritRefType = 4;

// ---- Limits of the fixed tables -----------------------------------------------

constexpr size_t kSubstatementLimit = 255;   // items of one substatement (its sub byte)
constexpr size_t kUnifyRunLimit = 268;       // items of one unification run
constexpr size_t kPatternElementLimit = 255; // elements of one pattern level (its sub byte)
constexpr size_t kLibArgRegisterLimit = 14;  // argument registers of a LIBRARY entry
constexpr int32_t kImmediateListLimit = 32767;
constexpr int32_t kObjectSizeLimit = 32766;
constexpr int32_t kQelVersion = 58;

// ---- Entry points ------------------------------------------------------------

// The current procedure's local label of that name (the HLN's unique name
// string), created on first use; "local label scope" outside a procedure.
LocalLabel* getLocalLabel(const char* name);

// The text of the items these parsers write (immediate lists, unification
// runs, IF expressions, multiple assignments, STATIC lists); false for any
// other item.
bool statementItemText(const Item& item, std::string& text);

}  // namespace qel
