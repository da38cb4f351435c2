// The linker: every loaded module's code becomes part of the program's one
// code image, in load order, behind the entry jump. A module's code never
// moves into the code buffer; it stays in the run's private copy of the
// image and is patched there, so that it is right at its final code offset
// (its code base B):
//
//   run-time calls      the function is placed at the start of the main code
//                       buffer (once) and the call gets its displacement
//   other modules       each reference to a symbol of a module it uses, by
//                       kind: 32-bit PC-relative field, b/bl, absolute word
//                       with a relocation, PowerPC code pair after bl .+4,
//                       or a superclass link
//   globals             16-bit data offsets: of a named global, or of the
//                       module's own globals (G added)
//   static data         the data displacement D added (68k: a 32-bit field,
//                       PowerPC: an addi/addis pair)
//   absolute addresses  B added and a relocation of the program
//
// Every field is checked against the module's code before it is touched:
// a damaged module is "FORM" with its path, never a write outside its code.
// The module's own CPU decides how its fields are patched, not the target's.
//
// The startup module is linked differently: its code is copied into the
// main code buffer at the current position, its run-time calls wait on the
// functions' pending references, and its labels become first meanings.
#include <cstdio>
#include <cstring>

#include "codegen/code_buffer.h"
#include "link/link.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

// The code of one module as the linker patches it: its bytes inside the
// image, the code base and what a bad offset is reported with.
struct ModuleCode {
  uint8_t* bytes;
  uint32_t size;
  int32_t base;
  const char* path;

  // `width` bytes at code offset `off`, inside the code or "FORM".
  uint8_t* field(uint32_t off, uint32_t width) const {
    if (uint64_t{off} + width > size) Throw(makeId("FORM"), path);
    return bytes + off;
  }
  int32_t codeOffsetOf(uint32_t off) const { return base + static_cast<int32_t>(off); }
};

constexpr int32_t kRuntimeVariableBytes = 512;

// A global that a reference names: its variable, whose data offset the
// field receives. A name that means something else is a collision of the
// program with the module, never a record to read an offset from.
const Variable* namedGlobal(std::string_view name) {
  HLN* h = getHLN(name);
  if (!h->ident1) reportInternalError("linkmodules global not allocated", h->name);
  if (h->ident1->kind != kindVariable) reportError("symbol collision", h->name);
  return static_cast<const Variable*>(h->ident1);
}

void patchGlobalRefs(const ModuleCode& k, const ModuleContents& c) {
  for (const GlobalRefEntry& e : c.globalRefs) {
    const Variable* v = namedGlobal(c.name(e.name));
    for (uint32_t off : e.sites) putBe16(k.field(off, 2), static_cast<uint16_t>(v->offset));
  }
}

void patchBuiltinRefs(const ModuleCode& k, const ModuleContents& c) {
  const SectionHeader& s = c.section(SectionId::BuiltinRefs);
  if (!s.present() || s.word2 > 1) return;
  bool isPPC = s.word2 == 1;
  for (const BuiltinRefEntry& e : c.builtinRefs) {
    int32_t p = putInternalFunc(e.index, isPPC);
    for (uint32_t off : e.sites) {
      uint8_t* word = k.field(off, 4);
      int32_t d = p - k.codeOffsetOf(off);
      if (isPPC)
        orBranchDisp(word, d);
      else
        putBe32(word, static_cast<uint32_t>(d));
    }
  }
}

// The object record of a module's own symbol chain that a superclass link
// names. Objects and procedures have separate names, so only objects count.
ObjectDef* moduleObject(const LoadedModule& module, std::string_view name) {
  for (Label* l = module.info.symbols; l; l = l->next)
    if (l->kind == kindObject && static_cast<ObjectDef*>(l)->name == name) return static_cast<ObjectDef*>(l);
  std::string text(name);
  reportError("unknown symbol", text.c_str());
}

