// The compile driver: one run of qel from its command line to its return code.
//
// The central record is `CommandArgs`, the command line parsed against the
// fixed 34-entry template, one named field per entry. `runQel` (the
// compiler's `main`) parses it, lets the entries take effect in their fixed
// order (some imply or override others), reads the source, runs the phases
// in order, chooses the writer by mode and output format, writes the output
// and ends every run, failed or not, in one exception part: it deletes the
// stale outputs of a failed run, prints the one final message of the
// exception id and computes the return code.
//
// Exports:
//   runQel                                    the whole run (compile.cpp)
//   argTemplate, ArgIndex, CommandArgs,
//   commandArgsFrom, applyEarlyOptions,
//   applyTargetOptions                        command line (command_line.cpp)
//   sourceNameFrom, destDirFrom, defaultExeName,
//   moduleNameFrom, outputPath                names (output_names.cpp)
//   RunFiles                                  deletion after a failure (deletion.cpp)
//   FinalMessageInput, finalMessage,
//   returnCode                                end of a run (final_messages.cpp,
//                                             end_of_run.cpp)
//   writeExecutable, writeFile, singleToDouble,
//   nowSeconds                                OS helpers (os_helpers.cpp)
//   elapsedSeconds, dateTextAmiga, dateText, timeText, defineDateMacros,
//   defineDateMacro, defineTimeMacro          dates (date_texts.cpp, date_macros.cpp)
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/exception_id.h"

