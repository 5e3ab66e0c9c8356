// fuzz_dump.cc - arbitrary bytes fed to kez_dump as its automaton file. The dump walks the body
// front to back without following gotos; whatever the bytes, it must end with one of its exit codes
// and never read past what it loaded.
#include <string>

#include "tests/fuzz/fuzz_support.h"

int kez_dump_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = scratch_file("dump.kez", data, size);
  char program[] = "kez_dump";
  char *argv[] = {program, path.data(), nullptr};
  int code;
  {
    mute_streams mute;
    code = kez_dump_main(2, argv);
  }
  FUZZ_CHECK(code >= 0 && code <= 8, "kez_dump ended with " + std::to_string(code));
  return 0;
}