void patchModuleRefs(LoadedModule& module, const ModuleCode& k, const ModuleContents& c) {
  if (c.moduleRefs.empty()) return;
  if (module.moduleRefCount != c.moduleRefs.size() || !module.moduleRefs)
    reportInternalError("linkmodules module references not loaded", module.path);
  for (size_t i = 0; i < c.moduleRefs.size(); ++i) {
    const LoadedModule& used = *module.moduleRefs[i];
    for (const ModuleRefSymbol& sym : c.moduleRefs[i].symbols) {
      std::string_view name = c.name(sym.name);
      Label* s = nullptr;
      for (uint32_t ref : sym.refs) {
        uint32_t kind = ref >> 24, off = ref & 0xFFFFFF;
        if (kind == 4) {
          // The named object of this module inherits the symbol.
          moduleObject(module, c.name(off))->parent = moduleObject(used, name);
          continue;
        }
        if (!s) s = findModuleSymbol(used, name);
        int32_t p = s->position;
        int32_t d = p - k.codeOffsetOf(off);
        switch (kind) {
          case 0: putBe32(k.field(off, 4), static_cast<uint32_t>(d)); break;
          case 1: orBranchDisp(k.field(off, 4), d); break;
          case 2:
            putBe32(k.field(off, 4), static_cast<uint32_t>(p));
            addReloc(k.codeOffsetOf(off));
            break;
          case 3: setHaLo(k.field(off, 12), static_cast<uint32_t>(d)); break;
          default: reportInternalError(" modref t");
        }
      }
    }
  }
}

void patchOwnGlobals(const ModuleCode& k, const ModuleContents& c, int32_t g) {
  for (const GlobalEntry& e : c.globals)
    for (uint32_t off : e.sites) {
      uint8_t* f = k.field(off, 2);
      putBe16(f, static_cast<uint16_t>(getBe16(f) + static_cast<uint32_t>(g)));
    }
}

void patchDataRefs(const ModuleCode& k, const ModuleContents& c, int32_t d) {
  for (uint32_t off : c.dataRefs) {
    if (c.cpu == cpu68k) {
      uint8_t* f = k.field(off, 4);
      putBe32(f, getBe32(f) + static_cast<uint32_t>(d));
    } else {
      relocHaLo(k.field(off, 8), d);
    }
  }
}

void patchReloc32(const ModuleCode& k, const ModuleContents& c) {
  for (uint32_t off : c.reloc32) {
    uint8_t* f = k.field(off, 4);
    putBe32(f, getBe32(f) + static_cast<uint32_t>(k.base));
    addReloc(k.codeOffsetOf(off));
  }
}

// Line and variable debug data live in the image's sections, which the
// writers copy as they are: the code offsets become program offsets, the
// globals' offsets final.
void patchLineDebug(LoadedModule& m, const ModuleContents& c, int32_t b) {
  const SectionHeader& s = c.section(SectionId::LineDebug);
  if (!s.present()) return;
  for (uint32_t i = 0; i < s.count; ++i) {
    uint8_t* f = m.bytes + s.entries() + 8 * i + 4;
    putBe32(f, getBe32(f) + static_cast<uint32_t>(b));
  }
}

void patchVarDebug(LoadedModule& m, const ModuleContents& c, int32_t g) {
  const SectionHeader& s = c.section(SectionId::VarDebug);
  if (!s.present()) return;
  for (uint32_t i = 0; i < s.count; ++i) {
    uint8_t* r = m.bytes + s.entries() + 24 * i;
    uint8_t kind = r[12];
    if (kind == 1) {
      putBe16(r + 16, static_cast<uint16_t>(getBe16(r + 16) + static_cast<uint32_t>(g)));
      r[12] = 3;
    } else if (kind == 2) {
      putBe16(r + 16, static_cast<uint16_t>(namedGlobal(c.name(getBe32(r)))->offset));
      r[12] = 3;
    }
  }
}

void linkInitCode(LoadedModule& m, const ModuleContents& c, int32_t b) {
  const SectionHeader& s = c.section(SectionId::InitCode);
  if (!s.present() || c.headerSize < static_cast<int16_t>(moduleHeaderSize)) return;
  uint8_t* f = m.bytes + s.offset + 8;
  putBe32(f, getBe32(f) + static_cast<uint32_t>(b));
  codeState.globalArrayBytes += static_cast<int32_t>(4 * s.count);
}

// Every superclass that a module declares for its own objects.
void linkObjects(const LoadedModule& m, const ModuleContents& c) {
  for (const ObjectEntry& e : c.objects) {
    if (e.methodCount == 0 || e.classHeader.superName == 0) continue;
    moduleObject(m, c.name(e.name))->parent = moduleObject(m, c.name(e.classHeader.superName));
  }
}

