// writeModule: the image of a compiled module.
//
// In module mode the code generator leaves everything that only the
// program linking the module can resolve on lists beside the code: calls
// into used modules on those modules' symbols (never placed here), calls of
// run-time built-ins on the built-in records, named and private globals on
// their variables' VarRef lists, static-data references on dataRefList,
// absolute code addresses on relocList. The writer turns each list into its
// section, adds the exported declarations and the code, and lays the image
// out as the module format wants it: sections from the end of the header,
// the string section at the end of the room that the sizing reserved.
//
// Sizing first (the same sums as always, so that the string section lands
// where every earlier writer put it), then the sections in the fixed order;
// ModuleBuilder does the byte work.
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "modules/modules.h"
#include "parser/statement_records.h"
#include "runtime/builtin_tables.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr uint8_t kObjectElement = 255;
constexpr int32_t kPairKind = 14;

// The room every image has besides its entries: the header and the
// section headers with some slack.
constexpr uint32_t kFixedRoom = moduleHeaderSize + 300;

const char* hlnName(const HLN* h) { return h ? h->name : ""; }

// r is a record pointer or a RegionPtr to one.
template <typename RefPtr>
uint32_t countRefs(RefPtr r) {
  uint32_t n = 0;
  for (; r; r = r->next) ++n;
  return n;
}

template <typename RefPtr>
std::vector<uint32_t> refSites(RefPtr r) {
  std::vector<uint32_t> sites;
  for (; r; r = r->next) sites.push_back(static_cast<uint32_t>(r->site));
  return sites;
}

uint32_t countLocals(const Procedure* p) {
  uint32_t n = 0;
  for (const Variable* v = p->locals; v; v = v->nextLocal) ++n;
  return n;
}

const Procedure* asProcedure(const LabelRecord* r) { return static_cast<const Procedure*>(r); }

// Placed elsewhere: the program that links the module gives the global its
// data offset by name. Internal globals carry the mark too.
bool placedElsewhere(const Variable* v) { return v->exported != 0; }
bool isPrivateGlobal(const Variable* v) { return v->origin != originInternal && !placedElsewhere(v); }
bool travelsByName(const Variable* v) {
  return placedElsewhere(v) && (v->refs || v->origin == originOwn || v->origin == originLibraryBase);
}

const std::vector<BuiltinFunction*>& builtinTable() {
  return options.cpu == cpuPPC ? codeState.ppcBuiltinTable : codeState.m68kBuiltinTable;
}

// The name of a type's object: resolved, or still known by name only.
std::string typeObjectName(const TypeDesc& t) {
  if (t.object) return t.object->name;
  if (t.pendingObject) return t.pendingObject->name;
  return "";
}

std::vector<ModuleBuilder::Arg> argumentsOf(const Procedure* p) {
  std::vector<ModuleBuilder::Arg> args;
  for (uint32_t j = 0; j < p->argCount; ++j) {
    const Variable* v = p->args ? p->args[j] : nullptr;
    if (!v) {
      args.push_back({});
      continue;
    }
    args.push_back({hlnName(v->hln), v->init, v->argClass, v->argLoc});
  }
  return args;
}

// An object that the file must carry: an exported one, or a class that the
// program must complete though the module keeps it to itself: one that
// inherits from an object of another module (the program fills its
// inherited method slots and finds it by name), or the parent of a class
// that the file carries (the program links the two by name). Those travel
// marked private to the module, known to the linker only.
bool inheritsFromAModule(const ObjectDef* o) {
  int depth = 0;
  for (const ObjectDef* p = o->parent; p && depth < 1000; p = p->parent, ++depth)
    if (p->line <= 0) return true;
  return false;
}

bool objectWritten(const ObjectDef* o, int depth = 0) {
  if (o->exported) return true;
  if (o->methodCount == 0 || o->line <= 0 || depth > 1000) return false;
  if (inheritsFromAModule(o)) return true;
  for (const ObjectDef* c = parseState.objectList; c; c = c->nextObject)
    if (c->parent == o && c->methodCount != 0 && objectWritten(c, depth + 1)) return true;
  return false;
}

