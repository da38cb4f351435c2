// Calls out to features that other parts of the compiler build: the
// preprocessor directives, #define and MACRO expansion and SIZEOF/OFFSETOF.
// Until they exist, a source that needs one stops with a compile error
// naming the feature, never with a made-up result.
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"

namespace qel {

namespace {
[[noreturn]] void notBuilt(const char* feature) { reportError("feature is not built yet:", feature); }
}  // namespace

const char* preprocDirective(const char*, size_t&, PreprocConditions&) { notBuilt("preprocessor directives"); }
const char* expandDefine(HLN*, const char*, size_t&) { notBuilt("#define expansion"); }
const char* expandMacro(HLN*, const char*, size_t&) { notBuilt("MACRO calls"); }
const char* parseMacro(HLN*, const char*) { notBuilt("MACRO definitions"); }
const char* lexSizeOf(const char*, size_t&) { notBuilt("SIZEOF"); }
const char* lexOffsetOf(const char*, size_t&) { notBuilt("OFFSETOF"); }

}  // namespace qel
