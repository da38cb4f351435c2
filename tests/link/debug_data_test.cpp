// LDBG and VDBG chunk sequences, byte by byte.
#include "link/link.h"
#include "writer_fixture.h"

namespace linktest {
namespace {

using qel::codeState;
using qel::parseState;

class DebugDataTest : public WriterTest {
 protected:
  std::vector<uint8_t> lineDebug() {
    qel::ByteWriter w;
    qel::writeLineDebug(w);
    return w.data;
  }
  std::vector<uint8_t> varDebug() {
    qel::ByteWriter w;
    // The size pass comes first, since the writer needs the length of the string table before it
    // writes the names.
    qel::writeVarDebug(w, qel::varDebugSize().stringBytes);
    return w.data;
  }
  // The defaults describe a variable in memory at an offset from register 31; a test that wants
  // one held in a register overrides operandKind and operand afterwards.
  qel::Variable* local(const char* name, int16_t offset) {
    qel::Variable* v = qel::newRecord<qel::Variable>();
    v->hln = qel::getHLN(name);
    v->type.size = 4;
    v->type.esize = 1;
    v->operandKind = 6;
    v->baseRegister = 31;
    v->offset = offset;
    v->isLocal = 1;
    return v;
  }
  qel::Procedure* proc(const char* name, std::initializer_list<qel::Variable*> locals, qel::LabelRecord** list) {
    qel::Procedure* p = qel::newRecord<qel::Procedure>();
    p->subKind = 1;
    p->name = qel::getHLN(name)->name;
    // Appending through the tail pointer keeps the locals in argument order, which is the order
    // their records are expected in.
    qel::RegionPtr<qel::Variable>* tail = &p->locals;
    for (qel::Variable* v : locals) {
      *tail = v;
      tail = &v->nextLocal;
    }
    // The procedure itself goes to the front of the list, so the one added last is found first.
    p->nextProc = *list;
    *list = p;
    return p;
  }
};

// Builds one expected variable record of 24 bytes: three longwords, four bytes, two words and a
// longword. Name, owner and object are offsets into the string table; a negative offset is stored
// as its 16-bit two's complement.
std::vector<uint8_t> record(uint32_t name, uint32_t owner, uint32_t object, uint8_t kind, uint8_t size, uint8_t esize,
                            uint8_t reg, int16_t offset, uint16_t flags, uint32_t type) {
  qel::ByteWriter w;
  w.u32(name);
  w.u32(owner);
  w.u32(object);
  w.u8(kind);
  w.u8(size);
  w.u8(esize);
  w.u8(reg);
  w.u16(static_cast<uint16_t>(offset));
  w.u16(flags);
  w.u32(type);
  return w.data;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A module chunk first (its offsets as the linker left them), then the main
// chunk in order of creation, then the zero longword. A module without the
// section has no chunk; name lengths 6 and 8 take 2 and 3 longwords.
TEST_F(DebugDataTest, LineChunks) {
  qel::ModuleBuilder withLines;
  withLines.code = longs({0x4E714E71, 0x4E75FF02});
  withLines.addLineDebug(10, 8);
  withLines.addLineDebug(11, 12);
  addModule("m/ab.m", withLines);
  qel::ModuleBuilder without;
  without.code = longs({0x4E714E71, 0x4E75FF02});
  addModule("m/cd.m", without);
  addLine(1, 24);
  addLine(2, 28);
  addLine(5, 40);
  // The lines were added as 1, 2, 5 and the chunk must list them in that order, so this call comes
  // before the writing; it returns their number.
  EXPECT_EQ(qel::reverseLineList(), 3);
  EXPECT_EQ(lineDebug(), longs({0x4C444247, 2, 2, 0x6D2F6162, 0x2E650000, 10, 8, 11, 12,  //
                                0x4C444247, 3, 3, 0x2F737263, 0x2F742E65, 0, 1, 24, 2, 28, 5, 40,  //
                                0}));
}

TEST_F(DebugDataTest, ChunkNamesAreCut) {
  // Longer than both limits, 500 characters for a line chunk and 300 for a variable chunk, so each
  // writer has to cut it.
  std::string path(600, 'x');
  qel::ModuleBuilder b;
  b.code = longs({0x4E714E71, 0x4E75FF02});
  b.addLineDebug(1, 8);
  b.addVarDebug({}, "v");
  addModule(path, b);
  std::vector<uint8_t> lines = lineDebug();
  // The name length in longwords includes the closing zero: (500 + 4) / 4 = 126. It is the third
  // longword here but the second in a variable chunk.
  EXPECT_EQ(be32At(lines, 8), (500u + 4) / 4);
  std::vector<uint8_t> vars = varDebug();
  EXPECT_EQ(be32At(vars, 4), (300u + 4) / 4);
  // The name starts behind a header of five longwords, so character 299 is the last one kept and
  // the next byte must be zero.
  EXPECT_EQ(vars.at(20 + 299), 'x');
  EXPECT_EQ(vars.at(20 + 300), 0);
}

// Procedures (not labels), then methods, then the used globals; names shared
// through the table, which keeps the estimated size.
TEST_F(DebugDataTest, MainVarChunk) {
  // Matches the operandKind given to r below, which marks it as held in a data register. Its
  // record then carries register 5 and offset -1 in place of a base register and an offset.
  codeState.kindDREG = 1;
  qel::Variable* inReg = local("r", 0);
  inReg->operandKind = 1;
  inReg->operand = 5;
  proc("p", {local("a", 8), inReg}, &parseState.procList);
  // A label shares the list with the procedures, but neither its name nor a record for it may
  // appear in the chunk.
  auto* label = qel::newRecord<qel::NamedLabel>();
  label->name = qel::getHLN("lab")->name;
  label->nextProc = parseState.procList;
  parseState.procList = label;

  auto* object = qel::newRecord<qel::ObjectDef>();
  object->name = qel::getHLN("obj")->name;
  qel::Variable* self = local("self", 12);
  // An esize of 255 together with an object makes the type field of the record the offset of the
  // object's name, here 6.
  self->type.esize = 255;
  self->type.object = object;
  proc("m", {self}, &parseState.methodList)->object = object;

  qel::Variable* internal = newGlobal("rtx", 4, -20);
  internal->origin = qel::originInternal;
  internal->useCount = 1;
  internal->baseRegister = 13;
  // Its useCount stays 0, so it gets no record.
  newGlobal("unused", 4, 4);
  qel::Variable* g = newGlobal("g", 8, 0);
  g->useCount = 2;
  g->baseRegister = 13;
  g->type.flags = 2;

  EXPECT_EQ(qel::varDebugSize().stringBytes, 36u);
  std::string table("p\0a\0r\0obj\0m\0self\0g\0rtx\0", 23);
  // The names take 23 bytes, but the table keeps the estimated 36, which the header gives as 9
  // longwords; the rest is zero.
  table.resize(36);
  EXPECT_EQ(varDebug(), cat({longs({0x56444247, 3, 9, 5, 0, 0x2F737263, 0x2F742E65, 0}), bytesOf(table),
                             record(2, 0, 0, 4, 4, 1, 31, 8, 0, 0),     // a
                             record(4, 0, 0, 4, 4, 1, 5, -1, 0, 0),     // r, in a register
                             record(12, 10, 6, 4, 4, 255, 31, 12, 0, 6),  // self of obj.m
                             record(17, 0, 0, 3, 8, 1, 13, 0, 2, 0),    // g
                             record(19, 0, 0, 0, 4, 1, 13, -20, 0, 0),  // rtx, internal
                             longs({0})}));
}

// A module's string text is copied whole, padded to longwords, and its
// records as they stand.
TEST_F(DebugDataTest, ModuleVarChunk) {
  qel::ModuleBuilder b;
  b.code = longs({0x4E714E71, 0x4E75FF02});
  qel::VarDebugEntry e{};
  e.kind = 3;
  e.size = 4;
  e.elementType = 1;
  e.reg = 13;
  e.offset = 40;
  b.addVarDebug(e, "mv");
  qel::LoadedModule* m = addModule("lib/x.m", b);
  // Decoding also provides the size of the string text: "---" and "mv" with their zeros take 4 + 3
  // = 7 bytes, so the name of mv is at offset 4 and padding brings the text to 8.
  ASSERT_EQ(qel::decodeLoadedModule(*m).stringBytes, 7u);  // "---", "mv"
  std::vector<uint8_t> chunks = varDebug();
  // The parts are the header of 20 bytes, the name "lib/x.e" with its zero, the padded strings and
  // one record of 24 bytes.
  std::vector<uint8_t> moduleChunk(chunks.begin(), chunks.begin() + 20 + 8 + 8 + 24);
  EXPECT_EQ(moduleChunk, cat({longs({0x56444247, 2, 2, 1, 0, 0x6C69622F, 0x782E6500}), bytesOf(std::string("---\0mv\0\0", 8)),
                              record(4, 0, 0, 3, 4, 1, 13, 40, 0, 0)}));
  EXPECT_EQ(be32At(chunks, moduleChunk.size()), 0x56444247u);  // the main chunk follows
}

}  // namespace
}  // namespace linktest
