// The target module: macros, constants and objects of the target, among
// them "___internalglobs", and the names of its default modules.
#include "modules/modules.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace qel {

const char* targetModuleName(int32_t target) {
  switch (target) {
    case targetAmigaOS: return "qelmodules:qel/target_amigaos.m";
    case targetAmigaOS4: return "qelmodules:qel/target_amigaos4.m";
    case targetMorphOS: return "qelmodules:qel/target_morphos.m";
    default: return nullptr;
  }
}

void loadTargetModuleOnce() {
  if (options.targetModuleLoaded) return;
  options.targetModuleLoaded = true;
  const char* path = targetModuleName(options.target);
  if (!path) reportInternalError("no target defined");
  loadTargetModule(path);
}

}  // namespace qel
