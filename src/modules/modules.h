// Precompiled modules.
//
// The central record is the `ModuleImage`: the bytes of one ".m" file, a
// `ModuleHeader` followed by sections, all big-endian. The same bytes are the
// file, the cache entry and the module of a compile. Images stay bytes: every
// reader first runs `validateModuleImage`, which walks every section and
// refuses ("FORM", with the path) any offset, count, entry size, name or code
// offset that does not lie inside the image, and then builds C++ records
// beside the image (`ModuleContents`). No host pointer is ever stored into an
// image; only the linker patches its code bytes.
//
// Layout in short:
//   header (160 bytes; header size field at 0x12, see `sectionOffset`)
//   sections, each {u32 0, u32 entry count, u32 word2} then its entries,
//   located only through the header's offsets (0 = absent)
//   the string section last: {0, string count, text bytes} then the text,
//   "---" first, so that name offset 0 never names a real symbol.
//
// Exports:
//   ModuleHeader, SectionId, sectionOffset, moduleHeaderSize  - header
//   moduleChecksum, setModuleChecksum, moduleChecksumBad      - checksum
//   ReturnKind, packReturnKinds, unpackReturnKinds            - return kinds
//   ModuleImage, ModuleContents, decodeModuleImage,
//   validateModuleImage                                        - section walk
//   ModuleBuilder                                              - writer API
//   writeModule, makeLibModule, mret2return                    - module writer
//   buildModuleFromText                                        - description
//   dumpModule                                                 - listing
//   ModuleInfo, LoadedModule, kModulePathCapacity            - records
//   findModuleNode, getCachedModule, loadModuleFile,
//   searchModule, fetchModule, FetchResult                   - search
//   moduleTranslator, stripComments                          - older format
//   setupModuleCache, purgeCachedModule, releaseModuleCache,
//   setModuleCacheName, moduleCacheName, cachedModuleCount   - cache
//   loadModule, loadTargetModule,
//   loadDefaultModules, loadModuleDependencies,
//   loadReferencedModules, allocateGlobals                   - loading
//   readModuleMacros, readModuleConstants, readModuleObjects,
//   readModuleProcs, readModuleLibraries, newLibraryBaseVar,
//   importCodeOnlyModule, return2mret                        - readers
//
// Module loading (the second half of this header) goes from a name in a
// MODULE statement to declarations in the identifier table. Its record is
// the `LoadedModule`: the run's private copy of one module image (always a
// copy, never the resident cache's bytes) with what the loader assigned to it (code, globals and static-data bases, the
// modules its ModuleRefSection names) and its `ModuleInfo`. The image bytes
// are never converted: the section readers build identifier records beside
// them and keep only pointers into the copy (names, macro bodies, class
// tables); the linker patches the copy's code bytes.
//
// Finding an image (module_search.cpp): the loaded modules first, then the
// resident cache, then the file, directory by directory. Failures come back
// as exception ids ("OPEN", "EXAM", "READ", "MEM", "IDNT", "MODS", "SUM",
// "FORM", "MCC", "DUM"), and only the loaders turn them into exceptions with
// the path as information.
//
// The resident cache (module_cache.cpp) is a per-user POSIX shared-memory
// area of offsets, held for the whole run by a lock taken without waiting.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/label.h"
#include "support/bigendian.h"
#include "support/exception_id.h"
#include "support/targets.h"

