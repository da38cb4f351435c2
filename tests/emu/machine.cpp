// The CPU-independent part of a machine: the memory map, the global-data
// block, loading, canaries, the run loop and its fault reports.
#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <cstring>

#include <cstdio>
#include <stdexcept>

#include "emu/emu.h"
#include "runtime/runtime_units.h"
#include "support/bigendian.h"

// The emulator library allocates a bitmap of translated code per page that
// it never frees on close; the leak checker is told to ignore that, and
// only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast\n"; }

namespace qeltest::emu {

namespace {

// Pads to at least eight digits, so 0x1000 prints as 0x00001000. The longest result, sixteen
// digits with prefix and terminator, takes 19 bytes and fits the buffer.
std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llx", static_cast<unsigned long long>(v));
  return buf;
}

// Turns an engine error into an exception that names the failed step. The run loop does not use it
// for uc_emu_start, because a failed run is a result to report and not an error of the harness.
void check(uc_err e, const char* what) {
  if (e != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(e));
}

}  // namespace

const char* libName(Lib lib) {
  // Indexed by the enumerator's value, so the order here has to follow the order of Lib.
  static const char* const names[] = {"exec",          "dos",           "intuition",      "graphics",
                                      "mathieeesingtrans", "mathieeesingbas", "mathieeedoubtrans",
                                      "mathieeedoubbas"};
  return names[static_cast<int>(lib)];
}

std::string describe(const CallResult& r) {
  switch (r.outcome) {
    case CallResult::Returned: return "returned " + hex(r.r0);
    case CallResult::Exited: return "program ended with return code " + hex(r.exitCode);
    case CallResult::Handled: return "entered handler " + std::to_string(r.handler);
    case CallResult::Fault: return "fault: " + r.fault;
  }
  // Reached only if the outcome holds a value outside the four cases.
  return "?";
}

// Callbacks of the emulator; user data is the machine.
struct Hooks {
  // Records where execution arrived before stopping the engine. run() later compares this address
  // with the return, exit and handler stops to decide the outcome.
  static void stop(uc_engine* uc, uint64_t address, uint32_t, void* user) {
    auto* m = static_cast<Machine*>(user);
    m->stopAddress_ = static_cast<uint32_t>(address);
    uc_emu_stop(uc);
  }
  static void osCall(uc_engine*, uint64_t address, uint32_t, void* user) {
    auto* m = static_cast<Machine*>(user);
    m->onOsCall(address);
    if (m->nestedRan_) {
      // Cleared before the return is carried out, so that one nested run leads to one return and
      // the next OS call starts with the flag down.
      m->nestedRan_ = false;
      m->returnFromOsCall();
    }
  }
  static bool invalid(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    auto* m = static_cast<Machine*>(user);
    const char* what = "access to";
    switch (type) {
      case UC_MEM_READ_UNMAPPED: what = "read of unmapped"; break;
      case UC_MEM_WRITE_UNMAPPED: what = "write to unmapped"; break;
      case UC_MEM_FETCH_UNMAPPED: what = "jump to unmapped"; break;
      case UC_MEM_FETCH_PROT: what = "jump into data at"; break;
      case UC_MEM_WRITE_PROT: what = "write to protected"; break;
      case UC_MEM_READ_PROT: what = "read of protected"; break;
      default: break;
    }
    // Only the first fault is kept, since later ones tend to be consequences of it.
    if (m->osFault_.empty())
      m->osFault_ = std::string(what) + " address " + hex(address) + " (" + std::to_string(size) +
                    " bytes) near pc " + hex(m->pc());
    // False tells the engine that the access was not repaired, so uc_emu_start ends with an error.
    // run() prefers the text stored here to the engine's own.
    return false;
  }
  // Low memory is mapped, so a stray write there, through a null pointer for example, raises no
  // engine error. This hook has to record the fault and stop the run itself.
  static void lowWrite(uc_engine* uc, uc_mem_type, uint64_t address, int, int64_t, void* user) {
    auto* m = static_cast<Machine*>(user);
    if (m->osFault_.empty()) m->osFault_ = "write to low memory " + hex(address) + " near pc " + hex(m->pc());
    uc_emu_stop(uc);
  }
};

