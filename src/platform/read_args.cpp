// Command-line parsing by a dos-style template.
//
// Keywords are found first, over the whole line, so that a positional word
// never takes an entry that a keyword names later on the line; then the
// words that are left fill the open positional entries in order.
#include <strings.h>

#include "platform/platform.h"

namespace qel {

namespace {

// Matches command-line words to a comma-separated template such as "FROM/A,TO/K,ALL/S". A raw line
// goes through splitArgumentLine, which notes whether a word began with a quote; argv text can be
// passed as plain words, or joined into such a line by argumentLine. readArgs parses the template
// and returns one value per template item, at the item's own position. A word that does not fit,
// or a required item left empty, gives nullopt instead of a partial result.
struct TemplateEntry {
  std::vector<std::string> names;
  bool required = false;  // /A
  bool isSwitch = false;  // /S
  bool isNumber = false;  // /N
  bool keyword = false;   // /K
};

std::vector<TemplateEntry> parseTemplate(std::string_view t) {
  std::vector<TemplateEntry> entries;
  size_t pos = 0;
  // Running up to and including t.size() lets an empty item after a trailing comma still make an
  // entry, so value positions follow the commas: "A,,B" gives three entries, with B at 2.
  while (pos <= t.size()) {
    size_t comma = t.find(',', pos);
    if (comma == std::string_view::npos) comma = t.size();
    std::string_view item = t.substr(pos, comma - pos);
    TemplateEntry e;
    size_t slash = item.find('/');
    std::string_view names = item.substr(0, slash);
    if (slash != std::string_view::npos) {
      for (char f : item.substr(slash)) {
        // Setting bit 0x20 folds upper case to lower, so /a and /A are the same. '/' already has
        // the bit and falls to default, which lets "/A/N" be read in one pass.
        switch (f | 0x20) {
          case 'a': e.required = true; break;
          case 's': e.isSwitch = true; break;
          case 'n': e.isNumber = true; break;
          case 'k': e.keyword = true; break;
          default: break;  // '/' and modifiers qel does not use
        }
      }
    }
    size_t npos = 0;
    while (npos <= names.size()) {
      size_t eq = names.find('=', npos);
      if (eq == std::string_view::npos) eq = names.size();
      if (eq > npos) e.names.emplace_back(names.substr(npos, eq - npos));
      npos = eq + 1;
    }
    entries.push_back(std::move(e));
    pos = comma + 1;
  }
  return entries;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int findEntry(const std::vector<TemplateEntry>& entries, std::string_view key) {
  for (size_t i = 0; i < entries.size(); ++i)
    for (const auto& n : entries[i].names)
      if (sameName(n, key)) return static_cast<int>(i);
  return -1;
}

// A signed 32-bit decimal with an optional sign, nothing else.
std::optional<int32_t> parseNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Checked at each digit so that v cannot overflow, however long the text. The bound is one
    // above INT32_MAX to let -2147483648 through; the check after the sign then refuses
    // +2147483648.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

bool setValue(const TemplateEntry& e, ArgValue& v, std::string_view text, size_t capacity) {
  // A capacity of 0 sets no limit; otherwise a text of exactly capacity bytes still passes.
  if (capacity && text.size() > capacity) return false;
  if (e.isNumber) {
    auto n = parseNumber(text);
    if (!n) return false;
    v.number = *n;
  }
  v.present = true;
  v.text = std::string(text);
  return true;
}

}  // namespace

std::optional<ArgResult> readArgs(std::string_view argTemplate, std::span<const ArgWord> words,
                                  size_t capacity) {
  const std::vector<TemplateEntry> entries = parseTemplate(argTemplate);
  ArgResult result;
  result.values.resize(entries.size());
  std::vector<size_t> positional;

  for (size_t i = 0; i < words.size(); ++i) {
    const ArgWord& w = words[i];
    int index = -1;
    std::string_view key = w.text;
    std::string_view inlineValue;
    bool hasEquals = false;
    if (!w.quoted) {
      size_t eq = key.find('=');
      if (eq != std::string_view::npos) {
        inlineValue = key.substr(eq + 1);
        key = key.substr(0, eq);
        hasEquals = true;
      }
      index = findEntry(entries, key);
    }
    if (index < 0) {
      // The word's index is kept, not the key, so an unknown "x=y" later fills a positional entry
      // as the whole word.
      positional.push_back(i);
      continue;
    }
    const TemplateEntry& e = entries[index];
    ArgValue& v = result.values[index];
    if (e.isSwitch) {
      if (hasEquals) return std::nullopt;
      v.present = true;
      continue;
    }
    // "KEY=value", or "KEY value" and "KEY= value": the '=' only separates.
    std::string_view value = inlineValue;
    if (!hasEquals || inlineValue.empty()) {
      if (i + 1 >= words.size()) return std::nullopt;
      // The next word is consumed whatever it is, even if quoted or itself a keyword, and the scan
      // does not look at it again.
      value = words[++i].text;
    }
    if (!setValue(e, v, value, capacity)) return std::nullopt;
  }

  size_t next = 0;
  for (size_t wi : positional) {
    // next stays on the entry just filled, and its present flag moves the search on for the
    // following word. Switch and /K entries are stepped over because they are reached by name
    // alone.
    while (next < entries.size() &&
           (result.values[next].present || entries[next].isSwitch || entries[next].keyword))
      ++next;
    if (next >= entries.size()) return std::nullopt;
    if (!setValue(entries[next], result.values[next], words[wi].text, capacity))
      return std::nullopt;
  }

  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].required && !result.values[i].present) return std::nullopt;
  return result;
}

std::optional<ArgResult> readArgs(std::string_view argTemplate,
                                  const std::vector<std::string>& words, size_t capacity) {
  // The shell has taken the quotes away, so every word may be a keyword; a
  // word with a blank can still only match as "KEY=text with blanks".
  std::vector<ArgWord> w;
  w.reserve(words.size());
  for (const auto& s : words) w.push_back(ArgWord{s, false});
  return readArgs(argTemplate, w, capacity);
}

std::vector<ArgWord> splitArgumentLine(std::string_view line) {
  std::vector<ArgWord> words;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    ArgWord w;
    // Only a leading quote marks the word, so KEY="a b" can still match KEY and carries the blank
    // in its value.
    w.quoted = line[i] == '"';
    bool inQuotes = false;
    while (i < line.size() && (inQuotes || !blank(line[i]))) {
      if (line[i] == '"')
        inQuotes = !inQuotes;
      else
        w.text.push_back(line[i]);
      ++i;
    }
    words.push_back(std::move(w));
  }
  return words;
}

std::string argumentLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    std::string_view a = argv[i];
    // An empty argument needs its quotes, or splitArgumentLine would see just blanks and lose it.
    if (a.empty() || a.find_first_of(" \t\n") != std::string_view::npos) {
      line.push_back('"');
      line.append(a);
      line.push_back('"');
    } else {
      line.append(a);
    }
  }
  return line;
}

}  // namespace qel
