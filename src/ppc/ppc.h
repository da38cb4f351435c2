// The PowerPC back end.
//
// The central record is the `ppcsysv` object, the code generator of the
// MorphOS and AmigaOS4 targets (backend.h). Every instruction it or
// the inline assembler produces passes through one form packer and one
// mnemonic encoder (encoder.h), which append big-endian words to the code
// buffer. The inline assembler knows its registers and mnemonics through
// two static tables (asm_table.h).
//
// Exports:
//   encoder.h      ppcform::X/A/XO/D/XFX/XFL/I/B/VA/VX/VC packers;
//                  ppcAdd ... ppcXoris (225 encoders)
//   registers.h    ppcRegisters, initRegsPpc
//   asm_table.h    AsmEntry, AsmOpDesc; initAsmPpc, addAsmEntryPpc,
//                  ppcMnemonics
//   inline_asm.h   ppcParseAsm (parse step), callAsmHandlerPpc; the
//                  generation step is ppc::doAsm
//   backend.h      classes ppc and ppcsysv; initRegisterModel, abiArgs,
//                  abiReturns
//   label_refs.h   loadImm32, addImm32, divImm, branchLabel, bcLabel,
//                  loadLabelAddress, varRefAddi ... varRefStfd
//   inline_builtins.h  InlineRow; initInlineFuncsPpc, ppcInlineRows (the
//                  54 built-ins whose bodies are copied into the code)
#pragma once

#include "ppc/asm_table.h"
#include "ppc/backend.h"
#include "ppc/encoder.h"
#include "ppc/inline_asm.h"
#include "ppc/inline_builtins.h"
#include "ppc/label_refs.h"
#include "ppc/registers.h"
