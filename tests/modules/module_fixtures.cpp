/*
 * Fills one builder with entries that point at each other by code offset and string offset, then
 * turns it into image bytes on request. The image function only runs the builder function for the
 * same CPU and builds at once, so a test that must alter a field first takes the builder, and one
 * that reads takes the bytes. Other tests compare counts, indices and offsets with these literals,
 * so a change here has to be carried over to them.
 */
#include "modules/module_fixtures.h"

namespace qeltest {

using qel::ModuleBuilder;

ModuleBuilder richModuleBuilder(int16_t cpu) {
  ModuleBuilder b;
  b.cpu = cpu;
  b.target = qel::targetMorphOS;
  b.osVersion = 39;
  b.stackNeed = 256;
  // Sixteen rounds of four bytes give 64, and the end word adds four, so the code is 68 bytes and
  // the offsets used below stay inside it.
  for (int i = 0; i < 16; ++i) b.code.insert(b.code.end(), {0x4E, 0x71, 0x4E, 0x71});
  b.code.insert(b.code.end(), std::begin(qel::moduleEndWord), std::end(qel::moduleEndWord));

  b.addConst("MAXSIZE", 100);
  b.addConst("MINUS", -1);
  b.addDefine("TWICE", std::string("\x01+\x01", 3), {"x"}, 1);
  b.addDefine("PLAIN", "42");
  b.addMacro("SWAP", std::string("\x02 := \x03;", 8), 2);
  b.addLabel("entry", 4);
  b.addDataLabel("table", 16, 8, 0, 4);
  b.addDataLabel("pointers", 24, 8, 0, 255, "point");
  b.addProc("plot", 32, {{"x", 0, 0, 3}, {"y", 7, 0, 4}}, 1,
            qel::packReturnKinds({qel::ReturnKind::Integer, qel::ReturnKind::Float, {}, {}}));

  ModuleBuilder::Object point;
  point.name = "point";
  point.size = 8;
  point.align = 4;
  point.members = {{"x", 0, 4, 0, 0, 0, ""}, {"next", 4, 4, 255, 0, 0, "point"}};
  b.addObject(point);
  ModuleBuilder::Object shape;
  shape.name = "shape";
  shape.size = 12;
  shape.members = {{"kind", 4, 2, 0, 0, 4, ""}};
  shape.classHeader = {-4, 0, 40, 0};
  shape.superName = "point";
  shape.methods = {{"draw", 44, 0, 0, 0, 8, {{"rp", 0, 0, 4}}}, {}, {"end", 48, 0, 0, 0, 8, {}}};
  b.addObject(shape);

  ModuleBuilder::Library lib;
  lib.baseName = "dosbase";
  ModuleBuilder::LibFunction open;
  open.name = "Open";
  open.lvo = -30;
  open.args = {{0, 0, 1}, {0, 0, 2}};
  open.argNames = {"name", "mode"};
  lib.functions = {open};
  ModuleBuilder::LibFunction input;
  input.name = "Input";
  input.lvo = -54;
  lib.functions.push_back(input);
  b.addLibrary(lib);

  // Each reference packs a small number into its top byte and an offset into the low 24 bits. The
  // last one carries a string offset there instead of a code offset.
  b.addModuleRef("other", true,
                 {{"helper", 1, 2, {(0u << 24) | 8, (1u << 24) | 12, (2u << 24) | 20}},
                  {"base", 2, 0, {(3u << 24) | 24, (4u << 24) | b.addString("shape", true)}}});
  b.addBuiltinRef(0, {28, 32});
  b.addGlobalRef("stdout", 4, 0, {36});
  b.addDataRef(40);
  b.addGlobal(4, {42, 46});
  b.addGlobInit(0x12345678);
  b.addGlobInit(0);
  b.addReloc32(52);
  b.addLineDebug(10, 0);
  b.addLineDebug(11, 8);
  qel::VarDebugEntry v;
  v.kind = 4;
  v.size = 4;
  v.reg = 5;
  v.offset = -4;
  b.addVarDebug(v, "count", "plot", "", "point");
  b.setInitCode(2, 56);
  b.addGlobalType("screen", 255, "point");
  return b;
}

std::vector<uint8_t> richModuleImage(int16_t cpu) { return richModuleBuilder(cpu).build(); }

}  // namespace qeltest
