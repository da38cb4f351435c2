// 68k code that the emulator library cannot run, kept from it so that a
// damaged program ends with a fault report instead of taking the test
// process down:
//
// - BKPT (0x4848-0x484f): the library's CPU loop never comes back from it;
//   neither the instruction limit nor a stop request ends that run. So a
//   hook looks at each 68k instruction before it runs and stops at a BKPT.
//   The same hook counts the run's instructions for the instruction limit.
// - MOVEC of a control register that the library lacks: it aborts the
//   process when the instruction runs. The same hook stops at it.
// - An FPU load in extended precision from memory: the library's FSIN and
//   others hang or crash, inside one instruction, on an unnormal value.
//   The same hook stops at every such load.
// - A jump to an odd address: the library runs code there (a 68020 takes
//   an address error), and the translator would then see words at odd
//   addresses, which the write guard below does not look at. The step
//   hook works out where each control transfer goes and stops at an odd
//   target; a branch with an odd displacement stops even when its
//   condition does not hold (the flags are not at hand in the hook).
// - An FPU conditional (FBcc, FScc, FDBcc, FTRAPcc) whose condition has
//   bit 5 set (conditions go up to 31): the library's translator crashes on
//   it while it translates the block that holds it, before any hook of that
//   block runs. So nothing that is to be translated may hold one: every
//   write to executable memory is checked before it is done, the loader's,
//   the fake OS's and each CPU's (a PowerPC program can write 68k code and
//   call it). Once such a word pair is in executable memory, no 68k code
//   runs on the machine any more; a 68k program whose image holds one is
//   not started. The check looks at every even address, so data inside a
//   code hunk that happens to hold such a pair is refused too. The same
//   goes for an FPU operation to or from a data register in a format the
//   register cannot hold, on which the translator aborts the process.
#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <optional>

#include "emu/emu.h"

namespace qeltest::emu {

namespace {

// The operation word and the word after it, at an even address.
bool untranslatablePair(uint16_t word, uint16_t next) {
  if ((word & 0xff80) == 0xf280) return (word & 0x20) != 0;  // FBcc.W/.L: the condition is in the word
  if ((word & 0xffc0) == 0xf240) return (next & 0x20) != 0;  // FScc, FDBcc, FTRAPcc: in the next word
  // An FPU operation to or from a data register in a format it cannot
  // hold (extended, packed, double): the translator aborts the process.
  if ((word & 0xfff8) == 0xf200) {
    const unsigned form = next & 0xdc00;
    return form == 0x4800 || form == 0x4c00 || form == 0x5400;
  }
  return false;
}

bool isBkpt(uint16_t word) { return (word & 0xfff8) == 0x4848; }

// MOVEC: the library has these control registers; any other one aborts
// the process.
bool isMovec(uint16_t word) { return (word & 0xfffe) == 0x4e7a; }
bool emulatedControlRegister(uint16_t next) {
  const unsigned code = next & 0xfff;
  return code <= 0x007 || code == 0x800 || code == 0x801 || (code >= 0x803 && code <= 0x807);
}

// An FPU operation with an <ea>, and whether its second word loads FP
// registers from memory in extended precision (an operation with a .X
// source, or FMOVEM.X from memory). Extended values are the one way an
// unnormal number (exponent set, integer bit clear) gets into an FP
// register; the library's FSIN, FCOS, FSINCOS, FTANH and others hang or
// crash on one, inside a single instruction where no limit can stop them.
// Such a load stops the run, whatever its value.
bool isFpuGeneral(uint16_t w) { return (w & 0xffc0) == 0xf200; }
bool loadsExtended(uint16_t w, uint16_t next) {
  return ((w >> 3) & 7) >= 2 && ((next & 0xfc00) == 0x4800 || (next & 0xe000) == 0xc000);
}

// Where 68k instructions start in a block of code written in one piece
// (a hunk as it is loaded), from its first byte on: a word that looks like
// an untranslatable pair is refused only where an instruction starts, not
// inside one (a far branch's displacement such as 0x0000f2e4, or an
// immediate). What does not decode is stepped over a word at a time.
class InstructionStarts {
 public:
  InstructionStarts(const uint8_t* bytes, size_t n, uint32_t base) : bytes_(bytes), n_(n), base_(base) {}
  ~InstructionStarts() {
    if (insn_) cs_free(insn_, 1);
    if (open_) cs_close(&handle_);
  }
  InstructionStarts(const InstructionStarts&) = delete;
  InstructionStarts& operator=(const InstructionStarts&) = delete;

