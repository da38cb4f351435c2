// Members and indexes: the accessed memory becomes a packed memory operand
// (base + displacement, or base + index register x scale), which is then
// read, stored, modified, allocated, freed or stepped as the access context
// says. A displacement that leaves the signed 16-bit field is computed in
// a register instead of being packed wrongly.
#include "codegen/codegen_interface.h"
#include "codegen/variable_access.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"

namespace qel {

namespace {

bool fitsDisplacement(int64_t d) { return d >= -32768 && d <= 32767; }

// The flags a memory operand carries: float and signed.
int32_t accessFlags(const TypeDesc* type) { return type->flags & (typeFloat | typeSigned); }

// Resolves an object type that was named before its definition was known. The first successful
// lookup is stored in the type, so later calls skip it; the result is null when the type names no
// object at all.
ObjectDef* objectOf(TypeDesc* type) {
  if (!type->object && type->pendingObject) {
    IdentRecord* meaning = type->pendingObject->ident2;
    if (!meaning || meaning->kind != kindObject) reportError("unknown object", type->pendingObject->name);
    type->object = static_cast<ObjectDef*>(meaning);
  }
  return type->object;
}

}  // namespace

// Handles one member and whatever follows it, then calls itself for the next member of a chain.
// `base` plus `displacement` is where the object starts, and `a` is a work address register that
// may be overwritten. An embedded object only adds to the displacement, while a pointer member is
// loaded into the work register and the displacement starts again at 0.
ExpResult codegen::dvs_member(TypeDesc*, int32_t base, int32_t displacement, Item* memberItem, intptr_t a,
                              intptr_t context, ResultHint* ha) {
  const CodeState& cs = codeState;
  AccessContext* ctx = accessContext(context);
  if (memberItem->code != it_member) reportInternalError("preDeref not member");
  MemberDef* m = itemRecord<MemberDef>(*memberItem);
  int32_t work = static_cast<int32_t>(a);
  int64_t wide = static_cast<int64_t>(displacement) + m->offset;
  // With displacement 32760 and member offset 16 the sum 32776 exceeds 32767, so it is added to a
  // copy of the base and the operand uses displacement 0. The base register itself keeps its
  // value.
  if (!fitsDisplacement(wide)) {
    // An object in place far from its base: its member's address in the
    // work register.
    copy(cs.kindAREG, base, cs.kindAREG, work);
    dispatcher(iid_addimm, 0, work, 0, static_cast<intptr_t>(wide), 0, 0, 0);
    base = work;
    wide = 0;
  }
  int32_t off = static_cast<int32_t>(wide);
  int32_t size = m->size;
  uint32_t M = packARXPO(base, size, off, accessFlags(m));

  // The scratch 64-bit slot stepped by a constant, which goes into a slot
  // of its own first (the 64-bit operations take slots only).
  auto wideStep = [&](int32_t iid, int32_t by) {
    // The constant needs its own slot because scratchD64 already holds the member's value.
    int32_t k = copyObtainToD64(opIMM, by);
    dispatcher3(iid, cs.kindD64, k, cs.kindD64, cs.scratchD64, 0, 0, 0);
    releaseD64(k, 0);
  };

  // 1. What follows the member.
  Item* next = memberItem + 1;
  bool inc = next->code == it_plusplus;
  bool dec = next->code == it_minusminus;
  bool member = next->code == '.';
  bool index = next->code == '[';
  if (inc || dec || member || index) ++next;
  int32_t step = 1;
  if (inc || dec) {
    // A step covers one pointed-to element: the object's size for an object pointer, the element
    // size otherwise, and 1 when the member has no element size. A pointer to 4-byte elements thus
    // moves by 4.
    if (m->esize == 0xff) {
      step = objectOf(m)->size;
    } else if (m->esize != 0) {
      step = m->esize;
    }
  }

  // 2. A pointer read through is checked for NIL.
  if (options.nilCheckOption && displacement == 0 && ctx->keyword == 0) nilCheck(base, reportState.currentLine);

  // 3. Pre-decrement.
  if (dec) {
    // The lowered value is written back to the member here, so every later step that reads M,
    // including an index or a further member, sees the new value.
    if (size < 8) {
      copy(opARXPO, M, cs.kindDREG, cs.scratchDREG);
      dispatcher(iid_sub, opIMM, step, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
      copy(cs.kindDREG, cs.scratchDREG, opARXPO, M);
    } else {
      copy(opARXPO, M, cs.kindD64, cs.scratchD64);
      wideStep(iid_subd64, step);
      copy(cs.kindD64, cs.scratchD64, opARXPO, M);
    }
  }

  // 4. An index on the member.
  if (index) {
    // The pointer is loaded into a register of its own because dvs_index may step it. M goes along
    // as the pointer's home, where a stepped pointer or a new block's address is stored.
    int32_t a2 = obtainAREG().reg;
    copy(opARXPO, M, cs.kindAREG, a2);
    ExpResult r = dvs_index(next, m, a2, opARXPO, M, context, ha);
    // If the result lies in a2 itself, the release has to carry it over, and the register it
    // returns replaces a2 in the result.
    if (r.o == cs.kindAREG && r.d == a2) {
      r.d = releaseAREG(a2, 1);
    } else {
      releaseAREG(a2, 0);
    }
    return r;
  }

  // 5. A member of the member, or a method call on it.
  if (member) {
    if (next->code == it_procfunc) {
      if (size != options.defaultVarSize) reportError("this member can not have methods", m->name);
      return doMethod(next, opARXPO, M, static_cast<int32_t>(ctx->keyword), reinterpret_cast<intptr_t>(m));
    }
    // Size 0 marks an object embedded in place: no pointer is loaded, and `off` already includes
    // this member's offset.
    if (size == 0) return dvs_member(m, base, off, next, a, context, ha);
    copy(opARXPO, M, cs.kindAREG, work);
    return dvs_member(m, work, 0, next, a, context, ha);
  }

  // 6. The chain ends at this member.
  uint32_t store = packARXPO(base, size, off, 0);
  uint32_t pointer = packARXPO(base, 4, off, 0);
  if (ctx->op) {
    if (inc || dec) reportError("this does not make sense");
    if (ctx->op == it_assign) {
      // The result is the assigned value's own operand, so the member is not read back.
      copy(ctx->valueo, ctx->valued, opARXPO, store);
      return {next, ctx->valueo, ctx->valued};
    }
    Operand r = doOpAssign(context, opARXPO, M, m);
    return {next, r.o, r.d};
  }
  if (ctx->keyword == kw_NEW || ctx->keyword == kw_END) {
    if (inc || dec) reportError("this does not make sense");
    bool isNew = ctx->keyword == kw_NEW;
    ObjectDef* object = m->esize == 0xff ? objectOf(m) : nullptr;
    // Objects with methods are created and freed through the class object calls; anything else is
    // a plain block of the object's or element's size.
    if (object && object->methodCount > 0) {
      if (!isNew) {
        endClassObject(object, opARXPO, pointer);
        return {next, 0, 0};
      }
      if (findMethod(object, getHLN("new")->name).method) addWarning("new() constructor is not used at NEW");
      int32_t r = newClassObject(object);
      copy(cs.kindAREG, r, opARXPO, pointer);
      return {next, cs.kindAREG, r};
    }
    int32_t bytes = object ? object->size : m->esize;
    if (!isNew) {
      endMemory(opIMM, bytes, opARXPO, pointer);
      return {next, 0, 0};
    }
    int32_t r = newMemory(opIMM, bytes);
    copy(cs.kindDREG, r, opARXPO, pointer);
    return {next, cs.kindDREG, r};
  }

  // A read, and the post-increment.
  if (!ha) reportInternalError("dvs_member/exit wrong ha.hregop");
  int32_t o = ha->hregop;
  intptr_t d = ha->hreg;
  // A hint register of -1 leaves the choice open, so a free register of the wanted kind is taken.
  if (d == -1) {
    if (o == cs.kindDREG) {
      d = getFreeDREG();
    } else if (o == cs.kindAREG) {
      d = getFreeAREG();
    } else if (o == cs.kindFREG) {
      d = getFreeFREG();
    } else if (o == cs.kindD64) {
      d = getFreeD64();
    } else {
      reportInternalError("dvs_member/exit wrong ha.hregop");
    }
  }
  // In a statement the value is not needed, so the member is read only if an increment has to work
  // on it; otherwise operand kind 0 reports that there is no result.
  bool wanted = ctx->stmt == 0;
  if (wanted || inc) {
    copy(opARXPO, M, o, d);
  } else {
    o = 0;
  }
  if (!inc) return {next, o, d};
  if (size < 8) {
    copy(o, d, cs.kindDREG, cs.scratchDREG);
    dispatcher(iid_add, opIMM, step, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
    copy(cs.kindDREG, cs.scratchDREG, opARXPO, store);
    // The scratch register holds the raised value after the store, so it is stepped back to give
    // the old one: for 5 and step 1, 6 is stored and 5 returned.
    if (wanted) dispatcher(iid_sub, opIMM, step, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
    return {next, cs.kindDREG, cs.scratchDREG};
  }
  copy(o, d, cs.kindD64, cs.scratchD64);
  wideStep(iid_addd64, step);
  copy(cs.kindD64, cs.scratchD64, opARXPO, store);
  if (wanted) wideStep(iid_subd64, step);
  return {next, cs.kindD64, cs.scratchD64};
}

// Accesses an element through the pointer in register `p`; `po`/`pd` name the place the pointer
// came from, and each lasting change of the pointer is written there.
ExpResult codegen::dvs_index(Item* item, TypeDesc* type, intptr_t p, int32_t po, intptr_t pd, intptr_t context,
                             ResultHint* ha) {
  const CodeState& cs = codeState;
  AccessContext* ctx = accessContext(context);
  int32_t ptr = static_cast<int32_t>(p);
  ObjectDef* object = type->esize == 0xff ? objectOf(type) : nullptr;
  int32_t e = object ? 0 : type->esize;
  int32_t stride = object ? object->size : type->esize;
  int32_t flags = accessFlags(type);
  ResultHint intHint{static_cast<int16_t>(cs.kindDREG), -1, 0};

  // The element's own type, for compound assignments.
  TypeDesc elementType{};
  // For object elements this size is 0, and the object itself is handed on through the `object`
  // field.
  elementType.size = static_cast<uint8_t>(e);
  elementType.object = object;
  elementType.flags = type->flags;

  // 1. NIL check of the pointer.
  if (options.nilCheckOption && ctx->keyword == 0) nilCheck(ptr, reportState.currentLine);

  // 2. The index item and what follows "]".
  Item* index = item->code != ']' ? item : nullptr;
  // The index is a single item, so the code after the bracket starts two items on, or one item on
  // for empty brackets.
  Item* next = (index ? item + 1 : item) + 1;

  // A register holding the index times `factor`, modifiable.
  auto scaledIndex = [&](int32_t factor) -> int32_t {
    // The index is copied into an obtained register before scaling, because the expression may
    // return a register that must keep its value. A factor of 8 becomes a shift by 3, and a factor
    // of 12 a multiplication.
    ExpResult ie = doExpression(index, &intHint);
    int32_t t = obtainDREG().reg;
    copy(ie.o, ie.d, cs.kindDREG, t);
    int32_t shift = factor == 1 ? 0 : factor == 2 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : factor == 16 ? 4 : -1;
    if (shift > 0) {
      dispatcher(iid_shl, opIMM, shift, cs.kindDREG, t, 0, 0, 0);
    } else if (shift < 0) {
      dispatcher(iid_mul, opIMM, factor, cs.kindDREG, t, 0, 0, 0);
    }
    return t;
  };

  // 3. A member of an element.
  if (next->code == '.') {
    if (next[1].code == it_procfunc) reportError("illegal operation");
    ObjectDef* holder = objectOf(type);
    if (!holder) reportError("only objects have members/methods");
    int32_t a = obtainAREG().reg;
    ExpResult r;
    if (index) {
      ExpResult ie = doExpression(index, &intHint);
      copy(ie.o, ie.d, cs.kindDREG, cs.scratchDREG);
      dispatcher(iid_mul, opIMM, holder->size, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
      // An operand of size 0 yields the address, so `a` receives pointer + index * object size and
      // serves as both base and work register for the member.
      copy(opARXPX, packARXPX(ptr, 0, cs.scratchDREG, 1, 0), cs.kindAREG, a);
      r = dvs_member(type, a, 0, next + 1, a, context, ha);
    } else {
      r = dvs_member(type, ptr, 0, next + 1, a, context, ha);
    }
    if (r.o == cs.kindAREG && r.d == a) {
      r.d = releaseAREG(a, 1);
    } else {
      releaseAREG(a, 0);
    }
    return r;
  }

  // 4. Steps of the pointer.
  bool inc = next->code == it_plusplus;
  if (inc) ++next;
  if (next->code == it_minusminus) {
    ++next;
    // The pointer moves back before the element is addressed, and its home is updated at once:
    // with stride 4, 1000 becomes 996 and the element at 996 is used.
    dispatcher(iid_addimm, 0, ptr, 0, -stride, 0, 0, 0);
    copy(cs.kindAREG, ptr, po, pd);
  }

  // 5./6. NEW and END of a block of elements.
  if (ctx->keyword == kw_NEW) {
    int32_t r = 0;
    if (!index) {
      r = newMemory(opIMM, stride);
      copy(cs.kindDREG, r, po, pd);
    } else {
      // The block size is computed at run time as index times stride, for example 10 elements of 4
      // bytes give 40.
      int32_t t = scaledIndex(stride);
      r = newMemory(cs.kindDREG, t);
      copy(cs.kindDREG, r, po, pd);
      releaseDREG(t, 0);
    }
    return {next, po, pd};
  }
  if (ctx->keyword == kw_END) {
    if (!index) {
      endMemory(opIMM, stride, po, pd);
    } else {
      int32_t t = scaledIndex(stride);
      endMemory(cs.kindDREG, t, po, pd);
      releaseDREG(t, 0);
    }
    return {next, 0, 0};
  }

  // 7. The element operand.
  bool read = ctx->op == 0;
  int32_t Eo = opARXPO;
  intptr_t Ed = 0;
  int32_t indexReg = -1;
  int32_t eflags = read ? flags : 0;
  if (!index) {
    Ed = packARXPO(ptr, e, 0, flags);
  } else if (index->code == IT_VALUE) {
    // A constant index is folded into the displacement: index 5 with stride 4 gives 20. Index
    // 10000 gives 40000, which does not fit, so the byte offset goes into a register with scale 1.
    int64_t disp = static_cast<int64_t>(static_cast<int32_t>(index->value)) * (read ? stride : e);
    if (fitsDisplacement(disp)) {
      Ed = packARXPO(ptr, e, static_cast<int32_t>(disp), eflags);
    } else {
      indexReg = copyObtainToDREG(opIMM, static_cast<intptr_t>(static_cast<int32_t>(disp)));
      Eo = opARXPX;
      Ed = packARXPX(ptr, e, indexReg, 1, eflags);
    }
  } else if (read && object) {
    // The offset is scaled in the register, since an object's size can be any number and the
    // operand's own size is 0 here.
    indexReg = scaledIndex(stride);
    Eo = opARXPX;
    Ed = packARXPX(ptr, 0, indexReg, 1, flags);
  } else {
    // The index stays unscaled in the register, and the operand's scale `e` does the
    // multiplication.
    ExpResult ie = doExpression(index, read ? &intHint : nullptr);
    indexReg = copyObtainToDREG(ie.o, ie.d);
    Eo = opARXPX;
    Ed = packARXPX(ptr, e, indexReg, e, eflags);
  }

  // Advances the pointer by one element.
  auto advance = [&]() {
    // Works on a fresh copy from the pointer's home, which already reflects a decrement, and
    // leaves the register in `ptr` alone.
    copy(po, pd, cs.kindAREG, cs.scratchAREG);
    dispatcher(iid_addimm, 0, cs.scratchAREG, 0, stride, 0, 0, 0);
    copy(cs.kindAREG, cs.scratchAREG, po, pd);
  };

  Operand E{Eo, Ed};
  if (read) {
    if (inc) {
      int32_t kind = cs.kindDREG;
      int32_t scratch = cs.scratchDREG;
      if (e == 8) {
        bool isFloat = (type->flags & typeFloat) != 0;
        kind = isFloat ? cs.kindFREG : cs.kindD64;
        scratch = isFloat ? cs.scratchFREG : cs.scratchD64;
      }
      // The element is read before the pointer moves. If `ptr` were also the pointer's home
      // register, the operand would otherwise address the next element.
      copy(Eo, Ed, kind, scratch);
      E = {kind, scratch};
      advance();
    }
  } else if (ctx->op == it_assign) {
    copy(ctx->valueo, ctx->valued, Eo, Ed);
    E = {ctx->valueo, ctx->valued};
    if (inc) advance();
  } else {
    E = doOpAssign(context, Eo, Ed, &elementType);
    if (inc) advance();
  }

  // 8. The result where the caller wants it; the index register is
  // released only once the element has been read through it.
  if (ctx->stmt == 0 && !ha) reportInternalError("dvs_index bad ha.hregop");
  // Only the register kind is compared, so a value already in the right kind stays where it is;
  // callers must take the register from the result and not from their hint.
  if (ctx->stmt == 0 && E.o != ha->hregop) {
    int32_t o = ha->hregop;
    intptr_t d = ha->hreg;
    if (d == -1) {
      if (o == cs.kindDREG) {
        d = getFreeDREG();
      } else if (o == cs.kindAREG) {
        d = getFreeAREG();
      } else if (o == cs.kindFREG) {
        d = getFreeFREG();
      } else if (o == cs.kindD64) {
        d = getFreeD64();
      } else {
        reportInternalError("dvs_index bad ha.hregop");
      }
    }
    copy(E.o, E.d, o, d);
    E = {o, d};
  }
  if (indexReg >= 0) releaseDREG(indexReg, 0);
  return {next, E.o, E.d};
}

}  // namespace qel
