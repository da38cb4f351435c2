#include "codegen/run_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "driver/driver.h"
#include "driver/phases.h"
#include "lexer/lexer.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "runtime/runtime_units.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"
#include "target/target.h"

namespace qeltest::cg {

namespace {

// The data block's own region, above the harness's heap.
constexpr uint32_t kBlockBase = 0x10000000;
constexpr uint32_t kRuntimeArea = 0x200;

qel::IdentRecord* valueMeaning(const char* name) {
  qel::HLN* node = qel::findHLN(name, qel::hashName(name));
  return node ? node->ident1 : nullptr;
}

// As the linker lays out a class table: the name's address, the size, then
// at the object's own label one code address per method slot.
void placeClassTables() {
  for (qel::ObjectDef* o = qel::parseState.objectList; o; o = o->nextObject) {
    if (o->methodCount == 0) continue;
    qel::putLabelAddress(qel::stringLabel(o->name));
    qel::emitWord(static_cast<uint32_t>(o->size));
    qel::setLabelHere(o);
    for (int32_t s = 0; s < o->methodCount; ++s) {
      qel::Procedure* m = o->methods ? o->methods[s] : nullptr;
      if (m && m->position != 0)
        qel::putLabelAddress(m);
      else
        qel::emitWord(0);
    }
  }
}

// The run-time functions with pending calls: each copied once, 4-aligned,
// and every call site's branch completed.
void placeRuntimeFunctionsPpc() {
  for (qel::BuiltinFunction* f : qel::codeState.ppcBuiltinTable) {
    if (!f || !f->refs) continue;
    if (f->position == 0) {
      if (f->size == 0 || !f->code) throw std::runtime_error(std::string("run-time function without code: ") + f->name.get());
      qel::alignCode(4);
      f->position = qel::codeOffset();
      qel::emitBytes(std::span<const uint8_t>(f->code, f->size));
    }
    for (qel::LabelRef* r = f->refs; r; r = r->next)
      qel::orBranchDisp(qel::codeAt(r->site, 4), f->position - r->site);
  }
}

// The same for the 68k unit, as the linker places them there: no
// alignment (every function has an even size), and the 32-bit field at
// each call site (the BSR.L's displacement) becomes offset - site, a
// PC-relative distance.
void placeRuntimeFunctions68k() {
  for (qel::BuiltinFunction* f : qel::codeState.m68kBuiltinTable) {
    if (!f || !f->refs) continue;
    if (f->position == 0) {
      if (f->size == 0 || !f->code) throw std::runtime_error(std::string("run-time function without code: ") + f->name.get());
      if (f->size & 1) throw std::runtime_error(std::string("run-time function of odd size: ") + f->name.get());
      f->position = qel::codeOffset();
      qel::emitBytes(std::span<const uint8_t>(f->code, f->size));
    }
    for (qel::LabelRef* r = f->refs; r; r = r->next) {
      int32_t d = f->position - r->site;
      if (r->type == qel::refPcRel16) {
        if (d < -0x8000 || d > 0x7FFF) throw std::runtime_error(std::string("run-time function out of reach: ") + f->name.get());
        qel::putBe16(qel::codeAt(r->site, 2), static_cast<uint32_t>(d));
      } else if (r->type == qel::refPcRel32) {
        qel::putBe32(qel::codeAt(r->site, 4), static_cast<uint32_t>(d));
      } else {
        throw std::runtime_error(std::string("run-time function referred to by type ") + std::to_string(r->type) +
                                 ": " + f->name.get());
      }
    }
  }
}

std::string sourcePath() {
  static int serial = 0;
  return std::string(QEL_BUILD_DIR) + "/tests/cgrun_" + std::to_string(getpid()) + "_" +
         std::to_string(serial++) + ".e";
}

emu::CallResult faultResult(const std::string& why) {
  emu::CallResult r;
  r.outcome = emu::CallResult::Fault;
  r.fault = why;
  return r;
}

}  // namespace

std::string ppcTargetName(int target) { return target == qel::targetAmigaOS4 ? "AmigaOS4" : "MorphOS"; }
std::string targetName(int target) { return target == qel::targetAmigaOS ? "AmigaOS" : ppcTargetName(target); }

namespace {
// Compiles are numbered; lastCompile is the one whose state the
// compiler's globals hold now (0 none).
int compileCount = 0;
int lastCompile = 0;
}  // namespace

Program::Program(int target) : target_(target) {}

// The state of the last compile goes with its Program, so that nothing of
// it outlives the test (the leak checker sees it otherwise).
Program::~Program() {
  if (compile_ != 0 && compile_ == lastCompile) {
    qel::resetCompilerState();
    lastCompile = 0;
  }
}

emu::Machine& Program::machine() {
  if (!m_) {
    if (is68k())
      m_ = std::make_unique<emu::Machine68k>();
    else
      m_ = std::make_unique<emu::MachinePpc>(target_ == qel::targetAmigaOS4 ? emu::PpcSystem::AmigaOS4
                                                                            : emu::PpcSystem::MorphOS);
  }
  return *m_;
}

emu::MachinePpc& Program::machinePpc() {
  if (is68k()) throw std::logic_error("machinePpc() of an AmigaOS program");
  return static_cast<emu::MachinePpc&>(machine());
}

emu::Machine68k& Program::machine68k() {
  if (!is68k()) throw std::logic_error("machine68k() of a PowerPC program");
  return static_cast<emu::Machine68k&>(machine());
}

bool Program::compile(std::string_view source, const CompileOptions& opt) {
  using namespace qel;
  messages.clear();
  warnings.clear();
  errorId.clear();
  compiled = loaded_ = initDone_ = false;
  labels_.clear();
  globals_.clear();
  runtime_.clear();
  image_.clear();
  relocs_.clear();
  dataBuf_.clear();
  initOffset_ = initEnd_ = -1;
  m_.reset();

  resetCompilerState();
  compile_ = lastCompile = ++compileCount;
  const std::string path = sourcePath();
  std::ofstream(path, std::ios::binary) << source;
  setMessageSink([this](std::string_view s) { messages += s; });
  try {
    // The command line, as the driver applies it.
    const char* targetWord = target_ == targetAmigaOS4 ? "AMIGAOS4" : target_ == targetAmigaOS ? "AMIGAOS" : "MORPHOS";
    std::vector<std::string> words{path, targetWord, "QUIET"};
    words.insert(words.end(), opt.args.begin(), opt.args.end());
    std::optional<ArgResult> parsed = readArgs(argTemplate, words);
    if (!parsed) Raise(makeId("ARGS"));
    CommandArgs args = commandArgsFrom(*parsed);
    applyEarlyOptions(args, options, names);
    names.sourceName = path;

    // The source behind a line feed, a line feed and two zero bytes.
    std::vector<char> buffer(source.size() + 4, '\0');
    buffer[0] = '\n';
    std::copy(source.begin(), source.end(), buffer.begin() + 1);
    buffer[source.size() + 1] = '\n';

    initKeywords();
    defineBuiltinConstants();
    applyTargetOptions(args, options);
    if (options.target != targetNone) loadTargetModuleOnce();
    if (args.define) defineCommandLineSymbols(args.define->c_str());
    codeState.m68kBuiltinTable.clear();
    codeState.ppcBuiltinTable.clear();

    char* end = prepassSource(buffer.data());
    size_t streamEnd = itemizeProgram(buffer.data(), static_cast<size_t>(end - buffer.data())) + 1;

    parseState.dataBufSize = (parseState.dataBufSize + 15) & ~15;
    initTarget();
    defineInternalGlobals();
    setDefaultNames();
    if (options.osVersion == 0) options.osVersion = moduleState.moduleOsVersion;

    if (!options.moduleMode) loadModuleDependencies();
    int64_t s = static_cast<int64_t>(streamEnd) * kItemSize;
    int64_t size = ((s / 2 + parseState.exprItemSize) / 4) * 3 + parseState.incbinSize + lexState.stringDataSize +
                   32000 + parseState.dataBufSize + moduleState.staticDataBase;
    allocateCodeBuffer(static_cast<size_t>(size));
    codeState.dataBuf.assign(static_cast<size_t>(parseState.dataBufSize), 0);
    buildMethodTables();
    allocateGlobals();
    if (!options.moduleMode) alignCode(4);
    if (valueMeaning("___SAFELISTS___")) options.safeLists = true;

    if (opt.generate)
      opt.generate();
    else
      codeState.codeGen->doStatements(lexState.itemBuf, 0);
    alignCode(4);
    mainEnd_ = codeOffset();

    // What the linker will place.
    placeClassTables();
    emitPooledStrings();
    alignCode(4);
    if (is68k())
      placeRuntimeFunctions68k();
    else
      placeRuntimeFunctionsPpc();
    alignCode(4);
    if (opt.init) {
      initOffset_ = codeOffset();
      if (options.moduleMode) {
        codeState.moduleInitLabel = newLabel();
        setLabelHere(codeState.moduleInitLabel);
        codeState.codeGen->putGlobInit();
      } else {
        codeState.codeGen->putInit(codeState.globalDataSize, static_cast<int32_t>(kRuntimeArea));
      }
      initEnd_ = codeOffset();
      alignCode(4);
    }
    patchRefs();

    // Everything the runs need, taken while the records live.
    origin_ = codeState.codeOrigin;
    image_.assign(codeState.codeBuf, codeState.codePtr);
    for (RelocEntry* r = codeState.relocList; r; r = r->next) relocs_.push_back(r->offset);
    for (LabelRecord* l = parseState.procList; l; l = l->nextProc)
      if (l->name && !labels_.count(l->name.get())) labels_[l->name.get()] = l->position;
    for (Variable* v = parseState.globalList; v; v = v->next)
      if (v->hln && !globals_.count(v->hln->name)) globals_[v->hln->name] = v->offset;
    for (BuiltinFunction* f : is68k() ? codeState.m68kBuiltinTable : codeState.ppcBuiltinTable)
      if (f && f->position) runtime_[f->name.get()] = f->position;
    dataBuf_ = codeState.dataBuf;
    staticSize_ = static_cast<uint32_t>(moduleState.staticDataBase + parseState.dataBufSize);
    globalDataSize_ = codeState.globalDataSize;
    globalArrayBytes_ = codeState.globalArrayBytes;
    moduleMode_ = options.moduleMode;
    blockSize_ = staticSize_ + kRuntimeArea + static_cast<uint32_t>(globalDataSize_ + globalArrayBytes_);
    setMessageSink([this](std::string_view s) { warnings += s; });
    reportWarnings();
    compiled = true;
  } catch (const QelException& e) {
    errorId = idText(e.id);
    // What the end of a run would name: the id and its information.
    if (messages.empty()) messages = "exception " + errorId + (e.hasInfo ? " (" + e.info + ")" : "") + "\n";
  } catch (const std::bad_alloc&) {
    errorId = "MEM";
  } catch (const std::runtime_error& e) {
    // What the fixture cannot place (a run-time function without code).
    errorId = "FIXTURE";
    messages += std::string("run fixture: ") + e.what() + "\n";
  }
  setMessageSink({});
  std::remove(path.c_str());
  if (compiled) load();
  return compiled;
}

void Program::load() {
  emu::Machine& m = machine();
  uint32_t at = m.load(image_);
  imageBase_ = at - static_cast<uint32_t>(origin_);
  for (int32_t off : relocs_) {
    uint32_t a = at + static_cast<uint32_t>(off - origin_);
    m.write32(a, m.read32(a) + imageBase_);
  }

  // The data block: cleared, with a page of slack behind it.
  uint32_t mapped = (blockSize_ + 0x1fff) & ~0xfffu;
  if (uc_mem_map(m.engine(), kBlockBase, mapped, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK)
    throw std::runtime_error("cannot map the data block");
  blockStart_ = kBlockBase;
  r13_ = blockStart_ + staticSize_ + kRuntimeArea;
  m.writeBytes(r13_ - kRuntimeArea, m.readBytes(emu::mem::globalsReg - kRuntimeArea, kRuntimeArea));
  if (is68k())
    loadStub68k();
  else
    loadStubPpc();
  loaded_ = true;
}

void Program::loadStubPpc() {
  emu::Machine& m = machine();
  // The trampoline: LR and the harness's r13 saved in four words of its
  // own (at S: LR, r13, the program's r13, the target), the call through
  // CTR, everything restored behind it. It leaves r1 alone, so arguments
  // beyond r10 stay where the caller put them.
  stubData_ = m.scratch(16, 16);
  uint32_t ha = (stubData_ + 0x8000) >> 16, lo = stubData_ & 0xffff;
  const uint32_t code[] = {
      0x7C0802A6,             // mflr r0
      0x3D600000 | ha,        // lis r11,S@ha
      0x900B0000 | lo,        // stw r0,S@l(r11)
      0x91AB0000 | (lo + 4),  // stw r13,S@l+4(r11)
      0x81AB0000 | (lo + 8),  // lwz r13,S@l+8(r11)
      0x818B0000 | (lo + 12), // lwz r12,S@l+12(r11)
      0x7D8903A6,             // mtctr r12
      0x4E800421,             // bctrl
      0x3D600000 | ha,        // lis r11,S@ha
      0x800B0000 | lo,        // lwz r0,S@l(r11)
      0x81AB0000 | (lo + 4),  // lwz r13,S@l+4(r11)
      0x7C0803A6,             // mtlr r0
      0x4E800020,             // blr
  };
  std::vector<uint8_t> bytes(sizeof code);
  for (size_t i = 0; i < std::size(code); ++i) qel::putBe32(bytes.data() + 4 * i, code[i]);
  stub_ = m.load(bytes);
}

namespace {
// The 68k trampoline's data words (at S).
constexpr uint32_t k68Return = 0, k68SavedA4 = 4, k68ProgramA4 = 8, k68Target = 12, k68A0 = 16;
constexpr uint32_t k68FpIn = 24;   // FP1-FP7, 8 bytes each
constexpr uint32_t k68FpOut = 80;  // FP0-FP3
constexpr uint32_t k68DataSize = 112;
}  // namespace

// The 68k trampoline: the return address and the harness's A4 kept in
// words of its own, so that the callee finds its arguments at 4(A7) where
// the harness pushed them; A4, A0 and FP1-FP7 loaded for the call, FP0-FP3
// stored behind it.
void Program::loadStub68k() {
  emu::Machine& m = machine();
  stubData_ = m.scratch(k68DataSize, 16);
  const uint32_t s = stubData_;
  qel::ByteWriter code;
  auto abs = [&](uint16_t op, uint32_t at) {
    code.u16(op);
    code.u32(at);
  };
  abs(0x23DF, s + k68Return);     // MOVE.L (A7)+,ret
  abs(0x23CC, s + k68SavedA4);    // MOVE.L A4,saved
  abs(0x2879, s + k68ProgramA4);  // MOVEA.L program,A4
  for (uint32_t n = 1; n <= 7; ++n) {
    code.u16(0xF239);  // FMOVE.D in+8(n-1),FPn
    abs(static_cast<uint16_t>(0x5400 | n << 7), s + k68FpIn + 8 * (n - 1));
  }
  abs(0x2279, s + k68Target);  // MOVEA.L target,A1
  abs(0x2079, s + k68A0);      // MOVEA.L a0,A0
  code.u16(0x4E91);            // JSR (A1)
  for (uint32_t n = 0; n <= 3; ++n) {
    code.u16(0xF239);  // FMOVE.D FPn,out+8n
    abs(static_cast<uint16_t>(0x7400 | n << 7), s + k68FpOut + 8 * n);
  }
  abs(0x2879, s + k68SavedA4);  // MOVEA.L saved,A4
  abs(0x2F39, s + k68Return);   // MOVE.L ret,-(A7)
  code.u16(0x4E75);             // RTS
  stub_ = m.load(code.data);
}

emu::CallResult Program::callAt68k(uint32_t address, const std::vector<Arg>& args) {
  emu::Machine& m = machine();
  m.write32(stubData_ + k68ProgramA4, r13_);
  m.write32(stubData_ + k68Target, address);
  m.write32(stubData_ + k68A0, a0_);
  std::vector<Arg> pushed;
  uint32_t nextFp = 0;
  m.fill(stubData_ + k68FpIn, 56, 0);
  for (const Arg& a : args) {
    if (a.kind != Arg::Float) {
      pushed.push_back(a);
      continue;
    }
    if (nextFp == 7) return faultResult("more than seven float arguments");
    uint64_t bits;
    std::memcpy(&bits, &a.f, 8);
    m.write32(stubData_ + k68FpIn + 8 * nextFp, static_cast<uint32_t>(bits >> 32));
    m.write32(stubData_ + k68FpIn + 8 * nextFp + 4, static_cast<uint32_t>(bits));
    ++nextFp;
  }
  m.fill(stubData_ + k68FpOut, 32, 0);
  emu::CallResult r = m.call(stub_, pushed);
  for (uint32_t n = 0; n < 4; ++n) {
    uint64_t bits = (uint64_t{m.read32(stubData_ + k68FpOut + 8 * n)} << 32) | m.read32(stubData_ + k68FpOut + 8 * n + 4);
    std::memcpy(&fpOut_[n], &bits, 8);
  }
  if (r.outcome == emu::CallResult::Exited) r.exitCode = m.read32(r13_ + static_cast<uint32_t>(qel::rtg::returnCode));
  return r;
}

emu::CallResult Program::callAt(uint32_t address, const std::vector<Arg>& args) {
  if (is68k()) return callAt68k(address, args);
  emu::Machine& m = machine();
  m.write32(stubData_ + 8, r13_);
  m.write32(stubData_ + 12, address);
  emu::CallResult r = m.call(stub_, args);
  if (r.outcome == emu::CallResult::Exited) r.exitCode = m.read32(r13_ + static_cast<uint32_t>(qel::rtg::returnCode));
  return r;
}

bool Program::runInit() {
  if (!loaded_) return false;
  if (initDone_) return true;
  initDone_ = true;
  if (initEnd_ <= initOffset_) {
    // No routine: the data buffer lands where the routine would store it.
    machine().writeBytes(blockStart_ + staticSize_ - static_cast<uint32_t>(dataBuf_.size()), dataBuf_);
    return true;
  }
  // A program's routine gets the block's start; a module's own part runs
  // behind the globals, as the program's routine calls it.
  uint32_t r3 = moduleMode_ ? r13_ + static_cast<uint32_t>(globalDataSize_) : blockStart_;
  if (is68k()) {
    // The 68k routine takes the block on the stack; a module's takes A0.
    uint32_t keep = a0_;
    a0_ = moduleMode_ ? r3 : 0;
    initResult_ = moduleMode_ ? callAt(codeAddress(initOffset_), {}) : callAt(codeAddress(initOffset_), {r3});
    a0_ = keep;
  } else {
    initResult_ = callAt(codeAddress(initOffset_), {r3});
  }
  return initResult_.ok();
}

emu::CallResult Program::call(std::string_view proc, const std::vector<Arg>& args) {
  if (!loaded_) return faultResult("not compiled: " + report());
  auto it = labels_.find(std::string(proc));
  if (it == labels_.end() || it->second == 0) return faultResult("no procedure " + std::string(proc) + " in the code");
  if (!runInit()) {
    emu::CallResult r = initResult_;
    r.fault = "initialisation routine: " + emu::describe(r);
    r.outcome = emu::CallResult::Fault;
    return r;
  }
  return callAt(codeAddress(it->second), args);
}

emu::CallResult Program::callOffset(int32_t offset, const std::vector<Arg>& args) {
  if (!loaded_) return faultResult("not compiled: " + report());
  if (!runInit()) {
    emu::CallResult r = initResult_;
    r.fault = "initialisation routine: " + emu::describe(r);
    r.outcome = emu::CallResult::Fault;
    return r;
  }
  return callAt(codeAddress(offset), args);
}

int32_t Program::labelOffset(std::string_view name) const {
  auto it = labels_.find(std::string(name));
  if (it == labels_.end()) {
    ADD_FAILURE() << "no label " << name;
    return -1;
  }
  return it->second;
}

int32_t Program::globalOffset(std::string_view name) const {
  auto it = globals_.find(std::string(name));
  if (it == globals_.end()) {
    ADD_FAILURE() << "no global " << name;
    return 0;
  }
  return it->second;
}

int32_t Program::runtimeOffset(std::string_view builtinName) const {
  auto it = runtime_.find(std::string(builtinName));
  return it == runtime_.end() ? -1 : it->second;
}

std::vector<uint32_t> Program::words(int32_t fromOffset, int32_t toOffset) const {
  std::vector<uint32_t> w;
  for (int32_t o = fromOffset; o + 4 <= toOffset; o += 4) {
    size_t i = static_cast<size_t>(o - origin_);
    if (o < origin_ || i + 4 > image_.size()) break;
    w.push_back(qel::getBe32(image_.data() + i));
  }
  return w;
}

std::vector<uint16_t> Program::halves(int32_t fromOffset, int32_t toOffset) const {
  std::vector<uint16_t> h;
  for (int32_t o = fromOffset; o + 2 <= toOffset; o += 2) {
    size_t i = static_cast<size_t>(o - origin_);
    if (o < origin_ || i + 2 > image_.size()) break;
    h.push_back(static_cast<uint16_t>(qel::getBe16(image_.data() + i)));
  }
  return h;
}

std::string Program::listing(int32_t fromOffset, int32_t toOffset) const {
  std::string out;
  csh handle;
  if (is68k()) {
    if (cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_040), &handle) != CS_ERR_OK)
      return "(no disassembler)\n";
    if (fromOffset < origin_) fromOffset = origin_;
    if (toOffset > codeEnd()) toOffset = codeEnd();
    for (int32_t at = fromOffset; at + 2 <= toOffset;) {
      const uint8_t* p = image_.data() + (at - origin_);
      cs_insn* insn = nullptr;
      size_t n = cs_disasm(handle, p, static_cast<size_t>(toOffset - at), static_cast<uint64_t>(at), 1, &insn);
      int32_t size = n ? static_cast<int32_t>(insn[0].size) : 2;
      char head[24];
      std::snprintf(head, sizeof head, "%6x:", static_cast<unsigned>(at));
      out += head;
      for (int32_t k = 0; k < size; k += 2) {
        char w[8];
        std::snprintf(w, sizeof w, " %04x", static_cast<unsigned>(qel::getBe16(p + k)));
        out += w;
      }
      out += "  ";
      out += n ? insn[0].mnemonic : "dc.w";
      out += ' ';
      out += n ? insn[0].op_str : "";
      out += '\n';
      if (n) cs_free(insn, n);
      at += size;
    }
    cs_close(&handle);
    return out;
  }
  if (cs_open(CS_ARCH_PPC, static_cast<cs_mode>(CS_MODE_32 | CS_MODE_BIG_ENDIAN), &handle) != CS_ERR_OK)
    return "(no disassembler)\n";
  std::vector<uint32_t> w = words(fromOffset, toOffset);
  for (size_t i = 0; i < w.size(); ++i) {
    uint8_t bytes[4];
    qel::putBe32(bytes, w[i]);
    uint32_t at = static_cast<uint32_t>(fromOffset) + 4 * static_cast<uint32_t>(i);
    cs_insn* insn = nullptr;
    size_t n = cs_disasm(handle, bytes, 4, at, 1, &insn);
    char head[32];
    std::snprintf(head, sizeof head, "%6x: %08x  ", at, w[i]);
    out += head;
    out += n ? insn[0].mnemonic : ".long";
    out += ' ';
    out += n ? insn[0].op_str : "";
    out += '\n';
    if (n) cs_free(insn, n);
  }
  cs_close(&handle);
  return out;
}

std::string Program::listing(std::string_view proc) const {
  auto it = labels_.find(std::string(proc));
  if (it == labels_.end()) return "(no label " + std::string(proc) + ")\n";
  int32_t end = mainEnd_;
  for (const auto& [name, at] : labels_)
    if (at > it->second && at < end) end = at;
  return listing(it->second, end);
}

RunResult runProc(std::string_view source, std::string_view procName, const std::vector<Arg>& args, int target,
                  const CompileOptions& options) {
  RunResult r;
  Program p(target);
  r.compiled = p.compile(source, options);
  r.messages = p.messages;
  r.errorId = p.errorId;
  if (!r.compiled) {
    r.call = faultResult("compile failed: " + p.report());
    return r;
  }
  r.call = p.call(procName, args);
  r.r3 = r.d0 = r.call.r0;
  r.r4 = r.d1 = r.call.r1;
  r.d2 = r.call.r2;
  r.f1 = r.fp1 = r.call.f1;
  r.console = p.console();
  return r;
}

}  // namespace qeltest::cg