// ---------------------------------------------------------------- sizing

struct Sizing {
  uint32_t bytes = 0;  // S: the entries of every section
  // A global of this source has an initial value, which only the module's
  // initialisation routine gives it: a private one, or an exported one,
  // whose program gives it its place but not its value.
  bool ownInitValue = false;
};

Sizing sizeModule() {
  Sizing s;
  const bool varDebug = options.varDebug;
  for (const Define* d = parseState.exportedMacroList; d; d = d->nextExported) {
    uint32_t body = (static_cast<uint32_t>(d->bodyLength) + 1 + 3) & ~3u;
    s.bytes += 16 + body + ((d->flags & 1) ? 4u * d->argCount : 0);
  }
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc) {
    switch (r->subKind) {
      case 0: s.bytes += 12; break;
      case 3: s.bytes += 24; break;
      default: {
        const Procedure* p = asProcedure(r);
        s.bytes += 16 + 12u * p->argCount;
        if (varDebug) s.bytes += 24 * countLocals(p);
      }
    }
  }
  for (const ObjectDef* o = parseState.objectList; o; o = o->nextObject) {
    if (!objectWritten(o)) continue;
    s.bytes += 16;
    for (int32_t i = 0; i < o->memberCount; ++i)
      if (o->members[i] && !(o->members[i]->flags & typePrivate)) s.bytes += 16;
    if (o->methodCount) s.bytes += 16;
    for (int32_t i = 0; i < o->methodCount; ++i) {
      const Procedure* m = o->methods ? o->methods[i] : nullptr;
      s.bytes += 16 + 12u * (m ? m->argCount : 0);
    }
  }
  for (const Constant* c = parseState.exportedConstList; c; c = c->nextExported) s.bytes += 16;
  for (LoadedModule* m : moduleState.moduleList) {
    uint32_t symbols = 0;
    for (const Label* l = m->info.symbols; l; l = l->next)
      if (l->refs) symbols += 8 + 4 * countRefs(l->refs);
    if (!symbols) continue;
    m->info.referenced = -1;
    s.bytes += 12 + symbols;
  }
  for (const Variable* v = parseState.globalList; v; v = v->next) {
    if (isPrivateGlobal(v)) {
      s.bytes += 4 * (countRefs(v->refs) + 1);
      if (v->initKind) s.ownInitValue = true;
    } else if (travelsByName(v)) {
      s.bytes += 8 + 4 * countRefs(v->refs) + (v->type.esize >= 2 ? 16 : 0);
      if (v->initKind && v->origin == originOwn) s.ownInitValue = true;
    }
    if (varDebug) s.bytes += 24;
  }
  s.bytes += 4 * countRefs(codeState.dataRefList);
  for (const BuiltinFunction* f : builtinTable())
    if (f && f->refs) s.bytes += 8 + 4 * countRefs(f->refs);
  if (options.lineDebug) s.bytes += 8 * countRefs(codeState.lineDebugList);
  s.bytes += static_cast<uint32_t>(codeSize()) + static_cast<uint32_t>(parseState.dataBufSize);
  if (varDebug)
    for (const LabelRecord* r = parseState.methodList; r; r = r->nextProc) s.bytes += 24 * countLocals(asProcedure(r));
  s.bytes += 4 * static_cast<uint32_t>(codeState.relocCount);
  return s;
}

// ---------------------------------------------------------------- sections

