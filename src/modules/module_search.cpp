// Finding a module's image: the loaded modules, the resident cache, the
// file; reading and checking a module file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/driver.h"
#include "modules/modules.h"
#include "platform/platform.h"
#include "support/bigendian.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr exceptionId idOPEN = makeId("OPEN");
constexpr exceptionId idEXAM = makeId("EXAM");
constexpr exceptionId idREAD = makeId("READ");
constexpr exceptionId idMEM = makeId("MEM");
constexpr exceptionId idIDNT = makeId("IDNT");
constexpr exceptionId idMODS = makeId("MODS");
constexpr exceptionId idSUM = makeId("SUM");
constexpr exceptionId idDUM = makeId("DUM");
constexpr exceptionId idTRNS = makeId("TRNS");

OldModuleTranslator oldModuleTranslator = moduleTranslator;

FetchResult failed(exceptionId id) {
  FetchResult r;
  r.id = id;
  return r;
}

struct FileRead {
  std::vector<uint8_t> bytes;
  exceptionId id = 0;
  bool missing = false;  // the file does not exist (remembered by the cache)
};

// "IDNT" or "MODS" from the first bytes alone, before the whole file is
// read: a file that claims another size, or is larger than any image can
// be, would otherwise be allocated and read in full for nothing.
exceptionId refusedByHeader(int fd, off_t fileSize) {
  uint8_t head[0x38] = {};
  ssize_t n = pread(fd, head, sizeof head, 0);
  size_t got = n > 0 ? static_cast<size_t>(n) : 0;
  bool emod = got >= 4 && std::memcmp(head, "EMOD", 4) == 0;
  bool qelm = got >= 12 && std::memcmp(head + 8, moduleMagic, 4) == 0;
  if (static_cast<uint64_t>(fileSize) > 0xFFFFFFFFu) return emod || qelm ? idMODS : idIDNT;
  if (emod || got < sizeof head) return 0;  // translated, or checked once read
  if (!qelm) return idIDNT;
  if (getBe32(head + 0x34) != static_cast<uint64_t>(fileSize)) return idMODS;
  return 0;
}

// The whole file, opened only when it is a regular file. The exact name
// first, then a match of each component without regard to case.
FileRead readModuleBytes(const std::string& path) {
  FileRead r;
  std::string host = findIgnoringCase(path);
  if (host.empty()) host = hostPath(path);
  // Non-blocking, so that a FIFO in the way cannot stall the open.
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.missing = errno == ENOENT;
    r.id = idOPEN;
    return r;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    r.id = idEXAM;
  } else if (!S_ISREG(st.st_mode)) {
    r.id = idOPEN;
  } else if (exceptionId early = refusedByHeader(fd, st.st_size)) {
    r.id = early;
  } else {
    try {
      r.bytes.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      while (got < r.bytes.size()) {
        ssize_t n = read(fd, r.bytes.data() + got, r.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got != r.bytes.size()) r.id = idREAD;
    } catch (const std::bad_alloc&) {
      r.id = idMEM;
    }
  }
  close(fd);
  if (r.id)
    r.bytes.clear();
  else
    runFiles.noteRead(host);
  return r;
}

// The 160-byte image of a file known not to exist.
std::vector<uint8_t> knownAbsentEntry() {
  std::vector<uint8_t> e(moduleHeaderSize, 0);
  std::memcpy(e.data() + 8, moduleMagic, 4);
  putBe16(e.data() + 0x12, moduleHeaderSize);
  putBe32(e.data() + 0x34, moduleHeaderSize);
  putBe32(e.data() + 0x44, 0xFFFFFFFFu);
  setModuleChecksum(e);
  return e;
}

bool hasMagic(std::span<const uint8_t> image) {
  return image.size() >= 12 && std::memcmp(image.data() + 8, moduleMagic, 4) == 0;
}

// The checks of a module read from disk, in their order.
exceptionId checkModuleFile(std::span<const uint8_t> image, const std::string& path) {
  if (!hasMagic(image)) return idIDNT;
  if (image.size() < 0x38 || getBe32(image.data() + 0x34) != image.size()) return idMODS;
  if (moduleChecksumBad(image)) return idSUM;
  try {
    validateModuleImage(image, path);
  } catch (const QelException& e) {
    return e.id;
  }
  return 0;
}