namespace qel {

struct mret;
struct Variable;

// ---------------------------------------------------------------- header

inline constexpr uint32_t moduleHeaderSize = 160;  // as written
inline constexpr uint32_t oldHeaderSize = 156;     // older modules: no 0x98/0x9C
inline constexpr char moduleMagic[4] = {'Q', 'E', 'L', 'M'};
inline constexpr uint32_t moduleChecksumStart = 0x2C;
inline constexpr uint8_t moduleEndWord[4] = {0xFF, 0x02, 0x03, 0x01};
// Bit of an object entry's flags byte: a class that its module keeps to
// itself and writes only for the program's linker (a class on a class of
// another module, or the parent of such a class).
inline constexpr uint8_t objectPrivateToModule = 0x80;

// Values of the CPU and target fields: those of support/targets.h, and a
// module that serves every CPU or target.
inline constexpr int32_t cpuAny = -1;
inline constexpr int32_t targetAny = 0;

// Sizes of the built-in tables that `BuiltinRefSection` indices select from.
inline constexpr uint32_t m68kBuiltinCount = 153;
inline constexpr uint32_t ppcBuiltinCount = 110;

// The header field offsets of the sections.
enum class SectionId : uint32_t {
  Strings = 0x50,
  Macros = 0x54,
  Libraries = 0x58,
  Consts = 0x5C,
  Procs = 0x60,
  Objects = 0x64,
  ModuleRefs = 0x68,
  Code = 0x6C,
  BuiltinRefs = 0x70,
  GlobalRefs = 0x74,
  DataRefs = 0x78,
  Globals = 0x7C,
  GlobInit = 0x80,
  Reloc32 = 0x84,
  LineDebug = 0x88,
  VarDebug = 0x8C,
  InitCode = 0x98,
  GlobalTypes = 0x9C,
};
inline constexpr SectionId allSections[] = {
    SectionId::Strings,   SectionId::Macros,     SectionId::Libraries,   SectionId::Consts,
    SectionId::Procs,     SectionId::Objects,    SectionId::ModuleRefs,  SectionId::Code,
    SectionId::BuiltinRefs, SectionId::GlobalRefs, SectionId::DataRefs,  SectionId::Globals,
    SectionId::GlobInit,  SectionId::Reloc32,    SectionId::LineDebug,   SectionId::VarDebug,
    SectionId::InitCode,  SectionId::GlobalTypes};
const char* sectionName(SectionId id);

// The 160-byte header as it lies in the file. Copy it in and out with
// memcpy (`readModuleHeader`); never cast an image to it.
struct ModuleHeader {
  be32 successor;      // 0x00 run time only
  be32 predecessor;    // 0x04 run time only
  uint8_t magic[4];    // 0x08 "QELM"
  be32 name;           // 0x0C run time only
  bes16 nameLength;    // 0x10 run time only
  bes16 headerSize;    // 0x12
  be32 moduleInfo;     // 0x14 run time only
  uint8_t zero18[16];  // 0x18
  be32 checksum;       // 0x28
  be32 zero2C;         // 0x2C
  bes16 cpu;           // 0x30
  be16 zero32;         // 0x32
  be32 totalSize;      // 0x34
  be32 stackNeed;      // 0x38
  bes16 osVersion;     // 0x3C
  bes16 formatVersion; // 0x3E
  be32 zero40;         // 0x40
  bes32 absentMarker;  // 0x44 -1 only in a known-absent cache entry
  be32 zero48;         // 0x48
  bes32 target;        // 0x4C
  be32 sections[20];   // 0x50 .. 0x9C, indexed by (SectionId - 0x50) / 4
};
static_assert(sizeof(ModuleHeader) == moduleHeaderSize);

// Reads the header of an image of at least 160 bytes (shorter images read
// with zeros beyond their end).
ModuleHeader readModuleHeader(std::span<const uint8_t> image);

// The header offset of a section by the header-size rule: a header size below
// 160 marks an older module whose 0x98 and 0x9C fields are taken as 0.
// Requires an image of at least 0xA0 bytes, or returns 0 for fields beyond it.
uint32_t sectionOffset(std::span<const uint8_t> image, SectionId id);

// The longwords that follow a header larger than 160 bytes, up to the header
// size; each non-zero one makes the loader warn "module might need newer
// version of QEL". Returns how many are non-zero.
uint32_t headerExtensionNonZero(std::span<const uint8_t> image);

// ---------------------------------------------------------------- checksum

// The wrapping sum of the longwords from 0x2C; their number is
// (total size - 0x2C) / 4 rounded towards minus infinity, so trailing bytes
// beyond the last whole longword do not count. The total size is the header
// field; a sum never reads past the given bytes.
uint32_t moduleChecksum(std::span<const uint8_t> image);
void setModuleChecksum(std::span<uint8_t> image);
// 0 when the checksum field matches, -1 when it does not.
int moduleChecksumBad(std::span<const uint8_t> image);

// ---------------------------------------------------------------- return kinds

// One byte, 2 bits per return value: slot i at bits 2i and 2i+1.
enum class ReturnKind : uint8_t { Integer = 0, Float = 1, Vector = 2, Pair = 3 };
uint8_t packReturnKinds(const std::array<ReturnKind, 4>& kinds);
std::array<ReturnKind, 4> unpackReturnKinds(uint8_t code);

// ---------------------------------------------------------------- section walk

struct SectionHeader {
  uint32_t offset = 0;  // 0: absent
  uint32_t count = 0;
  uint32_t word2 = 0;
  bool present() const { return offset != 0; }
  uint32_t entries() const { return offset + 12; }
};

// Offsets of names are string-text offsets; every record keeps its own image
// offset (`at`) so that readers and the linker can find the bytes.
struct MacroEntry {
  uint32_t at = 0, size = 0, name = 0;
  uint8_t flags = 0, argCount = 0;  // flags: bit 0 arguments, 2 a MACRO
  uint32_t bodySize = 0, bodyAt = 0;
  std::vector<uint32_t> argNames;
  bool isMacro() const { return flags == 2; }
};
struct LibArg {
  uint32_t name = 0;
  uint8_t regKind = 0;  // 68k: 0 data, 1 address; SysV: location kind
  int16_t reg = 0;
};
struct LibFunctionEntry {
  uint32_t at = 0, name = 0;
  uint16_t size = 0;
  uint8_t argCount = 0, convention = 0;  // 0 68k registers, 1 PowerPC SysV
  int16_t lvo = 0;
  uint8_t baseSelector = 0, returnKind = 0, viaInterface = 0, flags = 0;
  std::vector<LibArg> args;
};
struct LibraryEntry {
  uint32_t at = 0, size = 0, baseName = 0;
  std::vector<LibFunctionEntry> functions;
};
struct ConstEntry {
  uint32_t at = 0, name = 0;
  int32_t value = 0;
};
struct ArgEntry {
  uint32_t at = 0, name = 0;
  int32_t defaultValue = 0;
  uint8_t locKind = 0;
  int16_t reg = 0;
};
enum class ProcKind { Label, DataLabel, Procedure };
struct ProcEntry {
  uint32_t at = 0, name = 0, codeOffset = 0;
  int16_t size = 0;
  ProcKind kind = ProcKind::Procedure;
  // data labels
  uint8_t listKind = 0, elementType = 0;
  uint32_t objectName = 0, dataLength = 0;
  // procedures
  uint8_t argCount = 0, defaultCount = 0, returnKinds = 0;
  std::vector<ArgEntry> args;
};
struct MemberEntry {
  uint32_t at = 0;
  uint8_t type = 0, elementType = 0;
  uint16_t half = 0;
  uint32_t objectName = 0;
  int16_t offset = 0;
  uint16_t flags = 0;
  uint32_t name = 0;
};
struct MethodEntry {
  uint32_t at = 0, name = 0, codeOffset = 0;
  uint8_t flags = 0;
  int16_t size = 0;
  uint8_t argCount = 0, defaultCount = 0, returnKinds = 0, selfReg = 0;
  std::vector<ArgEntry> args;
};
struct ClassHeader {
  int16_t methodTablePointer = -4, endMethod = -1;
  uint32_t classTable = 0, superName = 0;
};
struct ObjectEntry {
  uint32_t at = 0, name = 0, size = 0;
  int16_t memberCount = 0, methodCount = 0, objectSize = 0;
  uint8_t flags = 0, align = 0;
  std::vector<MemberEntry> members;
  ClassHeader classHeader;  // meaningful when methodCount > 0
  std::vector<MethodEntry> methods;
};
struct ModuleRefSymbol {
  uint32_t at = 0, name = 0;
  uint8_t subKind = 0, argCount = 0;  // sub-kind: 0 label, 1 proc, 2 object, 3 data label
  std::vector<uint32_t> refs;         // (kind << 24) | offset
};
struct ModuleRefEntry {
  uint32_t at = 0, size = 0;
  int32_t nameWord = 0;  // negative: minus the offset of a relative path
  std::vector<ModuleRefSymbol> symbols;
  bool relative() const { return nameWord < 0; }
  uint32_t nameOffset() const { return nameWord < 0 ? 0u - static_cast<uint32_t>(nameWord) : static_cast<uint32_t>(nameWord); }
};
struct BuiltinRefEntry {
  uint32_t at = 0, index = 0;
  std::vector<uint32_t> sites;
};
struct GlobalRefEntry {
  uint32_t at = 0, name = 0;
  uint8_t size = 0, flags = 0;
  std::vector<uint32_t> sites;
};
struct GlobalEntry {
  uint32_t at = 0;
  std::vector<uint32_t> sites;
};
struct ModuleLineDebug {
  uint32_t line = 0, codeOffset = 0;
};
struct VarDebugEntry {
  uint32_t name = 0, owner = 0, ownerObject = 0;
  uint8_t kind = 0, size = 0, elementType = 0, reg = 0;
  int16_t offset = 0;
  uint16_t flags = 0;
  uint32_t typeName = 0;
};
struct GlobalTypeEntry {
  uint32_t at = 0, name = 0;
  uint8_t elementType = 0;
  uint32_t objectName = 0;
};

// A read-only view of image bytes with the name lookup of the string section.
class ModuleImage {
 public:
  ModuleImage() = default;
  ModuleImage(std::span<const uint8_t> bytes, uint32_t textAt, uint32_t textBytes)
      : bytes_(bytes), textAt_(textAt), textBytes_(textBytes) {}
  std::span<const uint8_t> bytes() const { return bytes_; }
  // The name at a string offset; 0 reads as "---". Valid offsets only
  // (validation guarantees them); anything else reads as "".
  std::string_view name(uint32_t offset) const;
  // NUL-terminated text at an image offset, bounded by the image.
  std::string_view textAt(uint32_t at) const;

