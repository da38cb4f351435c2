// Linking and output: from the finished code to the bytes of a file.
//
// The central record is the program's code image. Its offsets are code
// offsets (offset 0 is the first byte of the file's code):
//
//   0        the 8-byte entry jump to startupLabel
//   8        the code of every module on moduleList, in list order, as the
//            linker patched it in the module's private image
//   codeOrigin  the main code buffer (codeBuf .. codePtr), ending with the
//            end word FF 02 03 01
//
// The main code buffer holds, in this order (each part 4-aligned): the
// run-time functions that the modules call, the startup module with its
// ___startinfo record, a LIBRARY's function table, the main source's code,
// the class tables, the pooled strings, a LIBRARY's entry glue, the
// run-time functions that the startup and the main source call, a
// LIBRARY's name and id string, the initialisation routine, the end word.
//
// Every 32-bit word of it that holds an absolute code offset is on relocList
// (newest first). The writers copy the image and turn relocList into the
// relocations of their format: HUNK_RELOC32 offsets, ELF RELA entries
// against the .text section symbol with the word as addend, or, for a raw
// image with ABSOLUTE, the base added in place. Each writer assembles its
// parts in a big-endian stream and returns the file; the driver writes it.
//
// With SHOWBUF a writer prints its buffer use: "Out buffer: %ld of %ld bytes
// used\n" (hunk and ELF executables) or "OUTBUF: %ld of %ld bytes used\n"
// (raw image, link object); the second number is the size that the writer's
// estimate sets aside, or the file length when that is larger.
//
// Debug data (LINEDEBUG, VARDEBUG) travels in "LDBG" and "VDBG" chunks: one
// per module that carries the section, then one for the main source, then a
// zero longword. The hunk writer puts each sequence into a HUNK_DEBUG, the
// ELF writer into .ldbg and .vdbg.
//
// Exports:
//   linkModules, putStartup, putUsrLibTab, putClassTables,
//   putLibEntries68k, putLibEntriesPPC, placeInternalFuncs,
//   putEntryInfo                                             - linker steps
//   libEntry68k, libEntryEmul, libEntrySysv,
//   libEntryPPCFrom68k                                       - library glue
//   linkStartupModule, startupModulePath, findModuleSymbol,
//   putInternalFunc, programStackSize, relocHaLo, setHaLo    - their parts
//   writeAdosExe, writeRawExe, writeElfExe, writeElfObject   - writers
//   hunk_format.h: HUNK_* ids, executable and unit layouts   - hunk format
//   elf_records.h: the ELF header, section and symbol records - ELF format
//   reverseLineList, writeLineDebug, varDebugSize,
//   writeVarDebug, putVarDebugEntry, VarDebugSize            - debug data
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/bigendian.h"
#include "support/ident_table.h"

