// Runs sources with inline PowerPC statements through the real tokeniser
// and parser (MorphOS), finds the resolved assembler statements in the item
// buffer and hands them to ppc::doAsm.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parser/records.h"
#include "parser/statement_fixture.h"

namespace qeltest {

struct AsmProgram {
  qeltest::Parsed parsed;
  std::vector<qel::Item*> statements;  // the it_asm items in source order
  std::string source;             // rewritten for the reports of generate
};
AsmProgram parseAsmProgram(const std::string& source, const std::function<void()>& setup = {});

// The operands of an assembler statement as text: "ADD. R3 , -8 ( R1 )".
std::string asmText(const qel::Item* asmItem);

struct Generated {
  std::vector<uint32_t> words;
  std::string output;  // the report of a failing statement
  bool failed = false;
  // The first line of the report.
  std::string report() const { return output.substr(0, output.find('\n')); }
};
// doAsm on every statement after a fresh code buffer (origin 0), with
// `before`(statement index) ahead of each (to place labels), then `finish`
// (patchRefs), collecting the words emitted.
Generated generate(const AsmProgram& program, const std::function<void()>& finish = {},
                   const std::function<void(size_t)>& before = {});

// The variable of that name named in an operand of the program.
qel::Variable* operandVariable(const AsmProgram& program, const char* name);

}  // namespace qeltest
