// LINEDEBUG and VARDEBUG data for a debugger: "LDBG" and "VDBG" chunks.
//
//   LDBG: "LDBG", E entries, L name longwords, the name (NUL, zero-padded
//         to 4L bytes), E × {u32 source line, u32 code offset}
//   VDBG: "VDBG", N name longwords, S string longwords, R records, 0, the
//         name (4N bytes), the string table (4S bytes), R 24-byte records
//
// A name of n characters takes (n + 4) / 4 longwords, so there is always at
// least one NUL. A sequence is one chunk per module that has the section,
// in moduleList order, one for the main source and a zero longword. Module
// data is copied as the linker left it (its offsets final); the main data
// comes from lineDebugList and from the procedure, method and global lists.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "codegen/code_buffer.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr uint32_t kLdbg = 0x4C444247;  // "LDBG"
constexpr uint32_t kVdbg = 0x56444247;  // "VDBG"
constexpr size_t kLineChunkNameCapacity = 500;
constexpr size_t kVarChunkNameCapacity = 300;
constexpr uint8_t kOperandVar = 6, kOperandVar64 = 11;

uint32_t nameLongs(std::string_view name) { return static_cast<uint32_t>((name.size() + 4) / 4); }

void putName(ByteWriter& out, std::string_view name) {
  out.text(name);
  out.zeros(size_t{4} * nameLongs(name) - name.size());
}

void putLineChunk(ByteWriter& out, std::string_view name, uint32_t entries) {
  out.u32(kLdbg);
  out.u32(entries);
  out.u32(nameLongs(name));
  putName(out, name);
}

void putVarChunk(ByteWriter& out, std::string_view name, uint32_t stringLongs, uint32_t records) {
  out.u32(kVdbg);
  out.u32(nameLongs(name));
  out.u32(stringLongs);
  out.u32(records);
  out.u32(0);
  putName(out, name);
}

std::string_view varName(const Variable& v) { return v.hln ? std::string_view(v.hln->name) : std::string_view(); }

size_t objectNameBytes(const Variable& v) {
  return v.type.object && v.type.object->name ? std::strlen(v.type.object->name) + 1 : 0;
}

size_t textLength(const char* s) { return s ? std::strlen(s) : 0; }

bool isProcedure(const LabelRecord* r) { return r->subKind == 1; }

// Locals and arguments of a procedure or method: 24 bytes of record and
// their names each.
void sizeLocals(const Procedure* p, uint32_t& size, uint32_t& strings) {
  for (const Variable* v = p->locals; v; v = v->nextLocal) {
    size += 24;
    strings += static_cast<uint32_t>(varName(*v).size() + 1 + objectNameBytes(*v));
  }
}

bool inRegister(const Variable& v) {
  const CodeState& cs = codeState;
  int32_t k = v.operandKind;
  if (k == 0 || k == kOperandVar || k == kOperandVar64) return false;
  return k == cs.kindDREG || k == cs.kindAREG || k == cs.kindFREG || k == cs.kindVREG;
}

uint32_t enter(StringTable& table, const char* name) {
  return addToStringTable(table, name ? std::string_view(name) : std::string_view(), true);
}

}  // namespace

int32_t reverseLineList() {
  LineDebugEntry* reversed = nullptr;
  int32_t n = 0;
  for (LineDebugEntry* e = codeState.lineDebugList; e;) {
    LineDebugEntry* next = e->next;
    e->next = reversed;
    reversed = e;
    e = next;
    ++n;
  }
  codeState.lineDebugList = reversed;
  return n;
}

void writeLineDebug(ByteWriter& out) {
  for (const LoadedModule* m : moduleState.moduleList) {
    LinkedSection lines = linkedSection(*m, SectionId::LineDebug, 8);
    if (!lines.present || !linkedSection(*m, SectionId::Code, 4).present) continue;
    putLineChunk(out, moduleChunkName(*m, kLineChunkNameCapacity), lines.count);
    out.bytes(lines.entries, lines.bytes);
  }
  uint32_t entries = 0;
  for (const LineDebugEntry* e = codeState.lineDebugList; e; e = e->next) ++entries;
  putLineChunk(out, names.sourceName, entries);
  for (const LineDebugEntry* e = codeState.lineDebugList; e; e = e->next) {
    out.u32(static_cast<uint32_t>(e->line));
    out.u32(static_cast<uint32_t>(e->offset));
  }
  out.u32(0);
}

