// api_lookup.cc - the lookup of bench/lookup.sh through the library's public header: reads words,
// one per line, from standard input (an empty line or the end ends them), numbers each through
// kez::dictionary and writes the lines kez_hash -N writes for the same input ("word: number", -1
// for a word not found). Input and output go through 64 KiB buffers, as kez_hash's do.
//
//   kez_api_lookup [-c] [-t] DICT < words > numbers
//
// -c: number the words with a dictionary::cursor (which starts each walk where it parts from the
//     walk before), instead of one dictionary::number_of call per word.
// -t: afterwards, number every word read 5 more times, without output, and write the time per
//     word of the fastest round to standard error.
#include <kez/dictionary.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Standard output through a buffer of its own.
class output {
 public:
  void append(const char *p, size_t n) {
    if (used + n > sizeof buffer) flush();
    if (n > sizeof buffer) {
      ok = ok && std::fwrite(p, 1, n, stdout) == n;
      return;
    }
    std::memcpy(buffer + used, p, n);
    used += n;
  }
  void flush() {
    ok = ok && std::fwrite(buffer, 1, used, stdout) == used;
    used = 0;
  }
  bool ok = true;

 private:
  char buffer[1 << 16];
  size_t used = 0;
};

}  // namespace

int main(int argc, char **argv) {
  bool use_cursor = false, timing = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; arg++) {
    if (std::strcmp(argv[arg], "-c") == 0) {
      use_cursor = true;
    } else if (std::strcmp(argv[arg], "-t") == 0) {
      timing = true;
    } else {
      break;
    }
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "Usage: %s [-c] [-t] DICT < words\n", argv[0]);
    return 1;
  }
  kez::result<kez::dictionary> d = kez::dictionary::open(argv[arg]);
  if (!d) {
    std::fprintf(stderr, "%s\n", d.error().message().c_str());
    return 1;
  }
  kez::dictionary::cursor cursor(*d);
  auto number = [&](std::string_view w) { return use_cursor ? cursor.number_of(w) : d->number_of(w); };

  static output out;
  std::vector<std::string> kept;  // the words, for -t
  std::string line;
  static char in[1 << 16];
  bool ended = false;
  for (size_t got; !ended && (got = std::fread(in, 1, sizeof in, stdin)) > 0;) {
    for (size_t at = 0; at < got;) {
      const char *nl = static_cast<const char *>(std::memchr(in + at, '\n', got - at));
      const size_t end = nl != nullptr ? static_cast<size_t>(nl - in) : got;
      line.append(in + at, end - at);
      at = end + 1;
      if (nl == nullptr) break;  // the line goes on in the next block
      if (line.empty()) {        // an empty line ends the input
        ended = true;
        break;
      }
      std::optional<std::uint64_t> n = number(line);
      char digits[24];
      std::to_chars_result r = n ? std::to_chars(digits, digits + sizeof digits, *n)
                                 : std::to_chars(digits, digits + sizeof digits, -1);
      out.append(line.data(), line.size());
      out.append(": ", 2);
      out.append(digits, static_cast<size_t>(r.ptr - digits));
      out.append("\n", 1);
      if (timing) kept.push_back(line);
      line.clear();
    }
  }
  if (!ended && !line.empty()) {  // a last line without a newline
    std::optional<std::uint64_t> n = number(line);
    std::string tail = line + ": " + (n ? std::to_string(*n) : "-1") + "\n";
    out.append(tail.data(), tail.size());
    if (timing) kept.push_back(line);
  }
  out.flush();
  if (!out.ok || std::fflush(stdout) != 0) return 3;
  if (timing && !kept.empty()) {
    double best = 1e300;
    std::uint64_t sum = 0;
    for (int round = 0; round < 5; round++) {
      auto start = std::chrono::steady_clock::now();
      for (const std::string &w : kept) sum += number(w).value_or(0);
      std::chrono::duration<double, std::nano> t = std::chrono::steady_clock::now() - start;
      best = std::min(best, t.count());
    }
    std::fprintf(stderr, "%.1f ns per word (fastest of 5 rounds over %zu words%s; checksum %llu)\n",
                 best / static_cast<double>(kept.size()), kept.size(), use_cursor ? ", cursor" : "",
                 static_cast<unsigned long long>(sum));
  }
  return 0;
}
