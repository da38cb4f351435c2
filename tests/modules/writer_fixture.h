// Declaration records as parsing and code generation leave them, for the
// module writer's tests: each helper makes one record and links it into the
// list the writer walks, so a test reads like the source it stands for.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "modules/loading_fixture.h"
#include "parser/records.h"

namespace qeltest {

class WriterTest : public LoadingTest {
 protected:
  using Kinds = std::array<int32_t, 4>;
  static constexpr Kinds kIntegers = {kTestDREG, kTestDREG, kTestDREG, kTestDREG};

  static const char* name(const char* text) { return qel::getHLN(text)->name; }

  static qel::Variable* arg(const char* argName, int32_t defaultValue = 0, uint8_t locKind = 0, int16_t loc = 0) {
    qel::Variable* v = qel::newRecord<qel::Variable>();
    v->hln = qel::getHLN(argName);
    v->isLocal = 1;
    v->init = defaultValue;
    v->argClass = locKind;
    v->argLoc = loc;
    v->type.size = 4;
    return v;
  }

  static void setArgs(qel::Procedure* p, const std::vector<qel::Variable*>& args, uint8_t defaults) {
    p->argCount = static_cast<uint8_t>(args.size());
    p->defaultCount = defaults;
    p->args = qel::newTable<qel::Variable*>(args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) {
      p->args[i] = args[i];
      args[i]->nextLocal = p->locals;
      p->locals = args[i];
    }
  }

  // PROC procName(args) on procList; exported as EXPORT would mark it.
  static qel::Procedure* proc(const char* procName, const std::vector<qel::Variable*>& args = {},
                              uint8_t defaults = 0, bool exported = true, int32_t position = 0,
                              const Kinds& kinds = kIntegers) {
    qel::Procedure* p = qel::newRecord<qel::Procedure>();
    p->subKind = 1;
    p->name = name(procName);
    p->exported = exported ? 1 : 0;
    p->position = position;
    setArgs(p, args, defaults);
    for (int i = 0; i < 4; ++i) p->returns.kinds[i] = kinds[static_cast<size_t>(i)];
    qel::getHLN(procName)->ident1 = p;
    p->nextProc = qel::parseState.procList;
    qel::parseState.procList = p;
    return p;
  }

  static qel::NamedLabel* label(const char* labelName, int32_t position, bool exported = true) {
    qel::NamedLabel* l = qel::newRecord<qel::NamedLabel>();
    l->name = name(labelName);
    l->exported = exported ? 1 : 0;
    l->position = position;
    l->nextProc = qel::parseState.procList;
    qel::parseState.procList = l;
    return l;
  }

  static qel::DataLabel* dataLabel(const char* labelName, int32_t position, uint32_t bytes, uint8_t esize,
                                   qel::ObjectDef* object = nullptr) {
    qel::DataLabel* d = qel::newRecord<qel::DataLabel>();
    d->subKind = 3;
    d->name = name(labelName);
    d->exported = 1;
    d->position = position;
    d->dataSize = bytes;
    d->type.esize = esize;
    d->type.object = object;
    d->nextProc = qel::parseState.procList;
    qel::parseState.procList = d;
    return d;
  }

  static qel::Constant* constant(const char* constName, int32_t value) {
    qel::Constant* c = qel::newRecord<qel::Constant>();
    c->name = name(constName);
    c->value = value;
    c->nextExported = qel::parseState.exportedConstList;
    qel::parseState.exportedConstList = c;
    return c;
  }

  // A #define (or, with macro, a MACRO) on the export list.
  static qel::Define* define(const char* defName, const char* body, const std::vector<const char*>& args = {},
                             bool macro = false) {
    qel::Define* d = macro ? qel::newRecord<qel::Macro>() : qel::newRecord<qel::Define>();
    d->name = name(defName);
    d->body = body;
    d->bodyLength = static_cast<int32_t>(std::char_traits<char>::length(body));
    d->argCount = static_cast<uint8_t>(args.size());
    d->flags = macro ? 2 : args.empty() ? 0 : 1;
    d->argNames = qel::newTable<const char*>(args.size() + 1);
    for (size_t i = 0; i < args.size(); ++i) d->argNames[i] = name(args[i]);
    d->nextExported = qel::parseState.exportedMacroList;
    qel::parseState.exportedMacroList = d;
    return d;
  }

  struct MemberSpec {
    const char* name;
    int16_t offset;
    uint8_t size;
    uint16_t flags = 0;
    qel::ObjectDef* object = nullptr;
  };

