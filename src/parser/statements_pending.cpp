// Statements and operands the dispatcher and the expression parser already
// route, whose parsers are not built yet. Each stops the compile with a
// compile error that names what is missing; none of them pretends to work.
#include "parser/parse_internal.h"
#include "parser/statements.h"

namespace qel {

// OPT option {"," option}
Item* parseOPT(Item*) { notYetSupported("OPT"); }
// CONST name "=" constexp {"," ...} / SET name {"," name} / ENUM name ["=" c] {"," ...}
Item* parseCONST(Item* in, bool) {
  notYetSupported(in->code == kw_CONST ? "CONST" : in->code == kw_SET ? "SET" : "ENUM");
}
// OBJECT name [OF parent] ... ENDOBJECT
Item* parseOBJECT(Item*, bool) { notYetSupported("OBJECT"); }
// ENDOBJECT
Item* parseENDOBJECT(Item*) { notYetSupported("ENDOBJECT"); }
// member [":" type] {"," member}
Pos parseMember(Item*, Item*) { notYetSupported("OBJECT members"); }
// LIBRARY 'name', version, revision, 'idstring' [SYSV] IS entries
Item* parseLIBRARY(Item*) { notYetSupported("LIBRARY"); }
// STATIC name "=" values {"," ...}
Pos parseSTATIC(Item*, Item*, bool) { notYetSupported("STATIC"); }
// LINKOBJECT ['name'] / USES ...
Item* parseLINKOBJECT(Item*) { notYetSupported("LINKOBJECT"); }
// "." label ":" [statement]
Pos parseLocalLabelDefinition(Item*, Item*) { notYetSupported("local label"); }
// "[" list "]" "<=>" pattern
Pos parseListUnificationStatement(Item*, Item*) { notYetSupported("unification"); }
// var "," var {"," var} ":=" exp
Pos parseMultipleAssign(Item*, Item*) { notYetSupported("multiple assignment"); }
// NEW var {"," var} / END var {"," var}
Pos parseNewEnd(Item* in, Item*) { notYetSupported(in->code == kw_NEW ? "NEW" : "END"); }
// SUPER var "." method "(" args ")"
Pos parseSuperStatement(Item*, Item*) { notYetSupported("SUPER"); }
// CHAR|INT|LONG|... values: inline data
Pos parseInlineData(Item*, Item*) { notYetSupported("inline data"); }

// "[" elements "]" [":" type]
Pos parseImmediateList(Item*, Item*, uint8_t) { notYetSupported("immediate list"); }
// value "<=>" pattern
Pos parseUnification(Item*, Item*, uint8_t) { notYetSupported("unification"); }
// IF exp THEN exp ELSE exp (as an operand)
Pos parseIfExpression(Item*, Item*) { notYetSupported("IF expression"); }
// simple {BUT simple}: the body of a one-line control statement
Pos parseSubStatement(Item*, Item*) { notYetSupported("one-line statement body"); }

}  // namespace qel
