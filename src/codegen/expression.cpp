// The expression compiler: every expression of the item stream enters the
// code generator here and leaves as one operand (o, d). A lone constant
// stays an immediate, so that callers can fold it into an instruction;
// operator chains go to the back end's operator head and on to the
// operator tail.
#include "codegen/core.h"
#include "codegen/codegen_interface.h"
#include "codegen/asm_register.h"
#include "lexer/item.h"
#include "parser/records.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/stack.h"

namespace qel {

namespace {

// Host frames are many times larger than those the 4000 bytes were meant
// for (more so under the sanitizers); the parser's nesting limit bounds the
// depth, this keeps the last frames safe.
constexpr int32_t kExpressionStackReserve = 64000;

bool isTailOperator(uint8_t code) {
  switch (code) {
    case '!': case '*': case '+': case '-': case '/': case '<': case '=': case '>': case '@':
    case kw_AND: case kw_OR: case it_notequal: case it_greaterEq: case it_lessEq:
    case it_shl: case it_shr: case kw_XOR: case it_asr:
      return true;
    default:
      return false;
  }
}

}  // namespace

ExpResult codegen::doExpression(Item* item, ResultHint* ha) {
  if (freeStackBelow(kExpressionStackReserve)) Raise(makeId("STCK"));
  ExpResult r = doSingleExp(item, ha);
  if (r.next && r.next->code == it_line) {
    reportState.currentLine = static_cast<int32_t>(r.next->value);
    if (options.lineDebug) addLineDebug(reportState.currentLine);
    ++r.next;
  }
  return r;
}

ExpResult codegen::doSingleExp(Item* item, ResultHint* ha) {
  ExpResult r;
  switch (item->code) {
    case IT_VALUE:
      r = {item + 1, opIMM, item->value};
      break;
    case it_string: r = doString(item, ha); break;
    case it_register: {
      const AsmRegister* reg = itemRecord<AsmRegister>(*item);
      r = {item + 1, static_cast<int32_t>(asmRegisterType(reg->code)),
           static_cast<intptr_t>(asmRegisterNumber(reg->code))};
      break;
    }
    case it_intfunc: r = doIntfunc(item); break;
    case it_libfunc: r = doLibfunc(item); break;
    case it_procfunc: r = doProcfunc(item, 0); break;
    case it_immlist: r = doImmList(item, ha); break;
    case it_varexp: r = doVarexp(item, 0, ha); break;
    case it_exprlist: r = cmplx_expression(item, ha); break;
    case it_varfunc: r = doVarfunc(item); break;
    case it_var: {
      const Variable* v = itemRecord<Variable>(*item);
      r = {item + 1, v->operandKind, v->operand};
      break;
    }
    case it_ifexp: r = doIfExp(item, ha); break;
    case it_unify: r = doUnify(item); break;
    case it_newlist: r = doNewList(item, ha); break;
    case it_labeladdr: r = doLabelAddress(item, ha); break;
    case it_varaddr: r = doVarAddress(item, ha); break;
    case it_labelobj: r = doLabelObject(item, ha); break;
    default:
      reportInternalError("doSingleExp unknown IT_");
  }
  if (r.o == 0) reportInternalError("doSingleExp : o=NIL");
  return r;
}

ExpResult codegen::cmplx_expression(Item* item, ResultHint* ha) {
  Item* p = itemRecord<Item>(*item);
  bool quoted = false;
  QuoteRegs q;
  if (p->code == '`') {
    quoted = true;
    ++p;
    q = quotehead();
    ha = nullptr;
  }
  int32_t mode = 0;
  if (p->code == '!') {
    mode = 1;
    ++p;
  } else if (p->code == '@') {
    mode = 2;
    ++p;
  }
  int32_t prefix = 0;
  if (p->code == '-' || p->code == kw_Not || p->code == kw_Abs) {
    prefix = p->code;
    ++p;
  }
  ExpResult r;
  uint8_t behind = p[1].code;
  if (isTailOperator(behind)) {
    r = mathlogichead(p, mode, prefix, ha);
  } else if (behind == kw_BUT) {
    ExpResult first = doSingleExp(p, nullptr);
    r = doExpression(first.next + 1, nullptr);
  } else if (prefix == 0 && p->code == IT_VALUE && behind == it_end) {
    r = {p + 1, opIMM, p->value};
  } else if (prefix != 0) {
    r = mathlogichead(p, mode, prefix, ha);
  } else {
    r = doSingleExp(p, ha);
  }
  // Inside brackets BUT may also follow a whole chain: the chain's value
  // is computed and dropped, the rest gives the value.
  while (r.o != 0 && r.next && r.next->code == kw_BUT) r = doExpression(r.next + 1, nullptr);
  if (r.o == 0) reportInternalError("cmplx_expression/2 : o=NIL");
  if (!r.next || r.next->code != it_end) reportInternalError(" cplx_exp not completed!");
  if (quoted) {
    quotetail(q.qr1, q.qr2, r.o, r.d, codeState.scratchAREG);
    r.o = codeState.kindAREG;
    r.d = codeState.scratchAREG;
  }
  return {item + 1, r.o, r.d};
}

}  // namespace qel
