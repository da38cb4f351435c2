// The OS conventions table beside the startup sources is the one list that
// the startups and the fake OS must agree with: every call it names is
// answered by the fake OS under the same vector offset, interface offset
// and argument registers, and every offset it names is the one that
// startup.i defines for the assembler.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "emu/emu.h"
#include "emu/startup_sources.h"

namespace {

using namespace qeltest::emu;

TEST(StartupConventions, FakeOsAndStartupAgreeWithTheTable) {
  std::map<std::string, long> sym = startupSymbols("startup.i");
  ASSERT_FALSE(sym.empty());
  // The AmigaOS startups: every call and datum they define is the table's.
  std::map<std::string, long> sym68k = startupSymbols("startup_amigaos.i");
  ASSERT_FALSE(sym68k.empty());
  int calls68k = 0;
  MachinePpc m(PpcSystem::AmigaOS4);
  const std::map<std::string, Lib> libs = {{"exec", Lib::Exec}, {"dos", Lib::Dos}};
  const std::map<std::string, Reg68> regs = {{"D0", D0}, {"D1", D1}, {"D2", D2}, {"A0", A0}, {"A1", A1}, {"A2", A2}};
  std::istringstream table(startupFile("conventions.txt"));
  std::string line;
  int calls = 0, data = 0;
  while (std::getline(table, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "call") {
      std::string lib, name, lvoText, offsetText, reg;
      ls >> lib >> name >> lvoText >> offsetText;
      SCOPED_TRACE(name);
      // "-": no interface method; AmigaOS4 goes through the emulation.
      const bool emulated = offsetText == "-";
      int lvo = std::stoi(lvoText, nullptr, 0), offset = emulated ? -1 : std::stoi(offsetText, nullptr, 0);
      std::vector<Reg68> args;
      while (ls >> reg) {
        ASSERT_TRUE(regs.count(reg)) << reg;
        args.push_back(regs.at(reg));
      }
      ASSERT_TRUE(libs.count(lib)) << lib;
      if (!emulated) {
        const OsFunction* os4 = m.os().findOs4(libs.at(lib), offset);
        ASSERT_NE(os4, nullptr);
        EXPECT_EQ(std::string(os4->name), name);
        EXPECT_EQ(os4->regs, args);
      }
      if (lvo != 0) {
        const OsFunction* f = m.os().find(libs.at(lib), lvo);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::string(f->name), name);
        EXPECT_EQ(f->regs, args);
        if (emulated) {
          EXPECT_EQ(f->os4Offset, -1);
        }
        EXPECT_EQ(sym.at("LVO" + name), lvo);
        if (sym68k.count("LVO" + name)) {
          EXPECT_EQ(sym68k.at("LVO" + name), lvo);
          ++calls68k;
        }
      }
      std::string method = (lib == "exec" ? "IExec" : "IDos") + name;
      if (emulated) {
        EXPECT_EQ(sym.count(method), 0u);
      } else {
        EXPECT_EQ(sym.at(method), offset);
      }
      ++calls;
    } else if (kind == "data") {
      std::string name, value;
      ls >> name >> value;
      std::string symbol = name == "ExecBase" ? "ExecBaseAddress" : name;
      EXPECT_EQ(sym.at(symbol), std::stol(value, nullptr, 0)) << name;
      if (sym68k.count(symbol)) {
        EXPECT_EQ(sym68k.at(symbol), std::stol(value, nullptr, 0)) << name;
      }
      // The fake OS's task has its stack bounds where the table says.
      if (name == "tcSPLower") {
        EXPECT_EQ(mem::taskSPLower, std::stoul(value, nullptr, 0));
      }
      if (name == "tcSPUpper") {
        EXPECT_EQ(mem::taskSPUpper, std::stoul(value, nullptr, 0));
      }
      ++data;
    }
  }
  EXPECT_EQ(calls, 12);
  // The 68k include defines no call that the table lacks.
  long lvos68k = 0;
  for (const auto& [name, value] : sym68k) lvos68k += name.rfind("LVO", 0) == 0;
  EXPECT_EQ(calls68k, 10);
  EXPECT_EQ(lvos68k, calls68k);
  EXPECT_EQ(data, 5);
  // The entry registers are the ones the harness sets when it starts a
  // program; its main interface offset is the table's.
  EXPECT_EQ(sym.at("emulCall"), 0x64);
  EXPECT_EQ(sym.at("emulA6"), 0x38);
  EXPECT_EQ(sym.at("emulA4"), 0x30);
}

}  // namespace