Machine::Machine(bool ppc) : ppc_(ppc) {
  if (ppc)
    check(uc_open(UC_ARCH_PPC, static_cast<uc_mode>(UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN), &uc_), "uc_open");
  else
    check(uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc_), "uc_open");
  // The emulator's 68040 lacks the 64-bit MULS.L/DIVS.L forms that
  // generated code uses; its 68020 has them and the 68881 FPU.
  check(uc_ctl_set_cpu_model(uc_, ppc ? static_cast<int>(UC_CPU_PPC32_7400_V2_9) : static_cast<int>(UC_CPU_M68K_M68020)),
        "cpu model");
  // Memory and hooks are in place before the fake OS receives its reference to this machine.
  mapRegions();
  os_ = std::make_unique<FakeOs>(*this);
}

// The engine works directly on the host pages, so it is closed before they are unmapped. Engines
// passed to shareMemory() use the same pages and are not closed here; they must not run once the
// machine is gone.
Machine::~Machine() {
  if (uc_) uc_close(uc_);
  for (const Region& r : regions_) munmap(r.host, r.size);
}

void Machine::mapRegions() {
  struct Spec {
    uint32_t base, size;
    uint32_t prot;
  };
  // Regions without execute permission hold data only; a fetch from one of them ends in the "jump
  // into data at" fault.
  const uint32_t rw = UC_PROT_READ | UC_PROT_WRITE, rwx = UC_PROT_ALL;
  const Spec regions[] = {
      {mem::lowBase, mem::lowSize, rw},       {mem::libBase, mem::libSize, rwx},
      {mem::stubBase, mem::stubSize, rwx},    {mem::stopBase, mem::stopSize, rwx},
      {mem::ifaceBase, mem::ifaceSize, rw},   {mem::emulBase, mem::emulSize, rw},
      {mem::trampBase, mem::trampSize, rwx},  {mem::codeBase, mem::codeSize, rwx},
      {mem::globalBase, mem::globalSize, rw}, {mem::stackBase, mem::stackSize, rw},
      {mem::dataBase, mem::dataSize, rw},     {mem::heapBase, mem::heapSize, rw},
  };
  for (const auto& r : regions) {
    // Anonymous pages: zero, and only touched pages cost host memory.
    void* host = mmap(nullptr, r.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (host == MAP_FAILED) throw std::runtime_error("no host memory for the emulator");
    regions_.push_back({r.base, r.size, r.prot, static_cast<uint8_t*>(host)});
    if (r.base == mem::codeBase) codeHost_ = static_cast<uint8_t*>(host);
    check(uc_mem_map_ptr(uc_, r.base, r.size, r.prot, host), "uc_mem_map_ptr");
  }

  // Unused code space is illegal instructions, so that a stray branch
  // inside the code region stops at once.
  std::vector<uint8_t> illegal(mem::codeSize);
  // On the 68k the pair 0x4a 0xfc is the ILLEGAL instruction; on PowerPC a word of zeros is no
  // valid instruction. The loop fills two bytes at a time, so the region's size has to be even.
  for (size_t i = 0; i < illegal.size(); i += 2) {
    illegal[i] = ppc_ ? 0x00 : 0x4a;
    illegal[i + 1] = ppc_ ? 0x00 : 0xfc;
  }
  writeBytes(mem::codeBase, illegal);

  uc_hook h;
  // The end address of a hook is inclusive, hence the -1 here and in the hook below.
  check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(Hooks::stop), this, mem::stopBase,
                    mem::stopBase + mem::stopSize - 1),
        "hook");
  // PowerPC code enters the OS through the stub region, 68k code through the library region
  // itself, so only the region that applies is watched.
  uint32_t osFrom = ppc_ ? mem::stubBase : mem::libBase;
  uint32_t osSize = ppc_ ? mem::stubSize : mem::libSize;
  check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(Hooks::osCall), this, osFrom,
                    osFrom + osSize - 1),
        "hook");
  // A begin above the end, here 1 and 0, makes the hook apply to every address.
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(Hooks::invalid), this, 1, 0), "hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(Hooks::lowWrite), this, 0, 0x3ff),
        "hook");
  guardEngine(uc_, !ppc_);
}

// Maps the same host pages into a second engine, so a write by either is seen by both. The engine
// is remembered because load() and writeHunk() must also drop its translated code; the hooks of
// this machine are not installed in it.
void Machine::shareMemory(uc_struct* other) {
  for (const Region& r : regions_) check(uc_mem_map_ptr(other, r.base, r.size, r.prot, r.host), "uc_mem_map_ptr");
  sharers_.push_back(other);
}

