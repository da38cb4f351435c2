/*
 * Writes the constants of a data statement straight into the code being generated. The entry
 * function picks one writer by the keyword's code; that writer aligns the code position, emits its
 * items in order and returns the item where it stopped, which becomes the statement's end. Float
 * constants arrive as single-precision bits in the item's value and are widened only for the
 * 8-byte float form.
 */
#include "codegen/inline_data.h"

#include "codegen/code_buffer.h"
#include "codegen/core.h"
#include "driver/driver.h"
#include "lexer/item.h"
#include "lexer/lexer.h"
#include "parser/records.h"
#include "support/estring.h"
#include "support/reports.h"

namespace qel {

namespace {

bool isFloatValue(const Item& item) { return item.sub != 0; }
uint32_t valueBits(const Item& item) { return static_cast<uint32_t>(item.value); }

// The end of a statement: its line item, or the end of the run it stands in.
bool endsStatement(const Item& item) { return item.code == it_line || item.code == it_end; }

Item* charData(Item* item) {
  alignCode(2);
  for (; !endsStatement(*item); ++item) {
    if (item->code == IT_VALUE) {
      if (isFloatValue(*item)) reportError("illegal value for CHAR/BYTE");
      // Only the low 8 bits are kept: -1 gives 0xFF and 300 gives 44.
      emitByte(valueBits(*item) & 0xFF);
    } else if (item->code == it_string) {
      const EString* s = stringOf(*item);
      for (uint16_t i = 0; i < s->length; ++i) emitByte(static_cast<uint8_t>(s->chars()[i]));
    }
  }
  // A run of bytes can have an odd length, so the position is aligned again for whatever follows.
  alignCode(2);
  return item;
}

Item* intData(Item* item) {
  alignCode(2);
  for (; item->code == IT_VALUE; ++item) {
    if (isFloatValue(*item)) reportError("illegal value for INT/WORD");
    emitHalf(valueBits(*item) & 0xFFFF);
  }
  // The loop ends at the first item that is not a constant, so anything but the statement's end
  // here is a wrong operand.
  if (!endsStatement(*item)) reportError("integer value expected");
  return item;
}

Item* longData(Item* item) {
  alignCode(2);
  for (; !endsStatement(*item); ++item) {
    switch (item->code) {
      case IT_VALUE:
        emitWord(valueBits(*item));
        break;
      case it_label: {
        HLN* name = itemRecord<HLN>(*item);
        IdentRecord* meaning = name ? name->ident1 : nullptr;
        if (!meaning) reportError("unknown inline label", name ? name->name : nullptr);
        if (meaning->kind != kindLabel) reportError("wrong type of label", name->name);
        auto* label = static_cast<LabelRecord*>(meaning);
        // The address word counts as a use of the label, even if nothing jumps to it.
        label->used = 1;
        putLabelAddress(label);
        break;
      }
      case it_string:
        // The word holds the address of the pooled string; its characters are not placed here.
        putLabelAddress(stringLabel(stringOf(*item)->view()));
        break;
      default:
        break;
    }
  }
  return item;
}

Item* floatData(Item* item) {
  alignCode(4);
  for (; item->code == IT_VALUE; ++item) emitWord(valueBits(*item));
  return item;
}

Item* doubleData(Item* item) {
  alignCode(4);
  for (; item->code == IT_VALUE; ++item) {
    // The single-precision bits become two words, high word first: 1.0, held as 0x3F800000, is
    // written as 0x3FF00000 and 0.
    DoubleWords d = singleToDouble(valueBits(*item));
    emitWord(d.high);
    emitWord(d.low);
  }
  if (!endsStatement(*item)) reportError("float value expected");
  return item;
}

Item* wideData(Item* item) {
  alignCode(4);
  for (; item->code == IT_VALUE; ++item) {
    int32_t v = static_cast<int32_t>(valueBits(*item));
    // The high word repeats the sign: -2 is written as 0xFFFFFFFF, 0xFFFFFFFE.
    emitWord(v < 0 ? 0xFFFFFFFFu : 0u);
    emitWord(static_cast<uint32_t>(v));
  }
  if (!endsStatement(*item)) reportError("constant value expected");
  return item;
}

}  // namespace

Item* compileInlineData(Item* item) {
  uint8_t code = item->code;
  ++item;
  switch (code) {
    case kw_CHAR: item = charData(item); break;
    case kw_INT: item = intData(item); break;
    case kw_LONG: item = longData(item); break;
    case kw_FLOAT: item = floatData(item); break;
    case kw_DOUBLE: item = doubleData(item); break;
    case kw_WIDE: item = wideData(item); break;
    default: reportInternalError(" statement does not compute");
  }
  // The data may be executed or jumped into.
  clearRegCache();
  return item;
}

}  // namespace qel
