// Unification: a list value against a list pattern ("<=>"): the lengths of
// untyped lists, constants compared, variables bound, "*" skipped, nested
// lists followed through their addresses.
//
// The walk holds one register of its own, the tested list's; an inner list
// is reached in the scratch address register and, after it, the enclosing
// one is found again from the outer list. A register that had to be saved
// when taken may stand for an older holder only until it is given back, so
// two registers held at once could be one; and both registers of the walk
// are taken before the first comparison and given back behind the place
// where the success and the failure paths meet, so a saved register is
// restored on both paths.
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "parser/records.h"
#include "support/reports.h"

namespace qel {

namespace {

// Checks the pattern at p before any code is written: the cell patterns
// ("<" ... ">" with "|") have no list layout here.
void checkPattern(const Item* p) {
  int32_t depth = 0;
  for (; p->code != it_end; ++p) {
    switch (p->code) {
      case '[': ++depth; break;
      case ']':
        if (--depth == 0) return;
        break;
      case IT_VALUE:
      case it_var:
      case '*':
        break;
      default: reportError("cell patterns are not supported in unification");
    }
  }
  reportInternalError("doUnify pattern");
}

void checkLength(codegen& cg, int32_t reg, const Item& open, Label* fail) {
  // An untyped list keeps its current length in the 16 bits in front.
  if (open.value != 0) return;
  cg.dispatcher(iid_bic, opARXPO, packARXPO(reg, 2, -2, 0), opIMM, open.sub, condNe,
                reinterpret_cast<intptr_t>(fail), 0);
}

}  // namespace

ExpResult codegen::doUnify(Item* item) {
  Item* run = itemRecord<Item>(*item);
  const bool wanted = item->sub != 0;
  ExpResult value = doExpression(run, nullptr);
  Item* p = value.next;
  if (p->code != '[') reportError("cell patterns are not supported in unification");
  checkPattern(p);
  Label* fail = newLabel();
  Label* done = newLabel();
  const int32_t inner = codeState.scratchAREG;

  const int32_t a = copyObtainToAREG(value.o, value.d);
  int32_t t = -1;
  if (wanted) t = obtainDREG().reg;

  checkLength(*this, a, *p, fail);
  // offsets[k]: the element being looked at on nesting level k.
  std::vector<int32_t> offsets{0};
  auto levelRegister = [&](size_t level) { return level == 0 ? a : inner; };
  for (++p; !offsets.empty(); ++p) {
    const size_t level = offsets.size() - 1;
    const int32_t reg = levelRegister(level);
    switch (p->code) {
      case '[':
        copy(opARXPO, packARXPO(reg, 4, offsets[level], 0), codeState.kindAREG, inner);
        checkLength(*this, inner, *p, fail);
        offsets.push_back(0);
        break;
      case IT_VALUE:
        dispatcher(iid_bic, opARXPO, packARXPO(reg, 4, offsets[level], 0), opIMM,
                   static_cast<int32_t>(p->value), condNe, reinterpret_cast<intptr_t>(fail), 0);
        offsets[level] += 4;
        break;
      case it_var: {
        Variable* v = itemRecord<Variable>(*p);
        copy(opARXPO, packARXPO(reg, 4, offsets[level], 0), v->operandKind, v->operand);
        offsets[level] += 4;
        break;
      }
      case '*': offsets[level] += 4; break;
      case ']':
        offsets.pop_back();
        if (offsets.empty()) break;
        offsets.back() += 4;
        if (offsets.size() > 1) {
          // Back on an inner level: find its list again from the outer one.
          copy(opARXPO, packARXPO(a, 4, offsets[0], 0), codeState.kindAREG, inner);
          for (size_t k = 1; k + 1 < offsets.size(); ++k) {
            copy(opARXPO, packARXPO(inner, 4, offsets[k], 0), codeState.kindAREG, inner);
          }
        }
        break;
      default: reportInternalError("doUnify pattern");
    }
  }

  if (wanted) {
    copy(opIMM, -1, codeState.kindDREG, t);
    dispatcher(iid_jump, 0, reinterpret_cast<intptr_t>(done), 0, 0, 0, 0, 0);
  }
  placeLabel(fail);
  if (wanted) copy(opIMM, 0, codeState.kindDREG, t);
  placeLabel(done);
  if (wanted) t = releaseDREG(t, 1);
  releaseAREG(a, 0);
  if (!wanted) return {item + 1, 0, 0};
  return {item + 1, codeState.kindDREG, t};
}

}  // namespace qel
