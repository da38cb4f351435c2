// Inline data statements (CHAR, INT, LONG, FLOAT, DOUBLE, WIDE): their
// values are written directly into the code where the statement stands.
#pragma once

#include "parser/records.h"

namespace qel {

// Compiles the inline data statement whose keyword item is `item`; returns
// the item that ends it (the line item, left for the statement walker).
Item* compileInlineData(Item* item);

}  // namespace qel
