// Variable expressions: a variable with its postfix chain (members,
// indexes, method calls, "++"/"--"), an assignment or compound assignment,
// and the NEW, END and SUPER forms. The chain is checked by preDeref
// before any code is emitted; members and indexes then go to dvs_member
// and dvs_index, compound assignments to doOpAssign.
#include "codegen/codegen_interface.h"
#include "codegen/variable_access.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/ident_table.h"
#include "support/reports.h"

namespace qel {

namespace {

// The object a type refers to, resolving a forward reference to an object
// name on first use.
ObjectDef* resolveObject(TypeDesc* type) {
  // A type with neither object nor pendingObject gives null, so a caller must be ready for that.
  // The object found is stored in the type, and later calls return it without a lookup.
  if (!type->object && type->pendingObject) {
    IdentRecord* meaning = type->pendingObject->ident2;
    if (!meaning || meaning->kind != kindObject) reportError("unknown object", type->pendingObject->name);
    type->object = static_cast<ObjectDef*>(meaning);
  }
  return type->object;
}

// True for a forward reference that is still open as well. It does not resolve the name, so asking
// cannot end in the "unknown object" error.
bool hasObject(const TypeDesc* type) { return type->object || type->pendingObject; }

bool isStep(uint8_t code) { return code == it_plusplus || code == it_minusminus; }
bool isMore(uint8_t code) { return code == '.' || code == '['; }

}  // namespace

int32_t regKindOfType(const TypeDesc* type) {
  if (type->size == 8) return (type->flags & typeFloat) ? codeState.kindFREG : codeState.kindD64;
  // Sizes 1, 2 and 4 end here, and so does size 0, an array or object in place. A 4-byte address
  // is therefore reported as kindDREG too, unless preDeref picks kindAREG for NEW or END.
  return codeState.kindDREG;
}

int32_t preDeref(TypeDesc* type, Item* items, int32_t keyword, int32_t op, const char* name) {
  // current is the type reached so far and moves along the chain. For a 4-byte variable p with
  // esize 0xff, the chain ".a[2].b" takes it from p's type to member a, then to the element type
  // built for "[2]", where b is looked up.
  TypeDesc* current = type;
  // Declared outside the loop because current points to it in the round after an index.
  TypeDesc element{};
  Item* p = items;
  for (;;) {
    if (p->code == '.') {
      Item* m = p + 1;
      MemberDef* member = nullptr;
      if (m->code == it_label) {
        if (!hasObject(current)) reportError("only objects have members/methods", name);
        const HLN* id = itemRecord<HLN>(*m);
        member = findMember(resolveObject(current), id->name);
        if (!member) reportError("unknown member", id->name);
        m->code = it_member;
        setItemRecord(*m, member);
      } else if (m->code == it_procfunc) {
        if (!hasObject(current)) reportError("only objects have members/methods", name);
        // 0 tells doVarexp that there is no register kind to prepare. What stands behind the call
        // is not checked here.
        return 0;
      } else if (m->code == it_member) {
        member = itemRecord<MemberDef>(*m);
      } else {
        reportInternalError("preDeref not member");
      }
      uint8_t behind = m[1].code;
      // The member's object is needed only if the chain goes on or a keyword applies. A plain read
      // leaves a forward reference open and so raises no error for it.
      if (keyword || isStep(behind) || isMore(behind)) {
        if (member->esize == 0xff || member->size == 0) resolveObject(member);
      }
      if (isStep(behind)) {
        if (keyword || member->size == 0 || (member->flags & typeFloat)) {
          reportError("cannot ++/-- member", member->name);
        }
        return regKindOfType(member);
      }
      if (isMore(behind)) {
        // Messages from here on name the member instead of the variable.
        name = member->name;
        current = member;
        p = m + 1;
        continue;
      }
      if (op) {
        if (member->size == 0) reportError("cannot assign to array", member->name);
        return regKindOfType(member);
      }
      if (keyword == kw_NEW || keyword == kw_END) {
        // NEW and END need a member that holds one address: 4 bytes, with a known element size,
        // and not an array in place (count 0).
        if (member->size != 4 || member->esize == 0 || member->count != 0) {
          reportError(keyword == kw_NEW ? "cannot NEW member" : "cannot END member", member->name);
        }
        return codeState.kindAREG;
      }
      return regKindOfType(member);
    }
    if (p->code == '[') {
      bool objectElement = current->esize == 0xff;
      // Built apart from element, because current may point to element here; filling that directly
      // would overwrite fields still to be read. An esize of 2 gives an element of size 2. An
      // esize of 0xff gives size 0 with the object kept, so a following "." finds its members.
      TypeDesc next{};
      next.size = objectElement ? 0 : current->esize;
      next.esize = hasObject(current) ? 0xff : 0;
      next.object = objectElement ? resolveObject(current) : current->object.get();
      next.pendingObject = current->pendingObject;
      next.flags = current->flags;
      element = next;
      // Values of these sizes are not addresses. Size 4, an address, and size 0, data in place,
      // can be indexed.
      if (current->size == 1 || current->size == 2 || current->size == 8) {
        reportError("cannot index variable/member", name);
      }
      ++p;
      // An index counts as one item: "[]" moves p by two items, "[i]" by three.
      if (p->code != ']') ++p;
      ++p;  // "]"
      if (isStep(p->code)) {
        if (element.size == 0) reportError("cannot ++/-- array");
        if (keyword == kw_NEW) reportError("cannot NEW this");
        if (keyword == kw_END) reportError("cannot END this");
        return regKindOfType(&element);
      }
      if (p->code == '.' || keyword == kw_SUPER) {
        current = &element;
        continue;
      }
      if (keyword == kw_NEW) return codeState.kindAREG;
      if (keyword == kw_END) return 0;
      // An object element has size 0 and no single value that a register could hold.
      if (objectElement && op) reportError("cannot assign to object", name);
      return regKindOfType(&element);
    }
    return regKindOfType(current);
  }
}

ExpResult codegen::doVarexp(Item* item, intptr_t stmt, ResultHint* ha) {
  const CodeState& cs = codeState;
  VarExpBlock* block = itemRecord<VarExpBlock>(*item);
  Variable* var = block->variable;
  const char* name = var->hln ? var->hln->name : nullptr;
  int32_t keyword = block->mode;
  int32_t op = block->assignOp;
  Item* items = block->items();
  int32_t varO = var->operandKind;
  intptr_t varD = var->operand;
  int32_t valueKind = regKindOfType(&var->type);
  // A register of -1 asks for the kind only and leaves the choice of register open.
  ResultHint valueHint{static_cast<int16_t>(valueKind), -1, 0};
  ResultHint destHint{static_cast<int16_t>(valueKind), -1, 0};
  int32_t kind = 0;
  uint8_t first = items[0].code;

  // 2. What the chain accesses.
  if (first == '.' || first == '[') {
    kind = preDeref(&var->type, items, keyword, op, name);
    // The caller's wish applies to the result of the chain, while the assigned value is built in
    // the kind the chain stores.
    destHint = ha ? ResultHint{ha->hregop, ha->hreg, 0} : ResultHint{static_cast<int16_t>(kind), -1, 0};
    valueHint = {static_cast<int16_t>(kind), -1, 0};
  } else if (first == it_plusplus) {
    kind = valueHint.hregop;
  } else if (first == it_minusminus || keyword == kw_NEW || keyword == kw_END) {
    // nothing to prepare
  } else if (op == it_assign) {
    if (var->type.size == 0 || var->type.count != 0) reportError("cannot assign to array", name);
    // A register variable may receive the finished value directly.
    if (varO == cs.kindDREG || varO == cs.kindFREG) {
      valueHint = {static_cast<int16_t>(valueKind), static_cast<int16_t>(varD), -1};
    }
  } else if (op) {
    if (var->type.size == 0 || var->type.count != 0) reportError("cannot modify array", name);
  }

  AccessContext context{keyword, 0, 0, stmt, op};
  Operand result;
  int32_t valueReg = -1;  // the value of an assignment to a member or element
  Item* valueItem = nullptr;
  Item savedValue{};

  // 3. The value of an assignment. The chain ends at the value item while
  // it is compiled; the item is put back afterwards, so the same run can
  // be compiled again.
  if (op) {
    valueItem = items + block->valueIndex;
    ExpResult v = doExpression(valueItem, &valueHint);
    // Copied after doExpression, so a change made to this item during compilation is kept. With a
    // valueIndex of 0 the cleared item is items[0], and step 4 then finds an empty chain.
    savedValue = *valueItem;
    *valueItem = Item{};
    // Without a chain the target is the variable itself: it is written at once, and valueReg stays
    // -1, so step 5 has nothing to release.
    if (kind == 0) {
      if (op == it_assign) {
        copy(v.o, v.d, varO, varD);
        result = {varO, varD};
      } else {
        context.valueo = v.o;
        context.valued = v.d;
        result = doOpAssign(reinterpret_cast<intptr_t>(&context), varO, varD, &var->type);
      }
    } else {
      // The value must stay in a register of its own while the chain is compiled, since the
      // chain's code takes registers too. Step 5 has to release it with the function for the same
      // kind.
      if (kind == cs.kindDREG) {
        valueReg = copyObtainToDREG(v.o, v.d);
      } else if (kind == cs.kindAREG) {
        valueReg = copyObtainToAREG(v.o, v.d);
      } else if (kind == cs.kindFREG) {
        valueReg = copyObtainToFREG(v.o, v.d);
      } else if (kind == cs.kindD64) {
        valueReg = copyObtainToD64(v.o, v.d);
      } else {
        valueReg = copyObtainToVREG(v.o, v.d);
      }
      context.valueo = kind;
      context.valued = valueReg;
    }
  }

  // 4. The chain (an assignment to the variable itself has none left).
  first = items[0].code;
  intptr_t ctx = reinterpret_cast<intptr_t>(&context);
  if (first == '.') {
    ExpResult r;
    if (items[1].code == it_procfunc) {
      r = doMethod(items + 1, varO, varD, keyword, reinterpret_cast<intptr_t>(&var->type));
    } else if (var->type.size == 0) {
      int32_t a = obtainAREG().reg;
      r = dvs_member(&var->type, var->baseRegister, var->offset, items + 1, a, ctx, &destHint);
      // If the result is in a, releasing with 1 keeps the value and returns the register that now
      // holds it, which may not be a. Using the old number afterwards could read a restored value.
      if (r.o == cs.kindAREG && r.d == a) {
        r.d = releaseAREG(a, 1);
      } else {
        releaseAREG(a, 0);
      }
    } else {
      // The variable holds an address, so this is loaded first and the member is reached at offset
      // 0 from p. p is taken before a and given back after it.
      int32_t p = copyObtainToAREG(varO, varD);
      int32_t a = obtainAREG().reg;
      r = dvs_member(&var->type, p, 0, items + 1, a, ctx, &destHint);
      if (r.o == cs.kindAREG && r.d == a) {
        r.d = releaseAREG(a, 1);
      } else {
        releaseAREG(a, 0);
      }
      releaseAREG(p, 0);
    }
    // The chain must be used up exactly. In an assignment, the item cleared in step 3 is the end
    // found here.
    if (!r.next || r.next->code != it_end) reportInternalError(" vexp. not completed");
    result = {r.o, r.d};
  } else if (first == '[') {
    // p carries the variable's address into the chain and may also come back as the register of
    // the result.
    int32_t p = copyObtainToAREG(varO, varD);
    ExpResult r = dvs_index(items + 1, &var->type, p, varO, varD, ctx, &destHint);
    if (r.o == cs.kindAREG && r.d == p) {
      r.d = releaseAREG(p, 1);
    } else {
      releaseAREG(p, 0);
    }
    if (!r.next || r.next->code != it_end) reportInternalError(" vexp[ not completed");
    result = {r.o, r.d};
  } else if (keyword == kw_NEW || keyword == kw_END) {
    bool isNew = keyword == kw_NEW;
    if (var->type.count != 0) reportError(isNew ? "cannot NEW this" : "cannot END this", name);
    ObjectDef* object = var->type.esize == 0xff ? resolveObject(&var->type) : nullptr;
    // An object with methods is created and ended as a class object; others, and plain elements,
    // are handled as memory of a fixed size.
    if (object && object->methodCount > 0) {
      if (isNew) {
        if (findMethod(object, getHLN("new")->name).method) addWarning("new() constructor is not used at NEW");
        int32_t r = newClassObject(object);
        // newClassObject leaves the address in an address register, newMemory below in a data
        // register, so the two copies name different source kinds.
        copy(cs.kindAREG, r, varO, varD);
      } else {
        endClassObject(object, varO, varD);
      }
    } else {
      int32_t size = object ? object->size : var->type.esize;
      if (isNew) {
        int32_t r = newMemory(opIMM, size);
        copy(cs.kindDREG, r, varO, varD);
      } else {
        endMemory(opIMM, size, varO, varD);
      }
    }
    // END has no value and returns an empty operand.
    result = isNew ? Operand{varO, varD} : Operand{};
  } else if (first == it_plusplus || first == it_minusminus) {
    // The step is the size of one element: 2 for an esize of 2, or 12 for an object of 12 bytes.
    int32_t step = var->type.esize;
    if (step == 0xff) step = resolveObject(&var->type) ? var->type.object->size : 0;
    if (step == 0) reportError("++/-- syntax", name);
    intptr_t record = reinterpret_cast<intptr_t>(var);
    if (first == it_minusminus) {
      dispatcher(iid_addvar, 0, record, 0, -step, 0, 0, 0);
      // "--" yields the variable after the change, whereas "++" in an expression yields the value
      // before it.
      result = {varO, varD};
    } else if (stmt) {
      dispatcher(iid_addvar, 0, record, 0, step, 0, 0, 0);
      result = {varO, varD};
    } else if (var->type.size == 8) {
      // The old value is saved in the scratch register before the variable changes, and that copy
      // is the result.
      copy(varO, varD, cs.kindD64, cs.scratchD64);
      dispatcher(iid_addvar, 0, record, 0, step, 0, 0, 0);
      result = {cs.kindD64, cs.scratchD64};
    } else {
      copy(varO, varD, cs.kindDREG, cs.scratchDREG);
      // With a value of 8 and a step of 4, the scratch register goes to 12, this is stored, and
      // the subtraction brings back 8 as the result. The scratch register must be read before
      // other code uses it again.
      dispatcher(iid_add, opIMM, step, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
      copy(cs.kindDREG, cs.scratchDREG, varO, varD);
      dispatcher(iid_sub, opIMM, step, cs.kindDREG, cs.scratchDREG, 0, 0, 0);
      result = {cs.kindDREG, cs.scratchDREG};
    }
  } else if (first == it_end) {
    // the assignment of step 3 was all
  } else {
    reportError("varexp syntax", name);
  }

  // 5. The value register of a member or element assignment; when it is
  // the result, its value stays where the release leaves it.
  if (valueReg >= 0) {
    // Both kind and number must match, since registers of different kinds can share a number.
    bool isResult = result.o == kind && result.d == valueReg;
    int32_t keep = isResult ? 1 : 0;
    int32_t r = 0;
    if (kind == cs.kindDREG) {
      r = releaseDREG(valueReg, keep);
    } else if (kind == cs.kindAREG) {
      r = releaseAREG(valueReg, keep);
    } else if (kind == cs.kindFREG) {
      r = releaseFREG(valueReg, keep);
    } else if (kind == cs.kindD64) {
      r = releaseD64(valueReg, keep);
    } else {
      r = releaseVREG(valueReg, keep);
    }
    if (isResult) result.d = r;
  }
  // Put back only now, because the chain in step 4 relied on the cleared item as its end.
  if (valueItem) *valueItem = savedValue;
  return {item + 1, result.o, result.d};
}

}  // namespace qel
