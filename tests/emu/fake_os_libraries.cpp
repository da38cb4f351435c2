// Shared libraries that qel built, as the system's library loader treats
// them: OpenLibrary of a name that none of the harness's libraries has
// loads the file of that name, finds its resident tag (the word 0x4afc
// followed by its own address), makes the library by calling rt_Init, and
// opens it through the library's Open vector; CloseLibrary calls Close and,
// when no opening is left, Expunge, which must give back the segment list
// that rt_Init got. The calling conventions are those of
// modules/startup/conventions.txt.
#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "emu/emu.h"
#include "emu/program.h"
#include "emu/user_library.h"

namespace qeltest::emu {

namespace {

using namespace userlib;

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

uint32_t FakeOs::callLibraryVector(uint32_t base, int lvo, uint32_t d0) {
  if (m_.faulted()) return 0;
  const uint32_t entry = base + static_cast<uint32_t>(lvo);
  const uint16_t word = m_.read16(entry);
  const uint32_t target = m_.read32(entry + 2);
  const std::string what = "library vector " + std::to_string(lvo) + " of " + hex(base);
  if (!m_.isPpc()) {
    if (word != jmpAbs) return m_.osFault(what + " is no JMP"), 0;
    return m_.callNested(target, {{A6, base}, {D0, d0}});
  }
  if (static_cast<MachinePpc&>(m_).system() == PpcSystem::AmigaOS4) {
    if (word != matchWord) return m_.osFault(what + " is no PowerPC entry"), 0;
    return m_.callNested(target, {{2, mem::emulBase}, {3, base}, {4, d0}, {12, base}});
  }
  // MorphOS calls them as 68k functions: a JMP to a gate of PowerPC code.
  if (word != jmpAbs || m_.read32(target) != trapLib) return m_.osFault(what + " is no JMP to a gate"), 0;
  const std::vector<uint8_t> image = m_.readBytes(mem::emulBase, 0x40);
  m_.write32(mem::emulBase + 4 * A6, base);
  m_.write32(mem::emulBase + 4 * D0, d0);
  uint32_t result = m_.callNested(m_.read32(target + 4), {{2, mem::emulBase}});
  m_.writeBytes(mem::emulBase, image);
  return result;
}

uint32_t FakeOs::loadUserLibrary(const std::string& file) {
  std::vector<uint8_t> bytes;
  for (const std::string& dir : {fileDir, libraryDir}) {
    if (dir.empty()) continue;
    std::ifstream in(dir + "/" + file, std::ios::binary);
    if (!in) continue;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    break;
  }
  if (bytes.empty()) return 0;

  // The ranges of loaded code in which the tag may lie.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::string error;
  if (m_.isPpc()) {
    std::optional<ElfProgram> p = readElfProgram(bytes, error);
    if (!p) {
      errors.push_back(file + ": " + error);
      return 0;
    }
    uint32_t at = m_.load(p->text);
    for (const ElfProgram::Reloc& r : p->relocs) m_.write32(at + r.offset, at + static_cast<uint32_t>(r.addend));
    ranges.emplace_back(at, static_cast<uint32_t>(p->text.size()));
  } else {
    std::optional<HunkProgram> p = readHunkProgram(bytes, error);
    if (!p) {
      errors.push_back(file + ": " + error);
      return 0;
    }
    const std::vector<uint32_t> at = loadHunkProgram(m_, *p);
    for (size_t k = 0; k < p->hunks.size(); ++k) ranges.emplace_back(at[k], p->hunks[k].memSize);
  }

  uint32_t tag = 0;
  for (const auto& [from, size] : ranges)
    for (uint32_t a = from; !tag && a + rtSize <= from + size; a += 2)
      if (m_.read16(a) == matchWord && m_.read32(a + rtMatchTag) == a) tag = a;
  if (!tag) {
    errors.push_back(file + ": no resident tag");
    return 0;
  }
  const uint8_t flags = m_.read8(tag + rtFlags);
  const bool ppcInit = (flags & (rtfPpc | rtfNative)) != 0;
  const uint8_t wanted = !m_.isPpc()                                                           ? 0
                         : static_cast<MachinePpc&>(m_).system() == PpcSystem::AmigaOS4 ? rtfNative
                                                                                        : rtfPpc;
  if (m_.read8(tag + rtType) != ntLibrary || ppcInit != m_.isPpc() || (wanted && !(flags & wanted))) {
    errors.push_back(file + ": the resident tag is not that of a library of this system");
    return 0;
  }
  // A segment list as the loader would give it: a BPTR to the first
  // segment.
  const uint32_t segList = ranges.front().first >> 2;
  const uint32_t init = m_.read32(tag + rtInit), exec = m_.libraryBase(Lib::Exec);
  uint32_t base = m_.isPpc() ? m_.callNested(init, {{2, mem::emulBase}, {3, 0}, {4, segList}, {5, exec}})
                             : m_.callNested(init, {{D0, 0}, {A0, segList}, {A6, exec}});
  if (!base) {
    if (!m_.faulted()) errors.push_back(file + ": rt_Init made no library");
    return 0;
  }
  userLibraries_[file] = {file, base, segList, 0};
  return base;
}

uint32_t FakeOs::openUserLibrary(const std::string& name, uint32_t version) {
  const std::string file = name.substr(name.find_last_of(":/") + 1);
  if (!userLibraries_.count(file) && !loadUserLibrary(file)) return 0;
  UserLibrary& lib = userLibraries_.at(file);
  // A library that no one has open goes again when an opening fails.
  uint32_t opening = m_.read16(lib.base + libVersion) < version ? 0 : callLibraryVector(lib.base, lvoOpen, version);
  if (!opening) {
    if (lib.openings == 0 && !m_.faulted()) {
      callLibraryVector(lib.base, lvoExpunge, 0);
      userLibraries_.erase(file);
    }
    return 0;
  }
  if (!m_.isPpc()) {
    // 68k callers run the opening's jump table, which lies in memory that
    // AllocMem gave.
    uint32_t from = (opening - m_.read16(opening + libNegSize)) & ~0xfffu;
    uint32_t to = (opening + 0xfff) & ~0xfffu;
    uc_mem_protect(m_.engine(), from, to - from, UC_PROT_ALL);
  }
  ++lib.openings;
  userOpenings_[opening] = file;
  ++openLibraries[file];
  return opening;
}

bool FakeOs::closeUserLibrary(uint32_t base) {
  auto it = userOpenings_.find(base);
  if (it == userOpenings_.end()) return false;
  const std::string file = it->second;
  userOpenings_.erase(it);
  UserLibrary& lib = userLibraries_.at(file);
  callLibraryVector(base, lvoClose, 0);
  --lib.openings;
  if (--openLibraries[file] == 0) openLibraries.erase(file);
  if (lib.openings == 0 && !m_.faulted()) {
    uint32_t segList = callLibraryVector(lib.base, lvoExpunge, 0);
    if (segList != lib.segList && !m_.faulted())
      errors.push_back(file + ": Expunge gave " + hex(segList) + ", not the segment list " + hex(lib.segList));
    userLibraries_.erase(file);
  }
  return true;
}

}  // namespace qeltest::emu
