// The fake operating system: exec memory, pools and signals, and dos files
// and console, answered for real; any other call goes to the log.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "emu/emu.h"

namespace qeltest::emu {

namespace {

constexpr uint32_t MEMF_CLEAR = 0x10000;
// `allocMem` and `freeMem` both add this to the rounded size, and the two sums must agree.
constexpr uint32_t redZone = 16;  // checked bytes behind every block
constexpr uint8_t redByte = 0xFD;

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

// The heap starts as one free run, which must be in place before the first allocation.
FakeOs::FakeOs(Machine& m) : m_(m) {
  free_[mem::heapBase] = mem::heapSize;
  addExec();
  addDos();
  addMath();
  addIntuition();
  addGraphics();
  addFormattingAndLocks();
  addMathSingBas();
  addStartupCalls();
}

void FakeOs::add(OsFunction f) { funcs_.push_back(std::move(f)); }

// The first entry registered for a library and offset wins, so a later duplicate is never reached.
// Null makes `dispatch` log the call instead of running it.
const OsFunction* FakeOs::find(Lib lib, int lvo) const {
  for (const auto& f : funcs_)
    if (f.lib == lib && f.lvo == lvo) return &f;
  return nullptr;
}

const OsFunction* FakeOs::findOs4(Lib lib, int offset) const {
  for (const auto& f : funcs_)
    if (f.lib == lib && f.os4Offset == offset) return &f;
  return nullptr;
}

uint32_t FakeOs::dispatch(const OsFunction* f, OsCall& call, const std::string& name) {
  // A function that reads or writes through a pointer the program passed
  // fails on an address outside its memory; that is the program's fault,
  // and an exception must not unwind through the emulator's C frames.
  if (f) {
    try {
      return f->fn(call);
    } catch (const std::runtime_error& e) {
      call.m.osFault(name + ": " + e.what());
      return 0;
    }
  }
  // Eight argument slots are copied whatever the call really uses, and the program sees 0 as the
  // result.
  log.push_back({name, std::vector<uint32_t>(call.arg, call.arg + 8)});
  return 0;
}

// First fit over `free_`, which maps the start of each free run to its length in address order.
// The request is recorded before any check, so tests can see sizes that failed too. `failAfter_`
// simulates exhaustion: at 0 every request fails, and a negative value never runs out.
uint32_t FakeOs::allocMem(uint32_t size, uint32_t attributes) {
  lastAllocSize = size;
  lastAllocAttributes = attributes;
  if (size == 0) return 0;
  if (failAfter_ == 0) return 0;
  // Must come before the rounding below: a size near 2^32 would wrap in `size + 7` and look tiny.
  if (size > mem::heapSize) return 0;
  // Size 10 rounds to 16 and needs 32 bytes with the red zone.
  uint32_t need = ((size + 7) & ~7u) + redZone;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    // Both values are copied out because erasing the entry invalidates `it`.
    uint32_t at = it->first, left = it->second - need;
    free_.erase(it);
    if (left) free_[at + need] = left;
    blocks_[at] = size;
    // Memory not asked to be cleared gets a nonzero pattern, so a program that counts on zeros
    // misbehaves visibly.
    m_.fill(at, size, (attributes & MEMF_CLEAR) ? 0 : 0xA5);
    // The rounding bytes are marked as well, so for size 10 all 22 bytes behind the block are
    // checked and an overrun of one byte shows.
    m_.fill(at + size, need - size, redByte);
    // Only successes count down: from 2, two requests succeed and the third returns 0.
    if (failAfter_ > 0) --failAfter_;
    return at;
  }
  return 0;
}

// Accepts only the exact start and size of a live block. Otherwise it records an error, leaves the
// block allocated and returns false.
bool FakeOs::freeMem(uint32_t address, uint32_t size) {
  auto it = blocks_.find(address);
  if (it == blocks_.end()) {
    errors.push_back("FreeMem of " + hex(address) + ", which is not allocated");
    return false;
  }
  if (it->second != size) {
    errors.push_back("FreeMem of " + hex(address) + " with size " + std::to_string(size) + ", allocated with " +
                     std::to_string(it->second));
    return false;
  }
  uint32_t need = ((size + 7) & ~7u) + redZone;
  std::vector<uint8_t> tail = m_.readBytes(address + size, need - size);
  // An overrun is reported once per block, and the block is still freed.
  for (uint8_t b : tail)
    if (b != redByte) {
      errors.push_back("block " + hex(address) + " was written beyond its end");
      break;
    }
  blocks_.erase(it);
  // Joins the run with its neighbours so that no two free runs ever touch; otherwise the heap
  // would splinter and large requests would fail. Freeing 32 bytes at offset 32, with free runs of
  // 32 at 0 and 100 at 64, leaves one run of 164 at 0.
  auto next = free_.emplace(address, need).first;
  auto after = std::next(next);
  if (after != free_.end() && next->first + next->second == after->first) {
    next->second += after->second;
    free_.erase(after);
  }
  if (next != free_.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == next->first) {
      before->second += next->second;
      free_.erase(next);
    }
  }
  return true;
}

