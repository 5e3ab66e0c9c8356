// build_kez.cc - the builders' driver, the reading of the word list and the automaton writer.
#include "builder/build_kez.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>

#include "builder/nindex.h"
#include "builder/output_file.h"
#include "core/nstr.h"
#include "core/standard_options.h"

char ANNOT_SEPARATOR = '+';

// ---- the word list -------------------------------------------------------------------------
word_reader::word_reader(std::istream &s, const char *prog, const char *name)
    : source(s),
      in(s.rdbuf()),
      buf(new char[1 << 16]),
      capacity(1 << 16),
      begin(0),
      end(0),
      at_eof(false),
      ended(false),
      line_no(0),
      prog(prog),
      name(name) {}

word_reader::~word_reader() { delete[] buf; }

bool word_reader::fill() {
  if (at_eof || !in) {
    at_eof = true;
    return false;
  }
  if (begin > 0) {  // keep the unread part at the front
    memmove(buf, buf + begin, end - begin);
    end -= begin;
    begin = 0;
  }
  if (end == capacity) {  // one line fills the buffer: double it
    char *grown = new char[capacity * 2];
    memcpy(grown, buf, end);
    delete[] buf;
    buf = grown;
    capacity *= 2;
  }
  std::streamsize got = 0;
  try {
    got = in->sgetn(buf + end, std::streamsize(capacity - end));
  } catch (const std::ios_base::failure &) {  // a file stream's buffer throws on a failed read
    source.setstate(std::ios::badbit);
  }
  if (got <= 0) {
    at_eof = true;
    return false;
  }
  end += std::size_t(got);
  return true;
}

bool word_reader::next(const char *&word, std::size_t &len) {
  if (ended || (begin == end && !fill())) return false;
  if (buf[begin] == '\n') {  // an empty line ends the list
    ended = true;
    // Whatever follows it is lost: say so, since a stray blank line would drop it unseen.
    if (begin + 1 < end || fill())
      std::cerr << prog << ": " << name << ": line " << line_no + 1
                << " is empty: the list ends here; the lines after it were not read\n";
    return false;
  }
  std::size_t scanned = begin;
  for (;;) {
    char *nl = static_cast<char *>(memchr(buf + scanned, '\n', end - scanned));
    if (nl) {
      std::size_t line_end = std::size_t(nl - buf);
      word = buf + begin;
      const char *nul = static_cast<const char *>(memchr(word, '\0', line_end - begin));
      len = nul ? std::size_t(nul - word) : line_end - begin;
      begin = line_end + 1;
      line_no++;
      return true;
    }
    scanned = end - begin;  // relative, as fill() moves the line to the front
    if (!fill()) {          // the last line has no newline
      word = buf + begin;
      const char *nul = static_cast<const char *>(memchr(word, '\0', end - begin));
      len = nul ? std::size_t(nul - word) : end - begin;
      begin = end;
      line_no++;
      return true;
    }
    scanned += begin;
  }
}

// ---- the writer ----------------------------------------------------------------------------
// The least goto length whose 8 g - 3 address bits hold every address, from counts alone:
// t is the body's size with full arcs, and each extra goto byte adds d bytes. 0 when not even 8
// bytes do (addresses are 64-bit: a body of 2^61 bytes or more cannot be laid out).
static int goto_length(long long t, long long d) {
  int g = 1;
  while ((t >> (5 + 8 * (g - 1))) != 0) {
    if (g == 8 || t > LLONG_MAX - d) return 0;
    t += d;
    g++;
  }
  return g;
}

int automaton::write_kez(std::ostream &out, int numbers) {
  node *start = new node;
  start->add_child('^', root);
  start->entries = -1;  // kez_ubuild's add_child keeps a node's register key there (nnode.h)
  start->hc++;
  root->hc++;
  // Releases the start node (not the root, which is not the start node's to release).
  auto release_start = [start] {
    start->children[0].target = nullptr;
    delete start;
  };
  int entry_len = 0;
  if (numbers) {
    if (number_entries(start) < 0) {
      std::cerr << progname << ": more than " << LLONG_MAX
                << " words below one node: the entry counts do not fit in 8 bytes\n";
      release_start();
      return 0;
    }
    for (long long e = root->entries; e != 0; e >>= 8) entry_len++;
    int g0 = goto_length(node::node_count * entry_len + 2 * node::arc_count, node::arc_count);
    if (entry_len) node::no_of_arcs = (g0 ? g0 : 8) + 1 + entry_len;
    node::entryl = entry_len;
  }
  start->number_arcs(0);
  int g =
      goto_length(node::node_count * entry_len + 2 * node::no_of_arcs, node::no_of_arcs - node::next_nodes);
  if (g == 0) {
    std::cerr << progname
              << ": the automaton needs more than 2^61 bytes: its addresses do not fit a goto field\n";
    release_start();
    return 0;
  }
  int arc_size = g + 1;
  node::no_of_arcs = arc_size + entry_len;
  node::gtl = g;
  renumber(g);

  char header[8] = {'\\', 'k', 'e', 'z', 5, filler, ANNOT_SEPARATOR, char(g + 16 * entry_len)};
  out.write(header, 8);
  char zeros[32] = {0};
  out.write(zeros, arc_size + entry_len);
  int r = out ? write_layout(out) : 0;
  release_start();
  if (r) {
    out.flush();
    if (!out) r = 0;
  }
  return r;
}

