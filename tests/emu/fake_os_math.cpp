// The fake IEEE math libraries, computed with the host's libm: 68k floats
// are single-precision patterns in D0 (mathieeesingbas, mathieeesingtrans),
// PowerPC doubles travel in D0/D1, high word in D0 (mathieeedoubtrans).
// Calls are told apart by (library, vector offset) alone: mathieeesingbas
// and mathieeesingtrans share vector offsets (-90 is IEEESPFloor in one,
// IEEESPPow in the other).
#include <bit>
#include <cmath>

#include "emu/emu.h"

namespace qeltest::emu {

namespace {

float single(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
double dbl(uint32_t hi, uint32_t lo) { return std::bit_cast<double>((uint64_t{hi} << 32) | lo); }

using Fn1 = double (*)(double);

}  // namespace

void FakeOs::addMath() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  // Single precision: computed in double, rounded once.
  auto sp1 = [&](Lib lib, const char* name, int lvo, Fn1 f) {
    add({lib, name, lvo, -1, {D0},
         fn([f](OsCall& c) { return bits(static_cast<float>(f(single(c.arg[0])))); })});
  };
  // Double precision: D0/D1 in, D0/D1 out.
  auto dp1 = [&](const char* name, int lvo, Fn1 f) {
    add({Lib::MathDoubTrans, name, lvo, -1, {D0, D1}, fn([f](OsCall& c) {
           uint64_t r = std::bit_cast<uint64_t>(f(dbl(c.arg[0], c.arg[1])));
           c.d1 = static_cast<uint32_t>(r);
           c.setD1 = true;
           return static_cast<uint32_t>(r >> 32);
         })});
  };

  sp1(Lib::MathSingBas, "IEEESPAbs", -54, [](double x) { return std::fabs(x); });
  sp1(Lib::MathSingBas, "IEEESPFloor", -90, [](double x) { return std::floor(x); });
  sp1(Lib::MathSingBas, "IEEESPCeil", -96, [](double x) { return std::ceil(x); });

  struct Named {
    const char* sp;
    const char* dp;
    int lvo;
    Fn1 f;
  };
  const Named trans[] = {
      {"IEEESPAtan", "IEEEDPAtan", -30, [](double x) { return std::atan(x); }},
      {"IEEESPSin", "IEEEDPSin", -36, [](double x) { return std::sin(x); }},
      {"IEEESPCos", "IEEEDPCos", -42, [](double x) { return std::cos(x); }},
      {"IEEESPTan", "IEEEDPTan", -48, [](double x) { return std::tan(x); }},
      {"IEEESPSinh", "IEEEDPSinh", -60, [](double x) { return std::sinh(x); }},
      {"IEEESPCosh", "IEEEDPCosh", -66, [](double x) { return std::cosh(x); }},
      {"IEEESPTanh", "IEEEDPTanh", -72, [](double x) { return std::tanh(x); }},
      {"IEEESPExp", "IEEEDPExp", -78, [](double x) { return std::exp(x); }},
      {"IEEESPLog", "IEEEDPLog", -84, [](double x) { return std::log(x); }},
      {"IEEESPSqrt", "IEEEDPSqrt", -96, [](double x) { return std::sqrt(x); }},
      {"IEEESPAsin", "IEEEDPAsin", -114, [](double x) { return std::asin(x); }},
      {"IEEESPAcos", "IEEEDPAcos", -120, [](double x) { return std::acos(x); }},
      {"IEEESPLog10", "IEEEDPLog10", -126, [](double x) { return std::log10(x); }},
  };
  for (const auto& t : trans) {
    sp1(Lib::MathSingTrans, t.sp, t.lvo, t.f);
    dp1(t.dp, t.lvo, t.f);
  }
  // IEEE single is the library's own format: conversions keep the pattern.
  add({Lib::MathSingTrans, "IEEESPTieee", -102, -1, {D0}, fn([](OsCall& c) { return c.arg[0]; })});
  add({Lib::MathSingTrans, "IEEESPFieee", -108, -1, {D0}, fn([](OsCall& c) { return c.arg[0]; })});

  // Pow(x, y) = x^y: x in D1 (D2/D3), y in D0 (D0/D1).
  add({Lib::MathSingTrans, "IEEESPPow", -90, -1, {D1, D0}, fn([](OsCall& c) {
         return bits(static_cast<float>(std::pow(double{single(c.arg[0])}, double{single(c.arg[1])})));
       })});
  add({Lib::MathDoubTrans, "IEEEDPPow", -90, -1, {D2, D3, D0, D1}, fn([](OsCall& c) {
         uint64_t r = std::bit_cast<uint64_t>(std::pow(dbl(c.arg[0], c.arg[1]), dbl(c.arg[2], c.arg[3])));
         c.d1 = static_cast<uint32_t>(r);
         c.setD1 = true;
         return static_cast<uint32_t>(r >> 32);
       })});
  // Sincos(x) -> sin x, with cos x stored at A0.
  add({Lib::MathSingTrans, "IEEESPSincos", -54, -1, {D0, A0}, fn([](OsCall& c) {
         double x = single(c.arg[0]);
         c.m.write32(c.arg[1], bits(static_cast<float>(std::cos(x))));
         return bits(static_cast<float>(std::sin(x)));
       })});
  add({Lib::MathDoubTrans, "IEEEDPSincos", -54, -1, {D0, D1, A0}, fn([](OsCall& c) {
         double x = dbl(c.arg[0], c.arg[1]);
         uint64_t cosine = std::bit_cast<uint64_t>(std::cos(x));
         c.m.write32(c.arg[2], static_cast<uint32_t>(cosine >> 32));
         c.m.write32(c.arg[2] + 4, static_cast<uint32_t>(cosine));
         uint64_t r = std::bit_cast<uint64_t>(std::sin(x));
         c.d1 = static_cast<uint32_t>(r);
         c.setD1 = true;
         return static_cast<uint32_t>(r >> 32);
       })});
}

}  // namespace qeltest::emu
