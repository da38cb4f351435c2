// What the tokeniser's files use of the rest of the compiler: the reports,
// the identifier table, the records and the compiler state, plus small
// accessors that address the item buffer by index.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lexer/item.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

// Items are addressed by index from itemBuf, so that positions survive the
// buffer's growth.
inline Item& itemAt(size_t index) { return lexState.itemBuf[index]; }
inline size_t itemCapacity() { return static_cast<size_t>(lexState.itemBufEnd - lexState.itemBuf); }
inline size_t statementStart() { return static_cast<size_t>(lexState.itemPtr - lexState.itemBuf); }
inline void setStatementStart(size_t index) { lexState.itemPtr = lexState.itemBuf + index; }

inline void setStrlen(int32_t len) {
  if (reportState.strlenConst) reportState.strlenConst->value = len;
}

}  // namespace qel