// Sums the sizes as requested, without rounding or red zones; a live pool handle counts as 16.
uint32_t FakeOs::bytesInUse() const {
  uint32_t n = 0;
  for (const auto& [a, s] : blocks_) n += s;
  return n;
}

// The attributes live in the handle's first longword, where AllocPooled reads them back for each
// allocation.
uint32_t FakeOs::createPool(uint32_t attributes) {
  uint32_t pool = allocMem(16, MEMF_CLEAR);
  if (pool) {
    m_.write32(pool, attributes);
    pools_[pool];
  }
  return pool;
}

void FakeOs::addExec() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  add({Lib::Exec, "Forbid", -132, -1, {}, fn([](OsCall&) { return 0u; })});
  add({Lib::Exec, "Permit", -138, -1, {}, fn([](OsCall&) { return 0u; })});
  add({Lib::Exec, "AllocMem", -198, 0x68, {D0, D1},
       fn([this](OsCall& c) { return allocMem(c.arg[0], c.arg[1]); })});
  // Arguments arrive in the order of the register list, so the address from A1 is `arg[0]` and the
  // size from D0 is `arg[1]`.
  add({Lib::Exec, "FreeMem", -210, 0xa4, {A1, D0}, fn([this](OsCall& c) {
         freeMem(c.arg[0], c.arg[1]);
         return 0u;
       })});
  // FindTask(NULL) -> the running task; there is no other to find by name.
  // AmigaOS4 code reaches it through the emulation.
  add({Lib::Exec, "FindTask", -294, -1, {A1}, fn([](OsCall& c) { return c.arg[0] ? 0u : mem::task; })});
  // Only bits set in the mask change: signals 5 with new bits 2 and mask 3 become 6, and 5 is
  // returned. A zero mask just reads them.
  add({Lib::Exec, "SetSignal", -306, 0x120, {D0, D1}, fn([this](OsCall& c) {
         uint32_t old = signals;
         signals = (signals & ~c.arg[1]) | (c.arg[0] & c.arg[1]);
         return old;
       })});
  // The source is read completely before anything is written, so overlapping ranges copy
  // correctly.
  add({Lib::Exec, "CopyMem", -624, -1, {A0, A1, D0}, fn([this](OsCall& c) {
         m_.writeBytes(c.arg[1], m_.readBytes(c.arg[0], c.arg[2]));
         return 0u;
       })});
  // FreeVec is given no size, so it is remembered here on the host side.
  add({Lib::Exec, "AllocVec", -684, -1, {D0, D1}, fn([this](OsCall& c) {
         uint32_t a = allocMem(c.arg[0], c.arg[1]);
         if (a) vecSize_[a] = c.arg[0];
         return a;
       })});
  add({Lib::Exec, "FreeVec", -690, -1, {A1}, fn([this](OsCall& c) {
         if (!c.arg[0]) return 0u;
         auto it = vecSize_.find(c.arg[0]);
         if (it == vecSize_.end()) {
           errors.push_back("FreeVec of " + hex(c.arg[0]) + ", which AllocVec did not give");
           return 0u;
         }
         freeMem(it->first, it->second);
         vecSize_.erase(it);
         return 0u;
       })});
  // Pools: the handle is a small real block; its allocations are tracked
  // per pool so that DeletePool frees them all.
  add({Lib::Exec, "CreatePool", -696, 0x178, {D0, D1, D2},
       fn([this](OsCall& c) { return createPool(c.arg[0]); })});
  // Frees the pool's blocks first and its handle last. A null handle is ignored without an error.
  add({Lib::Exec, "DeletePool", -702, 0x17c, {A0}, fn([this](OsCall& c) {
         auto it = pools_.find(c.arg[0]);
         if (it == pools_.end()) {
           if (c.arg[0]) errors.push_back("DeletePool of unknown pool " + hex(c.arg[0]));
           return 0u;
         }
         for (auto [a, s] : it->second) freeMem(a, s);
         pools_.erase(it);
         freeMem(c.arg[0], 16);
         return 0u;
       })});
  add({Lib::Exec, "AllocPooled", -708, 0x6c, {A0, D0}, fn([this](OsCall& c) {
         auto it = pools_.find(c.arg[0]);
         if (it == pools_.end()) {
           errors.push_back("AllocPooled from unknown pool " + hex(c.arg[0]));
           return 0u;
         }
         uint32_t a = allocMem(c.arg[1], m_.read32(c.arg[0]));
         if (a) it->second.emplace_back(a, c.arg[1]);
         return a;
       })});
  add({Lib::Exec, "FreePooled", -714, 0xa8, {A0, A1, D0}, fn([this](OsCall& c) {
         auto it = pools_.find(c.arg[0]);
         if (it == pools_.end()) {
           errors.push_back("FreePooled to unknown pool " + hex(c.arg[0]));
           return 0u;
         }
         auto& v = it->second;
         for (auto b = v.begin(); b != v.end(); ++b)
           if (b->first == c.arg[1]) {
             // Passes the caller's size, not the recorded one, so that `freeMem` reports a
             // mismatch.
             freeMem(b->first, c.arg[2]);
             v.erase(b);
             return 0u;
           }
         errors.push_back("FreePooled of " + hex(c.arg[1]) + ", not from that pool");
         return 0u;
       })});
}

