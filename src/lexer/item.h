// Items: the token and intermediate-code record that the tokeniser writes
// and every later phase reads, and the item codes. Punctuation and operator
// characters are their own ASCII codes; keywords and the multi-character
// operators have codes from 0x9b on (and `Not` the code of "~"); the codes
// of identifiers and of the resolved constructs are ItemCode.
#pragma once
#include <cstdint>
#include <climits>

namespace qel {

[[noreturn]] void itemValueTooWide();

// The 32-bit value of an item: a number, line, float bits, or a reference to
// a record. Records live in the compile region below 2 GB (see
// support/compile_region.h), so a reference is a non-negative 32-bit number
// and reads back as the same pointer. A value that fits neither a signed
// nor an unsigned 32-bit number is refused as an internal error; an
// unsigned one reads back sign-extended, as a LONG would.
class ItemValue {
 public:
  ItemValue() = default;
  constexpr ItemValue(intptr_t v) : v_(narrow(v)) {}
  constexpr operator intptr_t() const { return v_; }
  constexpr ItemValue& operator+=(intptr_t d) { return *this = intptr_t{v_} + d; }
  constexpr ItemValue& operator-=(intptr_t d) { return *this = intptr_t{v_} - d; }

 private:
  static constexpr int32_t narrow(intptr_t v) {
    if (v < INT32_MIN || v > static_cast<intptr_t>(UINT32_MAX)) itemValueTooWide();
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  int32_t v_;
};

// The token and intermediate-code record. On file and in every size the
// compiler derives (buffer statistics, code-buffer estimate, the 10,000-byte
// reserve) an item is 10 bytes: code, sub, 32-bit value, 32-bit value2. In
// memory it is 8 bytes: value2 is used by INCBIN alone, whose item refers to
// an IncbinFile record that holds it. Size arithmetic therefore always uses
// item counts times kItemSize, never sizeof(Item).
struct Item {
  Item() = default;
  constexpr Item(uint8_t code_, uint8_t sub_ = 0, intptr_t value_ = 0) : code(code_), sub(sub_), value(value_) {}
  uint8_t code;
  uint8_t sub;
  ItemValue value;
};
static_assert(sizeof(Item) == 8);
constexpr int32_t kItemSize = 10;

// Item codes that every phase names.
enum ItemCode : uint8_t {
  it_end = 0x00,
  it_line = 0x0a,
  it_label = 0x80,
  IT_VALUE = 0x81,
  it_string = 0x82,
  it_register = 0x83,
  it_asm = 0x84,
  it_intfunc = 0x85,
  it_libfunc = 0x86,
  it_procfunc = 0x87,
  it_immlist = 0x88,
  it_varexp = 0x89,
  it_exprlist = 0x8a,
  it_substat = 0x8b,
  it_proc = 0x8c,
  it_varfunc = 0x8d,
  it_object = 0x8e,
  it_var = 0x8f,
  it_ifexp = 0x90,
  it_unify = 0x91,
  it_newlist = 0x93,
  it_multiassign = 0x95,
  it_labeladdr = 0x96,
  it_varaddr = 0x97,
  it_member = 0x98,
  it_labelobj = 0x99,
  it_opassign = 0xd9,
};

// The record an item's value refers to.
template <typename T>
T* itemRecord(const Item& item) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(item.value));
}
template <typename T>
void setItemRecord(Item& item, T* record) {
  item.value = reinterpret_cast<intptr_t>(record);
}

// The multi-character operators (`it_opassign` is an ItemCode).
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
