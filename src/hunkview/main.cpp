// hunkview FILE/A,DIS/S: lists the hunks of an Amiga hunk file and, with
// DIS, the contents of its code and data hunks, PowerPC code disassembled.
#include <csignal>
#include <cstdio>
#include <new>

#include "hunkview.h"

namespace hunkview {

namespace {

extern "C" void onInterrupt(int) { breakSignal = 1; }

}  // namespace

uint32_t viewerMain(int argc, const char* const* argv) {
  uint32_t id = 0;
  std::vector<uint8_t> buffer;
  try {
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) raise(makeId("ARGS"));
    size_t length = 0;
    buffer = loadFile(arguments.file, length);
    viewer.reset();
    viewer.dis = arguments.dis;
    viewer.buffer = buffer.data();
    viewer.length = length;
    size_t position = 0;
    do position = dumpHunk(position);
    while (position != 0);
  } catch (const Failure& failure) {
    id = failure.id;
  } catch (const std::bad_alloc&) {
    id = makeId("MEM");
  }
  writeF(failureMessage(id));
  return id;
}

}  // namespace hunkview

int main(int argc, char** argv) {
  struct sigaction action = {};
  action.sa_handler = hunkview::onInterrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  uint32_t id = hunkview::viewerMain(argc, argv);
  if (std::fflush(stdout) != 0 && id == 0) return hunkview::exitStatus(hunkview::makeId("WRIT"));
  return hunkview::exitStatus(id);
}
