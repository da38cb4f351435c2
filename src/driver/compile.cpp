// main: one compile, from the command line to the written output file, in
// a fixed order of steps. Every step that can fail raises an exception id;
// the one handler in runQel passes it to the end of the run.
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "codegen/code_buffer.h"
#include "driver/phases.h"
#include "lexer/lexer.h"
#include "driver/run.h"
#include "modules/modules.h"
#include "parser/records.h"
#include "support/bigendian.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/stack.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr const char* creditText = "a compiler for AmigaOS, AmigaOS4 and MorphOS";
constexpr uint32_t endWord = 0xFF020301;

template <typename... Args>
void printFormatted(const char* fmt, Args... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, fmt, args...);
  printMessage(text);
}

// The record in the value meaning of a name, without creating the name.
IdentRecord* valueMeaning(const char* name) {
  HLN* node = findHLN(name, hashName(name));
  return node ? node->ident1 : nullptr;
}

size_t codeBufSize() { return codeState.codeStore.size(); }

void testCodeBuffer() {
  if (codeSize() > codeBufSize()) Raise(makeId("CBUF"));
}

void printBanner() {
  printFormatted("%s (%s) %s.\n", compilerVersionText, compilerSystemText, creditText);
  printFormatted("%s %s.\n", compilerVersionText, compilerSystemText);
}

// Step 7: the whole source behind a line feed, followed by a line feed and
// two zero bytes, as the pre-pass and the tokeniser expect it.
void readSource(DriverRun& run) {
  const std::string name = names.sourceName;
  // Read into place behind a line feed, with a line feed and zeros after.
  FileData file = readWholeFile(name, 1, 3);
  // What dos Open refuses (absent, a directory, no permission) is "OPEN";
  // a file that opened but did not read is "READ".
  if (file.error == FileError::missing || file.error == FileError::unopenable)
    Throw(makeId("OPEN"), name);
  if (!file.ok()) Throw(makeId("READ"), name);
  if (file.bytes.size() - 4 > INT32_MAX - 8) Throw(makeId("READ"), name);
  size_t length = file.bytes.size() - 4;
  run.sourceBuffer = std::move(file.bytes);
  run.sourceBuffer[0] = '\n';
  run.sourceBuffer[length + 1] = '\n';
  std::string full = fullPath(name);
  if (full.empty() || full.size() > kSourceNameCapacity) Throw(makeId("NFFH"), name);
  names.sourceName = full;
  runFiles.noteRead(full);
}

// Step 23: "Targeting ...".
void printTargetLine() {
  std::string line = "Targeting ";
  IdentRecord* target = valueMeaning("__TARGET__");
  if (parseState.procList && target && target->kind == kindDefine) {
    const Define* d = static_cast<const Define*>(target);
    if (d->body) line.append(d->body, static_cast<size_t>(d->bodyLength)).append(" ");
  }
  char buf[64];
  if (options.moduleMode) {
    line += options.linkObjectMode ? "linkobject" : "module";
  } else if (options.libraryMode) {
    std::snprintf(buf, sizeof buf, "library (%ld.%ld)", static_cast<long>(libraryState.libVersion),
                  static_cast<long>(libraryState.libRevision));
    line += buf;
  } else {
    line += "executable";
  }
  if (options.osVersion) {
    std::snprintf(buf, sizeof buf, ", osversion %ld.\n", static_cast<long>(options.osVersion));
    line += buf;
  } else {
    line += ".\n";
  }
  printMessage(line);
}

void testGuards(const char* id) {
  if (options.guardHead != kGuardHead || options.guardTail != kGuardTail) Raise(idFromText(id));
}

// Step 35 for a module or link object; the bytes written, for the final
// message.
// A module without procedures whose globals still have values to get (an
// exported global declared with one): only its initialisation routine gives
// them, so the routine is written as for a module with code.
bool globalsNeedInitialisation() {
  if (options.linkObjectMode) return false;
  for (const Variable* v = parseState.globalList; v; v = v->next)
    if (v->origin == originOwn && v->initKind) return true;
  return false;
}

