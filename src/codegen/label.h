// The code generator's central record: a code position and the forward
// references waiting for it. Every record that code can refer to (labels,
// procedures, objects, pooled strings) begins with this header.
#pragma once
#include <cstdint>

#include "support/ident_table.h"
#include "support/region_ptr.h"

namespace qel {

// A forward reference to a label: the field at `site` (a code offset) is
// patched by `type` (0 32-bit PC-relative, 1 PowerPC b/bl, 2 absolute with a
// relocation, 3 PowerPC mflr/addi/addis, 5 16-bit PC-relative, 6 PowerPC bc).
struct LabelRef {
  RegionPtr<LabelRef> next;
  int32_t site;
  int32_t type;
};

// The four-word header of every label: kind (the record's identKind, 0 for
// an anonymous label), link in labelList, code position (0 while unplaced),
// forward references (newest first).
struct Label : IdentRecord {
  RegionPtr<Label> next;
  int32_t position;
  RegionPtr<LabelRef> refs;
};

}  // namespace qel