VarDebugSize varDebugSize() {
  uint32_t size = 0, strings = 0;
  for (const LoadedModule* m : moduleState.moduleList) {
    LinkedSection vars = linkedSection(*m, SectionId::VarDebug, 24);
    if (!vars.present || !linkedSection(*m, SectionId::Code, 4).present) continue;
    std::string name = moduleChunkName(*m, kVarChunkNameCapacity);
    size = static_cast<uint32_t>(roundUp4(size + 20 + name.size()));
    size += static_cast<uint32_t>(roundUp4(linkedSection(*m, SectionId::Strings, 1).bytes)) + 24 * vars.count;
  }
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc) {
    if (!isProcedure(r)) continue;
    strings += static_cast<uint32_t>(textLength(r->name) + 1);
    sizeLocals(static_cast<const Procedure*>(r), size, strings);
  }
  for (const Variable* v = parseState.globalList; v; v = v->next) {
    size += 24;
    strings += static_cast<uint32_t>(varName(*v).size() + 1 + objectNameBytes(*v));
  }
  for (const LabelRecord* r = parseState.methodList; r; r = r->nextProc) {
    const Procedure* p = static_cast<const Procedure*>(r);
    const char* object = p->object && p->object->name ? p->object->name : "";
    strings += static_cast<uint32_t>(textLength(p->name) + std::strlen(object) + 2);
    sizeLocals(p, size, strings);
  }
  size += static_cast<uint32_t>(identTable.identTextSize);
  return {static_cast<uint32_t>(roundUp4(size)), static_cast<uint32_t>(roundUp4(strings))};
}

void putVarDebugEntry(ByteWriter& out, StringTable& table, const Variable& var, uint32_t owner, uint8_t kind,
                      uint32_t objectName) {
  out.u32(addToStringTable(table, varName(var), true));
  out.u32(owner);
  out.u32(objectName);
  out.u8(kind);
  out.u8(var.type.size);
  out.u8(var.type.esize);
  if (inRegister(var)) {
    out.u8(static_cast<uint32_t>(var.operand));
    out.u16(0xFFFF);
  } else {
    out.u8(var.baseRegister);
    out.u16(static_cast<uint16_t>(var.offset));
  }
  out.u16(var.type.flags);
  const ObjectDef* type = var.type.object;
  out.u32(type && type->name ? enter(table, type->name) : 0);
}

void writeVarDebug(ByteWriter& out, uint32_t stringBytes) {
  for (const LoadedModule* m : moduleState.moduleList) {
    LinkedSection vars = linkedSection(*m, SectionId::VarDebug, 24);
    if (!vars.present || !linkedSection(*m, SectionId::Code, 4).present) continue;
    LinkedSection strings = linkedSection(*m, SectionId::Strings, 1);
    // The text is copied whole: a string table whose length is no multiple
    // of 4 gets zero bytes rather than losing its last name.
    uint32_t stringLongs = static_cast<uint32_t>(roundUp4(strings.bytes) / 4);
    putVarChunk(out, moduleChunkName(*m, kVarChunkNameCapacity), stringLongs, vars.count);
    if (strings.bytes) out.bytes(strings.entries, strings.bytes);
    out.zeros(size_t{4} * stringLongs - strings.bytes);
    out.bytes(vars.entries, vars.bytes);
  }

  StringTable table;
  ByteWriter records;
  uint32_t count = 0;
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc) {
    if (!isProcedure(r)) continue;
    const Procedure* p = static_cast<const Procedure*>(r);
    uint32_t owner = enter(table, p->name);
    for (const Variable* v = p->locals; v; v = v->nextLocal, ++count) putVarDebugEntry(records, table, *v, owner, 4, 0);
  }
  for (const LabelRecord* r = parseState.methodList; r; r = r->nextProc) {
    const Procedure* p = static_cast<const Procedure*>(r);
    uint32_t object = p->object && p->object->name ? enter(table, p->object->name) : 0;
    uint32_t owner = enter(table, p->name);
    for (const Variable* v = p->locals; v; v = v->nextLocal, ++count)
      putVarDebugEntry(records, table, *v, owner, 4, object);
  }
  for (const Variable* v = parseState.globalList; v; v = v->next) {
    if (v->useCount == 0 || v->kind != kindVariable) continue;
    putVarDebugEntry(records, table, *v, 0, v->origin == originInternal ? 0 : 3, 0);
    ++count;
  }
  // The estimate counts every name once per use, so shared names leave
  // zero bytes behind the table; it never falls short of it.
  uint32_t tableBytes = static_cast<uint32_t>(std::max(roundUp4(stringBytes), roundUp4(table.used)));
  putVarChunk(out, names.sourceName, tableBytes / 4, count);
  if (table.used) out.bytes(table.buffer.data(), table.used);
  out.zeros(tableBytes - table.used);
  out.bytes(records.data);
  out.u32(0);
}

}  // namespace qel