namespace qel {

struct Variable;
struct Label;
struct LibEntry;
struct Procedure;
struct LoadedModule;

// ---------------------------------------------------------------- linker steps

// A program's steps around the main code, in the driver's order: the
// modules' code into the image, the startup, in library mode the
// library's function table, the class tables, the library entries of each
// CPU, the run-time functions the code calls, and the entry information.
void linkModules();
void putStartup();
void putUsrLibTab();
void putClassTables();
void putLibEntries68k();
void putLibEntriesPPC();
void placeInternalFuncs();
void putEntryInfo();

// The glue of one named LIBRARY entry, by caller and procedure: 68k caller
// and 68k procedure; 68k caller and PowerPC procedure (through the MorphOS
// emulation's gate); SysV caller and SysV procedure; SysV caller and 68k
// procedure (MorphOS). Each is emitted at the entry's glue label.
void libEntry68k(LibEntry* entry, Procedure* proc);
void libEntryEmul(LibEntry* entry, Procedure* proc);
void libEntrySysv(LibEntry* entry, Procedure* proc);
void libEntryPPCFrom68k(LibEntry* entry, Procedure* proc);

// The startup module, linked as if its code lay at the current code
// offset: its absolute words relocated, its run-time calls pending on the
// functions, its labels (___startup, ___startinfo, ___libtag) the first
// meanings of their names, its global references filled. Returns its code,
// which the caller appends. A module that cannot be fetched raises the
// reader's id with the path.
std::vector<uint8_t> linkStartupModule(const std::string& path);
// "qelmodules:qel/startup_<os>.m", or minstartup_ with OPT MINSTARTUP, or
// multilibrary_ for a LIBRARY.
std::string startupModulePath();
// The module's own symbol of that name: its record on the module's symbol
// chain; none is the compile error "unknown symbol".
Label* findModuleSymbol(const LoadedModule& module, std::string_view name);
// Places the run-time function of slot `index` of one CPU's table once
// (PowerPC functions 4-aligned) and returns its code offset; a retired one
// is the compile error of old formatting functions.
int32_t putInternalFunc(uint32_t index, bool isPPC);
// The stack of the entry information: a LIBRARY's OPT STACK or 32768;
// OPT STACK (warning "stack size lowered by OPT" below the need); else the
// procedures' and modules' need + 16000 (PowerPC) or + 10000 (68k); always
// rounded up to 16.
int32_t programStackSize();

// PowerPC half-word pairs. A data pair (addi at site, addis at site + 4)
// holds the plain value in a module and the adjusted one (high half + bit
// 15) once linked: relocHaLo adds delta to the plain value, stores it
// adjusted and returns it. A code pair behind bl .+4 (site = the mflr, the
// halves at site + 6 and + 10) gets value adjusted from setHaLo.
uint32_t relocHaLo(uint8_t* site, int32_t delta);
void setHaLo(uint8_t* site, uint32_t value);

// ---------------------------------------------------------------- writers

// An AmigaDOS hunk executable: HUNK_HEADER, HUNK_CODE, HUNK_RELOC32 (when
// there are relocations), HUNK_DEBUG for LINEDEBUG and for VARDEBUG,
// HUNK_SYMBOL (always; its symbols only with SYMBOLHUNK), HUNK_END.
std::vector<uint8_t> writeAdosExe();

// The bare code image. absolute < 0 (no ABSOLUTE): relocations are the
// compile error "raw exe cannot have relocation data"; absolute > 0: every
// relocated word gets absolute added; 0: they stay code offsets. toAddr only
// names where the image is meant to run; it is written to its file all the
// same.
std::vector<uint8_t> writeRawExe(int32_t absolute, int32_t toAddr);

// A big-endian ELF file with one code section: relocatable for MorphOS,
// an executable with one program header when elfExecType is set
// (AmigaOS4).
std::vector<uint8_t> writeElfExe();

// LINKOBJECT: a PowerPC ELF relocatable object of the main code buffer
// alone, for an outside linker.
std::vector<uint8_t> writeElfObject();

// ---------------------------------------------------------------- debug data

// Reverses lineDebugList in place, so that it runs in the order in which
// its entries were made, and returns their number. A writer calls it once.
int32_t reverseLineList();

// The LDBG chunks of every module with line data, the main chunk
// (sourceName, lineDebugList in list order) and a zero longword.
void writeLineDebug(ByteWriter& out);

struct VarDebugSize {
  uint32_t size;         // an upper bound of the whole VDBG sequence
  uint32_t stringBytes;  // the main chunk's string table, a multiple of 4
};
VarDebugSize varDebugSize();

// The VDBG chunks of every module with variable data, the main chunk and a
// zero longword. stringBytes is varDebugSize().stringBytes: the main
// chunk's string table takes that room whatever names it shares.
void writeVarDebug(ByteWriter& out, uint32_t stringBytes);

// Appends the 24-byte variable record of var. owner and objectName are
// offsets already in table (or 0); the variable's name and the name of its
// type's object are entered with reuse. Kinds: 0 internal global, 1 global
// of the module being written, 2 global used but not defined by it, 3
// global with its final offset, 4 local variable or argument.
void putVarDebugEntry(ByteWriter& out, StringTable& table, const Variable& var, uint32_t owner, uint8_t kind,
                      uint32_t objectName);

}  // namespace qel
