// qelmod: makes a module image from a module description.
//
//   qelmod DESCRIPTION OUTPUT
//
// Errors are reported as "file:line: message"; the exit status is then 10
// and no output is written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "modules/modules.h"
#include "support/exception_id.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qelmod DESCRIPTION OUTPUT\n";
    return 10;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 10;
  }
  std::stringstream text;
  text << in.rdbuf();
  qel::ModuleTextResult r = qel::buildModuleFromText(text.str(), argv[1]);
  if (!r.error.empty()) {
    std::cerr << r.error << "\n";
    return 10;
  }
  // What the tool writes must pass the loaders' check.
  try {
    qel::validateModuleImage(r.image, argv[2]);
  } catch (const qel::QelException& e) {
    std::cerr << argv[1] << ": internal error: image refused (" << qel::idText(e.id) << ")\n";
    return 10;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(r.image.data()), static_cast<std::streamsize>(r.image.size()));
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    std::remove(argv[2]);
    return 10;
  }
  return 0;
}
