// Literal data in expressions as addresses: immediate lists (static in the
// data area, or allocated at run time after NEW), NEW copies of string
// literals and pooled string literals.
#include <algorithm>
#include <vector>

#include "codegen/code_buffer.h"
#include "codegen/static_data.h"
#include "codegen/codegen_interface.h"
#include "driver/driver.h"
#include "lexer/lexer.h"
#include "parser/records.h"
#include "parser/statement_records.h"
#include "support/bigendian.h"
#include "support/estring.h"
#include "support/reports.h"

namespace qel {

namespace {

// The hint's address register when it names one.
int32_t hintedAREG(const ResultHint* ha) {
  return ha && ha->hregop == codeState.kindAREG && ha->hreg >= 0 ? ha->hreg : -1;
}

// Stores into the block that register `a` points to. Displacements must
// fit 16 bits, so for offsets beyond 32767 the register itself is moved
// forward; `finish` moves it back to the block's start.
class BlockStores {
 public:
  BlockStores(codegen& cg, int32_t a) : cg_(cg), a_(a) {}

  uint32_t at(int32_t size, int64_t offset, int32_t flags) {
    int64_t rel = offset - shift_;
    if (rel > 32767 || rel < 0) {
      int64_t step = (rel / 32768) * 32768;
      if (rel < 0) step = -((-rel + 32767) / 32768) * 32768;
      cg_.dispatcher(iid_addimm, 0, a_, 0, static_cast<intptr_t>(step), 0, 0, 0);
      shift_ += step;
      rel = offset - shift_;
    }
    return packARXPO(a_, size, static_cast<int32_t>(rel), flags);
  }

  void value(int32_t o, intptr_t d, int32_t size, int64_t offset, int32_t flags) {
    cg_.copy(o, d, opARXPO, at(size, offset, flags));
  }

  // A constant as the data buffer would hold it: 8 bytes as two words
  // (the double of the single-precision bits, or the value sign-extended).
  void constant(int32_t value, int32_t size, int64_t offset, bool isFloat) {
    if (size == 8) {
      uint32_t high, low;
      if (isFloat) {
        DoubleWords d = singleToDouble(static_cast<uint32_t>(value));
        high = d.high;
        low = d.low;
      } else {
        high = value < 0 ? 0xFFFFFFFFu : 0u;
        low = static_cast<uint32_t>(value);
      }
      cg_.copy(opIMM, static_cast<int32_t>(high), opARXPO, at(4, offset, 0));
      cg_.copy(opIMM, static_cast<int32_t>(low), opARXPO, at(4, offset + 4, 0));
      return;
    }
    cg_.copy(opIMM, value, opARXPO, at(size, offset, 0));
  }

  void finish() {
    if (shift_ != 0) cg_.dispatcher(iid_addimm, 0, a_, 0, static_cast<intptr_t>(-shift_), 0, 0, 0);
    shift_ = 0;
  }

 private:
  codegen& cg_;
  int32_t a_;
  int64_t shift_ = 0;
};

void putBufferValue(uint8_t* p, int32_t size, int32_t value, bool isFloat) {
  if (!putSizedValue(p, size, value, isFloat)) reportInternalError("immediate list element size");
}

// One element compiled on its own: the node's item followed by an end
// item, so that no compiler reads the node's link as an item.
ExpResult compileElement(codegen& cg, const ImmListNode* node) {
  Item run[2] = {node->item, Item{it_end, 0, 0}};
  return cg.doExpression(run, nullptr);
}

// Where element k of a list goes: its size, offset and flags.
struct Slot {
  int32_t size;
  int64_t offset;
  int32_t flags;
  bool isFloat;
};

class ListLayout {
 public:
  explicit ListLayout(const ImmediateList& list) : list_(list) {
    if (!list.object) return;
    ObjectDef* o = list.object;
    for (int32_t k = 0; k < o->memberCount; ++k) {
      if (o->members[k]->size == 0) reportError("object is not suitable for typed list", o->name);
    }
  }
  Slot slot(int32_t k) const {
    if (!list_.object) {
      const int32_t e = list_.esize;
      const bool isFloat = e == 8 && list_.ekind == 2;
      return {e, int64_t{k} * e, isFloat ? typeFloat : 0, isFloat};
    }
    const ObjectDef* o = list_.object;
    const MemberDef* m = o->members[k % o->memberCount];
    const int64_t base = int64_t{k / o->memberCount} * o->size;
    const bool isFloat = m->size == 8 && (m->flags & typeFloat) != 0;
    return {m->size, base + m->offset, m->flags, isFloat};
  }

