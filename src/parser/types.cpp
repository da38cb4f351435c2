// Types of declarations: what stands behind a declared name (an initial
// value, a function signature, ":" type or "[n]:" array), the register
// kinds and descriptions of type keywords, and value lists.
#include "parser/parse_internal.h"

namespace qel {

namespace {

// What elementOf returns: when ok is false the caller must report an error and not use the other
// fields.
struct ElementType {
  bool ok;
  uint8_t esize;
  uint16_t flags;
};

// The element reached through PTR TO t and ARRAY OF t.
ElementType elementOf(uint8_t code, bool afterPtr) {
  // A pointer as an element is as wide as a default variable, so its size follows the options and
  // is no constant.
  uint8_t dvs = static_cast<uint8_t>(options.defaultVarSize);
  switch (code) {
    case kw_LONG: return {true, 4, typeSigned};
    case kw_WIDE: return {true, 8, typeSigned};
    case kw_PTR: return {true, dvs, typeSigned};
    case kw_INT: return {true, 2, typeSigned};
    case kw_CHAR: return {true, 1, 0};
    case kw_WORD: return {true, 2, 0};
    case kw_BYTE: return {true, 1, typeSigned};
    case kw_DOUBLE: case kw_REAL: return {true, 8, typeFloat};
    case kw_FLOAT: return {true, 4, typeFloat};
    case kw_VECTOR: return {true, 16, typeVector};
    // Accepted as PTR TO UWIDE but refused as ARRAY OF UWIDE, where ok comes out false.
    case kw_UWIDE: return {afterPtr, 8, 0};
    default: return {false, 0, 0};
  }
}

// Overwrites these four fields and leaves the name and object pointers alone, so a later call in
// parseVarType replaces the defaults set by an earlier one.
void setType(TypeDesc* t, uint8_t size, uint8_t esize, int16_t count, uint16_t flags) {
  t->size = size;
  t->esize = esize;
  t->count = count;
  t->flags = flags;
}

}  // namespace

// decl := name ["=" constexp] ( "(" functype | ":" [REG] type
//                             | "[" constexp "]" ":" [REG] arraytype )
VarTypeResult parseVarType(Item* tokens, TypeDesc* type, Variable* var) {
  // A null var means that an object member is being declared. Members take their name in the type
  // itself and are refused initial values, function types, REG, STRING and LIST.
  HLN* name = itemHLN(*tokens);
  if (tokens->sub == 1) reportError("variable/member declaration lexical", name->name);
  if (var) {
    var->hln = name;
  } else {
    type->name = name->name;
  }
  ++tokens;
  // Defaults for the paths that return early, such as a member type left to the member parser.
  // Clearing both object pointers keeps a reused descriptor from carrying old ones.
  setType(type, 4, 1, 0, 0);
  type->object = nullptr;
  type->pendingObject = nullptr;
  VarTypeResult result{tokens, nullptr, 0};
  uint8_t dvs = static_cast<uint8_t>(options.defaultVarSize);

  // An initial value does not end the declaration: tokens moves behind the constant, and a type
  // may still follow, as in "x = 5 : LONG". A null next means that no constant was found.
  if (tokens->code == '=') {
    ConstResult c = evalConstExpr(tokens + 1);
    if (!c.next) reportError("constant expression expected");
    if (!var) reportError("init value not allowed for member", name->name);
    var->init = c.value;
    var->initKind = 7;
    tokens = c.next;
  }

  if (tokens->code == '(') {
    if (!var) reportError("member cannot be function", name->name);
    // The signature is consumed by parseReturnTypes, and the early return bypasses the size checks
    // at the end.
    result.next = parseReturnTypes(tokens, var);
    return result;
  }

  if (tokens->code == ':') {
    ++tokens;
    if (tokens->code == kw_REG) {
      if (!var) reportError("cannot put member in register", name->name);
      // regMark tells the caller which form carried REG: -1 for a plain type, 1 for an array, 0
      // for none.
      result.regMark = -1;
      ++tokens;
    }
    // LONG and WIDE get element size 1 as variables and 0 as members; the other scalar types use 0
    // for both.
    uint8_t elementSizeForPlain = var ? 1 : 0;
    switch (tokens->code) {
      // The one- and two-byte types are accepted for variables at this point and refused by the
      // check at the end, as they are valid only for members.
      case kw_CHAR: setType(type, 1, 0, 0, 0); break;
      case kw_BYTE: setType(type, 1, 0, 0, typeSigned); break;
      case kw_WORD: setType(type, 2, 0, 0, 0); break;
      case kw_INT: setType(type, 2, 0, 0, typeSigned); break;
      case kw_LONG: setType(type, 4, elementSizeForPlain, 0, typeSigned); break;
      case kw_WIDE: setType(type, 8, elementSizeForPlain, 0, typeSigned); break;
      case kw_FLOAT: setType(type, 4, 0, 0, typeFloat); break;
      case kw_DOUBLE: case kw_REAL: setType(type, 8, 0, 0, typeFloat); break;
      case kw_VECTOR:
        // A bare VECTOR keeps element size and count at 0. With OF, size times count fills the 16
        // bytes, for example 2 x 8 for INT.
        setType(type, 16, 0, 0, typeVector);
        if (tokens[1].code == kw_OF) {
          // Steps onto the element keyword, so that the shared increment behind the switch passes
          // it just as it passes a one-word type.
          tokens += 2;
          switch (tokens->code) {
            case kw_LONG: setType(type, 16, 4, 4, typeVector | typeSigned); break;
            case kw_FLOAT: setType(type, 16, 4, 4, typeVector | typeFloat); break;
            case kw_INT: setType(type, 16, 2, 8, typeVector | typeSigned); break;
            case kw_WORD: setType(type, 16, 2, 8, typeVector); break;
            case kw_CHAR: setType(type, 16, 1, 16, typeVector); break;
            case kw_BYTE: setType(type, 16, 1, 16, typeVector | typeSigned); break;
            default: reportError("variable/member declaration syntax", name->name);
          }
        }
        break;
      case kw_PTR: {
        if (tokens[1].code != kw_TO) reportError("\"TO\" expected");
        tokens += 2;
        if (tokens->code == it_label) {
          if (tokens->sub == 1) reportError("variable/member declaration lexical", itemName(*tokens));
          // Element size 0xff marks an object. The name is only handed back in objectName and not
          // looked up here; type->object stays null.
          setType(type, dvs, 0xff, 0, 0);
          result.objectName = itemHLN(*tokens);
          break;
        }
        ElementType e = elementOf(tokens->code, true);
        if (!e.ok) reportError("variable/member declaration syntax", name->name);
        // The size is that of the pointer, while esize and flags describe what it points to: PTR
        // TO INT gives esize 2 and signed.
        setType(type, dvs, e.esize, 0, e.flags);
        break;
      }
      case it_label:
        if (tokens->sub == 1) reportError("variable/member declaration lexical", itemName(*tokens));
        // An object held by value has size 0 at this stage; its count of 1 is what gets it past
        // the final check, which refuses size 0 with count 0.
        setType(type, 0, 0xff, 1, 0);
        result.objectName = itemHLN(*tokens);
        break;
      default:
        if (var || result.regMark) reportError("variable/member declaration syntax", name->name);
        // The position handed back is behind the ":", at the token that was not recognised.
        result.next = tokens;  // left to the member parser
        return result;
    }
    ++tokens;
  } else if (tokens->code == '[') {
    // Size 0 stands for an array; its extent lies in count and esize.
    type->size = 0;
    ConstResult c = evalConstExpr(tokens + 1);
    if (!c.next) reportError("constant expression expected");
    // A zero count is an error for a variable but allowed for a member.
    if (c.value < 0 || (c.value == 0 && var)) reportError("incorrect size of array", name->name);
    // Must come before the cast: count is an int16_t, and 32768 would turn into -32768.
    if (c.value > 32767) reportError("too large array", name->name);
    type->count = static_cast<int16_t>(c.value);
    tokens = c.next;
    if (tokens->code != ']') reportError("\"]\" expected");
    if (tokens[1].code != ':') reportError("\":\" expected");
    tokens += 2;
    if (tokens->code == kw_REG) {
      if (!var) reportError("cannot put member in register", name->name);
      result.regMark = 1;
      ++tokens;
    }
    if (tokens->code == kw_ARRAY) {
      // ARRAY without OF has unsigned one-byte elements, the same as ARRAY OF CHAR.
      type->esize = 1;
      type->flags = 0;
      if (tokens[1].code == kw_OF) {
        tokens += 2;
        if (tokens->code == it_label) {
          if (tokens->sub == 1) reportError("variable/member declaration lexical", itemName(*tokens));
          type->esize = 0xff;
          result.objectName = itemHLN(*tokens);
        } else {
          ElementType e = elementOf(tokens->code, false);
          if (!e.ok) reportError("variable/member declaration syntax", name->name);
          type->esize = e.esize;
          type->flags = e.flags;
        }
      }
    } else if (tokens->code == kw_STRING || tokens->code == kw_LIST) {
      if (!var) reportError("illegal type for member", name->name);
      // Tells a STRING or LIST apart from a plain array, since size, count and esize alone would
      // look the same.
      var->stringList = -1;
      type->esize = tokens->code == kw_STRING ? 1 : 4;
      type->flags = 0;
    } else {
      reportError("variable/member declaration syntax", name->name);
    }
    ++tokens;
  } else {
    // With no type given, both get the default variable size, but a variable has element size 1
    // and no flags, a member element size 0 and the signed flag.
    if (var) {
      setType(type, dvs, 1, 0, 0);
    } else {
      setType(type, dvs, 0, 0, typeSigned);
    }
  }
  if (var) {
    // Checks the finished type, so one test covers CHAR, BYTE, WORD and INT alike.
    if (type->size == 1 || type->size == 2) reportError("illegal size of variable", name->name);
    if (type->size == 0 && type->count == 0) reportError("illegal size of array", name->name);
  }
  result.next = tokens;
  return result;
}

// The two register kinds are read from codeState at the time of the call, so they are not
// constants that a caller could tabulate.
int32_t valueTypeOf(uint8_t keyword) {
  switch (keyword) {
    case kw_LONG: case kw_PTR: return codeState.kindDREG;
    case kw_DOUBLE: case kw_REAL: return codeState.kindFREG;
    case kw_WIDE: return 14;  // a register pair
    default: reportError("illegal value definition");
  }
}

// Accepts the same keywords as valueTypeOf, so a new one has to be added to both. Only size and
// flags are written; the other fields keep what they held.
void valueDescOf(uint8_t keyword, TypeDesc* type) {
  switch (keyword) {
    case kw_LONG: type->size = 4; type->flags = typeSigned; break;
    case kw_PTR: type->size = static_cast<uint8_t>(options.defaultVarSize); type->flags = typeSigned; break;
    case kw_DOUBLE: case kw_REAL: type->size = 8; type->flags = typeFloat; break;
    case kw_WIDE: type->size = 8; type->flags = typeSigned; break;
    default: reportError("illegal value definition");
  }
}

// values := [exp {"," exp}] [","]
ValueListResult parseValueList(Item* tokens, Item* out) {
  int32_t count = 0;
  // An empty list is valid and leaves the output position unchanged.
  if (tokens->code == it_end) return {tokens, out, 0};
  for (;;) {
    Pos p = parseExpression(tokens, out);
    tokens = p.in;
    // Each expression starts writing where the one before it stopped, so the values lie side by
    // side.
    out = p.out;
    ++count;
    // Whatever follows the last value is left unread for the caller to judge.
    if (tokens->code != ',') return {tokens, out, count};
    tokens = skipLine(tokens + 1);
    // A trailing comma is allowed at the end of the input: "a, b," returns a count of 2.
    if (tokens->code == it_end) return {tokens, out, count};
  }
}

}  // namespace qel
