// The entry glue of a LIBRARY: one short piece of code per function of the
// library's function table, placed behind the pooled strings. The address
// of each entry's glue goes into ___usrlibtab, from which the startup
// builds the library's jump table.
//
// The glue adapts the convention in which the OS calls a library function
// to the procedure behind it, and loads the library's globals register
// (A4 on the 68k, r13 on PowerPC) from the longword at offset 52 of the
// library base, where the library's startup keeps it.
//
//   libEntry68k         68k caller (base in A6, arguments in the entry's
//                       registers), 68k procedure: push the registers,
//                       BSR, drop the arguments. D2-D7/A2-A6 survive.
//   libEntryEmul        68k caller, PowerPC procedure (MorphOS): the
//                       emulation's gate longword 0xFF000000 and the
//                       address of the PowerPC code behind it. That code
//                       finds the caller's registers in the register image
//                       at r2 (Dn at 4n, An at 32 + 4n) and calls the
//                       procedure with them as its SysV arguments.
//   libEntrySysv        SysV caller (base in r12), SysV procedure: a frame
//                       of its own, stack arguments copied down into it.
//   libEntryPPCFrom68k  SysV caller, 68k procedure (MorphOS): stores the
//                       arguments into D0.. of the register image and
//                       runs a small piece of 68k code, placed inside the
//                       glue, through the emulation's call routine at
//                       104(r2).
//
// A reserved slot returns 0 in the caller's convention.
#include <algorithm>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "link/link.h"
#include "m68k/encoder.h"
#include "m68k/label_refs.h"
#include "parser/records.h"
#include "parser/statement_records.h"
#include "ppc/encoder.h"
#include "ppc/label_refs.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

namespace {

constexpr int32_t kLibraryGlobals = 52;  // offset of the globals pointer in the library base
constexpr int32_t kSprLR = 8;
constexpr int32_t kSprCTR = 9;
constexpr int32_t kBoAlways = 20;

// The register image that the MorphOS emulation hands PowerPC code in r2.
constexpr int32_t kImageA4 = 32 + 4 * 4;
constexpr int32_t kImageA6 = 32 + 4 * 6;
constexpr int32_t kImageCall68k = 104;  // runs the 68k code at the address in r3
constexpr uint32_t kEmulGate = 0xFF000000;

// Argument classes of a procedure's arguments (Variable::argClass).
constexpr uint8_t kArgInRegister = 0;
constexpr uint8_t kArgOnStack4 = 1;
constexpr uint8_t kArgOnStack8 = 5;

// The frame that the emulation and SysV glues build: the back chain, the
// callee's LR save word, the argument area from 8, r13 in the last word.
constexpr int32_t kGlueFrame = 64;
// D0-D7 of the register image are all that a SysV caller's arguments can
// go to: A0 onwards holds the 68k side's own pointers (A4 the globals).
constexpr int32_t kPPCTo68kArgLimit = 8;

// MOVEM masks of D2-D7/A2-A6: for -(A7) bit 15 is D0, otherwise bit 0.
constexpr int32_t kSavedRegsDec = 0x3F3E;
constexpr int32_t kSavedRegsInc = 0x7CFC;
constexpr int32_t kA4 = 4, kA6 = 6, kA7 = 7;

void ppcMflr(int32_t r) { ppcMfspr(r, kSprLR); }
void ppcMtlr(int32_t r) { ppcMtspr(r, kSprLR); }
void ppcBlr() { ppcBclr(kBoAlways, 0, 0); }

// The procedure behind a named entry, marked used; its glue label is
// placed here and the entry takes its argument count. The 68k register
// table of an entry has 14 slots, which bounds every entry's arguments.
Procedure* entryProcedure(LibEntry* e) {
  const char* name = e->hln->name;
  IdentRecord* r = e->hln->ident1;
  if (!r) reportError("unknown identifier", name);
  if (r->kind != kindLabel) reportError("not suitable for entry", name);
  Procedure* p = static_cast<Procedure*>(r);
  if (p->subKind != 1) reportError("not suitable for entry", name);
  if (p->argCount > kLibArgRegisterLimit) reportError("too many arguments for LIBRARY entry (at most 14)", name);
  p->used = 1;
  setLabelHere(&e->label);
  e->argCount = p->argCount;
  return p;
}

// The glues for a 68k caller hand back D0 only, and the one that runs a
// 68k procedure for a SysV caller gets D0 back in r3: a first result in a
// float register or a register pair would be lost on the way.
void requireIntegerResult(const Procedure* p) {
  if (p->returns.kinds[0] != codeState.kindDREG) reportError("procedure is not suitable as entry", p->name);
}

// Drops count longwords of arguments from A7: ADDQ.L for one or two,
// LEA otherwise, nothing for none.
void dropArguments68k(int32_t count) { m68LeaDispAn(kA7, 4 * count, kA7); }

// The tail of the emulation and SysV glues: lr and r13 back, the frame
// released.
void ppcGlueReturn(int32_t frame) {
  ppcLwz(0, 1, frame + 4);
  ppcLwz(13, 1, frame - 4);
  ppcMtlr(0);
  ppcAddi(1, 1, frame);
  ppcBlr();
}

void reservedEntry68k() {
  m68MoveqImmDn(0, 0);
  m68Rts();
}

}  // namespace

