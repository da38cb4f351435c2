// The ELF executable: one code section with absolute relocations against it.
//
//   ELF header        52 bytes
//   .text             at 52: program code, then the longword 1 that the OS
//                     symbol names (the loader's mark of the system)
//   .rela.text        r_info 0x101 (symbol 1, R_PPC_ADDR32 / R_68K_32), the
//                     addend the code offset that the word holds; on
//                     PowerPC a word that is not 4-aligned (a LIBRARY's
//                     function table and resident tag hold such words)
//                     gets R_PPC_UADDR32 (0x118): ADDR32 names an aligned
//                     word, and a loader may rely on it, as GNU ld does
//                     when it writes relocations for a loader. The 68k's
//                     R_68K_32 allows any even offset.
//   .symtab           null, the .text section, the OS symbol, "_start"
//                     (AmigaOS4), then the SYMBOLHUNK routines (local)
//   .strtab           names and the compile marker, padded to 4
//   .shstrtab         56 bytes
//   .ldbg, .vdbg      debug chunks (LINEDEBUG, VARDEBUG)
//   section headers   6, 7 or 8
//   program header    AmigaOS4 only: one PT_LOAD of .text
//
// MorphOS loads a relocatable file (ET_REL); AmigaOS4 an executable
// (ET_EXEC) whose entry is the jump at offset 0.
#include <cstdio>
#include <cstring>

#include "codegen/code_buffer.h"
#include "link/elf_records.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "parser/records.h"
#include "platform/platform.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr size_t kMarkerCapacity = 300;
constexpr char kStartName[] = "_start";

}  // namespace

std::vector<uint8_t> writeElfExe() {
  const CodeState& cs = codeState;
  const bool exec = options.elfExecType;
  size_t estimate = 52 + 8 * 40 + static_cast<size_t>(cs.codeOrigin) + codeSize() +
                    12 * static_cast<size_t>(cs.relocCount) + 4 * 16;
  uint32_t varStrings = 0;
  estimate += symbolAndDebugEstimate(varStrings);

  ByteWriter out;
  out.data.reserve(estimate);
  populatePages(out.data.data(), estimate);
  ElfHeader header = elfHeader(exec ? etExec : etRel, options.cpu == cpuPPC ? emPpc : emM68k);
  putRecord(out, header);

  const size_t textAt = out.size();
  appendProgramCode(out);
  const size_t codeBytes = out.size() - textAt;
  out.u32(1);
  const uint32_t textSize = static_cast<uint32_t>(out.size() - textAt);

  const size_t relaAt = out.size();
  for (const RelocEntry* r = cs.relocList; r; r = r->next) {
    int32_t addend = static_cast<int32_t>(getBe32(codeField(out, textAt, codeBytes, r->offset)));
    const uint32_t type = options.cpu == cpuPPC && (r->offset & 3) ? rPpcUaddr32 : rPpcAddr32;
    putRecord(out, elfRela(static_cast<uint32_t>(r->offset), 1, type, addend));
  }
  const uint32_t relaSize = static_cast<uint32_t>(out.size() - relaAt);

  // Names go into .strtab in symbol order, the marker after the fixed ones.
  ByteWriter strtab;
  strtab.u8(0);
  const std::string& osName = names.osSymbolName;
  const size_t symtabAt = out.size();
  putRecord(out, elfSymbol(0, 0, 0, 0, 0));
  putRecord(out, elfSymbol(0, 0, 0, 0x03, 1));
  putRecord(out, elfSymbol(static_cast<uint32_t>(strtab.size()), textSize - 4, 4, 0x11, 1));
  strtab.text(osName);
  strtab.u8(0);
  if (exec) {
    putRecord(out, elfSymbol(static_cast<uint32_t>(strtab.size()), 0, 0, 0x12, 1));
    strtab.text(kStartName);
    strtab.u8(0);
  }
  char marker[kMarkerCapacity + 1];
  std::snprintf(marker, sizeof marker, "%s %s (%s).", compiledWithText, compilerVersionText, compilerSystemText);
  strtab.text(marker);
  strtab.u8(0);
  if (options.symbolHunk) {
    for (const LabelRecord* r = parseState.routineList; r; r = r->nextRoutine) {
      if (r->position == 0) continue;
      putRecord(out, elfSymbol(static_cast<uint32_t>(strtab.size()), static_cast<uint32_t>(r->position), 0, 0x02, 1));
      if (r->name) strtab.text(r->name.get());
      strtab.u8(0);
    }
  }
  const uint32_t symtabSize = static_cast<uint32_t>(out.size() - symtabAt);

  const size_t strtabAt = out.size();
  out.bytes(strtab.data);
  out.align4();
  const uint32_t strtabSize = static_cast<uint32_t>(out.size() - strtabAt);

  const size_t shstrtabAt = out.size();
  out.bytes(kShStrTab, kShStrTabSize);
  out.align4();

  const size_t ldbgAt = out.size();
  if (options.lineDebug) writeLineDebug(out);
  const size_t vdbgAt = out.size();
  if (options.varDebug) writeVarDebug(out, varStrings);
  const size_t debugEnd = out.size();

  const size_t shAt = out.size();
  auto put = [&](const ElfSectionHeader& s) { putRecord(out, s); };
  put(sectionHeader(0, 0, 0, 0, 0, 0, 0, 0, 0));
  put(sectionHeader(nameText, shtProgbits, shfAlloc | shfExec, static_cast<uint32_t>(textAt), textSize, 0, 0, 16, 0));
  put(sectionHeader(nameRelaText, cs.relocList ? uint32_t{shtRela} : 0u, 0, static_cast<uint32_t>(relaAt), relaSize, 4, 1, 4,
                    sizeof(ElfRela)));
  put(sectionHeader(nameShStrTab, shtStrtab, 0, static_cast<uint32_t>(shstrtabAt), kShStrTabSize, 0, 0, 1, 0));
  put(sectionHeader(nameSymTab, shtSymtab, 0, static_cast<uint32_t>(symtabAt), symtabSize, 5, 1, 4,
                    sizeof(ElfSymbol)));
  put(sectionHeader(nameStrTab, shtStrtab, 0, static_cast<uint32_t>(strtabAt), strtabSize, 0, 0, 1, 0));
  uint32_t sections = 6;
  if (options.lineDebug) {
    put(sectionHeader(nameLdbg, shtProgbits, 0, static_cast<uint32_t>(ldbgAt),
                      static_cast<uint32_t>(vdbgAt - ldbgAt), 0, 0, 0, 0));
    ++sections;
  }
  if (options.varDebug) {
    put(sectionHeader(nameVdbg, shtProgbits, 0, static_cast<uint32_t>(vdbgAt),
                      static_cast<uint32_t>(debugEnd - vdbgAt), 0, 0, 0, 0));
    ++sections;
  }
  header.shoff = static_cast<uint32_t>(shAt);
  header.shnum = static_cast<uint16_t>(sections);

  if (exec) {
    header.phoff = static_cast<uint32_t>(out.size());
    header.phentsize = sizeof(ElfProgramHeader);
    header.phnum = 1;
    ElfProgramHeader ph{};
    ph.type = ptLoad;
    ph.offset = static_cast<uint32_t>(textAt);
    ph.filesz = textSize;
    ph.memsz = textSize;
    ph.flags = pfReadExec;
    ph.align = 4;
    putRecord(out, ph);
  }
  patchRecord(out, 0, header);

  showBufferUse("Out buffer: %ld of %ld bytes used\n", out.size(), estimate);
  return std::move(out.data);
}

}  // namespace qel
