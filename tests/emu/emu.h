// The emulator harness: runs 68k and PowerPC code of generated programs and
// of the run-time units under libunicorn, on a faked Amiga system.
//
// The central record is the `Machine`: one emulated CPU with a fixed memory
// map, a global-data block laid out as a program's startup lays it out
// (run-time variables below the globals register, A4 or r13), a stack, a
// heap and a `FakeOs` that answers the OS calls the code makes. The OS is
// faked at the call boundary:
//
// - 68k: every library base has a jump table of RTS words below it; a code
//   hook on the tables turns (base, vector offset) into a host function,
//   which sets D0/D1 before the RTS returns. Exec's base is at address 4.
// - MorphOS: r2 points at the emulation handle, the 68k register image
//   D0..D7, A0..A6 at +0..+0x38; its entry at +0x64 is a hooked `blr`. The
//   vector offset comes in r3, the library base in the image's A6; D0 goes
//   back in r3 (and the image), D1 in r4.
// - AmigaOS4: each interface is a table of method pointers, each to a
//   hooked `blr`; the method's arguments are r4 upward, in the order of the
//   68k function's registers.
//
// Memory, signals, the console, scripted input and files in a private
// directory are real; everything else (windows, screens, drawing) lands in
// the call log. Every call is guarded: registers the callee must keep and
// canary areas of memory are checked after it, and a fault, a stray jump
// into data, an unknown OS vector or a runaway loop ends the run with a
// message that names the address.
//
// The API is meant to grow into running whole programs: the memory map,
// `load` and `run` know nothing about run-time units.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct uc_struct;

namespace qeltest::emu {

// The memory map, the same on both CPUs. Regions that hold no code are
// mapped without execute permission, so a stray jump into them faults.
namespace mem {
constexpr uint32_t lowBase = 0x00000000, lowSize = 0x10000;      // address 4: exec base
// What FindTask(NULL) gives: the one task, whose stack bounds (tc_SPLower
// at +0x3a, tc_SPUpper at +0x3e) are those of the stack region.
constexpr uint32_t task = 0x00001000;
constexpr uint32_t taskSPLower = 0x3a, taskSPUpper = 0x3e;
constexpr uint32_t libBase = 0x00010000, libSize = 0x20000;      // library bases, 0x2000 each
constexpr uint32_t libSlot = 0x2000, libJumpArea = 0x1800;       // jump table below each base
constexpr uint32_t stubBase = 0x00030000, stubSize = 0x10000;    // PowerPC OS entries (hooked blr)
constexpr uint32_t stopBase = 0x00040000, stopSize = 0x1000;     // stop addresses (hooked)
constexpr uint32_t ifaceBase = 0x00048000, ifaceSize = 0x4000;   // AmigaOS4 interfaces, 0x800 each
constexpr uint32_t emulBase = 0x0004c000, emulSize = 0x1000;     // MorphOS emulation handle
constexpr uint32_t trampBase = 0x0004d000, trampSize = 0x1000;   // call trampolines, scratch words
// The code region reaches up to the stack, so that a program of more than
// a megabyte runs.
constexpr uint32_t codeBase = 0x00080000, codeSize = 0x140000;   // loaded code
// The stack ends where the global-data block begins, as the retired 68k
// cell collector expects: it scans from the stack pointer up to the globals.
constexpr uint32_t stackBase = 0x001c0000, stackSize = 0x40000;  // rtStackBottom = stackBase
static_assert(codeBase + codeSize <= stackBase, "the code region ends below the stack");
constexpr uint32_t globalBase = 0x00200000, globalSize = 0x10000;
constexpr uint32_t globalsReg = 0x00208000;                      // A4 / r13
constexpr uint32_t dataBase = 0x00400000, dataSize = 0x100000;   // scratch for tests
constexpr uint32_t heapBase = 0x01000000, heapSize = 0x1000000;  // AllocMem and friends

// 68k only: the hardware registers that Mouse reads (CIA-A port A at
// 0xbfe001, POTGOR at 0xdff016); no button is down at the start.
constexpr uint32_t ciaaPage = 0x00bfe000, customPage = 0x00dff000, hardwarePageSize = 0x1000;

constexpr uint32_t returnStop = stopBase;         // a called function returned
constexpr uint32_t exitStop = stopBase + 0x10;    // rtExitPoint: the program ended
constexpr uint32_t handlerStop(int k) { return stopBase + 0x100 + 0x10 * static_cast<uint32_t>(k); }
// Where code that the fake OS runs while it answers a call returns to
// (outside the hooked stop addresses: the run simply ends there).
constexpr uint32_t nestedReturn = trampBase + 0x400;
}  // namespace mem

enum class Lib { Exec, Dos, Intuition, Graphics, MathSingTrans, MathSingBas, MathDoubTrans, MathDoubBas, Count };
const char* libName(Lib lib);

// 68k registers in the order of the MorphOS register image.
enum Reg68 { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6 };

class Machine;

// One OS call as the host function sees it: the arguments in the order of
// the function's 68k registers, and up to two results.
struct OsCall {
  Machine& m;
  Lib lib;
  int lvo;
  uint32_t arg[8] = {};
  uint32_t d1 = 0;       // second result, where a function has one
  bool setD1 = false;
};

struct OsFunction {
  Lib lib;
  const char* name;
  int lvo;                  // vector offset, negative
  int os4Offset;            // method offset in the AmigaOS4 interface, -1 none
  std::vector<Reg68> regs;  // argument registers in argument order
  std::function<uint32_t(OsCall&)> fn;
};

struct LogEntry {
  std::string name;  // "intuition -204" when the function is not known by name
  std::vector<uint32_t> args;
};

// The operating system behind the library calls. CPU-independent: the
// machine decodes a call into an OsCall and hands it here.
class FakeOs {
 public:
  explicit FakeOs(Machine& m);

