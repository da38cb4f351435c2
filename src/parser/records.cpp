/*
 * Allocates item blocks, links label records into their lists and looks up object members. The
 * three block makers reserve one item more than asked, and that zero item ends the run. Both
 * lookups compare name pointers, not text, so a key must be the interned pointer.
 */
#include "parser/records.h"

#include <cstring>

namespace qel {

Item* makeItemRun(const Item* items, size_t n) {
  // compileAllocInput's memory reads as zero: run[n] is the end item
  // without being written.
  auto* run = static_cast<Item*>(compileAllocInput(sizeof(Item) * (n + 1), alignof(Item)));
  if (n) std::memcpy(static_cast<void*>(run), items, sizeof(Item) * n);
  return run;
}

CallBlock* newCallBlock(uint32_t argCount) {
  // The count is widened before 1 is added, so the sum cannot wrap at 32 bits.
  size_t bytes = sizeof(CallBlock) + sizeof(Item) * (static_cast<size_t>(argCount) + 1);
  void* p = compileAllocInput(bytes, alignof(CallBlock));
  CallBlock* block = new (p) CallBlock();
  block->argCount = argCount;
  new (block->args()) Item[argCount + 1]();
  return block;
}

void enterRoutine(LabelRecord* record) {
  record->nextRoutine = parseState.routineList;
  parseState.routineList = record;
}

void enterNamedLabel(LabelRecord* record) {
  record->next = codeState.labelList;
  codeState.labelList = record;
  // labelList and procList use separate links, so a record can be on both, and on routineList too.
  record->nextProc = parseState.procList;
  parseState.procList = record;
}

}  // namespace qel

namespace qel {

VarExpBlock* newVarExpBlock(size_t n) {
  size_t bytes = sizeof(VarExpBlock) + sizeof(Item) * (n + 1);
  void* p = compileAllocInput(bytes, alignof(VarExpBlock));
  VarExpBlock* block = new (p) VarExpBlock();
  new (block->items()) Item[n + 1]();
  return block;
}

MemberDef* findMember(const ObjectDef* object, const char* key) {
  if (!object || !object->members || !key) return nullptr;
  // If a name occurs twice, the later entry wins; null slots are skipped.
  for (int32_t i = object->memberCount - 1; i >= 0; --i) {
    MemberDef* m = object->members[i];
    if (m && m->name == key) return m;
  }
  return nullptr;
}

MethodLookup findMethod(const ObjectDef* object, const char* key) {
  if (!object || !object->methods || !key) return {};
  for (int32_t i = object->methodCount - 1; i >= 0; --i) {
    Procedure* p = object->methods[i];
    if (p && p->name == key) return {p, i};
  }
  // Slot 0 is also a valid index, so callers must test method, not index.
  return {};
}

}  // namespace qel
