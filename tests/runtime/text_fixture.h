// E-strings, lists and C texts in the emulator's scratch memory, for the
// tests of the string, list, formatting and file functions.
#pragma once
#include <string>
#include <vector>

#include "runtime_fixture.h"

namespace qeltest::emu {

constexpr uint32_t ALL = 0xffffffff;
constexpr uint32_t TRUE = 0xffffffff;

class TextTest : public RuntimeTest {
 protected:
  // A STRING of maximum `max` holding `text`, behind a heap header {block
  // size 0, next} so that links work; the byte after the NUL is 0xEE.
  uint32_t estr(uint16_t max, const std::string& text, uint32_t next = 0) {
    uint32_t block = m->scratch(12 + max + 2u + 3u);
    m->fill(block, 12 + max + 2u, 0xEE);
    m->write32(block, 0);
    m->write32(block + 4, next);
    m->write16(block + 8, max);
    m->write16(block + 10, static_cast<uint32_t>(text.size()));
    writeText(block + 12, text);
    return block + 12;
  }
  // A NUL-ended text.
  uint32_t cstr(const std::string& text) {
    uint32_t a = m->scratch(text.size() + 1);
    writeText(a, text);
    return a;
  }
  // A LIST of maximum `max` holding `values`.
  uint32_t list(uint16_t max, const std::vector<uint32_t>& values) {
    uint32_t block = m->scratch(12 + 4u * max + 4);
    m->fill(block, 12 + 4u * max + 4, 0xEE);
    m->write32(block, 0);
    m->write32(block + 4, 0);
    m->write16(block + 8, max);
    m->write16(block + 10, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) m->write32(block + 12 + 4 * static_cast<uint32_t>(i), values[i]);
    return block + 12;
  }
  std::vector<uint32_t> items(uint32_t l) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < m->read16(l - 2); ++i) v.push_back(m->read32(l + 4 * i));
    return v;
  }
  std::string text(uint32_t s) { return m->readCString(s); }
  uint32_t length(uint32_t s) { return m->read16(s - 2); }

  void writeText(uint32_t a, const std::string& text) {
    std::string bytes = text + '\0';
    m->writeBytes(a, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  void expectCleanOs() { EXPECT_TRUE(m->os().errors.empty()) << m->os().errors.front(); }
};

}  // namespace qeltest::emu
