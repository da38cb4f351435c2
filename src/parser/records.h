// Declaration records: what every declaration of a source becomes.
//
// A declaration makes its record the moment its statement is parsed; the
// record hangs at its name's HLN (ident1 or ident2) and is linked into the
// global lists of ParseState/CodeState. Items of the resolved stream point to
// records; the code generator, the back ends and the module writer read them
// and fill in what only they know (code positions, frame offsets,
// registers). Every field a creator does not set starts as zero, because
// records come from the clearing allocator `newRecord`. Records live until the compile state is
// reset and are trivially destructible.
//
// Layout rules. Every record of kind 3 (label or procedure), every ObjectDef
// and every pooled string label begins with the `Label` header, so the code
// buffer and patchRefs treat them all as labels. Named label records
// (procedures, named, local and data labels, built-ins) share `LabelRecord`,
// which adds the flags, the name and the list links that procList,
// methodList and routineList walk.
//
// In memory, fields that held a pointer in a 32-bit word are typed pointers
// or intptr_t; nothing here is written to a file as it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "codegen/label.h"
#include "lexer/item.h"
#include "support/ident_table.h"
#include "support/state.h"

namespace qel {

struct Variable;
struct Procedure;
struct ObjectDef;
struct LocalLabel;
struct VarRef;            // code-buffer: a code position holding a global's offset
struct BuiltinFunction;   // run-time library: kind 5, derives from LabelRecord
struct LibFunction;       // modules: kind 4

// ---- Allocation -----------------------------------------------------------

// A cleared record of type T. Records with a fixed kind (`defaultKind`) get
// it; everything else is zero, as the clearing small-block allocator gives.
template <typename T>
T* newRecord() {
  static_assert(std::is_trivially_destructible_v<T>, "records are never destroyed");
  void* p = compileAlloc(sizeof(T), alignof(T));
  T* r = new (p) T();
  if constexpr (requires { T::defaultKind; }) r->kind = T::defaultKind;
  return r;
}

// A cleared table of n entries (pointer tables such as Procedure::args, with
// their spare slot included in n by the caller).
template <typename T>
T* newTable(size_t n) {
  static_assert(std::is_trivially_destructible_v<T>);
  void* p = compileAlloc(sizeof(T) * (n ? n : 1), alignof(T));
  return new (p) T[n ? n : 1]();
}

// ---- Item blocks -----------------------------------------------------------

// An ItemRun is a heap copy of n items followed by an end item; it carries no
// count, readers walk to the end item. makeItemRun copies n items into a
// block of n + 1 cleared items.
Item* makeItemRun(const Item* items, size_t n);

// The value of every call item: callee, argument count, library base, then
// argCount argument items and an end item directly behind the header.
struct CallBlock {
  union {
    HLN* procName;                 // it_procfunc: resolved at code generation
    BuiltinFunction* builtin;      // it_intfunc
    LibFunction* libFunction;      // it_libfunc
    Variable* variable;            // it_varfunc
  } callee;
  uint32_t argCount;  // 0..255
  Variable* libBase;  // it_libfunc only
  Item* args() { return reinterpret_cast<Item*>(this + 1); }
  const Item* args() const { return reinterpret_cast<const Item*>(this + 1); }
};
static_assert(sizeof(CallBlock) % alignof(Item) == 0);
// A cleared call block with room for argCount items and the end item.
CallBlock* newCallBlock(uint32_t argCount);

// The value of an INCBIN item: the file and its size when the statement was
// read, which the code buffer was sized for.
struct IncbinFile {
  const EString* path;
  int32_t size;
};

// ---- Labels ---------------------------------------------------------------

// The head shared by the named label-kind records.
struct LabelRecord : Label {
  uint8_t exported;
  uint8_t used;     // non-zero once referenced
  uint8_t subKind;  // 0 label, 1 procedure, 3 data label
  RegionPtr<const char> name; // the HLN's name
  RegionPtr<LabelRecord> nextProc;     // procList or methodList
  RegionPtr<LabelRecord> nextRoutine;  // routineList (records with code)
};

// Puts a record that carries code on routineList (newest first), the list
// the symbol hunk walks.
void enterRoutine(LabelRecord* record);
// Puts a named label or procedure on labelList and procList.
void enterNamedLabel(LabelRecord* record);

// ---- Types ----------------------------------------------------------------

enum TypeFlags : uint16_t {
  typePrivate = 1,
  typeFloat = 2,
  typeSigned = 4,
  typeVector = 8,
};

// The type of a variable, an object member and a STATIC data label.
struct TypeDesc {
  uint8_t size;     // 1,2,4,8,16; 0 array/embedded object; 0xff unresolved member pointer
  uint8_t esize;    // element size; 0xff object element
  int16_t count;    // array length; 0 no array; 1 embedded object
  int16_t offset;   // member offset inside its object
  uint16_t flags;   // TypeFlags
  RegionPtr<ObjectDef> object;
  RegionPtr<HLN> pendingObject;  // the object's name while the forward reference is open
  RegionPtr<const char> name;    // member name
};

// An object member: a TypeDesc whose offset and name are set.
struct MemberDef : TypeDesc {};

// The return block of a procedure or function type: four return-value
// kinds (register operand kinds; 14 a register pair) and four registers,
// one pair per return value, filled by the back end's abiReturns.
struct mret {
  int32_t kinds[4];
  int32_t regs[4];
};

// A RAISE rule: the result compared with `value` under `cond` raises nothing.
struct RaiseEntry {
  uint16_t cond;
  uint32_t exception;
  int32_t value;
};

// The description of a STATIC value list (the value of its opening item).
struct StaticList {
  int32_t count;
  uint32_t bytes;
  uint8_t esize;   // 0xff object elements
  uint8_t flags;   // signed (4) and float (2)
  int16_t untyped; // -1 without an element type
  ObjectDef* object;
};

// The parameter descriptions of a variable of function type.
struct ParamList {
  int32_t count;
  Variable** params;
};

// ---- Records at identifier nodes -------------------------------------------

struct Constant : IdentRecord {
  static constexpr int32_t defaultKind = kindConstant;
  int32_t value;
  const char* name;
  Constant* nextExported;  // exportedConstList
};

// Variable origins.
enum VariableOrigin : uint8_t {
  originOwn = 0,
  originLibraryBase = 1,
  originModule = 2,
  originInternal = 3,
};

// A global, local or argument. Locals and arguments do not use `exported`,
// `origin`, `refs` and `linkName`.
struct Variable : IdentRecord {
  // Fields in order of their size, so that the many locals take no padding.
  static constexpr int32_t defaultKind = kindVariable;
  int32_t init;          // valid when initKind is 7
  TypeDesc type;
  RegionPtr<HLN> hln;
  ItemValue operand;     // the record itself (memory) or the register number
  RegionPtr<IdentRecord> shadowed; // locals: the name's previous value meaning
  RegionPtr<Variable> next;        // globalList or one of the procedure's lists
  RegionPtr<ParamList> argTypes;   // function type: parameter descriptions, or null
  RegionPtr<mret> funcReturns;     // function type: return block
  RegionPtr<Variable> nextLocal;   // the procedure's list of all locals and arguments
  RegionPtr<VarRef> refs;
  RegionPtr<const char> linkName;  // AS name of an exported global of a link object
  int16_t argLoc;        // register number or stack offset of argClass
  int16_t offset;        // global data or frame offset
  int16_t reg;           // -1 may get a register; 0 must stay in memory
  int16_t argCompanion;  // back ends: its companion
  int16_t stringList;    // -1 for a STRING or LIST array
  int16_t weight;        // register-allocation weight (countVarUse)
  int16_t home;
  int16_t useCount;
  // -1, or 0 for a variable never to be held in a register (one named in
  // inline 68k assembler): the register-content cache tests mark AND this.
  int16_t cacheable = -1;
  uint8_t argClass;      // 0 int reg, 1 stack, 2 float reg, 3 vector reg, 4 reg pair, 5 stack 8 bytes
  uint8_t operandKind;   // 6 memory, 11 64-bit memory, or a register kind
  uint8_t initKind;      // 0 none, 7 init holds one
  uint8_t baseRegister;
  uint8_t argRegister;   // back ends: the register that still holds an argument
  uint8_t isLocal;
  uint8_t moduleGlobal;
  uint8_t exported;
  uint8_t origin;        // VariableOrigin
};

struct LocalLabel;

// A procedure (kind 3, subKind 1) or a method (kind 0, exported 0xff).
struct Procedure : LabelRecord {
  static constexpr int32_t defaultKind = kindLabel;
  uint8_t argCount;
  uint8_t defaultCount;
  uint16_t abi;          // 0 68k, 1 PowerPC
  RegionPtr<Variable*> args;       // argCount entries and a spare slot
  RegionPtr<Variable> args4;
  RegionPtr<Variable> args8;
  RegionPtr<Variable> argsV;
  RegionPtr<ObjectDef> object;     // methods
  RegionPtr<Variable> locals4;
  RegionPtr<Variable> arrays;
  RegionPtr<Variable> locals8;
  RegionPtr<Variable> localsV;
  int32_t frameSize;
  int16_t maxCallArgs;
  int16_t maxCallDepth;
  int16_t handle;        // -1 declared with HANDLE
  int16_t except;        // -1 once EXCEPT is parsed
  RegionPtr<Variable> self;        // methods
  uint32_t flags;        // bit 1 (2): CLASS method
  uint8_t savedRegs;     // back end's procedure head
  uint8_t savedFRegs;
  uint8_t selfRegister;
  mret returns;          // the procedure's mret block
  RegionPtr<Variable> locals;      // all arguments and locals through nextLocal
  RegionPtr<RaiseEntry> raise;
  RegionPtr<LocalLabel> localLabels;
};
constexpr uint32_t procClassMethod = 2;

// identifier: (a source label, a module code label, or a USES label).
struct NamedLabel : LabelRecord {
  static constexpr int32_t defaultKind = kindLabel;
};

// .identifier: inside a procedure. Items that refer to it carry `node`, an
// embedded identifier node whose ident1 is the label once it is defined.
struct LocalLabel : LabelRecord {
  static constexpr int32_t defaultKind = kindLabel;
  LocalLabel* nextLocal;  // the procedure's localLabels
  HLN node;
};

// A STATIC data label (subKind 3).
struct DataLabel : LabelRecord {
  static constexpr int32_t defaultKind = kindLabel;
  TypeDesc type;
  uint32_t dataSize;
};

struct LibArgRegister {
  uint8_t isAddress;  // 1 address register, 0 data register
  uint16_t number;
};

// One function entry of a LIBRARY being built.
struct LibEntry : IdentRecord {
  static constexpr int32_t defaultKind = kindLabel;
  const char* name;
  uint8_t argCount;
  uint8_t sysv;
  int16_t lvo;
  uint8_t baseRegister;  // 12 for SYSV
  LibArgRegister argRegs[14];
  HLN* hln;              // the implementing procedure; null for an empty entry
  NamedLabel label;      // "LIB_" + name, on labelList
  uint8_t returnClass;   // the SysV glue's: 0 integer, 1 float, 2 vector, 3 64-bit pair
};

// An OBJECT (hung at ident2).
struct ObjectDef : Label {
  static constexpr int32_t defaultKind = kindObject;
  uint8_t exported;
  uint8_t subKind;         // 2 an object with methods read from a module
  const char* name;
  ObjectDef* nextObject;   // objectList
  int16_t memberCount;
  int16_t methodCount;
  int32_t size;
  MemberDef** members;     // memberCount entries and a spare slot
  Procedure** methods;     // methodCount entries in slot order and a spare slot
  int32_t line;            // 0 for an object read from a module; any source line fits
  ObjectDef* parent;
  int16_t vtableOffset;    // -4
  int16_t endSlot;         // byte offset of the end method's slot, -1 none
  Procedure* ownMethods;   // newest first, through the Label next field
  uint8_t align;
  uint8_t classFlags;      // bit 0: only CLASS methods
  const uint8_t* runtimeMethods;  // module objects: method table in the module's code
};

// The member of object whose name is key (the interned pointer), searched
// from the last member backwards; null when none.
MemberDef* findMember(const ObjectDef* object, const char* key);

struct MethodLookup {
  Procedure* method = nullptr;
  int32_t index = 0;
};
// The method of object named key and its slot index, searched from the last
// slot backwards; {null, 0} when none.
MethodLookup findMethod(const ObjectDef* object, const char* key);

// BuiltinFunction (kind 5) is the run-time library's record
// (runtime/builtin_tables.h).

// A function of a shared library declared by a module (kind 4; the value
// meaning of its name). The module reader builds it beside the image.
struct LibArgEntry {
  uint8_t argClass;  // PowerPC: argument class; 68k: 0 data, else address register
  int16_t location;  // register number or stack offset
};
struct LibFunction : IdentRecord {
  static constexpr int32_t defaultKind = kindLibFunction;
  const char* name;
  uint8_t argCount;
  uint8_t abi;          // 1 PowerPC SysV, 0 68k registers
  int16_t offset;       // jump-table offset from the base, or system-call number
  uint8_t baseRegister; // or the base's stack offset with baseOnStack
  uint8_t resultClass;  // 0 integer, 1 float, 3 64-bit pair
  uint8_t baseOnStack;
  uint8_t flags;        // bit 0: called with sc
  HLN* baseName;        // the name of its library-base variable
  RaiseEntry* raise;
  LibArgEntry* args;    // argCount entries
};

// The value of `it_varexp`: a variable with an access chain and, when
// something is assigned, the value item behind the chain. The chain items
// and the value lie directly behind the header and end in an end item.
struct VarExpBlock {
  RegionPtr<Variable> variable;
  uint8_t mode;        // 0, kw_NEW, kw_END or kw_SUPER
  uint8_t assignOp;    // 0 none, it_assign, or the operator of "op="
  uint8_t valueIndex;  // chain items before the value item
  Item* items() { return reinterpret_cast<Item*>(this + 1); }
  const Item* items() const { return reinterpret_cast<const Item*>(this + 1); }
};
static_assert(sizeof(VarExpBlock) % alignof(Item) == 0);
// A cleared block with room for n items and the end item.
VarExpBlock* newVarExpBlock(size_t n);

// A keyword: the item code the tokeniser writes for it.
struct Keyword : IdentRecord {
  static constexpr int32_t defaultKind = kindKeyword;
  uint32_t itemCode;
};

// A #define symbol (ident1). Flags: 0 no parameters, 1 a parameter list,
// 3 a list ending in "..."; a Macro has the same layout with kind 11, flags 2.
struct Define : IdentRecord {
  static constexpr int32_t defaultKind = kindDefine;
  const char* name;
  uint8_t flags;
  uint8_t argCount;
  const char* body;        // stored form, parameters as bytes 1..n
  int32_t bodyLength;
  const char** argNames;   // argCount + 1 entries, the last null
  Define* nextExported;    // exportedMacroList
};

// A MACRO (ident2).
struct Macro : Define {
  static constexpr int32_t defaultKind = kindMacro;
};

}  // namespace qel