// The base lies libJumpArea bytes into the library's slot, which leaves room below it for the jump
// entries at negative offsets.
uint32_t Machine::libraryBase(Lib lib) const {
  return mem::libBase + static_cast<uint32_t>(lib) * mem::libSlot + mem::libJumpArea;
}

// Lays out what a startup leaves behind: library bases, handles, the stack
// bottom, the exit point, the task's pool; everything else is 0.
void Machine::layGlobals() {
  namespace g = qel::rtg;
  // Clearing comes first, because the values set below would otherwise be wiped again.
  fill(mem::globalBase, mem::globalSize, 0);
  for (int k = 0; k < static_cast<int>(Lib::Count); ++k) {
    uint32_t base = libraryBase(static_cast<Lib>(k));
    // The word at offset 0x14 of a library base is its version: Exec, the library with index 0,
    // reports the fake OS's configurable version and the others report 40.
    write16(base + 0x14, k == 0 ? os_->execVersion : 40);
  }
  // AmigaOS programs find the Exec base in the long word at address 4. The low-memory write hook
  // watches emulated code, not this write from the host.
  write32(4, libraryBase(Lib::Exec));
  fill(mem::task, 0x5c, 0);
  write32(mem::task + mem::taskSPLower, mem::stackBase);
  write32(mem::task + mem::taskSPUpper, mem::stackBase + mem::stackSize);
  setGlobal(g::taskPool, os_->createPool(0x10000));
  setGlobal(g::stdIn, os_->stdInHandle());
  setGlobal(g::stdOut, os_->stdOutHandle());
  setGlobal(g::stackBottom, mem::stackBase);
  setGlobal(g::dosBase, libraryBase(Lib::Dos));
  setGlobal(g::intuitionBase, libraryBase(Lib::Intuition));
  setGlobal(g::graphicsBase, libraryBase(Lib::Graphics));
  if (ppc_) {
    // Code that leaves through the exit point lands on exitStop, which run() reports as Exited
    // with the return code taken from the globals.
    setGlobal(g::exitPointPpc, mem::exitStop);
    setGlobal(g::execBasePpc, libraryBase(Lib::Exec));
    setGlobal(g::mathDoubTransBasePpc, libraryBase(Lib::MathDoubTrans));
  } else {
    setGlobal(g::exitPoint68k, mem::exitStop);
    setGlobal(g::mathSingTransBase68k, libraryBase(Lib::MathSingTrans));
    setGlobal(g::mathSingBasBase68k, libraryBase(Lib::MathSingBas));
  }
  // Static data below the run-time variables and the globals above them
  // belong to the program, not to the run-time functions.
  addCanary(mem::globalBase, mem::globalsReg - 0x200 - mem::globalBase);
  // Together with the canary before it, this leaves just the 0x200 bytes below globalsReg
  // unguarded.
  addCanary(mem::globalsReg, 0x1000);
}

