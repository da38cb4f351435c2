// The bodies of the PowerPC inline built-ins and their entry into the
// identifier table.
#include "ppc/inline_builtins.h"

#include <iterator>
#include <string_view>

#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "support/bigendian.h"
#include "support/ident_table.h"
#include "support/reports.h"

namespace qel {

namespace {

// ---- Memory access ---------------------------------------------------------

constexpr uint32_t kLoadByteUnsigned[] = {
    0x88630000,  // lbz r3,0(r3)
};
constexpr uint32_t kLoadByteSigned[] = {
    0x88630000,  // lbz r3,0(r3)
    0x7c630774,  // extsb r3,r3
};
constexpr uint32_t kLoadHalfSigned[] = {
    0xa8630000,  // lha r3,0(r3)
};
constexpr uint32_t kLoadHalfUnsigned[] = {
    0xa0630000,  // lhz r3,0(r3)
};
constexpr uint32_t kLoadWord[] = {
    0x80630000,  // lwz r3,0(r3)
};
constexpr uint32_t kStoreWord[] = {
    0x90830000,  // stw r4,0(r3)
};
constexpr uint32_t kStoreHalf[] = {
    0xb0830000,  // sth r4,0(r3)
};
constexpr uint32_t kStoreByte[] = {
    0x98830000,  // stb r4,0(r3)
};
constexpr uint32_t kLoadDouble[] = {
    0xc8230000,  // lfd f1,0(r3)
};
// A FLOAT is four bytes in memory, the width PutFloat writes.
constexpr uint32_t kLoadSingle[] = {
    0xc0230000,  // lfs f1,0(r3)
};
constexpr uint32_t kStoreDouble[] = {
    0xd8230000,  // stfd f1,0(r3)
};
constexpr uint32_t kStoreSingle[] = {
    0xd0230000,  // stfs f1,0(r3)
};
constexpr uint32_t kPutWide[] = {
    0x90830000,  // stw r4,0(r3)   high word
    0x90a30004,  // stw r5,4(r3)   low word
};
constexpr uint32_t kWide[] = {
    0x7c651b78,  // mr r5,r3
    0x80650000,  // lwz r3,0(r5)
    0x80850004,  // lwz r4,4(r5)
};
constexpr uint32_t kUlongToWide[] = {
    0x7c641b78,  // mr r4,r3
    0x38600000,  // li r3,0
};

// ---- Strings, lists and objects ----------------------------------------------

// A STRING or LIST keeps its maximum (u16) 4 bytes and its length (u16) 2
// bytes before the data; a linked string its link 8 bytes before.
constexpr uint32_t kListItem[] = {
    0x5484103a,  // slwi r4,r4,2
    0x7c63202e,  // lwzx r3,r3,r4
};
constexpr uint32_t kLength[] = {
    0xa063fffe,  // lhz r3,-2(r3)
};
constexpr uint32_t kMaximum[] = {
    0xa063fffc,  // lhz r3,-4(r3)
};
// SetStr takes a length only up to the string's maximum (unsigned, so a
// negative n is refused too): beyond it the NUL would land past the string.
constexpr uint32_t kSetStr[] = {
    0xa003fffc,  // lhz r0,-4(r3)   the maximum
    0x7c040040,  // cmplw r4,r0
    0x41810010,  // bgt .+16        over the stores
    0xb083fffe,  // sth r4,-2(r3)
    0x38000000,  // li r0,0
    0x7c0321ae,  // stbx r0,r3,r4   the terminating NUL
};
constexpr uint32_t kSetList[] = {
    0xb083fffe,  // sth r4,-2(r3)
};
// The word before an object points at its class's method table; the class
// keeps the object size one word and the name two words before the table.
constexpr uint32_t kObjSize[] = {
    0x8063fffc,  // lwz r3,-4(r3)
    0x8063fffc,  // lwz r3,-4(r3)
};
constexpr uint32_t kObjName[] = {
    0x8063fffc,  // lwz r3,-4(r3)
    0x8063fff8,  // lwz r3,-8(r3)
};
constexpr uint32_t kLink[] = {
    0x9083fff8,  // stw r4,-8(r3)
};
constexpr uint32_t kNext[] = {
    0x7c631b79,  // or. r3,r3,r3
    0x41820008,  // beq +8          NIL stays NIL
    0x8063fff8,  // lwz r3,-8(r3)
};

// ---- Arithmetic and logic ----------------------------------------------------

constexpr uint32_t kShr[] = {
    0x7c632630,  // sraw r3,r3,r4
};
constexpr uint32_t kShl[] = {
    0x7c632030,  // slw r3,r3,r4
};
constexpr uint32_t kOr[] = {
    0x7c632378,  // or r3,r3,r4
};
constexpr uint32_t kEor[] = {
    0x7c632278,  // xor r3,r3,r4
};
constexpr uint32_t kAnd[] = {
    0x7c632038,  // and r3,r3,r4
};
constexpr uint32_t kOdd[] = {
    0x70630001,  // andi. r3,r3,1
    0x7c6300d0,  // neg r3,r3       odd: -1
};
constexpr uint32_t kEven[] = {
    0x70630001,  // andi. r3,r3,1
    0x3863ffff,  // addi r3,r3,-1   even: -1
};
constexpr uint32_t kMul[] = {
    0x7c6321d6,  // mullw r3,r3,r4
};
constexpr uint32_t kDiv[] = {
    0x7c6323d6,  // divw r3,r3,r4
};
constexpr uint32_t kFabs[] = {
    0xfc200a10,  // fabs f1,f1
};
// With the sign bit flipped, srawi sets the carry exactly for x > 0, and
// its result is 0 for x < 0 and -1 otherwise: ~r5 + carry is the sign.
constexpr uint32_t kSign[] = {
    0x6c648000,  // xoris r4,r3,0x8000
    0x7c85fe70,  // srawi r5,r4,31
    0x7c650190,  // subfze r3,r5
};
// Bounds(x, lo, hi): x += (lo - x) masked by x < lo, then the result is
// hi - ((hi - x) masked by hi >= x). Differences wrap modulo 2^32.
constexpr uint32_t kBounds[] = {
    0x7cc41850,  // subf r6,r4,r3   x - lo
    0x7cc7fe70,  // srawi r7,r6,31
    0x7cc600d0,  // neg r6,r6
    0x7cc83838,  // and r8,r6,r7
    0x7c634214,  // add r3,r3,r8    at least lo
    0x7cc32850,  // subf r6,r3,r5   hi - x
    0x7cc7fe70,  // srawi r7,r6,31
    0x7cc83878,  // andc r8,r6,r7
    0x7c682850,  // subf r3,r8,r5   at most hi
};
// Flipped sign bits turn the signed comparison into the carry of an
// unsigned subtraction; subfe makes the mask (-1 when b < a) from it, and
// a + the masked difference b - a is the minimum or the maximum.
constexpr uint32_t kMin[] = {
    0x6c858000,  // xoris r5,r4,0x8000
    0x6c668000,  // xoris r6,r3,0x8000
    0x7cc62810,  // subfc r6,r6,r5
    0x7ca52910,  // subfe r5,r5,r5
    0x7cc62838,  // and r6,r6,r5
    0x7c661a14,  // add r3,r6,r3
};
constexpr uint32_t kMax[] = {
    0x6c858000,  // xoris r5,r4,0x8000
    0x6c668000,  // xoris r6,r3,0x8000
    0x7cc62810,  // subfc r6,r6,r5
    0x7ca52910,  // subfe r5,r5,r5
    0x7cc62878,  // andc r6,r6,r5
    0x7c661a14,  // add r3,r6,r3
};
constexpr uint32_t kEval[] = {
    0x7c6903a6,  // mtctr r3
    0x4e800421,  // bctrl
};

// ---- The system's messages and windows -------------------------------------

// WaitIMessage leaves the last message's address at -72 and its code and
// qualifier at -68 and -66 from the globals register r13.
constexpr uint32_t kMouseX[] = {
    0xa063000e,  // lhz r3,14(r3)
};
constexpr uint32_t kMouseY[] = {
    0xa063000c,  // lhz r3,12(r3)
};
constexpr uint32_t kMsgCode[] = {
    0xa06dffbc,  // lhz r3,-68(r13)
};
constexpr uint32_t kMsgQual[] = {
    0xa06dffbe,  // lhz r3,-66(r13)
};
constexpr uint32_t kMsgIaddr[] = {
    0x806dffb8,  // lwz r3,-72(r13)
};

// ---- The system's doubly linked lists --------------------------------------

// A list header is {head, tail (0), tail predecessor}, a node {successor,
// predecessor}.
constexpr uint32_t kAddHead[] = {
    0x80a30000,  // lwz r5,0(r3)    the old first node
    0x90830000,  // stw r4,0(r3)
    0x90a40000,  // stw r5,0(r4)
    0x90640004,  // stw r3,4(r4)
    0x90850004,  // stw r4,4(r5)
};
constexpr uint32_t kAddTail[] = {
    0x80a30008,  // lwz r5,8(r3)    the old last node
    0x90830008,  // stw r4,8(r3)
    0x90a40004,  // stw r5,4(r4)
    0x38630004,  // addi r3,r3,4    the tail word
    0x90640000,  // stw r3,0(r4)
    0x90850000,  // stw r4,0(r5)
};
constexpr uint32_t kRemove[] = {
    0x80830000,  // lwz r4,0(r3)    successor
    0x80630004,  // lwz r3,4(r3)    predecessor, the result
    0x90830000,  // stw r4,0(r3)
    0x90640004,  // stw r3,4(r4)
};
constexpr uint32_t kNewList[] = {
    0x38830004,  // addi r4,r3,4
    0x38000000,  // li r0,0
    0x90830000,  // stw r4,0(r3)
    0x90030004,  // stw r0,4(r3)
    0x90630008,  // stw r3,8(r3)
};

constexpr InlineRow kRows[] = {
    {"Char", "i", "i", kLoadByteUnsigned, 4},
    {"Byte", "i", "i", kLoadByteSigned, 8},
    {"Int", "i", "i", kLoadHalfSigned, 4},
    {"Word", "i", "i", kLoadHalfUnsigned, 4},
    {"Long", "i", "i", kLoadWord, 4},
    {"PutLong", "ii", "i", kStoreWord, 4},
    {"PutInt", "ii", "i", kStoreHalf, 4},
    {"PutChar", "ii", "i", kStoreByte, 4},
    {"ListItem", "ii", "i", kListItem, 8},
    {"ListLen", "i", "i", kLength, 4},
    {"EstrLen", "i", "i", kLength, 4},
    {"StrMax", "i", "i", kMaximum, 4},
    {"ListMax", "i", "i", kMaximum, 4},
    {"SetStr", "ii", "i", kSetStr, 24},
    {"SetList", "ii", "i", kSetList, 4},
    {"ObjSize", "i", "i", kObjSize, 8},
    {"ObjName", "i", "i", kObjName, 8},
    {"Shr", "ii", "i", kShr, 4},
    {"Shl", "ii", "i", kShl, 4},
    {"Or", "ii", "i", kOr, 4},
    {"Eor", "ii", "i", kEor, 4},
    {"And", "ii", "i", kAnd, 4},
    {"Odd", "i", "i", kOdd, 8},
    {"Even", "i", "i", kEven, 8},
    {"Link", "ii", "i", kLink, 4},
    {"Next", "i", "i", kNext, 12},
    {"Eval", "i", "i", kEval, 8},
    {"Mul", "ii", "i", kMul, 4},
    {"Div", "ii", "i", kDiv, 4},
    {"MouseX", "i", "i", kMouseX, 4},
    {"MouseY", "i", "i", kMouseY, 4},
    {"MsgCode", "", "i", kMsgCode, 4},
    {"MsgQual", "", "i", kMsgQual, 4},
    {"MsgIaddr", "", "i", kMsgIaddr, 4},
    {"Double", "i", "f", kLoadDouble, 4},
    {"PutDouble", "if", "i", kStoreDouble, 4},
    {"Ptr", "i", "i", kLoadWord, 4},
    {"PutPtr", "ii", "i", kStoreWord, 4},
    {"Float", "i", "f", kLoadSingle, 4},
    {"PutFloat", "if", "i", kStoreSingle, 4},
    {"Real", "i", "f", kLoadDouble, 4},
    {"PutReal", "if", "i", kStoreDouble, 4},
    {"Fabs", "f", "f", kFabs, 4},
    {"Sign", "i", "i", kSign, 12},
    {"Bounds", "iii", "i", kBounds, 36},
    {"Min", "ii", "i", kMin, 24},
    {"Max", "ii", "i", kMax, 24},
    {"AddHead", "ii", "i", kAddHead, 20},
    {"AddTail", "ii", "i", kAddTail, 24},
    {"Remove", "i", "i", kRemove, 16},
    {"NewList", "i", "i", kNewList, 20},
    {"PutWide", "iw", "i", kPutWide, 8},
    {"Wide", "i", "w", kWide, 12},
    {"UlongToWide", "i", "w", kUlongToWide, 8},
};
static_assert(std::size(kRows) == kPpcInlineBuiltins);

consteval bool sizesMatch() {
  for (const InlineRow& r : kRows)
    if (r.words.size() * 4 != r.bytes) return false;
  return true;
}
static_assert(sizesMatch(), "a body's words disagree with its size");

// The kind lists are shared by every record of every compile.
constexpr int32_t kIntKinds[] = {builtinInt, builtinInt, builtinInt};
constexpr int32_t kFloatKind[] = {builtinFloat};
constexpr int32_t kWideKind[] = {builtinWide};
constexpr int32_t kIntFloat[] = {builtinInt, builtinFloat};
constexpr int32_t kIntWide[] = {builtinInt, builtinWide};

std::span<const int32_t> kindsOf(const char* letters) {
  std::string_view s = letters;
  if (s == "f") return kFloatKind;
  if (s == "w") return kWideKind;
  if (s == "if") return kIntFloat;
  if (s == "iw") return kIntWide;
  if (s.find_first_not_of('i') != std::string_view::npos || s.size() > std::size(kIntKinds))
    reportInternalError(" inline builtin kinds");
  return std::span<const int32_t>(kIntKinds).first(s.size());
}

}  // namespace

std::span<const InlineRow> ppcInlineRows() { return kRows; }

void initInlineFuncsPpc() {
  for (const InlineRow& r : kRows) {
    BuiltinFunction* f = newRecord<BuiltinFunction>();
    uint8_t* code = newTable<uint8_t>(r.bytes);
    for (size_t i = 0; i < r.words.size(); ++i) putBe32(code + 4 * i, r.words[i]);
    f->code = code;
    f->size = r.bytes;
    f->args = kindsOf(r.args);
    f->results = kindsOf(r.results);
    f->hasResults = true;
    f->mode = builtinInline;
    HLN* node = getHLN(r.name);
    f->name = node->name;
    node->ident1 = f;
  }
}

}  // namespace qel