  // Memory. Blocks come from the heap region; cleared on MEMF_CLEAR, else
  // filled with 0xA5 so that code relying on cleared memory shows up.
  uint32_t allocMem(uint32_t size, uint32_t attributes);
  bool freeMem(uint32_t address, uint32_t size);  // false (and an error) when wrong
  uint32_t bytesInUse() const;
  // A pool as CreatePool makes it (the startup's rtTaskPool is one).
  uint32_t createPool(uint32_t attributes);
  size_t blocksInUse() const { return blocks_.size(); }
  bool isAllocated(uint32_t address) const { return blocks_.count(address) != 0; }
  // Makes the next allocations fail: after `okCount` more successes, every
  // one fails (-1: never).
  void failAllocationsAfter(int okCount) { failAfter_ = okCount; }
  uint32_t lastAllocSize = 0, lastAllocAttributes = 0;

  // Signals of the one task: SetSignal reads and changes these.
  uint32_t signals = 0;
  void pressCtrlC() { signals |= 0x1000; }

  // Console: what the program wrote to its output, and what it will read.
  std::string console;
  std::string input;
  // Files live in this directory (set by the test; empty: no files).
  std::string fileDir;
  // Names given to dos Open, in order; the console window's among them.
  std::vector<std::string> opened;
  bool consoleOpenFails = false;  // Open of "CON:" gives 0
  bool noOutputHandle = false;    // dos Output gives 0, as for a program without a shell
  // Handles that Open gave and Close has not taken back yet.
  size_t filesOpen() const;
  bool examineFails = false;      // Examine of any lock gives 0
  // What went to the debug output (RawPutChar, serial RawDoFmt, DebugPrintF).
  std::string debug;

  uint32_t stdInHandle() const { return 1; }
  uint32_t stdOutHandle() const { return 2; }
  uint16_t execVersion = 51;

  // Everything that is not answered for real, in order: windows, screens
  // and drawing too, each entry with the arguments in the order of the
  // function's registers. OpenWindowTagList and OpenScreenTagList add the
  // tag list's pairs after their two arguments, up to TAG_DONE or TAG_MORE.
  std::vector<LogEntry> log;

