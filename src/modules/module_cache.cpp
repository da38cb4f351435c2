// The resident module cache: module images that outlive the run.
//
// One POSIX shared-memory object per user holds the cache. A run takes an
// open-file-description lock on it without waiting and keeps it to the end;
// a run that cannot take it at once goes without the cache, so two
// compiles never wait for each other and the area is used by one at a time.
// The area holds offsets only (it is mapped at different addresses in
// different runs), grows while it is held, and is laid out as:
//
//   header (32 bytes): 'QELC', u16 0x4D43 ("MC"), u16 layout 1,
//                      u32 bytes used, u32 entry count, u32 next use stamp
//   entries, back to back: u32 entry size, u32 use stamp, u32 path length,
//                      u32 image size, the path and a NUL (padded to 4),
//                      the image (padded to 4)
//
// The most recently used entry is the one with the highest stamp. Every
// field goes through the big-endian accessors like every other stored
// structure here. Anything inconsistent makes the area corrupt ("MCC").
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "modules/modules.h"
#include "platform/platform.h"
#include "support/bigendian.h"
#include "support/state.h"

namespace qel {

// The process's handle on the area while it holds the lock.
struct ModuleCache {
  int fd = -1;
  uint8_t* base = nullptr;
  size_t mapped = 0;
};

namespace {

constexpr uint32_t kAreaTag = 0x51454C43;  // 'QELC'
constexpr uint16_t kCacheMagic = 0x4D43;   // 'MC'
constexpr uint16_t kLayout = 1;
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kEntryHead = 16;
constexpr size_t kInitialArea = 64 * 1024;
// The cache is an optimisation: past this size images are simply not kept.
constexpr size_t kMaxArea = 256u * 1024 * 1024;

ModuleCache theCache;
std::string cacheNameOverride;

uint32_t pad4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

ModuleCache* held() { return moduleState.moduleCache; }

uint32_t used(const ModuleCache& c) { return getBe32(c.base + 8); }
uint32_t count(const ModuleCache& c) { return getBe32(c.base + 12); }

void initialiseArea(ModuleCache& c) {
  std::memset(c.base, 0, kHeaderBytes);
  putBe32(c.base, kAreaTag);
  putBe16(c.base + 4, kCacheMagic);
  putBe16(c.base + 6, kLayout);
  putBe32(c.base + 8, kHeaderBytes);
  putBe32(c.base + 12, 0);
  putBe32(c.base + 16, 1);
}

// Every entry lies inside the used bytes and its fields add up.
bool areaSound(const ModuleCache& c) {
  if (c.mapped < kHeaderBytes) return false;
  if (getBe32(c.base) != kAreaTag || getBe16(c.base + 4) != kCacheMagic || getBe16(c.base + 6) != kLayout)
    return false;
  uint64_t end = used(c);
  if (end < kHeaderBytes || end > c.mapped) return false;
  uint64_t at = kHeaderBytes;
  for (uint32_t i = 0, n = count(c); i < n; ++i) {
    if (at + kEntryHead > end) return false;
    uint64_t size = getBe32(c.base + at);
    uint64_t pathLength = getBe32(c.base + at + 8);
    uint64_t imageSize = getBe32(c.base + at + 12);
    if (size != kEntryHead + pad4(pathLength + 1) + pad4(imageSize) || at + size > end) return false;
    if (c.base[at + kEntryHead + pathLength] != 0) return false;
    at += size;
  }
  return at == end;
}

struct EntryView {
  uint32_t at = 0;
  std::string_view path;
  std::span<uint8_t> image;
};

EntryView entryAt(const ModuleCache& c, uint32_t at) {
  EntryView e;
  e.at = at;
  uint32_t pathLength = getBe32(c.base + at + 8);
  e.path = std::string_view(reinterpret_cast<const char*>(c.base + at + kEntryHead), pathLength);
  e.image = std::span<uint8_t>(c.base + at + kEntryHead + pad4(pathLength + 1), getBe32(c.base + at + 12));
  return e;
}

template <typename Fn>
void forEachEntry(const ModuleCache& c, Fn&& fn) {
  uint32_t at = kHeaderBytes;
  for (uint32_t i = 0, n = count(c); i < n; ++i) {
    uint32_t size = getBe32(c.base + at);
    if (!fn(entryAt(c, at))) return;
    at += size;
  }
}

std::optional<EntryView> findEntry(const ModuleCache& c, std::string_view path) {
  std::optional<EntryView> hit;
  forEachEntry(c, [&](const EntryView& e) {
    if (e.path != path) return true;
    hit = e;
    return false;
  });
  return hit;
}

void touch(ModuleCache& c, uint32_t at) {
  uint32_t stamp = getBe32(c.base + 16);
  putBe32(c.base + at + 4, stamp);
  putBe32(c.base + 16, stamp + 1);
}

// Makes room for `bytes` more used bytes; false when the area may not or
// cannot grow.
bool reserve(ModuleCache& c, uint64_t bytes) {
  uint64_t need = uint64_t{used(c)} + bytes;
  if (need <= c.mapped) return true;
  if (need > kMaxArea) return false;
  size_t size = c.mapped;
  while (size < need) size *= 2;
  if (size > kMaxArea) size = kMaxArea;
  if (ftruncate(c.fd, static_cast<off_t>(size)) != 0) return false;
  void* p = mremap(c.base, c.mapped, size, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return false;
  c.base = static_cast<uint8_t*>(p);
  c.mapped = size;
  return true;
}

void removeEntry(ModuleCache& c, uint32_t at) {
  uint32_t size = getBe32(c.base + at);
  uint32_t end = used(c);
  std::memmove(c.base + at, c.base + at + size, end - at - size);
  std::memset(c.base + end - size, 0, size);
  putBe32(c.base + 8, end - size);
  putBe32(c.base + 12, count(c) - 1);
}

// Where a module path's file is on this host, for comparing two spellings
// of one file: links and case resolved where the file exists, else the
// absolute, normalised host path.
std::string resolvedFile(std::string_view path) {
  std::string real = fullPath(path);
  if (!real.empty()) return real;
  std::string found = findIgnoringCase(path);
  if (!found.empty()) {
    real = fullPath(found);
    if (!real.empty()) return real;
  }
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(hostPath(path), ec);
  if (ec) return hostPath(path);
  return p.lexically_normal().string();
}

// What a stat of a path tells: the file it reaches, that nothing is there,
// or neither (no permission, say).
struct FileIdentity {
  enum { present, absent, unknown } state = unknown;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity identityOf(std::string_view path) {
  FileIdentity id;
  struct stat st {};
  if (stat(hostPath(path).c_str(), &st) == 0) {
    id.state = FileIdentity::present;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  } else if (errno == ENOENT || errno == ENOTDIR) {
    id.state = FileIdentity::absent;
  }
  return id;
}

// An absolute path without empty, "." or ".." components and without a
// trailing '/': one that lexical normalisation leaves as it is.
bool isPlainAbsolute(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  size_t at = 1;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view comp = path.substr(at, end - at);
    if (comp.empty() || comp == "." || comp == "..") return false;
    at = end + 1;
  }
  return true;
}

// False only where resolvedFile(path) cannot be target, as one stat shows,
// so that the purge resolves only the few entries that might be the file.
// A path that exists resolves to its real path, which reaches the same
// file as the path; one that does not exist under its own spelling
// resolves through a case-blind match to a file that exists, or, when in
// normal absolute form (as entries are stored), to itself.
bool mayResolveTo(std::string_view path, const std::string& target, const FileIdentity& targetFile) {
  if (targetFile.state == FileIdentity::unknown) return true;
  if (!isPlainAbsolute(path)) return true;
  FileIdentity file = identityOf(path);
  switch (file.state) {
    case FileIdentity::present:
      return targetFile.state == FileIdentity::present && file.device == targetFile.device &&
             file.inode == targetFile.inode;
    case FileIdentity::absent:
      // A case-blind match reaches an existing file; else the path is its
      // own resolution.
      return targetFile.state == FileIdentity::present || path == target;
    case FileIdentity::unknown:
      break;
  }
  return true;
}

}  // namespace

void setModuleCacheName(std::string name) { cacheNameOverride = std::move(name); }

std::string moduleCacheName() {
  std::string name = cacheNameOverride;
  if (name.empty()) {
    if (const char* env = std::getenv("QEL_CACHE_NAME")) name = env;
  }
  if (name.empty()) {
    name = "/qelcache-";
    name += std::to_string(getuid());
  }
  if (name[0] != '/') {
    std::string rooted(1, '/');
    rooted += name;
    name = std::move(rooted);
  }
  return name;
}

void setupModuleCache() {
  if (held()) return;
  // A handle left over from a compile whose state was reset without the
  // end of its run.
  if (theCache.fd >= 0) {
    munmap(theCache.base, theCache.mapped);
    close(theCache.fd);
    theCache = ModuleCache{};
  }
  std::string name = moduleCacheName();
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  // Only an area of our own, and only with the lock in hand.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return;
  }
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  bool fresh = st.st_size == 0;
  size_t size = fresh ? kInitialArea : static_cast<size_t>(st.st_size);
  if (fresh && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return;
  }
  theCache.fd = fd;
  theCache.base = static_cast<uint8_t*>(p);
  theCache.mapped = size;
  // An area that was created but never given its header counts as new.
  if (fresh || (size >= kHeaderBytes && getBe32(theCache.base) == 0 && getBe32(theCache.base + 8) == 0))
    initialiseArea(theCache);
  moduleState.moduleCache = &theCache;
  if (!areaSound(theCache)) Raise(makeId("MCC"));
}

void releaseModuleCache() {
  ModuleCache* c = held();
  if (!c) return;
  munmap(c->base, c->mapped);
  close(c->fd);  // gives the lock back
  *c = ModuleCache{};
  moduleState.moduleCache = nullptr;
}

void purgeCachedModule(std::string_view modulePath) {
  ModuleCache* c = held();
  if (!c || modulePath.empty() || !areaSound(*c)) return;
  // The purge writes nothing to disk while it compares, so the many
  // entries under one directory share one reading of it.
  PathLookupBatch batch;
  std::string target = resolvedFile(modulePath);
  FileIdentity targetFile = identityOf(target);
  std::vector<uint32_t> drop;
  forEachEntry(*c, [&](const EntryView& e) {
    if (e.image.size() >= 12 && std::memcmp(e.image.data() + 8, moduleMagic, 4) == 0 &&
        mayResolveTo(e.path, target, targetFile) && resolvedFile(e.path) == target)
      drop.push_back(e.at);
    return true;
  });
  // From the back, so the offsets still to be removed stay valid.
  for (auto it = drop.rbegin(); it != drop.rend(); ++it) removeEntry(*c, *it);
}

int32_t cachedModuleCount() {
  ModuleCache* c = held();
  if (!c || !areaSound(*c)) return -1;
  return static_cast<int32_t>(count(*c));
}

// ---- what the search uses ----------------------------------------------------

bool moduleCacheHeld() { return held() != nullptr; }

CacheLookup lookUpCachedModule(const std::string& path) {
  CacheLookup r;
  ModuleCache* c = held();
  if (!c) return r;
  if (!areaSound(*c)) {
    r.id = makeId("MCC");
    return r;
  }
  // Entries are keyed by the file, not by its spelling: the same relative
  // name in another directory, or a volume name under another tree, is
  // another module.
  std::optional<EntryView> e = findEntry(*c, resolvedFile(path));
  if (!e) return r;
  r.present = true;
  touch(*c, e->at);
  r.image.assign(e->image.begin(), e->image.end());
  return r;
}

bool cacheModuleImage(const std::string& spelling, std::span<const uint8_t> image) {
  ModuleCache* c = held();
  const std::string path = resolvedFile(spelling);
  if (!c || !areaSound(*c) || findEntry(*c, path)) return false;
  uint64_t size = kEntryHead + pad4(path.size() + 1) + pad4(image.size());
  if (size > 0xFFFFFFFFu || !reserve(*c, size)) return false;
  uint32_t at = used(*c);
  uint8_t* e = c->base + at;
  std::memset(e, 0, size);
  putBe32(e, static_cast<uint32_t>(size));
  putBe32(e + 8, static_cast<uint32_t>(path.size()));
  putBe32(e + 12, static_cast<uint32_t>(image.size()));
  std::memcpy(e + kEntryHead, path.data(), path.size());
  if (!image.empty()) std::memcpy(e + kEntryHead + pad4(path.size() + 1), image.data(), image.size());
  putBe32(c->base + 8, static_cast<uint32_t>(at + size));
  putBe32(c->base + 12, count(*c) + 1);
  touch(*c, at);
  return true;
}

std::span<uint8_t> cacheAreaBytes() {
  ModuleCache* c = held();
  if (!c) return {};
  return {c->base, c->mapped};
}

}  // namespace qel
