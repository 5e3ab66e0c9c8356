// info_main.cc - kez_info: a summary of one automaton file, after the same load-time check as
// every tool: its header, its size, the nodes, arcs and words below the root, the longest word and
// the bytes it takes per word; one "key: value" line each, or with --json one JSON object.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/nstr.h"
#include "core/standard_options.h"
#include "kez/dictionary.h"

namespace {

int usage(const char *program_name) {
  std::cerr << "Usage: " << program_name << " [--json] automaton\n"
            << "Prints what an automaton file holds, one \"key: value\" line each.\n"
            << "Options:\n"
            << "--json\t- the same as one JSON object\n"
            << "-v\tversion details\n"
            << "An automaton named - is read from standard input.\n";
  return 1;
}

// What a walk from the root finds: the nodes and arcs reachable, the words and the longest.
struct walk_facts {
  std::uint64_t nodes = 0, arcs = 0, words = 0, longest = 0;
};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Visits every node below the root once, depth first with a stack of its own (a word may be
// longer than the call stack is deep), each after all its targets, and counts for each node the
// words below it and the length of the longest. A node is named by its first arc; the root of an
// empty dictionary lies at the end of the body and has no arcs.
walk_facts walk(const kez::dictionary &d, std::uint64_t body_size) {
  const kez::arc_reader &arcs = d.arcs();
  walk_facts facts;
  const char *root = arcs.root();
  if (arcs.offset(root) >= body_size) return facts;
  struct below {
    std::uint64_t words, longest;  // longest is 0 when no word lies below
  };
  std::unordered_map<const char *, below> done;
  std::vector<const char *> stack{root};
  while (!stack.empty()) {
    const char *node = stack.back();
    if (done.count(node) != 0) {
      stack.pop_back();
      continue;
    }
    bool ready = true;
    for (const char *a = node;; a = arcs.next(a)) {
      if (arcs.has_target(a) && done.count(arcs.target(a)) == 0) {
        stack.push_back(arcs.target(a));
        ready = false;
      }
      if (arcs.is_last(a)) break;
    }
    if (!ready) continue;
    below b{0, 0};
    for (const char *a = node;; a = arcs.next(a)) {
      facts.arcs++;
      if (arcs.is_final(a)) {
        b.words = saturating_add(b.words, 1);
        if (b.longest == 0) b.longest = 1;
      }
      if (arcs.has_target(a)) {
        const below &t = done[arcs.target(a)];
        b.words = saturating_add(b.words, t.words);
        if (t.longest != 0 && t.longest + 1 > b.longest) b.longest = t.longest + 1;
      }
      if (arcs.is_last(a)) break;
    }
    done[node] = b;
    stack.pop_back();
  }
  facts.nodes = done.size();
  facts.words = done[root].words;
  facts.longest = done[root].longest;
  return facts;
}

// A byte as a JSON string's content: quote, backslash and the bytes outside printable ASCII escaped
// (a byte above 127 as the code point of the same number).
std::string json_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (c == '"' || c == '\\') return std::string("\\") + c;
  if (u >= 0x20 && u < 0x7f) return std::string(1, c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", u);
  return buf;
}

std::string json_string(const std::string &s) {
  std::string out = "\"";
  for (char c : s) out += json_char(c);
  return out + "\"";
}

}  // namespace

int main(int argc, char **argv) {
  std::set_new_handler(not_enough_memory);
  const char *program = argc > 0 ? argv[0] : "kez_info";
  if (int code = standard_option(argc, argv, "kez_info", [&] { usage(program); }); code >= 0) return code;
  bool json = false;
  const char *name = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "-v") == 0) {
      return show_version();
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::cerr << program << ": unrecognized option\n";
      return usage(program);
    } else if (name != nullptr) {
      std::cerr << program << ": one automaton at a time\n";
      return usage(program);
    } else {
      name = argv[i];
    }
  }
  if (name == nullptr) {
    std::cerr << "No dictionary specified\n";
    return usage(program);
  }

  std::uint64_t file_size = 0;
  kez::result<kez::dictionary> d = [&] {
    if (std::strcmp(name, "-") != 0) {
      std::ifstream f(name, std::ios::binary | std::ios::ate);
      if (f) file_size = static_cast<std::uint64_t>(f.tellg());
      return kez::dictionary::open(name);
    }
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    file_size = bytes.size();
    return kez::dictionary::from_bytes(bytes, "-");
  }();
  if (!d) {
    std::cerr << d.error().message() << '\n';
    return 1;
  }
  const std::uint64_t body_size = file_size - 8;  // a file that loads has its 8-byte header
  walk_facts facts = walk(*d, body_size);
  const std::string description =
      "with FLEXIBLE, without LARGE_DICTIONARIES, with STOPBIT, with NEXTBIT, without TAILS, without SPARSE";
  std::string per_word = "-";
  if (facts.words != 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(file_size) / static_cast<double>(facts.words));
    per_word = buf;
  }
  const bool counts = d->has_word_counts();
  if (json) {
    std::cout << "{\"file\": " << json_string(name) << ", \"version\": " << d->version()
              << ", \"description\": " << json_string(description) << ", \"filler\": \""
              << json_char(d->filler()) << "\", \"separator\": \"" << json_char(d->separator())
              << "\", \"goto_length\": " << d->goto_length() << ", \"entry_length\": " << d->entry_length()
              << ", \"file_size\": " << file_size << ", \"body_size\": " << body_size
              << ", \"nodes\": " << facts.nodes << ", \"arcs\": " << facts.arcs
              << ", \"words\": " << facts.words << ", \"longest_word\": " << facts.longest
              << ", \"bytes_per_word\": " << (facts.words != 0 ? per_word : "null")
              << ", \"word_counts\": " << (counts ? "true" : "false") << "}\n";
  } else {
    std::cout << "file: " << name << "\nversion: " << d->version() << "\ndescription: " << description
              << "\nfiller: " << d->filler() << "\nseparator: " << d->separator()
              << "\ngoto length: " << d->goto_length() << "\nentry length: " << d->entry_length()
              << "\nfile size: " << file_size << "\nbody size: " << body_size << "\nnodes: " << facts.nodes
              << "\narcs: " << facts.arcs << "\nwords: " << facts.words << "\nlongest word: " << facts.longest
              << "\nbytes per word: " << per_word << "\nword counts: " << (counts ? "yes" : "no") << '\n';
  }
  std::cout.flush();
  if (std::cout) return 0;
  std::cerr << "Cannot write to standard output\n";
  return 3;
}
