// Compiler-wide state: every global that more than one phase uses.
//
// The compiler keeps its state in globals by design (one compile, one
// thread). They are grouped by the phase that mainly owns them; each struct's
// member initialisers are the initial values of a compile, and
// resetCompilerState() puts all of them back, frees everything allocated
// through compileAlloc, and so lets one process run several compiles.
//
// Flags are bool. Text globals are std::string with a named capacity; the
// code that fills one refuses (or cuts, where the language says so) a text
// longer than its capacity. Record pointers are typed; the record types are
// those of parser/records.h or are owned by the phase that defines them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "support/targets.h"
#include "support/zeroed_allocator.h"

namespace qel {

struct HLN;
struct Item;
struct Label;
struct LabelRecord;
struct Procedure;
struct ObjectDef;
struct Variable;
struct Constant;
struct Define;
struct LibEntry;
struct mret;
struct WarningEntry;
struct UnreferencedEntry;
struct RelocEntry;       // code buffer
struct StringLabel;      // code buffer: pooled string label
struct LineDebugEntry;   // code buffer
struct DataRef;          // PowerPC back end: module-mode global data reference
struct BuiltinFunction;  // run-time library
struct RegUseEntry;      // code generator: {use count, lock count}
struct CompareFusion;    // code generator
struct LoadedModule;     // modules: a module of the compile
struct ModuleCache;      // modules: the resident cache record
class codegen;           // the code-generator interface

// ---- Fixed texts and guard words ------------------------------------------

constexpr const char* compilerVersionText = "QEL 2.3.1 WIP";
constexpr const char* compilerSystemText = "MorphOS,PPC";
constexpr const char* compiledWithText = "Compiled with";
constexpr uint32_t kGuardTail = 0x5441494C;  // 'TAIL'
constexpr uint32_t kGuardHead = 0x48454144;  // 'HEAD'

// ---- Capacities -------------------------------------------------------------

constexpr size_t kOutFormatCapacity = 50;
constexpr size_t kSourceNameCapacity = 512;
constexpr size_t kDestDirCapacity = 256;
constexpr size_t kExeNameCapacity = 128;
constexpr size_t kModNameCapacity = 128;
constexpr size_t kModuleDirArgCapacity = 1024;
constexpr size_t kOptDirCapacity = 1024;
constexpr size_t kOsSymbolNameCapacity = 100;
constexpr size_t kLexWorkStringCapacity = 16000;
constexpr size_t kMacroBufferCapacity = 16000;
constexpr size_t kDeclTableSize = 2048;
constexpr size_t kLibEntryTableSize = 1024;
constexpr int32_t kHashTableSize = 1024;


// ---- Options and modes (command line and OPT) ------------------------------

struct Options {
  bool quiet = false;
  bool noWarn = false;
  bool nilCheckOption = false;
  bool lineDebug = false;
  bool varDebug = false;
  bool symbolHunk = false;
  bool showBuf = false;
  bool showCondSyms = false;
  bool noDefMods = false;
  bool optiFlag = false;
  int32_t numRegAlloc = 0;   // 0 none, n at most n, -1 compiler's choice
  int32_t numFRegAlloc = 0;
  std::optional<int32_t> varFill;  // VARFILL
  int32_t target = targetNone;
  int32_t cpu = cpuNone;
  std::string outFormat;     // "ELF", "ADOS" or "RAW"; kOutFormatCapacity
  int32_t osVersion = 0;
  int32_t optStack = 0;
  bool exportAll = false;
  bool preprocess = false;
  bool minStartup = false;
  bool noStartup = false;
  bool fpExp = false;
  bool naturalAlign = false;
  int32_t defaultVarSize = 4;
  bool moduleMode = false;
  bool linkObjectMode = false;
  bool libraryMode = false;
  bool safeLists = false;
  bool elfExecType = false;
  bool targetModuleLoaded = false;
  bool internalGlobsDone = false;
  bool dependenciesLoaded = false;
  uint32_t guardTail = kGuardTail;  // never changed; the driver tests them
  uint32_t guardHead = kGuardHead;
};

// ---- Names, directories and texts ------------------------------------------

struct Names {
  std::string sourceName;    // kSourceNameCapacity
  std::string destDir;       // kDestDirCapacity
  std::string exeName;       // kExeNameCapacity
  std::string modName;       // kModNameCapacity, ends in ".m"
  std::string moduleDirArg;  // kModuleDirArgCapacity (MDIR)
  std::string optDir;        // kOptDirCapacity (OPT DIR)
  std::string osSymbolName;  // kOsSymbolNameCapacity
  std::list<std::string> moduleDirList;      // search order from the front
  std::list<std::string> defaultModuleList;  // from the front
};

// ---- Identifier table --------------------------------------------------------

// One entry of the lookup index over the buckets' nodes: the node, a hash
// of its name and, packed, the name's length (clamped) and its bucket.
struct IdentSlot {
  HLN* node;
  uint32_t hash;
  uint32_t lengthBucket;
};

struct IdentTable {
  std::array<HLN*, kHashTableSize> hashTable{};
  int32_t identTextSize = 0;  // total length of all names entered by newHLN
  // Lookups go through an open-addressed index that grows with the names,
  // so that a lookup costs the same at every size; the buckets keep every
  // node in the order they always had.
  std::vector<IdentSlot> index;
  size_t indexUsed = 0;
};

// ---- Reports and the current position ----------------------------------------

struct ReportState {
  WarningEntry* warningList = nullptr;
  UnreferencedEntry* unreferencedList = nullptr;
  int32_t currentLine = 0;          // 0 none
  Procedure* currentProc = nullptr;
  Constant* lineNumConst = nullptr;  // LINENUM
  Constant* strlenConst = nullptr;   // STRLEN
  std::list<std::string> condSymbolList;  // newest first
};

// ---- Tokeniser ---------------------------------------------------------------

struct LexState {
  // The item buffer: itemStore owns the items; itemBuf, itemPtr and itemBufEnd
  // are positions in it (valid until the store is reallocated). Its items
  // read as zero until written, without the memory being touched first.
  std::vector<Item, ZeroedAllocator<Item>> itemStore;
  Item* itemBuf = nullptr;
  Item* itemPtr = nullptr;
  Item* itemBufEnd = nullptr;
  size_t itemBytesResident = 0;  // bytes made resident ahead of the writing
  // Items at the front of the store given back by releaseSpentItems.
  size_t spentItems = 0;
  // The driver's source text while it is tokenised: the part before this
  // has been tokenised for good and is given back (null: nothing is).
  const char* spentSource = nullptr;
  int32_t bracketDepth = 0;
  int32_t bracketLine = 0;
  std::string lexWorkString;        // kLexWorkStringCapacity
  bool macroBuffersAllocated = false;  // set by OPT PREPROCESS
  std::string macroExpandBuf;       // kMacroBufferCapacity each
  std::string macroArgBuf;
  std::string macroBodyBuf;
  bool exportLine = false;
  bool privateMembers = false;
  int32_t stringDataSize = 0;
};

// ---- Parser ------------------------------------------------------------------

struct ParseState {
  int32_t ifDepth = 0;
  int32_t selectDepth = 0;
  int32_t loopDepth = 0;
  int32_t callDepth = 0;
  ObjectDef* currentObject = nullptr;
  // Scratch of one declaration: members (MemberDef*), arguments (Variable*)
  // or a method table (Procedure*); each user knows what it stores.
  std::array<void*, kDeclTableSize> declTable{};
  LabelRecord* procList = nullptr;     // procedures, named labels, data labels
  LabelRecord* methodList = nullptr;   // methods, through nextProc
  ObjectDef* objectList = nullptr;
  Variable* globalList = nullptr;
  LabelRecord* routineList = nullptr;  // everything with code, incl. built-ins
  Constant* exportedConstList = nullptr;
  Define* exportedMacroList = nullptr;  // Define and Macro records
  Label* usesList = nullptr;
  int32_t incbinSize = 0;
  int32_t exprItemSize = 0;
  int32_t dataBufSize = 0;
};

// ---- LIBRARY ----------------------------------------------------------------

struct LibraryState {
  std::string libName;
  int32_t libVersion = 0;
  int32_t libRevision = 0;
  std::string libIdString;
  const char* libTagsLabel = nullptr;  // TAGS: the label's name (interned)
  int32_t libEntryCount = 0;
  std::array<LibEntry*, kLibEntryTableSize> libEntryTable{};
};

// ---- Code generation and output ----------------------------------------------

// The variables marked as cached in a register (argCompanion set) since the
// last clear of the register cache, so that the next clear visits only them.
// Past kRegCacheMarkLog marks, or once the variables within reach of a clear
// are other than at the last one, a clear visits every variable again.
constexpr uint32_t kRegCacheMarkLog = 64;
struct RegCacheMarks {
  bool valid = false;  // reach is that of the last clear
  uint32_t count = 0;  // marks noted, also past the log's end
  const void* reach[11] = {};
  Variable* vars[kRegCacheMarkLog] = {};
};

struct CodeState {
  codegen* codeGen = nullptr;
  // The code buffer: codeStore owns the bytes; codeBuf and codePtr point
  // into it. Positions in the final code are codePtr - codeBuf + codeOrigin.
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> codeStore;
  size_t codeResident = 0;  // bytes made resident ahead of the code
  uint8_t* codeBuf = nullptr;
  uint8_t* codePtr = nullptr;
  int32_t codeOrigin = 0;
  std::vector<uint8_t> dataBuf;  // immediate-list data
  Label* labelList = nullptr;
  RelocEntry* relocList = nullptr;
  int32_t relocCount = 0;
  StringLabel* stringLabels = nullptr;
  LineDebugEntry* lineDebugList = nullptr;
  Label* moduleInitLabel = nullptr;
  Label* startupLabel = nullptr;
  int32_t stackSize = 0;
  int32_t globalDataSize = 0;
  int32_t globalArrayBytes = 0;
  DataRef* dataRefList = nullptr;
  const mret* lastCallReturns = nullptr;
  intptr_t* asmOperands = nullptr;  // five fields (numbers or label records), owned by doAsm
  int32_t asmDotFlag = 0;
  std::vector<BuiltinFunction*> m68kBuiltinTable;
  std::vector<BuiltinFunction*> ppcBuiltinTable;
  RegUseEntry* regusetab = nullptr;
  CompareFusion* compareFusion = nullptr;
  RegCacheMarks regCacheMarks;
  // The register model of the chosen CPU, set by the back end's constructor.
  int32_t kindDREG = 0, kindAREG = 0, kindFREG = 0, kindVREG = 0, kindD64 = 0;
  int32_t regArg1 = 0, regArg2 = 0, fregRet1 = 0;
  int32_t regStack = 0, regSelf = 0, regGlobals = 0, regFrame = 0;
  int32_t scratchAREG = 0, scratchDREG = 0, scratchFREG = 0, scratchD64 = 0;
};

// ---- Modules -------------------------------------------------------------------

struct ModuleState {
  std::vector<LoadedModule*> moduleList;  // loaded modules in load order
  ModuleCache* moduleCache = nullptr;
  int32_t moduleOsVersion = 0;
  int32_t staticDataBase = 0;
};

extern Options options;
extern Names names;
extern IdentTable identTable;
extern ReportState reportState;
extern LexState lexState;
extern ParseState parseState;
extern LibraryState libraryState;
extern CodeState codeState;
extern ModuleState moduleState;

// Puts every global back to its initial value and frees all memory handed
// out by compileAlloc. Records, identifier nodes and everything pointing to
// them become invalid.
void resetCompilerState();

// The open chunk of the compile's memory (below). Most records fit in it,
// so compileAlloc carves them inline and calls compileAllocSlow only for a
// new chunk, a large block or an unusual alignment.
struct ArenaCursor {
  uint8_t* cursor = nullptr;
  size_t left = 0;
};
extern ArenaCursor arenaCursor;
constexpr size_t kArenaChunkSize = 64 * 1024;
void* compileAllocSlow(size_t bytes, size_t align);

// Carves bytes inline from the open chunk at c (chunks of chunkBytes), or
// null when the slow way must take it: no open chunk, no room, a large
// block or an unusual alignment. Under AddressSanitizer every allocation is
// a block of its own, so it always goes the slow way.
inline void* carveInline(ArenaCursor& c, size_t bytes, size_t align, size_t chunkBytes) {
#if !defined(__SANITIZE_ADDRESS__)
  if ((align & (align - 1)) == 0 && align != 0 && align <= alignof(std::max_align_t) && bytes <= chunkBytes / 4 &&
      c.cursor) {
    size_t pad = (0 - reinterpret_cast<uintptr_t>(c.cursor)) & (align - 1);
    if (pad + bytes <= c.left) {
      uint8_t* p = c.cursor + pad;
      c.cursor = p + bytes;
      c.left -= pad + bytes;
      return p;
    }
  }
#else
  (void)c, (void)bytes, (void)align, (void)chunkBytes;
#endif
  return nullptr;
}

// Cleared memory that lives until resetCompilerState: the home of records,
// identifier nodes and names, labels, item runs and call blocks. Raises
// "MEM" when memory is exhausted.
inline void* compileAlloc(size_t bytes, size_t align = alignof(std::max_align_t)) {
  if (void* p = carveInline(arenaCursor, bytes, align, kArenaChunkSize)) return p;
  return compileAllocSlow(bytes, align);
}

// Cleared memory for what code generation consumes and nothing reads once
// the code is generated: item runs, call blocks, variable-expression blocks.
// It lives in chunks of its own, so that releaseCompileInput can give it
// back whole (it also goes with resetCompilerState). All compile memory lies
// in the compile region (support/compile_region.h), below 2 GB.
extern ArenaCursor inputCursor;
constexpr size_t kInputChunkSize = 1024 * 1024;
void* compileAllocInputSlow(size_t bytes, size_t align);
// Carves inline from the open chunk as compileAlloc does.
inline void* compileAllocInput(size_t bytes, size_t align) {
  if (void* p = carveInline(inputCursor, bytes, align, kInputChunkSize)) return p;
  return compileAllocInputSlow(bytes, align);
}
void releaseCompileInput();
// The parser marks where each procedure's input ends as it closes the
// procedure; once code generation has finished a procedure, what its
// statements took is given back (procedures in the order they were marked).
void markCompileInputOfProcedure();
void releaseCompileInputOfProcedure();

// Cleared memory of the same lifetime that compileFree may give back
// earlier, for what a compile replaces (joined literal texts); aligned for
// any type. compileFree takes the size that was asked for and ignores null
// and memory it did not hand out.
void* compileAllocFreeable(size_t bytes);
void compileFree(void* p, size_t bytes);

}  // namespace qel
