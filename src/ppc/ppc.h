// The PowerPC back end.
//
// The central record is the `ppcsysv` object, the code generator of the
// MorphOS and AmigaOS4 targets (ppc_backend.h). Every instruction it or
// the inline assembler produces passes through one form packer and one
// mnemonic encoder (encoder.h), which append big-endian words to the code
// buffer. The inline assembler knows its registers and mnemonics through
// two static tables (asm_table.h).
//
// Exports:
//   encoder.h      ppcform::X/A/XO/D/XFX/XFL/I/B/VA/VX/VC packers;
//                  ppcAdd ... ppcXoris (225 encoders)
//   asm_table.h    AsmRegister, AsmEntry, AsmOpDesc; initRegsPpc,
//                  initAsmPpc, addAsmEntryPpc, ppcRegisters, ppcMnemonics
//   inline_asm.h   ppcParseAsm (parse step), callAsmHandlerPpc; the
//                  generation step is ppc::doAsm
//   ppc_backend.h  classes ppc and ppcsysv; initRegisterModel, abiArgs,
//                  abiReturns
//   inline_builtins.h  InlineRow; initInlineFuncsPpc, ppcInlineRows (the
//                  54 built-ins whose bodies are copied into the code)
#pragma once

#include "ppc/asm_table.h"
#include "ppc/encoder.h"
#include "ppc/inline_asm.h"
#include "ppc/inline_builtins.h"
#include "ppc/ppc_backend.h"
