// The startups' own sources, read by the tests that check them against the
// conventions table and the fake OS.
#pragma once

#include <map>
#include <string>

namespace qeltest::emu {

// The text of a file of modules/startup.
std::string startupFile(const char* name);

// The numeric .set lines of an include of the startups: name -> value (a
// line that sets a name to another name is left out).
std::map<std::string, long> startupSymbols(const char* file);

}  // namespace qeltest::emu
