// The statement walker: compiles a run of the resolved item stream
// statement by statement, by the code of each statement's first item, and
// stops at the end of the run, at a keyword that ends or divides a block,
// at EXIT (for the enclosing loop) or, for a one-line body, at the next
// line item.
#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "codegen/core.h"
#include "codegen/inline_data.h"
#include "codegen/static_data.h"
#include "lexer/item.h"
#include "lexer/lexer.h"
#include "parser/records.h"
#include "support/exception_id.h"
#include "support/reports.h"
#include "support/stack.h"

namespace qel {

namespace {

// Host frames are many times larger than those the 4000 bytes of the
// original threshold were meant for (more so under the sanitizers); the
// expression compiler keeps the same reserve.
constexpr int32_t kStatementStackReserve = 64000;

bool isBlockKeyword(uint8_t code) {
  switch (code) {
    case kw_ENDPROC: case kw_IS: case kw_ENDFOR: case kw_ENDLOOP: case kw_ENDWHILE: case kw_UNTIL:
    case kw_ELSE: case kw_ELSEIF: case kw_ENDIF: case kw_CASE: case kw_DEFAULT: case kw_ENDSELECT:
      return true;
    default:
      return false;
  }
}

// JUMP label: the item behind JUMP names the label.
Item* compileJump(codegen* cg, Item* item) {
  Item* target = item + 1;
  HLN* name = itemRecord<HLN>(*target);
  IdentRecord* meaning = name ? name->ident1 : nullptr;
  const char* text = name ? name->name : nullptr;
  if (!meaning) reportError("unknown dentifier", text);
  if (meaning->kind != kindLabel) reportError("label expected", text);
  auto* label = static_cast<LabelRecord*>(meaning);
  label->used = 1;
  cg->dispatcher(iid_jump, 0, reinterpret_cast<intptr_t>(static_cast<Label*>(label)), 0, 0, 0, 0, 0);
  return item + 2;
}

// INC v / DEC v: the variable's it_var item follows.
Item* compileIncDec(codegen* cg, Item* item) {
  Variable* v = itemRecord<Variable>(item[1]);
  cg->dispatcher(iid_addvar, 0, reinterpret_cast<intptr_t>(v), 0, item->code == kw_INC ? 1 : -1, 0, 0, 0);
  return item + 2;
}

}  // namespace

StopResult codegen::doStatements(Item* item, int32_t single) {
  if (freeStackBelow(kStatementStackReserve)) Raise(makeId("STCK"));
  for (;;) {
    // A multiple assignment reads the returns of a call of its own
    // statement, never those of an earlier one.
    codeState.lastCallReturns = nullptr;
    switch (item->code) {
      case it_end:
        return {item, 0};
      case it_line:
        reportState.currentLine = static_cast<int32_t>(item->value);
        if (options.lineDebug) addLineDebug(reportState.currentLine, true);
        if (single) return {item, 10};
        ++item;
        break;
      case it_label: {
        HLN* name = itemRecord<HLN>(*item);
        if (!name || !name->ident1 || name->ident1->kind != kindLabel)
          reportInternalError(" statement does not compute");
        placeLabel(static_cast<Label*>(static_cast<LabelRecord*>(name->ident1)));
        ++item;
        break;
      }
      case it_asm:
        item = doAsm(item);
        // The instruction may have changed any register.
        clearRegCache();
        break;
      case it_intfunc: item = doIntfunc(item).next; break;
      case it_libfunc: item = doLibfunc(item).next; break;
      case it_procfunc: item = doProcfunc(item, 0).next; break;
      case it_varexp: item = doVarexp(item, -1, nullptr).next; break;
      case it_substat: {
        StopResult inner = doStatements(itemRecord<Item>(*item), 0);
        // A substatement holds whole statements only; anything else would
        // be dropped silently.
        if (inner.stop->code != it_end) reportInternalError(" statement does not compute");
        ++item;
        break;
      }
      case it_proc:
        item = doProc(item);
        // A finished procedure's items are never read again, nor the runs
        // and blocks they refer to (a module's are: its writer reads them).
        releaseSpentItems(item);
        if (!options.moduleMode) releaseCompileInputOfProcedure();
        prepareCodeRoom();
        break;
      case it_varfunc: item = doVarfunc(item).next; break;
      case it_unify: item = doUnify(item).next; break;
      case it_multiassign: item = doMultiAssign(item); break;
      case kw_BUT:
      case kw_NOP:
        ++item;
        break;
      case kw_FOR: item = doFor(item); break;
      case kw_LOOP: item = doLoop(item); break;
      case kw_WHILE: item = doWhile(item); break;
      case kw_REPEAT: item = doRepeat(item); break;
      case kw_JUMP: item = compileJump(this, item); break;
      case kw_IF:
        item = (item[1].code != it_end && item[2].code == kw_THEN) ? doIfThen(item) : doIf(item);
        break;
      case kw_SELECT:
        item = (item[1].code != it_end && item[2].code == kw_OF) ? doSelectOf(item) : doSelect(item);
        break;
      case kw_CHAR: case kw_INT: case kw_LONG: case kw_FLOAT: case kw_DOUBLE: case kw_WIDE:
        item = compileInlineData(item);
        break;
      case kw_RETURN: item = doReturn(item, -1); break;
      case kw_EXCEPT:
        if (item[1].code == kw_DO) {
          exceptblock(-1);
          item += 2;
        } else {
          exceptblock(0);
          ++item;
        }
        break;
      case kw_EXIT:
        return {item, 0xcf};
      case kw_INCBIN: item = doIncbin(item); break;
      case kw_INC:
      case kw_DEC:
        item = compileIncDec(this, item);
        break;
      case kw_VOID: item = doExpression(item + 1, nullptr).next; break;
      case kw_STATIC: item = doStaticData(item + 1); break;
      default:
        if (isBlockKeyword(item->code)) return {item, 0};
        reportInternalError(" statement does not compute");
    }
    // A slot that is not built yet gives no continuation.
    if (!item) reportInternalError("not built yet", "doStatements");
  }
}

}  // namespace qel
