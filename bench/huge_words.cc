// huge_words.cc - writes the word lists of bench/huge.sh to standard output, in byte order:
//   huge_words five   every word of five letters over 61 letters (0-9, A-Z, a-y) that a fixed
//                     hash of its rank keeps, with probability 432628378 / 61^5: some 432.6
//                     million words, whose last letters form a different set below nearly every
//                     four-letter prefix, so that the automaton has some 433 million arcs
//   huge_words eight  all 15^8 = 2,562,890,625 words of eight letters over a-o
// With a second argument, samples, it writes instead four lines: the number of words, then the
// first, the middle (number n / 2, counting from 0) and the last word of the list.
// Compiled by bench/huge.sh with the build's compiler; the lists go through a pipe, never to disk.
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

char out[1 << 20];
size_t used = 0;
bool sampling = false;    // count the words instead of writing them
uint64_t words = 0;       // written (or counted) so far
uint64_t middle = ~0ull;  // with samples, the second pass: the number of the word to keep
char first[16], kept[16], last[16];

void put(const char *w, size_t n) {
  if (sampling) {
    if (words == 0) memcpy(first, w, n);
    if (words == middle) memcpy(kept, w, n);
    memcpy(last, w, n);
    words++;
    return;
  }
  if (sizeof out - used < n) {
    fwrite(out, 1, used, stdout);
    used = 0;
  }
  memcpy(out + used, w, n);
  used += n;
}

// A fixed mix of the bits of x (splitmix64's finaliser).
uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

// Writes (or counts) the list.
void list(bool five) {
  if (five) {
    const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxy";
    const int n = sizeof letters - 1;  // 61
    const uint64_t all = uint64_t(n) * n * n * n * n;
    // Keep rank r when mix(r) < keep: the fraction 432628378 / 61^5 of all words.
    const uint64_t keep = uint64_t(432628378.0 / double(all) * 18446744073709551616.0);
    char w[6] = {0, 0, 0, 0, 0, '\n'};
    uint64_t r = 0;
    for (int a = 0; a < n; a++)
      for (int b = 0; b < n; b++)
        for (int c = 0; c < n; c++)
          for (int d = 0; d < n; d++)
            for (int e = 0; e < n; e++, r++) {
              if (mix(r) >= keep) continue;
              w[0] = letters[a], w[1] = letters[b], w[2] = letters[c], w[3] = letters[d], w[4] = letters[e];
              put(w, 6);
            }
  } else {
    char w[9] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', '\n'};
    for (;;) {
      put(w, 9);
      int k = 7;
      while (k >= 0 && w[k] == 'o') w[k--] = 'a';
      if (k < 0) break;
      w[k]++;
    }
  }
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3 || (strcmp(argv[1], "five") != 0 && strcmp(argv[1], "eight") != 0) ||
      (argc == 3 && strcmp(argv[2], "samples") != 0)) {
    fprintf(stderr, "usage: %s five|eight [samples]\n", argv[0]);
    return 1;
  }
  const bool five = strcmp(argv[1], "five") == 0;
  if (argc == 3) {
    sampling = true;
    list(five);  // counts
    middle = words / 2;
    const uint64_t n = words;
    words = 0;
    list(five);
    auto line = [](const char *w) { fwrite(w, 1, strchr(w, '\n') - w + 1, stdout); };
    printf("%llu\n", static_cast<unsigned long long>(n));
    line(first);
    line(kept);
    line(last);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  list(five);
  fwrite(out, 1, used, stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}