 private:
  std::span<const uint8_t> bytes_;
  uint32_t textAt_ = 0, textBytes_ = 0;
};

// Everything an image holds, walked and checked once.
struct ModuleContents {
  ModuleImage image;
  int16_t headerSize = 0, cpu = 0, osVersion = 0, formatVersion = 0;
  int32_t target = 0, absentMarker = 0;
  uint32_t totalSize = 0, stackNeed = 0, checksum = 0;
  uint32_t extensionNonZero = 0;  // non-zero longwords beyond 160
  std::array<SectionHeader, std::size(allSections)> sections{};
  uint32_t codeAt = 0, codeBytes = 0;  // the code's image offset and length
  uint32_t stringTextAt = 0, stringBytes = 0;

  std::vector<MacroEntry> macros;
  std::vector<LibraryEntry> libraries;
  std::vector<ConstEntry> consts;
  std::vector<ProcEntry> procs;
  std::vector<ObjectEntry> objects;
  std::vector<ModuleRefEntry> moduleRefs;
  std::vector<BuiltinRefEntry> builtinRefs;
  std::vector<GlobalRefEntry> globalRefs;
  std::vector<uint32_t> dataRefs;
  std::vector<GlobalEntry> globals;
  std::vector<uint32_t> reloc32;
  std::vector<ModuleLineDebug> lineDebug;
  std::vector<VarDebugEntry> varDebug;
  std::vector<GlobalTypeEntry> globalTypes;

