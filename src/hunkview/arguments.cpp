// The command line, read against the template "FILE/A,DIS/S" the way
// ReadArgs reads it: keywords match without regard to case, FILE/A is
// required and may stand alone, as "FILE=name" or as "FILE name"; DIS/S is a
// switch that takes no value. Anything else, or a second file, does not fit.
// A lone "?" shows the template and takes the arguments from a line of
// standard input, where a word in double quotes is never a keyword.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "hunkview.h"

namespace hunkview {

namespace {

struct Word {
  std::string text;
  bool quoted = false;
};

bool isKeyword(const Word& word, size_t length, const char* keyword) {
  return !word.quoted && std::strlen(keyword) == length && strncasecmp(word.text.c_str(), keyword, length) == 0;
}

bool parseWords(const std::vector<Word>& words, Arguments& out) {
  out = Arguments{};
  bool haveFile = false;
  auto takeFile = [&](const std::string& name) {
    if (haveFile || name.empty()) return false;
    out.file = name;
    haveFile = true;
    return true;
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& item = words[i];
    size_t equals = item.quoted ? std::string::npos : item.text.find('=');
    size_t keyLength = equals != std::string::npos ? equals : item.text.size();
    if (isKeyword(item, keyLength, "DIS")) {
      if (equals != std::string::npos) return false;  // a switch takes no value
      out.dis = true;
    } else if (isKeyword(item, keyLength, "FILE")) {
      const std::string* value = nullptr;
      std::string inlineValue;
      if (equals != std::string::npos) {
        inlineValue = item.text.substr(equals + 1);
        value = &inlineValue;
      } else if (i + 1 < words.size()) {
        value = &words[++i].text;
      }
      if (!value || !takeFile(*value)) return false;
    } else if (!takeFile(item.text)) {
      return false;
    }
  }
  return haveFile;
}

// Blank-separated words; double quotes group blanks into a word.
std::vector<Word> splitLine(const std::string& line) {
  std::vector<Word> words;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    Word w;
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

}  // namespace

bool parseArguments(int argc, const char* const* argv, Arguments& out) {
  if (argc == 2 && std::strcmp(argv[1], "?") == 0) {
    std::fputs("FILE/A,DIS/S: ", stdout);
    std::fflush(stdout);
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    return parseWords(splitLine(line), out);
  }
  // The shell has taken the quotes away: every word may be a keyword.
  std::vector<Word> words;
  for (int i = 1; i < argc; ++i) words.push_back(Word{argv[i], false});
  return parseWords(words, out);
}

}  // namespace hunkview