void putProcs(ModuleBuilder& b) {
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc) {
    if (!r->exported) continue;
    const uint32_t position = static_cast<uint32_t>(r->position);
    switch (r->subKind) {
      case 0:
        b.addLabel(r->name.get(), position);
        break;
      case 3: {
        const DataLabel* d = static_cast<const DataLabel*>(r);
        b.addDataLabel(r->name.get(), position, d->dataSize, static_cast<uint8_t>(d->type.flags), d->type.esize,
                       d->type.esize == kObjectElement ? typeObjectName(d->type) : "");
        break;
      }
      default: {
        const Procedure* p = asProcedure(r);
        b.addProc(r->name.get(), position, argumentsOf(p), p->defaultCount, mret2return(p->returns));
      }
    }
  }
}

ModuleBuilder::Object objectEntry(const ObjectDef* o) {
  ModuleBuilder::Object e;
  e.name = o->name;
  e.size = static_cast<int16_t>(o->size);
  e.flags = static_cast<uint8_t>((o->classFlags & ~objectPrivateToModule) | (o->exported ? 0 : objectPrivateToModule));
  e.align = o->align;
  // Private members stay out of the file; the others keep their offsets.
  for (int32_t i = 0; i < o->memberCount; ++i) {
    const MemberDef* m = o->members[i];
    if (!m || (m->flags & typePrivate)) continue;
    ModuleBuilder::Member me;
    me.name = m->name ? m->name : "";
    me.offset = m->offset;
    me.type = m->size;
    me.elementType = m->esize;
    me.half = static_cast<uint16_t>(m->count);
    me.flags = m->flags;
    me.objectName = typeObjectName(*m);
    e.members.push_back(me);
  }
  if (o->methodCount == 0) return e;
  e.classHeader.methodTablePointer = o->vtableOffset;
  e.classHeader.endMethod = o->endSlot;
  e.classHeader.classTable = static_cast<uint32_t>(o->position);
  // A superclass of another module is named by its module's reference.
  if (o->parent && o->parent->line > 0) e.superName = o->parent->name;
  for (int32_t i = 0; i < o->methodCount; ++i) {
    const Procedure* p = o->methods ? o->methods[i] : nullptr;
    ModuleBuilder::Method me;
    if (p && p->exported && p->name) {
      me.name = p->name;
      me.codeOffset = static_cast<uint32_t>(p->position);
      me.flags = static_cast<uint8_t>(p->flags);
      me.defaultCount = p->defaultCount;
      me.returnKinds = mret2return(p->returns);
      me.selfReg = p->selfRegister;
      me.args = argumentsOf(p);
    }
    e.methods.push_back(me);
  }
  return e;
}

void putObjects(ModuleBuilder& b) {
  for (const ObjectDef* o = parseState.objectList; o; o = o->nextObject)
    if (objectWritten(o)) b.addObject(objectEntry(o));
}

void putMacros(ModuleBuilder& b) {
  for (const Define* d = parseState.exportedMacroList; d; d = d->nextExported) {
    std::vector<std::string> argNames;
    for (uint32_t j = 0; j < d->argCount; ++j)
      argNames.push_back(d->argNames && d->argNames[j] ? d->argNames[j] : "");
    std::string_view body = d->body ? std::string_view(d->body, static_cast<size_t>(d->bodyLength)) : "";
    b.addDefine(d->name, body, argNames, d->flags);
  }
}

void putConsts(ModuleBuilder& b) {
  // The list runs newest first; the file keeps declaration order.
  std::vector<const Constant*> consts;
  for (const Constant* c = parseState.exportedConstList; c; c = c->nextExported) consts.push_back(c);
  for (auto it = consts.rbegin(); it != consts.rend(); ++it) b.addConst((*it)->name, (*it)->value);
}

