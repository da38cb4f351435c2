// The parser: rewrites each tokenised statement in place into the resolved
// item stream and executes declarations at once.
#pragma once
#include <cstddef>

namespace qel {

// Parses the statement that opens at itemPtr() with its line item and ends
// with an end item; returns the item index behind the rewritten statement,
// where the tokeniser writes the next statement's line item.
size_t parseELine();

}  // namespace qel
