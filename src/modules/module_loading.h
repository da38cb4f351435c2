// Module loading: from a name in a MODULE statement to declarations in the
// identifier table.
//
// The central record is the `LoadedModule`: the run's private copy of one
// module image (always a copy, never the resident cache's bytes) with what
// the loader assigned to it (code, globals and static-data bases, the
// modules its ModuleRefSection names) and its `ModuleInfo`. The image bytes
// are never converted: the section readers build identifier records beside
// them and keep only pointers into the copy (names, macro bodies, class
// tables); the linker patches the copy's code bytes.
//
// Finding an image (module_search.cpp): the loaded modules first, then the
// resident cache, then the file, directory by directory. Failures come back
// as exception ids ("OPEN", "EXAM", "READ", "MEM", "IDNT", "MODS", "SUM",
// "FORM", "MCC", "DUM"), and only the loaders turn them into exceptions with
// the path as information.
//
// The resident cache (module_cache.cpp) is a per-user POSIX shared-memory
// area of offsets, held for the whole run by a lock taken without waiting.
//
// Exports:
//   ModuleInfo, LoadedModule, kModulePathCapacity            - records
//   findModuleNode, getCachedModule, loadModuleFile,
//   searchModule, fetchModule, FetchResult                   - search
//   setupModuleCache, purgeCachedModule, releaseModuleCache,
//   setModuleCacheName, moduleCacheName, cachedModuleCount   - cache
//   loadModule, loadTargetModule, loadTargetModuleOnce,
//   loadDefaultModules, loadModuleDependencies,
//   loadReferencedModules, allocateGlobals                   - loading
//   readModuleMacros, readModuleConstants, readModuleObjects,
//   readModuleProcs, readModuleLibraries, newLibraryBaseVar,
//   importCodeOnlyModule, return2mret, LibFunction,
//   setAbiReturnsHook                                        - readers
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/modules.h"
#include "parser/records.h"
#include "support/exception_id.h"

namespace qel {

// Module paths are built in texts of this many characters; a longer path
// is refused, never cut.
constexpr size_t kModulePathCapacity = 512;

// ---------------------------------------------------------------- records

// What the loader knows about a module besides its bytes.
struct ModuleInfo {
  // The records made for the module's own labels, procedures and objects,
  // newest first, linked through the Label header's `next`: the chain the
  // linker searches by name.
  Label* symbols;
  // For an import of "*name": "name.m" (so "*/sub/x" keeps "/sub/x.m");
  // null for every other import.
  const char* relativeName;
  int16_t referenced;  // -1: the module being written uses its symbols, or linked only
  int16_t linkOnly;    // -1: loaded only for linking
};

// A module of this compile. Allocated for the compile (trivially
// destructible, like every record).
struct LoadedModule {
  const char* path;      // exactly the path under which it was found
  int32_t pathLength;
  uint8_t* bytes;        // the private copy of the image
  uint32_t size;
  ModuleInfo info;
  bool hasCode;
  // Where the loader put the module; 0 until assigned (module mode never
  // assigns them).
  int32_t codeBase;        // code offset of the module's code in the program
  int32_t globalsBase;     // offset of its private globals
  int32_t staticDataBase;  // offset of its static data in the program's
  // One entry per ModuleRefSection entry, filled by loadReferencedModules.
  LoadedModule** moduleRefs;
  uint32_t moduleRefCount;

