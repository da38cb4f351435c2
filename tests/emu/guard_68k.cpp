// 68k code that the emulator library cannot run, kept from it so that a
// damaged program ends with a fault report instead of taking the test
// process down:
//
// - BKPT (0x4848-0x484f): the library's CPU loop never comes back from it;
//   neither the instruction limit nor a stop request ends that run. So a
//   hook looks at each 68k instruction before it runs and stops at a BKPT.
//   The same hook counts the run's instructions for the instruction limit.
// - An FPU conditional (FBcc, FScc, FDBcc, FTRAPcc) whose condition has
//   bit 5 set (conditions go up to 31): the library's translator crashes on
//   it while it translates the block that holds it, before any hook of that
//   block runs. So nothing that is to be translated may hold one: every
//   write to executable memory is checked before it is done, the loader's,
//   the fake OS's and each CPU's (a PowerPC program can write 68k code and
//   call it). Once such a word pair is in executable memory, no 68k code
//   runs on the machine any more; a 68k program whose image holds one is
//   not started. The check looks at every even address, so data inside a
//   code hunk that happens to hold such a pair is refused too.
#include <unicorn/unicorn.h>

#include <cstdio>

#include "emu/emu.h"

namespace qeltest::emu {

namespace {

// The operation word and the word after it, at an even address.
bool untranslatablePair(uint16_t word, uint16_t next) {
  if ((word & 0xff80) == 0xf280) return (word & 0x20) != 0;  // FBcc.W/.L: the condition is in the word
  if ((word & 0xffc0) == 0xf240) return (next & 0x20) != 0;  // FScc, FDBcc, FTRAPcc: in the next word
  return false;
}

bool isBkpt(uint16_t word) { return (word & 0xfff8) == 0x4848; }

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
  for (uint64_t p = from; p <= to; p += 2) {
    const auto q = static_cast<uint32_t>(p);
    // Each pair starts with 0xf2: most positions end here.
    if (q - a < n && bytes[q - a] != 0xf2) continue;
    const Region* r = regionAt(q);
    if (!r || !(r->prot & UC_PROT_EXEC)) continue;
    const auto word = static_cast<uint16_t>(byteAt(q) << 8 | byteAt(q + 1));
    const auto next = static_cast<uint16_t>(byteAt(q + 2) << 8 | byteAt(q + 3));
    if (!untranslatablePair(word, next)) continue;
    char what[160];
    std::snprintf(what, sizeof what,
                  "68k code the emulator cannot translate at 0x%08x: an FPU conditional 0x%04x 0x%04x with a "
                  "condition above 31",
                  q, word, next);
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

void Machine::step68k(uc_struct* uc, uint64_t address, uint32_t size, void* user) {
  auto* m = static_cast<Machine*>(user);
  if (size == 2) {
    // This runs for every instruction: the code region without a look-up,
    // the report out of line.
    const auto a = static_cast<uint32_t>(address);
    const uint8_t* at = a - mem::codeBase < mem::codeSize - 1 ? m->codeHost_ + (a - mem::codeBase) : m->hostWord(a);
    if (at && isBkpt(static_cast<uint16_t>(at[0] << 8 | at[1]))) return m->stopAtBkpt(uc, a);
  }
  // A limit of 0 is none, as for the library's own count.
  if (m->instructionLimit != 0 && ++m->executed68k_ > m->instructionLimit) uc_emu_stop(uc);
}

const uint8_t* Machine::hostWord(uint32_t a) {
  const Region* r = regionAt(a);
  return r && a - r->base + 2 <= r->size ? r->host + (a - r->base) : nullptr;
}

void Machine::stopAtBkpt(uc_struct* uc, uint32_t a) {
  char what[64];
  std::snprintf(what, sizeof what, "breakpoint instruction (BKPT) at 68k pc 0x%08x", a);
  osFault(what);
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
