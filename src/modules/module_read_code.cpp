// Section readers of what has code: objects with their members and
// methods, procedures, labels and data labels; and the reduced reader of a
// module loaded only for linking.
#include "modules/modules.h"
#include "parser/parser.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr uint8_t kObjectElement = 255;
constexpr int kPpcArgRegisters = 8;  // r3-r10

// The code position of a module symbol: its module's code base (the
// current codeOrigin, which the loader is about to give the module) plus
// the entry's offset; not placed (0) in module mode.
int32_t positionOf(uint32_t codeOffset) {
  return options.moduleMode ? 0 : codeState.codeOrigin + static_cast<int32_t>(codeOffset);
}

// A method slot at code offset 0 is one that the module's object inherits
// without code of its own (no routine starts at offset 0): it keeps
// position 0, so that the parent's position reaches it once the modules are
// linked, and names no code of this module.
int32_t methodPositionOf(uint32_t codeOffset) {
  return codeOffset == 0 ? 0 : positionOf(codeOffset);
}

void pushSymbol(LoadedModule& module, Label* record) {
  record->next = module.info.symbols;
  module.info.symbols = record;
}

void assignReturns(Procedure* p, uint8_t code) {
  return2mret(code, p->returns);
  if (parserHooks.abiReturns) parserHooks.abiReturns(&p->returns);
}

// The argument records of a procedure or method, in declaration order.
Variable** argumentTable(const ModuleContents& c, const std::vector<ArgEntry>& args, uint8_t defaultCount) {
  Variable** table = newTable<Variable*>(args.size() + 1);
  size_t firstDefault = args.size() > defaultCount ? args.size() - defaultCount : 0;
  for (size_t j = 0; j < args.size(); ++j) {
    const ArgEntry& a = args[j];
    Variable* v = newRecord<Variable>();
    v->hln = getHLN(c.name(a.name));
    v->isLocal = 1;
    v->argClass = a.locKind;
    v->argLoc = a.reg;
    v->init = a.defaultValue;
    if (j >= firstDefault) v->initKind = 7;
    v->type.size = (a.locKind == 2 || a.locKind == 4 || a.locKind == 5) ? 8 : 4;
    table[j] = v;
  }
  return table;
}

ObjectDef* newModuleObject(LoadedModule& module, const ModuleContents& c, const ObjectEntry& e, HLN* h) {
  ObjectDef* o = newRecord<ObjectDef>();
  o->name = h->name;
  o->methodCount = e.methodCount;
  o->methods = newTable<Procedure*>(e.methods.size() + 1);
  if (e.methodCount != 0) {
    o->subKind = 2;
    o->position = positionOf(e.classHeader.classTable);
    o->vtableOffset = e.classHeader.methodTablePointer;
    o->endSlot = e.classHeader.endMethod;
    if (c.hasCode()) o->runtimeMethods = module.bytes + c.codeAt + e.classHeader.classTable;
    pushSymbol(module, o);
  }
  return o;
}

}  // namespace

void return2mret(uint8_t code, mret& slots) {
  for (int i = 0; i < 4; ++i) {
    switch ((code >> (2 * i)) & 3) {
      case 0: slots.kinds[i] = codeState.kindDREG; break;
      case 1: slots.kinds[i] = codeState.kindFREG; break;
      case 2: slots.kinds[i] = codeState.kindVREG; break;
      default: slots.kinds[i] = 14; break;
    }
  }
}