  std::span<uint8_t> image() const { return {bytes, size}; }
};

// The decoded view of a loaded module's bytes (the linker's entry point
// too). Raises "FORM" with the path when the image is malformed.
ModuleContents decodeLoadedModule(const LoadedModule& module);

// ---------------------------------------------------------------- search

// An image found or read: `found` with the private copy, or an id (0 when
// nothing was found and nothing went wrong).
struct FetchResult {
  bool found = false;
  std::vector<uint8_t> image;
  exceptionId id = 0;
};

// The first module of the list whose path is exactly `path`.
LoadedModule* findModuleNode(const std::vector<LoadedModule*>& list, std::string_view path);

// The cache's entry for path: a copy, or "MCC" (corrupt area), "IDNT",
// "SUM", "DUM" (known absent), "MEM"; nothing without a cache.
FetchResult getCachedModule(const std::string& path);
// Reads and checks the file ("OPEN", "EXAM", "READ", "MEM", "IDNT", "MODS",
// "SUM", "FORM"); with the cache held, the image (or, for a missing file, a
// known-absent entry) also goes into the cache.
FetchResult loadModuleFile(const std::string& path);
// Searches moduleDirList for name ("x" -> dir + "x.m"): a module loaded
// under any directory wins, then per directory the cache and the disk.
// `path` receives the path of the hit, or of the last directory tried.
// Not found anywhere: "OPEN"; already loaded: nothing found and id 0.
FetchResult searchModule(std::string_view name, std::string& path);
// The direct fetch of a path: cache, then file; every failure is raised
// with the path ("DUM" as "OPEN").
std::vector<uint8_t> fetchModule(const std::string& path);

// An older-format ("EMOD") module translator, installed by whoever builds
// it: the translated image (its checksum is set by the caller), or an id.
// Without one, an "EMOD" file fails with "TRNS".
using OldModuleTranslator = std::function<FetchResult(std::span<const uint8_t> file, const std::string& path)>;
void setOldModuleTranslator(OldModuleTranslator translator);

// ---------------------------------------------------------------- cache

// Opens the per-user area and takes its lock without waiting. Busy, or no
// shared memory: the run goes without the cache (moduleCache stays null).
// Sets moduleCache only once the lock is held; a corrupt area then raises
// "MCC". The driver does not call it under IGNORECACHE.
void setupModuleCache();
// Drops every cache entry whose file is the file at `modulePath` (the path
// the run writes its module to; names resolve through assigns, case and
// links), so the next run reads it from disk.
void purgeCachedModule(std::string_view modulePath);
// Gives the area and its lock back; moduleCache becomes null.
void releaseModuleCache();
// The area's name: the setter's, else $QEL_CACHE_NAME, else
// "/qelcache-<uid>". Tests give each fixture its own.
void setModuleCacheName(std::string name);
std::string moduleCacheName();
// Entries in the held cache (known-absent ones included); -1 without cache.
int32_t cachedModuleCount();

// The cache's own operations, for the search. A lookup makes the entry the
// most recently used one and copies it; "MCC" when the area is corrupt.
struct CacheLookup {
  bool present = false;
  std::vector<uint8_t> image;
  exceptionId id = 0;
};
bool moduleCacheHeld();
CacheLookup lookUpCachedModule(const std::string& path);
// Enters a copy of image under path; false when the cache is not held,
// already has the path, is corrupt or cannot grow (nothing is kept then).
bool cacheModuleImage(const std::string& path, std::span<const uint8_t> image);
// The mapped area itself (empty without cache), for tests of its checks.
std::span<uint8_t> cacheAreaBytes();

// ---------------------------------------------------------------- loading

// MODULE 'name': loads one module and enters its declarations.
void loadModule(std::string_view name);
// The target module at path: macros, constants, objects and the default
// module names; no code, globals or libraries.
void loadTargetModule(const std::string& path);
// Once per compile: the target module of options.target, then, unless
// NODEFMODS or LINKOBJECT, the default modules (loadDefaultModules).
void loadTargetModuleOnce();
// loadModule for each name on defaultModuleList from its front, which is
// the reverse of their order in the target module.
void loadDefaultModules();
// After tokenising (not in module mode): the modules the loaded modules
// name, for linking only, appended to moduleList in discovery order.
void loadModuleDependencies();
void loadReferencedModules(LoadedModule& module, std::vector<LoadedModule*>& list);
// Data offsets of the named globals.
void allocateGlobals();

// The loaders' shared steps.
// A module record owning a compile-lifetime copy of image (which is emptied).
LoadedModule* newLoadedModule(const std::string& path, std::vector<uint8_t>&& image);
// "too old moduleformat" and the CPU, target and header-extension warnings;
// forDeclarations adds the OS-version warning and raises moduleOsVersion.
void checkModuleSuits(const LoadedModule& module, const ModuleContents& contents, bool forDeclarations);
// Code base, globals base, static-data base and stack need of a program's module.
void placeModule(LoadedModule& module, const ModuleContents& contents);
// The GlobalRefSection's names as module globals ("symbol collision" when a
// name already means something that is no variable).
void enterModuleGlobals(const ModuleContents& contents, bool placedElsewhere);
// The GlobalTypeSection's element types and objects.
void applyGlobalTypes(const ModuleContents& contents);
// "rest" relative to the directory of anchor, each leading "/" one level up.
std::string moduleRelativePath(std::string_view anchor, std::string_view rest);

// ---------------------------------------------------------------- readers

// A function of a shared library declared by a module (kind 4).
struct LibFunctionArg {
  const char* name;
  uint8_t regKind;  // 68k: 0 data, 1 address register; SysV: argument class
  int16_t reg;      // register number or stack offset
};
struct LibFunction : IdentRecord {
  static constexpr int32_t defaultKind = kindLibFunction;
  const char* name;
  uint8_t argCount;
  uint8_t abi;           // 0 68k registers, 1 PowerPC SysV
  int16_t offset;        // library vector offset or system-call number
  uint8_t baseRegister;  // register of the base (0 = r11), or offset of the interface
  uint8_t resultClass;   // 0 integer, 1 float, 2 vector, 3 64-bit pair
  uint8_t viaInterface;  // non-zero: called through an interface pointer
  uint8_t flags;         // bit 0: system call
  HLN* baseVar;          // the library-base variable's name
  RaiseEntry* raise;     // set by a RAISE statement
  LibFunctionArg* args;  // argCount entries
};

void readModuleMacros(LoadedModule& module, const ModuleContents& contents);
void readModuleConstants(LoadedModule& module, const ModuleContents& contents);
void readModuleObjects(LoadedModule& module, const ModuleContents& contents);
void readModuleProcs(LoadedModule& module, const ModuleContents& contents);
void readModuleLibraries(LoadedModule& module, const ModuleContents& contents);
Variable* newLibraryBaseVar(HLN* hln);
void importCodeOnlyModule(LoadedModule& module, const ModuleContents& contents);
// The four operand kinds of a return-kind code, in the compiling CPU's kinds.
void return2mret(uint8_t code, mret& slots);

// The back end's return-register assignment (codegen.abiReturns), called for
// every procedure and method a module enters. The code-generator set-up
// installs it; without one the return registers stay 0.
using AbiReturnsHook = std::function<void(mret&)>;
void setAbiReturnsHook(AbiReturnsHook hook);

}  // namespace qel
