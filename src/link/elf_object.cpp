// The ELF link object of LINKOBJECT: a PowerPC relocatable object of the
// main code buffer, for an outside linker.
//
//   ELF header   ET_REL, PowerPC, 8 sections
//   .text        at 52: the code, the module initialisation and end word
//   .symtab      null; the .text, data and bss section symbols; exported
//                constants (absolute); globals defined elsewhere
//                (undefined, with their size); exported procedures and
//                labels; used run-time functions and USES externals
//                (undefined)
//   .rela.text   absolute code words (ADDR32 against .text), 16-bit global
//                offsets (SDAREL16: against the global's symbol, or the bss
//                section with the offset as addend), data pairs (the
//                target's own lo/ha types against the data section), calls
//                (REL24) and addresses (REL16 lo/ha pair) of outside symbols
//   .strtab      4 zero bytes, the compile marker, the names; padded to 4
//   .shstrtab    the shared 56-byte table; padded to 4
//   data         the immediate-list data (section 6, named ".ldbg")
//   headers      8; section 7 is the bss of the globals (".vdbg", NOBITS)
#include <cstdio>
#include <cstring>

#include "codegen/code_buffer.h"
#include "link/elf_records.h"
#include "link/link.h"
#include "link/link_internal.h"
#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr uint32_t kTextSymbol = 1, kDataSymbol = 2, kBssSymbol = 3;
constexpr size_t kMarkerCapacity = 300;

// A global whose storage the outside linker provides: declared by a module
// or exported by this source (placed elsewhere).
bool definedOutside(const Variable* v) { return v->exported != 0; }

const char* linkNameOf(Variable* v) {
  if (v->linkName == nullptr) v->linkName = v->hln ? v->hln->name : "";
  return v->linkName;
}

template <typename F>
void forEachBuiltin(F&& f) {
  for (BuiltinFunction* b : codeState.ppcBuiltinTable) {
    if (b == nullptr) break;
    if (b->refs) f(b);
  }
}

template <typename F>
void forEachUses(F&& f) {
  for (Label* l = parseState.usesList; l; l = l->next)
    if (l->refs) f(static_cast<LabelRecord*>(l));
}

size_t countRefs(const LabelRef* r) {
  size_t n = 0;
  for (; r; r = r->next) ++n;
  return n;
}

size_t estimateSize() {
  const CodeState& cs = codeState;
  size_t size = 52 + 7 * 40 + codeSize() + static_cast<size_t>(parseState.dataBufSize) +
                12 * static_cast<size_t>(cs.relocCount) + 3 * 16 + static_cast<size_t>(identTable.identTextSize) + 1000;
  for (const Variable* v = parseState.globalList; v; v = v->next) {
    for (const VarRef* r = v->refs; r; r = r->next) size += 12;
    if (definedOutside(v)) size += 16;
  }
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc) size += 16;
  for (const DataRef* d = cs.dataRefList; d; d = d->next) size += 24;
  forEachBuiltin([&](BuiltinFunction* b) { size += 16 + 12 * countRefs(b->refs); });
  forEachUses([&](LabelRecord* l) { size += 16 + 12 * countRefs(l->refs); });
  return size + 1000;
}

}  // namespace

