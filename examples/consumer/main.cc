// main.cc - a small program over the installed kez library: prints the version of the library.
#include <kez/version.h>

#include <cstdio>

int main() {
  std::printf("kez %s (headers %s)\n", kez::library_version(), KEZ_VERSION_STRING);
  return 0;
}
