// The 68k mnemonic table as data: each row names a mnemonic, its handler,
// condition, operand count and default size, and a grid of the sizes each
// operand-kind combination accepts. initAsm68k turns each grid into one
// tree per size and enters the mnemonics.
#include "m68k/asm_table.h"
#include "support/compile_region.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace qel {
namespace {

// Size masks of a grid cell.
constexpr uint8_t L = 1 << asmSizeL, W = 1 << asmSizeW, B = 1 << asmSizeB;
constexpr uint8_t LW = L | W, LWB = L | W | B, __ = 0;

// sizes[k1][k2]: the sizes that accept (k1, k2); one operand uses
// sizes[k1][0], no operand sizes[0][0].
struct AsmGrid68k {
  uint8_t sizes[kAsmOperandKinds68k][kAsmOperandKinds68k];
};

// One row of a grid: the first operand's kind, then the sizes by the
// second operand's kind, in kind order Dn An Ind Inc Dec Disp Var Idx Imm
// Label.
struct GridRow {
  AsmOperand68k first;
  uint8_t second[kAsmOperandKinds68k];
};

constexpr AsmGrid68k grid(std::initializer_list<GridRow> rows) {
  AsmGrid68k g{};
  for (const GridRow& r : rows)
    for (uint32_t k = 0; k < kAsmOperandKinds68k; ++k) g.sizes[r.first][k] = r.second[k];
  return g;
}

// One-operand grids: the sizes by the operand's kind.
constexpr AsmGrid68k grid1(std::initializer_list<std::pair<AsmOperand68k, uint8_t>> kinds) {
  AsmGrid68k g{};
  for (const auto& [kind, sizes] : kinds) g.sizes[kind][0] = sizes;
  return g;
}

constexpr AsmOperand68k Dn = asm68Dn, An = asm68An, Ind = asm68Ind, Inc = asm68Inc, Dec = asm68Dec, Disp = asm68Disp,
                        Var = asm68Var, Idx = asm68Idx, Imm = asm68Imm, Label = asm68Label;

// clang-format off
// ---- Data movement
constexpr AsmGrid68k moveGrid = grid({
    //         Dn   An   Ind  Inc  Dec  Disp Var  Idx
    {Dn,      {LWB, LW,  LWB, LWB, LWB, LWB, L,   LWB}},
    {An,      {L,   L,   L,   L,   L,   L,   L,   L}},
    {Ind,     {LWB, LW,  LWB, LWB, LWB, LWB, L,   LWB}},
    {Inc,     {LWB, LW,  LWB, LWB, LWB, LWB, L,   LWB}},
    {Dec,     {LWB, LW,  LWB, LWB, LWB, LWB, L,   LWB}},
    {Disp,    {LWB, LW,  LWB, LWB, LWB, LWB, L,   LWB}},
    {Var,     {L,   L,   LWB, L,   L,   LWB, L,   LWB}},
    {Idx,     {LWB, LW,  LWB, LWB, LWB, LWB, L,   LWB}},
    {Imm,     {LWB, LW,  LWB, LW,  LW,  LWB, L,   LWB}},
    {Label,   {L,   L,   L,   L,   L,   L,   L,   __}},
});
constexpr AsmGrid68k moveaGrid = grid({
    {Dn, {__, LW}}, {An, {__, LW}}, {Ind, {__, LW}}, {Inc, {__, LW}}, {Dec, {__, LW}},
    {Disp, {__, LW}}, {Var, {__, L}}, {Idx, {__, LW}}, {Imm, {__, LW}}, {Label, {__, L}},
});
constexpr AsmGrid68k moveqGrid = grid({{Imm, {L}}});
constexpr AsmGrid68k movemGrid = grid({
    //     Dn  An  Ind Inc Dec Disp Var Idx Imm
    {Ind, {__, __, __, __, __, __,  __, __, LW}},
    {Inc, {__, __, __, __, __, __,  __, __, LW}},
    {Imm, {__, __, LW, __, LW}},
});
constexpr AsmGrid68k leaGrid = grid({{Ind, {__, L}}, {Disp, {__, L}}, {Var, {__, L}}, {Label, {__, L}}});
constexpr AsmGrid68k peaGrid = grid1({{Ind, L}, {Disp, L}});
constexpr AsmGrid68k exgGrid = grid({{Dn, {L, L}}, {An, {__, L}}});
constexpr AsmGrid68k swapGrid = grid1({{Dn, W}});
constexpr AsmGrid68k linkGrid = grid({{An, {__, __, __, __, __, __, __, __, LW}}});
constexpr AsmGrid68k unlkGrid = grid1({{An, L}});
constexpr AsmGrid68k clrGrid = grid1({{Dn, LWB}, {An, LWB}, {Ind, LWB}, {Inc, LWB}, {Dec, LWB}, {Disp, LWB}, {Idx, LWB}});

// ---- Integer arithmetic and compares
//                                  Dn   An  Ind  Inc Dec Disp Var Idx
constexpr GridRow immediateRow = {Imm, {LWB, LW, LWB, LW, LW, LWB, L, LWB}};
constexpr AsmGrid68k addGrid = grid({
    {Dn,   {LWB, LW, LWB, LWB, LWB, LWB, L, LWB}},
    {An,   {LWB, LW}},
    {Ind,  {LWB, LW}},
    {Disp, {LWB, LW}},
    {Var,  {L,   L}},
    {Idx,  {LWB, LW}},
    immediateRow,
});
constexpr AsmGrid68k addiGrid = grid({immediateRow});
constexpr AsmGrid68k addaGrid = grid({
    {Dn, {__, LW}}, {An, {__, LW}}, {Ind, {__, LW}}, {Disp, {__, LW}}, {Var, {__, L}}, {Idx, {__, LW}}, {Imm, {__, LW}},
});
constexpr AsmGrid68k addqGrid = grid({{Imm, {LWB, LWB, LWB, LWB, LWB, LWB, L, LWB}}});
constexpr AsmGrid68k addxGrid = grid({{Dn, {LWB}}, {Dec, {__, __, __, __, LWB}}});
constexpr AsmGrid68k negGrid = grid1({{Dn, LWB}, {Ind, LWB}, {Inc, LWB}, {Dec, LWB}, {Disp, LWB}, {Idx, LWB}});
constexpr AsmGrid68k cmpGrid = grid({
    {Dn,   {LWB, L}},
    {An,   {LWB, LW}},
    {Ind,  {LWB, L}},
    {Inc,  {LWB, L}},
    {Dec,  {LWB, L}},
    {Disp, {LWB, L}},
    {Var,  {L,   L}},
    {Idx,  {LWB, L}},
    immediateRow,
});
constexpr AsmGrid68k cmpaGrid = grid({
    {Dn, {__, LW}}, {An, {__, LW}}, {Ind, {__, LW}}, {Inc, {__, LW}}, {Dec, {__, LW}},
    {Disp, {__, LW}}, {Idx, {__, LW}}, {Imm, {__, LW}},
});
constexpr AsmGrid68k cmpmGrid = grid({{Inc, {__, __, __, LWB}}});
constexpr AsmGrid68k tstGrid = grid1({{Dn, LWB}, {An, L}, {Ind, LWB}, {Inc, LW}, {Dec, LW}, {Disp, LWB}, {Var, L}, {Idx, LWB}});
// The #value in the second place is a register pair (long only).
constexpr AsmGrid68k mulDivGrid = grid({
    //      Dn  An  Ind Inc Dec Disp Var Idx Imm
    {Dn,   {LW, __, __, __, __, __,  __, __, L}},
    {Ind,  {LW, __, __, __, __, __,  __, __, L}},
    {Disp, {LW, __, __, __, __, __,  __, __, L}},
    {Imm,  {LW, __, __, __, __, __,  __, __, L}},
});
constexpr AsmGrid68k extGrid = grid1({{Dn, LW}});
constexpr AsmGrid68k extbGrid = grid1({{Dn, L}});

// ---- Logic, shifts and rotates
//                                      Dn   An  Ind  Inc Dec Disp Var Idx
constexpr GridRow logicImmediateRow = {Imm, {LWB, __, LWB, L, L, LWB, __, LWB}};
constexpr AsmGrid68k andGrid = grid({
    {Dn, {LWB}}, {Ind, {LWB}}, {Inc, {LWB}}, {Dec, {LWB}}, {Disp, {LWB}}, {Idx, {LWB}}, logicImmediateRow,
});
constexpr AsmGrid68k andiGrid = grid({logicImmediateRow});
constexpr AsmGrid68k eorGrid = grid({
    {Dn,  {LWB, __, LWB, LW, LW, LWB, __, LWB}},
    {Imm, {LWB, __, LWB, LW, LW, LWB, __, LWB}},
});
constexpr AsmGrid68k notGrid = grid1({{Dn, LWB}, {Ind, LWB}, {Inc, LW}, {Dec, LW}, {Disp, LWB}, {Idx, LWB}});
constexpr AsmGrid68k shiftGrid = grid({{Dn, {LWB}}, {Imm, {LWB}}});

// ---- Program control
constexpr AsmGrid68k bccGrid = grid1({{Label, W}});
constexpr AsmGrid68k bsrGrid = grid1({{Label, L}});
constexpr AsmGrid68k dbccGrid = grid({{Dn, {__, __, __, __, __, __, __, __, __, W}}});
constexpr AsmGrid68k sccGrid = grid1({{Dn, B}});
constexpr AsmGrid68k jumpGrid = grid1({{Ind, L}, {Disp, L}, {Idx, L}});
constexpr AsmGrid68k rtdGrid = grid1({{Imm, L}});
constexpr AsmGrid68k noOperandGrid = grid1({{Dn, L}});
// clang-format on

struct MnemonicRow {
  const char* name;
  AsmHandler68k handler;
  int8_t operandCount;
  AsmSize68k defaultSize;
  const AsmGrid68k* grid;
  int8_t condition = -1;
  const char* sharesTableOf = nullptr;  // BT and DBRA: the size table of BRA and DBF
};

using H = AsmHandler68k;

constexpr MnemonicRow rows[] = {
    // Data movement
    {"MOVE", H::Move, 2, asmSizeL, &moveGrid},
    {"MOVEA", H::Movea, 2, asmSizeL, &moveaGrid},
    {"MOVEQ", H::Moveq, 2, asmSizeL, &moveqGrid},
    {"MOVEM", H::Movem, 2, asmSizeL, &movemGrid},
    {"LEA", H::Lea, 2, asmSizeL, &leaGrid},
    {"PEA", H::Pea, 1, asmSizeL, &peaGrid},
    {"EXG", H::Exg, 2, asmSizeL, &exgGrid},
    {"SWAP", H::Swap, 1, asmSizeW, &swapGrid},
    {"LINK", H::Link, 2, asmSizeW, &linkGrid},
    {"UNLK", H::Unlk, 1, asmSizeL, &unlkGrid},
    {"CLR", H::Clr, 1, asmSizeL, &clrGrid},
    // Integer arithmetic and compares
    {"ADD", H::Add, 2, asmSizeL, &addGrid},
    {"SUB", H::Sub, 2, asmSizeL, &addGrid},
    {"ADDA", H::Adda, 2, asmSizeL, &addaGrid},
    {"SUBA", H::Suba, 2, asmSizeL, &addaGrid},
    {"ADDI", H::Addi, 2, asmSizeL, &addiGrid},
    {"SUBI", H::Subi, 2, asmSizeL, &addiGrid},
    {"ADDQ", H::Addq, 2, asmSizeL, &addqGrid},
    {"SUBQ", H::Subq, 2, asmSizeL, &addqGrid},
    {"ADDX", H::Addx, 2, asmSizeL, &addxGrid},
    {"SUBX", H::Subx, 2, asmSizeL, &addxGrid},
    {"NEG", H::Neg, 1, asmSizeL, &negGrid},
    {"NEGX", H::Negx, 1, asmSizeL, &negGrid},
    {"CMP", H::Cmp, 2, asmSizeL, &cmpGrid},
    {"CMPA", H::Cmpa, 2, asmSizeL, &cmpaGrid},
    {"CMPI", H::Cmpi, 2, asmSizeL, &addiGrid},
    {"CMPM", H::Cmpm, 2, asmSizeL, &cmpmGrid},
    {"TST", H::Tst, 1, asmSizeL, &tstGrid},
    {"MULS", H::Muls, 2, asmSizeW, &mulDivGrid},
    {"MULU", H::Mulu, 2, asmSizeW, &mulDivGrid},
    {"DIVS", H::Divs, 2, asmSizeW, &mulDivGrid},
    {"DIVU", H::Divu, 2, asmSizeW, &mulDivGrid},
    {"EXT", H::Ext, 1, asmSizeL, &extGrid},
    {"EXTB", H::Extb, 1, asmSizeL, &extbGrid},
    // Logic, shifts and rotates
    {"AND", H::And, 2, asmSizeL, &andGrid},
    {"OR", H::Or, 2, asmSizeL, &andGrid},
    {"EOR", H::Eor, 2, asmSizeL, &eorGrid},
    {"ANDI", H::Andi, 2, asmSizeL, &andiGrid},
    {"ORI", H::Ori, 2, asmSizeL, &andiGrid},
    {"EORI", H::Eori, 2, asmSizeL, &andiGrid},
    {"NOT", H::Not, 1, asmSizeL, &notGrid},
    {"ASL", H::Asl, 2, asmSizeL, &shiftGrid},
    {"ASR", H::Asr, 2, asmSizeL, &shiftGrid},
    {"LSL", H::Lsl, 2, asmSizeL, &shiftGrid},
    {"LSR", H::Lsr, 2, asmSizeL, &shiftGrid},
    {"ROL", H::Rol, 2, asmSizeL, &shiftGrid},
    {"ROR", H::Ror, 2, asmSizeL, &shiftGrid},
    {"ROXL", H::Roxl, 2, asmSizeL, &shiftGrid},
    {"ROXR", H::Roxr, 2, asmSizeL, &shiftGrid},
    // Branches: condition 0 is BRA, 1 (BF) stands where BSR's opcode is
    {"BRA", H::Bcc, 1, asmSizeW, &bccGrid, 0},
    {"BT", H::Bcc, 1, asmSizeW, &bccGrid, 0, "BRA"},
    {"BF", H::Bcc, 1, asmSizeW, &bccGrid, 1},
    {"BEQ", H::Bcc, 1, asmSizeW, &bccGrid, 7},
    {"BNE", H::Bcc, 1, asmSizeW, &bccGrid, 6},
    {"BLT", H::Bcc, 1, asmSizeW, &bccGrid, 13},
    {"BLE", H::Bcc, 1, asmSizeW, &bccGrid, 15},
    {"BGT", H::Bcc, 1, asmSizeW, &bccGrid, 14},
    {"BGE", H::Bcc, 1, asmSizeW, &bccGrid, 12},
    {"BHI", H::Bcc, 1, asmSizeW, &bccGrid, 2},
    {"BLS", H::Bcc, 1, asmSizeW, &bccGrid, 3},
    {"BCC", H::Bcc, 1, asmSizeW, &bccGrid, 4},
    {"BCS", H::Bcc, 1, asmSizeW, &bccGrid, 5},
    {"BVC", H::Bcc, 1, asmSizeW, &bccGrid, 8},
    {"BVS", H::Bcc, 1, asmSizeW, &bccGrid, 9},
    {"BPL", H::Bcc, 1, asmSizeW, &bccGrid, 10},
    {"BMI", H::Bcc, 1, asmSizeW, &bccGrid, 11},
    {"BSR", H::Bsr, 1, asmSizeL, &bsrGrid},
    // Decrement and branch
    {"DBF", H::Dbcc, 2, asmSizeW, &dbccGrid, 1},
    {"DBRA", H::Dbcc, 2, asmSizeW, &dbccGrid, 1, "DBF"},
    {"DBT", H::Dbcc, 2, asmSizeW, &dbccGrid, 0},
    {"DBHI", H::Dbcc, 2, asmSizeW, &dbccGrid, 2},
    {"DBLS", H::Dbcc, 2, asmSizeW, &dbccGrid, 3},
    {"DBCC", H::Dbcc, 2, asmSizeW, &dbccGrid, 4},
    {"DBCS", H::Dbcc, 2, asmSizeW, &dbccGrid, 5},
    {"DBNE", H::Dbcc, 2, asmSizeW, &dbccGrid, 6},
    {"DBEQ", H::Dbcc, 2, asmSizeW, &dbccGrid, 7},
    {"DBVC", H::Dbcc, 2, asmSizeW, &dbccGrid, 8},
    {"DBVS", H::Dbcc, 2, asmSizeW, &dbccGrid, 9},
    {"DBPL", H::Dbcc, 2, asmSizeW, &dbccGrid, 10},
    {"DBMI", H::Dbcc, 2, asmSizeW, &dbccGrid, 11},
    {"DBGE", H::Dbcc, 2, asmSizeW, &dbccGrid, 12},
    {"DBLT", H::Dbcc, 2, asmSizeW, &dbccGrid, 13},
    {"DBGT", H::Dbcc, 2, asmSizeW, &dbccGrid, 14},
    {"DBLE", H::Dbcc, 2, asmSizeW, &dbccGrid, 15},
    // Set on condition
    {"SF", H::Scc, 1, asmSizeB, &sccGrid, 1},
    {"ST", H::Scc, 1, asmSizeB, &sccGrid, 0},
    {"SHI", H::Scc, 1, asmSizeB, &sccGrid, 2},
    {"SLS", H::Scc, 1, asmSizeB, &sccGrid, 3},
    {"SCC", H::Scc, 1, asmSizeB, &sccGrid, 4},
    {"SCS", H::Scc, 1, asmSizeB, &sccGrid, 5},
    {"SNE", H::Scc, 1, asmSizeB, &sccGrid, 6},
    {"SEQ", H::Scc, 1, asmSizeB, &sccGrid, 7},
    {"SVC", H::Scc, 1, asmSizeB, &sccGrid, 8},
    {"SVS", H::Scc, 1, asmSizeB, &sccGrid, 9},
    {"SPL", H::Scc, 1, asmSizeB, &sccGrid, 10},
    {"SMI", H::Scc, 1, asmSizeB, &sccGrid, 11},
    {"SGE", H::Scc, 1, asmSizeB, &sccGrid, 12},
    {"SLT", H::Scc, 1, asmSizeB, &sccGrid, 13},
    {"SGT", H::Scc, 1, asmSizeB, &sccGrid, 14},
    {"SLE", H::Scc, 1, asmSizeB, &sccGrid, 15},
    // Jumps and returns
    {"JSR", H::Jsr, 1, asmSizeL, &jumpGrid},
    {"JMP", H::Jmp, 1, asmSizeL, &jumpGrid},
    {"RTD", H::Rtd, 1, asmSizeL, &rtdGrid},
    {"NOP", H::Nop, 0, asmSizeL, &noOperandGrid},
    {"RTS", H::Rts, 0, asmSizeL, &noOperandGrid},
    {"RTR", H::Rtr, 0, asmSizeL, &noOperandGrid},
    {"RTE", H::Rte, 0, asmSizeL, &noOperandGrid},
};
constexpr int kRows = static_cast<int>(std::size(rows));
static_assert(kRows == k68kMnemonicCount);

// The built table; filled in place by every initAsm68k, always with the
// same values.
// The entries lie in the compile region, since items refer to them.
struct Built {
  std::array<std::array<AsmTree68k, 3>, kRows> trees;
  std::array<AsmSizeTable, kRows> tables;
  std::array<AsmEntry68k, kRows>& entries = lastingInRegion<std::array<AsmEntry68k, kRows>>();
};
Built built{};

// The tree of one size; false when no cell accepts that size.
bool buildTree(const AsmGrid68k& g, int32_t operandCount, int size, AsmTree68k& tree) {
  tree = AsmTree68k{};
  uint8_t bit = static_cast<uint8_t>(1 << size);
  bool any = false;
  for (uint32_t k1 = 0; k1 < kAsmOperandKinds68k; ++k1) {
    for (uint32_t k2 = 0; k2 < kAsmOperandKinds68k; ++k2) {
      if ((g.sizes[k1][k2] & bit) == 0) continue;
      // One operand and none keep their cell in column 0.
      tree.cells[k1] |= static_cast<uint16_t>(operandCount == 2 ? 1u << k2 : 1u);
      any = true;
    }
  }
  return any;
}

int rowIndex(const char* name) {
  for (int i = 0; i < kRows; ++i)
    if (std::strcmp(rows[i].name, name) == 0) return i;
  return -1;
}

void buildTable() {
  for (int i = 0; i < kRows; ++i) {
    const MnemonicRow& r = rows[i];
    AsmSizeTable& t = built.tables[i];
    t = AsmSizeTable{};
    t.operandCount = r.operandCount;
    t.defaultSize = r.defaultSize;
    t.handler = r.handler;
    t.condition = r.condition;
    for (int size = asmSizeL; size <= asmSizeB; ++size)
      if (buildTree(*r.grid, r.operandCount, size, built.trees[i][size])) t.trees[size] = &built.trees[i][size];
  }
  for (int i = 0; i < kRows; ++i) {
    int shared = rows[i].sharesTableOf ? rowIndex(rows[i].sharesTableOf) : -1;
    if (shared < 0) shared = i;
    built.entries[i] = AsmEntry68k{{kindMnemonic}, rows[i].name, &built.tables[shared]};
  }
}

}  // namespace

std::span<AsmEntry68k> m68kMnemonics() { return built.entries; }

void initAsm68k() {
  buildTable();
  for (AsmEntry68k& e : built.entries) {
    HLN* node = getHLN(e.name);
    e.name = node->name;
    node->ident2 = &e;
  }
}

uint32_t reverseRegMask(uint32_t mask) {
  uint32_t result = 0;
  for (uint32_t i = 0; i < 16; ++i)
    if ((mask >> i & 1) != 0) result |= 1u << (15 - i);
  return result;
}

}  // namespace qel
