// The PowerPC machine: a 7400 with its FPU enabled, r13 at the globals, r2
// at the MorphOS emulation handle (AmigaOS4 keeps it for the math library
// calls), and the AmigaOS4 interfaces as tables of hooked methods.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "emu/emu.h"
#include "emu/user_library.h"
#include "runtime/runtime_units.h"

namespace qeltest::emu {

namespace {

constexpr uint32_t emulEntry = mem::stubBase;             // the emulation's call entry
constexpr uint32_t emul68kEntry = mem::stubBase + 4;      // the emulation's entry that runs 68k code
constexpr uint32_t resume68kEntry = mem::stubBase + 8;    // where PowerPC code called from 68k code returns
constexpr uint32_t lineFTrap68k = 11;                     // the 68k exception of an F-line word
// The 68k code runs on the task's stack below the PowerPC code's frames,
// beyond the area that PowerPC code may use below its stack pointer; so
// the work buffer at the stack bottom lies below the 68k stack pointer.
constexpr uint32_t stackGap68k = 0x400;
constexpr uint32_t return68k = mem::stopBase + 0x20;        // where the 68k code returns to
// The character-routine loop of the 68k CPU, as on the 68k machine: at
// charLoop the hook loads D0 (the character), A0 (the routine) and D1 = 1,
// or D1 = 0 when all characters are out; the RTS returns to the caller of
// the library call.
constexpr uint32_t charLoop = mem::trampBase + 0x200;
constexpr uint16_t charLoopCode[] = {
    0x4e71,  // charLoop: NOP (hooked)
    0x4a81,  // TST.L D1
    0x6704,  // BEQ.S done
    0x4e90,  // JSR (A0)
    0x60f6,  // BRA.S charLoop
    0x4e75,  // done: RTS
};
constexpr int ucReg68[] = {UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3, UC_M68K_REG_D4,
                           UC_M68K_REG_D5, UC_M68K_REG_D6, UC_M68K_REG_D7, UC_M68K_REG_A0, UC_M68K_REG_A1,
                           UC_M68K_REG_A2, UC_M68K_REG_A3, UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6,
                           UC_M68K_REG_A7};
constexpr uint32_t methodStubs = mem::stubBase + 0x1000;  // interface k's methods at + k * 0x800
constexpr uint32_t ifaceSlot = 0x800;

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

int gprReg(int n) { return UC_PPC_REG_0 + n; }
int fprReg(int n) { return UC_PPC_REG_FPR0 + n; }

}  // namespace

MachinePpc::MachinePpc(PpcSystem system) : Machine(true), system_(system) {
  layGlobals();
  uint32_t msr = 0;
  uc_reg_read(uc_, UC_PPC_REG_MSR, &msr);
  msr |= 0x2000;  // MSR[FP]: floating-point instructions available
  uc_reg_write(uc_, UC_PPC_REG_MSR, &msr);

  std::vector<uint8_t> blr(mem::stubSize);
  for (size_t i = 0; i < blr.size(); i += 4) blr[i] = 0x4e, blr[i + 1] = 0x80, blr[i + 2] = 0x00, blr[i + 3] = 0x20;
  writeBytes(mem::stubBase, blr);
  std::vector<uint8_t> nops(mem::stopSize);
  for (size_t i = 0; i < nops.size(); i += 4) nops[i] = 0x60, nops[i + 1] = nops[i + 2] = nops[i + 3] = 0;
  writeBytes(mem::stopBase, nops);

  fill(mem::emulBase, mem::emulSize, 0);
  write32(mem::emulBase + 0x64, emulEntry);
  if (system == PpcSystem::MorphOS) write32(mem::emulBase + 0x68, emul68kEntry);
  namespace g = qel::rtg;
  if (system == PpcSystem::AmigaOS4) {
    for (int k = 0; k < static_cast<int>(Lib::Count); ++k)
      for (uint32_t o = 0; o < ifaceSlot; o += 4)
        write32(interface(static_cast<Lib>(k)) + o, methodStubs + static_cast<uint32_t>(k) * ifaceSlot + o);
    setGlobal(g::iExecOs4, interface(Lib::Exec));
    // Exec's main interface, which a library's rt_Init finds there too.
    write32(libraryBase(Lib::Exec) + 0x278, interface(Lib::Exec));
    setGlobal(g::iDosOs4, interface(Lib::Dos));
    setGlobal(g::iGraphicsOs4, interface(Lib::Graphics));
    setGlobal(g::iIntuitionOs4, interface(Lib::Intuition));
  }
}

MachinePpc::~MachinePpc() {
  if (uc68_) uc_close(uc68_);
}

uint32_t MachinePpc::interface(Lib lib) const {
  return mem::ifaceBase + static_cast<uint32_t>(lib) * ifaceSlot;
}

uint32_t MachinePpc::gpr(int n) {
  uint32_t v = 0;
  uc_reg_read(uc_, gprReg(n), &v);
  return v;
}

void MachinePpc::setGpr(int n, uint32_t v) { uc_reg_write(uc_, gprReg(n), &v); }

double MachinePpc::fpr(int n) {
  double v = 0;
  uc_reg_read(uc_, fprReg(n), &v);
  return v;
}

uint32_t MachinePpc::pc() {
  uint32_t v = 0;
  uc_reg_read(uc_, UC_PPC_REG_PC, &v);
  return v;
}

// Arguments in source order: integers in r3..r10, floats in f1 upward,
// 64-bit values in two integer registers (high word first); the ninth and
// later arguments in the caller's frame at 8 + 4 * (i - 9).
void MachinePpc::placeArgs(const std::vector<Arg>& args, Placed& p, uint32_t frame, int& nextGpr, int& nextFpr) {
  for (size_t i = 0; i < args.size(); ++i) {
    const Arg& a = args[i];
    if (i >= 8) {
      write32(frame + 8 + 4 * static_cast<uint32_t>(i - 8), static_cast<uint32_t>(a.bits));
    } else if (a.kind == Arg::Float) {
      p.fprs.emplace_back(nextFpr++, a.f);
    } else if (a.kind == Arg::Wide) {
      p.gprs.emplace_back(nextGpr++, static_cast<uint32_t>(a.bits >> 32));
      p.gprs.emplace_back(nextGpr++, static_cast<uint32_t>(a.bits));
    } else {
      p.gprs.emplace_back(nextGpr++, static_cast<uint32_t>(a.bits));
    }
  }
}

CallResult MachinePpc::call(uint32_t fn, const std::vector<Arg>& args) {
  uint32_t frame = (sp_ - 0x80) & ~15u;
  Placed p;
  int g = 3, f = 1;
  placeArgs(args, p, frame, g, f);
  return callPlaced(fn, p, frame);
}

// Mode 2: the declared arguments as usual, then in the next register the
// address of the variable arguments, 4 bytes each (8 for floats and 64-bit
// values), which lie in the caller's frame.
CallResult MachinePpc::callVarargs(uint32_t fn, const std::vector<Arg>& declared, const std::vector<Arg>& varargs) {
  uint32_t frame = (sp_ - 0x80 - 8 * static_cast<uint32_t>(varargs.size())) & ~15u;
  Placed p;
  int g = 3, f = 1;
  placeArgs(declared, p, frame, g, f);
  uint32_t array = frame + 0x40;
  writeVarargBlock(array, varargs);
  p.gprs.emplace_back(g, array);
  return callPlaced(fn, p, frame);
}

CallResult MachinePpc::callPlaced(uint32_t fn, const Placed& p, uint32_t sp) {
  write32(sp, sp_);  // back chain
  uint32_t frameEnd = std::min<uint32_t>(sp + 0x100, mem::stackBase + mem::stackSize);
  uint32_t keepFrom = sp + 8 + 0x40 + 0x40;  // above the linkage, argument and variable areas
  std::vector<uint8_t> frame = readBytes(keepFrom, frameEnd > keepFrom ? frameEnd - keepFrom : 0);

  uint32_t keep[32];
  for (int n = 0; n < 32; ++n) keep[n] = 0xBAD00000u + static_cast<uint32_t>(n) * 0x0101;
  keep[1] = sp;
  keep[2] = mem::emulBase;
  keep[13] = mem::globalsReg;
  for (int n = 0; n < 32; ++n) setGpr(n, keep[n]);
  for (const auto& [n, v] : p.gprs) setGpr(n, v);
  double fkeep[32];
  for (int n = 0; n < 32; ++n) fkeep[n] = 1000.25 + n;
  for (int n = 0; n < 32; ++n) uc_reg_write(uc_, fprReg(n), &fkeep[n]);
  for (const auto& [n, v] : p.fprs) uc_reg_write(uc_, fprReg(n), &v);
  uint32_t lr = mem::returnStop;
  uc_reg_write(uc_, UC_PPC_REG_LR, &lr);

  CallResult r;
  run(fn, mem::returnStop, r);
  r.r0 = gpr(3);
  r.r1 = gpr(4);
  r.r2 = gpr(5);
  r.r3 = gpr(6);
  uc_reg_read(uc_, fprReg(1), &r.f1);
  std::memcpy(&r.f1bits, &r.f1, 8);
  r.sp = gpr(1);

  if (r.outcome == CallResult::Returned) {
    for (int n : {1, 2, 13}) {
      if (gpr(n) != keep[n]) {
        r.outcome = CallResult::Fault;
        r.fault = std::string(1, 'r') + std::to_string(n) + " not preserved: " + hex(keep[n]) + " became " + hex(gpr(n));
      }
    }
    for (int n = 14; n < 32 && r.outcome == CallResult::Returned; ++n) {
      if (gpr(n) != keep[n]) {
        r.outcome = CallResult::Fault;
        r.fault = std::string(1, 'r') + std::to_string(n) + " not preserved";
      }
      double v = 0;
      uc_reg_read(uc_, fprReg(n), &v);
      if (v != fkeep[n]) {
        r.outcome = CallResult::Fault;
        r.fault = std::string(1, 'f') + std::to_string(n) + " not preserved";
      }
    }
    if (r.outcome == CallResult::Returned && readBytes(keepFrom, frame.size()) != frame) {
      r.outcome = CallResult::Fault;
      r.fault = "the caller's frame changed";
    }
  } else if (r.outcome == CallResult::Handled) {
    sp_ = r.sp;
  }
  checkCanaries(r);
  return r;
}

// The system's side of a program start: r1 the process stack, r2 the
// emulation handle, on AmigaOS4 r5 exec's base whose main interface is
// IExec; the startup returns to the system with the return code in r3.
CallResult MachinePpc::startProgram(uint32_t entry) {
  constexpr uint32_t mainInterface = 0x278;
  for (int n = 0; n < 32; ++n) setGpr(n, 0);
  uint32_t sp = (mem::stackBase + mem::stackSize - 0x100) & ~15u;
  write32(sp, 0);
  setGpr(1, sp);
  setGpr(2, mem::emulBase);
  if (system_ == PpcSystem::AmigaOS4) {
    write32(libraryBase(Lib::Exec) + mainInterface, interface(Lib::Exec));
    setGpr(5, libraryBase(Lib::Exec));
  }
  uint32_t lr = mem::returnStop;
  uc_reg_write(uc_, UC_PPC_REG_LR, &lr);
  CallResult r;
  run(entry, mem::returnStop, r);
  r.r0 = gpr(3);
  r.sp = gpr(1);
  return r;
}

// As the HANDLE code of a procedure: an exceptFrame {previous, stack
// pointer, handler, saved exception} in the procedure's frame becomes the
// head of the handler chain.
void MachinePpc::installHandler(int k) {
  namespace g = qel::rtg;
  sp_ = (sp_ - 16) & ~15u;
  write32(sp_, global(g::handlerChainPpc));
  write32(sp_ + 4, sp_);
  write32(sp_ + 8, mem::handlerStop(k));
  write32(sp_ + 12, global(g::exception));
  setGlobal(g::handlerChainPpc, sp_);
}

// The 68k CPU is made at the first call into 68k code: few programs have
// any. Its library calls go to the same fake OS through jump tables of RTS
// words, as on the 68k machine.
void MachinePpc::open68k() {
  if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc68_) != UC_ERR_OK) {
    uc68_ = nullptr;
    return osFault("no 68k emulator");
  }
  uc_ctl_set_cpu_model(uc68_, UC_CPU_M68K_M68020);
  shareMemory(uc68_);
  for (int k = 0; k < static_cast<int>(Lib::Count); ++k) {
    uint32_t from = libraryBase(static_cast<Lib>(k)) - mem::libJumpArea;
    for (uint32_t a = from; a < from + mem::libJumpArea; a += 2) write16(a, 0x4e75);  // RTS
  }
  for (size_t i = 0; i < std::size(charLoopCode); ++i) write16(charLoop + 2 * static_cast<uint32_t>(i), charLoopCode[i]);
  uc_hook h;
  uc_hook_add(uc68_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(osCall68k), this, mem::libBase,
              mem::libBase + mem::libSize - 1);
  uc_hook_add(uc68_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(charStep68k), this, charLoop, charLoop);
  uc_hook_add(uc68_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(invalid68k), this, 1, 0);
  uc_hook_add(uc68_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(trap68k), this, 1, 0);
  guardEngine(uc68_, true);
}