ModuleBuilder::RefSymbol refSymbol(const Label* l) {
  ModuleBuilder::RefSymbol sym;
  sym.name = labelName(l) ? labelName(l) : "";
  if (l->kind == kindObject) {
    sym.subKind = 2;
  } else {
    const LabelRecord* r = static_cast<const LabelRecord*>(l);
    sym.subKind = r->subKind;
    if (r->subKind == 1) sym.argCount = asProcedure(r)->argCount;
  }
  for (const LabelRef* ref = l->refs; ref; ref = ref->next) {
    const uint32_t kind = static_cast<uint32_t>(ref->type) << 24;
    // An object of this module that extends the symbol: named, not a site.
    if (ref->type == kObjectInheritRefType) {
      sym.refNames.resize(sym.refs.size());
      const char* child = static_cast<const ObjectInheritRef*>(ref)->childName;
      sym.refNames.push_back(child ? child : "---");
      sym.refs.push_back(kind);
      continue;
    }
    // The linker knows 32-bit, b/bl and mflr/addi/addis references to
    // another module; a 16-bit displacement could not reach it anyway.
    if (ref->type == refPcRel16 || ref->type == refPpcBc)
      reportError("16-bit PC-relative reference to a symbol of another module", sym.name.c_str());
    if (ref->type < refPcRel32 || ref->type > refPpcAddrPair) reportInternalError(" modref t", sym.name.c_str());
    sym.refs.push_back(kind | (static_cast<uint32_t>(ref->site) & 0xFFFFFF));
  }
  return sym;
}

void putModuleRefs(ModuleBuilder& b) {
  for (const LoadedModule* m : moduleState.moduleList) {
    if (m->info.referenced != -1) continue;
    bool relative = m->info.relativeName != nullptr;
    std::string path = relative ? m->info.relativeName : std::string(m->path, static_cast<size_t>(m->pathLength));
    std::vector<ModuleBuilder::RefSymbol> symbols;
    for (const Label* l = m->info.symbols; l; l = l->next)
      if (l->refs) symbols.push_back(refSymbol(l));
    b.addModuleRef(path, relative, symbols);
  }
}

VarDebugEntry varDebugRecord(const Variable* v, uint8_t kind) {
  VarDebugEntry e;
  e.kind = kind;
  e.size = v->type.size;
  e.elementType = v->type.esize;
  if (v->operandKind == codeState.kindDREG) {
    e.reg = static_cast<uint8_t>(v->operand);
    e.offset = -1;
  } else {
    e.reg = v->baseRegister;
    e.offset = v->offset;
  }
  e.flags = v->type.flags;
  return e;
}

void putLocalsDebug(ModuleBuilder& b, const Procedure* p, const std::string& object) {
  for (const Variable* v = p->locals; v; v = v->nextLocal)
    b.addVarDebug(varDebugRecord(v, 4), hlnName(v->hln), p->name ? p->name.get() : "", object, typeObjectName(v->type));
}

void putVarDebug(ModuleBuilder& b) {
  b.reserveSection(SectionId::VarDebug);
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc)
    if (r->subKind == 1) putLocalsDebug(b, asProcedure(r), "");
  for (const LabelRecord* r = parseState.methodList; r; r = r->nextProc) {
    const Procedure* p = asProcedure(r);
    putLocalsDebug(b, p, p->object ? p->object->name : "");
  }
  for (const Variable* v = parseState.globalList; v; v = v->next) {
    if (v->weight == 0) continue;
    uint8_t kind = placedElsewhere(v) ? 2 : v->origin == originInternal ? 0 : 1;
    b.addVarDebug(varDebugRecord(v, kind), hlnName(v->hln), "", "", typeObjectName(v->type));
  }
}

// The private globals: each reference's field in the code gets the
// global's offset inside the module's globals, before the code is copied.
void putGlobals(ModuleBuilder& b) {
  for (const Variable* v = parseState.globalList; v; v = v->next) {
    if (!isPrivateGlobal(v)) continue;
    for (const VarRef* r = v->refs; r; r = r->next) putBe16(codeAt(r->site, 2), static_cast<uint16_t>(v->offset));
    b.addGlobal(v->type.size, refSites(v->refs));
  }
}