  // Windows and messages. OpenWindow and OpenWindowTagList make a window
  // with a RastPort and a UserPort (OpenScreen a screen with its ViewPort
  // and RastPort inside) unless refuseWindows is set. Messages queued for
  // a window come out of its UserPort in order through GetMsg; a WaitPort
  // on an empty port would wait forever and ends the run.
  struct IntuiMsg {
    uint32_t cls = 0;
    uint16_t code = 0, qualifier = 0;
    uint32_t iaddress = 0;
  };
  uint32_t makeWindow(uint32_t idcmp = 0);
  uint32_t makeScreen();
  void queueMessage(uint32_t window, const IntuiMsg& msg);
  size_t pendingMessages(uint32_t window) const;
  bool refuseWindows = false;
  // Libraries opened with OpenLibrary and not closed yet, by name; an
  // OpenLibrary of a name in refuseLibraries fails.
  std::map<std::string, int> openLibraries;
  std::vector<std::string> refuseLibraries;
  int openInterfaces = 0;  // AmigaOS4: GetInterface less DropInterface
  // Shared libraries that qel built: an OpenLibrary of a name that is none
  // of the harness's loads the file of that name from fileDir or, failing
  // that, libraryDir, makes the library from its resident tag and opens
  // it through its Open vector; CloseLibrary closes it through its Close
  // vector and, at the last close, expunges it (fake_os_libraries.cpp).
  std::string libraryDir;
  bool isUserLibrary(uint32_t base) const { return userOpenings_.count(base) != 0; }
  size_t userLibrariesLoaded() const { return userLibraries_.size(); }
  // What OpenLibrary and CloseLibrary do for such a library; also for
  // tests, which may call its standard vectors as the system does.
  uint32_t openUserLibrary(const std::string& name, uint32_t version);
  bool closeUserLibrary(uint32_t base);
  uint32_t callLibraryVector(uint32_t base, int lvo, uint32_t d0);
  // Misuse found by the fake OS (a wrong FreeMem size, an unknown handle).
  std::vector<std::string> errors;

  // The table of known functions; extend with add().
  void add(OsFunction f);
  const OsFunction* find(Lib lib, int lvo) const;
  const OsFunction* findOs4(Lib lib, int offset) const;
  // Runs a call of `f`, or, when the function is not known (f null), adds
  // `name` with the arguments to the log and returns 0.
  uint32_t dispatch(const OsFunction* f, OsCall& call, const std::string& name);

 private:
  void addExec();
  void addDos();
  void addMath();
  void addIntuition();
  void addGraphics();
  void logCall(const char* name, const OsCall& c, size_t args, std::vector<uint32_t> extra = {});
  std::map<uint32_t, std::vector<uint32_t>> ports_;  // UserPort -> queued messages
  void addFormattingAndLocks();
  void addMathSingBas();
  void addStartupCalls();
  struct UserLibrary {
    std::string name;
    uint32_t base = 0;     // the library's own base, from rt_Init
    uint32_t segList = 0;  // what rt_Init got and Expunge must give back
    int openings = 0;
  };
  uint32_t loadUserLibrary(const std::string& name);
  std::map<std::string, UserLibrary> userLibraries_;
  std::map<uint32_t, std::string> userOpenings_;  // an opening's base -> its library
  // Appends to an output handle; false when it cannot be written.
  bool writeHandle(uint32_t handle, const std::string& bytes);
  std::map<uint32_t, std::string> locks_;  // lock -> path
  uint32_t nextLock_ = 0x7000;
  struct File {
    std::string data;
    size_t pos = 0;
    bool console = false;
    bool write = false;
    std::string path;
  };
  Machine& m_;
  std::vector<OsFunction> funcs_;
  std::map<uint32_t, uint32_t> blocks_;  // address -> size
  std::map<uint32_t, uint32_t> free_;    // address -> size, coalesced
  std::map<uint32_t, uint32_t> vecSize_;
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> pools_;
  std::map<uint32_t, File> files_;
  size_t consoleInPos_ = 0;
  uint32_t nextHandle_ = 16;
  int failAfter_ = -1;
};

// An argument of a call: 32-bit integer, float (double precision on
// PowerPC, a 68k float argument travels in FP1) or 64-bit integer.
struct Arg {
  enum Kind { Int, Float, Wide } kind = Int;
  uint64_t bits = 0;
  double f = 0;
  Arg(int32_t v) : kind(Int), bits(static_cast<uint32_t>(v)) {}  // NOLINT
  Arg(uint32_t v) : kind(Int), bits(v) {}                         // NOLINT
  static Arg real(double v) {
    Arg a(0);
    a.kind = Float;
    a.f = v;
    return a;
  }
  static Arg wide(int64_t v) {
    Arg a(0);
    a.kind = Wide;
    a.bits = static_cast<uint64_t>(v);
    return a;
  }
};

struct CallResult {
  enum Outcome { Returned, Exited, Handled, Fault } outcome = Fault;
  uint32_t r0 = 0, r1 = 0;  // 68k D0, D1; PowerPC r3, r4
  uint32_t r2 = 0, r3 = 0;  // 68k D2; PowerPC r5, r6 (second 64-bit result)
  double f1 = 0;            // FP1 / f1
  uint64_t f1bits = 0;
  int handler = -1;         // the handler that was entered
  uint32_t exitCode = 0;    // rtReturnCode when the program ended
  uint32_t sp = 0;          // stack pointer when the run stopped
  uint32_t fp = 0;          // 68k A5 when the run stopped
  std::string fault;        // what went wrong, with the address
  uint32_t pc = 0;          // where the run stopped
  bool ok() const { return outcome == Returned; }
};
std::string describe(const CallResult& r);

class Machine {
 public:
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  bool isPpc() const { return ppc_; }
  FakeOs& os() { return *os_; }

