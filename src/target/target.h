// Target set-up: everything that depends on the chosen target, done once.
//
// The central record is the code-generator object `codeState.codeGen`
// (a `ppcsysv` for the PowerPC targets, a `m68amiga` for AmigaOS on the
// 68k). `initTarget` makes it as late as it can, so that OPT statements at
// the head of a source can still choose the target and the module
// directories: at the first DEF, PROC, RAISE, OBJECT or LIBRARY, at the
// first MODULE, at LINKOBJECT, or else after tokenising. Before it makes
// the object it enters the inline-assembler table of the chosen CPU, the
// register names of both CPUs and both built-in tables; behind it come the
// run-time routines the object calls, the module search path, the target
// module and the target's default modules. A non-null codeGen means the
// set-up has run; later calls return at once.
//
// Targets and their data:
//   1 AmigaOS   (68k)      "qel-amigaos-dir"   "qelmodules:qel/target_amigaos.m"
//   2 AmigaOS4  (PowerPC)  "qel-amigaos4-dir"  "qelmodules:qel/target_amigaos4.m"
//   3 MorphOS   (PowerPC)  "qel-morphos-dir"   "qelmodules:qel/target_morphos.m"
//
// Exports:
//   initTarget, defineInternalGlobals, loadTargetModuleOnce   (once each)
//   defineBuiltinConstants                                      (before tokenising)
//   readEnvVar, addModuleDirs, addTargetModuleDirs,
//   targetEnvVarName, targetModuleName                          (module path)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// Capacity of the text that receives a target's directory variable.
constexpr size_t kEnvVarCapacity = 1024;

// Does the whole set-up the first time; a missing run-time routine is the
// internal error "initTarget/ident=NIL", every other failure passes through.
void initTarget();

// The first time: the members of the target module's object
// "___internalglobs" become global variables (taking over a global of that
// name already declared), and the code generator learns "exception" and
// "___exceptstruct". Without that object nothing happens.
void defineInternalGlobals();

// The first time (or never, after OPT ___NOTARGETMOD): loads the target
// module of options.target.
void loadTargetModuleOnce();

// TRUE, FALSE, NIL, ALL, EMPTY, STRLEN and LINENUM at ident1 of their
// names; STRLEN and LINENUM become reportState.strlenConst / lineNumConst.
void defineBuiltinConstants();

// The variable's text up to its first line feed, cut at capacity, into
// str; a variable found nowhere is the compile error "could not read
// environment variable" naming it.
void readEnvVar(std::string& str, std::string_view name, size_t capacity = kEnvVarCapacity);

// Puts each directory of a blank-separated list in front of
// names.moduleDirList, so the last word is searched first. A directory
// ends in ':' or '/'; a word that does not is joined with the next word
// behind a single blank (a directory with a blank in its name), and is
// otherwise dropped with a warning naming it. A text that begins with a
// blank adds nothing (with a warning naming what was dropped).
void addModuleDirs(std::string_view text);

// The search path of a compile: the chosen target's variable, then OPT DIR,
// then MDIR, each added in front, so MDIR is searched first.
void addTargetModuleDirs();

// The variable and target module of a target (1 to 3); null for any other.
const char* targetEnvVarName(int32_t target);
const char* targetModuleName(int32_t target);

}  // namespace qel
