// The parser: parseELine rewrites each tokenised statement in place into the
// resolved item stream and carries out declarations at once.
//
// Its central records are the declaration records of records.h: every
// declaration becomes a record hung at its name's HLN (support/ident_table.h)
// and linked into the global lists of ParseState (support/state.h); items
// (`Item`, 10 bytes per item in every size computation) point to them, to
// item runs and to call blocks.
//
// Exports so far:
//   records.h  Item, ItemCode, ItemRun (makeItemRun), CallBlock
//              (newCallBlock), Label, LabelRef, LabelRecord, TypeDesc,
//              MemberDef, mret, RaiseEntry, StaticList, ParamList, Constant,
//              Variable, Procedure, NamedLabel, LocalLabel, DataLabel,
//              LibEntry, ObjectDef, Keyword, Define, Macro; newRecord<T>(),
//              newTable<T>(n).
//   parse_eline.cpp  parseELine (the statement dispatcher).
#pragma once
#include "parser/records.h"

#include <cstddef>

namespace qel {

// statement := line-item item* end-item
// Parses the statement that opens at itemPtr with its line item and ends
// with the end item the tokeniser wrote; returns the item index (from
// itemBuf) behind the rewritten statement, where the tokeniser writes the
// next statement's line item.
size_t parseELine();

}  // namespace qel
