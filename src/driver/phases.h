// The phases that the driver calls, under the names their owners give them.
// Each is built by its own subsystem; until one lands here it is a thin
// function in phases_pending.cpp that stops the compile with the internal
// error "not built yet" and the phase's name. When a subsystem's header
// arrives, its declarations replace the ones below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codegen/code_buffer.h"
#include "link/link.h"
#include "target/target.h"

namespace qel {

struct Item;
struct Label;

// The target set-up is target/target.h; the preprocessor's
// defineCommandLineSymbols and showCondSymbols are lexer/lexer.h.

// The resident module cache. Until it is built, qel runs without a cache
// (moduleCache stays null), as a run that cannot take it does.
void setupModuleCache();
void purgeCachedModule(std::string_view modName);
void releaseModuleCache();

// Modules, objects and the linker.
void loadModuleDependencies();
void buildMethodTables();
void allocateGlobals();
void linkModules();
void inheritModuleMethods();
void fillModuleMethodSlots();
void putStartup();
void putUsrLibTab();
void putClassTables();
void putLibEntries68k();
void putLibEntriesPPC();
void placeInternalFuncs();
void putEntryInfo();

// The code generator object's slots doStatements(items, 0) and putGlobInit.
void compileStatements(Item* items);
void compileGlobInit();

// Writers: each returns the finished file image. The program and link-object
// writers are link/link.h.
std::vector<uint8_t> writeModule();
std::vector<uint8_t> makeLibModule();

}  // namespace qel
