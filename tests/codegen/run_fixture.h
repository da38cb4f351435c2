// The run fixture: compiles a source through the real front end and the
// code generator into the code buffer, places what a linker would place
// around it, and runs one procedure under the emulator harness (tests/emu)
// on MorphOS, AmigaOS4 or AmigaOS (68k).
//
// What a compile does here, in the driver's order: the command line
// ("<source> MORPHOS|AMIGAOS4|AMIGAOS QUIET" and the test's extra words), the
// pre-pass, the tokeniser and parser, the target set-up with its target
// module, module dependencies, the code buffer, method tables and global
// offsets, then codegen.doStatements on the whole item stream. Behind the
// main code, standing in for the linker of a later step:
//   - the class tables of the objects with methods (as the linker lays them
//     out: name address, size, then one address per method slot);
//   - the pooled strings;
//   - the code of every run-time function the code calls (copied from the
//     target's unit, its calls patched; on PowerPC each 4-aligned and the
//     displacement ORed into the bl, on the 68k unaligned and the 32-bit
//     field at the call site set to function offset - site);
//   - the initialisation routine: codegen.putInit(globalDataSize, 512), or
//     in module mode (OPT MODULE) the module's codegen.putGlobInit;
//   - patchRefs.
// Modules with code are not linked (a source that needs their code cannot
// run here).
//
// The image is loaded into the harness's code region and relocated. The
// program's global data block (static data, the 512 bytes of run-time
// variables, the globals, the array storage) is a region of its own,
// cleared, with r13 at its globals; the run-time variables that the
// harness lays out (handles, library bases, the exit point, the task's
// pool) are copied into it. Calls go through a small trampoline that sets
// r13 for the call and restores the harness's r13 behind it. Before the
// first procedure call the initialisation routine runs once on the block
// (with r3 = the block's start, as the startup calls it), unless no code
// was emitted for it. The harness's own helpers for run-time globals
// (Machine::global, setGlobal, installHandler) work on the harness's block,
// not on the program's: read the program's at p.r13() + offset.
//
// On AmigaOS the globals register is A4 (p.a4() is p.r13()) and the code
// runs on the harness's 68k machine (exec base at 4, the library jump
// tables hooked). Calls follow the 68k convention: integer and 64-bit
// arguments are pushed first to last (the first lies deepest), the i-th
// Arg::real goes into FP(i) (FP1 upwards), A0 is 0 (or what setA0 gave, for
// calling a method with self). The trampoline pops the return address
// into a word of its own, so the callee sees its arguments at 4(A7), and
// sets A4 for the call. Results: D0, D1, D2 in r0, r1, r2 of the
// CallResult; p.fp(n) is FPn (0-3) after the last call (also r.f1). The
// initialisation routine gets the block's start as its stack argument, as
// the startup calls it; a module's routine A0 = A4 + globalDataSize.
//
// Use:
//   qeltest::cg::Program p(qel::targetMorphOS);
//   ASSERT_TRUE(p.compile(source)) << p.messages;
//   emu::CallResult r = p.call("f", {3, 4});   // r.r0 is r3, r.f1 is f1
//   p.console();  p.global("x");  p.os().log ...
// or in one step:
//   qeltest::cg::RunResult r = qeltest::cg::runProc(source, "f", {3, 4}, qel::targetAmigaOS4);
//   r.compiled, r.messages / r.report(), r.call.ok(), r.r3, r.f1, r.console
//   (68k: r.d0, r.d1, r.d2, r.fp1; p.halves(from, to) gives 16-bit words)
//
// A compile error never throws out of the fixture: compile() returns false
// with the compiler's printed report in `messages` and the exception id in
// `errorId`. The compiler's state stays as the compile left it (records can
// be inspected) until the next compile, or until the Program of the last
// compile is destroyed, which resets it. What a run needs the Program keeps
// for itself.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emu/emu.h"
#include "support/targets.h"