  // Memory access, big-endian, bounds-checked by the emulator's map.
  uint32_t read32(uint32_t a);
  uint16_t read16(uint32_t a);
  uint8_t read8(uint32_t a);
  void write32(uint32_t a, uint32_t v);
  void write16(uint32_t a, uint32_t v);
  void write8(uint32_t a, uint32_t v);
  std::vector<uint8_t> readBytes(uint32_t a, size_t n);
  void writeBytes(uint32_t a, std::span<const uint8_t> bytes);
  std::string readCString(uint32_t a, size_t max = 4096);
  void fill(uint32_t a, size_t n, uint8_t v);

  // Copies code into the code region and returns its address. The space
  // around loaded code holds illegal instructions.
  uint32_t load(std::span<const uint8_t> code);
  // Copies one hunk of a program into the code region, at an address that
  // is a multiple of 8, as the system's allocator gives them.
  uint32_t loadHunk(std::span<const uint8_t> bytes);
  // The two halves of loadHunk: the address for a hunk of `size` bytes,
  // and writing its (relocated) bytes there.
  uint32_t placeHunk(size_t size);
  void writeHunk(uint32_t at, std::span<const uint8_t> bytes);
  // A scratch area for test data in the data region.
  uint32_t scratch(size_t bytes, uint32_t align = 4);

  // Run-time globals relative to the globals register.
  uint32_t global(int32_t offset) { return read32(mem::globalsReg + static_cast<uint32_t>(offset)); }
  void setGlobal(int32_t offset, uint32_t v) { write32(mem::globalsReg + static_cast<uint32_t>(offset), v); }
  uint32_t libraryBase(Lib lib) const;

  // Canaries: areas that a call must not change, checked after every call.
  void addCanary(uint32_t a, uint32_t n);

  // Calls code at `fn` by the run-time calling convention; `varargs` makes
  // it a mode-2 (formatting) call with those variable arguments.
  virtual CallResult call(uint32_t fn, const std::vector<Arg>& args) = 0;
  virtual CallResult callVarargs(uint32_t fn, const std::vector<Arg>& declared,
                                 const std::vector<Arg>& varargs) = 0;
  // Makes handler k the innermost exception handler, as the HANDLE code of
  // a procedure does; raising then stops the run at mem::handlerStop(k).
  virtual void installHandler(int k) = 0;
  // Makes the pending OS call, once it returns, call the 68k character
  // routine `routine` for each of `chars` (D0 = the character, A3 kept
  // between calls, as RawDoFmt does) and then return `result` in D0.
  // Only a 68k machine can; the others report false.
  virtual bool callCharRoutine(uint32_t routine, const std::string& chars, uint32_t result) {
    (void)routine, (void)chars, (void)result;
    return false;
  }
  // Runs code while the fake OS answers a call (a library's rt_Init and
  // vectors): from `entry` with the given registers (68k: Reg68 values;
  // PowerPC: r numbers) on the stack below the caller's, until it
  // returns. Every register of the interrupted code comes back as it was;
  // the OS call then returns to its caller as usual. Gives D0 or r3; a
  // fault ends the whole run (osFault) and gives 0.
  virtual uint32_t callNested(uint32_t entry, const std::vector<std::pair<int, uint32_t>>& regs) = 0;
  // The caller's stack pointer between calls.
  uint32_t sp() const { return sp_; }
  void setSp(uint32_t sp) { sp_ = sp; }

  // Instructions a run may take before it counts as a runaway.
  uint64_t instructionLimit = 2'000'000;

  // Used by the fake OS and the hooks.
  uc_struct* engine() { return uc_; }
  // Maps the machine's memory into another engine too, the same host
  // memory with the same protections, so that both CPUs see every store of
  // the other at once.
  void shareMemory(uc_struct* other);
  void osFault(const std::string& what);
  bool faulted() const { return !osFault_.empty(); }
  // Set once executable memory holds 68k code that the emulator cannot
  // translate (see guard_68k.cpp): says what and where. From then on no
  // 68k code runs on this machine.
  const std::string& untranslatable68k() const { return untranslatable68k_; }

