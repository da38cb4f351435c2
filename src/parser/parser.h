// The parser: parseELine rewrites each tokenised statement in place into the
// resolved item stream and carries out declarations at once.
//
// Its central records are the declaration records of records.h: every
// declaration becomes a record hung at its name's HLN (support/ident_table.h)
// and linked into the global lists of ParseState (support/state.h); items
// (`Item`, lexer/item.h) point to them, to item runs and to call blocks.
//
// Reading and writing share the item buffer: a handler is given the input
// position (the token it starts at) and the output position, never writes
// more items than it consumed, and returns both positions. Every expression
// construct becomes exactly one item; constructs of several items live in
// exactly sized heap blocks that end in an end item (ItemRun, CallBlock,
// VarExpBlock). Expressions have no precedence: operands and operators stay
// in source order.
//
// Exports:
//   records.h     the records, ItemRun, CallBlock, VarExpBlock,
//                 newRecord<T>(), newTable<T>(n), findMember, findMethod
//                 (Item and the item codes are lexer/item.h, Label and
//                 LabelRef codegen/label.h)
//   parse_eline   parseELine, parseStatementAt (the dispatcher)
//   expression    parseExpression, parseUnary, parseFactor, parseLabelAccess
//   calls         parseProcfuncCall, parseIntfuncCall, parseLibfuncCall,
//                 parseVarfuncCall, enterCallArgs, leaveCallArgs
//   const_fold    foldConstant, evalConstExpr, readConstOperand, shrUnsigned
//   types         parseVarType, valueTypeOf, valueDescOf, parseValueList
//   def           parseDEF, countVarUse
//   proc          parsePROC, closeProcScope, parseReturnTypes, parseRAISE
//   assignment    parseAssignment
//   method_tables buildMethodTables
//   module_methods inheritModuleMethods, fillModuleMethodSlots
//   resolved_dump resolvedText (items with the records they point to)
//   parserHooks   the calls into parts of the compiler built elsewhere
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/records.h"

namespace qel {

// Input and output positions of a handler.
struct Pos {
  Item* in;
  Item* out;
};
// The same with the expression mode behind the operand (0 integer, 1 float,
// 2 64-bit integer).
struct ExprPos {
  Item* in;
  Item* out;
  int32_t mode;
};

// ---- Calls out ---------------------------------------------------------------

// Services of other parts of the compiler that the parser calls. Each is
// set by the part that provides it (module loader, back ends); while one is
// missing the statement that needs it stops in notBuiltYet, except
// abiArgs/abiReturns, which leave the records as the parser filled them.
struct ParserHooks {
  // Statements pass through with their framing checked and their items
  // unchanged: for tests and tools that look at the tokeniser alone.
  bool framingOnly = false;
  void (*loadModule)(const char* name) = nullptr;
  // codegen.abiArgs(args, count, flags) and codegen.abiReturns(mret).
  void (*abiArgs)(Variable** args, int32_t count, uint32_t flags) = nullptr;
  void (*abiReturns)(mret* returns) = nullptr;
  // The operand parsers of the inline assemblers: given the tokens behind
  // the mnemonic and the output position, they return both.
  Pos (*parseAsm68k)(Item* in, Item* out) = nullptr;
  Pos (*parseAsmPPC)(Item* in, Item* out) = nullptr;
};
extern ParserHooks parserHooks;

// ---- The dispatcher ------------------------------------------------------------

// Parses the statement that opens at lexState.itemPtr with its line item
// and ends with an end item; returns the item index (from itemBuf) behind
// the rewritten statement, where the tokeniser writes the next line item.
size_t parseELine();
// The same on a statement at `first`; returns the position behind it.
Item* parseStatementAt(Item* first);

// ---- Expressions -------------------------------------------------------------------

Pos parseExpression(Item* tokens, Item* out);
ExprPos parseUnary(Item* tokens, Item* out, int32_t mode);
Pos parseFactor(Item* tokens, Item* out);
Pos parseLabelAccess(Item* tokens, Item* out);

// ---- Calls ---------------------------------------------------------------------------

Pos parseProcfuncCall(Item* tokens, Item* out);
Pos parseIntfuncCall(Item* tokens, Item* out);
Pos parseLibfuncCall(Item* tokens, Item* out);
Pos parseVarfuncCall(Item* tokens, Item* out);
void enterCallArgs();
void leaveCallArgs(int32_t count);

// ---- Constants -----------------------------------------------------------------------

struct ConstResult {
  Item* next;     // token behind the constant; null when it was not constant
  int32_t value;  // the 32-bit value (single-float bits in float mode)
  int32_t mode;   // 0 integer, 1 float
};
ConstResult readConstOperand(Item* tokens, int32_t floatMode, bool strict);
ExprPos foldConstant(Item* tokens, Item* out);
ConstResult evalConstExpr(Item* tokens);
uint32_t shrUnsigned(uint32_t value, int32_t count);
// One operator of the constant folder applied to two values in a mode.
int32_t applyConstOperator(uint8_t op, int32_t left, int32_t right, int32_t mode);

// ---- Types ----------------------------------------------------------------------------

struct VarTypeResult {
  Item* next;
  HLN* objectName;  // the object type's name, or null
  int32_t regMark;  // -1 ":" REG type, 1 "[n]:" REG, else 0
};
// tokens at the declared name; var null for a member.
VarTypeResult parseVarType(Item* tokens, TypeDesc* type, Variable* var);
int32_t valueTypeOf(uint8_t keyword);
void valueDescOf(uint8_t keyword, TypeDesc* type);
struct ValueListResult {
  Item* in;
  Item* out;
  int32_t count;
};
ValueListResult parseValueList(Item* tokens, Item* out);

// ---- Declarations -------------------------------------------------------------------

Item* parseDEF(Item* in, bool exported);
void countVarUse(Variable* var, bool isWrite);
Pos parsePROC(Item* in, Item* out, bool exported);
void closeProcScope(Procedure* proc);
Item* parseReturnTypes(Item* in, Variable* var);
Item* parseRAISE(Item* in);

// ---- Variables ------------------------------------------------------------------------

// mode 0, kw_NEW, kw_END or kw_SUPER.
Pos parseAssignment(Item* tokens, Item* out, uint8_t mode, bool inExpression);

// Immediate lists, unifications, IF expressions and substatements
// (immediate_lists, unification, substatements).
Pos parseImmediateList(Item* tokens, Item* out, uint8_t mode);
Pos parseUnification(Item* tokens, Item* left, uint8_t flag);
Pos parseIfExpression(Item* tokens, Item* out);
Pos parseSubStatement(Item* tokens, Item* out);

// ---- Objects ----------------------------------------------------------------------------

// After the whole source is parsed: every object's method table, its
// parent's slots first, and the pointer members that named an object
// declared further down.
void buildMethodTables();
// For a program, once the modules are linked: the inherited method
// positions of the modules' objects, then their run-time method tables.
void inheritModuleMethods();
void fillModuleMethodSlots();

// ---- Reports ----------------------------------------------------------------------------

// Collects unused routines, labels, locals and globals for the
// unreferenced report (nothing with NOWARN).
void collectUnreferenced();

// ---- Dumps -------------------------------------------------------------------------------

// The resolved items from first up to (not including) end, one short form
// per item joined by blanks; records and blocks are shown with their
// contents ("procfunc:f(value:1,var:x)", "exprlist[var:a + var:b]").
std::string resolvedText(const Item* first, const Item* end);
// One item in that form.
std::string resolvedItemText(const Item& item);
// A heap run of items up to its end item, in that form.
std::string runText(const Item* run);

}  // namespace qel
