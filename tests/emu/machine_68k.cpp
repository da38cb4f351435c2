// The 68k machine: a 68040 with its FPU, exec at address 4, library jump
// tables of RTS words, and calls through a small trampoline that loads FP1,
// calls the function and stores FP1 back (the emulator exposes no FPU
// registers).
#include <unicorn/unicorn.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "emu/emu.h"
#include "runtime/runtime_units.h"
#include "support/bigendian.h"

namespace qeltest::emu {

namespace {

constexpr int ucReg[] = {UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3, UC_M68K_REG_D4,
                         UC_M68K_REG_D5, UC_M68K_REG_D6, UC_M68K_REG_D7, UC_M68K_REG_A0, UC_M68K_REG_A1,
                         UC_M68K_REG_A2, UC_M68K_REG_A3, UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6};
const char* const regName[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                               "A0", "A1", "A2", "A3", "A4", "A5", "A6"};

// The trampoline: FMOVE.D fpIn,FP1; JSR through the target word; FMOVE.D
// FP1,fpOut; then the stop address, where the run ends.
constexpr uint32_t trampFpIn = mem::trampBase + 0x100;
constexpr uint32_t trampFpOut = mem::trampBase + 0x108;
constexpr uint32_t trampTarget = mem::trampBase + 0x110;

// The character-routine loop that an OS call can return into: at charLoop
// the hook loads D0 (the character), A0 (the routine) and D1 = 1, or D1 = 0
// when all characters are out; the RTS then returns to the OS call's
// caller.
constexpr uint32_t charLoop = mem::trampBase + 0x200;
constexpr uint16_t charLoopCode[] = {
    0x4e71,  // charLoop: NOP (hooked)
    0x4a81,  // TST.L D1
    0x6704,  // BEQ.S done
    0x4e90,  // JSR (A0)
    0x60f6,  // BRA.S charLoop
    0x4e75,  // done: RTS
};

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

Machine68k::Machine68k() : Machine(false) {
  layGlobals();
  std::vector<uint8_t> words(mem::libSize);
  for (size_t i = 0; i < words.size(); i += 2) words[i] = 0x4e, words[i + 1] = 0x75;  // RTS
  writeBytes(mem::libBase, words);
  for (int k = 0; k < static_cast<int>(Lib::Count); ++k) fill(libraryBase(static_cast<Lib>(k)), 0x800, 0);
  for (int k = 0; k < static_cast<int>(Lib::Count); ++k)
    write16(libraryBase(static_cast<Lib>(k)) + 0x14, k == 0 ? os_->execVersion : 40);
  std::vector<uint8_t> nops(mem::stopSize);
  for (size_t i = 0; i < nops.size(); i += 2) nops[i] = 0x4e, nops[i + 1] = 0x71;
  writeBytes(mem::stopBase, nops);
  setReg(A4, mem::globalsReg);
  for (uint32_t page : {mem::ciaaPage, mem::customPage})
    uc_mem_map(uc_, page, mem::hardwarePageSize, UC_PROT_READ | UC_PROT_WRITE);
  write8(0xbfe001, 0xff);
  write16(0xdff016, 0xffff);
  for (size_t i = 0; i < std::size(charLoopCode); ++i) write16(charLoop + 2 * static_cast<uint32_t>(i), charLoopCode[i]);
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(charStep), this, charLoop, charLoop);
}

bool Machine68k::callCharRoutine(uint32_t routine, const std::string& chars, uint32_t result) {
  if (charCalls_.active) {
    osFault("a character routine called from within a character routine");
    return true;
  }
  charCalls_ = {true, routine, result, reg(A3), chars, 0};
  // The OS call returns into the loop, which returns to the caller.
  uint32_t a7 = 0;
  uc_reg_read(uc_, UC_M68K_REG_A7, &a7);
  a7 -= 4;
  write32(a7, charLoop);
  uc_reg_write(uc_, UC_M68K_REG_A7, &a7);
  return true;
}

void Machine68k::charStep(uc_struct*, uint64_t, uint32_t, void* user) {
  auto* m = static_cast<Machine68k*>(user);
  CharCalls& c = m->charCalls_;
  if (!c.active) return m->osFault("the character-routine loop ran without a pending call");
  if (c.next < c.chars.size()) {
    m->setReg(D0, static_cast<uint8_t>(c.chars[c.next++]));
    m->setReg(D1, 1);
    m->setReg(A0, c.routine);
    return;
  }
  m->setReg(D0, c.result);
  m->setReg(D1, 0);
  m->setReg(A3, c.a3);
  c.active = false;
}

uint32_t Machine68k::reg(Reg68 r) {
  uint32_t v = 0;
  uc_reg_read(uc_, ucReg[r], &v);
  return v;
}

void Machine68k::setReg(Reg68 r, uint32_t v) { uc_reg_write(uc_, ucReg[r], &v); }

uint32_t Machine68k::pc() {
  uint32_t v = 0;
  uc_reg_read(uc_, UC_M68K_REG_PC, &v);
  return v;
}

CallResult Machine68k::call(uint32_t fn, const std::vector<Arg>& args) {
  uint32_t sp = sp_;
  const double* fp1 = nullptr;
  for (const Arg& a : args) {
    if (a.kind == Arg::Float) {
      fp1 = &a.f;
    } else if (a.kind == Arg::Wide) {
      sp -= 8;
      write32(sp, static_cast<uint32_t>(a.bits >> 32));
      write32(sp + 4, static_cast<uint32_t>(a.bits));
    } else {
      sp -= 4;
      write32(sp, static_cast<uint32_t>(a.bits));
    }
  }
  return callWithStack(fn, sp, fp1);
}

// Mode 2: the declared arguments, then a block of 8 bytes per variable
// argument holding them packed from its low end, then the block's size.
CallResult Machine68k::callVarargs(uint32_t fn, const std::vector<Arg>& declared, const std::vector<Arg>& varargs) {
  uint32_t sp = sp_;
  for (const Arg& a : declared) {
    sp -= 4;
    write32(sp, static_cast<uint32_t>(a.bits));
  }
  uint32_t blockSize = static_cast<uint32_t>(8 * varargs.size());
  sp -= blockSize;
  writeVarargBlock(sp, varargs);
  sp -= 4;
  write32(sp, blockSize);
  return callWithStack(fn, sp, nullptr);
}

CallResult Machine68k::callWithStack(uint32_t fn, uint32_t sp, const double* fp1) {
  charCalls_.active = false;  // a run that faulted inside the loop left it
  // The code of the trampoline never changes (the emulator keeps
  // translated code); the target is data.
  qel::ByteWriter code;
  code.u32(0xf2395480);  // FMOVE.D fpIn,FP1
  code.u32(trampFpIn);
  code.u16(0x2079);  // MOVEA.L target,A0
  code.u32(trampTarget);
  code.u16(0x4e90);  // JSR (A0)
  code.u32(0xf2397480);  // FMOVE.D FP1,fpOut
  code.u32(trampFpOut);
  const uint32_t until = mem::trampBase + static_cast<uint32_t>(code.data.size());
  code.u16(0x4e71);
  if (readBytes(mem::trampBase, code.data.size()) != code.data) writeBytes(mem::trampBase, code.data);
  write32(trampTarget, fn);

  double in = fp1 ? *fp1 : 0.0;
  uint64_t bits;
  std::memcpy(&bits, &in, 8);
  write32(trampFpIn, static_cast<uint32_t>(bits >> 32));
  write32(trampFpIn + 4, static_cast<uint32_t>(bits));

  // The caller's frame above the arguments must survive the call.
  uint32_t frameEnd = std::min<uint32_t>(sp_ + 0x100, mem::stackBase + mem::stackSize);
  std::vector<uint8_t> frame = readBytes(sp_, frameEnd - sp_);

  uint32_t keep[15];
  for (int r = 0; r < 15; ++r) keep[r] = 0xBAD00000u + static_cast<uint32_t>(r) * 0x1111;
  keep[A4] = mem::globalsReg;
  for (int r = 0; r < 15; ++r) setReg(static_cast<Reg68>(r), keep[r]);
  // SR first: a change of mode swaps the stack pointers.
  uint32_t sr = 0x2700;
  uc_reg_write(uc_, UC_M68K_REG_SR, &sr);
  uc_reg_write(uc_, UC_M68K_REG_A7, &sp);

  CallResult r;
  run(mem::trampBase, until, r);
  uint32_t a7 = 0;
  uc_reg_read(uc_, UC_M68K_REG_A7, &a7);
  r.r0 = reg(D0);
  r.r1 = reg(D1);
  r.r2 = reg(D2);
  r.sp = a7;
  r.fp = reg(A5);
  uint64_t out = (uint64_t{read32(trampFpOut)} << 32) | read32(trampFpOut + 4);
  r.f1bits = out;
  std::memcpy(&r.f1, &out, 8);

  if (r.outcome == CallResult::Returned) {
    for (Reg68 k : {D3, D4, D5, D6, D7, A4, A5}) {
      if (reg(k) != keep[k]) {
        r.outcome = CallResult::Fault;
        r.fault = std::string(regName[k]) + " not preserved: " + hex(keep[k]) + " became " + hex(reg(k));
        break;
      }
    }
    if (r.outcome == CallResult::Returned && a7 != sp) {
      r.outcome = CallResult::Fault;
      r.fault = "stack pointer " + hex(sp) + " became " + hex(a7);
    }
    if (r.outcome == CallResult::Returned && readBytes(sp_, frame.size()) != frame) {
      r.outcome = CallResult::Fault;
      r.fault = "the caller's frame above the arguments changed";
    }
  } else if (r.outcome == CallResult::Handled) {
    sp_ = a7;  // the handler continues on the stack that the raise left
  }
  checkCanaries(r);
  return r;
}

CallResult Machine68k::startProgram(uint32_t entry, const std::string& arguments) {
  charCalls_.active = false;
  std::string line = arguments + "\n";
  uint32_t args = scratch(line.size() + 1);
  writeBytes(args, std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
  write8(args + static_cast<uint32_t>(line.size()), 0);
  // The stack: its top, then the stack size and the return address below.
  const uint32_t top = (mem::stackBase + mem::stackSize - 0x10) & ~3u;
  const uint32_t sp = top - 8;
  write32(sp, mem::returnStop);
  write32(sp + 4, top - mem::stackBase);
  uint32_t keep[15];
  for (int r = 0; r < 15; ++r) keep[r] = 0xC0DE0000u + static_cast<uint32_t>(r) * 0x1111;
  keep[A0] = args;
  keep[D0] = static_cast<uint32_t>(line.size());
  for (int r = 0; r < 15; ++r) setReg(static_cast<Reg68>(r), keep[r]);
  uint32_t sr = 0x2700;
  uc_reg_write(uc_, UC_M68K_REG_SR, &sr);
  uc_reg_write(uc_, UC_M68K_REG_A7, &sp);
  CallResult r;
  run(entry, mem::returnStop, r);
  uint32_t a7 = 0;
  uc_reg_read(uc_, UC_M68K_REG_A7, &a7);
  r.r0 = reg(D0);
  r.sp = a7;
  if (r.outcome == CallResult::Returned) {
    for (Reg68 k : {D2, D3, D4, D5, D6, D7, A2, A3, A4, A5, A6}) {
      if (reg(k) != keep[k]) {
        r.outcome = CallResult::Fault;
        r.fault = std::string("the program returned with ") + regName[k] + " " + hex(reg(k)) + " instead of " +
                  hex(keep[k]);
        break;
      }
    }
    if (r.outcome == CallResult::Returned && a7 != sp + 4) {
      r.outcome = CallResult::Fault;
      r.fault = "the program returned with A7 " + hex(a7) + " instead of " + hex(sp + 4);
    }
  }
  return r;
}

// As the HANDLE code of a procedure: the enclosing handler's state and the
// current exception are saved on the stack, handler k becomes innermost.
void Machine68k::installHandler(int k) {
  namespace g = qel::rtg;
  for (int32_t off : {g::exception, g::handlerSp68k, g::handler68k, g::handlerFp68k}) {
    sp_ -= 4;
    write32(sp_, global(off));
  }
  setGlobal(g::handlerSp68k, sp_);
  setGlobal(g::handler68k, mem::handlerStop(k));
  setGlobal(g::handlerFp68k, handlerFrame(k));
}

void Machine68k::onOsCall(uint64_t address) {
  uint32_t a = static_cast<uint32_t>(address);
  auto k = static_cast<int>((a - mem::libBase) / mem::libSlot);
  if (k >= static_cast<int>(Lib::Count)) return osFault("call into unused library space " + hex(a));
  Lib lib = static_cast<Lib>(k);
  uint32_t base = libraryBase(lib);
  if (a >= base) return osFault(std::string("jump into the ") + libName(lib) + " library node " + hex(a));
  int lvo = -static_cast<int>(base - a);
  if (lvo % 6 != 0) return osFault(std::string("misaligned ") + libName(lib) + " vector " + std::to_string(lvo));
  if (reg(A6) != base)
    return osFault(std::string(libName(lib)) + " vector " + std::to_string(lvo) + " called with A6 " +
                   hex(reg(A6)));
  OsCall call{*this, lib, lvo};
  const OsFunction* f = os_->find(lib, lvo);
  if (f) {
    for (size_t i = 0; i < f->regs.size() && i < 8; ++i) call.arg[i] = reg(f->regs[i]);
  } else {
    for (int i = 0; i < 8; ++i) call.arg[i] = reg(static_cast<Reg68>(i < 4 ? D0 + i : A0 + (i - 4)));
  }
  uint32_t d0 = os_->dispatch(f, call, std::string(libName(lib)) + " " + std::to_string(lvo));
  setReg(D0, d0);
  if (call.setD1) setReg(D1, call.d1);
}

}  // namespace qeltest::emu

namespace qeltest::emu {

uint32_t Machine68k::callNested(uint32_t entry, const std::vector<std::pair<int, uint32_t>>& regs) {
  uint32_t saved[15];
  for (int r = 0; r < 15; ++r) saved[r] = reg(static_cast<Reg68>(r));
  uint32_t savedA7 = 0, savedPc = pc(), savedSr = 0;
  uc_reg_read(uc_, UC_M68K_REG_A7, &savedA7);
  uc_reg_read(uc_, UC_M68K_REG_SR, &savedSr);
  const CharCalls savedChars = charCalls_;
  // Below the caller's return address, with room for what the caller
  // keeps just below its stack pointer.
  // Outside a run (a test calling a library's vector) the caller's stack
  // is the machine's.
  const uint32_t top = runDepth_ > 0 ? savedA7 : sp_;
  uint32_t a7 = ((top - 0x40) & ~3u) - 4;
  write32(a7, mem::nestedReturn);
  for (const auto& [r, v] : regs) setReg(static_cast<Reg68>(r), v);
  uc_reg_write(uc_, UC_M68K_REG_A7, &a7);
  nestedRan_ = false;
  uc_err e = uc_emu_start(uc_, entry, mem::nestedReturn, 0, instructionLimit);
  const uint32_t result = reg(D0), now = pc();
  uint32_t after = 0;
  uc_reg_read(uc_, UC_M68K_REG_A7, &after);
  for (int r = 0; r < 15; ++r) setReg(static_cast<Reg68>(r), saved[r]);
  uc_reg_write(uc_, UC_M68K_REG_SR, &savedSr);
  uc_reg_write(uc_, UC_M68K_REG_A7, &savedA7);
  uc_reg_write(uc_, UC_M68K_REG_PC, &savedPc);
  charCalls_ = savedChars;
  nestedRan_ = runDepth_ > 0;
  if (!osFault_.empty()) {
    uc_emu_stop(uc_);
    return 0;
  }
  if (e != UC_ERR_OK) return osFault(std::string("library code: ") + uc_strerror(e) + " at pc " + hex(now)), 0;
  if (now != mem::nestedReturn)
    return osFault("library code from " + hex(entry) + " did not return, pc " + hex(now)), 0;
  if (after != a7 + 4)
    return osFault("library code from " + hex(entry) + " returned with A7 " + hex(after) + " instead of " +
                   hex(a7 + 4)),
           0;
  return result;
}

void Machine68k::returnFromOsCall() {
  uint32_t a7 = 0;
  uc_reg_read(uc_, UC_M68K_REG_A7, &a7);
  uint32_t to = read32(a7);
  a7 += 4;
  uc_reg_write(uc_, UC_M68K_REG_A7, &a7);
  uc_reg_write(uc_, UC_M68K_REG_PC, &to);
}

}  // namespace qeltest::emu