void readModuleObjects(LoadedModule& module, const ModuleContents& c) {
  bool derivedFlags = c.section(SectionId::Objects).word2 == 0;
  for (const ObjectEntry& e : c.objects) {
    HLN* h = getHLN(c.name(e.name));
    // A class the module keeps to itself is for the linker only: found on
    // the module's own chain, never by a source's name.
    const bool own = (e.flags & objectPrivateToModule) != 0;
    if (!own && h->ident2) reportError("multiple definitions of object", h->name);
    ObjectDef* o = newModuleObject(module, c, e, h);
    if (!own) h->ident2 = o;
    o->memberCount = e.memberCount;
    o->size = e.objectSize;
    o->classFlags = static_cast<uint8_t>(e.flags & ~objectPrivateToModule);
    o->align = e.align ? e.align : 2;
    o->members = newTable<MemberDef*>(e.members.size() + 1);
    for (size_t i = 0; i < e.members.size(); ++i) {
      const MemberEntry& me = e.members[i];
      MemberDef* m = newRecord<MemberDef>();
      m->size = me.type;
      m->esize = me.elementType;
      m->count = static_cast<int16_t>(me.half);
      m->offset = me.offset;
      m->flags = me.flags;
      if (derivedFlags) {
        if (me.type == 8) m->flags |= typeFloat;
        if (me.type >= 2 && me.elementType != 1) m->flags |= typeSigned;
      }
      m->name = getHLN(c.name(me.name))->name;
      // The object of that name, resolved when the member is used.
      if (me.objectName) m->pendingObject = getHLN(c.name(me.objectName));
      o->members[i] = m;
    }
    for (size_t i = 0; i < e.methods.size(); ++i) {
      const MethodEntry& me = e.methods[i];
      Procedure* p = newRecord<Procedure>();
      p->kind = kindMethod;
      o->methods[i] = p;
      if (me.name == 0) continue;  // a slot without a method keeps its place
      p->name = getHLN(c.name(me.name))->name;
      p->argCount = me.argCount;
      p->defaultCount = me.defaultCount;
      p->position = methodPositionOf(me.codeOffset);
      p->selfRegister = me.selfReg;
      p->flags = me.flags;
      assignReturns(p, me.returnKinds);
      p->exported = 255;
      p->object = o;
      p->args = argumentTable(c, me.args, me.defaultCount);
      enterRoutine(p);
    }
  }
}

void readModuleProcs(LoadedModule& module, const ModuleContents& c) {
  bool fromM68kForPpc = options.cpu == cpuPPC && c.cpu == 0;
  for (const ProcEntry& e : c.procs) {
    LabelRecord* record;
    switch (e.kind) {
      case ProcKind::Label: {
        NamedLabel* l = newRecord<NamedLabel>();
        l->subKind = 0;
        enterRoutine(l);
        record = l;
        break;
      }
      case ProcKind::DataLabel: {
        DataLabel* d = newRecord<DataLabel>();
        d->subKind = 3;
        d->type.flags = e.listKind;
        d->type.esize = e.elementType;
        d->dataSize = e.dataLength;
        if (e.elementType == kObjectElement) d->type.pendingObject = getHLN(c.name(e.objectName));
        record = d;
        break;
      }
      default: {
        Procedure* p = newRecord<Procedure>();
        p->subKind = 1;
        p->abi = static_cast<uint16_t>(c.cpu);
        p->argCount = e.argCount;
        p->defaultCount = e.defaultCount;
        assignReturns(p, e.returnKinds);
        p->args = argumentTable(c, e.args, e.defaultCount);
        if (fromM68kForPpc) {
          // The 68k code takes its arguments from the emulation's registers,
          // filled from r3 on. Beyond r10 there is no register: such an
          // argument gets none (argLoc -1), and a call that needs it is an
          // error of the call, never a store through r11 and on.
          for (size_t j = 0; j < e.args.size(); ++j) {
            p->args[j]->argClass = 0;
            p->args[j]->argLoc = j < kPpcArgRegisters ? static_cast<int16_t>(3 + j) : -1;
          }
        }
        enterRoutine(p);
        record = p;
        break;
      }
    }
    pushSymbol(module, record);
    HLN* h = getHLN(c.name(e.name));
    if (h->ident1 && h->ident1->kind != kindLibFunction) reportError("multiple definition", h->name);
    h->ident1 = record;
    record->name = h->name;
    record->position = positionOf(e.codeOffset);
  }
}

void importCodeOnlyModule(LoadedModule& module, const ModuleContents& c) {
  for (const ObjectEntry& e : c.objects) {
    if (e.methodCount == 0) continue;
    ObjectDef* o = newModuleObject(module, c, e, getHLN(c.name(e.name)));
    for (size_t i = 0; i < e.methods.size(); ++i) {
      const MethodEntry& me = e.methods[i];
      Procedure* p = newRecord<Procedure>();
      p->kind = kindMethod;
      if (me.name != 0) {
        p->name = getHLN(c.name(me.name))->name;
        p->object = o;
      }
      p->position = me.codeOffset == 0 ? 0 : codeState.codeOrigin + static_cast<int32_t>(me.codeOffset);
      o->methods[i] = p;
      enterRoutine(p);
    }
  }
  for (const ProcEntry& e : c.procs) {
    NamedLabel* l = newRecord<NamedLabel>();
    l->name = getHLN(c.name(e.name))->name;
    l->position = codeState.codeOrigin + static_cast<int32_t>(e.codeOffset);
    pushSymbol(module, l);
    enterRoutine(l);
  }
}

}  // namespace qel
