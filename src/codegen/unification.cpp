// Unification: a list value against a list pattern ("<=>"): the lengths of
// untyped lists, constants compared, variables bound, "*" skipped, nested
// lists followed through their addresses.
//
// Every register the walk uses is taken before the first comparison and
// given back behind the place where the success and the failure paths
// meet, so a register that had to be saved is restored on both paths.
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "parser/statement_records.h"
#include "support/reports.h"

namespace qel {

namespace {

// The deepest nesting of the pattern at p (1 for a flat list); refuses
// the cell patterns ("<" ... ">" with "|"), which have no list layout here.
int32_t patternDepth(const Item* p) {
  int32_t depth = 0, deepest = 0;
  for (; p->code != it_end; ++p) {
    switch (p->code) {
      case '[':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
        if (--depth == 0) return deepest;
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
  const int32_t depth = patternDepth(p);
  Label* fail = newLabel();
  Label* done = newLabel();

  std::vector<int32_t> regs;  // one register per nesting depth
  regs.push_back(copyObtainToAREG(value.o, value.d));
  int32_t t = -1;
  if (wanted) t = obtainDREG().reg;
  for (int32_t k = 1; k < depth; ++k) regs.push_back(obtainAREG().reg);

  checkLength(*this, regs[0], *p, fail);
  std::vector<int32_t> offsets{0};
  for (++p; !offsets.empty(); ++p) {
    const size_t level = offsets.size() - 1;
    const int32_t reg = regs[level];
    switch (p->code) {
      case '[': {
        const int32_t inner = regs[level + 1];
        copy(opARXPO, packARXPO(reg, 4, offsets[level], 0), codeState.kindAREG, inner);
        checkLength(*this, inner, *p, fail);
        offsets.push_back(0);
        break;
      }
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
        if (!offsets.empty()) offsets.back() += 4;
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
  for (int32_t k = depth - 1; k >= 1; --k) releaseAREG(regs[static_cast<size_t>(k)], 0);
  if (wanted) t = releaseDREG(t, 1);
  releaseAREG(regs[0], 0);
  if (!wanted) return {item + 1, 0, 0};
  return {item + 1, codeState.kindDREG, t};
}

}  // namespace qel