  // Whether an instruction starts at q; q never decreases between calls.
  bool startsAt(uint32_t q) {
    if (!open_) {
      if (cs_open(CS_ARCH_M68K, static_cast<cs_mode>(CS_MODE_BIG_ENDIAN | CS_MODE_M68K_040), &handle_) != CS_ERR_OK)
        return true;  // no decoder: every word may start one
      open_ = true;
      insn_ = cs_malloc(handle_);
    }
    while (base_ + at_ < q && at_ < n_) {
      // The decoder takes a branch with a 32-bit displacement (Bcc.L, BRA.L,
      // BSR.L) for 2 bytes; it is 6.
      if (n_ - at_ >= 6 && (bytes_[at_] & 0xf0) == 0x60 && bytes_[at_ + 1] == 0xff) {
        at_ += 6;
        continue;
      }
      const uint8_t* code = bytes_ + at_;
      size_t left = n_ - at_;
      uint64_t address = base_ + at_;
      if (cs_disasm_iter(handle_, &code, &left, &address, insn_))
        at_ = static_cast<size_t>(address - base_);
      else
        at_ += 2;
    }
    return base_ + at_ == q || at_ >= n_;
  }

 private:
  const uint8_t* bytes_;
  size_t n_;
  uint32_t base_;
  size_t at_ = 0;
  csh handle_ = 0;
  cs_insn* insn_ = nullptr;
  bool open_ = false;
};

// Instructions that can send the PC to an address they compute.
bool transfersControl(uint16_t w) {
  return (w & 0xf000) == 0x6000 ||                                   // Bcc, BRA, BSR
         (w & 0xf0f8) == 0x50c8 ||                                   // DBcc
         (w & 0xff80) == 0x4e80 ||                                   // JSR, JMP
         w == 0x4e73 || w == 0x4e74 || w == 0x4e75 || w == 0x4e77 ||  // RTE, RTD, RTS, RTR
         (w & 0xff80) == 0xf280 ||                                   // FBcc
         (w & 0xfff8) == 0xf248;                                     // FDBcc
}

}  // namespace

const Machine::Region* Machine::regionAt(uint32_t a) {
  if (lastRegion_ < regions_.size() && a - regions_[lastRegion_].base < regions_[lastRegion_].size)
    return &regions_[lastRegion_];
  for (size_t k = 0; k < regions_.size(); ++k) {
    if (a - regions_[k].base < regions_[k].size) {
      lastRegion_ = k;
      return &regions_[k];
    }
  }
  return nullptr;
}

void Machine::guardWrite(uint32_t a, const uint8_t* bytes, size_t n) {
  if (n == 0 || !untranslatable68k_.empty()) return;
  auto byteAt = [&](uint32_t x) -> uint8_t {
    if (x - a < n) return bytes[x - a];
    const Region* r = regionAt(x);
    return r ? r->host[x - r->base] : 0;
  };
  // The pairs whose words the write changes, and the one before: the write
  // may change its second word.
  const uint64_t from = (a & ~1u) >= 2 ? (a & ~1u) - 2 : 0;
  const uint64_t to = (a + n - 1) & ~uint64_t{1};
  // A block of code loaded whole is read as instructions; a small write
  // (a patched word) cannot tell, so each of its words may start one.
  constexpr size_t kWholeBlock = 64;
  std::optional<InstructionStarts> starts;
  if (n >= kWholeBlock && (a & 1) == 0) starts.emplace(bytes, n, a);
  for (uint64_t p = from; p <= to; p += 2) {
    const auto q = static_cast<uint32_t>(p);
    // Each pair starts with 0xf2: most positions end here.
    if (q - a < n && bytes[q - a] != 0xf2) continue;
    const Region* r = regionAt(q);
    if (!r || !(r->prot & UC_PROT_EXEC)) continue;
    const auto word = static_cast<uint16_t>(byteAt(q) << 8 | byteAt(q + 1));
    const auto next = static_cast<uint16_t>(byteAt(q + 2) << 8 | byteAt(q + 3));
    if (!untranslatablePair(word, next)) continue;
    if (starts && q >= a && !starts->startsAt(q)) continue;
    char what[160];
    std::snprintf(what, sizeof what, "68k code the emulator cannot translate at 0x%08x: 0x%04x 0x%04x, %s", q, word,
                  next,
                  (word & 0xfff8) == 0xf200 ? "an FPU operation on a data register in a format it cannot hold"
                                            : "an FPU conditional with a condition above 31");
    untranslatable68k_ = what;
    return;
  }
}

void Machine::guardStore(uc_struct* uc, int, uint64_t address, int size, int64_t value, void* user) {
  auto* m = static_cast<Machine*>(user);
  if (!m->untranslatable68k_.empty() || size <= 0 || size > 8) return;
  uint8_t bytes[8];
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * (size - 1 - i)));
  m->guardWrite(static_cast<uint32_t>(address), bytes, static_cast<size_t>(size));
  if (m->untranslatable68k_.empty()) return;
  // PowerPC code does not run 68k code by itself: its run goes on, and no
  // 68k code runs on the machine any more.
  if (m->ppc_ && uc == m->uc_) return;
  m->osFault(m->untranslatable68k_);
  uc_emu_stop(uc);
}

