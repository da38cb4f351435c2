// The objects that modules declare, completed once the modules are linked:
// a module object that inherits methods from a parent (possibly in another
// module) takes the parent's code positions for the slots it does not
// define, at every level of the hierarchy, and the module's run-time
// method table gets those positions in its empty words.
#include "codegen/code_buffer.h"
#include "modules/modules.h"
#include "parser/parser.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// Deeper than any real hierarchy: a parent chain of damaged modules that
// loops must end.
constexpr int kMaxHierarchyDepth = 1000;

int32_t sharedSlots(const ObjectDef* object, const ObjectDef* parent) {
  return object->methodCount < parent->methodCount ? object->methodCount : parent->methodCount;
}

void copyParentMethods(ObjectDef* object, ObjectDef* parent, int depth) {
  if (depth > kMaxHierarchyDepth) reportError("object hierarchy loops at", object->name);
  if (parent->parent) copyParentMethods(parent, parent->parent, depth + 1);
  if (!object->methods || !parent->methods) return;
  for (int32_t i = 0; i < sharedSlots(object, parent); ++i) {
    Procedure* own = object->methods[i];
    const Procedure* inherited = parent->methods[i];
    if (own && inherited && own->position == 0) own->position = inherited->position;
  }
}

// The objects of a module that have a class table: those on its chain.
template <typename F>
void forModuleObjects(const LoadedModule& module, F&& f) {
  for (Label* l = module.info.symbols; l; l = l->next)
    if (l->kind == kindObject) {
      ObjectDef* o = static_cast<ObjectDef*>(l);
      if (o->parent) f(o);
    }
}

// The module's table words lie inside its image's code (runtimeMethods);
// an empty word gets the parent's method and a relocation. A parent slot
// without code leaves the word 0, a NIL method, not the image's start.
void fillMethodSlots(ObjectDef* object, const ObjectDef* parent) {
  if (!object->runtimeMethods || !parent->methods) return;
  uint8_t* table = const_cast<uint8_t*>(object->runtimeMethods);
  for (int32_t i = 0; i < sharedSlots(object, parent); ++i) {
    uint8_t* word = table + 4 * i;
    const Procedure* inherited = parent->methods[i];
    if (getBe32(word) != 0 || !inherited || inherited->position == 0) continue;
    putBe32(word, static_cast<uint32_t>(inherited->position));
    addReloc(object->position + 4 * i);
  }
}

}  // namespace

void inheritModuleMethods() {
  for (LoadedModule* m : moduleState.moduleList)
    forModuleObjects(*m, [](ObjectDef* o) { copyParentMethods(o, o->parent, 0); });
}

void fillModuleMethodSlots() {
  for (LoadedModule* m : moduleState.moduleList) {
    if (!m->hasCode) continue;
    forModuleObjects(*m, [](ObjectDef* o) { fillMethodSlots(o, o->parent); });
  }
}

}  // namespace qel
