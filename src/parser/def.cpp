// DEF: globals outside procedures, locals inside them; and the use counts
// by which the automatic register allocation picks register variables.
#include "parser/parse_internal.h"

namespace qel {

// Writes count 4, reads 2; a use inside a loop counts eight times, inside a
// SELECT an eighth, so that loop variables win the registers.
void countVarUse(Variable* var, bool isWrite) {
  if (reportState.currentProc) {
    int32_t w = isWrite ? 4 : 2;
    if (parseState.loopDepth != 0) w *= 8;
    if (parseState.selectDepth != 0) w /= 8;
    var->weight = static_cast<int16_t>(var->weight + w);
  }
  if (var->weight == 0) var->weight = 1;  // a used variable never weighs 0
  ++var->useCount;
}

namespace {

// One global: a new one, or the source's takeover of a module's global or
// of a library base of the same name.
Item* declareGlobal(Item* tokens, bool exported) {
  Variable* v = newRecord<Variable>();
  HLN* name = itemHLN(*tokens);
  VarTypeResult r = parseVarType(tokens, &v->type, v);
  tokens = r.next;
  if (r.regMark) reportError("cannot put in register", name->name);
  bool isArray = v->type.size == 0;
  switch (v->type.size) {
    case 0:
      if (v->initKind) reportError("init value for array is not allowed", name->name);
      // The global holds the address of the array's storage.
      v->type.size = static_cast<uint8_t>(options.defaultVarSize);
      break;
    case 4:
    case 8:
      break;
    default:
      reportError("illegal size of global", name->name);
  }
  if (exported) {
    if (isArray) reportError("exported global cannot be array", name->name);
    v->exported = 1;
    if (options.linkObjectMode && tokens->code == kw_AS) {
      if (tokens[1].code != it_label) reportError("label expected after AS");
      v->linkName = itemName(tokens[1]);
      tokens += 2;
    }
  }
  if (r.objectName) {
    ObjectDef* o = asObject(r.objectName->ident2);
    if (!o) reportError("unknown object", r.objectName->name);
    v->type.object = o;
  }
  IdentRecord* m = name->ident1;
  if (!m) {
    v->next = parseState.globalList;
    parseState.globalList = v;
    name->ident1 = v;
    v->moduleGlobal = options.moduleMode ? 1 : 0;
    v->isLocal = 0;
    v->operandKind = v->type.size == 8 ? 11 : 6;
    v->operand = reinterpret_cast<intptr_t>(v);
    v->reg = -1;
    v->origin = originOwn;
    return tokens;
  }
  Variable* old = asVariable(m);
  if (!old) reportError("symbol collision", name->name);
  if (old->origin == originOwn || old->origin == originInternal) {
    reportError("double declaration of global", name->name);
  }
  // The source's declaration wins; the record keeps its place, offset and
  // references.
  old->type.flags = v->type.flags;
  old->type.esize = v->type.esize;
  old->type.count = v->type.count;
  old->type.object = v->type.object;
  old->exported = v->exported;
  old->linkName = v->linkName;
  old->stringList = v->stringList;
  old->type.size = v->type.size;
  old->initKind = v->initKind;
  old->init = v->init;
  old->origin = originOwn;
  return tokens;
}

Item* declareLocal(Item* tokens, Procedure* proc) {
  Variable* v = newRecord<Variable>();
  HLN* name = itemHLN(*tokens);
  v->isLocal = 1;
  VarTypeResult r = parseVarType(tokens, &v->type, v);
  tokens = r.next;
  v->reg = -1;
  v->baseRegister = static_cast<uint8_t>(codeState.regFrame);
  if (r.objectName) {
    IdentRecord* t = r.objectName->ident2;
    if (!t) reportError("unknown identifier", r.objectName->name);
    ObjectDef* o = asObject(t);
    if (!o) reportError("object expected", r.objectName->name);
    v->type.object = o;
  }
  v->operand = reinterpret_cast<intptr_t>(v);
  switch (v->type.size) {
    case 4:
      v->next = proc->locals4;
      proc->locals4 = v;
      v->operandKind = 6;
      break;
    case 0:
      if (v->initKind) reportError("init value for array is not allowed", name->name);
      v->next = proc->arrays;
      proc->arrays = v;
      v->operandKind = 6;
      break;
    case 8:
      v->next = proc->locals8;
      proc->locals8 = v;
      v->operandKind = 11;
      if (!(v->type.flags & typeFloat)) v->reg = 0;  // 8-byte integers stay in memory
      break;
    default:
      // A VECTOR local: the frame has no room for 16-byte values.
      reportError("illegal size of variable", name->name);
  }
  if (r.regMark) {
    if (proc->handle) reportError("cannot put in register", name->name);
    if (v->type.size == 8) {
      if (!(v->type.flags & typeFloat)) reportError("cannot put in register", name->name);
      v->operandKind = static_cast<uint8_t>(codeState.kindFREG);
    } else {
      v->operandKind = static_cast<uint8_t>(codeState.kindDREG);
    }
  }
  Variable* old = asVariable(name->ident1);
  if (old && old->isLocal) reportError("double declaration of local", name->name);
  v->shadowed = name->ident1;
  name->ident1 = v;
  v->nextLocal = proc->locals;
  proc->locals = v;
  if (options.varFill && v->type.size == 4 && !v->initKind) {
    v->init = *options.varFill;
    v->initKind = 7;
  }
  return tokens;
}

}  // namespace

// DEF decl {"," decl}
Item* parseDEF(Item* in, bool exported) {
  Procedure* proc = reportState.currentProc;
  do {
    Item* t = skipLine(in + 1);
    if (t->code != it_label) reportError("name of variable expected");
    in = proc ? declareLocal(t, proc) : declareGlobal(t, exported);
  } while (in->code == ',');
  return in;
}

}  // namespace qel