 protected:
  explicit Machine(bool ppc);
  void mapRegions();
  void layGlobals();
  // Runs from `pc` until a stop address; fills outcome and fault.
  void run(uint32_t pc, uint32_t until, CallResult& r);
  void checkCanaries(CallResult& r);
  void prepareCanaries();
  // The array of pushed variable arguments of a mode-2 call, at `at`: 4
  // bytes an integer, 8 (high word first) a float or 64-bit value. Returns
  // the address behind it.
  uint32_t writeVarargBlock(uint32_t at, const std::vector<Arg>& varargs);
  virtual uint32_t pc() = 0;
  virtual void onOsCall(uint64_t address) = 0;
  // Does what the instruction of the OS entry would have done: the return
  // to the caller of the OS call.
  virtual void returnFromOsCall() = 0;
  // The guard of guard_68k.cpp: every write to memory that 68k code could
  // run from is checked before it is done (the loader's, the fake OS's and
  // each CPU's), and each 68k instruction is looked at before it runs by a
  // hook that also counts the instructions of the run.
  void guardWrite(uint32_t a, const uint8_t* bytes, size_t n);
  void guardEngine(uc_struct* engine, bool runs68k);
  static void guardStore(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* user);
  static void step68k(uc_struct* uc, uint64_t address, uint32_t size, void* user);
  [[gnu::noinline]] void stepSlowly(uc_struct* uc, uint32_t a);
  std::optional<uint32_t> target68k(uc_struct* uc, uint32_t a, uint16_t word);
  int wordAt(uint32_t a);       // a word of host memory, -1 where there is none
  int64_t longAt(uint32_t a);   // a longword likewise
  [[gnu::noinline]] void stopAt(uc_struct* uc, uint32_t a, const char* what);
  uint64_t executed68k_ = 0;  // instructions of the current 68k run
  bool running68k_ = false;   // 68k code is running
  // Every write of the host side goes through here.
  void hostWrite(uint32_t a, const uint8_t* bytes, size_t n);
  std::string untranslatable68k_;

  bool ppc_;
  uc_struct* uc_ = nullptr;
  // The memory of the map lives on the host, so that it can be shared.
  struct Region {
    uint32_t base = 0, size = 0, prot = 0;
    uint8_t* host = nullptr;
  };
  std::vector<Region> regions_;
  const Region* regionAt(uint32_t a);
  size_t lastRegion_ = 0;  // where the last look-up found its address
  uint8_t* codeHost_ = nullptr;  // the code region's host memory
  // Engines that share the memory: translated code of a range that is
  // loaded anew must be dropped in each.
  std::vector<uc_struct*> sharers_;
  std::unique_ptr<FakeOs> os_;
  uint32_t sp_ = mem::stackBase + mem::stackSize - 0x100;
  uint32_t codeNext_ = mem::codeBase + 0x100;
  uint32_t dataNext_ = mem::dataBase;
  struct Canary {
    uint32_t a;
    std::vector<uint8_t> bytes;
  };
  std::vector<Canary> canaries_;
  std::vector<uint32_t> userCanaries_;
  uint32_t stopAddress_ = 0;
  std::string osFault_;
  // Set by callNested: the OS call that ran nested code must return by
  // hand, since the instruction it was made from is not executed again.
  bool nestedRan_ = false;
  int runDepth_ = 0;  // runs in progress: outside one no OS call returns by hand

  friend struct Hooks;
};

class Machine68k : public Machine {
 public:
  Machine68k();
  CallResult call(uint32_t fn, const std::vector<Arg>& args) override;
  CallResult callVarargs(uint32_t fn, const std::vector<Arg>& declared, const std::vector<Arg>& varargs) override;
  void installHandler(int k) override;
  // Enters a program at `entry` as AmigaOS starts a CLI command (the entry
  // registers of modules/startup/conventions.txt): A0 the arguments (a
  // line feed added), D0 their length, on a stack at the top of the stack
  // region whose size lies above the return address. Runs until the
  // program returns; D2-D7/A2-A6 and A7 must come back as they were.
  CallResult startProgram(uint32_t entry, const std::string& arguments = "");
  uint32_t reg(Reg68 r);
  void setReg(Reg68 r, uint32_t v);
  uint32_t callNested(uint32_t entry, const std::vector<std::pair<int, uint32_t>>& regs) override;
  // The frame pointer that installHandler records for handler k.
  static uint32_t handlerFrame(int k) { return 0x0A500000 + static_cast<uint32_t>(k); }