namespace qel {

struct Options;
struct Names;

// Runs the whole compiler on the given command line and returns the exit
// status of the process.
int runQel(int argc, char** argv);

// The compile runs on a thread with a stack of this size, so that the free
// stack it measures is exact.
constexpr size_t kCompileStackSize = size_t{64} << 20;

// ---- Command line ---------------------------------------------------------------

constexpr const char* argTemplate =
    "SOURCE/A,NIL=NILCHECK/S,HOLD/S,WBTOFRONT/S,OPTI/S,LARGE/S,SHOWFNAME/S,NOWARN/S,"
    "VAR=VARDEBUG/S,LINE=LINEDEBUG/S,SYM=SYMBOLHUNK/S,ICA=IGNORECACHE/S,NODEFMODS/S,"
    "SHOWBUF/S,REG=NUMREGALLOC/N,FREG=NUMFREGALLOC/N,TOADDR/N,ABSOLUTE/N,MDIR=MODULEDIR/K,"
    "DEFINE/K,DDIR=DESTDIR/K,QUIET/S,EXENAME/K,MODNAME/K,STEP=STEPDEBUG/S,POWERPC/S,"
    "MORPHOS/S,AMIGAOS/S,SHOWARGS/S,AMIGAOS4/S,OUTFORMAT/K,SHOWCONDSYMS/S,ERRLINE/S,"
    "VARFILL/N";

// Positions of the entries in the template and in a parsed ArgResult.
enum ArgIndex : size_t {
  argSource, argNilCheck, argHold, argWbToFront, argOpti, argLarge, argShowFName,
  argNoWarn, argVarDebug, argLineDebug, argSymbolHunk, argIgnoreCache, argNoDefMods,
  argShowBuf, argNumRegAlloc, argNumFRegAlloc, argToAddr, argAbsolute, argModuleDir,
  argDefine, argDestDir, argQuiet, argExeName, argModName, argStepDebug, argPowerPC,
  argMorphOS, argAmigaOS, argShowArgs, argAmigaOS4, argOutFormat, argShowCondSyms,
  argErrLine, argVarFill, argEntryCount
};
static_assert(argEntryCount == 34);

// The command line, one field per template entry. LARGE and STEPDEBUG are
// accepted and do nothing.
struct CommandArgs {
  std::string source;
  bool nilCheck = false, hold = false, wbToFront = false, opti = false;
  bool showFName = false, noWarn = false, varDebug = false, lineDebug = false;
  bool symbolHunk = false, ignoreCache = false, noDefMods = false, showBuf = false;
  bool quiet = false, powerPC = false, morphOS = false, amigaOS = false;
  bool showArgs = false, amigaOS4 = false, showCondSyms = false, errLine = false;
  std::optional<int32_t> numRegAlloc, numFRegAlloc, toAddr, absolute, varFill;
  std::optional<std::string> moduleDir, define, destDir, exeName, modName, outFormat;
};

// Fills CommandArgs from a parse of argTemplate. Raises "ARGS" when a text
// does not fit its global (source 512, DESTDIR 256, EXENAME and MODNAME with
// ".m" 128, MODULEDIR 1024, OUTFORMAT 50 characters): a cut name would name
// another file.
CommandArgs commandArgsFrom(const ArgResult& parsed);

// The entries that take effect before the source is read, in their order:
// the switches, REG, FREG, then OPTI over both, VARFILL, VARDEBUG implying
// LINEDEBUG implying SYMBOLHUNK, MDIR, QUIET, the default variable size and
// the source and output names.
void applyEarlyOptions(const CommandArgs& args, Options& options, Names& names);
// The target switches (MORPHOS or POWERPC before AMIGAOS before AMIGAOS4)
// and then OUTFORMAT, upper-cased, over the target's format.
void applyTargetOptions(const CommandArgs& args, Options& options);

// ---- Source and output names -------------------------------------------------

// The source name: the argument with ".e" appended unless it already ends in
// exactly ".e" (case kept). "ARGS" when it exceeds 512 characters.
std::string sourceNameFrom(std::string_view sourceArg);
// The destination prefix: DESTDIR (with a '/' added unless it ends in '/' or
// ':'), else the directory part of the source name with its separator.
std::string destDirFrom(const std::optional<std::string>& destDirArg, std::string_view sourceName);
// The file part of the source name without its last two characters (".e").
std::string defaultExeName(std::string_view sourceName);
// Gives an empty exeName and modName their defaults from sourceName.
void setDefaultNames();
// MODNAME followed by ".m" (also when it already ends in ".m").
std::string moduleNameFrom(std::string_view modNameArg);
// destDir immediately followed by the file name.
std::string outputPath(std::string_view destDir, std::string_view fileName);

// ---- Deletion after a failure ---------------------------------------------------

// The files of one run: the ones it read (never deleted) and the ones it
// opened for writing (deleted after a failure whatever they hold).
struct RunFiles {
  std::set<std::string> read;     // full paths
  std::set<std::string> written;  // full paths
  void noteRead(std::string_view path);
  void noteWritten(std::string_view path);
  // Deletes path after a failure when this run opened it for writing and
  // did not read it. A file that was there before and that the run did not
  // write stays, whatever it holds. True when it was deleted.
  bool deleteStaleOutput(std::string_view path) const;
  void clear();
};
// The files of the current run. Readers of files (the source, modules,
// INCBIN) note what they read; the output helpers note what they write.
extern RunFiles runFiles;

// ---- End of a run ---------------------------------------------------------------

struct FinalMessageInput {
  exceptionId id = 0;
  bool hasInfo = false;
  std::string info;
  int32_t currentLine = 0;
  int32_t codeBufSize = 0;  // for "CBUF"
  int32_t codeUsed = 0;
};
// The final message of an exception id ("" for none and for "ERR").
std::string finalMessage(const FinalMessageInput& in);
// 0 after success, 10 after a failure; with ERRLINE the current line clamped
// to 1..255, or 255 when no line is current.
int32_t returnCode(bool failed, bool errLine, int32_t currentLine);
// Seconds between two date stamps, positive across midnight.
double elapsedSeconds(const DateStamp& start, const DateStamp& end);

// ---- OS helpers -------------------------------------------------------------------

// Writes the file and makes it executable; the length, or 0 after any
// failure (nothing escapes).
int32_t writeExecutable(std::span<const uint8_t> buffer, std::string_view path);
// The same without making it executable.
int32_t writeFile(std::span<const uint8_t> buffer, std::string_view path);

struct DoubleWords {
  uint32_t high;  // sign, exponent and the top of the fraction
  uint32_t low;
};
// The single-precision value of bits, exactly in double precision. Pure bit
// arithmetic, so every pattern converts exactly and a NaN keeps its payload
// (and its signalling bit).
DoubleWords singleToDouble(uint32_t bits);

// Seconds since the system's epoch: days x 86400 + minutes x 60 + ticks / 50.
int64_t nowSeconds();

// ---- Date and time macros ------------------------------------------------------------

// The texts, each in single quotes: "'(05.03.2025)'", "'05-Mar-2025'",
// "'09:07:03'". All macros of one compile come from one time stamp, taken
// at the first request, so __DATE__ and __TIME__ agree across midnight.
void dateTextAmiga(std::string& str);
void dateText(std::string& str);
void timeText(std::string& str);
// The same texts from a given stamp (pure).
std::string amigaDateTextOf(const DateStamp& stamp);
std::string dosDateTextOf(const DateStamp& stamp);
std::string timeTextOf(const DateStamp& stamp);
// The stamp of the current compile's date macros; forgetCompileStamp makes
// the next request take a new one (at the start of a compile).
DateStamp compileStamp();
void forgetCompileStamp();

// _DATE_ and __AMIGADATE__; __DATE__; __TIME__: #define symbols whose body is
// the text, replacing any earlier meaning of the name.
void defineDateMacros();
void defineDateMacro();
void defineTimeMacro();

}  // namespace qel
