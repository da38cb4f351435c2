// The PowerPC disassembler against GNU objdump: a table of instruction words
// is listed by hunkview (HUNK_PPC_CODE with DIS) and by objdump; objdump's
// text, rewritten into hunkview's operand style, must match line by line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "hunk_fixture.h"
#include "ppc_words.h"

namespace hunkviewtest {
namespace {

// The texts of a HUNK_PPC_CODE listing, by byte offset.
std::map<uint32_t, std::string> hunkviewTexts(const std::vector<uint32_t>& words) {
  HunkBuilder b;
  b.longs({1015, static_cast<uint32_t>(words.size())});
  for (uint32_t w : words) b.longs({w});
  b.longs({1010});
  auto r = runOnBytes(b.bytes(), {"DIS"}, "hunkview-ppc");
  EXPECT_EQ(r.status, 0);
  std::map<uint32_t, std::string> texts;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 46 || line[0] != 'L' || line[8] != ':') continue;
    std::string text = line.substr(10, 24);
    EXPECT_EQ(line.substr(34, 2), " [") << line;
    text.erase(text.find_last_not_of(' ') + 1);
    texts[static_cast<uint32_t>(std::stoul(line.substr(1, 7), nullptr, 16))] = text;
  }
  return texts;
}

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// objdump's texts of the same words, by offset.
std::map<uint32_t, std::string> objdumpTexts(const std::vector<uint32_t>& words) {
  std::string path = qeltest::makeTempDir("hunkview-objdump") + "/words.bin";
  HunkBuilder b;
  for (uint32_t w : words) b.longs({w});
  qeltest::writeFile(path, b.bytes());
  std::string out = runCommand("powerpc-linux-gnu-objdump -D -EB -b binary -m powerpc:common64 -M raw,64 " + path);
  std::map<uint32_t, std::string> texts;
  std::istringstream lines(out);
  std::string line;
  static const std::regex row(R"(^\s*([0-9a-f]+):\t(?:[0-9a-f]{2} ){4}\t(.*)$)");
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_match(line, m, row)) texts[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))] = m[2];
  return texts;
}

std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

// Rewrites objdump's text into hunkview's: condition fields and bits as
// numbers, branch targets as L and hex, unsigned 16-bit immediates signed,
// and without the operands that newer architecture levels added to old
// instructions (the L of compares, the hints of bclr, sync, dcbt ...).
std::string normalise(const std::string& objdump) {
  std::string mnemonic = objdump.substr(0, objdump.find_first_of(" \t"));
  std::string rest = objdump.size() > mnemonic.size() ? objdump.substr(mnemonic.size()) : "";
  rest.erase(0, rest.find_first_not_of(" \t"));
  std::vector<std::string> ops = rest.empty() ? std::vector<std::string>{} : split(rest, ',');

  static const std::regex crBit(R"(^(?:4\*cr([0-7])\+)?(lt|gt|eq|so|un)$)");
  static const std::regex crField(R"(^cr([0-7])$)");
  static const std::regex target(R"(^0x([0-9a-f]+)$)");
  static const char* const bits[] = {"lt", "gt", "eq", "so"};
  std::smatch m;
  for (std::string& op : ops) {
    if (std::regex_match(op, m, crBit)) {
      int bit = 0;
      for (int i = 0; i < 4; ++i)
        if (m[2] == bits[i] || (i == 3 && m[2] == "un")) bit = i;
      op = std::to_string((m[1].matched ? 4 * std::stoi(m[1]) : 0) + bit);
    } else if (std::regex_match(op, m, crField)) {
      op = m[1];
    } else if (std::regex_match(op, m, target)) {
      char text[20];
      std::snprintf(text, sizeof text, "L%x", static_cast<unsigned>(std::stoull(m[1], nullptr, 16)));
      op = text;
    }
  }
  static const std::set<std::string> unsignedImmediate = {"ori", "oris", "xori", "xoris",
                                                          "andi.", "andis.", "cmpli"};
  if (unsignedImmediate.count(mnemonic) && !ops.empty()) {
    long v = std::stol(ops.back());
    if (v >= 0x8000) v -= 0x10000;
    ops.back() = std::to_string(v);
  }
  // rA = 0 stands for the value 0 in address arithmetic; hunkview still
  // names the register.
  static const std::set<std::string> zeroBase = {"addi", "addis", "lswi", "stswi"};
  if (zeroBase.count(mnemonic) && ops.size() == 3 && ops[1] == "0") ops[1] = "r0";
  for (std::string& op : ops)
    if (op.ends_with("(0)")) op.replace(op.size() - 3, 3, "(r0)");
  static const std::set<std::string> withL = {"cmp", "cmpl", "cmpi", "cmpli"};
  if (withL.count(mnemonic) && ops.size() == 4) ops.erase(ops.begin() + 1);
  static const std::map<std::string, size_t> keep = {
      {"bclr", 2}, {"bclrl", 2}, {"bcctr", 2}, {"bcctrl", 2}, {"sc", 0}, {"sync", 0},
      {"mfcr", 1}, {"mtmsr", 1}, {"tlbie", 1}, {"dcbt", 2}, {"dcbtst", 2}, {"dcbf", 2},
      {"lwarx", 3}, {"ldarx", 3}, {"mtfsf", 2}, {"mtfsf.", 2}, {"mtfsfi", 2}, {"mtfsfi.", 2}, {"slbia", 0}, {"tlbia", 0},
  };
  if (auto k = keep.find(mnemonic); k != keep.end() && ops.size() > k->second) ops.resize(k->second);

  std::string text = mnemonic;
  for (size_t i = 0; i < ops.size(); ++i) text += (i ? "," : " ") + ops[i];
  return text;
}

