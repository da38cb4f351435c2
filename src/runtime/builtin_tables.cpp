/*
 * Pairs two static lists of built-in functions with the code of a run-time unit and makes one
 * record for each row. The rows give names, kinds and defaults, the unit's entry table gives the
 * place and size of each function, and the two are matched by position alone. Both build functions
 * scan a unit, hand it to makeBuiltinTable and store the result in codeState. A program can get
 * both tables, but only the one for the CPU being compiled for is bound to the names, so the two
 * do not compete for ident1.
 */
#include "runtime/builtin_tables.h"

#include <cstring>
#include <initializer_list>

#include "ppc/inline_builtins.h"
#include "support/bigendian.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {
namespace {

// row(name, arguments, results, mode, defaults): results "i" unless given.
constexpr BuiltinRow row(const char* name, const char* args, const char* results = "i", int32_t mode = 0,
                         std::initializer_list<int32_t> defaults = {}) {
  // The count starts at 0 and the default places at zero, so a row without defaults needs no
  // further work. BuiltinRow has room for four defaults; the longest list here, OpenW of the
  // PowerPC rows, fills all four.
  BuiltinRow r{name, args, results, mode, 0, {}};
  for (int32_t d : defaults) r.defaults[r.defaultCount++] = d;
  return r;
}
// row with defaults and the ordinary result and mode.
constexpr BuiltinRow rowd(const char* name, const char* args, std::initializer_list<int32_t> defaults) {
  // Rows with other results have to go through row itself, as Val of the PowerPC rows does: it has
  // two integer results and the default 0.
  return row(name, args, "i", 0, defaults);
}
// X marks only retired formatting rows; the other '#' rows keep the ordinary mode 0.
constexpr int32_t F = builtinFormat, X = builtinRetired;

// Defaults belong to the last arguments: Plot takes three and lists {1}, so the 1 stands for the
// third. Each row has exactly one result letter, because only the first is read for 68k. Fsin and
// its like take and return "i" here, where the PowerPC rows use "f". Inserting a row would
// renumber all the rows after it, so a new one can go only at the end, together with a new slot in
// the unit.
const BuiltinRow m68kRows[] = {
    row("WriteF", "i", "i", F),          // 0
    row("Mul", "ii"),
    row("Div", "ii"),
    rowd("OpenW", "iiiiiiiiiii", {1, 0, 0}),
    rowd("OpenS", "iiiiii", {0}),
    row("Mouse", ""),                    // 5
    rowd("Plot", "iii", {1}),
    rowd("Line", "iiiii", {1}),
    row("TextF", "iii", "i", F),
    rowd("Colour", "ii", {0}),
    row("SetStdRast", "i"),              // 10
    row("SetStdOut", "i"),
    row("Long", "i"),
    row("Int", "i"),
    row("Char", "i"),
    row("PutLong", "ii"),                // 15
    row("PutInt", "ii"),
    row("PutChar", "ii"),
    row("New", "i"),
    rowd("CleanUp", "i", {0}),
    row("CloseW", "i"),                  // 20
    row("CloseS", "i"),
    row("And", "ii"),
    row("Or", "ii"),
    row("#Not_OLD", "i"),
    row("Gadget", "iiiiiiii"),           // 25
    row("SetTopaz", "i"),
    rowd("StrCmp", "iii", {-1}),
    rowd("StrCopy", "iii", {-1}),
    rowd("StrAdd", "iii", {-1}),
    row("StrLen", "i"),                  // 30
    row("EstrLen", "i"),
    row("StrMax", "i"),
    row("#String_OLD", "i"),
    row("RightStr", "iii"),
    rowd("MidStr", "iiii", {-1}),        // 35
    row("StringF", "ii", "i", F),
    rowd("Val", "ii", {0}),
    rowd("InStr", "iii", {0}),
    row("TrimStr", "i"),
    row("UpperStr", "i"),                // 40
    row("LowerStr", "i"),
    row("ReadStr", "ii"),
    row("Out", "ii"),
    row("Inp", "i"),
    row("KickVersion", "i"),             // 45
    row("FileLength", "i"),
    row("MouseX", "i"),
    row("MouseY", "i"),
    row("FreeStack", ""),
    row("CtrlC", ""),                    // 50
    row("#List_OLD", "i"),
    rowd("ListCopy", "iii", {-1}),
    rowd("ListAdd", "iii", {-1}),
    rowd("ListCmp", "iii", {-1}),
    row("ListLen", "i"),                 // 55
    row("ListMax", "i"),
    row("Even", "i"),
    row("Odd", "i"),
    row("Eval", "i"),
    row("ForAll", "iii"),                // 60
    row("Exists", "iii"),
    row("MapList", "iiii"),
    row("#Abs_OLD", "i"),
    row("Shl", "ii"),
    row("Shr", "ii"),                    // 65
    rowd("Box", "iiiii", {1}),
    row("Dispose", "i"),
    row("#DisposeLink_OLD", "i"),
    row("Link", "ii"),
    row("Next", "i"),                    // 70
    row("Forward", "ii"),
    row("SetStr", "ii"),
    row("SetList", "ii"),
    row("WaitIMessage", "i"),
    row("MsgCode", ""),                  // 75
    row("MsgQualifier", ""),
    row("MsgIaddr", ""),
    row("Rnd", "i"),
    row("RndQ", "i"),
    row("Mod", "ii"),                    // 80
    row("Eor", "ii"),
    rowd("Raise", "i", {0}),
    row("ListItem", "ii"),
    row("NewR", "i"),
    row("Sign", "i"),                    // 85
    row("PrintF", "i", "i", F),
    row("WaitLeftMouse", "i"),
    row("LeftMouse", "i"),
    row("SetStdIn", "i"),
    rowd("Throw", "ii", {0}),            // 90
    row("ReThrow", ""),
    row("SelectList", "iiii"),
    row("SetColour", "iiiii"),
    row("NewM", "ii"),
    row("Bounds", "iii"),                // 95
    rowd("RealF", "iii", {1}),
    row("RealVal", "i"),
    row("Fabs", "i"),
    row("Ffloor", "i"),
    row("Fceil", "i"),                   // 100
    row("Fsin", "i"),
    row("Fcos", "i"),
    row("Ftan", "i"),
    row("Fexp", "i"),
    row("Flog", "i"),                    // 105
    row("Fpow", "ii"),
    row("Fsqrt", "i"),
    row("Flog10", "i"),
    row("FastDispose", "ii"),
    row("FastNew", "i"),                 // 110
    row("Min", "ii"),
    row("Max", "ii"),
    rowd("OstrCmp", "iii", {-1}),
    rowd("AstrCopy", "iii", {-1}),
    row("#Cell_removed", "i"),           // 115
    row("#FreeCells", ""),
    row("#SetChunkSize", "i"),
    row("#Car", "i"),
    row("#Cdr", "i"),
    row("#Cons", "i"),                   // 120
    row("FastDisposeList", "i"),
    row("Fatan", "i"),
    row("Fsincos", "ii"),
    row("Fsinh", "i"),
    row("Fcosh", "i"),                   // 125
    row("Ftanh", "i"),
    row("Ftieee", "i"),
    row("Ffieee", "i"),
    row("Fasin", "i"),
    row("Facos", "i"),                   // 130
    row("ObjName", "i"),
    row("ObjSize", "i"),
    row("DebugF", "i", "i", F),
    row("Double", "i", "f"),
    row("PutDouble", "if", "f"),         // 135
    row("Ptr", "i"),
    row("PutPtr", "ii"),
    row("Byte", "i"),
    row("PutByte", "ii"),
    row("Word", "i"),                    // 140
    row("PutWord", "ii"),
    row("Float", "i", "f"),
    row("PutFloat", "if", "f"),
    row("Real", "i", "f"),
    row("PutReal", "if", "f"),           // 145
    row("NewList", "i"),
    rowd("String", "ii", {0}),
    rowd("List", "ii", {0}),
    rowd("DisposeLink", "ii", {0}),
    row("Wide", "i", "w"),               // 150
    row("PutWide", "iw"),
    row("UlongToWide", "i", "w"),
};
// The count catches a lost or an added row, but not two rows that changed places; the slot numbers
// beside every fifth row help to check that.
static_assert(std::size(m68kRows) == kM68kBuiltins);

// The slots are unrelated to those of m68kRows: New is slot 18 there and slot 2 here. Defaults can
// differ too, as Throw has one there and none here. A retired row may have a live successor
// further down: WriteF is retired at slot 23 and live at slot 99. Results may have two letters, as
// for Mod, or be nullptr for the "___" helpers.
const BuiltinRow ppcRows[] = {
    row("FastNew", "i"),                 // 0
    row("FastDispose", "ii"),
    row("New", "i"),
    row("NewR", "i"),
    row("Dispose", "i"),
    row("#StringF_OLD", "ii", "i", X),   // 5
    rowd("Raise", "i", {0}),
    row("Throw", "ii"),
    row("ReThrow", ""),
    rowd("StrCopy", "iii", {-1}),
    rowd("StrAdd", "iii", {-1}),         // 10
    rowd("StrCmp", "iii", {-1}),
    row("StrLen", "i"),
    row("TrimStr", "i"),
    rowd("AstrCopy", "iii", {-1}),
    row("RndQ", "i"),                    // 15
    row("#Bounds_OLD", "iii"),
    row("#Min_OLD", "ii"),
    row("#Max_OLD", "ii"),
    row("#Abs_OLD", "i"),
    row("#Sign_OLD", "i"),               // 20
    rowd("String", "ii", {0}),
    rowd("List", "ii", {0}),
    row("#WriteF_OLD", "i", "i", X),
    row("#PrintF_OLD", "i", "i", X),
    rowd("CleanUp", "i", {0}),           // 25
    row("FreeStack", ""),
    rowd("InStr", "iii", {0}),
    row("UpperStr", "i"),
    row("LowerStr", "i"),
    rowd("OpenW", "iiiiiiiiiii", {0, 1, 0, 0}),  // 30
    row("ReadStr", "ii"),
    row("CloseW", "i"),
    rowd("ListCopy", "iii", {-1}),
    rowd("ListAdd", "iii", {-1}),
    rowd("ListCmp", "iii", {-1}),        // 35
    row("Val", "ii", "ii", 0, {0}),
    row("CtrlC", ""),
    row("Mod", "ii", "ii"),
    row("Forward", "ii"),
    row("#___I2F", ""),                  // 40
    rowd("DisposeLink", "ii", {0}),
    row("FastDisposeList", "i"),
    row("KickVersion", "i"),
    row("RealVal", "i", "fi"),
    row("Inp", "i"),                     // 45
    row("Out", "ii"),
    row("ForAll", "iii"),
    row("Exists", "iii"),
    row("MapList", "iiii"),
    row("SelectList", "iiii"),           // 50
    row("#Fabs_OLD", "f", "f"),
    row("Ffloor", "f", "f"),
    row("Fceil", "f", "f"),
    row("Fsin", "f", "f"),
    row("Fcos", "f", "f"),               // 55
    row("Ftan", "f", "f"),
    row("Fexp", "f", "f"),
    row("Flog", "f", "f"),
    row("Fpow", "ff", "f"),
    row("Fsqrt", "f", "f"),              // 60
    row("Flog10", "f", "f"),
    row("Fatan", "f", "f"),
    row("Fsincos", "if", "f"),
    row("Fsinh", "f", "f"),
    row("Fcosh", "f", "f"),              // 65
    row("Ftanh", "f", "f"),
    row("Ftieee", "f"),
    row("Ffieee", "i", "f"),
    row("Fasin", "f", "f"),
    row("Facos", "f", "f"),              // 70
    row("LeftMouse", "i"),
    row("WaitLeftMouse", "i"),
    row("WaitIMessage", "i"),
    row("SetStdIn", "i"),
    row("SetStdOut", "i"),               // 75
    row("SetStdRast", "i"),
    row("#TextF_OLD", "iii", "i", X),
    rowd("RealF", "ifi", {1}),
    row("FileLength", "i"),
    row("MidStr", "iiii"),               // 80
    rowd("Plot", "iii", {1}),
    rowd("Line", "iiiii", {1}),
    row("Rnd", "i"),
    rowd("Box", "iiiii", {1}),
    row("RightStr", "iii"),              // 85
    row("SetChunkSize", "i"),
    row("SetColour", "iiiii"),
    rowd("OpenS", "iiiiii", {0}),
    row("CloseS", "i"),
    rowd("OstrCmp", "iii", {-1}),        // 90
    row("NewM", "ii"),
    row("#WtoD", "f", "f"),
    row("#DtoW", "f", "f"),
    row("#DebugF_OLD", "i", "i", X),
    row("Colour", "ii"),                 // 95
    row("#STR_FMT_OLD", "ii", "i", X),
    row("StringF", "ii", "i", F),
    row("PrintF", "i", "i", F),
    row("WriteF", "i", "i", F),
    row("TextF", "iii", "i", F),         // 100
    row("DebugF", "i", "i", F),
    row("___SHL64", "i", nullptr),
    row("___SHR64", "i", nullptr),
    row("___ASR64", "i", nullptr),
    row("___DIV64", "i", nullptr),       // 105
    row("Mod64", "ww", "ww"),
    row("#Abs64_OLD", "w", "w"),
    row("___F2D64", "i", nullptr),
    row("___D642F", "i", nullptr),
};
static_assert(std::size(ppcRows) == kPpcBuiltins);

// Letters other than f and w all give builtinInt, so "ifi" becomes 0, 1, 0.
int32_t kindOfLetter(char c) { return c == 'f' ? builtinFloat : c == 'w' ? builtinWide : builtinInt; }

// The kinds of a letter string, in memory that lives as long as the records.
std::span<const int32_t> kindList(const char* letters) {
  // The string must not be null, since its length is taken here; makeBuiltinTable tests the
  // results of PowerPC rows first. An empty string, as for the arguments of Mouse, gives an empty
  // span.
  size_t n = std::strlen(letters);
  int32_t* list = newTable<int32_t>(n);
  for (size_t i = 0; i < n; ++i) list[i] = kindOfLetter(letters[i]);
  return {list, n};
}

}  // namespace

