// The command line: the template's entries and the order in which they take
// effect. Some entries imply others (VARDEBUG -> LINEDEBUG -> SYMBOLHUNK),
// some override others (OPTI over REG and FREG whatever their order, the
// first target switch over the later ones, OUTFORMAT over the target's
// format), so the order below is part of the behaviour.
#include <cctype>

#include "driver/driver.h"
#include "support/state.h"

namespace qel {

namespace {

// A text that does not fit its global would name another file or directory
// if it were cut, so it is refused.
std::optional<std::string> textOf(const ArgValue& v, size_t capacity) {
  if (!v.present) return std::nullopt;
  if (v.text.size() > capacity) Raise(makeId("ARGS"));
  return v.text;
}

std::optional<int32_t> numberOf(const ArgValue& v) {
  if (!v.present) return std::nullopt;
  return v.number;
}

}  // namespace

CommandArgs commandArgsFrom(const ArgResult& parsed) {
  if (parsed.size() != argEntryCount) Raise(makeId("ARGS"));
  auto sw = [&](ArgIndex i) { return parsed[i].present; };
  CommandArgs a;
  a.source = textOf(parsed[argSource], kSourceNameCapacity).value_or("");
  a.nilCheck = sw(argNilCheck);
  a.hold = sw(argHold);
  a.wbToFront = sw(argWbToFront);
  a.opti = sw(argOpti);
  a.showFName = sw(argShowFName);
  a.noWarn = sw(argNoWarn);
  a.varDebug = sw(argVarDebug);
  a.lineDebug = sw(argLineDebug);
  a.symbolHunk = sw(argSymbolHunk);
  a.ignoreCache = sw(argIgnoreCache);
  a.noDefMods = sw(argNoDefMods);
  a.showBuf = sw(argShowBuf);
  a.numRegAlloc = numberOf(parsed[argNumRegAlloc]);
  a.numFRegAlloc = numberOf(parsed[argNumFRegAlloc]);
  a.toAddr = numberOf(parsed[argToAddr]);
  a.absolute = numberOf(parsed[argAbsolute]);
  a.moduleDir = textOf(parsed[argModuleDir], kModuleDirArgCapacity);
  a.define = textOf(parsed[argDefine], SIZE_MAX);
  a.destDir = textOf(parsed[argDestDir], kDestDirCapacity);
  a.quiet = sw(argQuiet);
  a.exeName = textOf(parsed[argExeName], kExeNameCapacity);
  a.modName = textOf(parsed[argModName], kModNameCapacity - 2);  // ".m" follows
  a.powerPC = sw(argPowerPC);
  a.morphOS = sw(argMorphOS);
  a.amigaOS = sw(argAmigaOS);
  a.showArgs = sw(argShowArgs);
  a.amigaOS4 = sw(argAmigaOS4);
  a.outFormat = textOf(parsed[argOutFormat], kOutFormatCapacity);
  a.showCondSyms = sw(argShowCondSyms);
  a.errLine = sw(argErrLine);
  a.varFill = numberOf(parsed[argVarFill]);
  if (a.source.empty()) Raise(makeId("ARGS"));
  return a;
}

void applyEarlyOptions(const CommandArgs& a, Options& o, Names& n) {
  // Switches only ever set their flags.
  if (a.nilCheck) o.nilCheckOption = true;
  if (a.noWarn) o.noWarn = true;
  if (a.symbolHunk) o.symbolHunk = true;
  if (a.lineDebug) o.lineDebug = true;
  if (a.varDebug) o.varDebug = true;
  if (a.showBuf) o.showBuf = true;
  if (a.noDefMods) o.noDefMods = true;
  if (a.numRegAlloc) o.numRegAlloc = *a.numRegAlloc;
  if (a.numFRegAlloc) o.numFRegAlloc = *a.numFRegAlloc;
  if (a.opti) {
    o.optiFlag = true;
    o.numRegAlloc = -1;
    o.numFRegAlloc = -1;
  }
  if (a.varFill) o.varFill = *a.varFill;
  if (o.varDebug) o.lineDebug = true;
  if (o.lineDebug) o.symbolHunk = true;
  if (a.moduleDir) n.moduleDirArg = *a.moduleDir;
  if (a.quiet) o.quiet = true;
  o.defaultVarSize = 4;

  n.sourceName = sourceNameFrom(a.source);
  n.destDir = destDirFrom(a.destDir, n.sourceName);
  if (a.exeName) n.exeName = *a.exeName;
  if (a.modName) n.modName = moduleNameFrom(*a.modName);
}

void applyTargetOptions(const CommandArgs& a, Options& o) {
  if (a.morphOS || a.powerPC) {
    o.target = targetMorphOS;
    o.cpu = cpuPPC;
    o.outFormat = "ELF";
  } else if (a.amigaOS) {
    o.target = targetAmigaOS;
    o.cpu = cpu68k;
    o.outFormat = "ADOS";
  } else if (a.amigaOS4) {
    o.target = targetAmigaOS4;
    o.cpu = cpuPPC;
    o.outFormat = "ELF";
  }
  if (a.outFormat) {
    o.outFormat = *a.outFormat;
    for (char& c : o.outFormat) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
}

}  // namespace qel