  const SectionHeader& section(SectionId id) const;
  bool hasCode() const { return section(SectionId::Code).present(); }
  std::string_view name(uint32_t offset) const { return image.name(offset); }
};

// Walks and checks the whole image. Refusals: no magic "QELM" at 8 raises
// "IDNT"; a total-size field that differs from the length raises "MODS";
// anything that does not lie inside the image raises "FORM". Each carries
// `path` as information. The result refers to `bytes`, which must outlive it.
// A linked image (`linked`) keeps program code offsets in its line data and
// initialisation offset, which are then not checked against its own code.
ModuleContents decodeModuleImage(std::span<const uint8_t> bytes, const std::string& path, bool linked = false);
// The check alone: every loaded image goes through it before a reader.
void validateModuleImage(std::span<const uint8_t> bytes, const std::string& path);

// ---------------------------------------------------------------- writer

// Builds images the way the module writer lays them out: sections from the
// end of the header in the writer's order, the string section last, the
// checksum set. Names are added to the string table as they are given.
class ModuleBuilder {
 public:
  struct Arg {
    std::string name;
    int32_t defaultValue = 0;
    uint8_t locKind = 0;
    int16_t reg = 0;
  };
  struct Member {
    std::string name;
    int16_t offset = 0;
    uint8_t type = 4, elementType = 0;
    uint16_t half = 0, flags = 0;
    std::string objectName;
  };
  struct Method {
    std::string name;  // empty: an empty slot
    uint32_t codeOffset = 0;
    uint8_t flags = 0, defaultCount = 0, returnKinds = 0, selfReg = 0;
    std::vector<Arg> args;
  };
  struct Object {
    std::string name;
    int16_t size = 0;
    uint8_t flags = 0, align = 0;
    std::vector<Member> members;
    ClassHeader classHeader;
    std::string superName;
    std::vector<Method> methods;
  };
  struct LibFunction {
    std::string name;
    int16_t lvo = 0;
    uint8_t convention = 0, baseSelector = 0, returnKind = 0, viaInterface = 0, flags = 0;
    std::vector<LibArg> args;       // names filled from argNames
    std::vector<std::string> argNames;
  };
  struct Library {
    std::string baseName;
    std::vector<LibFunction> functions;
  };
  struct RefSymbol {
    std::string name;
    uint8_t subKind = 1, argCount = 0;
    std::vector<uint32_t> refs;
    // Where not empty, the name whose string offset (added with reuse)
    // fills the low 24 bits of refs[i]: the inheriting object of a
    // superclass link (kind 4).
    std::vector<std::string> refNames = {};
  };