std::vector<uint8_t> writeElfObject() {
  const CodeState& cs = codeState;
  const size_t estimate = estimateSize();
  const bool morphos = options.target == targetMorphOS;

  ByteWriter out;
  ElfHeader header = elfHeader(etRel, emPpc);
  header.shnum = 8;
  putRecord(out, header);

  const size_t textAt = out.size();
  out.bytes(cs.codeBuf, codeSize());
  const size_t textSize = out.size() - textAt;
  auto field = [&](int64_t site, size_t width) { return codeField(out, textAt, textSize, site, width); };

  // Symbols, with their names laid down in .strtab in the same order.
  ByteWriter strtab;
  strtab.zeros(4);
  char marker[kMarkerCapacity + 1];
  std::snprintf(marker, sizeof marker, "%s %s (%s)", compiledWithText, compilerVersionText, compilerSystemText);
  strtab.text(marker);
  strtab.u8(0);
  auto nameOffset = [&](const char* name) {
    uint32_t at = static_cast<uint32_t>(strtab.size());
    if (name) strtab.text(name);
    strtab.u8(0);
    return at;
  };

  const size_t symtabAt = out.size();
  uint32_t symbols = 0;
  auto symbol = [&](const ElfSymbol& s) {
    putRecord(out, s);
    return symbols++;
  };
  symbol(elfSymbol(0, 0, 0, 0, 0));
  symbol(elfSymbol(0, 0, 0, 0x03, 1));
  symbol(elfSymbol(0, 0, 0, 0x03, 6));
  symbol(elfSymbol(0, 0, 0, 0x03, 7));
  for (const Constant* c = parseState.exportedConstList; c; c = c->nextExported)
    symbol(elfSymbol(nameOffset(c->name), static_cast<uint32_t>(c->value), 0, 0x15, shnAbs));
  const uint32_t firstGlobal = symbols;
  for (Variable* v = parseState.globalList; v; v = v->next)
    if (definedOutside(v) && v->refs) symbol(elfSymbol(nameOffset(linkNameOf(v)), 0, v->type.size, 0x10, 0));
  for (const LabelRecord* r = parseState.procList; r; r = r->nextProc)
    if (r->exported) symbol(elfSymbol(nameOffset(r->name), static_cast<uint32_t>(r->position), 0, 0x10, 1));
  const uint32_t firstBuiltin = symbols;
  forEachBuiltin([&](BuiltinFunction* b) { symbol(elfSymbol(nameOffset(b->name), 0, 0, 0x10, 0)); });
  const uint32_t firstUses = symbols;
  forEachUses([&](LabelRecord* l) { symbol(elfSymbol(nameOffset(l->name), 0, 0, 0x10, 0)); });
  const uint32_t symtabSize = static_cast<uint32_t>(out.size() - symtabAt);

  const size_t relaAt = out.size();
  auto rela = [&](int64_t site, uint32_t sym, uint32_t type, int32_t addend) {
    putRecord(out, elfRela(static_cast<uint32_t>(site), sym, type, addend));
  };
  for (const RelocEntry* r = cs.relocList; r; r = r->next)
    rela(r->offset, kTextSymbol, rPpcAddr32, static_cast<int32_t>(getBe32(field(r->offset, 4))));
  uint32_t outside = 0;
  for (Variable* v = parseState.globalList; v; v = v->next) {
    bool external = definedOutside(v) && v->refs;
    for (const VarRef* r = v->refs; r; r = r->next) {
      if (external)
        rela(r->site, firstGlobal + outside, rPpcSdaRel16, 0);
      else
        rela(r->site, kBssSymbol, rPpcSdaRel16, getBeS16(field(r->site, 2)));
    }
    if (external) ++outside;
  }
  for (const DataRef* d = cs.dataRefList; d; d = d->next) {
    const uint8_t* pair = field(d->site, 8);
    int32_t value = static_cast<int32_t>(uint32_t{getBe16(pair + 6)} << 16 | getBe16(pair + 2));
    rela(int64_t{d->site} + 2, kDataSymbol, morphos ? rMorphosDrelLo : rAmigaosBrelLo, value);
    rela(int64_t{d->site} + 6, kDataSymbol, morphos ? rMorphosDrelHa : rAmigaosBrelHa, value);
  }
  // A call is a REL24 at the bl. The address of an outside label or
  // function (an AddrPair: bl .+4, mflr, addi, addis) must not get one: a
  // REL24 there would overwrite the mflr. Its addi and addis halves become
  // the PC-relative lo/ha pair, whose addends make both count from the
  // mflr as the code does.
  auto outsideRefs = [&](const LabelRef* refs, uint32_t sym) {
    for (const LabelRef* r = refs; r; r = r->next) {
      switch (r->type) {
        case refPpcBranch:
          field(r->site, 4);
          rela(r->site, sym, rPpcRel24, 0);
          break;
        case refPpcAddrPair:
          field(r->site, 12);
          rela(int64_t{r->site} + 6, sym, rPpcRel16Lo, 6);
          rela(int64_t{r->site} + 10, sym, rPpcRel16Ha, 10);
          break;
        case refAbsolute32:
          field(r->site, 4);
          rela(r->site, sym, rPpcAddr32, 0);
          break;
        default:
          reportInternalError("reference to an outside symbol of a kind the link object cannot relocate");
      }
    }
  };
  uint32_t k = 0;
  forEachBuiltin([&](BuiltinFunction* b) { outsideRefs(b->refs, firstBuiltin + k++); });
  k = 0;
  forEachUses([&](LabelRecord* l) { outsideRefs(l->refs, firstUses + k++); });
  const uint32_t relaSize = static_cast<uint32_t>(out.size() - relaAt);

  const size_t strtabAt = out.size();
  out.bytes(strtab.data);
  out.align4();
  const size_t shstrtabAt = out.size();
  out.bytes(kShStrTab, kShStrTabSize);
  out.align4();

  const size_t dataAt = out.size();
  const size_t dataSize = static_cast<size_t>(parseState.dataBufSize > 0 ? parseState.dataBufSize : 0);
  size_t have = cs.dataBuf.size() < dataSize ? cs.dataBuf.size() : dataSize;
  if (have) out.bytes(cs.dataBuf.data(), have);
  out.zeros(dataSize - have);

  const size_t shAt = out.size();
  auto put = [&](const ElfSectionHeader& s) { putRecord(out, s); };
  put(sectionHeader(0, 0, 0, 0, 0, 0, 0, 0, 0));
  put(sectionHeader(nameText, shtProgbits, shfAlloc | shfExec, static_cast<uint32_t>(textAt),
                    static_cast<uint32_t>(textSize), 0, 0, 16, 0));
  put(sectionHeader(nameRelaText, shtRela, 0, static_cast<uint32_t>(relaAt), relaSize, 4, 1, 4, sizeof(ElfRela)));
  put(sectionHeader(nameShStrTab, shtStrtab, 0, static_cast<uint32_t>(shstrtabAt), kShStrTabSize, 0, 0, 1, 0));
  // An outside linker takes info as the index of the first global symbol
  // and refuses the object when a local one (the three section symbols)
  // lies at or above it.
  put(sectionHeader(nameSymTab, shtSymtab, 0, static_cast<uint32_t>(symtabAt), symtabSize, 5, kBssSymbol + 1, 4,
                    sizeof(ElfSymbol)));
  put(sectionHeader(nameStrTab, shtStrtab, 0, static_cast<uint32_t>(strtabAt),
                    static_cast<uint32_t>(shstrtabAt - strtabAt), 0, 0, 1, 0));
  put(sectionHeader(nameLdbg, shtProgbits, shfWrite | shfAlloc, static_cast<uint32_t>(dataAt),
                    static_cast<uint32_t>(dataSize), 0, 0, 16, 0));
  put(sectionHeader(nameVdbg, shtNobits, shfWrite | shfAlloc, 0, static_cast<uint32_t>(cs.globalDataSize), 0, 0,
                    16, 0));
  header.shoff = static_cast<uint32_t>(shAt);
  patchRecord(out, 0, header);

  showBufferUse("OUTBUF: %ld of %ld bytes used\n", out.size(), estimate);
  return std::move(out.data);
}

}  // namespace qel
