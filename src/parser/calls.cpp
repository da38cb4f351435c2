// Call items: a call and its arguments become one item whose value is a
// CallBlock. Procedures may be declared after their first call, so their
// argument counts (and those of library functions) are checked at code
// generation; built-ins and function variables are checked here.
#include <algorithm>
#include <cstring>

#include "parser/parse_internal.h"

namespace qel {

void enterCallArgs() {
  ++parseState.callDepth;
  if (Procedure* p = reportState.currentProc) {
    p->maxCallDepth = static_cast<int16_t>(std::max<int32_t>(p->maxCallDepth, parseState.callDepth));
  }
}

void leaveCallArgs(int32_t count) {
  if (Procedure* p = reportState.currentProc) {
    p->maxCallArgs = static_cast<int16_t>(std::max<int32_t>(p->maxCallArgs, count));
  }
  --parseState.callDepth;
  parseState.exprItemSize += 64 + 8 * count;
}

namespace {

// args := "(" [exp {"," exp}] [","] ")"
// tokens at the name; returns the token behind ")".
Item* parseArguments(Item* tokens, LocalRun& args) {
  ++tokens;
  if (tokens->code != '(') reportError("\"(\" expected");
  tokens = skipLine(tokens + 1);
  NestingGuard nested;
  while (tokens->code != it_end && tokens->code != ')') {
    Item arg{};
    tokens = parseExpression(tokens, &arg).in;
    args.append(arg);
    if (tokens->code == ')') break;
    if (tokens->code != ',') reportError("\")\" or \",\" expected");
    tokens = skipLine(tokens + 1);
  }
  if (tokens->code != ')') reportError("\")\" expected");
  return tokens + 1;
}

CallBlock* makeCallBlock(LocalRun& args) {
  CallBlock* block = newCallBlock(static_cast<uint32_t>(args.size()));
  for (size_t i = 0; i < args.size(); ++i) block->args()[i] = args[i];
  return block;
}

}  // namespace

// name "(" args ")"
Pos parseProcfuncCall(Item* tokens, Item* out) {
  HLN* name = itemHLN(*tokens);
  enterCallArgs();
  LocalRun args(kCallArgLimit, "too many parameters for function", name->name);
  Item* next = parseArguments(tokens, args);
  CallBlock* block = makeCallBlock(args);
  block->callee.procName = name;
  writeRecordItem(out, it_procfunc, block);
  leaveCallArgs(static_cast<int32_t>(args.size()));
  return {next, out + 1};
}

// Builtin "(" args ")"
Pos parseIntfuncCall(Item* tokens, Item* out) {
  BuiltinFunction* fn = itemRecord<BuiltinFunction>(*tokens);
  enterCallArgs();
  LocalRun args(kCallArgLimit, "too many parameters for internal function", fn->name);
  Item* next = parseArguments(tokens, args);
  int32_t count = static_cast<int32_t>(args.size());
  int32_t params = static_cast<int32_t>(fn->args.size());
  int32_t defaults = static_cast<int32_t>(fn->defaults.size());
  if (fn->mode != builtinFormat && count > params) {
    reportError("too many parameters for internal function", fn->name);
  }
  if (count + defaults < params) {
    reportError("too few parameters for function", fn->name);
  }
  CallBlock* block = makeCallBlock(args);
  block->callee.builtin = fn;
  writeRecordItem(out, it_intfunc, block);
  // The code generator fills the missing arguments with their defaults.
  leaveCallArgs(std::max(count, params));
  return {next, out + 1};
}

// LibFunction "(" args ")", called through the variable of its library base
Pos parseLibfuncCall(Item* tokens, Item* out) {
  LibFunction* fn = itemRecord<LibFunction>(*tokens);
  enterCallArgs();
  const char* baseName = fn->baseName ? fn->baseName->name : "";
  IdentRecord* m = fn->baseName ? fn->baseName->ident1 : nullptr;
  if (!m) reportError("unknown librarybase", baseName);
  Variable* base = asVariable(m);
  if (!base) reportError("librarybase is not variable", baseName);
  countVarUse(base, false);
  LocalRun args(kCallArgLimit, "too many parameters for function", fn->name);
  Item* next = parseArguments(tokens, args);
  CallBlock* block = makeCallBlock(args);
  block->callee.libFunction = fn;
  block->libBase = base;
  writeRecordItem(out, it_libfunc, block);
  leaveCallArgs(fn->argCount);
  return {next, out + 1};
}

// variable "(" args ")": a call of the function whose address it holds
Pos parseVarfuncCall(Item* tokens, Item* out) {
  Variable* var = asVariable(valueMeaning(*tokens));
  const char* name = itemName(*tokens);
  countVarUse(var, false);
  enterCallArgs();
  LocalRun args(kCallArgLimit, "too many parameters for function", name);
  Item* next = parseArguments(tokens, args);
  CallBlock* block = makeCallBlock(args);
  block->callee.variable = var;
  writeRecordItem(out, it_varfunc, block);
  int32_t count = static_cast<int32_t>(args.size());
  leaveCallArgs(count);
  if (var->argTypes) {
    if (count != var->argTypes->count) {
      reportError("wrong number of parameters for variable function", name);
    }
  } else {
    addWarning("variable used as function");
  }
  return {next, out + 1};
}

}  // namespace qel