  int16_t cpu = cpu68k, osVersion = 0, formatVersion = 1;
  int32_t target = targetAny;
  uint32_t stackNeed = 0;
  int16_t headerSize = moduleHeaderSize;
  std::vector<uint32_t> headerExtension;  // longwords after 160 (header size 160 + 4n)
  // The module writer's sizing: the string section goes at stringsAt when
  // the sections end before it (the bytes between stay zero); the string
  // text may hold stringCapacity bytes, and a name that would not fit
  // raises "OBUF" before anything is added (0: no limit).
  uint32_t stringsAt = 0;
  uint32_t stringCapacity = 0;
  // Off: only sections with entries take room (the library interface
  // module is its library section and its strings).
  bool emptySectionsTakeRoom = true;

  ModuleBuilder();
  uint32_t addString(std::string_view s, bool reuse);

  void addConst(const std::string& name, int32_t value);
  // A #define: flags 0 without arguments, 1 with, 3 with a variable tail.
  void addDefine(const std::string& name, std::string_view storedBody,
                 const std::vector<std::string>& argNames = {}, uint8_t flags = 0);
  void addMacro(const std::string& name, std::string_view storedBody, uint8_t argCount);
  void addObject(const Object& object);
  void addLabel(const std::string& name, uint32_t codeOffset);
  void addDataLabel(const std::string& name, uint32_t codeOffset, uint32_t length,
                    uint8_t listKind = 0, uint8_t elementType = 1, const std::string& objectName = "");
  void addProc(const std::string& name, uint32_t codeOffset, const std::vector<Arg>& args,
               uint8_t defaultCount = 0, uint8_t returnKinds = 0);
  void addLibrary(const Library& library);
  void addModuleRef(const std::string& path, bool relative, const std::vector<RefSymbol>& symbols);
  void addBuiltinRef(uint32_t index, const std::vector<uint32_t>& sites);
  void addGlobalRef(const std::string& name, uint8_t size, uint8_t flags, const std::vector<uint32_t>& sites);
  void addDataRef(uint32_t site);
  void addGlobal(uint32_t bytes, const std::vector<uint32_t>& sites);
  void addGlobInit(uint32_t longword);
  void addReloc32(uint32_t site);
  void addLineDebug(uint32_t line, uint32_t codeOffset);
  void addVarDebug(const VarDebugEntry& record, const std::string& name, const std::string& owner = "",
                   const std::string& ownerObject = "", const std::string& typeName = "");
  void setInitCode(uint32_t arrayLongs, uint32_t codeOffset);
  void addGlobalType(const std::string& name, uint8_t elementType, const std::string& objectName = "");
  // The section's 12-byte header takes room even without entries (its
  // offset stays 0 then).
  void reserveSection(SectionId id);