int32_t writeModuleOutput() {
  std::string path = outputPath(names.destDir, names.modName);
  if (codeState.codePtr == codeState.codeBuf && globalsNeedInitialisation()) {
    // No routine starts at offset 0, which marks an unplaced label: a word
    // of no-operations first (or r0,r0,r0; two 68k NOPs).
    emitWord(options.cpu == cpuPPC ? 0x7C000378u : 0x4E714E71u);
  }
  if (codeState.codePtr > codeState.codeBuf) {
    codeState.moduleInitLabel = newLabel();
    setLabelHere(codeState.moduleInitLabel);
    compileGlobInit();
    alignCode(4);
    emitWord(endWord);
  }
  patchRefs();
  std::vector<uint8_t> image;
  if (options.linkObjectMode) {
    image = writeElfObject();
  } else {
    image = writeModule();
    setModuleChecksum(image);
  }
  int32_t written = writeFile(image, path);
  if (written == 0) Throw(makeId("WRIT"), path);
  return written;
}

// Step 35 for a program or a library.
int32_t writeProgramOutput(const DriverRun& run) {
  names.osSymbolName = options.target == targetMorphOS    ? "__abox__"
                       : options.target == targetAmigaOS4 ? "__amigaos4__"
                                                          : "__amigaos__";
  if (options.libraryMode) {
    alignCode(4);
    if (options.cpu == cpu68k)
      putLibEntries68k();
    else
      putLibEntriesPPC();
    alignCode(4);
  }
  placeInternalFuncs();
  alignCode(4);
  putEntryInfo();
  emitWord(endWord);
  patchRefs();

  std::vector<uint8_t> image;
  const std::string& format = options.outFormat;
  if (format == "RAW")
    image = writeRawExe(run.args.absolute.value_or(-1), run.args.toAddr.value_or(0));
  else if (format == "ELF")
    image = writeElfExe();
  else if (format == "ADOS")
    image = writeAdosExe();
  else
    reportInternalError("unknown out format", nullptr);

  if (options.libraryMode) {
    std::string modPath = outputPath(names.destDir, names.modName);
    std::vector<uint8_t> lib = makeLibModule();
    setModuleChecksum(lib);
    if (writeFile(lib, modPath) == 0) Throw(makeId("WRIT"), modPath);
  }
  // With TOADDR the image is built for that address and written like any
  // other: qel never writes to a raw memory address.
  std::string exePath = outputPath(names.destDir, names.exeName);
  int32_t written = writeExecutable(image, exePath);
  if (written == 0) Throw(makeId("WRIT"), exePath);
  return written;
}

}  // namespace

