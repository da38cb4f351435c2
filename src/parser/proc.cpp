// PROC: procedures and methods with their arguments, defaults, return
// kinds and scope; the signatures of function-typed variables; and RAISE,
// which attaches an automatic exception to the result of a function.
#include <vector>

#include "lexer/lexer.h"
#include "parser/parse_internal.h"

namespace qel {

// Turns the items of a declaration into records and gives its names their meaning. parsePROC
// writes the opening item, reads the arguments, hands return types and OF to helpers, and binds
// the argument names for the body. It leaves reportState.currentProc set until the procedure is
// closed, and closeProcScope then gives the names their earlier meanings back; an IS procedure
// goes through both in one call. parseReturnTypes builds similar argument and return blocks for a
// function variable, and parseRAISE hangs a rule at a function that is already known. The code
// relies on reportError not returning.
ParserHooks parserHooks;

namespace {

constexpr size_t kProcArgLimit = 255;  // argCount is one byte

// Without an installed hook the argument records keep their zero locations.
void callAbiArgs(Variable** args, int32_t count, uint32_t flags) {
  if (parserHooks.abiArgs) parserHooks.abiArgs(args, count, flags);
}
void callAbiReturns(mret* m) {
  if (parserHooks.abiReturns) parserHooks.abiReturns(m);
}

// "(" type {"," type} ")" into the kinds of m; `tooMany` names the error
// of a fifth type, `separator` the error of a bad separator.
Item* parseReturnKinds(Item* t, mret* m, const char* tooMany, const char* tooManyName,
                       const char* separator) {
  int32_t n = 0;
  for (;;) {
    // t stands on "(" at the first turn and on "," later, so one step passes either.
    t = skipLine(t + 1);
    // The test comes before the store, so a fifth type is reported before kinds[4] could be
    // written. With two types, kinds[0] and kinds[1] are set and the other two keep their preset.
    if (n == 4) reportError(tooMany, tooManyName);
    m->kinds[n++] = valueTypeOf(t->code);
    ++t;
    if (t->code == ')') return t + 1;
    if (t->code != ',') reportError(separator);
  }
}

void resetReturnKinds(mret* m) {
  for (int i = 0; i < 4; ++i) m->kinds[i] = codeState.kindDREG;
}

Variable* newLocal() {
  Variable* v = newRecord<Variable>();
  v->isLocal = 1;
  v->reg = -1;
  v->baseRegister = static_cast<uint8_t>(codeState.regFrame);
  v->operand = reinterpret_cast<intptr_t>(v);
  return v;
}

// One argument behind "(" or ",": name [= default] [: type].
Item* parseArgument(Item* t, Procedure* p, std::vector<Variable*>& args) {
  if (t->code == it_end) reportError("unexpected end of source");
  if (t->code != it_label) reportError("argument name expected");
  if (args.size() >= kProcArgLimit) reportError("too many arguments for procedure (255)", p->name);
  Variable* v = newLocal();
  // args keeps source order; the lists args4, args8 and locals are built by prepending and run
  // newest first.
  args.push_back(v);
  ++p->argCount;
  HLN* name = itemHLN(*t);
  VarTypeResult r = parseVarType(t, &v->type, v);
  t = r.next;
  // For (a, b=1, c) defaultCount is already 1 when c arrives without a value, which is the error;
  // (a, b=1, c=2) ends with argCount 3 and defaultCount 2.
  if (v->initKind) {
    ++p->defaultCount;
  } else if (p->defaultCount) {
    reportError("syntax");  // defaults are always the last arguments
  }
  v->type.pendingObject = r.objectName;
  bool isFloat = v->type.flags & typeFloat;
  if (r.regMark && v->type.size == 8 && !isFloat) reportError("cannot put in register", name->name);
  // Arguments are 4 or 8 bytes wide; each width has its own list, and other sizes are refused.
  switch (v->type.size) {
    case 4:
      v->next = p->args4;
      p->args4 = v;
      v->operandKind = static_cast<uint8_t>(r.regMark ? codeState.kindDREG : 6);
      break;
    case 8:
      v->next = p->args8;
      p->args8 = v;
      if (!isFloat) {
        v->operandKind = 11;
        // Overrides the -1 of newLocal, so a 64-bit integer stays in memory; a float keeps -1.
        v->reg = 0;
      } else {
        v->operandKind = static_cast<uint8_t>(r.regMark ? codeState.kindFREG : 11);
      }
      break;
    default:
      reportError("illegal size of argument", name->name);
  }
  v->nextLocal = p->locals;
  p->locals = v;
  if (t->code == ',') return skipLine(t + 1);
  if (t->code != ')') reportError("argument declaration syntax");
  return t;
}

// OF [CLASS] object: the procedure becomes a method with a self variable.
Item* makeMethod(Item* t, Procedure* p) {
  // The argument list stands before OF, so argCount is final here.
  if (std::string_view(p->name) == "end" && p->argCount) {
    reportError("no arguments allowed for .end() method");
  }
  ++t;
  if (t->code == kw_CLASS) {
    p->flags |= procClassMethod;
    ++t;
  }
  if (t->code != it_label) reportError("label expected");
  if (t->sub == 1) reportError("lexical", p->name);
  HLN* objName = itemHLN(*t);
  if (!objName->ident2) reportError("unknown identifier", objName->name);
  ObjectDef* obj = asObject(objName->ident2);
  if (!obj) reportError("object expected", objName->name);
  // Methods can be added to an object declared in source, not to one read from a module.
  if (obj->line == 0) reportError("illegal object for method", p->name);
  p->kind = kindMethod;
  p->object = obj;
  // next chains the methods of one object and nextProc those of the whole source. The method name
  // is not bound at ident1, so several objects can use the same name.
  p->next = obj->ownMethods;
  obj->ownMethods = p;
  p->nextProc = parseState.methodList;
  parseState.methodList = p;
  p->exported = 0xff;
  p->selfRegister = static_cast<uint8_t>(codeState.regSelf);

  Variable* self = newLocal();
  self->type.size = 4;
  self->type.esize = 0xff;
  self->type.object = obj;
  self->operandKind = 6;
  // self goes on locals4, not args4, and argCount does not include it.
  self->next = p->locals4;
  p->locals4 = self;
  self->nextLocal = p->locals;
  p->locals = self;
  HLN* selfName = getHLN("self");
  self->hln = selfName;
  // The old meaning must be saved before the next line overwrites it. As self is bound before the
  // arguments, an argument called self is reported as a double declaration.
  self->shadowed = selfName->ident1;
  selfName->ident1 = self;
  selfName->ident2 = obj;
  p->self = self;
  return t + 1;
}

}  // namespace

// PROC name "(" [arg {"," arg}] ")" ["(" type {"," type} ")"] [OF [CLASS] object]
//      [HANDLE | IS values]
Pos parsePROC(Item* in, Item* out, bool exported) {
  if (reportState.currentProc || parseState.currentObject) reportError("scope", "PROC");
  Procedure* p = newRecord<Procedure>();
  reportState.currentProc = p;
  p->exported = exported ? 1 : 0;
  p->abi = static_cast<uint16_t>(options.cpu < 0 ? 0 : options.cpu);
  Item* t = in + 1;
  if (t->code != it_label) reportError("label expected");
  HLN* name = itemHLN(*t);
  p->name = name->name;
  // The item points to a record that is still being filled; what is set below is seen through the
  // same pointer.
  writeRecordItem(out++, it_proc, p);
  ++t;
  if (t->code != '(') reportError("\"(\" expected");
  t = skipLine(t + 1);
  std::vector<Variable*> args;
  while (t->code != ')') t = parseArgument(t, p, args);
  ++t;
  resetReturnKinds(&p->returns);
  if (t->code == '(') {
    t = parseReturnKinds(t, &p->returns, "too many returntypes for procedure", p->name,
                         "\")\" expected");
  }
  // This must come before callAbiArgs, which receives the CLASS flag that makeMethod may set.
  if (t->code == kw_OF) {
    t = makeMethod(t, p);
  } else {
    p->kind = kindLabel;
    p->subKind = 1;
    // main counts as used even if no call names it.
    if (std::string_view(p->name) == "main") p->used = 0xff;
    // Any existing value meaning of the name is a clash, not just another procedure.
    if (name->ident1) reportError("double declaration of procedure", name->name);
    name->ident1 = p;
    enterNamedLabel(p);
  }
  enterRoutine(p);
  p->args = newTable<Variable*>(args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) p->args[i] = args[i];
  callAbiArgs(p->args, p->argCount, p->flags);
  callAbiReturns(&p->returns);

  for (Variable* a : args) {
    // An object name that was left open in the argument's type has to be known by now.
    if (a->type.size == options.defaultVarSize && a->type.esize == 0xff && a->type.pendingObject) {
      ObjectDef* o = asObject(a->type.pendingObject->ident2);
      if (!o) reportError("unknown identifier", a->type.pendingObject->name);
      a->type.object = o;
      a->type.pendingObject = nullptr;
    }
    Variable* old = asVariable(a->hln->ident1);
    // For (a, a) the first turn binds a local, which the second turn finds and reports. A global a
    // is not local, so it is shadowed and comes back in closeProcScope.
    if (old && old->isLocal) reportError("double declaration of argument", a->hln->name);
    a->shadowed = a->hln->ident1;
    a->hln->ident1 = a;
  }

  if (t->code == kw_HANDLE) {
    ++t;
    p->handle = -1;
  } else if (t->code == kw_IS) {
    // The slot is taken before the values are parsed because their count is known only afterwards.
    Item* isItem = out++;
    writeItem(isItem, kw_IS);
    ValueListResult values = parseValueList(skipLine(t + 1), out);
    t = values.in;
    out = values.out;
    isItem->sub = static_cast<uint8_t>(values.count);
    // The values may name arguments, so the scope can close only after they are parsed.
    closeProcScope(p);
    reportState.currentProc = nullptr;
  }
  parseState.exprItemSize += 400;
  return {t, out};
}

void closeProcScope(Procedure* proc) {
  markCompileInputOfProcedure();
  prepareItemRoom();
  // The records stay in the list; just the names are released. Clearing reportState.currentProc is
  // left to the caller.
  for (Variable* v = proc->locals; v; v = v->nextLocal) {
    if (v->hln) v->hln->ident1 = v->shadowed;
  }
  if (proc->self) getHLN("self")->ident2 = nullptr;
}

// name "(" [type {"," type}] ")" ["(" type {"," type} ")"]: a function variable
Item* parseReturnTypes(Item* in, Variable* var) {
  var->type.size = static_cast<uint8_t>(options.defaultVarSize);
  Item* t = skipLine(in + 1);
  std::vector<Variable*> params;
  while (t->code != ')') {
    if (params.size() >= kFunctionParamLimit) {
      reportError("too many parameters for function", var->hln ? var->hln->name : nullptr);
    }
    // A parameter here is a bare type: it has no name and is bound nowhere.
    Variable* prm = newRecord<Variable>();
    valueDescOf(t->code, &prm->type);
    params.push_back(prm);
    ++t;
    if (t->code == ',') {
      t = skipLine(t + 1);
    } else if (t->code != ')') {
      reportError("\")\" or \",\" expected");
    }
  }
  ++t;
  ParamList* list = newRecord<ParamList>();
  list->count = static_cast<int32_t>(params.size());
  list->params = newTable<Variable*>(params.size() + 1);
  for (size_t i = 0; i < params.size(); ++i) list->params[i] = params[i];
  callAbiArgs(list->params, list->count, 0);
  var->argTypes = list;
  // Without a return list no block is made here, whereas a procedure has one in its record.
  if (t->code == '(') {
    mret* m = newRecord<mret>();
    resetReturnKinds(m);
    t = parseReturnKinds(t, m, "too many return values defined", nullptr,
                         "\")\" or \",\" expected");
    callAbiReturns(m);
    var->funcReturns = m;
  }
  return t;
}

// RAISE constexp IF function "(" ")" cmp constexp {"," ...}
Item* parseRAISE(Item* in) {
  do {
    // in is at RAISE first and at "," for each further rule, which gets its own record.
    Item* t = skipLine(in + 1);
    RaiseEntry* rule = newRecord<RaiseEntry>();
    ConstResult id = evalConstExpr(t);
    if (!id.next) reportError("value expected");
    rule->exception = static_cast<uint32_t>(id.value);
    t = id.next;
    if (t->code != kw_IF) reportError("\"IF\" expected");
    ++t;
    switch (t->code) {
      case it_libfunc: {
        LibFunction* fn = itemRecord<LibFunction>(*t);
        if (fn->raise) reportError("double RAISE", fn->name);
        fn->raise = rule;
        break;
      }
      case it_intfunc: {
        BuiltinFunction* fn = itemRecord<BuiltinFunction>(*t);
        if (fn->raise) reportError("double RAISE", fn->name);
        fn->raise = rule;
        break;
      }
      case it_label: {
        IdentRecord* m = valueMeaning(*t);
        if (!m) reportError("unknown label", itemName(*t));
        // Methods have another kind and data labels another subKind, so both are refused.
        if (m->kind != kindLabel || static_cast<LabelRecord*>(m)->subKind != 1) {
          reportError("cannot RAISE this", itemName(*t));
        }
        static_cast<Procedure*>(m)->raise = rule;  // a later rule replaces an earlier one
        break;
      }
      default:
        reportError("cannot RAISE this");
    }
    ++t;
    if (t->code != '(') reportError("\"(\" expected");
    ++t;
    if (t->code != ')') reportError("\")\" expected");
    ++t;
    switch (t->code) {
      case '=': rule->cond = 1; break;
      case it_notequal: rule->cond = 0; break;
      case it_lessEq: rule->cond = 2; break;
      case it_greaterEq: rule->cond = 3; break;
      case '<': rule->cond = 4; break;
      case '>': rule->cond = 5; break;
      default: reportError("condition expected");
    }
    // RAISE 5 IF f()<0 ends as exception 5, cond 4 and value 0.
    ConstResult value = evalConstExpr(t + 1);
    if (!value.next) reportError("constant expression expected");
    rule->value = value.value;
    in = value.next;
  } while (in->code == ',');
  return in;
}

}  // namespace qel