  std::vector<uint8_t> code;  // the module's code; written when longer than 4 bytes

  // The finished image with its checksum.
  std::vector<uint8_t> build() const;

 private:
  struct Section {
    ByteWriter entries;
    uint32_t count = 0;
    uint32_t word2 = 0;
    bool reserved = false;
  };
  Section& sec(SectionId id);
  const Section* find(SectionId id) const;
  void putArgs(ByteWriter& w, const std::vector<Arg>& args);
  std::vector<std::pair<SectionId, Section>> sections_;
  std::vector<char> text_;
  uint32_t stringCount_ = 0;
  bool initCode_ = false;
};

// ---------------------------------------------------------------- module writer

// The packed return-kind code of a procedure's or method's four return
// kinds (the back end's register kinds, 14 a register pair); any other kind
// is the internal error "mret2return <slot> t=?".
uint8_t mret2return(const mret& returns);

// The image of the module being compiled (module mode, after patchRefs),
// from the exported declarations, the code buffer and the lists the code
// generator left: module references, built-in calls, globals, static data,
// relocations, line and variable debug data. The driver sets the checksum
// and writes it. Raises "OBUF" when the names outgrow the string room
// (2 x identTextSize + 1000 bytes); private globals' offset fields in the
// code buffer are filled in on the way.
std::vector<uint8_t> writeModule();

// The interface module of a LIBRARY: one library definition (base variable
// "<name up to its first .>base", one function per slot that names a
// procedure) and the strings.
std::vector<uint8_t> makeLibModule();

// ---------------------------------------------------------------- description

// Turns a module description (our own plain-text format, described in
// module_text.cpp) into an image. On failure `error` holds
// "file:line: message" and `image` is empty.
struct ModuleTextResult {
  std::vector<uint8_t> image;
  std::string error;
};
ModuleTextResult buildModuleFromText(std::string_view text, const std::string& fileName);

// ---------------------------------------------------------------- dump

// A listing of a decoded image, section by section.
std::string dumpModule(const ModuleContents& module);

}  // namespace qel

// ================================================================ loading

namespace qel {

// Module paths are built in texts of this many characters; a longer path
// is refused, never cut.
constexpr size_t kModulePathCapacity = 512;

// ---------------------------------------------------------------- records

// What the loader knows about a module besides its bytes.
struct ModuleInfo {
  // The records made for the module's own labels, procedures and objects,
  // newest first, linked through the Label header's `next`: the chain the
  // linker searches by name.
  Label* symbols;
  // For an import of "*name": "name.m" (so "*/sub/x" keeps "/sub/x.m");
  // null for every other import.
  const char* relativeName;
  int16_t referenced;  // -1: the module being written uses its symbols, or linked only
  int16_t linkOnly;    // -1: loaded only for linking
};

// A module of this compile. Allocated for the compile (trivially
// destructible, like every record).
struct LoadedModule {
  const char* path;      // exactly the path under which it was found
  int32_t pathLength;
  uint8_t* bytes;        // the private copy of the image
  uint32_t size;
  ModuleInfo info;
  bool hasCode;
  // Where the loader put the module; 0 until assigned (module mode never
  // assigns them).
  int32_t codeBase;        // code offset of the module's code in the program
  int32_t globalsBase;     // offset of its private globals
  int32_t staticDataBase;  // offset of its static data in the program's
  // One entry per ModuleRefSection entry, filled by loadReferencedModules.
  LoadedModule** moduleRefs;
  uint32_t moduleRefCount;
  // Set once the linker has patched the image: its line data and its
  // initialisation routine's offset are program code offsets from then on.
  bool linked;

