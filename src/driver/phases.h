// The phases that the driver calls, each declared by its owner under the
// name the owner gives it. A phase that is not in the tree yet has a
// stand-in in its owner's folder that stops the compile through
// notBuiltYet (support/reports.h).
//
//   target/target.h     initTarget, the target set-up
//   lexer/lexer.h       defineCommandLineSymbols, showCondSymbols, itemize
//   modules/modules.h   the resident module cache (setupModuleCache,
//                       purgeCachedModule, releaseModuleCache),
//                       loadModuleDependencies, allocateGlobals,
//                       writeModule, makeLibModule
//   parser/parser.h     buildMethodTables, inheritModuleMethods,
//                       fillModuleMethodSlots
//   link/link.h         linkModules, putStartup ... putEntryInfo, and the
//                       program and link-object writers
//   codegen/codegen.h   compileStatements, compileGlobInit
#pragma once

#include "codegen/codegen.h"
#include "link/link.h"
#include "modules/modules.h"
#include "parser/parser.h"
#include "target/target.h"
