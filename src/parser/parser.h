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
#pragma once
#include "parser/records.h"
