// buildMethodTables: after the whole source is parsed, every object gets
// its method table, its parent's slots first; a method that overrides one
// of them keeps the parent's slot, new methods take the slots behind. The
// same pass resolves the pointer members that named an object declared
// further down.
#include <string_view>

#include "parser/parse_internal.h"
#include "parser/statement_records.h"

namespace qel {

namespace {

Procedure*& methodSlot(int32_t i) {
  return reinterpret_cast<Procedure*&>(parseState.declTable[static_cast<size_t>(i)]);
}

void resolvePointerMembers(ObjectDef* obj) {
  for (int32_t i = 0; i < obj->memberCount; ++i) {
    MemberDef* m = obj->members[i];
    if (!m->pendingObject || m->object) continue;
    ObjectDef* target = asObject(m->pendingObject->ident2);
    if (!target) reportError("unknown object", m->pendingObject->name);
    m->object = target;
    m->esize = 0xff;
    m->pendingObject = nullptr;
  }
}

// A module compile records that this object extends an object read from a
// module, so that the module it writes names that dependency.
void noteModuleParent(ObjectDef* obj, ObjectDef* parent) {
  ObjectInheritRef* ref = newRecord<ObjectInheritRef>();
  ref->type = kObjectInheritRefType;
  ref->childName = obj->name;
  ref->next = parent->refs;
  parent->refs = ref;
}

void buildMethodTable(ObjectDef* obj) {
  setLine(obj->line);
  if (!obj->members) reportError("missing \"ENDOBJECT\"", obj->name);
  resolvePointerMembers(obj);
  int32_t n = 0;
  ObjectDef* parent = obj->parent;
  if (!parent) {
    obj->endSlot = -1;
    obj->classFlags |= 1;
  } else {
    n = parent->methodCount;
    for (int32_t i = 0; i < n; ++i) methodSlot(i) = parent->methods[i];
    obj->endSlot = parent->endSlot;
    obj->classFlags = parent->classFlags;
    if (options.moduleMode && parent->line == 0 && parent->methodCount) noteModuleParent(obj, parent);
  }
  obj->vtableOffset = -4;
  for (Label* l = obj->ownMethods; l; l = l->next) {
    Procedure* m = static_cast<Procedure*>(l);
    if (!(m->flags & procClassMethod)) obj->classFlags &= static_cast<uint8_t>(~1u);
    int32_t slot = n - 1;
    while (slot >= 0 && methodSlot(slot)->name != m->name) --slot;
    if (slot >= 0) {
      Procedure* old = methodSlot(slot);
      if (old->object == obj) reportError("double declaration of method", m->name);
      if (old->argCount != m->argCount) {
        reportError("arguments doesn't match for redefinition of method", m->name);
      }
      if ((old->flags & procClassMethod) != (m->flags & procClassMethod)) {
        reportError("redefined method is of different type", m->name);
      }
      methodSlot(slot) = m;
    } else {
      if (static_cast<size_t>(n) >= kDeclTableSize) {
        reportError("too many methods in OBJECT (at most 2048)", obj->name);
      }
      if (std::string_view(m->name) == "end") obj->endSlot = static_cast<int16_t>(4 * n);
      methodSlot(n++) = m;
    }
  }
  obj->methods = newTable<Procedure*>(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i < n; ++i) obj->methods[i] = methodSlot(i);
  if (n) {
    obj->next = codeState.labelList;
    codeState.labelList = obj;
  }
  obj->methodCount = static_cast<int16_t>(n);
}

}  // namespace

void buildMethodTables() {
  ObjectDef* reversed = nullptr;
  for (ObjectDef* o = parseState.objectList; o;) {
    ObjectDef* next = o->nextObject;
    o->nextObject = reversed;
    reversed = o;
    o = next;
  }
  parseState.objectList = reversed;
  for (ObjectDef* o = reversed; o; o = o->nextObject) {
    // An object read from a module (line 0) comes with its finished table.
    if (o->line != 0) buildMethodTable(o);
  }
}

}  // namespace qel
