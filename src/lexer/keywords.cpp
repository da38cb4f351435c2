// The 86 reserved words. Each is a static identifier node whose value
// meaning is a static `Keyword` record holding the word's item code;
// `initKeywords` puts the nodes into their buckets once, before any other
// name is entered, so the tokeniser finds keywords by the same lookup as
// every other name.
#include "lexer/lex_deps.h"
#include "lexer/lexer.h"

#include <iterator>

namespace qel {

namespace {

struct KeywordRow {
  const char* text;
  uint8_t code;
};

constexpr KeywordRow keywordRows[] = {
    {"Not", kw_Not},         {"NEW", kw_NEW},         {"END", kw_END},
    {"AND", kw_AND},         {"OR", kw_OR},           {"BUT", kw_BUT},
    {"OPT", kw_OPT},         {"MODULE", kw_MODULE},   {"OBJECT", kw_OBJECT},
    {"ENDOBJECT", kw_ENDOBJECT}, {"CONST", kw_CONST}, {"SET", kw_SET},
    {"ENUM", kw_ENUM},       {"PROC", kw_PROC},       {"ENDPROC", kw_ENDPROC},
    {"IS", kw_IS},           {"DEF", kw_DEF},         {"SUPER", kw_SUPER},
    {"FOR", kw_FOR},         {"STEP", kw_STEP},       {"ENDFOR", kw_ENDFOR},
    {"LOOP", kw_LOOP},       {"ENDLOOP", kw_ENDLOOP}, {"WHILE", kw_WHILE},
    {"ENDWHILE", kw_ENDWHILE}, {"REPEAT", kw_REPEAT}, {"UNTIL", kw_UNTIL},
    {"JUMP", kw_JUMP},       {"REG", kw_REG},         {"IF", kw_IF},
    {"THEN", kw_THEN},       {"ELSE", kw_ELSE},       {"ELSEIF", kw_ELSEIF},
    {"ENDIF", kw_ENDIF},     {"SELECT", kw_SELECT},   {"CASE", kw_CASE},
    {"DEFAULT", kw_DEFAULT}, {"ENDSELECT", kw_ENDSELECT}, {"CHAR", kw_CHAR},
    {"INT", kw_INT},         {"LONG", kw_LONG},       {"STRING", kw_STRING},
    {"LIST", kw_LIST},       {"ARRAY", kw_ARRAY},     {"PTR", kw_PTR},
    {"TO", kw_TO},           {"DO", kw_DO},           {"OF", kw_OF},
    {"EXPORT", kw_EXPORT},   {"SIZEOF", kw_SIZEOF},   {"RETURN", kw_RETURN},
    {"EXCEPT", kw_EXCEPT},   {"HANDLE", kw_HANDLE},   {"EXIT", kw_EXIT},
    {"RAISE", kw_RAISE},     {"SHL", kw_SHL},         {"SHR", kw_SHR},
    {"NOP", kw_NOP},         {"LIBRARY", kw_LIBRARY}, {"INCBIN", kw_INCBIN},
    {"INC", kw_INC},         {"DEC", kw_DEC},         {"DOUBLE", kw_DOUBLE},
    {"QUAD", kw_QUAD},       {"VECTOR", kw_VECTOR},   {"CLASS", kw_CLASS},
    {"VOID", kw_VOID},       {"BYTE", kw_BYTE},       {"WORD", kw_WORD},
    {"FLOAT", kw_FLOAT},     {"REAL", kw_REAL},       {"WIDE", kw_WIDE},
    {"ULONG", kw_ULONG},     {"OFFSETOF", kw_OFFSETOF}, {"UWIDE", kw_UWIDE},
    {"USES", kw_USES},       {"LINKOBJECT", kw_LINKOBJECT}, {"AS", kw_AS},
    {"STATIC", kw_STATIC},   {"IFN", kw_IFN},         {"ELSEIFN", kw_ELSEIFN},
    {"WHILEN", kw_WHILEN},   {"UNTILN", kw_UNTILN},   {"EXITN", kw_EXITN},
    {"XOR", kw_XOR},         {"Abs", kw_Abs},
};
static_assert(std::size(keywordRows) == keywordCount);

// The static records and nodes: one of each per keyword, set up by
// `initKeywords` so that a second compile in one process starts clean.
Keyword keywordRecords[keywordCount];
HLN keywordNodes[keywordCount];

}  // namespace

void initKeywords() {
  for (int i = 0; i < keywordCount; ++i) {
    keywordRecords[i].kind = kindKeyword;
    keywordRecords[i].itemCode = keywordRows[i].code;
    HLN& node = keywordNodes[i];
    node.name = keywordRows[i].text;
    node.ident1 = &keywordRecords[i];
    node.ident2 = nullptr;
    node.next = nullptr;
    addKeyword(&node);
  }
}

const char* keywordName(uint8_t code) {
  for (const KeywordRow& row : keywordRows)
    if (row.code == code) return row.text;
  return nullptr;
}

const char* keywordText(int index) { return keywordRows[index].text; }
uint8_t keywordItemCode(int index) { return keywordRows[index].code; }

}  // namespace qel
