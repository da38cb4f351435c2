// hunkview: lists the hunks of an Amiga hunk file.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc != 2) {
    std::fputs("Error: wrong arguments!\n", stdout);
    return 10;
  }
  return 0;
}
