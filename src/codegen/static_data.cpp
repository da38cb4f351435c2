// STATIC data lives in the code: nothing jumps over it, it is placed where
// the statement stands. A list's nested strings and lists follow the whole
// area of their parent, so the parent's elements can hold their relocated
// addresses.
#include "codegen/static_data.h"

#include <string>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "driver/driver.h"
#include "lexer/lexer.h"
#include "parser/records.h"
#include "parser/statement_records.h"
#include "support/bigendian.h"
#include "support/estring.h"
#include "support/reports.h"

namespace qel {

bool putSizedValue(uint8_t* p, int32_t size, int32_t value, bool isFloat) {
  uint32_t v = static_cast<uint32_t>(value);
  switch (size) {
    case 1: p[0] = static_cast<uint8_t>(v); return true;
    case 2: putBe16(p, v); return true;
    case 4: putBe32(p, v); return true;
    case 8:
      if (isFloat) {
        DoubleWords d = singleToDouble(v);
        putBe32(p, d.high);
        putBe32(p + 4, d.low);
      } else {
        putBe32(p, value < 0 ? 0xFFFFFFFFu : 0u);
        putBe32(p + 4, v);
      }
      return true;
    default: return false;
  }
}

namespace {

HLN* nameOf(const Item& item) { return itemRecord<HLN>(item); }

std::string itemCodeText(const Item& item) { return "t=" + std::to_string(item.code); }

// The object a type refers to, resolving a forward reference to an object
// name that was still open when the type was declared.
ObjectDef* resolvedObject(TypeDesc& type) {
  if (!type.object && type.pendingObject) {
    IdentRecord* meaning = type.pendingObject->ident2;
    if (!meaning || meaning->kind != kindObject) reportError("unknown object", type.pendingObject->name);
    type.object = static_cast<ObjectDef*>(meaning);
  }
  return type.object;
}

// A constant of the data's size at a code offset.
void putValue(int32_t at, int32_t size, int32_t value, bool isFloat) {
  putSizedValue(codeAt(at, static_cast<size_t>(size)), size, value, isFloat);
}

// A 32-bit absolute code address at `at`: the position and a relocation,
// or, for a label not placed yet, 0 and a reference patchRefs fills.
void putAddressAt(int32_t at, Label* label) {
  if (label->position != 0) {
    putBe32(codeAt(at, 4), static_cast<uint32_t>(label->position));
    addReloc(at);
  } else {
    addLabelRef(label, at, refAbsolute32);
  }
}

void putOffsetAt(int32_t at, int32_t position) {
  putBe32(codeAt(at, 4), static_cast<uint32_t>(position));
  addReloc(at);
}

// The label an element names; like LONG inline data, only a label will do.
LabelRecord* elementLabel(const Item& item) {
  HLN* name = nameOf(item);
  IdentRecord* meaning = name ? name->ident1 : nullptr;
  if (!meaning) reportError("unknown label", name ? name->name : nullptr);
  if (meaning->kind != kindLabel) reportError("wrong type of label", name->name);
  LabelRecord* label = static_cast<LabelRecord*>(meaning);
  label->used = 1;
  return label;
}

// An address element (label, string or nested list) at `at`; null when the
// item is none of them.
Item* putAddressElement(Item* t, int32_t at) {
  switch (t->code) {
    case it_label:
      putAddressAt(at, elementLabel(*t));
      return t + 1;
    case it_string: {
      StaticEmit s = emitStaticString(t);
      putOffsetAt(at, s.offset);
      return s.next;
    }
    case '[': {
      StaticEmit s = emitStaticList(t);
      putOffsetAt(at, s.offset);
      return s.next;
    }
    default: return nullptr;
  }
}

StaticFill fillObjects(Item* t, int32_t offset, const StaticList& list) {
  ObjectDef* object = list.object;
  int32_t used = 0, objects = 0;
  const int32_t members = object->memberCount;
  while (used < list.count) {
    const int32_t base = offset + objects * object->size;
    ++objects;
    for (int32_t k = 0; k < members && used < list.count; ++k, ++used) {
      MemberDef* m = object->members[k];
      const int32_t at = base + m->offset;
      if (m->size == 0) {
        if (t->code != '[') reportError("\"[\" expected for embedded array");
        // Checked before anything is written: the nested list must fit
        // the member's room.
        ObjectDef* elementObject = m->esize == 0xff ? resolvedObject(*m) : nullptr;
        int64_t elementSize = m->esize == 0xff ? (elementObject ? elementObject->size : 0) : m->esize;
        int64_t room = int64_t{m->count} * elementSize;
        if (room < int64_t{itemRecord<StaticList>(*t)->bytes}) {
          reportError("immediate array bigger than member", m->name);
        }
        t = evalStaticList(t, at).next;
        continue;
      }
      switch (t->code) {
        case IT_VALUE:
          if (m->size != 1 && m->size != 2 && m->size != 4 && m->size != 8) {
            reportInternalError("evalStaticList object IT_VALUE esize ?");
          }
          putValue(at, m->size, static_cast<int32_t>(t->value), (m->flags & typeFloat) != 0);
          ++t;
          break;
        case it_label:
        case it_string:
        case '[':
          if (m->size != 4) {
            reportError("cannot fit relocation in list element", t->code == it_label ? nameOf(*t)->name : nullptr);
          }
          t = putAddressElement(t, at);
          break;
        default: reportInternalError("evalStaticList object", itemCodeText(*t).c_str());
      }
    }
  }
  return {t, static_cast<uint32_t>(objects) * static_cast<uint32_t>(object->size)};
}

}  // namespace

Item* doStaticData(Item* item) {
  while (item->code == it_label) {
    HLN* name = nameOf(*item);
    IdentRecord* meaning = name->ident1;
    if (!meaning || meaning->kind != kindLabel || static_cast<LabelRecord*>(meaning)->subKind != 3) {
      reportInternalError("STATIC without data label", name->name);
    }
    DataLabel* label = static_cast<DataLabel*>(meaning);
    ++item;
    StaticEmit e = item->code == it_string ? emitStaticString(item) : emitStaticList(item);
    label->position = e.offset;
    item = e.next;
  }
  return item;
}

StaticEmit emitStaticString(Item* item) {
  const EString* s = stringOf(*item);
  alignCode(4);
  int32_t offset = codeOffset();
  emitBytes({reinterpret_cast<const uint8_t*>(s->chars()), s->length});
  emitByte(0);
  alignCode(4);
  return {item + 1, offset};
}

StaticEmit emitStaticList(Item* item) {
  const StaticList* list = itemRecord<StaticList>(*item);
  uint32_t align = list->object ? list->object->align : list->esize;
  if (align > 1) alignCode(align);
  if (list->untyped) emitWord(static_cast<uint32_t>(list->count));
  int32_t offset = codeOffset();
  ensureCodeRoom(list->bytes);
  codeState.codePtr += list->bytes;
  return {evalStaticList(item, offset).next, offset};
}

StaticFill evalStaticList(Item* item, int32_t offset) {
  const StaticList& list = *itemRecord<StaticList>(*item);
  Item* t = item + 1;
  if (list.object) return fillObjects(t, offset, list);
  const int32_t esize = list.esize;
  if (esize == 4) {
    for (int32_t k = 0; k < list.count; ++k) {
      const int32_t at = offset + 4 * k;
      if (t->code == IT_VALUE) {
        putValue(at, 4, static_cast<int32_t>(t->value), false);
        ++t;
      } else {
        Item* next = putAddressElement(t, at);
        if (!next) reportInternalError("evalStaticList ", itemCodeText(*t).c_str());
        t = next;
      }
    }
  } else if (esize == 1 || esize == 2 || esize == 8) {
    for (int32_t k = 0; k < list.count; ++k, ++t) {
      if (t->code != IT_VALUE) reportError("ilegal value for STATIC list");
      putValue(offset + esize * k, esize, static_cast<int32_t>(t->value), (list.flags & typeFloat) != 0);
    }
  } else {
    reportInternalError("evalStaticList", ("esize=" + std::to_string(esize)).c_str());
  }
  return {t, static_cast<uint32_t>(esize) * static_cast<uint32_t>(list.count)};
}

// ---- label.member and label[index] --------------------------------------------------

namespace {

// A free register of the kind, without marking it.
int32_t freeRegisterOfKind(codegen& cg, int32_t kind) {
  if (kind == codeState.kindFREG) return cg.getFreeFREG();
  if (kind == codeState.kindD64) return cg.getFreeD64();
  if (kind == codeState.kindAREG && kind != codeState.kindDREG) return cg.getFreeAREG();
  return cg.getFreeDREG();
}

}  // namespace

ExpResult codegen::doLabelObject(Item* item, ResultHint* ha) {
  Item* t = itemRecord<Item>(*item);
  HLN* name = nameOf(*t);
  IdentRecord* meaning = name ? name->ident1 : nullptr;
  if (!meaning || meaning->kind != kindLabel || static_cast<LabelRecord*>(meaning)->subKind != 3) {
    reportInternalError("doLabelObject without data label", name ? name->name : nullptr);
  }
  DataLabel* label = static_cast<DataLabel*>(meaning);
  label->used = 1;
  const int32_t R = obtainAREG().reg;
  dispatcher(iid_labeladdr, 0, reinterpret_cast<intptr_t>(label), 0, R, 0, 0, 0);

  int32_t e = label->type.esize;
  ObjectDef* O = resolvedObject(label->type);
  int32_t f = label->type.flags;
  ++t;
  int32_t destO = 0, destD = 0;
  while (t->code != it_end) {
    int32_t accessO = opARXPO;
    intptr_t accessD = 0;
    int32_t size = 0;
    if (t->code == it_member) {
      MemberDef* m = itemRecord<MemberDef>(*t);
      size = m->size;
      accessD = packARXPO(R, size, m->offset, m->flags);
      e = m->esize;
      O = resolvedObject(*m);
      f = m->flags;
      ++t;
    } else if (t->code == '[' && t[1].code == ']') {
      size = e == 0xff ? 0 : e;
      accessD = packARXPO(R, size, 0, f);
      t += 2;
    } else if (t->code == '[' && t[1].code == IT_VALUE && t[2].code == ']') {
      size = e == 0xff ? 0 : e;
      int64_t stride = e == 0xff ? (O ? O->size : 0) : e;
      int64_t disp = static_cast<int64_t>(static_cast<int32_t>(t[1].value)) * stride;
      if (disp < -32768 || disp > 32767) {
        // Beyond a 16-bit displacement: the base register takes the offset.
        dispatcher(iid_addimm, 0, R, 0, static_cast<int32_t>(disp), 0, 0, 0);
        disp = 0;
      }
      accessD = packARXPO(R, size, static_cast<int32_t>(disp), f);
      if (e != 0xff) {
        e = 0;
        O = nullptr;
      }
      t += 3;
    } else if (t->code == '[') {
      ExpResult index = doExpression(t + 1, nullptr);
      // A copy, never the index's own register: a register variable used
      // as index keeps its value when the index is scaled. The copy lives
      // in the scratch register, so it can never be a register that had to
      // be saved from the base register's holder.
      const int32_t X = codeState.scratchDREG;
      copy(index.o, index.d, codeState.kindDREG, X);
      size = e == 0xff ? 0 : e;
      int32_t scale;
      if (e == 0xff) {
        dispatcher(iid_mul, opIMM, O ? O->size : 0, codeState.kindDREG, X, 0, 0, 0);
        scale = 1;
      } else {
        scale = e;
        e = 0;
        O = nullptr;
      }
      accessO = opARXPX;
      accessD = packARXPX(R, size, X, scale, f);
      t = index.next;
      if (t->code != ']') reportInternalError("doLabelObject index");
      ++t;
    } else {
      reportInternalError("doLabelObject", itemCodeText(*t).c_str());
    }

    if (t->code != it_end) {
      destO = codeState.kindAREG;
      destD = R;
    } else if (ha && ha->hregop != 0) {
      destO = ha->hregop;
      destD = ha->hreg >= 0 ? ha->hreg : freeRegisterOfKind(*this, destO);
    } else if (size == 0) {
      destO = codeState.kindAREG;
      destD = getFreeAREG();
    } else if (f & typeFloat) {
      destO = codeState.kindFREG;
      destD = getFreeFREG();
    } else {
      destO = codeState.kindDREG;
      destD = getFreeDREG();
    }
    copy(accessO, accessD, destO, destD);
  }
  releaseAREG(R, 0);
  return {item + 1, destO, destD};
}

}  // namespace qel
