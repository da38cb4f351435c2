// The calls that only a program's startup makes: opening and closing the
// libraries and, on AmigaOS4, taking and dropping their interfaces. Every
// library the harness knows can be opened by its name; the base is the
// one the machine lays out. Other names are libraries that qel built
// (fake_os_libraries.cpp).
#include <cstdio>

#include "emu/emu.h"

namespace qeltest::emu {

namespace {

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

void FakeOs::addStartupCalls() {
  auto fn = [](auto f) { return std::function<uint32_t(OsCall&)>(f); };
  auto libraryAt = [this](uint32_t base, Lib& lib) {
    for (int k = 0; k < static_cast<int>(Lib::Count); ++k) {
      if (m_.libraryBase(static_cast<Lib>(k)) == base) {
        lib = static_cast<Lib>(k);
        return true;
      }
    }
    return false;
  };
  add({Lib::Exec, "OpenLibrary", -552, 0x1b8, {A1, D0}, fn([this](OsCall& c) -> uint32_t {
         std::string name = m_.readCString(c.arg[0], 256);
         for (const std::string& refused : refuseLibraries)
           if (refused == name) return 0;
         for (int k = 0; k < static_cast<int>(Lib::Count); ++k) {
           auto lib = static_cast<Lib>(k);
           if (name != std::string(libName(lib)) + ".library") continue;
           if (c.arg[1] > m_.read16(m_.libraryBase(lib) + 0x14)) return 0;
           ++openLibraries[name];
           return m_.libraryBase(lib);
         }
         return openUserLibrary(name, c.arg[1]);
       })});
  add({Lib::Exec, "CloseLibrary", -414, 0x1b0, {A1}, fn([this, libraryAt](OsCall& c) -> uint32_t {
         Lib lib{};
         if (!c.arg[0] || closeUserLibrary(c.arg[0])) return 0;
         std::string name = libraryAt(c.arg[0], lib) ? std::string(libName(lib)) + ".library" : "";
         auto it = openLibraries.find(name);
         if (it == openLibraries.end() || it->second == 0) {
           errors.push_back("CloseLibrary of " + hex(c.arg[0]) + ", which is not open");
           return 0;
         }
         if (--it->second == 0) openLibraries.erase(it);
         return 0;
       })});
  // GetInterface(library, name, version, tags): the main interface of a
  // library the program opened.
  add({Lib::Exec, "GetInterface", 0, 0x1f0, {A0, A1, D0, A2}, fn([this, libraryAt](OsCall& c) -> uint32_t {
         Lib lib{};
         if (!m_.isPpc() || !libraryAt(c.arg[0], lib) || m_.readCString(c.arg[1], 32) != "main") {
           errors.push_back("GetInterface of " + hex(c.arg[0]));
           return 0;
         }
         ++openInterfaces;
         return static_cast<MachinePpc&>(m_).interface(lib);
       })});
  add({Lib::Exec, "DropInterface", 0, 0x1f8, {A0}, fn([this](OsCall& c) -> uint32_t {
         if (c.arg[0]) --openInterfaces;
         return 0;
       })});
}

}  // namespace qeltest::emu
