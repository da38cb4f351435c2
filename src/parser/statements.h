// The statement handlers the dispatcher routes to, one per statement. Each
// takes the input position at the statement's first item and, where it
// writes items, the output position; it returns the positions behind what
// it consumed and wrote. Declarations that write nothing return only the
// input position.
#pragma once
#include "parser/parser.h"

namespace qel {

// Control and simple statements (control.cpp).
Pos parseReturn(Item* in, Item* out);
Pos parseFor(Item* in, Item* out);
Pos parseEndLoop(Item* in, Item* out);
Pos parseLoop(Item* in, Item* out);
Pos parseWhile(Item* in, Item* out);
Pos parseRepeat(Item* in, Item* out);
Pos parseUntil(Item* in, Item* out);
Pos parseJump(Item* in, Item* out);
Pos parseIf(Item* in, Item* out);
Pos parseElseIf(Item* in, Item* out);
Pos parseBlockKeyword(Item* in, Item* out);
Pos parseSelect(Item* in, Item* out);
Pos parseCase(Item* in, Item* out);
Pos parseEndSelect(Item* in, Item* out);
Pos parseExcept(Item* in, Item* out);
Pos parseExit(Item* in, Item* out);
Pos parseIncDec(Item* in, Item* out);
Pos parseVoid(Item* in, Item* out);

// Declarations and statements of parse_opt, parse_const, parse_object,
// parse_library, parse_static, parse_linkobject, immediate_lists,
// multiple_assign, new_end_super and inline_data.
Item* parseOPT(Item* in);
Item* parseCONST(Item* in, bool exported);
Item* parseOBJECT(Item* in, bool exported);
Item* parseENDOBJECT(Item* in);
Pos parseMember(Item* in, Item* out);
Item* parseLIBRARY(Item* in);
Pos parseSTATIC(Item* in, Item* out, bool exported);
Item* parseLINKOBJECT(Item* in);
Pos parseLocalLabelDefinition(Item* in, Item* out);
Pos parseListUnificationStatement(Item* in, Item* out);
Pos parseMultipleAssign(Item* in, Item* out);
Pos parseNewEnd(Item* in, Item* out);
Pos parseSuperStatement(Item* in, Item* out);
Pos parseInlineData(Item* in, Item* out);

}  // namespace qel
