// The item codes the tokeniser writes besides those of parser/records.h.
// Punctuation and operator characters are their own ASCII codes; keywords
// and the multi-character operators have codes from 0x9b on (and `Not` the
// code of "~").
#pragma once
#include <cstdint>

#include "parser/records.h"

namespace qel {

// The multi-character operators (the identifier and resolved codes, and
// `it_opassign`, are ItemCode in parser/records.h).
enum operatorCode : uint8_t {
  it_compare3 = 0xd1,    // "<=>"
  it_assign = 0xd2,      // ":="
  it_notequal = 0xd3,    // "<>"
  it_greaterEq = 0xd4,   // ">="
  it_lessEq = 0xd5,      // "<="
  it_coloncolon = 0xd6,  // "::"
  it_plusplus = 0xd7,    // "++"
  it_minusminus = 0xd8,  // "--"
  // 0xd9 it_opassign: an operator followed by "="; value = the operator's code
  it_shl = 0xda,         // "<<" and SHL
  it_shr = 0xdb,         // SHR (logical)
  it_asr = 0xf8,         // ">>" (arithmetic)
};

// Keyword codes (the keyword table holds the names).
enum keywordCode : uint8_t {
  kw_Not = 0x7e,
  kw_NEW = 0x9b, kw_END, kw_AND, kw_OR, kw_BUT, kw_OPT, kw_MODULE, kw_OBJECT,
  kw_ENDOBJECT, kw_CONST, kw_SET, kw_ENUM, kw_PROC, kw_ENDPROC, kw_IS, kw_DEF,
  kw_SUPER, kw_FOR, kw_STEP, kw_ENDFOR, kw_LOOP, kw_ENDLOOP, kw_WHILE, kw_ENDWHILE,
  kw_REPEAT, kw_UNTIL, kw_JUMP, kw_REG, kw_IF, kw_THEN, kw_ELSE, kw_ELSEIF,
  kw_ENDIF, kw_SELECT, kw_CASE, kw_DEFAULT, kw_ENDSELECT, kw_CHAR, kw_INT, kw_LONG,
  kw_STRING, kw_LIST, kw_ARRAY, kw_PTR, kw_TO, kw_DO, kw_OF, kw_EXPORT,
  kw_SIZEOF, kw_RETURN, kw_EXCEPT, kw_HANDLE, kw_EXIT, kw_RAISE,  // ... 0xd0
  kw_SHL = 0xda, kw_SHR,
  kw_NOP = 0xdc, kw_LIBRARY, kw_INCBIN, kw_INC, kw_DEC, kw_DOUBLE, kw_QUAD, kw_VECTOR,
  kw_CLASS, kw_VOID, kw_BYTE, kw_WORD, kw_FLOAT, kw_REAL, kw_WIDE, kw_ULONG,
  kw_OFFSETOF, kw_UWIDE, kw_USES, kw_LINKOBJECT, kw_AS, kw_STATIC, kw_IFN, kw_ELSEIFN,
  kw_WHILEN, kw_UNTILN, kw_EXITN, kw_XOR,  // ... 0xf7
  kw_Abs = 0xf9,
};
static_assert(kw_RAISE == 0xd0 && kw_XOR == 0xf7 && kw_STATIC == 0xf1);

}  // namespace qel
