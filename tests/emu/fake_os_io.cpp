// The fake OS calls behind formatted output and file sizes: exec RawDoFmt
// in all its modes (buffer, serial, a 68k character routine) and the debug
// output, dos FPuts, VFPrintf, Lock, Examine and UnLock, graphics Move and
// Text (logged), and the mathieeesingbas arithmetic of the 68k conversions.
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "emu/emu.h"
#include "emu/exec_format.h"

namespace qeltest::emu {

namespace {

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

float single(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

bool FakeOs::writeHandle(uint32_t handle, const std::string& bytes) {
  auto it = files_.find(handle);
  if (it == files_.end() || !it->second.write) return false;
  File& f = it->second;
  if (f.console) {
    console += bytes;
  } else {
    if (f.data.size() < f.pos + bytes.size()) f.data.resize(f.pos + bytes.size());
    f.data.replace(f.pos, bytes.size(), bytes);
    f.pos += bytes.size();
  }
  return true;
}

void FakeOs::addFormattingAndLocks() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  // RawDoFmt(format, data, routine, routine data) -> the data stream's end.
  // Routine 0 stores the text with its NUL at the routine data, 1 sends it
  // to the debug output, anything else is a 68k routine called per
  // character, the NUL included.
  add({Lib::Exec, "RawDoFmt", -522, 0xcc, {A0, A1, A2, A3}, fn([this](OsCall& c) -> uint32_t {
         ExecFormatted f = execFormat(m_, c.arg[0], c.arg[1]);
         uint32_t routine = c.arg[2];
         if (routine == 0) {
           std::string bytes = f.text + '\0';
           m_.writeBytes(c.arg[3], std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
         } else if (routine == 1) {
           debug += f.text;
         } else if (!m_.callCharRoutine(routine, f.text + '\0', f.streamEnd)) {
           m_.osFault("RawDoFmt with character routine " + hex(routine) + " on a machine that cannot call it");
         }
         return f.streamEnd;
       })});
  add({Lib::Exec, "RawPutChar", -516, -1, {D0}, fn([this](OsCall& c) {
         debug.push_back(static_cast<char>(c.arg[0] & 0xff));
         return 0u;
       })});
  // AmigaOS4's formatted debug output: the format and the argument array,
  // whose first four words the caller also has in the parameter words of
  // its frame (from r1 + 8).
  add({Lib::Exec, "DebugPrintF", 0, 0x2ec, {A0, A1}, fn([this](OsCall& c) {
         if (auto* ppc = dynamic_cast<MachinePpc*>(&m_)) {
           uint32_t frame = ppc->gpr(1);
           for (uint32_t i = 0; i < 4; ++i)
             if (m_.read32(frame + 8 + 4 * i) != m_.read32(c.arg[1] + 4 * i))
               errors.push_back("DebugPrintF: argument word " + std::to_string(i) + " not at " +
                                hex(frame + 8 + 4 * i));
         }
         debug += execFormat(m_, c.arg[0], c.arg[1]).text;
         return 0u;
       })});
  // FPuts(fh, text) -> 0, or -1 when the handle cannot be written.
  add({Lib::Dos, "FPuts", -342, -1, {D1, D2}, fn([this](OsCall& c) -> uint32_t {
         return writeHandle(c.arg[0], m_.readCString(c.arg[1], 1 << 16)) ? 0 : static_cast<uint32_t>(-1);
       })});
  // VFPrintf(fh, format, argv) -> the characters written, or -1.
  add({Lib::Dos, "VFPrintf", -354, 0x144, {D1, D2, D3}, fn([this](OsCall& c) -> uint32_t {
         std::string text = execFormat(m_, c.arg[1], c.arg[2]).text;
         return writeHandle(c.arg[0], text) ? static_cast<uint32_t>(text.size()) : static_cast<uint32_t>(-1);
       })});
  // Locks on files of fileDir, a volume prefix dropped.
  add({Lib::Dos, "Lock", -84, 0x70, {D1, D2}, fn([this](OsCall& c) -> uint32_t {
         if (fileDir.empty()) return 0;
         std::string name = m_.readCString(c.arg[0]);
         auto colon = name.find(':');
         std::string path = fileDir + "/" + (colon == std::string::npos ? name : name.substr(colon + 1));
         if (!std::ifstream(path)) return 0;
         uint32_t lock = nextLock_++;
         locks_[lock] = path;
         return lock;
       })});
  add({Lib::Dos, "UnLock", -90, 0x74, {D1}, fn([this](OsCall& c) {
         if (c.arg[0] && !locks_.erase(c.arg[0])) errors.push_back("UnLock of unknown lock " + hex(c.arg[0]));
         return 0u;
       })});
  // Examine(lock, fib) -> DOSTRUE; fills fib_DirEntryType (+4) and
  // fib_Size (+124) of the 260-byte FileInfoBlock, which must be aligned.
  add({Lib::Dos, "Examine", -102, 0x7c, {D1, D2}, fn([this](OsCall& c) -> uint32_t {
         auto it = locks_.find(c.arg[0]);
         if (it == locks_.end()) {
           errors.push_back("Examine of unknown lock " + hex(c.arg[0]));
           return 0;
         }
         if (c.arg[1] & 3) errors.push_back("Examine into a FileInfoBlock at " + hex(c.arg[1]) + ", not aligned");
         if (examineFails) return 0;
         std::ifstream in(it->second, std::ios::binary | std::ios::ate);
         m_.fill(c.arg[1], 260, 0);
         m_.write32(c.arg[1] + 4, static_cast<uint32_t>(-3));
         m_.write32(c.arg[1] + 124, static_cast<uint32_t>(in.tellg()));
         return static_cast<uint32_t>(-1);
       })});
}

// Single-precision arithmetic on IEEE bit patterns, as the host's float
// computes it (round to nearest).
void FakeOs::addMathSingBas() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  auto unary = [&](const char* name, int lvo, float (*op)(float)) {
    add({Lib::MathSingBas, name, lvo, -1, {D0}, fn([op](OsCall& c) { return bitsOf(op(single(c.arg[0]))); })});
  };
  auto binary = [&](const char* name, int lvo, float (*op)(float, float)) {
    add({Lib::MathSingBas, name, lvo, -1, {D0, D1},
         fn([op](OsCall& c) { return bitsOf(op(single(c.arg[0]), single(c.arg[1]))); })});
  };
  add({Lib::MathSingBas, "IEEESPFix", -30, -1, {D0}, fn([](OsCall& c) -> uint32_t {
         float f = single(c.arg[0]);
         if (std::isnan(f)) return 0;
         if (f >= 2147483648.0f) return 0x7fffffff;
         if (f <= -2147483648.0f) return 0x80000000;
         return static_cast<uint32_t>(static_cast<int32_t>(f));
       })});
  add({Lib::MathSingBas, "IEEESPFlt", -36, -1, {D0},
       fn([](OsCall& c) { return bitsOf(static_cast<float>(static_cast<int32_t>(c.arg[0]))); })});
  add({Lib::MathSingBas, "IEEESPTst", -48, -1, {D0}, fn([](OsCall& c) -> uint32_t {
         float f = single(c.arg[0]);
         return f < 0 ? static_cast<uint32_t>(-1) : f > 0 ? 1 : 0;
       })});
  unary("IEEESPAbs", -54, [](float a) { return std::fabs(a); });
  unary("IEEESPNeg", -60, [](float a) { return -a; });
  binary("IEEESPAdd", -66, [](float a, float b) { return a + b; });
  binary("IEEESPSub", -72, [](float a, float b) { return a - b; });
  binary("IEEESPMul", -78, [](float a, float b) { return a * b; });
  binary("IEEESPDiv", -84, [](float a, float b) { return a / b; });
  unary("IEEESPFloor", -90, [](float a) { return std::floor(a); });
}

}  // namespace qeltest::emu
