// Giving back the front of the item buffer and of the source text leaves
// everything behind the given point as it was.
#include <gtest/gtest.h>

#include <string>

#include "lexer/lexer.h"
#include "support/state.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace qel {
namespace {

TEST(SpentItems, ItemsBehindTheReleasedFrontStayIntact) {
  resetCompilerState();
  allocateItemBuffer(4 * 1024 * 1024);
  Item* items = lexState.itemStore.data();
  const size_t n = lexState.itemStore.size();
  for (size_t i = 0; i < n; ++i) items[i].value = static_cast<intptr_t>(i);
  // Outside the buffer and backwards: ignored.
  Item outside{};
  releaseSpentItems(&outside);
  releaseSpentItems(items + n + 1);
  for (size_t cut : {n / 8, n / 8 - 1, n / 3, n / 2, n / 3}) {
    releaseSpentItems(items + cut);
    for (size_t i = n / 2; i < n; ++i) ASSERT_EQ(items[i].value, static_cast<intptr_t>(i)) << cut;
  }
  releaseSpentItems(items + n);
  resetCompilerState();
}

TEST(SpentItems, SourceBehindTheReleasedFrontStaysIntact) {
  resetCompilerState();
  std::string text(3 * 1024 * 1024, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  const std::string copy = text;
  // Without a source handed over nothing is released.
  releaseSpentSource(text.data() + text.size());
  lexState.spentSource = text.data();
  for (size_t cut : {size_t{100}, text.size() / 4, text.size() / 4 + 5000, text.size() / 2}) {
    releaseSpentSource(text.data() + cut);
    ASSERT_EQ(text.compare(text.size() / 2, std::string::npos, copy, text.size() / 2), 0) << cut;
  }
  lexState.spentSource = nullptr;
#if defined(__SANITIZE_ADDRESS__)
  // The released part is poisoned; the string must be freed as a whole.
  ASAN_UNPOISON_MEMORY_REGION(text.data(), text.size());
#endif
  resetCompilerState();
}

}  // namespace
}  // namespace qel