  // OBJECT objName with its members, declared on line 1 of the source.
  static qel::ObjectDef* object(const char* objName, int32_t size, const std::vector<MemberSpec>& members,
                                bool exported = true) {
    qel::ObjectDef* o = qel::newRecord<qel::ObjectDef>();
    o->name = name(objName);
    o->exported = exported ? 1 : 0;
    o->size = size;
    o->align = 4;
    o->line = 1;
    o->endSlot = -1;
    o->vtableOffset = -4;
    o->memberCount = static_cast<int16_t>(members.size());
    o->members = qel::newTable<qel::MemberDef*>(members.size() + 1);
    for (size_t i = 0; i < members.size(); ++i) {
      qel::MemberDef* m = qel::newRecord<qel::MemberDef>();
      m->name = name(members[i].name);
      m->offset = members[i].offset;
      m->size = members[i].size;
      m->esize = members[i].object ? 255 : 1;
      m->object = members[i].object;
      m->flags = members[i].flags;
      o->members[i] = m;
    }
    qel::getHLN(objName)->ident2 = o;
    o->nextObject = qel::parseState.objectList;
    qel::parseState.objectList = o;
    return o;
  }

  // The object's method table, slot by slot (null: an empty slot); the
  // methods go on methodList.
  static void methods(qel::ObjectDef* o, int32_t classTable, const std::vector<qel::Procedure*>& slots) {
    o->position = classTable;
    o->methodCount = static_cast<int16_t>(slots.size());
    o->methods = qel::newTable<qel::Procedure*>(slots.size() + 1);
    for (size_t i = 0; i < slots.size(); ++i) o->methods[i] = slots[i];
  }

  static qel::Procedure* method(qel::ObjectDef* o, const char* methodName, int32_t position,
                                const std::vector<qel::Variable*>& args = {}, uint8_t defaults = 0) {
    qel::Procedure* p = qel::newRecord<qel::Procedure>();
    p->kind = qel::kindMethod;
    p->name = name(methodName);
    p->exported = 0xff;
    p->object = o;
    p->position = position;
    p->selfRegister = 12;
    setArgs(p, args, defaults);
    for (int i = 0; i < 4; ++i) p->returns.kinds[i] = kTestDREG;
    p->nextProc = qel::parseState.methodList;
    qel::parseState.methodList = p;
    return p;
  }

  // A global on globalList as DEF (or a module, a library or the target)
  // declares it; exported marks it as placed elsewhere.
  static qel::Variable* global(const char* varName, uint8_t origin, uint8_t exported, int16_t offset = 0,
                               const std::vector<int32_t>& sites = {}) {
    qel::Variable* v = qel::newRecord<qel::Variable>();
    v->hln = qel::getHLN(varName);
    v->hln->ident1 = v;
    v->origin = origin;
    v->exported = exported;
    v->offset = offset;
    v->type.size = 4;
    v->type.esize = 1;
    v->operandKind = 6;
    v->operand = reinterpret_cast<intptr_t>(v);
    v->baseRegister = 12;
    v->moduleGlobal = 1;
    for (auto it = sites.rbegin(); it != sites.rend(); ++it) qel::addVarRef(v, *it);
    v->next = qel::parseState.globalList;
    qel::parseState.globalList = v;
    return v;
  }

  // A code buffer holding `longs` longwords counting up from 0x11110000,
  // the last of them the end word.
  static void code(size_t longs) {
    qel::allocateCodeBuffer(4 * longs + 64);
    for (size_t i = 0; i + 1 < longs; ++i) qel::emitWord(0x11110000u + static_cast<uint32_t>(i));
    qel::emitWord(0xFF020301u);
  }

  // The image written and checked; it also lies in dir/fileName.m for a
  // later load. The fixture keeps it until the next write.
  const std::vector<uint8_t>& writeAndCheck(const std::string& fileName = "w") {
    kept_ = qel::writeModule();
    qel::setModuleChecksum(kept_);
    EXPECT_NO_THROW(qel::validateModuleImage(kept_, fileName));
    EXPECT_EQ(qel::moduleChecksumBad(kept_), 0);
    writeFile(moduleDir() + fileName + ".m", kept_);
    return kept_;
  }

  // The decoded view of an image that the fixture keeps alive.
  qel::ModuleContents keepAndDecode(std::vector<uint8_t> image) {
    kept_ = std::move(image);
    return qel::decodeModuleImage(kept_, "kept.m");
  }

  std::string moduleDir() { return dir("w"); }

  std::vector<uint8_t> kept_;

  // A fresh program compile that loads dir/fileName.m.
  void loadInNextRun(const std::string& fileName = "w") {
    nextRun();
    output.clear();
    qel::options.preprocess = true;
    qel::names.moduleDirList = {moduleDir()};
    qel::loadModule(fileName);
  }
};

}  // namespace qeltest
