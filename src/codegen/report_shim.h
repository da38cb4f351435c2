// Compile-error and internal-error reports of the code generator.
//
// These forward to reportError/reportInternalError of the support layer;
// they exist so that the code buffer and encoders build before it lands.
#pragma once

namespace qel {

[[noreturn]] void codegenError(const char* msg, const char* name = nullptr);
[[noreturn]] void codegenInternalError(const char* msg, const char* name = nullptr);

}  // namespace qel
