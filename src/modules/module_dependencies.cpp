// The modules that loaded modules use: loaded for linking only, after the
// whole source is read, each once, in depth-first discovery order.
#include "modules/modules.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

void loadReferencedModules(LoadedModule& module, std::vector<LoadedModule*>& list) {
  ModuleContents c = decodeLoadedModule(module);
  if (c.moduleRefs.empty()) return;
  module.moduleRefCount = static_cast<uint32_t>(c.moduleRefs.size());
  module.moduleRefs = newTable<LoadedModule*>(c.moduleRefs.size());
  for (size_t i = 0; i < c.moduleRefs.size(); ++i) {
    const ModuleRefEntry& e = c.moduleRefs[i];
    std::string_view named = c.name(e.nameOffset());
    std::string path = e.relative() ? moduleRelativePath(std::string_view(module.path, module.pathLength), named)
                                    : std::string(named);
    LoadedModule* used = findModuleNode(moduleState.moduleList, path);
    if (!used) used = findModuleNode(list, path);
    if (!used) {
      used = newLoadedModule(path, fetchModule(path));
      ModuleContents uc = decodeLoadedModule(*used);
      used->hasCode = uc.hasCode();
      list.push_back(used);
      checkModuleSuits(*used, uc, false);
      used->info.referenced = -1;
      used->info.linkOnly = -1;
      importCodeOnlyModule(*used, uc);
      placeModule(*used, uc);
      enterModuleGlobals(uc, false);
      loadReferencedModules(*used, list);
    }
    module.moduleRefs[i] = used;
  }
}

void loadModuleDependencies() {
  if (options.dependenciesLoaded || options.moduleMode) return;
  std::vector<LoadedModule*> found;
  // moduleList does not change during the walk; the new ones join it after.
  for (size_t i = 0; i < moduleState.moduleList.size(); ++i) loadReferencedModules(*moduleState.moduleList[i], found);
  moduleState.moduleList.insert(moduleState.moduleList.end(), found.begin(), found.end());
  options.dependenciesLoaded = true;
}

}  // namespace qel
