// Programs for the writers, set up as the linker leaves them: modules with
// their code bases, the main code buffer, relocations, the startup label.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "common/compiler_test.h"
#include "common/subprocess.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace linktest {

inline std::vector<uint8_t> longs(std::initializer_list<uint32_t> words) {
  qel::ByteWriter w;
  for (uint32_t v : words) w.u32(v);
  return w.data;
}

inline uint32_t be32At(const std::vector<uint8_t>& image, size_t at) { return qel::getBe32(&image.at(at + 3) - 3); }
inline uint16_t be16At(const std::vector<uint8_t>& image, size_t at) { return qel::getBe16(&image.at(at + 1) - 1); }

class WriterTest : public qeltest::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    qel::options.cpu = qel::cpuPPC;
    qel::options.target = qel::targetMorphOS;
    qel::codeState.codeOrigin = 8;
    qel::names.sourceName = "/src/t.e";
    qel::names.osSymbolName = "__abox__";
  }

  // A module with `code`, placed behind the code laid down so far.
  qel::LoadedModule* addModule(const std::string& path, qel::ModuleBuilder& b) {
    qel::LoadedModule* m = qel::newLoadedModule(path, b.build());
    m->hasCode = !b.code.empty();
    m->codeBase = qel::codeState.codeOrigin;
    qel::codeState.codeOrigin += static_cast<int32_t>(b.code.size());
    qel::moduleState.moduleList.push_back(m);
    return m;
  }

  // The main code buffer, holding `code`; the startup at `startup`.
  void setMainCode(const std::vector<uint8_t>& code, int32_t startup) {
    qel::allocateCodeBuffer(code.size() + 64);
    qel::emitBytes(code);
    qel::codeState.startupLabel = qel::newLabel();
    qel::codeState.startupLabel->position = startup;
  }

  qel::LabelRecord* addRoutine(const char* name, int32_t position) {
    qel::Procedure* p = qel::newRecord<qel::Procedure>();
    p->subKind = 1;
    p->name = qel::getHLN(name)->name;
    p->position = position;
    p->nextRoutine = qel::parseState.routineList;
    qel::parseState.routineList = p;
    return p;
  }

  void addLine(int32_t line, int32_t offset) {
    auto* e = qel::newRecord<qel::LineDebugEntry>();
    e->line = line;
    e->offset = offset;
    e->next = qel::codeState.lineDebugList;
    qel::codeState.lineDebugList = e;
  }

  qel::Variable* newGlobal(const char* name, uint8_t size, int16_t offset) {
    qel::Variable* v = qel::newRecord<qel::Variable>();
    v->hln = qel::getHLN(name);
    v->type.size = size;
    v->type.esize = 1;
    v->offset = offset;
    v->operandKind = 6;
    v->next = qel::parseState.globalList;
    qel::parseState.globalList = v;
    return v;
  }

  // Runs a writer that must fail; returns the exception id.
  template <typename F>
  uint32_t failureOf(F&& writer) {
    try {
      writer();
    } catch (const qel::QelException& e) {
      return e.id;
    }
    return 0;
  }

  // Writes image to a file of the test area and returns its path.
  std::string saveFile(const std::vector<uint8_t>& image, const std::string& name) {
    std::string dir = qeltest::makeTempDir("link");
    std::string path = dir + "/" + name;
    qeltest::writeFile(path, std::string(image.begin(), image.end()));
    return path;
  }
};

}  // namespace linktest
