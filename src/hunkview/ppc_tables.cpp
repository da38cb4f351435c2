// The 220 mnemonics that the disassembler knows, by opcode group. Every
// instruction prints under its basic mnemonic; there are no simplified forms.
#include "ppc_tables.h"

namespace hunkview::ppc {

namespace {

using enum Form;
// Permits the point: `formatOp` adds "." only when a row has this flag and bit 0 of the word is
// set. Rows without it ignore that bit or use it for something else.
constexpr uint8_t Rc = takesRc;
// For rows that also read bit 10 as a suffix. `formatOp` tests that bit before bit 0, so an `add`
// with both set prints as "addo.".
constexpr uint8_t RcOe = takesRc | takesOe;

// Keyed by the top six bits of the word. `lookUp` sends 19, 30, 31, 58, 59, 62 and 63 to their own
// tables first, so a row with one of those codes here would never be found. Example: 0x38610008
// has 14 on top, then 3, 1 and the immediate 8, and prints "addi r3,r1,8". "addic.", "andi." and
// "andis." carry the point in their names and no flag, because bit 0 belongs to their immediate.
constexpr Op primaryRows[] = {
    {2, "tdi", ToASimm, 0},       {3, "twi", ToASimm, 0},       {7, "mulli", DASimm, 0},
    {8, "subfic", DASimm, 0},     {10, "cmpli", CrfASimm, 0},   {11, "cmpi", CrfASimm, 0},
    {12, "addic", DASimm, 0},     {13, "addic.", DASimm, 0},    {14, "addi", DASimm, 0},
    {15, "addis", DASimm, 0},     {16, "bc", BranchCond, takesLk | takesAa},
    {17, "sc", None, 0},          {18, "b", Branch, takesLk | takesAa},
    {20, "rlwimi", RotImm, Rc},   {21, "rlwinm", RotImm, Rc},   {23, "rlwnm", RotReg, Rc},
    {24, "ori", ASUimm, 0},       {25, "oris", ASUimm, 0},      {26, "xori", ASUimm, 0},
    {27, "xoris", ASUimm, 0},     {28, "andi.", ASUimm, 0},     {29, "andis.", ASUimm, 0},
    {32, "lwz", MemD, 0},         {33, "lwzu", MemD, 0},        {34, "lbz", MemD, 0},
    {35, "lbzu", MemD, 0},        {36, "stw", MemD, 0},         {37, "stwu", MemD, 0},
    {38, "stb", MemD, 0},         {39, "stbu", MemD, 0},        {40, "lhz", MemD, 0},
    {41, "lhzu", MemD, 0},        {42, "lha", MemD, 0},         {43, "lhau", MemD, 0},
    {44, "sth", MemD, 0},         {45, "sthu", MemD, 0},        {46, "lmw", MemD, 0},
    {47, "stmw", MemD, 0},        {48, "lfs", FMemD, 0},        {49, "lfsu", FMemD, 0},
    {50, "lfd", FMemD, 0},        {51, "lfdu", FMemD, 0},       {52, "stfs", FMemD, 0},
    {53, "stfsu", FMemD, 0},      {54, "stfd", FMemD, 0},       {55, "stfdu", FMemD, 0},
};

// Keyed by the ten bits 1 to 10. In 0x4e800020 they give 16, and the two fields above give 20 and
// 0, so the text is "bclr 20,0"; with bit 0 set it becomes "bclrl 20,0".
constexpr Op group19Rows[] = {
    {0, "mcrf", CrFields, 0},      {16, "bclr", BranchReg, takesLk}, {33, "crnor", CrBits, 0},
    {50, "rfi", None, 0},          {129, "crandc", CrBits, 0},       {150, "isync", None, 0},
    {193, "crxor", CrBits, 0},     {225, "crnand", CrBits, 0},       {257, "crand", CrBits, 0},
    {289, "creqv", CrBits, 0},     {417, "crorc", CrBits, 0},        {449, "cror", CrBits, 0},
    {528, "bcctr", BranchReg, takesLk},
};

// Codes of two widths share this table. 0 to 3 are the three bits 2 to 4, which leave out bit 1
// because it is the sixth shift bit; 8 and 9 are the four bits 1 to 4. They cannot collide:
// `lookUp` takes the four-bit code only when the upper three bits are at least 4, which makes it 8
// or more.
constexpr Op group30Rows[] = {
    {0, "rldicl", Rot64Imm, Rc}, {1, "rldicr", Rot64Imm, Rc}, {2, "rldic", Rot64Imm, Rc},
    {3, "rldimi", Rot64Imm, Rc}, {8, "rldcl", Rot64Reg, Rc},  {9, "rldcr", Rot64Reg, Rc},
};

// Keyed by nine bits, 1 to 9, so that bit 10 stays free for the "o" suffix: `add` with that bit
// set reads as 778 in ten bits but still as 266 here. This table is searched before `group31Rows`,
// so a row here hides any ten-bit row there with the same code or that code plus 512.
constexpr Op group31XoRows[] = {
    {8, "subfc", DAB, RcOe},   {10, "addc", DAB, RcOe},    {40, "subf", DAB, RcOe},
    {104, "neg", DA, RcOe},    {136, "subfe", DAB, RcOe},  {138, "adde", DAB, RcOe},
    {200, "subfze", DA, RcOe}, {202, "addze", DA, RcOe},   {232, "subfme", DA, RcOe},
    {233, "mulld", DAB, RcOe}, {234, "addme", DA, RcOe},   {235, "mullw", DAB, RcOe},
    {266, "add", DAB, RcOe},   {457, "divdu", DAB, RcOe},  {459, "divwu", DAB, RcOe},
    {489, "divd", DAB, RcOe},  {491, "divw", DAB, RcOe},
};

// sthx, lhax, lhaux, lwax and lwaux take the record point as the other
// arithmetic does; the listing shows what the word says.
constexpr Op group31Rows[] = {
    {0, "cmp", CrfAB, 0},         {4, "tw", ToAB, 0},           {9, "mulhdu", DAB, Rc},
    {11, "mulhwu", DAB, Rc},      {19, "mfcr", D, 0},           {20, "lwarx", DAB, 0},
    {21, "ldx", DAB, 0},          {23, "lwzx", DAB, 0},         {24, "slw", ASB, Rc},
    {26, "cntlzw", AS, Rc},       {27, "sld", ASB, Rc},         {28, "and", ASB, Rc},
    {32, "cmpl", CrfAB, 0},       {53, "ldux", DAB, 0},         {54, "dcbst", AB, 0},
    {55, "lwzux", DAB, 0},        {58, "cntlzd", AS, Rc},       {60, "andc", ASB, Rc},
    {68, "td", ToAB, 0},          {73, "mulhd", DAB, Rc},       {75, "mulhw", DAB, Rc},
    {83, "mfmsr", D, 0},          {84, "ldarx", DAB, 0},        {86, "dcbf", AB, 0},
    {87, "lbzx", DAB, 0},         {119, "lbzux", DAB, 0},       {124, "nor", ASB, Rc},
    {144, "mtcrf", CrmS, 0},      {146, "mtmsr", D, 0},         {149, "stdx", DAB, 0},
    {150, "stwcx.", DAB, 0},      {151, "stwx", DAB, 0},        {181, "stdux", DAB, 0},
    {183, "stwux", DAB, 0},       {210, "mtsr", SrS, 0},        {214, "stdcx.", DAB, 0},
    {215, "stbx", DAB, 0},        {242, "mtsrin", DB, 0},       {246, "dcbtst", AB, 0},
    {247, "stbux", DAB, 0},       {278, "dcbt", AB, 0},         {279, "lhzx", DAB, 0},
    {284, "eqv", ASB, Rc},        {306, "tlbie", B, 0},         {310, "eciwx", DAB, 0},
    {311, "lhzux", DAB, 0},       {316, "xor", ASB, Rc},        {339, "mfspr", DSpr, 0},
    {341, "lwax", DAB, Rc},       {343, "lhax", DAB, Rc},       {370, "tlbia", None, 0},
    {371, "mftb", DSpr, 0},       {373, "lwaux", DAB, Rc},      {375, "lhaux", DAB, Rc},
    {407, "sthx", DAB, Rc},       {412, "orc", ASB, Rc},        {434, "slbie", B, 0},
    {438, "ecowx", DAB, 0},       {439, "sthux", DAB, 0},       {444, "or", ASB, Rc},
    {467, "mtspr", SprS, 0},      {470, "dcbi", AB, 0},         {476, "nand", ASB, Rc},
    {498, "slbia", None, 0},      {512, "mcrxr", Crf, 0},       {533, "lswx", DAB, 0},
    {534, "lwbrx", DAB, 0},       {535, "lfsx", FMemX, 0},      {536, "srw", ASB, Rc},
    {539, "srd", ASB, Rc},        {566, "tlbsync", None, 0},    {567, "lfsux", FMemX, 0},
    {595, "mfsr", DSr, 0},        {597, "lswi", DANb, 0},       {598, "sync", None, 0},
    {599, "lfdx", FMemX, 0},      {631, "lfdux", FMemX, 0},     {659, "mfsrin", DB, 0},
    {661, "stswx", DAB, 0},       {662, "stwbrx", DAB, 0},      {663, "stfsx", FMemX, 0},
    {695, "stfsux", FMemX, 0},    {725, "stswi", DANb, 0},      {727, "stfdx", FMemX, 0},
    {759, "stfdux", FMemX, 0},    {790, "lhbrx", DAB, 0},       {792, "sraw", ASB, Rc},
    {794, "srad", ASB, Rc},       {824, "srawi", ASSh, Rc},     {826, "sradi", ASSh64, Rc},
    {827, "sradi", ASSh64, Rc},   {854, "eieio", None, 0},      {918, "sthbrx", DAB, 0},
    {922, "extsh", AS, Rc},       {954, "extsb", AS, Rc},       {982, "icbi", AB, 0},
    {983, "stfiwx", FMemX, 0},    {986, "extsw", AS, Rc},       {1014, "dcbz", AB, 0},
};

// Keyed by the two lowest bits, which `formatOp` masks out of the displacement: a low half of
// 0x0009 is `ldu` with displacement 8. The value 3 has no row and gives the marker.
constexpr Op group58Rows[] = {
    {0, "ld", MemDs, 0}, {1, "ldu", MemDs, 0}, {2, "lwa", MemDs, 0},
};

// Keyed by the five bits 1 to 5, since bits 6 to 10 can hold a register. The form decides which
// register fields are printed; the others are ignored.
constexpr Op group59Rows[] = {
    {18, "fdivs", FDAB, Rc},    {20, "fsubs", FDAB, Rc},     {21, "fadds", FDAB, Rc},
    {22, "fsqrts", FDB, Rc},    {24, "fres", FDB, Rc},       {25, "fmuls", FDAC, Rc},
    {28, "fmsubs", FDACB, Rc},  {29, "fmadds", FDACB, Rc},   {30, "fnmsubs", FDACB, Rc},
    {31, "fnmadds", FDACB, Rc},
};

constexpr Op group62Rows[] = {
    {0, "std", MemDs, 0}, {1, "stdu", MemDs, 0},
};

// Keyed by all ten bits and searched before `group63ARows`. No code here ends in five bits that
// match a row there (583 and 711 both end in 7), so the two tables do not compete; a new row that
// broke this would win over the five-bit one.
constexpr Op group63Rows[] = {
    {0, "fcmpu", CrfFAB, 0},  {12, "frsp", FDB, Rc},     {14, "fctiw", FDB, Rc},
    {15, "fctiwz", FDB, Rc},  {32, "fcmpo", CrfFAB, 0},  {38, "mtfsb1", CrbD, Rc},
    {40, "fneg", FDB, Rc},    {64, "mcrfs", CrFields, 0}, {70, "mtfsb0", CrbD, Rc},
    {72, "fmr", FDB, Rc},     {134, "mtfsfi", CrfImm, Rc}, {136, "fnabs", FDB, Rc},
    {264, "fabs", FDB, Rc},   {583, "mffs", FD, Rc},     {711, "mtfsf", FmB, Rc},
};

// Keyed by five bits, as the ten-bit code varies with the register in bits 6 to 10: `fmul` with f2
// there reads as 2 * 32 + 25 = 89, misses the table above and is found here as 25.
constexpr Op group63ARows[] = {
    {18, "fdiv", FDAB, Rc},   {20, "fsub", FDAB, Rc},    {21, "fadd", FDAB, Rc},
    {23, "fsel", FDACB, Rc},  {25, "fmul", FDAC, Rc},    {26, "frsqrte", FDB, Rc},
    {28, "fmsub", FDACB, Rc}, {29, "fmadd", FDACB, Rc},  {30, "fnmsub", FDACB, Rc},
    {31, "fnmadd", FDACB, Rc},
};

// sradi has two rows, one per value of its sixth shift bit.
static_assert(std::size(primaryRows) + std::size(group19Rows) + std::size(group30Rows) +
                  std::size(group31XoRows) + std::size(group31Rows) - 1 + std::size(group58Rows) +
                  std::size(group59Rows) + std::size(group62Rows) + std::size(group63Rows) +
                  std::size(group63ARows) ==
              220);

}  // namespace

// The spans take their lengths from the arrays, so a new row needs no other change than the total
// in the assertion above. The arrays live as long as the program, and so do the row pointers that
// `findOp` returns.
const std::span<const Op> primaryOps{primaryRows};
const std::span<const Op> group19Ops{group19Rows};
const std::span<const Op> group30MdOps{group30Rows};
const std::span<const Op> group31XoOps{group31XoRows};
const std::span<const Op> group31Ops{group31Rows};
const std::span<const Op> group58Ops{group58Rows};
const std::span<const Op> group59Ops{group59Rows};
const std::span<const Op> group62Ops{group62Rows};
const std::span<const Op> group63Ops{group63Rows};
const std::span<const Op> group63AOps{group63ARows};

// Linear search, so rows need not be sorted, but of two rows with one code only the first is ever
// found. The caller must cut `code` to the width the table is keyed by.
const Op* findOp(std::span<const Op> table, uint32_t code) {
  for (const Op& op : table)
    if (op.code == code) return &op;
  // For groups 31 and 63 a null from the first table only leads on to the second; otherwise the
  // group's marker becomes the text.
  return nullptr;
}

}  // namespace hunkview::ppc