void MachinePpc::trap68k(uc_struct* uc, uint32_t intno, void* user) {
  auto* m = static_cast<MachinePpc*>(user);
  uint32_t pc = m->reg68(UC_M68K_REG_PC);
  uc_emu_stop(uc);
  if (intno == lineFTrap68k && m->read16(pc) == 0xff00 && m->read16(pc + 2) == 0) {
    m->trapAt_ = pc;
    return;
  }
  m->osFault("68k code: Unhandled CPU exception " + std::to_string(intno) + " at 68k pc " + hex(pc));
}

uint32_t MachinePpc::reg68(int ucRegister) {
  uint32_t v = 0;
  uc_reg_read(uc68_, ucRegister, &v);
  return v;
}

void MachinePpc::enter68k() {
  uint32_t image = gpr(2);
  if (image != mem::emulBase) return osFault("68k call with r2 " + hex(image));
  if (!uc68_) open68k();
  if (!uc68_) return;
  // Entries whose PowerPC caller's frame is gone were left by PowerPC code
  // that did not return to the 68k code.
  while (!calls68k_.empty() && calls68k_.back().r1 <= gpr(1)) calls68k_.pop_back();
  if (!untranslatable68k_.empty()) return osFault(untranslatable68k_);
  uint32_t sp = (gpr(1) - stackGap68k) & ~3u;
  uint32_t lr = 0;
  uc_reg_read(uc_, UC_PPC_REG_LR, &lr);
  calls68k_.push_back({lr, gpr(1), sp, {}});
  uint32_t a7 = sp - 4;
  write32(a7, return68k);
  // SR first: a change of mode swaps the stack pointers.
  uint32_t sr = 0x2700;
  uc_reg_write(uc68_, UC_M68K_REG_SR, &sr);
  for (int r = 0; r < 15; ++r) {
    uint32_t v = read32(image + 4 * static_cast<uint32_t>(r));
    uc_reg_write(uc68_, ucReg68[r], &v);
  }
  uc_reg_write(uc68_, UC_M68K_REG_A7, &a7);
  uint32_t entry = gpr(3);
  if (entry & 1) return osFault("68k code called at the odd address " + hex(entry));
  run68k(entry);
}

