// visual_main.cc - kez_visual: writes each dictionary as a VCG graph description (kez/visual.h):
// one graph per dictionary, in loading order, titled g0, g1, ...
#include <cstring>
#include <iostream>
#include <new>

#include "core/standard_options.h"
#include "core/tool_open.h"
#include "kez/dictionary.h"
#include "kez/visual.h"

static int usage(const char *program_name) {
  std::cerr << "Usage:\n"
            << program_name << " [options]...\n"
            << "Options:\n"
            << "-d dictionary\t- automaton file (multiple files allowed)\n"
            << "-i input file name\n"
            << "\t[default: standard input]\n"
            << "-O\t\t- (necessary for) dictionary produced with -O\n"
            << "\t\t\tnote that -O uses much more memory\n"
            << "-v\tversion details\n"
            << "Results printed on standard output\n"
            << "Only non compressed dictionaries can be handled!\n"
            << "(i.e. those produced without -O)\n";
  return 1;
}

namespace {

// Writes d to out as one Graphviz DOT graph named "g" and number, for dot -Tsvg and the like: the
// empty node n0 as a double circle, every other node an unlabelled circle, every arc an edge from
// its node to its target labelled with its letter, a final arc with "!" after the letter, red and
// thick. Quotes and backslashes are escaped, and bytes outside printable ASCII are written as \xHH,
// so that any letter gives a valid graph.
void write_dot(const kez::dictionary &d, size_t number, std::ostream &out) {
  out << "digraph g" << number << " {\n  rankdir=LR;\n  node [shape=circle, label=\"\"];\n"
      << "  n0 [shape=doublecircle];\n";
  kez::for_each_graph_edge(d, [&](const kez::graph_edge &e) {
    out << "  n" << e.source << " -> n" << e.target << " [label=\"";
    unsigned char c = e.letter;
    if (c == '"' || c == '\\') {
      out << '\\' << char(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out << char(c);
    } else {
      const char *hex = "0123456789ABCDEF";
      out << "\\\\x" << hex[c >> 4] << hex[c & 15];
    }
    out << (e.final ? "!\", color=red, penwidth=3];\n" : "\"];\n");
  });
  out << "}\n";
}

}  // namespace

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "kez_visual", [&] { usage(argv[0]); }); code >= 0) return code;
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  bool dot = false;  // -T dot
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    switch (argv[i][1]) {
      case 'd':
        if (++i == argc) return usage(argv[0]);
        dict_names.insert(argv[i]);
        break;
      case 'O': break;  // accepted; the drawing is the same with it
      case 'T':         // the graph language: vcg (the default) or dot
        if (++i == argc) return usage(argv[0]);
        if (std::strcmp(argv[i], "dot") == 0) {
          dot = true;
        } else if (std::strcmp(argv[i], "vcg") != 0) {
          std::cerr << argv[0] << ": unknown graph format " << argv[i] << " (vcg or dot)\n";
          return usage(argv[0]);
        }
        break;
      case 'v': return show_version();
      default: std::cerr << argv[0] << ": unrecognized option\n"; return usage(argv[0]);
    }
  }
  if (dict_names.how_many() == 0) {
    std::cerr << "No dictionary specified\n";
    return usage(argv[0]);
  }
  std::vector<kez::dictionary> dicts;
  kez::alphabet letters;
  // The drawing reads every arc once and no table: the tables of the first levels would only cost
  // opening time.
  auto open = [](const char *path) { return kez::dictionary::open(path, {.table_levels = 0}); };
  if (int state = open_tool_files(dict_names, nullptr, open, dicts, letters))
    return state;  // the loader has already said why
  fast_streams();
  for (size_t i = 0; i < dicts.size(); i++) {
    if (dot)
      write_dot(dicts[i], i, std::cout);
    else
      kez::write_vcg(dicts[i], i, std::cout);
  }
  return finish_output(0);  // a drawing written in full is a success
}