 private:
  const ImmediateList& list_;
};

}  // namespace

ExpResult codegen::doString(Item* item, ResultHint* ha) {
  int32_t a = hintedAREG(ha);
  if (a < 0) a = getFreeAREG();
  dispatcher(iid_straddr, 0, 0, 0, 0, reinterpret_cast<intptr_t>(stringOf(*item)), a, 0);
  return {item + 1, codeState.kindAREG, a};
}

ExpResult codegen::doNewList(Item* item, ResultHint* ha) {
  int32_t a = hintedAREG(ha);
  if (a < 0) a = getFreeAREG();
  const EString* s = stringOf(*item);
  const int32_t length = s->length;
  // The text is stored in whole words; they come from a zero-padded copy,
  // so nothing behind the terminator is read or stored.
  std::vector<uint8_t> padded((static_cast<size_t>(length) + 4) & ~size_t{3}, 0);
  std::copy(s->chars(), s->chars() + length, padded.begin());
  int32_t r = newMemory(opIMM, length + 1);
  copy(codeState.kindDREG, r, codeState.kindAREG, a);
  BlockStores stores(*this, a);
  for (int32_t offset = 0; offset <= length; offset += 4) {
    copy(opIMM, static_cast<int32_t>(getBe32(&padded[static_cast<size_t>(offset)])), codeState.kindDREG,
         codeState.scratchDREG);
    stores.value(codeState.kindDREG, codeState.scratchDREG, 4, offset, 0);
  }
  stores.finish();
  return {item + 1, codeState.kindAREG, a};
}

ExpResult codegen::doImmList(Item* item, ResultHint* ha) {
  const ImmediateList& list = *itemRecord<ImmediateList>(*item);
  ListLayout layout(list);
  int32_t a;
  if (!list.isNew) {
    a = ha && ha->hfinal == 0 ? hintedAREG(ha) : -1;
    if (a >= 0) {
      lockAREG(a);
    } else {
      a = obtainAREG().reg;
    }
    dispatcher(iid_dataaddr, 0, static_cast<intptr_t>(list.dataOffset), 0, a, 0, 0, 0);
    const uint64_t end = uint64_t{list.dataOffset} + list.bytes;
    if (end > codeState.dataBuf.size() || (list.untyped && list.dataOffset < 4)) {
      reportInternalError("DBUF overflow!");
    }
    uint8_t* data = codeState.dataBuf.data() + list.dataOffset;
    BlockStores stores(*this, a);
    if (list.untyped) {
      // The list header: maximum length 0, current length = count.
      const uint32_t header = static_cast<uint16_t>(list.count);
      if (options.safeLists) {
        stores.constant(static_cast<int32_t>(header), 4, -4, false);
      } else {
        putBe32(data - 4, header);
      }
    }
    int32_t k = 0;
    for (const ImmListNode* node = list.first; node && k < list.count; node = node->next, ++k) {
      Slot s = layout.slot(k);
      if (node->item.code == IT_VALUE) {
        const int32_t value = static_cast<int32_t>(node->item.value);
        if (options.safeLists) {
          stores.constant(value, s.size, s.offset, s.isFloat);
        } else {
          putBufferValue(data + s.offset, s.size, value, s.isFloat);
        }
        continue;
      }
      ExpResult v = compileElement(*this, node);
      stores.value(v.o, v.d, s.size, s.offset, s.flags);
    }
    stores.finish();
  } else {
    if (list.untyped && list.esize == 4) {
      int32_t r = newMemory(opIMM, static_cast<intptr_t>(list.bytes) + 4);
      a = obtainAREG().reg;
      copy(codeState.kindDREG, r, codeState.kindAREG, a);
      copy(opIMM, static_cast<uint16_t>(list.count), opARXPO, packARXPO(a, 4, 0, 0));
      dispatcher(iid_addimm, 0, a, 0, 4, 0, 0, 0);
    } else {
      int32_t r = newMemory(opIMM, static_cast<intptr_t>(list.bytes));
      a = copyObtainToAREG(codeState.kindDREG, r);
    }
    BlockStores stores(*this, a);
    int32_t k = 0;
    for (const ImmListNode* node = list.first; node && k < list.count; node = node->next, ++k) {
      Slot s = layout.slot(k);
      if (node->item.code == IT_VALUE) {
        // The block is allocated cleared.
        const int32_t value = static_cast<int32_t>(node->item.value);
        if (value != 0) stores.constant(value, s.size, s.offset, s.isFloat);
        continue;
      }
      ExpResult v = compileElement(*this, node);
      stores.value(v.o, v.d, s.size, s.offset, s.flags);
    }
    stores.finish();
  }
  int32_t result = releaseAREG(a, 1);
  return {item + 1, codeState.kindAREG, result};
}

}  // namespace qel