void MachinePpc::run68k(uint32_t from) {
  charCalls_.active = false;  // a run that faulted inside the loop left it
  trapAt_ = 0;
  executed68k_ = 0;  // counted by the guard's step hook
  running68k_ = true;
  uc_err e = uc_emu_start(uc68_, from, return68k, 0, 0);
  running68k_ = false;
  uint32_t pc68 = reg68(UC_M68K_REG_PC);
  if (!osFault_.empty()) return;  // reported by a hook, which stopped both CPUs
  if (e != UC_ERR_OK) return osFault(std::string("68k code: ") + uc_strerror(e) + " at 68k pc " + hex(pc68));
  Call68k& c = calls68k_.back();
  const uint32_t image = mem::emulBase;
  if (trapAt_) {
    Suspended68k s{};
    for (int r = 0; r < 16; ++r) s.regs[r] = reg68(ucReg68[r]);
    s.sr = reg68(UC_M68K_REG_SR);
    c.waiting.push_back(s);
    for (int r = 0; r < 15; ++r) write32(image + 4 * static_cast<uint32_t>(r), s.regs[r]);
    // The PowerPC code's frames go below the 68k stack.
    uint32_t r1 = (s.regs[15] - stackGap68k) & ~15u;
    write32(r1, 0);
    setGpr(1, r1);
    setGpr(2, image);
    uint32_t lr = resume68kEntry, to = read32(trapAt_ + 4);
    uc_reg_write(uc_, UC_PPC_REG_LR, &lr);
    uc_reg_write(uc_, UC_PPC_REG_PC, &to);
    return;
  }
  if (pc68 != return68k)
    return osFault("68k code from " + hex(from) + " did not return after " + std::to_string(instructionLimit) +
                   " instructions, 68k pc " + hex(pc68));
  if (reg68(UC_M68K_REG_A7) != c.a7)
    return osFault("68k code returned with A7 " + hex(reg68(UC_M68K_REG_A7)) + " instead of " + hex(c.a7));
  for (int r = 0; r < 15; ++r) write32(image + 4 * static_cast<uint32_t>(r), reg68(ucReg68[r]));
  setGpr(3, reg68(UC_M68K_REG_D0));
  setGpr(1, c.r1);
  uc_reg_write(uc_, UC_PPC_REG_LR, &c.lr);
  calls68k_.pop_back();
}