void libEntry68k(LibEntry* e, Procedure* p) {
  requireIntegerResult(p);
  m68MovemRegsDec(2, kSavedRegsDec, kA7);
  m68MoveaDispAn(2, kA6, kLibraryGlobals, kA4);
  for (int32_t i = 0; i < p->argCount; ++i) {
    const LibArgRegister& reg = e->argRegs[i];
    if (reg.isAddress == 0)
      m68MoveDnDec(2, reg.number, kA7);
    else if (reg.isAddress == 1)
      m68MoveAnDec(2, reg.number, kA7);
  }
  bsrLabel68k(p, 0);
  dropArguments68k(p->argCount);
  m68MovemIncRegs(2, kA7, kSavedRegsInc);
  m68Rts();
}

void libEntryEmul(LibEntry* e, Procedure* p) {
  requireIntegerResult(p);
  Label* ppcCode = newLabel();
  emitWord(kEmulGate);
  putLabelAddress(ppcCode);
  alignCode(4);
  setLabelHere(ppcCode);
  ppcStwu(1, 1, -kGlueFrame);
  ppcMflr(0);
  ppcLwz(12, 2, kImageA6);
  ppcStw(13, 1, kGlueFrame - 4);
  ppcStw(0, 1, kGlueFrame + 4);
  ppcLwz(13, 12, kLibraryGlobals);
  for (int32_t i = 0; i < p->argCount; ++i) {
    const LibArgRegister& reg = e->argRegs[i];
    const int32_t image = (reg.isAddress ? 32 : 0) + 4 * reg.number;
    const Variable* a = p->args[i];
    if (a->argClass == kArgInRegister) {
      ppcLwz(a->argLoc, 2, image);
    } else if (a->argClass == kArgOnStack4) {
      ppcLwz(0, 2, image);
      ppcStw(0, 1, a->argLoc);
    } else {
      reportError("procedure is not suitable as entry", p->name);
    }
  }
  branchLabel(p, 0, 1);
  ppcGlueReturn(kGlueFrame);
}

void libEntrySysv(LibEntry* e, Procedure* p) {
  // The entry records where each argument travels, for the interface
  // module; stack arguments decide the frame. The usual 64 bytes hold an
  // argument area up to offset 60, where r13 is saved; a procedure whose
  // stack arguments reach further gets a larger frame, so that copying
  // them down never overwrites the saved r13 or the caller's frame.
  int32_t stackEnd = 0;
  for (int32_t i = 0; i < p->argCount; ++i) {
    const Variable* a = p->args[i];
    e->argRegs[i].isAddress = a->argClass;
    e->argRegs[i].number = static_cast<uint16_t>(a->argLoc);
    if (a->argClass == kArgOnStack4) stackEnd = std::max<int32_t>(stackEnd, a->argLoc + 4);
    if (a->argClass == kArgOnStack8) stackEnd = std::max<int32_t>(stackEnd, a->argLoc + 8);
  }
  const int32_t kind = p->returns.kinds[0];
  if (kind == codeState.kindDREG)
    e->returnClass = 0;
  else if (kind == codeState.kindFREG)
    e->returnClass = 1;
  else if (kind == codeState.kindVREG)
    e->returnClass = 2;
  else if (kind == opX2R)
    e->returnClass = 3;
  const int32_t frame = stackEnd + 4 <= kGlueFrame ? kGlueFrame : (stackEnd + 4 + 15) & ~15;

  ppcStwu(1, 1, -frame);
  ppcMflr(0);
  ppcStw(0, 1, frame + 4);
  ppcStw(13, 1, frame - 4);
  ppcLwz(13, e->baseRegister, kLibraryGlobals);
  for (int32_t i = 0; i < p->argCount; ++i) {
    const Variable* a = p->args[i];
    if (a->argClass == kArgOnStack4) {
      ppcLwz(0, 1, a->argLoc + frame);
      ppcStw(0, 1, a->argLoc);
    } else if (a->argClass == kArgOnStack8) {
      ppcLfd(0, 1, a->argLoc + frame);
      ppcStfd(0, 1, a->argLoc);
    }
  }
  branchLabel(p, 0, 1);
  ppcGlueReturn(frame);
}

