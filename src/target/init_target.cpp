// initTarget: the one place where the chosen target shapes the compiler.
#include <new>

#include "codegen/codegen_interface.h"
#include "m68k/m68k.h"
#include "modules/modules.h"
#include "parser/parser.h"
#include "ppc/asm_table.h"
#include "ppc/inline_asm.h"
#include "ppc/backend.h"
#include "ppc/registers.h"
#include "runtime/builtin_tables.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {

namespace {

// The built-in record that the chosen CPU's table entered for name. Any
// other meaning of the name (or none) means the run-time library lacks the
// routine, which is "IDEN".
BuiltinFunction* runtimeRoutine(const char* name) {
  IdentRecord* r = getHLN(name)->ident1;
  if (!r || r->kind != kindBuiltin) Raise(makeId("IDEN"));
  return static_cast<BuiltinFunction*>(r);
}

// The parser hands every procedure's arguments and returns to the back end
// as soon as the procedure is declared.
void abiArgsOfCodegen(Variable** args, int32_t count, uint32_t flags) {
  if (codeState.codeGen) codeState.codeGen->abiArgs(args, count, flags);
}
void abiReturnsOfCodegen(mret* returns) {
  if (codeState.codeGen) codeState.codeGen->abiReturns(returns);
}

// The object lives as long as the compile's records; it owns nothing, so it
// is never destroyed.
codegen* newPpcsysv() {
  ppcsysv* cg = new (compileAlloc(sizeof(ppcsysv), alignof(ppcsysv))) ppcsysv();
  cg->initRegisterModel();
  cg->rtSHR64 = runtimeRoutine("___SHR64");
  cg->rtSHL64 = runtimeRoutine("___SHL64");
  cg->rtASR64 = runtimeRoutine("___ASR64");
  cg->rtDIV64 = runtimeRoutine("___DIV64");
  cg->rtF2D64 = runtimeRoutine("___F2D64");
  cg->rtD642F = runtimeRoutine("___D642F");
  return cg;
}

void setUpTarget() {
  if (options.target == targetNone) reportError("no target defined");
  if (options.target == targetAmigaOS4) options.elfExecType = true;
  // A program's code starts behind the 8-byte jump to its startup.
  if (!options.moduleMode) codeState.codeOrigin = 8;

  // The chosen CPU's mnemonics, and the parser of its assembler operands.
  if (options.cpu == cpuPPC) {
    initAsmPpc();
    parserHooks.parseAsmPPC = ppcParseAsm;
  } else if (options.cpu == cpu68k) {
    initAsm68k();
    installAsm68kParser();
  }
  // Both CPUs' register names, whatever the CPU, so they stay reserved.
  initRegsPpc();
  initRegs68k();
  // Each builder binds names only for its own CPU; the chosen CPU's table
  // is built first.
  if (options.cpu == cpu68k) {
    build68kBuiltins();
    buildPPCBuiltins();
  } else {
    buildPPCBuiltins();
    build68kBuiltins();
  }

  codegen* cg = nullptr;
  if (options.cpu == cpuPPC) cg = newPpcsysv();
  else if (options.cpu == cpu68k) cg = newM68amiga();
  else reportInternalError("no cpu defined");
  codeState.codeGen = cg;
  parserHooks.abiArgs = abiArgsOfCodegen;
  parserHooks.abiReturns = abiReturnsOfCodegen;

  cg->procFastNew = runtimeRoutine("FastNew");
  cg->procFastDispose = runtimeRoutine("FastDispose");
  cg->procThrow = runtimeRoutine("Throw");
  cg->procRaise = runtimeRoutine("Raise");
  cg->initBase();

  addTargetModuleDirs();
  loadTargetModuleOnce();
  if (!options.noDefMods && !options.linkObjectMode) loadDefaultModules();
}

}  // namespace

void initTarget() {
  if (codeState.codeGen) return;
  try {
    setUpTarget();
  } catch (const QelException& e) {
    if (e.id == makeId("IDEN")) reportInternalError("initTarget/ident=NIL");
    throw;
  }
}

}  // namespace qel