// The PowerPC code that 68k code called returns: the 68k code goes on
// after its BSR with the registers of the image and r3 in D0.
void MachinePpc::resume68k() {
  if (calls68k_.empty() || calls68k_.back().waiting.empty())
    return osFault("a return into 68k code that called no PowerPC code");
  Suspended68k s = calls68k_.back().waiting.back();
  calls68k_.back().waiting.pop_back();
  uc_reg_write(uc68_, UC_M68K_REG_SR, &s.sr);
  for (int r = 0; r < 15; ++r) {
    uint32_t v = r == 0 ? gpr(3) : read32(mem::emulBase + 4 * static_cast<uint32_t>(r));
    uc_reg_write(uc68_, ucReg68[r], &v);
  }
  uint32_t a7 = s.regs[15] + 4;
  uc_reg_write(uc68_, UC_M68K_REG_A7, &a7);
  run68k(read32(s.regs[15]));
}

void MachinePpc::osCall68k(uc_struct*, uint64_t address, uint32_t, void* user) {
  auto* m = static_cast<MachinePpc*>(user);
  uint32_t a = static_cast<uint32_t>(address);
  auto k = static_cast<int>((a - mem::libBase) / mem::libSlot);
  auto stop = [m](const std::string& what) {
    m->osFault("68k code: " + what + " at 68k pc " + hex(m->reg68(UC_M68K_REG_PC)));
    uc_emu_stop(m->uc68_);
  };
  if (k >= static_cast<int>(Lib::Count)) return stop("call into unused library space " + hex(a));
  Lib lib = static_cast<Lib>(k);
  uint32_t base = m->libraryBase(lib);
  if (a >= base) return stop(std::string("jump into the ") + libName(lib) + " library node " + hex(a));
  int lvo = -static_cast<int>(base - a);
  if (lvo % 6 != 0) return stop(std::string("misaligned ") + libName(lib) + " vector " + std::to_string(lvo));
  if (m->reg68(UC_M68K_REG_A6) != base)
    return stop(std::string(libName(lib)) + " vector " + std::to_string(lvo) + " called with A6 " +
                hex(m->reg68(UC_M68K_REG_A6)));
  OsCall call{*m, lib, lvo};
  const OsFunction* f = m->os_->find(lib, lvo);
  for (size_t i = 0; i < 8; ++i) {
    int r = f ? (i < f->regs.size() ? f->regs[i] : -1) : static_cast<int>(i < 4 ? D0 + i : A0 + (i - 4));
    if (r >= 0) call.arg[i] = m->reg68(ucReg68[r]);
  }
  m->in68kOsCall_ = true;
  uint32_t d0 = m->os_->dispatch(f, call, std::string(libName(lib)) + " " + std::to_string(lvo));
  m->in68kOsCall_ = false;
  uc_reg_write(m->uc68_, UC_M68K_REG_D0, &d0);
  if (call.setD1) uc_reg_write(m->uc68_, UC_M68K_REG_D1, &call.d1);
  if (!m->osFault_.empty()) uc_emu_stop(m->uc68_);
}

