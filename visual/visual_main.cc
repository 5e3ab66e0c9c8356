// visual_main.cc - kez_visual: writes each dictionary as a VCG graph description (kez/visual.h):
// one graph per dictionary, in loading order, titled g0, g1, ...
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

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, "kez_visual", [&] { usage(argv[0]); }); code >= 0) return code;
  word_list dict_names, input_names;
  std::set_new_handler(not_enough_memory);
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') return usage(argv[0]);
    switch (argv[i][1]) {
      case 'd':
        if (++i == argc) return usage(argv[0]);
        dict_names.insert(argv[i]);
        break;
      case 'O': break;  // accepted; the drawing is the same with it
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
  for (size_t i = 0; i < dicts.size(); i++) kez::write_vcg(dicts[i], i, std::cout);
  return finish_output(0);  // a drawing written in full is a success
}
