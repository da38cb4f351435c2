// The library half of the conventions table: every value it names for the
// resident tag, the library base and the standard vectors is the one that
// the library startups' includes define and the one that the harness's
// library loader uses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "emu/startup_sources.h"
#include "emu/user_library.h"

namespace {

using namespace qeltest::emu;

TEST(LibraryConventions, StartupsAndLoaderAgreeWithTheTable) {
  const std::map<std::string, long> ppc = startupSymbols("multilibrary.i");
  const std::map<std::string, long> m68k = startupSymbols("multilibrary_amigaos.i");
  ASSERT_FALSE(ppc.empty());
  ASSERT_FALSE(m68k.empty());
  const std::map<std::string, long> loader = {
      {"RTC_MATCHWORD", userlib::matchWord}, {"JMP_ABS", userlib::jmpAbs},
      {"TRAP_LIB", userlib::trapLib},        {"NT_LIBRARY", userlib::ntLibrary},
      {"RTF_PPC", userlib::rtfPpc},          {"RTF_NATIVE", userlib::rtfNative},
      {"rtMatchTag", userlib::rtMatchTag},   {"rtFlags", userlib::rtFlags},
      {"rtType", userlib::rtType},           {"rtInit", userlib::rtInit},
      {"rtSize", userlib::rtSize},           {"libNegSize", userlib::libNegSize},
      {"libVersion", userlib::libVersion},   {"LVOLibOpen", userlib::lvoOpen},
      {"LVOLibClose", userlib::lvoClose},    {"LVOLibExpunge", userlib::lvoExpunge},
  };
  // What only the PowerPC systems have.
  const std::set<std::string> ppcOnly = {"TRAP_LIB", "RTF_PPC", "RTF_NATIVE"};
  std::istringstream table(startupFile("conventions.txt"));
  std::string line;
  size_t lines = 0, checkedByLoader = 0;
  while (std::getline(table, line)) {
    std::istringstream ls(line);
    std::string kind, name, value;
    ls >> kind >> name >> value;
    if (kind != "lib") continue;
    SCOPED_TRACE(name);
    ++lines;
    const long v = std::stol(value, nullptr, 0);
    ASSERT_TRUE(ppc.count(name));
    EXPECT_EQ(ppc.at(name), v);
    if (ppcOnly.count(name)) {
      EXPECT_FALSE(m68k.count(name));
    } else {
      ASSERT_TRUE(m68k.count(name));
      EXPECT_EQ(m68k.at(name), v);
    }
    if (loader.count(name)) {
      EXPECT_EQ(loader.at(name), v);
      ++checkedByLoader;
    }
  }
  EXPECT_EQ(lines, 18u);
  EXPECT_EQ(checkedByLoader, loader.size());
  // The offset of the globals pointer that the entry glue loads.
  EXPECT_EQ(ppc.at("lbGlobals"), 52);
}

}  // namespace
