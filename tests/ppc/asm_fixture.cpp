/*
 * Parses a source into pointers to its assembler items, prints such an item as text, and emits
 * code for the items while gathering reports and words. parseAsmProgram comes first: its result
 * points into the lexer's item buffer and keeps the source text that generate writes out for
 * reports. Parsing and generation both work on the global compiler state, and what a caller
 * changes in a Variable between the two steps is what doAsm then sees.
 */
#include "ppc/asm_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "lexer/item.h"
#include "ppc/asm_table.h"
#include "ppc/gnu_as.h"
#include "support/exception_id.h"
#include "support/ident_table.h"
#include "support/reports.h"
#include "support/state.h"

namespace qeltest {

using namespace qel;

AsmProgram parseAsmProgram(const std::string& source, const std::function<void()>& setup) {
  AsmProgram p;
  p.parsed = qeltest::parseProgram(source, setup);
  p.source = source + "\n";
  for (Item* i = lexState.itemBuf; i && i < lexState.itemPtr; ++i) {
    if (i->code == it_asm) p.statements.push_back(i);
  }
  return p;
}

std::string asmText(const Item* n) {
  std::string s = itemRecord<AsmEntry>(*n)->name;
  if (n->sub == '.') s += '.';
  for (const Item* t = n + 1; t->code != it_end && t->code != it_line && t->code != kw_BUT; ++t) {
    s += ' ';
    switch (t->code) {
      case it_register: s += itemRecord<AsmRegister>(*t)->name; break;
      // The cast prints a 32-bit value as signed, so an offset of -8 reads "-8".
      case IT_VALUE: s += std::to_string(static_cast<int32_t>(t->value)); break;
      case it_var: s += "var:" + std::string(itemRecord<Variable>(*t)->hln->name); break;
      case it_label: s += "label:" + std::string(itemRecord<HLN>(*t)->name); break;
      case it_object: s += "object:" + std::string(itemRecord<ObjectDef>(*t)->name); break;
      default:
        // A punctuation item has its ASCII character as its code, so commas and brackets print as
        // themselves.
        if (t->code >= 0x20 && t->code < 0x7f) s += static_cast<char>(t->code);
        else {
          s += '?';
          s += std::to_string(t->code);
        }
    }
  }
  return s;
}

Generated generate(const AsmProgram& program, const std::function<void()>& finish,
                   const std::function<void(size_t)>& before) {
  Generated g;
  allocateCodeBuffer(4096);
  codeState.codeOrigin = 0;
  // A report re-reads its line from the source file.
  std::ofstream(names.sourceName, std::ios::binary) << program.source;
  // The sink refers to the local g, so it is cleared before the return, on the failing path too.
  setMessageSink([&g](std::string_view text) { g.output += text; });
  try {
    for (size_t k = 0; k < program.statements.size(); ++k) {
      Item* n = program.statements[k];
      // As the statement compiler does, the statement's line is current.
      if (n[-1].code == it_line) setLine(static_cast<int32_t>(n[-1].value));
      if (before) before(k);
      Item* end = codeState.codeGen->doAsm(n);
      // doAsm returns the item it stopped at. Anything but an end, line or BUT item means operands
      // were left over, which counts as a failure although nothing was thrown.
      if (end->code != it_end && end->code != it_line && end->code != kw_BUT) {
        g.output += "doAsm stopped inside the statement\n";
        g.failed = true;
        break;
      }
    }
    // An exception skips this step, so references stay unpatched in a failed run; the words are
    // collected either way.
    if (finish) finish();
  } catch (const QelException&) {
    g.failed = true;
  }
  setMessageSink({});
  std::remove(names.sourceName.c_str());
  g.words = qeltest::codeWords();
  return g;
}

Variable* operandVariable(const AsmProgram& program, const char* name) {
  for (const Item* n : program.statements) {
    // Unlike asmText, the scan passes line and BUT items and stops only at it_end, so a variable
    // named after the statement can match too.
    for (const Item* t = n + 1; t->code != it_end; ++t) {
      if (t->code != it_var) continue;
      Variable* v = itemRecord<Variable>(*t);
      if (std::string(v->hln->name) == name) return v;
    }
  }
  return nullptr;
}

}  // namespace qeltest