namespace qeltest::cg {

using emu::Arg;

struct CompileOptions {
  // Further command-line words ("OPTI", "NILCHECK", "REG=3", ...).
  std::vector<std::string> args;
  // Replaces codegen.doStatements(items, 0): for tests that drive the code
  // generator by hand. Runs where the statements would be compiled.
  std::function<void()> generate;
  // Emit and run the initialisation routine (off: the block stays cleared).
  bool init = true;
};

class Program {
 public:
  explicit Program(int target = qel::targetMorphOS);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Compiles source (line 1 is the source's first line). False on a
  // compile error (messages, errorId). Each compile starts from a fresh
  // compiler state and a fresh machine.
  bool compile(std::string_view source, const CompileOptions& options = {});

  // Calls a procedure of the source by name (its code offset from the
  // compile); runs the initialisation routine first, once. A name that is
  // no placed procedure gives a Fault naming it.
  emu::CallResult call(std::string_view proc, const std::vector<Arg>& args = {});
  // Calls code at an offset of the image (a procedure, a quoted body...).
  emu::CallResult callOffset(int32_t offset, const std::vector<Arg>& args = {});
  // 68k: A0 for the following calls (self of a method), 0 at first.
  void setA0(uint32_t a0) { a0_ = a0; }
  // 68k: FPn (0-3) as the last call left it.
  double fp(int n) const { return n >= 0 && n < 4 ? fpOut_[n] : 0.0; }
  // Runs the initialisation routine now (once); false when it faulted.
  bool runInit();
  // How the routine's run ended, once it ran (the 68k routine returns the end of the
  // used block in D0: r0).
  const emu::CallResult& initResult() const { return initResult_; }

  // ---- What the compile produced ----
  std::string messages;       // everything the compiler printed (a failure
                              // without report: "exception ID (info)")
  std::string warnings;       // "Warning: ..." lines of a successful compile
  std::string errorId;        // id of the exception that ended a failed compile
                              // ("FIXTURE": the fixture could not place something)
  bool compiled = false;
  std::string report() const { return messages.substr(0, messages.find('\n')); }

  int target() const { return target_; }
  bool is68k() const { return target_ == qel::targetAmigaOS; }
  // Code offsets of named labels (procedures, labels, STATIC data).
  bool hasLabel(std::string_view name) const { return labels_.count(std::string(name)) != 0; }
  int32_t labelOffset(std::string_view name) const;
  // The code image from the code buffer's origin; its words; the origin.
  const std::vector<uint8_t>& image() const { return image_; }
  std::vector<uint32_t> words(int32_t fromOffset, int32_t toOffset) const;
  std::vector<uint16_t> halves(int32_t fromOffset, int32_t toOffset) const;
  int32_t origin() const { return origin_; }
  int32_t codeEnd() const { return origin_ + static_cast<int32_t>(image_.size()); }
  // The main code (from the origin to the end of doStatements' output).
  int32_t mainEnd() const { return mainEnd_; }
  // The initialisation routine's code range ([initOffset, initEnd)).
  int32_t initOffset() const { return initOffset_; }
  int32_t initEnd() const { return initEnd_; }
  std::vector<uint32_t> initWords() const { return words(initOffset_, initEnd_); }
  // A listing of the code in [from, to) for failure messages: one line per
  // word, "offset: word  mnemonic operands" (capstone's PowerPC names); on
  // the 68k one line per instruction, "offset: words  mnemonic operands".
  std::string listing(int32_t fromOffset, int32_t toOffset) const;
  // The listing of a procedure: from its label to the next label behind
  // it (or the end of the main code).
  std::string listing(std::string_view proc) const;
  // The code offset where a run-time function was placed, -1 none.
  int32_t runtimeOffset(std::string_view builtinName) const;

  // ---- The data block ----
  uint32_t staticSize() const { return staticSize_; }       // staticDataBase + dataBufSize
  int32_t globalDataSize() const { return globalDataSize_; }
  int32_t globalArrayBytes() const { return globalArrayBytes_; }
  uint32_t blockSize() const { return blockSize_; }
  uint32_t blockStart() const { return blockStart_; }       // valid once loaded
  uint32_t r13() const { return r13_; }
  uint32_t a4() const { return r13_; }
  // Offset of a global from r13 (fails the test when there is none).
  int32_t globalOffset(std::string_view name) const;
  uint32_t globalAddress(std::string_view name) const { return r13_ + static_cast<uint32_t>(globalOffset(name)); }
  uint32_t global(std::string_view name) { return machine().read32(globalAddress(name)); }
  // Address of code offset o in the loaded image.
  uint32_t codeAddress(int32_t o) const { return imageBase_ + static_cast<uint32_t>(o); }

  // ---- The machine ----
  emu::Machine& machine();
  emu::MachinePpc& machinePpc();   // PowerPC targets only
  emu::Machine68k& machine68k();   // AmigaOS only
  emu::FakeOs& os() { return machine().os(); }
  const std::string& console() { return os().console; }

 private:
  void load();
  void loadStubPpc();
  void loadStub68k();
  emu::CallResult callAt(uint32_t address, const std::vector<Arg>& args);
  emu::CallResult callAt68k(uint32_t address, const std::vector<Arg>& args);

  int target_;
  std::unique_ptr<emu::Machine> m_;
  std::map<std::string, int32_t> labels_;
  std::map<std::string, int32_t> globals_;
  std::map<std::string, int32_t> runtime_;
  std::vector<uint8_t> image_;
  std::vector<int32_t> relocs_;
  int32_t origin_ = 0, mainEnd_ = 0, initOffset_ = -1, initEnd_ = -1;
  uint32_t staticSize_ = 0, blockSize_ = 0;
  int32_t globalDataSize_ = 0, globalArrayBytes_ = 0;
  std::vector<uint8_t> dataBuf_;
  bool loaded_ = false, initDone_ = false, moduleMode_ = false;
  int compile_ = 0;
  emu::CallResult initResult_;
  uint32_t imageBase_ = 0, blockStart_ = 0, r13_ = 0;
  uint32_t stub_ = 0, stubData_ = 0;
  uint32_t a0_ = 0;
  double fpOut_[4] = {};
};

struct RunResult {
  bool compiled = false;
  std::string messages;   // the compiler's output
  std::string errorId;    // of a failed compile
  std::string report() const { return messages.substr(0, messages.find('\n')); }
  emu::CallResult call;   // outcome of the run (Fault when it did not compile)
  uint32_t r3 = 0, r4 = 0;
  double f1 = 0;
  uint32_t d0 = 0, d1 = 0, d2 = 0;  // 68k results (d0 = r3, d1 = r4)
  double fp1 = 0;                   // 68k float result (= f1)
  std::string console;    // what the program wrote
  bool ok() const { return compiled && call.ok(); }
};

// Compiles source for target and calls procName with args.
RunResult runProc(std::string_view source, std::string_view procName, const std::vector<Arg>& args = {},
                  int target = qel::targetMorphOS, const CompileOptions& options = {});

// The two PowerPC targets, for parameterised tests, and their names.
inline constexpr int kPpcTargets[] = {qel::targetMorphOS, qel::targetAmigaOS4};
std::string ppcTargetName(int target);
// "MorphOS", "AmigaOS4" or "AmigaOS".
std::string targetName(int target);

}  // namespace qeltest::cg