// Where hunkview's listing differs from objdump by design: words that
// objdump reads as instructions of later architecture levels, and the record
// point that hunkview shows for a few indexed forms.
const std::map<uint32_t, std::string>& hunkviewOnly() {
  using namespace ppcwords;
  static const std::map<uint32_t, std::string> cases = {
      {X(31, 3, 4, 5, 407, 1), "sthx. r3,r4,r5"},
      {X(31, 3, 4, 5, 343, 1), "lhax. r3,r4,r5"},
      {X(31, 3, 4, 5, 375, 1), "lhaux. r3,r4,r5"},
      {X(31, 3, 4, 5, 341, 1), "lwax. r3,r4,r5"},
      {X(31, 3, 4, 5, 373, 1), "lwaux. r3,r4,r5"},
      {X(31, 3, 4, 5, 23, 1), "lwzx r3,r4,r5"},        // no record form: the point is dropped
      {X(31, 3, 4, 5, 150, 0), "stwcx. r3,r4,r5"},
      {X(31, 6, 4, 0, 725), "stswi r6,r4,0"},          // NB as it stands, not 32
      {BC(31, 7, 8, 1, 0), "bca 31,7,L8"},     // always with its point
      {XO(3, 4, 5, 1, 75, 0), "-?3?-"},                // mulhw has no overflow form
      {0x00000000, "-?7?-"},
      {D(1, 0, 0, 0), "-?7?-"},
      {D(4, 3, 4, 5), "-?7?-"},
      {D(5, 3, 4, 5), "-?7?-"},
      {D(6, 3, 4, 5), "-?7?-"},
      {D(9, 3, 4, 5), "-?7?-"},
      {D(22, 3, 4, 5), "-?7?-"},
      {D(56, 3, 4, 5), "-?7?-"},
      {D(57, 3, 4, 5), "-?7?-"},
      {D(60, 3, 4, 5), "-?7?-"},
      {D(61, 3, 4, 5), "-?7?-"},
      {X(19, 0, 0, 0, 18), "-?1?-"},
      {X(30, 3, 4, 5, 10), "-?2?-"},                 // MDS extended opcode 10
      {X(31, 0, 0, 0, 1), "-?3?-"},
      {X(31, 3, 4, 5, 1023), "-?3?-"},
      {A(59, 1, 2, 3, 0, 1), "-?4?-"},
      {A(59, 1, 2, 3, 0, 23), "-?4?-"},              // fsel has no single form
      {X(63, 1, 0, 2, 1), "-?6?-"},
      {A(63, 1, 0, 2, 0, 22), "-?6?-"},              // fsqrt is not in the set
      {X(63, 1, 0, 2, 814), "-?6?-"},                // fctid is not in the set
      {DS(58, 3, 4, 8, 3), "-?0?-"},
      {DS(62, 3, 4, 8, 2), "-?0?-"},
      {DS(62, 3, 4, 8, 3), "-?0?-"},
      {0x4e800020, "bclr 20,0"},
      {0x4e800021, "bclrl 20,0"},
      {0x4e800420, "bcctr 20,0"},
      {0x9421fff0, "stwu r1,-16(r1)"},
      {0x7c0802a6, "mfspr r0,8"},
      {0x7d6903a6, "mtspr 9,r11"},
      {0x7c632214, "add r3,r3,r4"},
      {0x7c632615, "addo. r3,r3,r4"},
      {0x6000ffff, "ori r0,r0,-1"},
      {0x60000000, "ori r0,r0,0"},
  };
  return cases;
}

TEST(PpcDisassembler, MatchesObjdump) {
  std::vector<uint32_t> words = ppcwords::instructionWords();
  ASSERT_GE(words.size(), 300u);
  auto ours = hunkviewTexts(words);
  auto theirs = objdumpTexts(words);
  ASSERT_EQ(ours.size(), words.size());
  ASSERT_EQ(theirs.size(), words.size()) << "objdump did not list every word";
  for (size_t i = 0; i < words.size(); ++i) {
    uint32_t offset = static_cast<uint32_t>(4 * i);
    char hex[12];
    std::snprintf(hex, sizeof hex, "%08x", words[i]);
    EXPECT_EQ(ours[offset], normalise(theirs[offset])) << "word " << hex << " at " << offset
                                                       << ", objdump: " << theirs[offset];
  }
}

// Branch targets are offsets inside the hunk, so the same word lists
// another target at another place.
TEST(PpcDisassembler, BranchTargetsFollowTheOffset) {
  std::vector<uint32_t> words(0x21, 0x60000000);
  words[0x10 / 4] = 0x48000008;
  words[0x20 / 4] = 0x4bfffffc;
  words[0] = 0x48000009;
  auto ours = hunkviewTexts(words);
  EXPECT_EQ(ours[0x10], "b L18");
  EXPECT_EQ(ours[0x20], "b L1c");
  EXPECT_EQ(ours[0], "bl L8");
}

TEST(PpcDisassembler, HunkviewOnlyForms) {
  std::vector<uint32_t> words;
  for (const auto& [word, text] : hunkviewOnly()) words.push_back(word);
  auto ours = hunkviewTexts(words);
  for (size_t i = 0; i < words.size(); ++i) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "%08x", words[i]);
    EXPECT_EQ(ours[static_cast<uint32_t>(4 * i)], hunkviewOnly().at(words[i])) << hex;
  }
}

}  // namespace
}  // namespace hunkviewtest
