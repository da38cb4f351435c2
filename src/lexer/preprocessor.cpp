// Preprocessor directives: a "#" with OPT PREPROCESS on is executed where
// the tokeniser meets it and never reaches the parser. The conditional
// directives switch the text behind them between tokenised and skipped;
// while text is skipped, the tokeniser hands every "#" outside quotes here
// too, so that nested conditions are counted.
//
// Conditions of one text (D depth, S skip level, T taken):
//   #if / #ifdef / #ifndef   D + 1; when S = 0 and the test fails: S = D, T = false
//   #elif...                 S = 0: S = D, T = true; S = D, T false: test, true: S = 0
//   #else                    S = 0: S = D; S = D, T false: S = 0
//   #endif                   S = D: S = 0; D - 1
// A chain has at most one #else, and no #elif behind it.
#include <algorithm>
#include <cstring>
#include <string>

#include "lexer/lex_deps.h"
#include "lexer/lex_internal.h"
#include "lexer/lexer.h"
#include "lexer/preproc_internal.h"

namespace qel {

namespace {

enum class Directive {
  none, define, ifdef, ifndef, if_, elifndef, elifdef, elif, else_, endif, fmtstr, error, warning,
};

struct DirectiveWord {
  const char* word;
  Directive directive;
};

// Compared by prefix in this order: the first word the text begins with is
// the directive, whatever follows it.
constexpr DirectiveWord directiveWords[] = {
    {"define", Directive::define},     {"ifdef", Directive::ifdef},     {"ifndef", Directive::ifndef},
    {"if", Directive::if_},            {"elifndef", Directive::elifndef}, {"elifdef", Directive::elifdef},
    {"elif", Directive::elif},         {"else", Directive::else_},      {"endif", Directive::endif},
    {"fmtstr", Directive::fmtstr},     {"error", Directive::error},     {"warning", Directive::warning},
};

Directive recognise(const char*& p) {
  for (const DirectiveWord& w : directiveWords) {
    const size_t n = std::strlen(w.word);
    if (std::strncmp(p, w.word, n) == 0) {
      p += n;
      return w.directive;
    }
  }
  return Directive::none;
}

// The name behind a conditional directive; recorded for SHOWCONDSYMS.
const char* readCondName(const char* p, HLN*& node) {
  p = skipBlanks(p);
  if (!isNameStart(*p)) reportError("preprocessor symbol expected");
  const size_t n = identLength(p);
  node = enterName(std::string_view(p, n));
  addCondSymbol(node->name);
  return p + n;
}

struct ConditionResult {
  const char* position;
  bool holds;
};

// NAME ("=" | "<>") text-to-the-line-end, for #if and #elif.
ConditionResult evalPreprocCondition(const char* text) {
  const char* p = skipBlanks(text);
  if (!isNameStart(*p)) reportError("preprocessor symbol expected");
  const size_t n = identLength(p);
  HLN* node = enterName(std::string_view(p, n));
  p = skipBlanks(p + n);
  if (!node->ident1) reportError("unknown preprocessor symbol", node->name);
  if (node->ident1->kind != kindDefine) reportError("preprocessor symbol expected", node->name);
  bool equal;
  if (*p == '=') {
    equal = true;
    ++p;
  } else if (p[0] == '<' && p[1] == '>') {
    equal = false;
    p += 2;
  } else {
    reportError("preprocessor syntax");
  }
  p = skipBlanks(p);
  const char* end = p;
  while (*end != 0 && *end != '\n') ++end;
  const char* last = end;
  while (last > p && (last[-1] == ' ' || last[-1] == '\t')) --last;
  std::string_view right(p, std::min<size_t>(static_cast<size_t>(last - p), 256));
  const Define* d = static_cast<const Define*>(node->ident1);
  checkMacroRecord(d, false);
  const bool same = std::string_view(d->body, static_cast<size_t>(d->bodyLength)) == right;
  return {end, same == equal};
}

bool hasValueMeaning(const HLN* node) { return node->ident1 != nullptr; }

void openCondition(PreprocConditions& cond) {
  ++cond.depth;
  cond.elseSeen.push_back(false);
}

// #elif, #elifdef, #elifndef: `test` reads and evaluates the condition,
// only when the chain waits for a branch.
template <typename Test>
const char* nextBranch(const char* p, PreprocConditions& cond, const char* withoutIf, Test test) {
  if (cond.depth == 0 || cond.elseSeen.back()) reportError(withoutIf);
  if (cond.skipLevel == 0) {
    cond.skipLevel = cond.depth;
    cond.taken = true;
  } else if (cond.skipLevel == cond.depth && !cond.taken) {
    bool holds;
    p = test(p, holds);
    if (holds) cond.skipLevel = 0;
  }
  return p;
}

// '...' behind #error and #warning, converted into the work string.
const char* readMessage(const char* p) {
  p = skipBlanks(p);
  if (*p != '\'') reportError("string expected");
  std::string& work = lexState.lexWorkString;
  work.clear();
  const char* end = convertFormatCodes(p + 1, work, lexWorkStringCapacity);
  return end;
}

}  // namespace

const char* preprocDirective(const char* text, size_t& write, PreprocConditions& cond) {
  const char* p = skipBlanks(text);
  const Directive directive = recognise(p);
  const bool skipping = cond.skipLevel != 0;
  switch (directive) {
    case Directive::none:
      if (!skipping) putItem(write, '#');
      return text;
    case Directive::define:
      return skipping ? p : parseDefine(p);
    case Directive::fmtstr:
      return skipping ? p : preprocFmtStr(p);
    case Directive::if_:
      openCondition(cond);
      if (!skipping) {
        ConditionResult r = evalPreprocCondition(p);
        p = r.position;
        if (!r.holds) {
          cond.skipLevel = cond.depth;
          cond.taken = false;
        }
      }
      return p;
    case Directive::ifdef:
    case Directive::ifndef:
      openCondition(cond);
      if (!skipping) {
        HLN* node;
        p = readCondName(p, node);
        if (hasValueMeaning(node) != (directive == Directive::ifdef)) {
          cond.skipLevel = cond.depth;
          cond.taken = false;
        }
      }
      return p;
    case Directive::elif:
      return nextBranch(p, cond, "#elif without #if[(n)def]", [](const char* q, bool& holds) {
        ConditionResult r = evalPreprocCondition(q);
        holds = r.holds;
        return r.position;
      });
    case Directive::elifdef:
    case Directive::elifndef: {
      const bool wantDefined = directive == Directive::elifdef;
      return nextBranch(p, cond, wantDefined ? "#elifdef without #if[(n)def]" : "#elifndef without #if[(n)def]",
                        [wantDefined](const char* q, bool& holds) {
                          HLN* node;
                          q = readCondName(q, node);
                          holds = hasValueMeaning(node) == wantDefined;
                          return q;
                        });
    }
    case Directive::else_:
      if (cond.depth == 0 || cond.elseSeen.back()) reportError("#else without #if[(n)def]");
      cond.elseSeen.back() = true;
      if (cond.skipLevel == 0) cond.skipLevel = cond.depth;
      else if (cond.skipLevel == cond.depth && !cond.taken) cond.skipLevel = 0;
      return p;
    case Directive::endif:
      if (cond.depth == 0) reportError("#endif without #if[(n)def]");
      if (cond.skipLevel == cond.depth) cond.skipLevel = 0;
      --cond.depth;
      cond.elseSeen.pop_back();
      return p;
    case Directive::error:
      if (skipping) return p;
      readMessage(p);
      reportError("#error");
    case Directive::warning: {
      if (skipping) return p;
      const int32_t line = reportState.currentLine;
      const char* end = readMessage(p);
      const std::string& work = lexState.lexWorkString;
      std::string text = "#warning at line " + std::to_string(line) + ": '";
      text.append(work, 0, std::min(work.size(), work.find('\0')));
      text += "'\n";
      printMessage(text);
      advanceLines(static_cast<int>(std::count(p, end, '\n')));
      return end;
    }
  }
  return p;
}

void addCondSymbol(const char* name) {
  if (!options.showCondSyms) return;
  std::list<std::string>& list = reportState.condSymbolList;
  if (std::find(list.begin(), list.end(), name) != list.end()) return;
  list.emplace_front(name);
}

void showCondSymbols() {
  const std::list<std::string>& list = reportState.condSymbolList;
  if (list.empty()) return;
  std::string text = "Conditional symbols: ";
  for (auto it = list.begin(); it != list.end(); ++it) {
    text += *it;
    text += std::next(it) != list.end() ? ',' : ' ';
    text += ' ';
  }
  text += '\n';
  printMessage(text);
}

}  // namespace qel