  std::span<uint8_t> image() const { return {bytes, size}; }
};

// The decoded view of a loaded module's bytes (the linker's entry point
// too). Raises "FORM" with the path when the image is malformed.
ModuleContents decodeLoadedModule(const LoadedModule& module);

// ---------------------------------------------------------------- search

// An image found or read: `found` with the private copy, or an id (0 when
// nothing was found and nothing went wrong).
struct FetchResult {
  bool found = false;
  std::vector<uint8_t> image;
  exceptionId id = 0;
};

// The first module of the list whose path is exactly `path`.
LoadedModule* findModuleNode(const std::vector<LoadedModule*>& list, std::string_view path);

// The cache's entry for path: a copy, or "MCC" (corrupt area), "IDNT",
// "SUM", "DUM" (known absent), "MEM"; nothing without a cache.
FetchResult getCachedModule(const std::string& path);
// Reads and checks the file ("OPEN", "EXAM", "READ", "MEM", "IDNT", "MODS",
// "SUM", "FORM"); with the cache held, the image (or, for a missing file, a
// known-absent entry) also goes into the cache.
FetchResult loadModuleFile(const std::string& path);
// Searches moduleDirList for name ("x" -> dir + "x.m"): a module loaded
// under any directory wins, then per directory the cache and the disk.
// `path` receives the path of the hit, or of the last directory tried.
// Not found anywhere: "OPEN"; already loaded: nothing found and id 0.
FetchResult searchModule(std::string_view name, std::string& path);
// The direct fetch of a path: cache, then file; every failure is raised
// with the path ("DUM" as "OPEN").
std::vector<uint8_t> fetchModule(const std::string& path);

// An older-format ("EMOD") module translator: the translated image (its
// checksum is set by the caller), or an id. `moduleTranslator` is installed
// from the start; without any, an "EMOD" file fails with "TRNS".
using OldModuleTranslator = std::function<FetchResult(std::span<const uint8_t> file, const std::string& path)>;
void setOldModuleTranslator(OldModuleTranslator translator);

// ---------------------------------------------------------------- translator

// An older-format file (beginning with "EMOD", 68k code only) as one
// current-format image: CPU 68k, target any, format version 1, checksum 0.
// Refusals: "FORM" (a section id, version, run-time function number or any
// field that does not fit the file), "NIL" (relocations before any code),
// "MEM", and "TRNS" after "!!module buffer overflow!! %ld\n" or
// "!!wptr overflowed into strtable!!" on standard output. An object's
// methods are dropped with the warning "module translator skipping methods
// for object". The path is not used.
FetchResult moduleTranslator(std::span<const uint8_t> file, const std::string& path);
// Removes the comments of a NUL-terminated macro body in place: nested
// "/* */" comments, and everything from a "->" outside them.
void stripComments(char* text);

// ---------------------------------------------------------------- cache

// Opens the per-user area and takes its lock without waiting. Busy, or no
// shared memory: the run goes without the cache (moduleCache stays null).
// Sets moduleCache only once the lock is held; a corrupt area then raises
// "MCC". The driver does not call it under IGNORECACHE.
void setupModuleCache();
// Drops every cache entry whose file is the file at `modulePath` (the path
// the run writes its module to; names resolve through assigns, case and
// links), so the next run reads it from disk.
void purgeCachedModule(std::string_view modulePath);
// Gives the area and its lock back; moduleCache becomes null.
void releaseModuleCache();
// The area's name: the setter's, else $QEL_CACHE_NAME, else
// "/qelcache-<uid>". Tests give each fixture its own.
void setModuleCacheName(std::string name);
std::string moduleCacheName();
// Entries in the held cache (known-absent ones included); -1 without cache.
int32_t cachedModuleCount();

// The cache's own operations, for the search. A lookup makes the entry the
// most recently used one and copies it; "MCC" when the area is corrupt.
struct CacheLookup {
  bool present = false;
  std::vector<uint8_t> image;
  exceptionId id = 0;
};
bool moduleCacheHeld();
CacheLookup lookUpCachedModule(const std::string& path);
// Enters a copy of image under path; false when the cache is not held,
// already has the path, is corrupt or cannot grow (nothing is kept then).
bool cacheModuleImage(const std::string& path, std::span<const uint8_t> image);
// The mapped area itself (empty without cache), for tests of its checks.
std::span<uint8_t> cacheAreaBytes();

// ---------------------------------------------------------------- loading

// MODULE 'name': loads one module and enters its declarations. The MODULE
// statement reaches it through parserHooks.loadModule, which this file
// installs when the program starts.
void loadModule(std::string_view name);
// The target module at path: macros, constants, objects and the default
// module names; no code, globals or libraries.
void loadTargetModule(const std::string& path);
// loadModule for each name on defaultModuleList from its front, which is
// the reverse of their order in the target module. The target set-up
// (target/target.h) loads the target module once and, unless NODEFMODS or
// LINKOBJECT, its default modules, once the search path is known.
void loadDefaultModules();
// After tokenising (not in module mode): the modules the loaded modules
// name, for linking only, appended to moduleList in discovery order.
void loadModuleDependencies();
void loadReferencedModules(LoadedModule& module, std::vector<LoadedModule*>& list);
// Data offsets of the named globals.
void allocateGlobals();

// The loaders' shared steps.
// A module record owning a compile-lifetime copy of image (which is emptied).
LoadedModule* newLoadedModule(const std::string& path, std::vector<uint8_t>&& image);
// "too old moduleformat" and the CPU, target and header-extension warnings;
// forDeclarations adds the OS-version warning and raises moduleOsVersion.
void checkModuleSuits(const LoadedModule& module, const ModuleContents& contents, bool forDeclarations);
// Code base, globals base, static-data base and stack need of a program's module.
void placeModule(LoadedModule& module, const ModuleContents& contents);
// The GlobalRefSection's names as module globals ("symbol collision" when a
// name already means something that is no variable).
void enterModuleGlobals(const ModuleContents& contents, bool placedElsewhere);
// The GlobalTypeSection's element types and objects.
void applyGlobalTypes(const ModuleContents& contents);
// "rest" relative to the directory of anchor, each leading "/" one level up.
std::string moduleRelativePath(std::string_view anchor, std::string_view rest);

// ---------------------------------------------------------------- readers

// LibFunction (kind 4), the record of a library function, is in
// parser/records.h with the other declaration records.
void readModuleMacros(LoadedModule& module, const ModuleContents& contents);
void readModuleConstants(LoadedModule& module, const ModuleContents& contents);
void readModuleObjects(LoadedModule& module, const ModuleContents& contents);
// A procedure of a 68k module entered by a PowerPC compile takes its
// arguments in r3, r4, ... (argClass 0); from the ninth on there is no
// register and argLoc is -1: the PowerPC call must refuse a call that
// passes such an argument.
void readModuleProcs(LoadedModule& module, const ModuleContents& contents);
void readModuleLibraries(LoadedModule& module, const ModuleContents& contents);
Variable* newLibraryBaseVar(HLN* hln);
void importCodeOnlyModule(LoadedModule& module, const ModuleContents& contents);
// The four operand kinds of a return-kind code, in the compiling CPU's kinds.
// The readers then call the back end's codegen.abiReturns through
// parserHooks.abiReturns (the hook the procedure parser uses too); while no
// code generator installed it, the return registers stay 0.
void return2mret(uint8_t code, mret& slots);

}  // namespace qel