// Assembles the value from big-endian bytes, so the result does not depend on the host's byte
// order. An unmapped address throws.
uint32_t Machine::read32(uint32_t a) {
  uint8_t b[4];
  check(uc_mem_read(uc_, a, b, 4), "read");
  return qel::getBe32(b);
}
uint16_t Machine::read16(uint32_t a) {
  uint8_t b[2];
  check(uc_mem_read(uc_, a, b, 2), "read");
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
uint8_t Machine::read8(uint32_t a) {
  uint8_t b;
  check(uc_mem_read(uc_, a, &b, 1), "read");
  return b;
}
void Machine::hostWrite(uint32_t a, const uint8_t* bytes, size_t n) {
  // Remembers whether an untranslatable instruction was already known, so that only the write that
  // introduces one raises the fault.
  const bool clean = untranslatable68k_.empty();
  guardWrite(a, bytes, n);
  // A write of the fake OS for 68k code ends that code's run; otherwise
  // the next run of 68k code reports it.
  if (clean && !untranslatable68k_.empty() && running68k_) osFault(untranslatable68k_);
  check(uc_mem_write(uc_, a, bytes, n), "write");
}
void Machine::write32(uint32_t a, uint32_t v) {
  uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  hostWrite(a, b, 4);
}
void Machine::write16(uint32_t a, uint32_t v) {
  uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
  hostWrite(a, b, 2);
}
void Machine::write8(uint32_t a, uint32_t v) {
  uint8_t b = static_cast<uint8_t>(v);
  hostWrite(a, &b, 1);
}
std::vector<uint8_t> Machine::readBytes(uint32_t a, size_t n) {
  // No run of mapped memory is longer than the heap: a longer read (a
  // length a program passed to the fake OS) fails before the host memory
  // for it is taken.
  if (n > mem::heapSize) throw std::runtime_error(std::string("read: ") + uc_strerror(UC_ERR_READ_UNMAPPED));
  std::vector<uint8_t> v(n);
  // A length of zero returns an empty vector without looking at the address.
  if (n) check(uc_mem_read(uc_, a, v.data(), n), "read");
  return v;
}
void Machine::writeBytes(uint32_t a, std::span<const uint8_t> bytes) {
  if (!bytes.empty()) hostWrite(a, bytes.data(), bytes.size());
}
// Ends at a zero byte, at the first unreadable address or after max bytes, and does not tell the
// caller which. Unlike the other reads it does not throw.
std::string Machine::readCString(uint32_t a, size_t max) {
  std::string s;
  for (size_t i = 0; i < max; ++i) {
    uint8_t c = 0;
    if (uc_mem_read(uc_, a + i, &c, 1) != UC_ERR_OK || c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}
void Machine::fill(uint32_t a, size_t n, uint8_t v) { writeBytes(a, std::vector<uint8_t>(n, v)); }

uint32_t Machine::load(std::span<const uint8_t> code) {
  // Each piece gets a gap of illegal words before it; PowerPC code is
  // 4-aligned, 68k code deliberately lands on a 2 modulo 4 address to show
  // that it assumes nothing more than word alignment.
  uint32_t at = (codeNext_ + 0x40 + 3) & ~3u;
  // With codeNext_ at 0x1001, PowerPC code goes to 0x1044 and 68k code to 0x1046.
  if (!ppc_) at += 2;
  if (at + code.size() > mem::codeBase + mem::codeSize) throw std::runtime_error("code region full");
  writeBytes(at, code);
  // The emulator keeps translated code; forget any of this range.
  uc_ctl_remove_cache(uc_, at, at + code.size());
  // Engines that share the memory keep translations of their own and would go on running the old
  // code.
  for (uc_struct* other : sharers_) uc_ctl_remove_cache(other, at, at + code.size());
  codeNext_ = static_cast<uint32_t>(at + code.size());
  return at;
}

uint32_t Machine::loadHunk(std::span<const uint8_t> bytes) {
  uint32_t at = placeHunk(bytes.size());
  writeHunk(at, bytes);
  return at;
}

// Reserves space without writing, so a caller can learn the address before the bytes are final and
// pass them to writeHunk() later. Both CPUs get 8-byte alignment: with codeNext_ at 0x1004 the
// hunk starts at 0x1048.
uint32_t Machine::placeHunk(size_t size) {
  uint32_t at = (codeNext_ + 0x40 + 7) & ~7u;
  if (at + size > mem::codeBase + mem::codeSize) throw std::runtime_error("code region full");
  codeNext_ = static_cast<uint32_t>(at + size);
  return at;
}

void Machine::writeHunk(uint32_t at, std::span<const uint8_t> bytes) {
  writeBytes(at, bytes);
  uc_ctl_remove_cache(uc_, at, at + bytes.size());
  for (uc_struct* other : sharers_) uc_ctl_remove_cache(other, at, at + bytes.size());
}

// Rounds up with a mask, so align must be a power of two: from 0x1005 with align 8 the block
// starts at 0x1008. The bytes are not cleared.
uint32_t Machine::scratch(size_t bytes, uint32_t align) {
  uint32_t at = (dataNext_ + align - 1) & ~(align - 1);
  if (at + bytes > mem::dataBase + mem::dataSize) throw std::runtime_error("data region full");
  dataNext_ = static_cast<uint32_t>(at + bytes);
  return at;
}

void Machine::addCanary(uint32_t a, uint32_t n) {
  std::vector<uint8_t> pattern(n);
  // The pattern depends on the address, so bytes copied from a neighbouring spot are noticed too:
  // addresses 0, 1 and 2 get 0xC3, 0xC4 and 0xCD.
  for (uint32_t i = 0; i < n; ++i) pattern[i] = static_cast<uint8_t>(0xC3 ^ ((a + i) * 7));
  writeBytes(a, pattern);
  canaries_.push_back({a, std::move(pattern)});
}

void Machine::checkCanaries(CallResult& r) {
  for (const auto& c : canaries_) {
    std::vector<uint8_t> now = readBytes(c.a, c.bytes.size());
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] != c.bytes[i]) {
        // A fault that the run already reported is the more direct cause and is kept; otherwise
        // the first changed byte turns the result into a fault.
        if (r.outcome != CallResult::Fault) {
          r.outcome = CallResult::Fault;
          r.fault = "canary memory changed at " + hex(c.a + i);
        }
        return;
      }
    }
  }
}