void compileSteps(DriverRun& run, int argc, char** argv) {
  // 2: the command line. A lone "?" asks for it the way dos ReadArgs does:
  // the template is shown and the arguments come from a line of standard
  // input, where a word in double quotes is never a keyword.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::optional<ArgResult> parsed;
  std::string argumentText;
  if (words.size() == 1 && words[0] == "?") {
    printMessage(std::string(argTemplate) + ": ");
    argumentText = readLine().value_or("");
    parsed = readArgs(argTemplate, splitArgumentLine(argumentText));
  } else {
    argumentText = argumentLine(argc, argv);
    parsed = readArgs(argTemplate, words);
  }
  if (!parsed) Raise(makeId("ARGS"));
  run.args = commandArgsFrom(*parsed);
  run.argsParsed = true;
  const CommandArgs& args = run.args;

  // 3 to 5.
  openUtility();
  if (!args.ignoreCache) setupModuleCache();

  // 6: options, names, banner and the SHOW lines.
  applyEarlyOptions(args, options, names);
  run.sourceKnown = true;
  if (!options.quiet) printBanner();
  if (args.showArgs) printFormatted("Arguments: \"%s\"\n", argumentText.c_str());
  if (args.showFName) printFormatted("-> %s\n", names.sourceName.c_str());
  if (options.showBuf) printFormatted("Stack: %ld bytes FIXED.\n", static_cast<long>(FreeStack()));

  // 7 to 10.
  readSource(run);
  initKeywords();
  defineBuiltinConstants();
  applyTargetOptions(args, options);
  if (options.target != targetNone) loadTargetModuleOnce();
  if (args.define) defineCommandLineSymbols(args.define->c_str());
  if (args.showCondSyms) options.showCondSyms = true;
  codeState.m68kBuiltinTable.clear();
  codeState.ppcBuiltinTable.clear();

  // 11: the pre-pass rewrites the buffer in place.
  char* source = reinterpret_cast<char*>(run.sourceBuffer.data());
  char* end = prepassSource(source);
  ptrdiff_t n = end - source;
  if (n < 0 || static_cast<size_t>(n) > run.sourceBuffer.size()) Raise(makeId("UNCO"));

  // 12 to 16: the item buffer, framed by a line item in front and a line
  // item and the end item behind; it grows as the tokeniser needs, and is
  // tested before every write.
  if (!options.quiet) printMessage("Lexical and syntax analysis..\n");
  lexState.spentSource = source;
  size_t streamEnd = itemizeProgram(source, static_cast<size_t>(n)) + 1;
  lexState.spentSource = nullptr;

  // 17 to 23.
  parseState.dataBufSize = (parseState.dataBufSize + 15) & ~15;
  initTarget();
  defineInternalGlobals();
  setDefaultNames();
  testGuards("HTC1");
  if (options.showBuf)
    printFormatted("Item buffer: %ld of %ld bytes used.\n", static_cast<long>(streamEnd * kItemSize),
            static_cast<long>(lexState.itemStore.size() * kItemSize));
  if (options.osVersion == 0) options.osVersion = moduleState.moduleOsVersion;
  if (!options.quiet) printTargetLine();

  // 24 to 26.
  run.sourceBuffer.clear();
  run.sourceBuffer.shrink_to_fit();
  if (!options.moduleMode) loadModuleDependencies();
  int64_t s = static_cast<int64_t>(streamEnd) * kItemSize;
  int64_t f = options.cpu == cpu68k ? 2 : 3;
  int64_t size = ((s / 2 + parseState.exprItemSize) / 4) * f + parseState.incbinSize +
                 lexState.stringDataSize + 32000 + parseState.dataBufSize +
                 moduleState.staticDataBase;
  if (size < 0 || size > INT32_MAX) Raise(makeId("MEM"));
  allocateCodeBuffer(static_cast<size_t>(size));
  codeState.dataBuf.assign(static_cast<size_t>(parseState.dataBufSize), 0);
  buildMethodTables();
  allocateGlobals();

  // 27 to 30.
  if (!options.moduleMode) {
    linkModules();
    alignCode(4);
    inheritModuleMethods();
    fillModuleMethodSlots();
    putStartup();
    if (options.libraryMode) putUsrLibTab();
  }
  if (!options.quiet) printMessage("Parsing and generating..\n");
  if (valueMeaning("___SAFELISTS___")) options.safeLists = true;
  compileStatements(lexState.itemBuf);
  // The item runs and call blocks are read by code generation only. A
  // module's compile keeps them to the end, as it always did.
  if (!options.moduleMode) releaseCompileInput();

  // 31 to 34.
  alignCode(4);
  lexState.itemStore.clear();
  lexState.itemStore.shrink_to_fit();
  lexState.itemBuf = lexState.itemPtr = lexState.itemBufEnd = nullptr;
  testCodeBuffer();
  putClassTables();
  emitPooledStrings();
  alignCode(4);
  testCodeBuffer();
  if (options.showBuf)
    printFormatted("Code buffer: %ld of %ld bytes used.\n",
            static_cast<long>(codeState.codePtr - codeState.codeBuf),
            static_cast<long>(codeBufSize()));

  // 35 to 37.
  if (options.moduleMode)
    run.writtenLength = writeModuleOutput();
  else
    run.writtenLength = writeProgramOutput(run);
  collectUnreferenced();
  reportUnreferenced();
  showCondSymbols();
  testGuards("HTC2");
}

int runQel(int argc, char** argv) {
  installBreakHandler();
  return runOnOwnStack(kCompileStackSize, [argc, argv]() -> int {
    resetCompilerState();
    runFiles.clear();
    forgetCompileStamp();
    DriverRun run;
    run.start = dateStampNow();
    std::optional<int> code;
    try {
      compileSteps(run, argc, argv);
    } catch (const QelException& e) {
      code = endOfRun(run, &e);
    } catch (const std::bad_alloc&) {
      QelException mem{makeId("MEM"), {}, false};
      code = endOfRun(run, &mem);
    } catch (const std::length_error&) {
      QelException mem{makeId("MEM"), {}, false};
      code = endOfRun(run, &mem);
    }
    if (!code) code = endOfRun(run, nullptr);
    // Everything the compile allocated is given back before the process
    // ends, so that a leak checker finds nothing left behind.
    resetCompilerState();
    return *code;
  });
}

}  // namespace qel
