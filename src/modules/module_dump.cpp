// A readable listing of a module image, section by section, for developers
// and tests. It prints only what `decodeModuleImage` has checked.
#include <cstdarg>
#include <cstdio>

#include "modules/modules.h"

namespace qel {

namespace {

// Turns the decoded contents of a module into one string. dumpModule writes the header lines, then
// goes through allSections in order and prints each present section by a switch on its id. The
// text gathers in a single Out, whose line method formats one line and adds the newline. The small
// functions in between turn codes, argument lists and site lists into strings for those lines, and
// a code they don't know becomes "?" where they have names for it.
class Out {
 public:
  std::string text;
  // Formats in two passes, first to learn the length and then to fill a buffer of that size, so a
  // line has no fixed limit. The attribute counts the hidden this as argument 1, so fmt is 2 and
  // the values start at 3.
  void line(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap, again;
    va_start(ap, fmt);
    // The first vsnprintf uses up ap, so the second pass needs its own copy.
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    // An empty result gives 0 and a formatting error a negative number; both leave just the
    // newline.
    if (n > 0) {
      // One byte more for the terminator vsnprintf writes, taken off again by pop_back: "abc"
      // gives n = 3, a buffer of 4, and 3 characters appended.
      std::string buf(static_cast<size_t>(n) + 1, '\0');
      vsnprintf(buf.data(), buf.size(), fmt, again);
      buf.pop_back();
      text += buf;
    }
    va_end(again);
    text += '\n';
  }
};

// Texts as they stand, with control bytes (the parameter markers of stored
// bodies) shown as \xNN.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  // Unsigned, because a signed char would make 0xE9 negative and print it as \xffffffe9.
  for (unsigned char c : s) {
    // The quote and the backslash are escaped too, so a quote inside the text can't be taken for
    // its end: it shows as \x22.
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* cpuName(int16_t cpu) {
  switch (cpu) {
    case cpu68k: return "68k";
    case cpuPPC: return "ppc";
    case cpuAny: return "any";
  }
  return "?";
}

const char* targetName(int32_t target) {
  switch (target) {
    case targetAny: return "any";
    case targetAmigaOS: return "AmigaOS";
    case targetAmigaOS4: return "AmigaOS4";
    case targetMorphOS: return "MorphOS";
  }
  return "?";
}

const char* kindName(uint8_t k) {
  static const char* names[] = {"int", "float", "vector", "wide"};
  // The bound keeps a raw byte from reading past the table: dumpModule passes the returnKind of
  // library functions here without masking it.
  return k < 4 ? names[k] : "?";
}

// Lists the four 2-bit kinds from the lowest bits up. Code 0x09 is binary 00 00 10 01 and gives
// "float,vector,int,int".
std::string returnKinds(uint8_t code) {
  auto kinds = unpackReturnKinds(code);
  std::string s;
  for (int i = 0; i < 4; ++i) {
    if (i) s += ",";
    s += kindName(static_cast<uint8_t>(kinds[i]));
  }
  return s;
}

// Shows each argument as name, default value, location kind and register: x with default 5, kind 1
// and register 3 gives "(x=5 @1:3)". An empty list gives "()".
std::string args(const ModuleContents& m, const std::vector<ArgEntry>& list) {
  std::string s = "(";
  for (size_t i = 0; i < list.size(); ++i) {
    const ArgEntry& a = list[i];
    char buf[64];
    snprintf(buf, sizeof buf, "=%d @%u:%d", a.defaultValue, a.locKind, a.reg);
    if (i) s += ", ";
    s += std::string(m.name(a.name)) + buf;
  }
  return s + ")";
}

std::string libArgs(const ModuleContents& m, const LibFunctionEntry& f) {
  std::string s = "(";
  for (size_t i = 0; i < f.args.size(); ++i) {
    const LibArg& a = f.args[i];
    char buf[32];
    // Convention 0 has address and data registers, so regKind 1 with reg 0 prints ":a0". For other
    // conventions both numbers are printed as stored, as in ":@1:3".
    if (f.convention == 0)
      snprintf(buf, sizeof buf, ":%c%d", a.regKind ? 'a' : 'd', a.reg);
    else
      snprintf(buf, sizeof buf, ":@%u:%d", a.regKind, a.reg);
    if (i) s += ", ";
    s += std::string(m.name(a.name)) + buf;
  }
  return s + ")";
}

// Puts all sites on one line in hexadecimal; with an empty list only the label is printed.
void sites(Out& o, const char* what, const std::vector<uint32_t>& list) {
  std::string s;
  for (uint32_t site : list) {
    char buf[16];
    snprintf(buf, sizeof buf, " $%x", site);
    s += buf;
  }
  o.line("    %s%s", what, s.c_str());
}

}  // namespace

std::string dumpModule(const ModuleContents& m) {
  Out o;
  o.line("header: size %d, format version %d, cpu %s, target %s, os version %d", m.headerSize, m.formatVersion,
         cpuName(m.cpu), targetName(m.target), m.osVersion);
  // The stored checksum is printed beside the verdict of a fresh sum over the image, so a bad
  // module can still be listed.
  o.line("  total size %u, stack need %u, checksum $%08x (%s)%s", m.totalSize, m.stackNeed, m.checksum,
         moduleChecksumBad(m.image.bytes()) ? "bad" : "ok", m.absentMarker == -1 ? ", known-absent entry" : "");
  if (m.extensionNonZero) o.line("  %u non-zero longwords beyond 160 (module might need newer version of QEL)",
                                 m.extensionNonZero);

  // The same index serves allSections and m.sections, so both must keep the same order; otherwise
  // a header would be printed under another section's name.
  for (size_t i = 0; i < std::size(allSections); ++i) {
    SectionId id = allSections[i];
    const SectionHeader& s = m.sections[i];
    if (!s.present()) continue;
    o.line("%s at $%x: count %u, word2 %u", sectionName(id), s.offset, s.count, s.word2);
    switch (id) {
      case SectionId::Strings: {
        uint32_t at = 0;
        // Offsets count from the start of the string area. Each text takes its length plus one for
        // the terminator: "abc" at 0 puts the next at 4. An empty text still moves on by 1, so the
        // loop ends.
        while (at < m.stringBytes) {
          std::string_view t = m.image.textAt(m.stringTextAt + at);
          o.line("  %5u %s", at, quoted(t).c_str());
          at += static_cast<uint32_t>(t.size()) + 1;
        }
        break;
      }
      case SectionId::Macros:
        for (const MacroEntry& e : m.macros) {
          std::string argList;
          for (uint32_t a : e.argNames) {
            if (!argList.empty()) argList += ',';
            argList += m.name(a);
          }
          std::string_view body = m.image.textAt(e.bodyAt);
          // Bit 0 of flags decides on the parentheses, not the number of names, so a definition
          // with an empty list "()" differs from one without a list.
          o.line("  %s %s%s%s%s %s", e.isMacro() ? "MACRO" : "#define", std::string(m.name(e.name)).c_str(),
                 (e.flags & 1) ? "(" : "", argList.c_str(), (e.flags & 1) ? ")" : "", quoted(body).c_str());
          if (e.isMacro()) o.line("    %u parameters", e.argCount);
        }
        break;
      case SectionId::Libraries:
        for (const LibraryEntry& lib : m.libraries) {
          // Names are string views, which carry no promise of a terminator, so they are copied
          // into strings for %s. The temporaries live until the call ends.
          o.line("  library base %s: %zu functions", std::string(m.name(lib.baseName)).c_str(), lib.functions.size());
          for (const LibFunctionEntry& f : lib.functions)
            o.line("    %s%s lvo %d %s ret %s base %u%s%s", std::string(m.name(f.name)).c_str(),
                   libArgs(m, f).c_str(), f.lvo, f.convention ? "sysv" : "68k", kindName(f.returnKind),
                   f.baseSelector, f.viaInterface ? " interface" : "", (f.flags & 1) ? " syscall" : "");
        }
        break;
      case SectionId::Consts:
        // Both forms come from the same 32 bits: -1 shows as -1 ($ffffffff).
        for (const ConstEntry& c : m.consts)
          o.line("  %s = %d ($%x)", std::string(m.name(c.name)).c_str(), c.value, static_cast<uint32_t>(c.value));
        break;
      case SectionId::Procs:
        for (const ProcEntry& p : m.procs) {
          std::string n(m.name(p.name));
          if (p.kind == ProcKind::Label) {
            o.line("  label %s at $%x", n.c_str(), p.codeOffset);
          } else if (p.kind == ProcKind::DataLabel) {
            o.line("  data %s at $%x, %u bytes, list kind %u, element %u%s%s", n.c_str(), p.codeOffset, p.dataLength,
                   p.listKind, p.elementType, p.objectName ? " object " : "",
                   p.objectName ? std::string(m.name(p.objectName)).c_str() : "");
            // Labels with this prefix mark a module name stored as text in the code;
            // loadTargetModule reads the same texts. codeOffset counts from the start of the code,
            // hence codeAt is added.
            if (n.starts_with("___m_default"))
              o.line("    default module %s", quoted(m.image.textAt(m.codeAt + p.codeOffset)).c_str());
          } else {
            o.line("  proc %s%s at $%x, %u defaults, returns %s", n.c_str(), args(m, p.args).c_str(), p.codeOffset,
                   p.defaultCount, returnKinds(p.returnKinds).c_str());
          }
        }
        break;
      case SectionId::Objects:
        for (const ObjectEntry& ob : m.objects) {
          o.line("  object %s: size %d, align %u, flags %u, %d members, %d methods",
                 std::string(m.name(ob.name)).c_str(), ob.objectSize, ob.align, ob.flags, ob.memberCount,
                 ob.methodCount);
          for (const MemberEntry& mem : ob.members)
            o.line("    member %s at %d: type %u, element %u, half %u, flags %u%s%s",
                   std::string(m.name(mem.name)).c_str(), mem.offset, mem.type, mem.elementType, mem.half, mem.flags,
                   mem.objectName ? ", object " : "", mem.objectName ? std::string(m.name(mem.objectName)).c_str() : "");
          // The class header is printed only for objects with methods.
          if (ob.methodCount > 0) {
            o.line("    class table $%x, method table pointer %d, end method %d, super %s", ob.classHeader.classTable,
                   ob.classHeader.methodTablePointer, ob.classHeader.endMethod,
                   std::string(m.name(ob.classHeader.superName)).c_str());
            for (const MethodEntry& me : ob.methods) {
              // Name 0 marks an unused slot. It still gets a line, so the rows keep their
              // positions in the method table.
              if (!me.name) {
                o.line("    method (empty slot)");
                continue;
              }
              o.line("    method %s%s at $%x, flags %u, self r%u, returns %s", std::string(m.name(me.name)).c_str(),
                     args(m, me.args).c_str(), me.codeOffset, me.flags, me.selfReg, returnKinds(me.returnKinds).c_str());
            }
          }
        }
        break;
      case SectionId::ModuleRefs:
        for (const ModuleRefEntry& e : m.moduleRefs) {
          o.line("  module %s%s", e.relative() ? "(relative) " : "", std::string(m.name(e.nameOffset())).c_str());
          for (const ModuleRefSymbol& sym : e.symbols) {
            std::string refs;
            for (uint32_t r : sym.refs) {
              char buf[24];
              // A reference packs a number into the top byte and an offset into the low 24 bits:
              // 0x05000120 prints as " 5:$120".
              snprintf(buf, sizeof buf, " %u:$%x", r >> 24, r & 0xFFFFFF);
              refs += buf;
            }
            o.line("    %s sub-kind %u, %u args, refs%s", std::string(m.name(sym.name)).c_str(), sym.subKind,
                   sym.argCount, refs.c_str());
          }
        }
        break;
      case SectionId::Code:
        // Prints rows of four big-endian longwords, the last one shorter if need be: 20 bytes give
        // a row of four at 0 and a row of one at $10. Each step reads 4 bytes, so codeBytes must
        // be a multiple of 4.
        for (uint32_t at = 0; at < m.codeBytes; at += 16) {
          std::string row;
          for (uint32_t k = at; k < at + 16 && k < m.codeBytes; k += 4) {
            char buf[12];
            snprintf(buf, sizeof buf, " %08x", getBe32(m.image.bytes().data() + m.codeAt + k));
            row += buf;
          }
          o.line("  %06x%s", at, row.c_str());
        }
        break;
      case SectionId::BuiltinRefs:
        for (const BuiltinRefEntry& e : m.builtinRefs) {
          char what[32];
          snprintf(what, sizeof what, "built-in %u:", e.index);
          sites(o, what, e.sites);
        }
        break;
      case SectionId::GlobalRefs:
        for (const GlobalRefEntry& e : m.globalRefs) {
          o.line("  global %s, size %u, flags %u", std::string(m.name(e.name)).c_str(), e.size, e.flags);
          sites(o, "refs:", e.sites);
        }
        break;
      case SectionId::DataRefs: sites(o, "data refs:", m.dataRefs); break;
      case SectionId::Globals:
        // These entries hold no name; an entry is known only by its position in the list.
        for (const GlobalEntry& e : m.globals) sites(o, "global refs:", e.sites);
        break;
      case SectionId::Reloc32: sites(o, "reloc32:", m.reloc32); break;
      case SectionId::LineDebug:
        for (const ModuleLineDebug& e : m.lineDebug) o.line("  line %u at $%x", e.line, e.codeOffset);
        break;
      case SectionId::VarDebug:
        for (const VarDebugEntry& v : m.varDebug)
          o.line("  var %s owner %s object %s kind %u size %u element %u reg %u offset %d flags %u type %s",
                 std::string(m.name(v.name)).c_str(), std::string(m.name(v.owner)).c_str(),
                 std::string(m.name(v.ownerObject)).c_str(), v.kind, v.size, v.elementType, v.reg, v.offset, v.flags,
                 std::string(m.name(v.typeName)).c_str());
        break;
      // There is no decoded list here: the header's own words hold the data, word2 the code offset
      // and count the number of longwords.
      case SectionId::InitCode: o.line("  init routine at $%x, %u array longwords", s.word2, s.count); break;
      case SectionId::GlobalTypes:
        for (const GlobalTypeEntry& e : m.globalTypes)
          o.line("  global %s element %u%s%s", std::string(m.name(e.name)).c_str(), e.elementType,
                 e.objectName ? " object " : "", e.objectName ? std::string(m.name(e.objectName)).c_str() : "");
        break;
      // Only the general line with offset and counts is printed for this section.
      case SectionId::GlobInit: break;
    }
  }
  return o.text;
}

}  // namespace qel