 protected:
  uint32_t pc() override;
  void onOsCall(uint64_t address) override;
  void returnFromOsCall() override;

 private:
  CallResult callWithStack(uint32_t fn, uint32_t sp, const double* fp1);
  bool callCharRoutine(uint32_t routine, const std::string& chars, uint32_t result) override;
  static void charStep(uc_struct* uc, uint64_t address, uint32_t size, void* user);
  struct CharCalls {
    bool active = false;
    uint32_t routine = 0, result = 0, a3 = 0;
    std::string chars;
    size_t next = 0;
  } charCalls_;
};

enum class PpcSystem { MorphOS, AmigaOS4 };

class MachinePpc : public Machine {
 public:
  explicit MachinePpc(PpcSystem system);
  ~MachinePpc() override;
  PpcSystem system() const { return system_; }
  CallResult call(uint32_t fn, const std::vector<Arg>& args) override;
  CallResult callVarargs(uint32_t fn, const std::vector<Arg>& declared, const std::vector<Arg>& varargs) override;
  void installHandler(int k) override;
  // Enters a program at `entry` as its system does (the entry registers
  // of modules/startup/conventions.txt) on a stack at the top of the stack
  // region, and runs until the startup returns to the system.
  CallResult startProgram(uint32_t entry);
  uint32_t gpr(int n);
  void setGpr(int n, uint32_t v);
  double fpr(int n);
  uint32_t interface(Lib lib) const;  // AmigaOS4 interface address
  uint32_t callNested(uint32_t entry, const std::vector<std::pair<int, uint32_t>>& regs) override;

 protected:
  uint32_t pc() override;
  void onOsCall(uint64_t address) override;
  void returnFromOsCall() override;

 private:
  struct Placed {
    std::vector<std::pair<int, uint32_t>> gprs;
    std::vector<std::pair<int, double>> fprs;
  };
  CallResult callPlaced(uint32_t fn, const Placed& p, uint32_t sp);
  void placeArgs(const std::vector<Arg>& args, Placed& p, uint32_t frame, int& nextGpr, int& nextFpr);
  // MorphOS runs 68k code on a 68k CPU of its own, over the same memory:
  // the emulation's 68k-call entry runs the code at r3 with the registers
  // of the image until it returns, and hands D0 back in r3.
  void enter68k();
  void open68k();
  void callUserLibrary68k(uint32_t base, int lvo);
  uint32_t reg68(int ucRegister);
  // 68k code calls PowerPC code through the gate word 0xFF00 0000 followed
  // by the PowerPC address: its run stops there, the PowerPC code runs
  // (with r1 below the 68k stack) and returns to `resume68k`, which goes
  // on with the 68k code after the BSR with r3 in D0. PowerPC code that
  // never returns (an exception passed on to a PowerPC handler) leaves the
  // 68k run behind, as a longjmp would.
  void run68k(uint32_t from);
  void resume68k();
  static void trap68k(uc_struct* uc, uint32_t intno, void* user);
  struct Suspended68k {
    uint32_t regs[16];  // D0-D7, A0-A7
    uint32_t sr;
  };
  // One per entry into 68k code whose 68k code has not returned yet.
  struct Call68k {
    uint32_t lr, r1, a7;  // the PowerPC caller's return, its stack; the 68k stack at the start
    std::vector<Suspended68k> waiting;  // 68k code waiting for PowerPC code it called
  };
  std::vector<Call68k> calls68k_;
  uint32_t trapAt_ = 0;
  static void osCall68k(uc_struct* uc, uint64_t address, uint32_t size, void* user);
  static bool invalid68k(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* user);
  // A library call of the 68k code may call back a 68k character routine,
  // as RawDoFmt does on the 68k machine.
  bool callCharRoutine(uint32_t routine, const std::string& chars, uint32_t result) override;
  // PowerPC code's RawDoFmt through the emulation: the 68k routine runs once
  // per character, on a 68k stack just below the caller's frame, with A3
  // kept from one character to the next.
  void runCharRoutine(uint32_t routine, const std::string& chars);
  static void charStep68k(uc_struct* uc, uint64_t address, uint32_t size, void* user);
  uc_struct* uc68_ = nullptr;
  bool in68kOsCall_ = false;
  struct CharCalls {
    bool active = false;
    uint32_t routine = 0, result = 0, a3 = 0;
    std::string chars;
    size_t next = 0;
  } charCalls_;
  PpcSystem system_;
};

}  // namespace qeltest::emu
