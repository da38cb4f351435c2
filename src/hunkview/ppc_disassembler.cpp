// The PowerPC disassembler: one instruction word to one line of text.
//
//    31    26 25   21 20   16 15   11 10    6 5     1 0
//   +--------+-------+-------+-------+-------+-------+--+
//   | opcode |  D/S  |   A   |   B   |  C/MB | ME/xo |Rc|   A, M forms
//   +--------+-------+-------+-------+-------+-------+--+
//   | opcode |  D/S  |   A   |   B   |  10-bit xo    |Rc|   X form (OE at 10)
//   +--------+-------+-------+-------+---------------+--+
//   | opcode |  D/S  |   A   |      d, SIMM, UIMM       |   D form
//   +--------+-------+-------+---------------------+----+
//   | opcode |  D/S  |   A   |        ds           | xo |   DS form
//   +--------+-------+-------+---------------------+----+
//   | opcode |               LI                    |AA|LK|   I form
//   +--------+-------+-------+---------------------+--+--+
//   | opcode |  BO   |  BI   |        BD           |AA|LK|   B form
//   +--------+-------+-------+---------------------+--+--+
//
// The text is the mnemonic with its suffixes, a blank and the operands
// joined by "," (general registers rN, float registers fN, everything else
// decimal, 16-bit immediates signed, memory operands d(rA), branch targets
// "L" and the hunk offset in hex). A word that is not known gives a marker
// that says where the decoding stopped.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hunkview.h"
#include "ppc_tables.h"

namespace hunkview {

namespace {

using ppc::Form;
using ppc::Op;

// Builds the text in place, never past its capacity.
class Line {
 public:
  explicit Line(char* text) : text_(text) { text_[0] = '\0'; }

  void mnemonic(const char* name, const char* suffix) {
    append("%s%s", name, suffix);
  }
  void reg(uint32_t r) { operand("r%u", r); }
  void freg(uint32_t f) { operand("f%u", f); }
  void number(int32_t n) { operand("%d", n); }
  void memory(int32_t displacement, uint32_t base) { operand("%d(r%u)", displacement, base); }
  void target(uint32_t address) { operand("L%x", address); }

 private:
  template <typename... T>
  void operand(const char* format, T... values) {
    append("%s", first_ ? " " : ",");
    first_ = false;
    append(format, values...);
  }
  template <typename... T>
  void append(const char* format, T... values) {
    if (used_ >= disasmTextSize - 1) return;
    int n = std::snprintf(text_ + used_, disasmTextSize - used_, format, values...);
    if (n > 0) used_ = std::min(used_ + static_cast<size_t>(n), disasmTextSize - 1);
  }

