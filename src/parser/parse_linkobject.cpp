// LINKOBJECT [USES symbol {"," symbol}]: the compile writes an ELF link
// object for an outside linker. The USES list declares the outside symbols
// the source refers to: functions, whose registers follow the PowerPC SysV
// order (integers from r3, floats from f1, 64-bit integers in a register
// pair that begins at an odd register), and plain labels. They go on
// usesList, which the link-object writer emits as undefined symbols; no
// abiArgs/abiReturns call is made, the registers given here are their
// whole calling convention.
#include "lexer/lexer.h"
#include "parser/parse_internal.h"
#include "parser/statements.h"

namespace qel {

namespace {

constexpr int32_t kFirstArgGPR = 3, kLastArgGPR = 10;  // r11-r13 are never arguments
constexpr int32_t kFirstArgFPR = 1, kLastArgFPR = 8;
constexpr uint8_t kArgClassInt = 0, kArgClassFloat = 2, kArgClassPair = 4;

void linkObjectName() {
  if (names.modName.empty()) {
    const std::string& src = names.sourceName;
    size_t cut = src.find_last_of("/:");
    std::string file = cut == std::string::npos ? src : src.substr(cut + 1);
    if (file.size() >= 2) file.resize(file.size() - 2);  // the ".e"
    names.modName = file + ".o";
  } else {
    names.modName.back() = 'o';
  }
}

struct ArgRegisters {
  int32_t gpr = kFirstArgGPR;
  int32_t fpr = kFirstArgFPR;
};

// Assigns the argument's register in SysV order.
void assignArgRegister(Variable* arg, ArgRegisters& regs) {
  const char* name = arg->hln->name;
  bool isFloat = (arg->type.flags & typeFloat) != 0;
  if (arg->type.size == 4 && !isFloat) {
    if (regs.gpr > kLastArgGPR) reportError("too many integer arguments for USES (r3 to r10)", name);
    arg->argClass = kArgClassInt;
    arg->argLoc = static_cast<int16_t>(regs.gpr++);
  } else if ((arg->type.size == 4 || arg->type.size == 8) && isFloat) {
    if (regs.fpr > kLastArgFPR) reportError("too many float arguments for USES (f1 to f8)", name);
    arg->argClass = kArgClassFloat;
    arg->argLoc = static_cast<int16_t>(regs.fpr++);
  } else if (arg->type.size == 8) {
    // SysV passes a 64-bit integer in a pair that begins at an odd
    // register (r3:r4, r5:r6...), skipping one that would split it.
    if ((regs.gpr & 1) == 0) ++regs.gpr;
    if (regs.gpr + 1 > kLastArgGPR) reportError("too many integer arguments for USES (r3 to r10)", name);
    arg->argClass = kArgClassPair;
    arg->argLoc = static_cast<int16_t>(regs.gpr);
    regs.gpr += 2;
  } else {
    reportError("illegal size of argument", name);
  }
}

// "(" [arg {"," arg}] ")" ["(" type {"," type} ")"] behind a USES name.
Item* parseUsesFunction(Item* t, Procedure* p) {
  ++t;
  ArgRegisters regs;
  while (t->code != ')') {
    if (t->code == it_end) reportError("unexpected end of source");
    if (t->code != it_label) reportError("USES syntax");
    Variable* arg = newRecord<Variable>();
    if (p->argCount >= 255) reportError("too many arguments for USES (at most 255)", p->name);
    parseState.declTable[p->argCount++] = arg;
    t = parseVarType(t, &arg->type, arg).next;
    if (arg->initKind == 7) {
      ++p->defaultCount;
    } else if (p->defaultCount) {
      reportError("default argument syntax");
    }
    assignArgRegister(arg, regs);
    if (t->code == ',') {
      t = skipLine(t + 1);
    } else if (t->code != ')') {
      reportError("USES syntax");
    }
  }
  ++t;
  p->args = newTable<Variable*>(static_cast<size_t>(p->argCount) + 1);
  for (int32_t i = 0; i < p->argCount; ++i) p->args[i] = static_cast<Variable*>(parseState.declTable[i]);
  for (int32_t i = 0; i < 4; ++i) {
    p->returns.kinds[i] = codeState.kindDREG;
    p->returns.regs[i] = kFirstArgGPR + i;
  }
  if (t->code == '(') {
    int32_t gpr = kFirstArgGPR, fpr = kFirstArgFPR;
    int32_t slot = 0;
    do {
      ++t;
      if (slot == 4 || t->code == it_end) reportError("\")\" expected");
      bool isFloat = t->code == kw_DOUBLE || t->code == kw_FLOAT || t->code == kw_REAL;
      p->returns.kinds[slot] = isFloat ? codeState.kindFREG : codeState.kindDREG;
      p->returns.regs[slot] = isFloat ? fpr++ : gpr++;
      ++slot;
      ++t;
    } while (t->code == ',');
    if (t->code != ')') reportError("\")\" expected");
    ++t;
  }
  return t;
}

}  // namespace

// LINKOBJECT [USES name ["(" args ")" ["(" types ")"]] {"," ...}]
Item* parseLINKOBJECT(Item* in) {
  if (options.moduleMode || options.libraryMode || parseState.currentObject ||
      reportState.currentProc || codeState.codeGen) {
    reportError("scope of LINKOBJECT");
  }
  options.linkObjectMode = true;
  options.moduleMode = true;
  linkObjectName();
  initTarget();
  // The object is PowerPC ELF with PowerPC relocations at PowerPC
  // instructions: 68k code in it would be garbage to any linker.
  if (options.cpu != cpuPPC) reportError("LINKOBJECT needs a PowerPC target");
  Item* t = in;
  if (t->code != kw_USES) return t;
  do {
    t = skipLine(t + 1);
    if (t->code != it_label) reportError("label expected for USES");
    HLN* name = itemHLN(*t);
    if (name->ident1) reportError("double declaration of label for USES", name->name);
    Label* record;
    if (t[1].code != '(') {
      NamedLabel* label = newRecord<NamedLabel>();
      label->subKind = 0;
      label->name = name->name;
      record = label;
      ++t;
    } else {
      Procedure* p = newRecord<Procedure>();
      p->subKind = 1;
      p->name = name->name;
      p->abi = options.cpu == cpu68k ? 0 : 1;
      record = p;
      t = parseUsesFunction(t + 1, p);
    }
    name->ident1 = record;
    record->next = parseState.usesList;
    parseState.usesList = record;
  } while (t->code == ',');
  return t;
}

}  // namespace qel