bool MachinePpc::callCharRoutine(uint32_t routine, const std::string& chars, uint32_t result) {
  if (!in68kOsCall_) {
    runCharRoutine(routine, chars);
    return true;
  }
  if (charCalls_.active) {
    osFault("a character routine called from within a character routine");
    return true;
  }
  charCalls_ = {true, routine, result, reg68(UC_M68K_REG_A3), chars, 0};
  // The library call returns into the loop, which returns to the caller.
  uint32_t a7 = reg68(UC_M68K_REG_A7) - 4;
  write32(a7, charLoop);
  uc_reg_write(uc68_, UC_M68K_REG_A7, &a7);
  return true;
}

void MachinePpc::runCharRoutine(uint32_t routine, const std::string& chars) {
  if (!uc68_) open68k();
  if (!uc68_) return;
  const uint32_t image = mem::emulBase;
  uint32_t regs[15];
  for (int r = 0; r < 15; ++r) regs[r] = read32(image + 4 * static_cast<uint32_t>(r));
  const uint32_t top = (gpr(1) - 64) & ~3u;
  for (char ch : chars) {
    uint32_t sr = 0x2700, a7 = top - 4;
    write32(a7, return68k);
    uc_reg_write(uc68_, UC_M68K_REG_SR, &sr);
    regs[D0] = static_cast<uint8_t>(ch);
    for (int r = 0; r < 15; ++r) uc_reg_write(uc68_, ucReg68[r], &regs[r]);
    uc_reg_write(uc68_, UC_M68K_REG_A7, &a7);
    trapAt_ = 0;
    uc_err e = uc_emu_start(uc68_, routine, return68k, 0, instructionLimit);
    if (!osFault_.empty()) return;
    uint32_t pc68 = reg68(UC_M68K_REG_PC);
    if (e != UC_ERR_OK || trapAt_ || pc68 != return68k || reg68(UC_M68K_REG_A7) != top)
      return osFault("the 68k character routine " + hex(routine) + " did not return properly, 68k pc " + hex(pc68));
    regs[A3] = reg68(UC_M68K_REG_A3);
  }
}