void Machine::step68k(uc_struct* uc, uint64_t address, uint32_t, void* user) {
  auto* m = static_cast<Machine*>(user);
  // This runs for every instruction: the code region without a look-up,
  // anything else out of line. (The library gives 2 as the size of every
  // 68k instruction; the address is where it starts.)
  const auto a = static_cast<uint32_t>(address);
  if (a - mem::codeBase < mem::codeSize - 3) {
    const uint8_t* at = m->codeHost_ + (a - mem::codeBase);
    const auto word = static_cast<uint16_t>(at[0] << 8 | at[1]);
    if (isBkpt(word) || isMovec(word) || transfersControl(word) || isFpuGeneral(word)) return m->stepSlowly(uc, a);
  } else {
    return m->stepSlowly(uc, a);
  }
  // A limit of 0 is none, as for the library's own count.
  if (m->instructionLimit != 0 && ++m->executed68k_ > m->instructionLimit) uc_emu_stop(uc);
}

void Machine::stepSlowly(uc_struct* uc, uint32_t a) {
  const int word = wordAt(a);
  if (word >= 0 && isBkpt(static_cast<uint16_t>(word))) return stopAt(uc, a, "breakpoint instruction (BKPT)");
  if (word >= 0 && isMovec(static_cast<uint16_t>(word))) {
    const int next = wordAt(a + 2);
    if (next >= 0 && !emulatedControlRegister(static_cast<uint16_t>(next)))
      return stopAt(uc, a, "MOVEC of a control register the emulator lacks");
  }
  if (word >= 0 && isFpuGeneral(static_cast<uint16_t>(word))) {
    const int next = wordAt(a + 2);
    if (next >= 0 && loadsExtended(static_cast<uint16_t>(word), static_cast<uint16_t>(next)))
      return stopAt(uc, a, "FPU load in extended precision, which the emulator cannot take for every value,");
  }
  if (word >= 0 && transfersControl(static_cast<uint16_t>(word))) {
    std::optional<uint32_t> to = target68k(uc, a, static_cast<uint16_t>(word));
    if (to && (*to & 1)) {
      char what[64];
      std::snprintf(what, sizeof what, "jump to the odd address 0x%08x", *to);
      return stopAt(uc, a, what);
    }
  }
  if (instructionLimit != 0 && ++executed68k_ > instructionLimit) uc_emu_stop(uc);
}

int Machine::wordAt(uint32_t a) {
  const Region* r = regionAt(a);
  if (!r || a - r->base + 2 > r->size) return -1;
  return r->host[a - r->base] << 8 | r->host[a - r->base + 1];
}

int64_t Machine::longAt(uint32_t a) {
  const int hi = wordAt(a), lo = wordAt(a + 2);
  if (hi < 0 || lo < 0) return -1;
  return int64_t{hi} << 16 | lo;
}