std::span<const BuiltinRow> m68kBuiltinRows() { return m68kRows; }
std::span<const BuiltinRow> ppcBuiltinRows() { return ppcRows; }

std::vector<BuiltinFunction*> makeBuiltinTable(std::span<const BuiltinRow> rows, UnitCode unit, bool isPPC,
                                               bool bind) {
  size_t n = rows.size();
  // Widened before the multiplication, so that on a 64-bit host a large longword count does not
  // wrap at 32 bits. For the 153 rows of 68k the test below asks for 154 offsets, or 616 bytes;
  // the extra offset is the end of the last function.
  size_t codeBytes = size_t{unit.longs} * 4;
  // The entry table is n + 1 offsets at the start of the code.
  if (unit.code == nullptr || codeBytes < 4 * (n + 1)) reportInternalError(" builtin entry table");
  std::vector<BuiltinFunction*> table;
  table.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const BuiltinRow& r = rows[i];
    // Neighbouring offsets bound a function: 616 and 640 give 24 bytes from byte 616 of the code,
    // counted with the entry table included.
    uint32_t from = getBe32(unit.code + 4 * i);
    uint32_t to = getBe32(unit.code + 4 * (i + 1));
    // With from <= to the subtraction below cannot wrap, and with to <= codeBytes the range ends
    // inside the code. Equal offsets pass: the slot gets a record of size 0, which keeps the later
    // records at their slot numbers.
    if (from > to || to > codeBytes) reportInternalError(" builtin entry table");
    BuiltinFunction* f = newRecord<BuiltinFunction>();
    f->args = kindList(r.args);
    // Only defaultCount values are taken, since the array in the row always has four places:
    // StrCmp keeps {-1} without the three unused zeros.
    int32_t* defaults = newTable<int32_t>(static_cast<size_t>(r.defaultCount));
    std::memcpy(defaults, r.defaults, sizeof(int32_t) * static_cast<size_t>(r.defaultCount));
    f->defaults = {defaults, static_cast<size_t>(r.defaultCount)};
    if (isPPC) {
      f->hasResults = r.results != nullptr;
      if (r.results) f->results = kindList(r.results);
    } else {
      // Only the first letter counts, so a row used for 68k must not have null results.
      f->result68k = kindOfLetter(r.results[0]);
    }
    f->mode = r.mode;
    // This points into the unit and copies nothing, so the unit's bytes have to outlive the
    // record.
    f->code = unit.code + from;
    uint32_t size = to - from;
    // PowerPC instructions are four bytes long, so the size is brought up to whole ones: 10
    // becomes 12, and 12 stays 12.
    f->size = isPPC ? (size + 3) & ~3u : size;
    enterRoutine(f);
    HLN* node = getHLN(r.name);
    // Names such as FastNew are in both tables. Binding both would leave ident1 at the record made
    // last, so the callers pass true for one CPU only.
    if (bind) node->ident1 = f;
    f->name = node->name;
    table.push_back(f);
  }
  return table;
}

