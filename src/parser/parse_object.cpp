// OBJECT ... ENDOBJECT: a record type with its members, their offsets, its
// size and alignment and the objects it extends. Members are collected in
// declTable while the object is open; ENDOBJECT rounds the size and makes
// the members table. Methods come later (PROC ... OF) and get their slots
// in buildMethodTables.
#include <cctype>

#include "parser/parse_internal.h"
#include "parser/statement_records.h"
#include "parser/statements.h"

namespace qel {

namespace {

MemberDef*& memberSlot(int32_t i) {
  return reinterpret_cast<MemberDef*&>(parseState.declTable[static_cast<size_t>(i)]);
}

void appendMember(ObjectDef* obj, MemberDef* m) {
  if (static_cast<size_t>(obj->memberCount) >= kDeclTableSize) {
    reportError("too many members in OBJECT (at most 2048)", obj->name);
  }
  memberSlot(obj->memberCount++) = m;
}

MemberDef* memberNamed(const ObjectDef* obj, const char* name) {
  for (int32_t i = 0; i < obj->memberCount; ++i) {
    if (memberSlot(i)->name == name) return memberSlot(i);
  }
  return nullptr;
}

bool isLowerName(const char* name) {
  return name[0] == '_' || std::islower(static_cast<unsigned char>(name[0]));
}

// The object named by the identifier at t.
ObjectDef* objectOperand(Item* t) {
  if (t->code != it_label) reportError("label expected");
  HLN* name = itemHLN(*t);
  if (!isLowerName(name->name)) reportError("lexical", name->name);
  ObjectDef* obj = asObject(name->ident2);
  if (!obj) reportError("unknown object", name->name);
  return obj;
}

// OF parent {"," parent}: the parents' members come first, the first
// parent's shared, every further one's copied behind the size so far.
Item* parseParents(Item* t, ObjectDef* obj) {
  do {
    t = skipLine(t + 1);
    ObjectDef* parent = objectOperand(t);
    // An object still open (itself included) has no members table yet.
    if (parent == obj || !parent->members) reportError("unknown object", parent->name);
    if (!obj->parent) {
      for (int32_t i = 0; i < parent->memberCount; ++i) appendMember(obj, parent->members[i]);
      obj->parent = parent;
    } else {
      if (parent->methodCount || parent->ownMethods) {
        reportError("multiple inheritance of methods for object", parent->name);
      }
      for (int32_t i = 0; i < parent->memberCount; ++i) {
        MemberDef* copy = newRecord<MemberDef>();
        *copy = *parent->members[i];
        copy->offset = static_cast<int16_t>(copy->offset + obj->size);
        appendMember(obj, copy);
      }
    }
    obj->size += parent->size;
    if (obj->size > kObjectSizeLimit) reportError("OBJECT is too large", obj->name);
    if (parent->align > obj->align) obj->align = parent->align;
    ++t;
  } while (t->code == ',');
  return t;
}

int32_t alignUp(int32_t s, int32_t a) { return (s + a - 1) / a * a; }

struct Placement {
  int32_t offset;
  int32_t bytes;
};

// Where a member of this type goes behind the object's size so far, and
// how many bytes it occupies; raises the object's alignment where the
// member needs it.
Placement placeMember(ObjectDef* obj, MemberDef* m, HLN* objectName) {
  int32_t s = obj->size;
  bool natural = options.naturalAlign;
  bool isFloat = (m->flags & typeFloat) != 0;
  auto raiseAlign = [&] {
    uint8_t wanted = natural ? 8 : 4;
    if (obj->align < wanted) obj->align = wanted;
  };
  switch (m->size) {
    case 0:
      switch (m->esize) {
        case 1: return {natural ? s : alignUp(s, 2), m->count};
        case 2: return {alignUp(s, 2), 2 * m->count};
        case 4: return {isFloat || natural ? alignUp(s, 4) : alignUp(s, 2), 4 * m->count};
        case 8: raiseAlign(); return {natural ? alignUp(s, 8) : alignUp(s, 4), 8 * m->count};
        case 0xff: {
          ObjectDef* inner = objectName ? asObject(objectName->ident2) : nullptr;
          if (!inner) reportError("unknown object", objectName ? objectName->name : m->name.get());
          if (!inner->members) reportError("unknown object", inner->name);
          m->object = inner;
          return {alignUp(s, inner->align ? inner->align : 2), m->count * inner->size};
        }
        default: break;
      }
      break;
    case 1: return {s, 1};
    case 2: return {alignUp(s, 2), 2};
    case 4:
    case 8: {
      Placement p = m->size == 4 ? Placement{isFloat || natural ? alignUp(s, 4) : alignUp(s, 2), 4}
                                 : Placement{natural ? alignUp(s, 8) : alignUp(s, 4), 8};
      if (m->size == 8) raiseAlign();
      if (m->esize == 0xff) {
        // A pointer to an object, possibly one declared further down: it
        // keeps its laid-out size and is resolved by buildMethodTables.
        m->pendingObject = objectName;
        m->object = nullptr;
      }
      return p;
    }
    default: break;
  }
  // A vector member has no layout; a source can ask for one, so it is the
  // user's error, as for a local VECTOR variable.
  if (m->flags & typeVector) reportError("illegal size of variable", m->name);
  reportInternalError(" membertype", m->name);
}

// "@" member / "@" constexp: the member overlays an earlier one.
Item* parseUnion(Item* t, ObjectDef* obj, MemberDef* m) {
  ++t;
  if (t->code == it_label) {
    MemberDef* other = memberNamed(obj, itemName(*t));
    if (!other) reportError("unknown member", itemName(*t));
    m->offset = other->offset;
    return t + 1;
  }
  ConstResult c = evalConstExpr(t);
  if (!c.next || c.value < INT16_MIN || c.value > INT16_MAX) reportError("union syntax");
  m->offset = static_cast<int16_t>(c.value);
  return c.next;
}

}  // namespace

// OBJECT name [OF parent {"," parent}]
Item* parseOBJECT(Item* in, bool exported) {
  if (parseState.currentObject || reportState.currentProc) reportError("scope", "OBJECT");
  ObjectDef* obj = newRecord<ObjectDef>();
  parseState.currentObject = obj;
  obj->line = reportState.currentLine;
  obj->nextObject = parseState.objectList;
  parseState.objectList = obj;
  Item* t = in + 1;
  if (t->code != it_label) reportError("label expected");
  HLN* name = itemHLN(*t);
  if (!isLowerName(name->name)) reportError("lexical", name->name);
  if (name->ident2) reportError("double declaration of object", name->name);
  name->ident2 = obj;
  obj->name = name->name;
  obj->exported = exported ? 1 : 0;
  obj->align = 2;
  ++t;
  if (t->code == kw_OF) t = parseParents(t, obj);
  return t;
}

// member [":" type | "[" n "]" ":" arraytype] ["@" (member | constexp)] {"," ...}
Pos parseMember(Item* in, Item* out) {
  ObjectDef* obj = parseState.currentObject;
  Item* t = in;
  for (;;) {
    if (t->code != it_label) reportError("label expected");
    MemberDef* m = newRecord<MemberDef>();
    VarTypeResult r = parseVarType(t, m, nullptr);
    t = r.next;
    if (lexState.privateMembers) m->flags |= typePrivate;
    Placement p = placeMember(obj, m, r.objectName);
    if (t->code == '@') {
      t = parseUnion(t, obj, m);
    } else {
      m->offset = static_cast<int16_t>(p.offset);
      int64_t end = static_cast<int64_t>(p.offset) + p.bytes;
      if (end > kObjectSizeLimit) reportError("OBJECT is too large", obj->name);
      obj->size = static_cast<int32_t>(end);
    }
    if (memberNamed(obj, m->name)) reportError("double declaration of member", m->name);
    appendMember(obj, m);
    if (t->code != ',') break;
    t = skipLine(t + 1);
  }
  return {t, out};
}

// ENDOBJECT
Item* parseENDOBJECT(Item* in) {
  ObjectDef* obj = parseState.currentObject;
  if (!obj) reportError("ENDOBJECT scope");
  obj->size = alignUp(obj->size, obj->align);
  if (obj->size > kObjectSizeLimit) reportError("OBJECT is too large", obj->name);
  obj->members = newTable<MemberDef*>(static_cast<size_t>(obj->memberCount) + 1);
  for (int32_t i = 0; i < obj->memberCount; ++i) obj->members[i] = memberSlot(i);
  parseState.currentObject = nullptr;
  lexState.privateMembers = false;
  return in + 1;
}

}  // namespace qel