void MachinePpc::charStep68k(uc_struct* uc, uint64_t, uint32_t, void* user) {
  auto* m = static_cast<MachinePpc*>(user);
  CharCalls& c = m->charCalls_;
  auto set = [uc](int r, uint32_t v) { uc_reg_write(uc, r, &v); };
  if (!c.active) {
    m->osFault("68k code: the character-routine loop ran without a pending call");
    uc_emu_stop(uc);
    return;
  }
  if (c.next < c.chars.size()) {
    set(UC_M68K_REG_D0, static_cast<uint8_t>(c.chars[c.next++]));
    set(UC_M68K_REG_D1, 1);
    set(UC_M68K_REG_A0, c.routine);
    return;
  }
  set(UC_M68K_REG_D0, c.result);
  set(UC_M68K_REG_D1, 0);
  set(UC_M68K_REG_A3, c.a3);
  c.active = false;
}

bool MachinePpc::invalid68k(uc_struct*, int type, uint64_t address, int size, int64_t, void* user) {
  auto* m = static_cast<MachinePpc*>(user);
  const char* what = type == UC_MEM_FETCH_PROT ? "jump into data at" : type == UC_MEM_FETCH_UNMAPPED ? "jump to unmapped"
                     : type == UC_MEM_WRITE_UNMAPPED ? "write to unmapped" : type == UC_MEM_WRITE_PROT ? "write to protected"
                                                                                                    : "access to";
  m->osFault(std::string("68k code: ") + what + " address " + hex(static_cast<uint32_t>(address)) + " (" +
             std::to_string(size) + " bytes) near 68k pc " + hex(m->reg68(UC_M68K_REG_PC)));
  return false;
}

