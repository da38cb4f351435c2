// MODULE statements, the target module and the default modules.
#include <cctype>
#include <cstring>

#include "modules/modules.h"
#include "parser/parser.h"
#include "platform/platform.h"
#include "support/fast_alloc.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// Brings modules into the compile: it works out a path, fetches the image, keeps it in a
// LoadedModule and lets the section readers enter its declarations. loadModule serves both MODULE
// statements, through the parser's hook, and the default modules. loadTargetModule collects the
// names of the latter, so it must run before loadDefaultModules. The shared moduleList shows which
// modules are already in, and placeModule hands out space by advancing running totals in codeState
// and moduleState.
std::string lowerCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* compileText(std::string_view s) {
  char* p = static_cast<char*>(compileAlloc(s.size() + 1, 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

// The path of "*rest" relative to the directory of `anchor`: each leading
// "/" of rest goes one directory up.
std::string relativeModulePath(std::string_view anchor, std::string_view rest) {
  std::string dir(pathPart(anchor));
  while (!rest.empty() && rest.front() == '/') {
    dir = std::string(pathPart(dir));
    rest.remove_prefix(1);
  }
  // A separator is added only where one is missing: "src" and "x" give "src/x", "work:" and "x"
  // give "work:x". An empty directory stays empty, as "/x" would name another place.
  if (!dir.empty() && dir.back() != ':' && dir.back() != '/') dir += '/';
  return dir + std::string(rest);
}

void loadModuleOfStatement(const char* name) { loadModule(name); }

// The MODULE statement calls the loader through the parser's hook. The
// hooks are constant-initialised, so this runs after them.
[[maybe_unused]] const bool moduleHookInstalled = [] {
  parserHooks.loadModule = loadModuleOfStatement;
  return true;
}();

}  // namespace

// Makes the helper available outside this file; loadReferencedModules passes the path of the
// importing module as anchor.
std::string moduleRelativePath(std::string_view anchor, std::string_view rest) {
  return relativeModulePath(anchor, rest);
}

LoadedModule* newLoadedModule(const std::string& path, std::vector<uint8_t>&& image) {
  LoadedModule* m = static_cast<LoadedModule*>(compileAlloc(sizeof(LoadedModule), alignof(LoadedModule)));
  // Value-initialises the record, so bases, flags and pointers start as zero or null until a
  // loader sets them.
  new (m) LoadedModule{};
  m->path = compileText(path);
  m->pathLength = static_cast<int32_t>(path.size());
  m->size = static_cast<uint32_t>(image.size());
  m->bytes = static_cast<uint8_t*>(compileAlloc(image.size() ? image.size() : 1, 8));
  if (!image.empty()) std::memcpy(m->bytes, image.data(), image.size());
  image.clear();
  // clear alone would keep the vector's capacity; the image now lives in the compile's copy.
  image.shrink_to_fit();
  return m;
}

ModuleContents decodeLoadedModule(const LoadedModule& module) {
  return decodeModuleImage(std::span<const uint8_t>(module.bytes, module.size),
                           std::string(module.path, module.pathLength), module.linked);
}

// Only a too old format is an error; the other mismatches are warnings. The CPU, target and OS
// warnings need code in the module, so one with declarations alone passes without them.
void checkModuleSuits(const LoadedModule& m, const ModuleContents& c, bool forDeclarations) {
  const char* path = m.path;
  if (c.formatVersion < 1) reportError("too old moduleformat", path);
  bool code = c.hasCode();
  if (c.cpu != -1 && options.cpu != cpuNone && c.cpu != options.cpu && code)
    addWarning("module is compiled for different target", path);
  if (forDeclarations) {
    if (options.osVersion != 0 && code && c.osVersion > options.osVersion)
      addWarning("module has higher OS version", path);
    // Keeps the highest version seen, with or without code in the module.
    if (c.osVersion > moduleState.moduleOsVersion) moduleState.moduleOsVersion = c.osVersion;
  }
  if (options.target != targetNone && c.target != 0 && c.target != options.target && code)
    addWarning("module is compiled for different target", path);
  // One warning per non-zero longword, so three of them warn three times.
  for (uint32_t i = 0; i < c.extensionNonZero; ++i) addWarning("module might need newer version of QEL", path);
}

// Each base is the running total before the module's own size is added: a code origin of 100 and 5
// longwords give base 100 and a new origin of 120. A second call for the same module would reserve
// its space twice.
void placeModule(LoadedModule& m, const ModuleContents& c) {
  if (const SectionHeader& code = c.section(SectionId::Code); code.present()) {
    m.codeBase = codeState.codeOrigin;
    codeState.codeOrigin += static_cast<int32_t>(4 * code.count);
  }
  if (const SectionHeader& g = c.section(SectionId::Globals); g.present()) {
    m.globalsBase = codeState.globalDataSize;
    // word2 is the size in bytes if set; otherwise each entry takes 4, so 3 entries take 12.
    codeState.globalDataSize += static_cast<int32_t>(g.word2 ? g.word2 : 4 * g.count);
  }
  if (const SectionHeader& s = c.section(SectionId::GlobInit); s.present()) {
    m.staticDataBase = moduleState.staticDataBase;
    moduleState.staticDataBase += static_cast<int32_t>(4 * s.count);
  }
  codeState.stackSize += static_cast<int32_t>(c.stackNeed);
}

// Handles three forms of name: "*name" relative to the source file, a name with ":" taken as a
// full path, and a plain name that is searched for. A module already on the list is left alone, so
// repeating a statement does no harm.
void loadModule(std::string_view sourceName) {
  std::string name = lowerCased(sourceName);
  std::string path;
  std::vector<uint8_t> image;
  const char* relativeName = nullptr;
  if (name.size() > kModulePathCapacity) Throw(makeId("OPEN"), name);
  if (!name.empty() && name.front() == '*') {
    path = relativeModulePath(names.sourceName, std::string_view(name).substr(1)) + ".m";
    if (path.size() > kModulePathCapacity) Throw(makeId("OPEN"), path);
    if (findModuleNode(moduleState.moduleList, path)) return;
    image = fetchModule(path);
    relativeName = compileText(name.substr(1) + ".m");
  } else if (name.find(':') != std::string::npos) {
    path = name + ".m";
    // Checked again because the suffix adds two characters: a name of 511 passes the first test
    // but makes a path of 513.
    if (path.size() > kModulePathCapacity) Throw(makeId("OPEN"), path);
    if (findModuleNode(moduleState.moduleList, path)) return;
    image = fetchModule(path);
  } else {
    FetchResult r = searchModule(name, path);
    if (!r.found) {
      if (r.id) Throw(r.id, path);
      return;  // already loaded
    }
    image = std::move(r.image);
  }

  LoadedModule* m = newLoadedModule(path, std::move(image));
  ModuleContents c = decodeLoadedModule(*m);
  checkModuleSuits(*m, c, true);
  m->info.relativeName = relativeName;
  m->hasCode = c.hasCode();
  moduleState.moduleList.push_back(m);

  readModuleLibraries(*m, c);
  if (options.preprocess) readModuleMacros(*m, c);
  readModuleConstants(*m, c);
  readModuleObjects(*m, c);
  // The globals must exist before their types are applied, or applyGlobalTypes reports a collision
  // for the missing name. The objects come earlier still, since a type may refer to one.
  enterModuleGlobals(c, true);
  applyGlobalTypes(c);

  if (!c.hasCode()) return;
  // The declarations above stay usable in this mode; the procedures are not entered and no space
  // is reserved.
  if (options.linkObjectMode) {
    addWarning("code from module(s) skipped due to LINKOBJECT mode");
    return;
  }
  readModuleProcs(*m, c);
  if (!options.moduleMode) placeModule(*m, c);
}

// Reads the target module's declarations without adding it to moduleList or placing it. It must
// have code, because the default module names are texts inside the code section.
void loadTargetModule(const std::string& path) {
  LoadedModule* m = newLoadedModule(path, fetchModule(path));
  ModuleContents c = decodeLoadedModule(*m);
  if (!c.hasCode()) reportInternalError("target module problem 1");
  m->hasCode = true;
  static constexpr std::string_view kDefaultPrefix = "___m_default";
  for (const ProcEntry& e : c.procs) {
    if (e.kind != ProcKind::DataLabel || !c.name(e.name).starts_with(kDefaultPrefix)) continue;
    std::string_view text = c.image.textAt(c.codeAt + e.codeOffset);
    names.defaultModuleList.emplace_front(text);
  }
  readModuleMacros(*m, c);
  readModuleConstants(*m, c);
  readModuleObjects(*m, c);
  HLN* globs = getHLN("___internalglobs");
  // The readers have just run, so the name must stand for an object by now; anything else ends in
  // an internal error.
  if (!globs->ident2 || globs->ident2->kind != kindObject) reportInternalError("target module problem 2");
}

void loadDefaultModules() {
  // A copy: loading may not change the list, but the walk must not care.
  std::list<std::string> defaults = names.defaultModuleList;
  for (const std::string& name : defaults) loadModule(name);
}

}  // namespace qel
