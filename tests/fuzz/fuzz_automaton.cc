// fuzz_automaton.cc - an automaton file fed to the core's loader and then to every tool's walk:
// a lookup and a spelling search with -e 2, morphological analysis, guessing, accent search,
// hashing both ways, prefix completion (of given prefixes and of everything), drawing and entity
// marking. The loader must reject what its walks cannot handle; whatever it accepts must be walked
// without a fault. The words asked for are fixed ones and the first words the file holds.
#include <sstream>
#include <string>
#include <vector>

#include "marker/tarn.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_tools.h"

namespace {
const char *const fixed_words[] = {"a", "ab", "abc", "b", "Ab", "ba", "xyz", "abd_+A", "cba_+AAb"};

// One word per line, as the tools read their input.
std::string query_text(const std::set<std::string> &held) {
  std::string text;
  for (const char *w : fixed_words) text += std::string(w) + "\n";
  int n = 0;
  for (const std::string &w : held) {
    if (w.find('\n') != std::string::npos || w.find('\0') != std::string::npos) continue;
    text += w + "\n";
    std::string changed = w;
    changed[changed.size() / 2] ^= 1;
    text += changed + "\n";
    if (++n == 4) break;
  }
  return text;
}

// Runs loop on a tr_io reading text; the output is dropped.
template <class F>
void each_word(const std::string &text, const char *syntax, F &&loop) {
  std::istringstream in(text);
  std::ostringstream out;
  tr_io io(&in, out, Max_input_line, "", syntax);
  loop(io, in);
}

const std::string &accents() {
  static const std::string path = scratch_file("accents", "#\ne \xe9\xe8\nE \xc9\na \xe0\nb c\n");
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = scratch_file("dict.kez", data, size);
  kez_file oracle(std::string(reinterpret_cast<const char *>(data), size));
  std::set<std::string> held;
  bool walkable = oracle.words(held, 50);
  long longest = oracle.longest_path();
  // guess stops (kez_guess ends with exit 5) on a path longer than MAX_NOT_CYCLE: by design.
  bool shallow = longest >= 0 && longest < MAX_NOT_CYCLE - 8;
  // Completion and the annotation walks of morph and guess list everything below a node, and a
  // file of a few hundred bytes can hold exponentially many paths (each arc of a run pointing at
  // the next): they run on files whose every path can be listed in little time.
  long long cost = oracle.arcs_on_paths();
  bool listable = cost >= 0 && cost < 200000;
  // The spelling search follows every arc within the distance; with two arcs of one letter in a
  // node it meets the same strings along exponentially many paths. A deterministic file (as
  // written) bounds it by the word's length, a listable one by its paths.
  bool searchable = listable || oracle.deterministic();
  std::string text = query_text(walkable ? held : std::set<std::string>());

  mute_streams mute;
  word_list names;
  names.insert(path.c_str());
  std::vector<spell_pass> passes;
  if (searchable) passes = {{2, false}, {1, true}};
  // Rejected by the loader: nothing to walk.
  if (fuzz_spell(path, nullptr, nullptr, passes, text) == tool_load::dictionary_refused) return 0;
  if (listable)
    FUZZ_CHECK(fuzz_morph(path, nullptr, {0, 5, 10, 3}, text) == tool_load::done, "morph refused");
  if (shallow && listable)
    FUZZ_CHECK(fuzz_guess(path, {1, 7, 3, 8, 9}, text) == tool_load::done, "guess refused");
  FUZZ_CHECK(fuzz_accent(path, nullptr, accents().c_str(), text) == tool_load::done, "accent refused");
  FUZZ_CHECK(fuzz_hash(path, text) == tool_load::done, "hash refused");
  if (listable) FUZZ_CHECK(fuzz_prefix(path, nullptr, text) == tool_load::done, "prefix refused");
  FUZZ_CHECK(fuzz_visual(path) == tool_load::done, "visual refused");
  {
    marker tarn(&names, nullptr);
    std::string running;
    for (const std::string &w : held) running += w + " ";
    tarn.lookup_string(running + "ab abc b, xyz\nJan Novak a\n");
  }
  return 0;
}
