// What the parser's files share among themselves: positions, the small
// stepping helpers, the local runs and the limits of every fixed table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lexer/item.h"
#include "parser/parser.h"
#include "parser/records.h"
#include "runtime/builtin_tables.h"
#include "support/reports.h"
#include "support/state.h"

namespace qel {

// Limits of the fixed runs. Every append is checked against them.
constexpr size_t kExpressionRunLimit = 256;
constexpr size_t kLabelChainLimit = 140;
constexpr size_t kCallArgLimit = 255;
constexpr size_t kAssignChainLimit = 255;  // chain items before the value
constexpr size_t kAssignRunLimit = 268;    // chain, value
constexpr size_t kFunctionParamLimit = 64;
constexpr int32_t kExpressionDepthLimit = 1000;

// Storage of the local runs: vectors kept for reuse, one per nesting depth
// of the runs alive, so that a construct costs no heap allocation once the
// runs of its depth exist. A run is a scoped object, so runs end in the
// reverse order of their start and the pool is a stack. The compiler state
// is the process's, so is the pool. A run uses its vector's whole size as
// room and keeps its own end, so that an append is a store and a compare.
struct RunPool {
  std::vector<std::unique_ptr<std::vector<Item>>> runs;
  size_t depth = 0;
};
extern RunPool runPool;
void addRunStorage();
inline std::vector<Item>* takeRunStorage() {
  if (runPool.depth == runPool.runs.size()) addRunStorage();
  return runPool.runs[runPool.depth++].get();
}
inline void giveRunStorage() { --runPool.depth; }

// A local run: items collected while a construct is parsed, then placed as
// one item or copied once into a heap block. `limit` is the run's capacity;
// `overflowMessage` the report when an append would exceed it.
class LocalRun {
 public:
  LocalRun(size_t limit, const char* overflowMessage, const char* name = nullptr)
      : items_(takeRunStorage()), limit_(limit), message_(overflowMessage), name_(name) {
    begin_ = end_ = items_->data();
    stop_ = begin_ + (items_->size() < limit_ ? items_->size() : limit_);
  }
  ~LocalRun() { giveRunStorage(); }
  LocalRun(const LocalRun&) = delete;
  LocalRun& operator=(const LocalRun&) = delete;
  Item& append(const Item& item) {
    if (end_ == stop_) makeRoom();
    *end_ = item;
    return *end_++;
  }
  Item& append(uint8_t code, uint8_t sub = 0, intptr_t value = 0) {
    return append(Item{code, sub, value});
  }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  Item* data() { return begin_; }
  Item& operator[](size_t i) { return begin_[i]; }
  Item& back() { return end_[-1]; }
  // The next free slot for writers that produce one item at a position:
  // reserves it (checked) and returns it.
  Item* next() { return &append(Item{}); }

 private:
  // At the limit the overflow report; else the vector grows.
  void makeRoom();

  std::vector<Item>* items_;
  size_t limit_;
  const char* message_;
  const char* name_;
  Item* begin_;
  Item* end_;
  Item* stop_;  // the limit or the end of the room, whichever comes first
};

// The state of the parser proper that lives for one statement or one
// procedure and is not part of the shared compiler state.
struct ParserLocal {
  // Brackets, parentheses and argument lists open around the current
  // expression; at 0 an expression is the whole of its statement's part
  // and BUT chains the next statement instead of being an operator.
  int32_t nesting = 0;
  int32_t expressionDepth = 0;
};
extern ParserLocal parserLocal;

// RAII: one more level of expression nesting ("STCK" past the limit, so
// that deep nesting never exhausts the host stack).
class ExpressionDepthGuard {
 public:
  ExpressionDepthGuard();
  ~ExpressionDepthGuard() { --parserLocal.expressionDepth; }
  ExpressionDepthGuard(const ExpressionDepthGuard&) = delete;
  ExpressionDepthGuard& operator=(const ExpressionDepthGuard&) = delete;
};

// RAII: an open bracket around the expressions parsed in its scope.
class NestingGuard {
 public:
  NestingGuard() { ++parserLocal.nesting; }
  ~NestingGuard() { --parserLocal.nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// A line item at t sets the current line and is stepped over.
inline Item* skipLine(Item* t) {
  if (t->code == it_line) {
    setLine(static_cast<int32_t>(t->value));
    ++t;
  }
  return t;
}

inline HLN* itemHLN(const Item& item) { return itemRecord<HLN>(item); }
inline const char* itemName(const Item& item) {
  HLN* h = itemHLN(item);
  return h ? h->name : nullptr;
}
// The value meaning of a name item's HLN.
inline IdentRecord* valueMeaning(const Item& item) {
  HLN* h = itemHLN(item);
  return h ? h->ident1 : nullptr;
}
inline Variable* asVariable(IdentRecord* r) {
  return r && r->kind == kindVariable ? static_cast<Variable*>(r) : nullptr;
}
inline ObjectDef* asObject(IdentRecord* r) {
  return r && r->kind == kindObject ? static_cast<ObjectDef*>(r) : nullptr;
}

inline void writeItem(Item* out, uint8_t code, uint8_t sub = 0, intptr_t value = 0) {
  *out = Item{code, sub, value};
}
template <typename T>
inline void writeRecordItem(Item* out, uint8_t code, T* record, uint8_t sub = 0) {
  *out = Item{code, sub, reinterpret_cast<intptr_t>(record)};
}

// The export flag of declarations: the statement began with EXPORT, or
// OPT EXPORT is on.
inline bool exportFlag() { return lexState.exportLine || options.exportAll; }

// Type keywords, for the readers of value lists and function types.
bool isTypeKeyword(uint8_t code);

// Statement handlers shared by the dispatcher and the substatement parser:
// each takes the input position and the output position and returns both.
Pos parseVariableStatement(Item* in, Item* out);
Pos parseCallStatement(Item* in, Item* out);

}  // namespace qel
