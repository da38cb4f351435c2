// moddump: prints a module image section by section.
//
//   moddump FILE
//
// A file that the loaders would refuse is reported with the exception id
// that refuses it ("IDNT", "MODS", "FORM") and exit status 10.
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "modules/modules.h"
#include "support/exception_id.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: moddump FILE\n";
    return 10;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 10;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    qel::ModuleContents m = qel::decodeModuleImage(bytes, argv[1]);
    std::cout << "module " << argv[1] << "\n" << qel::dumpModule(m);
  } catch (const qel::QelException& e) {
    std::cerr << argv[1] << ": module refused (" << qel::idText(e.id) << ")\n";
    return 10;
  }
  return 0;
}
