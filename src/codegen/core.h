// The base procedures that every part of the code generator uses around
// labels, procedures and the register cache of variables.
#pragma once
#include <cstdint>

#include "parser/records.h"
#include "support/state.h"

namespace qel {

// Places a label for the code generators: forgets cached register contents
// and the last compare, then sets the position to codeOffset().
void placeLabel(Label* label);
// Marks no global and no argument or local of currentProc as cached in a
// register any more.
void clearRegCache();
// Every mark of a variable as cached in a register comes here first, before
// argCompanion is set. One set already was noted since the last clear, or
// lies out of that clear's reach (and then the next clear visits all).
inline void noteRegCacheMark(Variable* v) {
  RegCacheMarks& m = codeState.regCacheMarks;
  if (v->argCompanion != 0) return;
  if (m.count < kRegCacheMarkLog) m.vars[m.count] = v;
  ++m.count;
}
// Makes the next clear visit every variable (a new procedure's records may
// sit where freed ones were).
inline void forgetRegCacheMarks() { codeState.regCacheMarks.valid = false; }
// How many times clearRegCache has run: a back end that keeps a summary of
// the marks sees from it that every mark within reach was cleared.
extern uint32_t regCacheClearCount;
inline uint32_t regCacheClears() { return regCacheClearCount; }
// Records the code offset of a source line for the line-debug data. A line
// that starts a statement takes over the newest entry when no code came
// since: the code that follows is its own, not that of a line without code
// before it. A line met ahead at the end of an expression, whose value may
// still be loaded after it, leaves the entry to the earlier line.
void addLineDebug(int32_t line, bool startsStatement = false);
// The line record of a procedure's start. Its line may have been met ahead
// already, at the end of the procedure before, whose epilogue followed:
// that record then moves to the start of this procedure, so the epilogue
// stays with the line before.
void addProcedureLineDebug(int32_t line);
// Appends the variables of `list` of register kind `kind` whose weight is
// at least minWeight; returns the new count (at most 256 entries).
int32_t collectRegCandidates(Variable** array, Variable* list, int32_t count, int32_t kind, int32_t minWeight);
// Orders the candidates by weight, highest first.
void sortByWeight(Variable** array, int32_t count);

}  // namespace qel
