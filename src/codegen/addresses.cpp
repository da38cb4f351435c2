// The address of a label or of a variable kept in memory ("{" name "}").
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "support/reports.h"

namespace qel {

namespace {

int32_t addressRegister(codegen& cg, const ResultHint* ha) {
  if (ha && ha->hregop == codeState.kindAREG && ha->hreg >= 0) return ha->hreg;
  return cg.getFreeAREG();
}

}  // namespace

ExpResult codegen::doLabelAddress(Item* item, ResultHint* ha) {
  HLN* name = itemRecord<HLN>(*item);
  IdentRecord* meaning = name ? name->ident1 : nullptr;
  if (!meaning || (meaning->kind != kindLabel && meaning->kind != kindBuiltin)) {
    reportError("unknown label", name ? name->name : nullptr);
  }
  LabelRecord* label = static_cast<LabelRecord*>(meaning);
  label->used = 1;
  const int32_t r = addressRegister(*this, ha);
  dispatcher(iid_labeladdr, 0, reinterpret_cast<intptr_t>(label), 0, r, 0, 0, 0);
  return {item + 1, codeState.kindAREG, r};
}

ExpResult codegen::doVarAddress(Item* item, ResultHint* ha) {
  Variable* v = itemRecord<Variable>(*item);
  // A variable held in any register (integer or float) has no address.
  if (v->operandKind != opVAR && v->operandKind != opVAR64) {
    reportError("not suitable for {}", v->hln ? v->hln->name : nullptr);
  }
  const int32_t r = addressRegister(*this, ha);
  dispatcher(iid_varaddr, 0, reinterpret_cast<intptr_t>(v), 0, r, 0, 0, 0);
  return {item + 1, codeState.kindAREG, r};
}

}  // namespace qel