void linkModule(LoadedModule& m) {
  ModuleContents c = decodeLoadedModule(m);
  ModuleCode k{m.bytes + c.codeAt, c.codeBytes, m.codeBase, m.path};
  int32_t g = c.section(SectionId::Globals).present() ? m.globalsBase : 0;
  int32_t d = m.staticDataBase -
              (moduleState.staticDataBase + parseState.dataBufSize + kRuntimeVariableBytes);
  patchBuiltinRefs(k, c);
  patchModuleRefs(m, k, c);
  patchGlobalRefs(k, c);
  patchOwnGlobals(k, c, g);
  // A reference into static data that the module does not have would
  // keep a meaningless value: the module is damaged.
  if (!c.dataRefs.empty() && !c.section(SectionId::GlobInit).present()) Throw(makeId("FORM"), m.path);
  patchDataRefs(k, c, d);
  patchReloc32(k, c);
  if (options.lineDebug) patchLineDebug(m, c, m.codeBase);
  if (options.varDebug) patchVarDebug(m, c, g);
  linkObjects(m, c);
  linkInitCode(m, c, m.codeBase);
  // From here the image's line data and initialisation offset are program
  // code offsets; a later decode checks them as such.
  m.linked = true;
}

}  // namespace

uint32_t relocHaLo(uint8_t* site, int32_t delta) {
  uint32_t v = (uint32_t{getBe16(site + 6)} << 16) | getBe16(site + 2);
  v += static_cast<uint32_t>(delta);
  putBe16(site + 2, v & 0xFFFF);
  putBe16(site + 6, ((v >> 16) + ((v >> 15) & 1)) & 0xFFFF);
  return v;
}

void setHaLo(uint8_t* site, uint32_t value) {
  putBe16(site + 6, value & 0xFFFF);
  putBe16(site + 10, ((value >> 16) + ((value >> 15) & 1)) & 0xFFFF);
}

Label* findModuleSymbol(const LoadedModule& module, std::string_view name) {
  for (Label* l = module.info.symbols; l; l = l->next) {
    const char* n = labelName(l);
    if (n && name == n) return l;
  }
  std::string text(name);
  reportError("unknown symbol", text.c_str());
}

void linkModules() {
  std::vector<LoadedModule*>& list = moduleState.moduleList;
  // A module without code leaves the list; its declarations stay.
  std::erase_if(list, [](const LoadedModule* m) { return !m->hasCode; });
  for (LoadedModule* m : list) linkModule(*m);
}

std::vector<uint8_t> linkStartupModule(const std::string& path) {
  std::vector<uint8_t> image = fetchModule(path);
  ModuleContents c = decodeModuleImage(image, path);
  if (!c.hasCode()) Throw(makeId("FORM"), path);
  std::vector<uint8_t> code(image.begin() + c.codeAt, image.begin() + c.codeAt + c.codeBytes);
  int32_t o = codeOffset();
  ModuleCode k{code.data(), static_cast<uint32_t>(code.size()), o, nullptr};
  std::string pathText = path;
  k.path = pathText.c_str();

  for (uint32_t off : c.reloc32) {
    uint8_t* f = k.field(off, 4);
    putBe32(f, getBe32(f) + static_cast<uint32_t>(o));
    addReloc(k.codeOffsetOf(off));
  }

  // The startup's run-time calls wait on the functions' pending references;
  // placeInternalFuncs places the functions behind the main code.
  const SectionHeader& br = c.section(SectionId::BuiltinRefs);
  if (br.present()) {
    std::vector<BuiltinFunction*>& table = br.word2 == 0 ? codeState.m68kBuiltinTable : codeState.ppcBuiltinTable;
    for (const BuiltinRefEntry& e : c.builtinRefs) {
      if (e.index >= table.size() || !table[e.index]) Throw(makeId("FORM"), path);
      for (uint32_t off : e.sites) {
        k.field(off, 4);
        addLabelRef(table[e.index], k.codeOffsetOf(off), refPcRel32);
      }
    }
  }

  for (const ProcEntry& e : c.procs) {
    NamedLabel* l = newRecord<NamedLabel>();
    l->subKind = 0;
    HLN* h = getHLN(c.name(e.name));
    l->name = h->name;
    l->position = k.codeOffsetOf(e.codeOffset);
    l->next = codeState.labelList;
    codeState.labelList = l;
    h->ident1 = l;
  }

  patchGlobalRefs(k, c);
  return code;
}

}  // namespace qel
