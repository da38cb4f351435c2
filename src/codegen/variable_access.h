// What the compilers of variable expressions share: the access context
// that doVarexp hands down a chain of members and indexes, the check of a
// chain before any code is emitted, and the register kind of a value type.
#pragma once
#include <cstdint>

#include "parser/records.h"

namespace qel {

// The `context` argument of dvs_member, dvs_index and doOpAssign points to
// one of these, living in doVarexp's frame for one chain.
struct AccessContext {
  intptr_t keyword;  // 0, kw_NEW, kw_END or kw_SUPER
  int32_t valueo;    // the operand that holds the value to assign (0 none)
  intptr_t valued;
  intptr_t stmt;     // -1 when the value of the expression is not used
  intptr_t op;       // 0, it_assign or the operator of a compound assignment
};

inline AccessContext* accessContext(intptr_t context) { return reinterpret_cast<AccessContext*>(context); }

// kindFREG for an 8-byte float type, kindD64 for any other 8-byte type,
// else kindDREG.
int32_t regKindOfType(const TypeDesc* type);

// Checks the postfix chain at items (the variable's type first) and
// returns the register kind of what it accesses, or 0 (a method call, END
// through an index). Rewrites each "." identifier into "." it_member, so a
// second pass over the chain finds the member directly. name is the
// variable's name for messages.
int32_t preDeref(TypeDesc* type, Item* items, int32_t keyword, int32_t op, const char* name);

}  // namespace qel