bool pathFits(const std::string& path) { return path.size() <= kModulePathCapacity; }

}  // namespace

void setOldModuleTranslator(OldModuleTranslator translator) { oldModuleTranslator = std::move(translator); }

LoadedModule* findModuleNode(const std::vector<LoadedModule*>& list, std::string_view path) {
  for (LoadedModule* m : list)
    if (static_cast<size_t>(m->pathLength) == path.size() && std::string_view(m->path, m->pathLength) == path)
      return m;
  return nullptr;
}

FetchResult getCachedModule(const std::string& path) {
  CacheLookup hit;
  try {
    hit = lookUpCachedModule(path);
  } catch (const std::bad_alloc&) {
    return failed(idMEM);
  }
  if (hit.id) return failed(hit.id);
  if (!hit.present) return {};
  if (!hasMagic(hit.image)) return failed(idIDNT);
  if (moduleChecksumBad(hit.image)) return failed(idSUM);
  if (hit.image.size() >= 0x48 && getBeS32(hit.image.data() + 0x44) != 0) return failed(idDUM);
  // The module's file counts as read by this run, so that it is never
  // taken for a stale output.
  if (std::string host = findIgnoringCase(path); !host.empty()) runFiles.noteRead(host);
  FetchResult r;
  r.found = true;
  r.image = std::move(hit.image);
  return r;
}

FetchResult loadModuleFile(const std::string& path) {
  if (!pathFits(path)) return failed(idOPEN);
  FileRead file = readModuleBytes(path);
  if (file.id) {
    // Only a file that does not exist is remembered; the entry is only an
    // optimisation, so a cache that cannot take it changes nothing.
    if (file.missing && moduleCacheHeld() && !getCachedModule(path).found) {
      try {
        cacheModuleImage(path, knownAbsentEntry());
      } catch (const std::bad_alloc&) {
      }
    }
    return failed(file.id);
  }
  FetchResult r;
  if (file.bytes.size() >= 4 && std::memcmp(file.bytes.data(), "EMOD", 4) == 0) {
    if (!oldModuleTranslator) return failed(idTRNS);
    FetchResult translated = oldModuleTranslator(file.bytes, path);
    if (translated.id || !translated.found) return failed(translated.id ? translated.id : idTRNS);
    setModuleChecksum(translated.image);
    r.image = std::move(translated.image);
  } else {
    r.image = std::move(file.bytes);
  }
  if (exceptionId id = checkModuleFile(r.image, path)) return failed(id);
  if (moduleCacheHeld()) {
    try {
      cacheModuleImage(path, r.image);
    } catch (const std::bad_alloc&) {
    }
  }
  r.found = true;
  return r;
}

FetchResult searchModule(std::string_view name, std::string& path) {
  const std::list<std::string>& dirs = names.moduleDirList;
  auto pathIn = [&](const std::string& dir) { return dir + std::string(name) + ".m"; };
  for (const std::string& dir : dirs) {
    path = pathIn(dir);
    if (findModuleNode(moduleState.moduleList, path)) return {};
  }
  for (const std::string& dir : dirs) {
    path = pathIn(dir);
    if (!pathFits(path)) continue;
    FetchResult cached = getCachedModule(path);
    if (cached.found) return cached;
    if (cached.id == idDUM) continue;
    if (cached.id) return cached;
    FetchResult file = loadModuleFile(path);
    if (file.found) return file;
    if (file.id == idOPEN) continue;
    return file;
  }
  return failed(idOPEN);
}

std::vector<uint8_t> fetchModule(const std::string& path) {
  if (!pathFits(path)) Throw(idOPEN, path);
  FetchResult cached = getCachedModule(path);
  if (cached.found) return std::move(cached.image);
  if (cached.id) Throw(cached.id == idDUM ? idOPEN : cached.id, path);
  FetchResult file = loadModuleFile(path);
  if (!file.found) Throw(file.id ? file.id : idOPEN, path);
  return std::move(file.image);
}

}  // namespace qel