// Where the control transfer `w` at `a` goes, or nothing when that is not
// known (memory that cannot be read, a form the CPU refuses). Only the
// parity of a branch target matters: for a branch it is the displacement's.
std::optional<uint32_t> Machine::target68k(uc_struct* uc, uint32_t a, uint16_t w) {
  auto reg = [uc](int r) {
    uint32_t v = 0;
    uc_reg_read(uc, r, &v);
    return v;
  };
  auto sext16 = [](int v) { return static_cast<uint32_t>(static_cast<int16_t>(v)); };
  const uint32_t ext = a + 2;
  if ((w & 0xf000) == 0x6000) {  // Bcc: 8-bit displacement, or a 16- or 32-bit one after the word
    if ((w & 0xff) == 0) {
      const int d = wordAt(ext);
      return d < 0 ? std::nullopt : std::optional<uint32_t>(ext + sext16(d));
    }
    if ((w & 0xff) == 0xff) {
      const int64_t d = longAt(ext);
      return d < 0 ? std::nullopt : std::optional<uint32_t>(ext + static_cast<uint32_t>(d));
    }
    return ext + static_cast<uint32_t>(static_cast<int8_t>(w & 0xff));
  }
  if ((w & 0xf0f8) == 0x50c8 || (w & 0xffc0) == 0xf280) {  // DBcc, FBcc.W: 16-bit displacement
    const int d = wordAt(ext);
    return d < 0 ? std::nullopt : std::optional<uint32_t>(ext + sext16(d));
  }
  if ((w & 0xffc0) == 0xf2c0) {  // FBcc.L
    const int64_t d = longAt(ext);
    return d < 0 ? std::nullopt : std::optional<uint32_t>(ext + static_cast<uint32_t>(d));
  }
  if ((w & 0xfff8) == 0xf248) {  // FDBcc: the condition word, then the displacement
    const int d = wordAt(ext + 2);
    return d < 0 ? std::nullopt : std::optional<uint32_t>(ext + 2 + sext16(d));
  }
  if (w == 0x4e74 || w == 0x4e75 || w == 0x4e73 || w == 0x4e77) {  // RTD, RTS; RTE, RTR: above the SR word
    const int64_t to = longAt(reg(UC_M68K_REG_A7) + (w == 0x4e73 || w == 0x4e77 ? 2 : 0));
    return to < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(to));
  }
  // JSR, JMP <ea>.
  auto an = [&](int n) { return reg(UC_M68K_REG_A0 + n); };
  auto index = [&](int e) {
    const int n = (e >> 12) & 7;
    uint32_t v = (e & 0x8000) ? an(n) : reg(UC_M68K_REG_D0 + n);
    if (!(e & 0x800)) v = sext16(static_cast<int>(v & 0xffff));
    return v << ((e >> 9) & 3);
  };
  // (d8,base,Xn) and the 68020's full forms with memory indirection.
  auto indexed = [&](uint32_t base, uint32_t at) -> std::optional<uint32_t> {
    const int e = wordAt(at);
    if (e < 0) return std::nullopt;
    if (!(e & 0x100)) return base + static_cast<uint32_t>(static_cast<int8_t>(e & 0xff)) + index(e);
    at += 2;
    if (e & 0x80) base = 0;
    const uint32_t x = (e & 0x40) ? 0 : index(e);
    auto sized = [&](int size) -> std::optional<uint32_t> {  // 1 none, 2 word, 3 long
      if (size == 1) return 0u;
      if (size == 2) {
        const int d = wordAt(at);
        at += 2;
        return d < 0 ? std::nullopt : std::optional<uint32_t>(sext16(d));
      }
      if (size == 3) {
        const int64_t d = longAt(at);
        at += 4;
        return d < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(d));
      }
      return std::nullopt;
    };
    const std::optional<uint32_t> bd = sized((e >> 4) & 3);
    if (!bd) return std::nullopt;
    const int iis = e & 7;
    if (iis == 0) return base + *bd + x;
    if (iis == 4 || ((e & 0x40) && iis > 3)) return std::nullopt;
    const bool post = (iis & 4) != 0;
    const int64_t pointer = longAt(base + *bd + (post ? 0 : x));
    const std::optional<uint32_t> od = sized(iis & 3);
    if (pointer < 0 || !od) return std::nullopt;
    return static_cast<uint32_t>(pointer) + (post ? x : 0) + *od;
  };
  const int mode = (w >> 3) & 7, r = w & 7;
  if (mode == 2) return an(r);
  if (mode == 5) {
    const int d = wordAt(ext);
    return d < 0 ? std::nullopt : std::optional<uint32_t>(an(r) + sext16(d));
  }
  if (mode == 6) return indexed(an(r), ext);
  if (mode == 7 && (r == 0 || r == 2)) {  // abs.W, (d16,PC)
    const int d = wordAt(ext);
    return d < 0 ? std::nullopt : std::optional<uint32_t>((r == 2 ? ext : 0) + sext16(d));
  }
  if (mode == 7 && r == 1) {
    const int64_t to = longAt(ext);
    return to < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(to));
  }
  if (mode == 7 && r == 3) return indexed(ext, ext);
  return std::nullopt;
}

void Machine::stopAt(uc_struct* uc, uint32_t a, const char* what) {
  char text[120];
  std::snprintf(text, sizeof text, "%s at 68k pc 0x%08x", what, a);
  osFault(text);
  uc_emu_stop(uc);
}

// Every engine's stores reach memory that 68k code can run from; an engine
// that runs 68k code also gets the step hook.
void Machine::guardEngine(uc_struct* engine, bool runs68k) {
  uc_hook h;
  uc_hook_add(engine, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(guardStore), this, mem::libBase,
              mem::codeBase + mem::codeSize - 1);
  if (runs68k) uc_hook_add(engine, &h, UC_HOOK_CODE, reinterpret_cast<void*>(step68k), this, 1, 0);
}

}  // namespace qeltest::emu