void FakeOs::addDos() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  // The standard handles exist from the start. Input stays without `write`, so writing to it is an
  // error.
  files_[stdInHandle()].console = true;
  files_[stdOutHandle()].console = true;
  files_[stdOutHandle()].write = true;
  // Open(name, mode): "CON:" and "*" are the console; other names are files
  // in fileDir, a volume prefix dropped.
  add({Lib::Dos, "Open", -30, 0x4c, {D1, D2}, fn([this](OsCall& c) -> uint32_t {
         std::string name = m_.readCString(c.arg[0]);
         uint32_t mode = c.arg[1];
         // Recorded before any check, so names whose open fails are listed too.
         opened.push_back(name);
         File f;
         if (name == "*" || name.rfind("CON:", 0) == 0 || name.rfind("RAW:", 0) == 0) {
           if (consoleOpenFails) return 0;
           f.console = true;
           f.write = true;
         } else {
           // Without a directory every file open fails; only the console can be opened.
           if (fileDir.empty()) return 0;
           auto colon = name.find(':');
           // "RAM:a.txt" becomes `fileDir` plus "/a.txt".
           f.path = fileDir + "/" + (colon == std::string::npos ? name : name.substr(colon + 1));
           if (mode == 1006) {  // MODE_NEWFILE
             f.write = true;
           } else {
             // The whole file is loaded here; Read, Write and Seek then work on this copy in
             // memory.
             std::ifstream in(f.path, std::ios::binary);
             if (!in) return 0;
             std::ostringstream s;
             s << in.rdbuf();
             f.data = s.str();
             f.write = mode == 1004;  // MODE_READWRITE
           }
         }
         uint32_t h = nextHandle_++;
         files_[h] = std::move(f);
         return h;
       })});
  add({Lib::Dos, "Close", -36, 0x50, {D1}, fn([this](OsCall& c) -> uint32_t {
         auto it = files_.find(c.arg[0]);
         if (it == files_.end() || c.arg[0] < 16) {
           if (c.arg[0]) errors.push_back("Close of unknown handle " + hex(c.arg[0]));
           return 0;
         }
         // Changes reach the host file only here, so a file that is never closed leaves nothing
         // written.
         if (it->second.write && !it->second.console) {
           std::ofstream out(it->second.path, std::ios::binary);
           out << it->second.data;
         }
         files_.erase(it);
         return 1;
       })});
  add({Lib::Dos, "Read", -42, 0x54, {D1, D2, D3}, fn([this](OsCall& c) -> uint32_t {
         auto it = files_.find(c.arg[0]);
         if (it == files_.end()) {
           errors.push_back("Read from unknown handle " + hex(c.arg[0]));
           return static_cast<uint32_t>(-1);
         }
         File& f = it->second;
         std::string& src = f.console ? input : f.data;
         // All console handles share one input position, while each file keeps its own.
         size_t& pos = f.console ? consoleInPos_ : f.pos;
         // The inner `min` keeps the subtraction from wrapping; at the end `n` is 0, which signals
         // end of file.
         size_t n = std::min<size_t>(c.arg[2], src.size() - std::min(pos, src.size()));
         if (f.console) {  // a console delivers one line at a time
           size_t nl = src.find('\n', pos);
           // With input "ab\ncd" and a request for 80 bytes, the first read returns 3 bytes
           // including the newline, the next 2.
           if (nl != std::string::npos) n = std::min(n, nl + 1 - pos);
         }
         std::vector<uint8_t> bytes(src.begin() + static_cast<long>(pos), src.begin() + static_cast<long>(pos + n));
         m_.writeBytes(c.arg[1], bytes);
         pos += n;
         return static_cast<uint32_t>(n);
       })});
  add({Lib::Dos, "Write", -48, 0x58, {D1, D2, D3}, fn([this](OsCall& c) -> uint32_t {
         auto it = files_.find(c.arg[0]);
         if (it == files_.end() || !it->second.write) {
           errors.push_back("Write to unknown or read-only handle " + hex(c.arg[0]));
           return static_cast<uint32_t>(-1);
         }
         std::vector<uint8_t> bytes = m_.readBytes(c.arg[1], c.arg[2]);
         File& f = it->second;
         if (f.console) {
           console.append(bytes.begin(), bytes.end());
         } else {
           // Grows only when the write passes the end: 5 bytes at position 8 of a 10-byte file
           // make it 13, while writes inside it overwrite in place.
           if (f.data.size() < f.pos + bytes.size()) f.data.resize(f.pos + bytes.size());
           std::copy(bytes.begin(), bytes.end(), f.data.begin() + static_cast<long>(f.pos));
           f.pos += bytes.size();
         }
         return c.arg[2];
       })});
  add({Lib::Dos, "Input", -54, 0x5c, {}, fn([this](OsCall&) { return stdInHandle(); })});
  add({Lib::Dos, "Output", -60, 0x60, {}, fn([this](OsCall&) { return noOutputHandle ? 0u : stdOutHandle(); })});
  // Seek(fh, position, mode) -> the old position; mode -1 from the start,
  // 0 from the current position, 1 from the end.
  add({Lib::Dos, "Seek", -66, -1, {D1, D2, D3}, fn([this](OsCall& c) -> uint32_t {
         auto it = files_.find(c.arg[0]);
         if (it == files_.end() || it->second.console) return static_cast<uint32_t>(-1);
         File& f = it->second;
         auto old = static_cast<int64_t>(f.pos);
         // Signed 64-bit arithmetic keeps the sum from wrapping. In a 100-byte file, position -10
         // with mode 1 leads to 90.
         int64_t base = static_cast<int32_t>(c.arg[2]) < 0 ? 0 : c.arg[2] == 0 ? old : static_cast<int64_t>(f.data.size());
         int64_t to = base + static_cast<int32_t>(c.arg[1]);
         // A target outside the file fails and leaves the position as it was; the end itself is
         // allowed.
         if (to < 0 || to > static_cast<int64_t>(f.data.size())) return static_cast<uint32_t>(-1);
         f.pos = static_cast<size_t>(to);
         return static_cast<uint32_t>(old);
       })});
}

// Uses the same boundary of 16 as Close, which refuses lower handles. A console opened through
// Open counts as well.
size_t FakeOs::filesOpen() const {
  size_t n = 0;
  for (const auto& [handle, file] : files_) n += handle >= 16;
  return n;
}

}  // namespace qeltest::emu
