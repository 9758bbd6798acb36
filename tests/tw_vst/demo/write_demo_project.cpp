// Writes the pass-through demo project (tests/tw_vst/PassThroughProject.h)
// to a file: a ".twp" for twpack, or a ".dat" beside a copy of tw_vst.so.
#include <cstdio>
#include <fstream>

#include "tests/tw_vst/PassThroughProject.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> bytes = tw::test::PassThroughProject();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
