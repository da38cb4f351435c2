// Programs for the linker: module files built with ModuleBuilder in a
// private directory, loaded by the real loader (MODULE statements and the
// modules they use), the run-time tables of the target, the code buffer
// and globals as the driver leaves them before linkModules.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "common/compiler_test.h"
#include "elf_view.h"
#include "link/link.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "runtime/unit_code.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace linktest {

namespace fs = std::filesystem;

inline uint32_t word(const std::vector<uint8_t>& code, size_t at) { return qel::getBe32(&code.at(at + 3) - 3); }
inline uint16_t half(const std::vector<uint8_t>& code, size_t at) { return qel::getBe16(&code.at(at + 1) - 1); }
inline void setWord(std::vector<uint8_t>& code, size_t at, uint32_t v) { qel::putBe32(&code.at(at + 3) - 3, v); }

// A code generator whose only slot is the initialisation routine: one
// recognisable word, so that its place shows in the code.
class InitOnlyCodegen : public qel::codegen {
 public:
  static constexpr uint32_t kInitWord = 0x4E800020;  // blr
  int32_t globsize = -1, ivarsize = -1;
  void putInit(int32_t g, int32_t i) override {
    globsize = g;
    ivarsize = i;
    qel::emitWord(kInitWord);
  }
};

class LinkTest : public qeltest::CompilerTest {
 protected:
  std::string dir;

  void SetUp() override {
    CompilerTest::SetUp();
    char tmpl[] = "/tmp/qellink-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    qel::names.moduleDirList.push_back(dir);
    qel::names.sourceName = dir + "prog.e";
    usePowerPC(qel::targetMorphOS);
    qel::codeState.codeOrigin = 8;
    qel::codeState.codeGen = &codegen;
  }
  void TearDown() override {
    qel::codeState.codeGen = nullptr;
    CompilerTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void usePowerPC(int32_t target) {
    qel::options.cpu = qel::cpuPPC;
    qel::options.target = target;
    qel::codeState.ppcBuiltinTable = qel::makeBuiltinTable(
        qel::ppcBuiltinRows(), qel::scanRuntimeUnit(target == qel::targetAmigaOS4 ? target : qel::targetMorphOS),
        true, false);
    qel::codeState.m68kBuiltinTable =
        qel::makeBuiltinTable(qel::m68kBuiltinRows(), qel::scanRuntimeUnit(qel::targetAmigaOS), false, false);
  }

  // dir + name + ".m", holding b's image.
  std::string writeModule(const std::string& name, const qel::ModuleBuilder& b) {
    std::string path = dir + name + ".m";
    fs::create_directories(fs::path(path).parent_path());
    std::vector<uint8_t> image = b.build();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    return path;
  }

  // MODULE 'name' of a program.
  qel::LoadedModule* load(const std::string& name) {
    qel::loadModule(name);
    for (qel::LoadedModule* m : qel::moduleState.moduleList)
      if (std::string(m->path) == dir + name + ".m") return m;
    ADD_FAILURE() << name << " not loaded";
    return nullptr;
  }

  // What the driver does between tokenising and linkModules.
  void prepareLink() {
    qel::loadModuleDependencies();
    qel::allocateCodeBuffer(64 * 1024);
    qel::allocateGlobals();
  }

  // The module's code as linked, from its private image.
  static std::vector<uint8_t> codeOf(const qel::LoadedModule& m) {
    qel::ModuleContents c = qel::decodeLoadedModule(m);
    return std::vector<uint8_t>(m.bytes + c.codeAt, m.bytes + c.codeAt + c.codeBytes);
  }

  // The main code buffer so far.
  static std::vector<uint8_t> mainCode() {
    return std::vector<uint8_t>(qel::codeState.codeBuf, qel::codeState.codePtr);
  }
  static uint32_t mainWord(int32_t codeOffset) {
    return qel::getBe32(qel::codeState.codeBuf + (codeOffset - qel::codeState.codeOrigin));
  }

  static std::vector<int32_t> relocs() {
    std::vector<int32_t> out;
    for (qel::RelocEntry* r = qel::codeState.relocList; r; r = r->next) out.push_back(r->offset);
    return out;
  }

  // The slot of the first function of a table that has code and is an
  // ordinary call, after `after`.
  static uint32_t callableSlot(const std::vector<qel::BuiltinFunction*>& table, uint32_t after = 0) {
    for (uint32_t i = after; i < table.size(); ++i)
      if (table[i]->size > 0 && table[i]->mode == qel::builtinCall) return i;
    ADD_FAILURE() << "no callable run-time function";
    return 0;
  }
  static uint32_t retiredSlot(const std::vector<qel::BuiltinFunction*>& table) {
    for (uint32_t i = 0; i < table.size(); ++i)
      if (table[i]->mode == qel::builtinRetired) return i;
    ADD_FAILURE() << "no retired run-time function";
    return 0;
  }

  std::string saveFile(const std::vector<uint8_t>& image, const std::string& name) {
    std::string path = dir + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    return path;
  }

  template <typename F>
  qel::QelException failure(F&& f) {
    try {
      f();
    } catch (const qel::QelException& e) {
      return e;
    }
    return {};
  }

  InitOnlyCodegen codegen;
};

// PowerPC words the fixtures use.
constexpr uint32_t kBl = 0x48000001;
constexpr uint32_t kMflr = 0x7D6802A6;    // mflr r11
constexpr uint32_t kAddi = 0x396B0000;    // addi r11,r11,0
constexpr uint32_t kAddis = 0x3D6B0000;   // addis r11,r11,0
constexpr uint32_t kAddiR3 = 0x386D0000;  // addi r3,r13,0
constexpr uint32_t kAddisR3 = 0x3C630000; // addis r3,r3,0
constexpr uint32_t kBlr = 0x4E800020;

}  // namespace linktest