  char* text_;
  size_t used_ = 0;
  bool first_ = true;
};

constexpr uint32_t field(uint32_t word, unsigned low, unsigned bits) {
  return (word >> low) & ((1u << bits) - 1);
}
constexpr int32_t signed16(uint32_t word) { return static_cast<int16_t>(word & 0xffff); }

// SH and MB/ME of the 64-bit rotates keep their sixth bit apart.
constexpr uint32_t sh6(uint32_t w) { return field(w, 11, 5) | field(w, 1, 1) << 5; }
constexpr uint32_t mb6(uint32_t w) { return field(w, 6, 5) | field(w, 5, 1) << 5; }
// SPR and TBR numbers have their two halves swapped in the word.
constexpr uint32_t spr(uint32_t w) { return field(w, 16, 5) | field(w, 11, 5) << 5; }

void formatOp(const Op& op, uint32_t offset, uint32_t w, char* text) {
  const uint32_t d = field(w, 21, 5), a = field(w, 16, 5), b = field(w, 11, 5), c = field(w, 6, 5);
  char suffix[4] = {};
  size_t s = 0;
  if ((op.suffixes & ppc::takesOe) && field(w, 10, 1)) suffix[s++] = 'o';
  if ((op.suffixes & ppc::takesLk) && field(w, 0, 1)) suffix[s++] = 'l';
  if ((op.suffixes & ppc::takesAa) && field(w, 1, 1)) suffix[s++] = 'a';
  if ((op.suffixes & ppc::takesRc) && field(w, 0, 1)) suffix[s++] = '.';

  Line line(text);
  line.mnemonic(op.mnemonic, suffix);
  switch (op.form) {
    case Form::None: break;
    case Form::DASimm: line.reg(d); line.reg(a); line.number(signed16(w)); break;
    case Form::ToASimm: line.number(d); line.reg(a); line.number(signed16(w)); break;
    case Form::CrfASimm: line.number(d >> 2); line.reg(a); line.number(signed16(w)); break;
    case Form::ASUimm: line.reg(a); line.reg(d); line.number(signed16(w)); break;
    case Form::Branch: {
      uint32_t li = static_cast<uint32_t>(static_cast<int32_t>((w & 0x03fffffc) << 6) >> 6);
      line.target(field(w, 1, 1) ? li : offset + li);
      break;
    }
    case Form::BranchCond: {
      uint32_t bd = static_cast<uint32_t>(signed16(w & 0xfffc));
      line.number(d); line.number(a); line.target(field(w, 1, 1) ? bd : offset + bd);
      break;
    }
    case Form::BranchReg: line.number(d); line.number(a); break;
    case Form::CrBits: line.number(d); line.number(a); line.number(b); break;
    case Form::CrFields: line.number(d >> 2); line.number(a >> 2); break;
    case Form::RotImm:
      line.reg(a); line.reg(d); line.number(b); line.number(c); line.number(field(w, 1, 5));
      break;
    case Form::RotReg:
      line.reg(a); line.reg(d); line.reg(b); line.number(c); line.number(field(w, 1, 5));
      break;
    case Form::Rot64Imm: line.reg(a); line.reg(d); line.number(sh6(w)); line.number(mb6(w)); break;
    case Form::Rot64Reg: line.reg(a); line.reg(d); line.reg(b); line.number(mb6(w)); break;
    case Form::MemD: line.reg(d); line.memory(signed16(w), a); break;
    case Form::FMemD: line.freg(d); line.memory(signed16(w), a); break;
    case Form::MemDs: line.reg(d); line.memory(signed16(w & 0xfffc), a); break;
    case Form::DAB: line.reg(d); line.reg(a); line.reg(b); break;
    case Form::DA: line.reg(d); line.reg(a); break;
    case Form::ASB: line.reg(a); line.reg(d); line.reg(b); break;
    case Form::ASSh: line.reg(a); line.reg(d); line.number(b); break;
    case Form::ASSh64: line.reg(a); line.reg(d); line.number(sh6(w)); break;
    case Form::AS: line.reg(a); line.reg(d); break;
    case Form::CrfAB: line.number(d >> 2); line.reg(a); line.reg(b); break;
    case Form::ToAB: line.number(d); line.reg(a); line.reg(b); break;
    case Form::DANb: line.reg(d); line.reg(a); line.number(b); break;
    case Form::FMemX: line.freg(d); line.reg(a); line.reg(b); break;
    case Form::AB: line.reg(a); line.reg(b); break;
    case Form::B: line.reg(b); break;
    case Form::D: line.reg(d); break;
    case Form::CrmS: line.number(field(w, 12, 8)); line.reg(d); break;
    case Form::DSpr: line.reg(d); line.number(spr(w)); break;
    case Form::SprS: line.number(spr(w)); line.reg(d); break;
    case Form::DSr: line.reg(d); line.number(field(w, 16, 4)); break;
    case Form::SrS: line.number(field(w, 16, 4)); line.reg(d); break;
    case Form::DB: line.reg(d); line.reg(b); break;
    case Form::Crf: line.number(d >> 2); break;
    case Form::FDAB: line.freg(d); line.freg(a); line.freg(b); break;
    case Form::FDAC: line.freg(d); line.freg(a); line.freg(c); break;
    case Form::FDACB: line.freg(d); line.freg(a); line.freg(c); line.freg(b); break;
    case Form::FDB: line.freg(d); line.freg(b); break;
    case Form::CrfFAB: line.number(d >> 2); line.freg(a); line.freg(b); break;
    case Form::FD: line.freg(d); break;
    case Form::FmB: line.number(field(w, 17, 8)); line.freg(b); break;
    case Form::CrfImm: line.number(d >> 2); line.number(field(w, 12, 4)); break;
    case Form::CrbD: line.number(d); break;
  }
}

// Looks the word up in its opcode group; null and the group's marker when
// the group has no row for it.
const Op* lookUp(uint32_t w, const char*& marker) {
  const uint32_t xo10 = field(w, 1, 10);
  switch (field(w, 26, 6)) {
    case 19:
      marker = "-?1?-";
      return ppc::findOp(ppc::group19Ops, xo10);
    case 30:
      marker = "-?2?-";
      // The MD forms use three bits; the value 4 opens the four-bit MDS forms.
      if (field(w, 2, 3) < 4) return ppc::findOp(ppc::group30MdOps, field(w, 2, 3));
      return ppc::findOp(ppc::group30MdOps, field(w, 1, 4));
    case 31:
      marker = "-?3?-";
      if (const Op* op = ppc::findOp(ppc::group31XoOps, field(w, 1, 9))) return op;
      return ppc::findOp(ppc::group31Ops, xo10);
    case 58:
      marker = "-?0?-";
      return ppc::findOp(ppc::group58Ops, field(w, 0, 2));
    case 59:
      marker = "-?4?-";
      return ppc::findOp(ppc::group59Ops, field(w, 1, 5));
    case 62:
      marker = "-?0?-";
      return ppc::findOp(ppc::group62Ops, field(w, 0, 2));
    case 63:
      marker = "-?6?-";
      if (const Op* op = ppc::findOp(ppc::group63Ops, xo10)) return op;
      return ppc::findOp(ppc::group63AOps, field(w, 1, 5));
    default:
      marker = "-?7?-";
      return ppc::findOp(ppc::primaryOps, field(w, 26, 6));
  }
}

}  // namespace

char* disassemblePpc(uint32_t offset, uint32_t word, char* text) {
  const char* marker = "-?0?-";
  if (const Op* op = lookUp(word, marker))
    formatOp(*op, offset, word, text);
  else
    std::snprintf(text, disasmTextSize, "%s", marker);
  return text;
}

}  // namespace hunkview