void libEntryPPCFrom68k(LibEntry* e, Procedure* p) {
  // A SysV caller passes the i-th integer argument in r3 + i; the entry
  // records that for the interface module.
  requireIntegerResult(p);
  if (p->argCount > kPPCTo68kArgLimit)
    reportError("too many arguments for a 68k procedure behind a SYSV entry (at most 8)", p->name);
  for (int32_t i = 0; i < p->argCount; ++i) e->argRegs[i] = {0, static_cast<uint16_t>(3 + i)};

  ppcStwu(1, 1, -16);
  ppcMflr(0);
  ppcStw(0, 1, 20);
  for (int32_t i = 0; i < p->argCount; ++i) ppcStw(e->argRegs[i].number, 2, 4 * i);
  ppcLwz(0, e->baseRegister, kLibraryGlobals);
  ppcStw(0, 2, kImageA4);
  Label* afterCode68k = newLabel();
  branchLabel(afterCode68k, 0, 1);
  // The 68k code: the link register holds its address.
  for (int32_t i = 0; i < p->argCount; ++i) m68MoveDnDec(2, i, kA7);
  bsrLabel68k(p, 0);
  dropArguments68k(p->argCount);
  m68Rts();
  alignCode(4);
  setLabelHere(afterCode68k);
  ppcMflr(3);
  ppcLwz(0, 2, kImageCall68k);
  ppcMtspr(0, kSprCTR);
  ppcBcctr(kBoAlways, 0, 1);
  ppcLwz(0, 1, 20);
  ppcMtlr(0);
  ppcAddi(1, 1, 16);
  ppcBlr();
}

void putLibEntries68k() {
  if (codeOffset() & 1) emitByte(0);
  for (int32_t i = 0; i < libraryState.libEntryCount; ++i) {
    LibEntry* e = libraryState.libEntryTable[static_cast<size_t>(i)];
    // A SysV entry's table word is no 68k jump and its caller passes no
    // 68k registers: such a library could not be called at all.
    if (e->sysv) reportError("SYSV LIBRARY needs a PowerPC target");
    if (!e->hln) {
      setLabelHere(&e->label);
      reservedEntry68k();
      continue;
    }
    Procedure* p = entryProcedure(e);
    if (p->abi == 0)
      libEntry68k(e, p);
    else
      libEntryEmul(e, p);
  }
}

void putLibEntriesPPC() {
  for (int32_t i = 0; i < libraryState.libEntryCount; ++i) {
    LibEntry* e = libraryState.libEntryTable[static_cast<size_t>(i)];
    alignCode(4);
    if (!e->hln) {
      setLabelHere(&e->label);
      if (e->sysv) {
        ppcAddi(3, 0, 0);
        ppcBlr();
      } else {
        reservedEntry68k();
      }
      continue;
    }
    Procedure* p = entryProcedure(e);
    if (!e->sysv) {
      if (p->abi == 0)
        libEntry68k(e, p);
      else
        libEntryEmul(e, p);
    } else if (p->abi == 1) {
      libEntrySysv(e, p);
    } else {
      libEntryPPCFrom68k(e, p);
    }
  }
}

}  // namespace qel