void MachinePpc::onOsCall(uint64_t address) {
  uint32_t a = static_cast<uint32_t>(address);
  if (a == emul68kEntry && system_ == PpcSystem::MorphOS) return enter68k();
  if (a == resume68kEntry && system_ == PpcSystem::MorphOS) return resume68k();
  if (a == emulEntry) {
    // A 68k library call through the emulation: registers in the image.
    uint32_t image = gpr(2);
    if (image != mem::emulBase) return osFault("emulation call with r2 " + hex(image));
    uint32_t a6 = read32(image + 4 * A6);
    int lvo = static_cast<int32_t>(gpr(3));
    if (os_->isUserLibrary(a6)) return callUserLibrary68k(a6, lvo);
    int k = 0;
    while (k < static_cast<int>(Lib::Count) && libraryBase(static_cast<Lib>(k)) != a6) ++k;
    if (k == static_cast<int>(Lib::Count)) return osFault("emulation call with A6 " + hex(a6));
    Lib lib = static_cast<Lib>(k);
    if (lvo >= 0 || lvo % 6 != 0) return osFault(std::string("bad ") + libName(lib) + " vector " + std::to_string(lvo));
    OsCall call{*this, lib, lvo};
    const OsFunction* f = os_->find(lib, lvo);
    if (f) {
      for (size_t i = 0; i < f->regs.size() && i < 8; ++i) call.arg[i] = read32(image + 4 * f->regs[i]);
    } else {
      for (int i = 0; i < 8; ++i) call.arg[i] = read32(image + 4 * static_cast<uint32_t>(i < 4 ? i : A0 + i - 4));
    }
    uint32_t d0 = os_->dispatch(f, call, std::string(libName(lib)) + " " + std::to_string(lvo));
    setGpr(3, d0);
    write32(image, d0);
    if (call.setD1) {
      setGpr(4, call.d1);
      write32(image + 4, call.d1);
    }
    return;
  }
  if (a < methodStubs || system_ != PpcSystem::AmigaOS4)
    return osFault("call of an unused OS entry " + hex(a));
  auto k = static_cast<int>((a - methodStubs) / ifaceSlot);
  if (k >= static_cast<int>(Lib::Count)) return osFault("call of an unused OS entry " + hex(a));
  Lib lib = static_cast<Lib>(k);
  int offset = static_cast<int>((a - methodStubs) % ifaceSlot);
  if (gpr(3) != interface(lib))
    return osFault(std::string(libName(lib)) + " method " + hex(static_cast<uint32_t>(offset)) +
                   " called with r3 " + hex(gpr(3)));
  OsCall call{*this, lib, offset};
  const OsFunction* f = os_->findOs4(lib, offset);
  for (int i = 0; i < 8; ++i) call.arg[i] = gpr(4 + i);
  char name[48];
  std::snprintf(name, sizeof name, "I%s 0x%x", libName(lib), static_cast<unsigned>(offset));
  uint32_t result = os_->dispatch(f, call, name);
  setGpr(3, result);
  if (call.setD1) setGpr(4, call.d1);
}

}  // namespace qeltest::emu

