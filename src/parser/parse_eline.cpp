// The statement dispatcher: parseELine rewrites one tokenised statement in
// place, dispatching on its first item, and chains the statements that BUT
// joins under the same line item.
#include <string>

#include "lexer/lexer.h"
#include "support/estring.h"
#include "parser/parse_internal.h"
#include "parser/statements.h"
#include "platform/platform.h"
#include "support/exception_id.h"

namespace qel {

namespace {

// Parses a statement by handing a read position and a write position through one handler after
// another. Both start at the same item, and each handler returns how far it read and where its
// output ends. Declarations that produce no items return only the read position, which the
// dispatcher pairs with the unchanged write position. A label definition re-enters the dispatcher
// for the statement behind it, and the loop in parseStatementAt does the same after BUT. The
// errors rely on reportError not returning, so the switches have no break behind it.
Pos dispatchStatement(Item* in, Item* out);

// label ":" [statement]
Pos defineLabel(Item* in, Item* out) {
  HLN* name = itemHLN(*in);
  NamedLabel* label = newRecord<NamedLabel>();
  label->subKind = 0;
  label->name = name->name;
  label->exported = exportFlag() ? 1 : 0;
  // From here on the name has a meaning, so a second "name:" ends in the double declaration report
  // of parseIdentifierStatement. It is set before the rest of the line is parsed, so "a: a:" is
  // refused too.
  name->ident1 = label;
  enterNamedLabel(label);
  enterRoutine(label);
  writeRecordItem(out++, it_label, name);
  in += 2;
  if (in->code != it_end) return dispatchStatement(in, out);
  return {in, out};
}

// name "(" args ")" ["<=>" pattern]: a call as a statement
Pos callWithUnification(Pos call, Item* callItem) {
  // The unification gets the call's first output item, not the position behind the call; call.out
  // is dropped and the result of parseUnification replaces it.
  if (call.in->code == it_compare3) return parseUnification(call.in, callItem, 0);
  return call;
}

// An identifier at the start of a statement, by its value meaning.
Pos parseIdentifierStatement(Item* in, Item* out) {
  HLN* name = itemHLN(*in);
  IdentRecord* m = name->ident1;
  uint8_t next = in[1].code;
  // A name without a meaning is accepted in two forms: "name:" defines it, and "name(" calls it,
  // so a call may stand before the declaration.
  if (!m) {
    if (next == ':') return defineLabel(in, out);
    if (next == '(') return callWithUnification(parseProcfuncCall(in, out), out);
    reportError("unknown label", name->name);
  }
  if (m->kind == kindVariable) {
    switch (next) {
      case '(':
        return parseVarfuncCall(in, out);
      case ',':
        return parseMultipleAssign(in, out);
      case '.': case '[': case it_assign: case it_coloncolon:
      case it_plusplus: case it_minusminus: case it_opassign:
        return parseAssignment(in, out, 0, false);
      case '=':
        reportError("assignment spelled wrong ?");
      case it_compare3: {
        // The last argument is true only here, where the variable access is the left side of "<=>"
        // and not a statement of its own.
        Pos left = parseAssignment(in, out, 0, true);
        return parseUnification(left.in, out, 0);
      }
      default:
        reportError("variable syntax", name->name);
    }
  }
  switch (next) {
    case '(':
      return callWithUnification(parseProcfuncCall(in, out), out);
    case ':':
      reportError("double declaration of label", name->name);
    case '.': case '[': case it_coloncolon:
      return parseLabelAccess(in, out);
    default:
      reportError("label syntax", name->name);
  }
}

// MODULE 'name' {"," 'name'}
Item* parseMODULE(Item* in) {
  if (parseState.procList) reportError("scope", "MODULE");
  initTarget();  // the target and its code generator exist before a module is read
  // The step of one item skips the keyword on the first pass and the comma on later ones; skipLine
  // lets the list continue on the next line.
  do {
    in = skipLine(in + 1);
    if (in->code != it_string) reportError("string expected");
    if (!parserHooks.loadModule) notBuiltYet("parserHooks.loadModule");
    parserHooks.loadModule(stringOf(*in)->c_str());
    ++in;
  } while (in->code == ',');
  return in;
}

constexpr size_t kIncbinPathCapacity = 300;

// INCBIN 'file': the file's bytes at this place of the code
Pos parseINCBIN(Item* in, Item* out) {
  if (in[1].code != it_string) reportError("string expected");
  std::string file(stringOf(in[1])->view());
  std::string path;
  if (file.find(':') == std::string::npos) {
    // Relative to the directory of the source file.
    const std::string& src = names.sourceName;
    // "src/gfx/main.e" gives "src/gfx/" and "work:main.e" gives "work:". A source name without
    // either separator leaves the path empty, and the file name is used as written.
    size_t cut = src.find_last_of("/:");
    if (cut != std::string::npos) path = src.substr(0, cut + 1);
  }
  path += file;
  // Cutting the path would open another file than the one named.
  if (path.size() > kIncbinPathCapacity) reportError("INCBIN path longer than 300 characters");
  // Through the platform layer, so that assigns such as "qelmodules:"
  // name the same file here and when the code generator reads it.
  if (!isRegularFile(path)) Throw(makeId("OPEN"), path);
  int64_t size = fileLength(path);
  // The size is kept in 32 bits, so a larger file is refused before the casts below; a negative
  // length counts as a failure.
  if (size < 0 || size > INT32_MAX) Throw(makeId("EXAM"), path);
  parseState.incbinSize += static_cast<int32_t>(size);
  IncbinFile* f = newRecord<IncbinFile>();
  f->path = newTextString(path);
  f->size = static_cast<int32_t>(size);
  writeRecordItem(out, kw_INCBIN, f);
  // Two input items, keyword and string, become one item that holds the record.
  return {in + 2, out + 1};
}

// mnemonic operands: handed to the inline assembler of the CPU
Pos parseAsmStatement(Item* in, Item* out) {
  // The output slot may be the mnemonic's own, so its sub code and value are taken in the same
  // step that overwrites it.
  writeItem(out, it_asm, in->sub, in->value);
  if (options.cpu == cpu68k) {
    if (!parserHooks.parseAsm68k) notBuiltYet("parserHooks.parseAsm68k");
    return parserHooks.parseAsm68k(in + 1, out + 1);
  }
  if (options.cpu == cpuPPC) {
    if (!parserHooks.parseAsmPPC) notBuiltYet("parserHooks.parseAsmPPC");
    return parserHooks.parseAsmPPC(in + 1, out + 1);
  }
  reportInternalError("parseELine/parse asm cpu");
}

Pos dispatchStatement(Item* in, Item* out) {
  // The flag is read anew for each statement of a BUT chain; parseStatementAt clears exportLine
  // only behind the last one.
  bool exported = exportFlag();
  switch (in->code) {
    case '.': return parseLocalLabelDefinition(in, out);
    case '[': return parseListUnificationStatement(in, out);
    case it_label:
      // Inside an open object a leading name is a member, whatever meaning it has outside.
      if (parseState.currentObject) return parseMember(in, out);
      return parseIdentifierStatement(in, out);
    case it_asm: return parseAsmStatement(in, out);
    case it_intfunc: return parseIntfuncCall(in, out);
    case it_libfunc: return parseLibfuncCall(in, out);
    case kw_NEW: case kw_END: return parseNewEnd(in, out);
    case kw_OPT:
      // OPT has to come before the first procedure, LIBRARY and loaded module; parseMODULE has
      // already called initTarget by then.
      if (parseState.procList || options.libraryMode || !moduleState.moduleList.empty()) {
        reportError("scope", "OPT");
      }
      return {parseOPT(in), out};
    case kw_MODULE: return {parseMODULE(in), out};
    case kw_OBJECT: return {parseOBJECT(in, exported), out};
    case kw_ENDOBJECT: return {parseENDOBJECT(in), out};
    case kw_CONST: case kw_SET: case kw_ENUM: return {parseCONST(in, exported), out};
    case kw_PROC: return parsePROC(in, out, exported);
    case kw_ENDPROC: case kw_RETURN: return parseReturn(in, out);
    case kw_DEF: return {parseDEF(in, exported), out};
    case kw_SUPER: return parseSuperStatement(in, out);
    case kw_FOR: return parseFor(in, out);
    case kw_ENDFOR: case kw_ENDLOOP: case kw_ENDWHILE: return parseEndLoop(in, out);
    case kw_LOOP: return parseLoop(in, out);
    case kw_WHILE: case kw_WHILEN: return parseWhile(in, out);
    case kw_REPEAT: return parseRepeat(in, out);
    case kw_UNTIL: case kw_UNTILN: return parseUntil(in, out);
    case kw_JUMP: return parseJump(in, out);
    case kw_IF: case kw_IFN: return parseIf(in, out);
    case kw_ELSE: case kw_DEFAULT: case kw_ENDIF: return parseBlockKeyword(in, out);
    case kw_ELSEIF: case kw_ELSEIFN: return parseElseIf(in, out);
    case kw_SELECT: return parseSelect(in, out);
    case kw_CASE: return parseCase(in, out);
    case kw_ENDSELECT: return parseEndSelect(in, out);
    case kw_CHAR: case kw_BYTE: case kw_INT: case kw_WORD: case kw_LONG: case kw_PTR:
    case kw_ULONG: case kw_DOUBLE: case kw_REAL: case kw_FLOAT: case kw_WIDE:
      return parseInlineData(in, out);
    case kw_EXCEPT: return parseExcept(in, out);
    case kw_EXIT: case kw_EXITN: return parseExit(in, out);
    case kw_RAISE: return {parseRAISE(in), out};
    case kw_LIBRARY: return {parseLIBRARY(in), out};
    case kw_INCBIN: return parseINCBIN(in, out);
    case kw_INC: case kw_DEC: return parseIncDec(in, out);
    case kw_VOID: return parseVoid(in, out);
    case kw_LINKOBJECT: return {parseLINKOBJECT(in + 1), out};
    case kw_STATIC: return parseSTATIC(in, out, exported);
    default: reportError("statement does not compute");
  }
}

}  // namespace

Pos parseCallStatement(Item* in, Item* out) { return dispatchStatement(in, out); }
// Skips the dispatcher, so the item at in must be a name: its HLN is read without a check.
Pos parseVariableStatement(Item* in, Item* out) { return parseIdentifierStatement(in, out); }

// statement := line-item simple {BUT simple} end-item
Item* parseStatementAt(Item* first) {
  if (first->code != it_line) reportInternalError("parseELine(), didnt start with newline");
  parserLocal = ParserLocal{};
  setLine(static_cast<int32_t>(first->value));
  // Only the end of the statement is looked for; its items stay as they are. The export flag is
  // still cleared, or it would carry over to the next statement.
  if (parserHooks.framingOnly) {
    Item* end = first + 1;
    while (end->code != it_end) ++end;
    lexState.exportLine = false;
    return end;
  }
  Item* in = first + 1;
  // Input and output share the buffer, so a handler must read an item before its slot is written,
  // and output must not overtake unread input.
  Item* out = first + 1;
  for (;;) {
    Pos p = dispatchStatement(in, out);
    in = p.in;
    out = p.out;
    if (in->code == kw_BUT) {
      writeItem(out++, kw_BUT);
      ++in;
      // A statement continued on a new line behind BUT keeps its line item in the output, and
      // reports name the new line.
      if (in->code == it_line) {
        setLine(static_cast<int32_t>(in->value));
        *out++ = *in++;
      }
      continue;
    }
    if (in->code != it_end) reportError("unexpected characters following statement");
    break;
  }
  lexState.exportLine = false;
  writeItem(out, it_end);  // the tokeniser puts the next line item here
  return out;
}

size_t parseELine() {
  Item* end = parseStatementAt(lexState.itemPtr);
  // The result is the index of the end item. With the line item at index 0, "MODULE 'a'" shrinks
  // from four items to line and end, which gives 1.
  return static_cast<size_t>(end - lexState.itemBuf);
}

}  // namespace qel