void putCodeAndData(ModuleBuilder& b) {
  b.code.assign(codeState.codeBuf, codeState.codeBuf + codeSize());
  const size_t longs = static_cast<size_t>(parseState.dataBufSize) / 4;
  const std::vector<uint8_t>& data = codeState.dataBuf;
  for (size_t i = 0; i < longs; ++i)
    b.addGlobInit(4 * i + 4 <= data.size() ? getBe32(data.data() + 4 * i) : 0);
}

void putLineDebug(ModuleBuilder& b) {
  if (!options.lineDebug) return;
  std::vector<const LineDebugEntry*> lines;
  for (const LineDebugEntry* e = codeState.lineDebugList; e; e = e->next) lines.push_back(e);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    b.addLineDebug(static_cast<uint32_t>((*it)->line), static_cast<uint32_t>((*it)->offset));
}

void putBuiltinRefs(ModuleBuilder& b) {
  const std::vector<BuiltinFunction*>& table = builtinTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] && table[i]->refs) b.addBuiltinRef(static_cast<uint32_t>(i), refSites(table[i]->refs));
}

void putGlobalRefs(ModuleBuilder& b) {
  for (const Variable* v = parseState.globalList; v; v = v->next)
    if (travelsByName(v))
      b.addGlobalRef(hlnName(v->hln), v->type.size, static_cast<uint8_t>(v->type.flags), refSites(v->refs));
}

void putGlobalTypes(ModuleBuilder& b) {
  for (const Variable* v = parseState.globalList; v; v = v->next)
    if (travelsByName(v) && v->type.esize >= 2)
      b.addGlobalType(hlnName(v->hln), v->type.esize, v->type.esize == kObjectElement ? typeObjectName(v->type) : "");
}

}  // namespace

uint8_t mret2return(const mret& returns) {
  static const char* const bad[4] = {"mret2return 0 t=?", "mret2return 1 t=?", "mret2return 2 t=?",
                                     "mret2return 3 t=?"};
  std::array<ReturnKind, 4> kinds{};
  for (int i = 0; i < 4; ++i) {
    const int32_t k = returns.kinds[i];
    if (k == codeState.kindDREG)
      kinds[i] = ReturnKind::Integer;
    else if (k == codeState.kindFREG)
      kinds[i] = ReturnKind::Float;
    else if (k == codeState.kindVREG)
      kinds[i] = ReturnKind::Vector;
    else if (k == kPairKind)
      kinds[i] = ReturnKind::Pair;
    else
      reportInternalError(bad[i]);
  }
  return packReturnKinds(kinds);
}

std::vector<uint8_t> writeModule() {
  const Sizing sizing = sizeModule();
  ModuleBuilder b;
  b.stringsAt = kFixedRoom + sizing.bytes;
  b.stringCapacity = 2 * static_cast<uint32_t>(identTable.identTextSize) + 1000;
  b.headerSize = static_cast<int16_t>(moduleHeaderSize);
  b.formatVersion = 1;
  b.osVersion = static_cast<int16_t>(options.osVersion);
  b.cpu = static_cast<int16_t>(options.cpu);
  b.target = options.target;

  putProcs(b);
  putObjects(b);
  putMacros(b);
  putConsts(b);
  putModuleRefs(b);
  if (options.varDebug) putVarDebug(b);
  putGlobals(b);
  putCodeAndData(b);
  putLineDebug(b);
  for (const DataRef* d = codeState.dataRefList; d; d = d->next) b.addDataRef(static_cast<uint32_t>(d->site));
  putBuiltinRefs(b);
  putGlobalRefs(b);
  for (const RelocEntry* r = codeState.relocList; r; r = r->next) b.addReloc32(static_cast<uint32_t>(r->offset));
  if (codeState.globalArrayBytes > 0 || sizing.ownInitValue) {
    const Label* init = codeState.moduleInitLabel;
    b.setInitCode(static_cast<uint32_t>(codeState.globalArrayBytes) / 4,
                  init ? static_cast<uint32_t>(init->position) : 0);
  }
  putGlobalTypes(b);
  return b.build();
}

}  // namespace qel