namespace qeltest::emu {

uint32_t MachinePpc::callNested(uint32_t entry, const std::vector<std::pair<int, uint32_t>>& regs) {
  if (in68kOsCall_) return osFault("library code asked for from 68k code"), 0;
  uint32_t saved[32];
  for (int n = 0; n < 32; ++n) saved[n] = gpr(n);
  double savedF[32];
  for (int n = 0; n < 32; ++n) uc_reg_read(uc_, fprReg(n), &savedF[n]);
  const int special[] = {UC_PPC_REG_LR, UC_PPC_REG_CTR, UC_PPC_REG_CR, UC_PPC_REG_XER, UC_PPC_REG_PC};
  uint32_t savedSpecial[std::size(special)];
  for (size_t i = 0; i < std::size(special); ++i) uc_reg_read(uc_, special[i], &savedSpecial[i]);
  // The register image is the interrupted code's too.
  const std::vector<uint8_t> image = readBytes(mem::emulBase, 0x40);
  // Outside a run (a test calling a library's vector) the caller's stack
  // is the machine's.
  const uint32_t top = runDepth_ > 0 ? saved[1] : sp_;
  uint32_t sp = (top - 0x400) & ~15u;
  write32(sp, top);
  setGpr(1, sp);
  for (const auto& [n, v] : regs) setGpr(n, v);
  uint32_t lr = mem::nestedReturn;
  uc_reg_write(uc_, UC_PPC_REG_LR, &lr);
  nestedRan_ = false;
  uc_err e = uc_emu_start(uc_, entry, mem::nestedReturn, 0, instructionLimit);
  const uint32_t result = gpr(3), now = pc(), after = gpr(1);
  for (int n = 0; n < 32; ++n) setGpr(n, saved[n]);
  for (int n = 0; n < 32; ++n) uc_reg_write(uc_, fprReg(n), &savedF[n]);
  for (size_t i = 0; i < std::size(special); ++i) uc_reg_write(uc_, special[i], &savedSpecial[i]);
  writeBytes(mem::emulBase, image);
  nestedRan_ = runDepth_ > 0;
  if (!osFault_.empty()) {
    uc_emu_stop(uc_);
    return 0;
  }
  if (e != UC_ERR_OK) return osFault(std::string("library code: ") + uc_strerror(e) + " at pc " + hex(now)), 0;
  if (now != mem::nestedReturn)
    return osFault("library code from " + hex(entry) + " did not return, pc " + hex(now)), 0;
  if (after != sp) return osFault("library code from " + hex(entry) + " returned with r1 " + hex(after)), 0;
  return result;
}

void MachinePpc::returnFromOsCall() {
  uint32_t lr = 0;
  uc_reg_read(uc_, UC_PPC_REG_LR, &lr);
  uc_reg_write(uc_, UC_PPC_REG_PC, &lr);
}

}  // namespace qeltest::emu

namespace qeltest::emu {

// A 68k-register call of a library that qel built: its jump-table entry is
// a JMP either to a gate {TRAP_LIB, PowerPC code}, which runs on this CPU
// with the register image as it is, or to 68k code, which runs on the 68k
// CPU. D0 comes back in r3 and the image.
void MachinePpc::callUserLibrary68k(uint32_t base, int lvo) {
  const uint32_t entry = base + static_cast<uint32_t>(lvo);
  if (lvo >= 0 || lvo % 6 != 0 || read16(entry) != userlib::jmpAbs)
    return osFault("68k call of vector " + std::to_string(lvo) + " of library " + hex(base) + ", which is no JMP");
  const uint32_t target = read32(entry + 2);
  if (read32(target) == userlib::trapLib) {
    uint32_t d0 = callNested(read32(target + 4), {{2, mem::emulBase}});
    setGpr(3, d0);
    write32(mem::emulBase, d0);
    return;
  }
  setGpr(3, target);
  enter68k();
}

}  // namespace qeltest::emu