// The unit is scanned before the module test, so a malformed 68k unit is an internal error even
// when no table is made.
void build68kBuiltins() {
  UnitCode unit = scanRuntimeUnit(targetAmigaOS);
  // A PowerPC module never calls 68k run-time code.
  if (options.cpu == cpuPPC && options.moduleMode) return;
  codeState.m68kBuiltinTable = makeBuiltinTable(m68kRows, unit, false, options.cpu == cpu68k);
}

void buildPPCBuiltins() {
  // On PowerPC the inline built-ins come first; no name is in both sets. A
  // 68k module never calls PowerPC run-time code.
  if (options.cpu == cpuPPC) initInlineFuncsPpc();
  if (options.cpu != cpuPPC && options.moduleMode) return;
  // This has to precede the choice below, which sends every target but AmigaOS4 to the MorphOS
  // unit. The inline built-ins are already entered by then.
  if (options.target == targetNone) return;
  // AmigaOS programs may hold PowerPC modules: they get the MorphOS unit.
  UnitCode unit = scanRuntimeUnit(options.target == targetAmigaOS4 ? targetAmigaOS4 : targetMorphOS);
  // For a 68k program the records are made but not bound, so its names keep their 68k meaning.
  codeState.ppcBuiltinTable = makeBuiltinTable(ppcRows, unit, true, options.cpu == cpuPPC);
}

}  // namespace qel
