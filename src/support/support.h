// Support: what every phase of the compiler uses.
//
// The central record is the identifier node `HLN` (ident_table.h): one per
// distinct name, holding the name once (its pointer is the interned form of
// the name) and the records of its value and type meanings. Around it:
// the compiler-wide state and compile-lifetime memory, the error and
// warning reports, exception ids, big-endian accessors and the run-time
// services of the language that the compiler uses itself.
//
// Exports:
//   bigendian.h     getBe16/getBe32/putBe16/putBe32, be16/be32/bes16/bes32,
//                   ByteWriter, ByteReader
//   exception_id.h  exceptionId, makeId, idFromText, idText, QelException,
//                   Raise, Throw
//   ident_table.h   IdentKind, IdentRecord, HLN, hashName, findHLN, newHLN,
//                   getHLN, addKeyword, newString/freeString,
//                   StringTable, addToStringTable
//   reports.h       setMessageSink, printMessage, setLine, reportError,
//                   reportInternalError, fetchSourceLine, copyLine,
//                   addWarning, reportWarnings, addUnreferenced,
//                   reportUnreferenced
//   state.h         Options, Names, IdentTable, ReportState, LexState,
//                   ParseState, LibraryState, CodeState, ModuleState (the
//                   globals options, names, identTable, ...), the version
//                   texts, capacities, resetCompilerState, compileAlloc
//   fast_alloc.h    FastNew, FastDispose (small-block allocator)
//   estring.h       STRING and its operations
//   format.h        the formatter (WriteF and friends)
//   convert.h       Val, RealVal, RealF, Mod
#pragma once
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"
