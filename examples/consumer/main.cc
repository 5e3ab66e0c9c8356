// main.cc - a small program over the installed kez library. With no arguments it prints the
// library's version; with a dictionary (built with kez_build -N) and words, each word and its
// number, -1 for a word that is not there (the lines kez_hash -N prints), then every completion of
// the first word.
#include <kez/dictionary.h>
#include <kez/version.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::printf("kez %s (headers %s)\n", kez::library_version(), KEZ_VERSION_STRING);
    return 0;
  }
  kez::result<kez::dictionary> d = kez::dictionary::open(argv[1]);
  if (!d) {
    std::fprintf(stderr, "%s\n", d.error().message().c_str());
    return 1;
  }
  for (int k = 2; k < argc; k++) {
    std::optional<std::uint64_t> n = d->number_of(argv[k]);
    std::printf("%s: %s\n", argv[k], n ? std::to_string(*n).c_str() : "-1");
  }
  if (argc > 2)
    d->for_each_completion(
        argv[2], [](std::string_view w) { std::printf("%.*s\n", static_cast<int>(w.size()), w.data()); });
  return 0;
}