// ---- the driver ----------------------------------------------------------------------------
static int usage(const char *prog) {
  std::cerr << prog << " builds an automaton. Synopsis:\n"
            << prog << " [options]\nOptions:\n-O\toptimization\n"
            << "-i input_file\t input file name (or else use stdin)\n"
            << "-o output_file\t output file name (or else use stdout)\n"
            << "-A as\tannotation separator character (use with -X)\n"
            << "\t\t[default:+]\n"
            << "-F fc\tfiller character (use with -X)\n"
            << "\t\t[default:_]\n"
            << X_OPTION_LINE << "-N\tnumber entries (perfect hashing)\n"
            << "-v\tversion details\n";
  write_usage_example(std::cerr, prog);
  return 1;
}

int main(int argc, char **argv) {
  if (int code = standard_option(argc, argv, PROGRAM_NAME, [&] { usage(argv[0]); }); code >= 0) return code;
  const char *prog = argv[0];
  const char *input_name = nullptr, *output_name = nullptr;
  bool optimise = false, a_tergo = false, numbers = false;
  char filler = '_';
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!strcmp(arg, "-O")) {
      optimise = true;
    } else if (!strcmp(arg, "-X")) {
      a_tergo = true;
    } else if (!strcmp(arg, "-N")) {
      numbers = true;
    } else if (!strcmp(arg, "-v")) {
      return show_version();
    } else if (!strcmp(arg, "-A")) {
      if (++i == argc) {
        std::cerr << "Invalid annotation separator\n";
        return usage(prog);
      }
      ANNOT_SEPARATOR = argv[i][0];
    } else if (!strcmp(arg, "-F")) {
      if (++i == argc) {
        std::cerr << prog << ": -F without a character\n";
        return usage(prog);
      }
      filler = argv[i][0];
    } else if (!strcmp(arg, "-i")) {
      if (++i == argc) {
        std::cerr << prog << ": -i without file name\n";
        return usage(prog);
      }
      if (input_name) std::cerr << prog << ": Multiple input files not supported\nIgnoring earlier inputs\n";
      input_name = argv[i];
    } else if (!strcmp(arg, "-o")) {
      if (++i == argc) {
        std::cerr << prog << ": -o without file name\n";
        return usage(prog);
      }
      if (output_name)
        std::cerr << prog << ": Multiple output files not supported\nIgnoring earlier output\n";
      output_name = argv[i];
    } else {
      return usage(prog);
    }
  }
  if (numbers && optimise) {
    std::cerr << "-N and -O cannot be specified together. Turning -O off\n";
    optimise = false;
  }
  std::set_new_handler(not_enough_memory);
  // A file-size limit makes the write fail, which is reported, instead of killing the builder.
  signal(SIGXFSZ, SIG_IGN);

  if (input_name && !strcmp(input_name, "-")) input_name = nullptr;  // -i - is standard input
  automaton dict(new node, filler, prog, input_name ? input_name : "standard input");
  {
    std::ifstream file;
    if (input_name) {
      file.open(input_name, std::ios::binary);
      if (!file) {
        std::cerr << prog << ": Could not open input file " << input_name << '\n';
        return usage(prog);
      }
    }
    std::istream &in = input_name ? static_cast<std::istream &>(file) : std::cin;
    if (!dict.build_kez(in)) {
      std::cerr << prog << ": Could not build the automaton\n";
      return 2;
    }
    // The list could not be read to its end: nothing is written. Standard input is read through C
    // stdio, which keeps a failed read (a directory, a closed descriptor) in its error flag.
    if (in.bad() || (!input_name && std::ferror(stdin))) {
      std::cerr << prog << ": Could not read input file " << (input_name ? input_name : "standard input")
                << '\n';
      return 2;
    }
  }
  if (a_tergo) make_a_tergo(dict);
  if (optimise) share_arcs(dict.root);
  release_registers();  // the writer needs no register: its memory is better spent on the layout

  output_file file;  // a regular file is replaced only once the new automaton is complete
  if (output_name && !file.open(output_name)) {
    std::cerr << prog << ": Could not create file " << output_name << '\n';
    return usage(prog);
  }
  std::ostream &out = output_name ? file.stream() : std::cout;
  int written = dict.write_kez(out, numbers);
  if (written && output_name && !file.commit()) written = 0;
  if (!written) {
    std::cerr << prog << ": Could not write the automaton\n";
    return 3;
  }
  return 0;
}