// Keeps the first message and asks the engine to stop; run() turns the message into the result.
void Machine::osFault(const std::string& what) {
  if (osFault_.empty()) osFault_ = what + " near pc " + hex(pc());
  uc_emu_stop(uc_);
}

void Machine::run(uint32_t startPc, uint32_t until, CallResult& r) {
  stopAddress_ = 0;
  osFault_.clear();
  // Checked before the engine starts: 68k instructions lie at even addresses, and code already
  // found untranslatable must not run.
  if (!ppc_ && (!untranslatable68k_.empty() || (startPc & 1))) {
    r.pc = startPc;
    r.outcome = CallResult::Fault;
    r.fault = (startPc & 1) ? "68k code started at the odd address " + hex(startPc) : untranslatable68k_;
    return;
  }
  // 68k instructions are counted by the guard's step hook.
  executed68k_ = 0;
  running68k_ = !ppc_;
  ++runDepth_;
  // The last argument limits the number of instructions, with 0 meaning no limit; the 68k side
  // passes 0 because its guard does the counting.
  uc_err e = uc_emu_start(uc_, startPc, until, 0, ppc_ ? instructionLimit : 0);
  --runDepth_;
  running68k_ = false;
  uint32_t now = pc();
  r.pc = now;
  // Fault is the default, which the branches for a return, an exit or a handler replace.
  r.outcome = CallResult::Fault;
  // Tested before the engine's error, since an invalid access sets both and this text says more.
  if (!osFault_.empty()) {
    r.fault = osFault_;
  } else if (e != UC_ERR_OK) {
    r.fault = std::string(uc_strerror(e)) + " at pc " + hex(now);
  } else if (now == until || stopAddress_ == until) {
    r.outcome = CallResult::Returned;
  } else if (stopAddress_ == mem::exitStop) {
    r.outcome = CallResult::Exited;
    r.exitCode = global(qel::rtg::returnCode);
  } else if (stopAddress_ >= mem::handlerStop(0) && stopAddress_ < mem::stopBase + mem::stopSize) {
    r.outcome = CallResult::Handled;
    // Handler stops lie 0x10 apart, so a stop 0x20 past the first one is handler 2.
    r.handler = static_cast<int>((stopAddress_ - mem::handlerStop(0)) / 0x10);
  } else if (stopAddress_ != 0) {
    r.fault = "jump to stop address " + hex(stopAddress_);
  } else {
    // No fault, no engine error and no stop address: the instruction count ran out.
    r.fault = "no return after " + std::to_string(instructionLimit) + " instructions, pc " + hex(now);
  }
}

// Packs the arguments without alignment gaps and returns the address after the last one. An Int
// takes four bytes, any other kind eight with the high word first. An Int and then a Float at
// 0x1000 occupy 0x1000 and 0x1004, and the result is 0x100c.
uint32_t Machine::writeVarargBlock(uint32_t at, const std::vector<Arg>& varargs) {
  for (const Arg& a : varargs) {
    if (a.kind == Arg::Int) {
      write32(at, static_cast<uint32_t>(a.bits));
      at += 4;
    } else {
      uint64_t bits = a.bits;
      // Copies the bit pattern of the floating-point value; a conversion would change it to an
      // integer.
      if (a.kind == Arg::Float) std::memcpy(&bits, &a.f, 8);
      write32(at, static_cast<uint32_t>(bits >> 32));
      write32(at + 4, static_cast<uint32_t>(bits));
      at += 8;
    }
  }
  return at;
}

}  // namespace qeltest::emu
