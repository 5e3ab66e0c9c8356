// build_kez.cc - the builders' driver: the command line, the reading of the word list, and the
// messages and exit codes of kez_build and kez_ubuild, over kez::sorted_builder and
// kez::unsorted_builder.
#include "builder/build_kez.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "builder/output_file.h"
#include "core/nstr.h"
#include "core/standard_options.h"
#include "kez/builder.h"

namespace {

// ---- the word list -------------------------------------------------------------------------
// Splits a byte stream into lines: a line up to its newline is one word (the builder cuts it at
// its first NUL); an empty line or the end of the input ends the list. Lines may be of any
// length. A read that fails (a directory, an I/O error) also ends the list and leaves the stream
// bad. An empty line that more bytes follow gets a warning on standard error that names it, since
// the rest of the list is dropped.
class word_reader {
 public:
  // prog and name (the program and the list as messages name them) must outlive the reader.
  word_reader(std::istream &s, const char *prog, const char *name)
      : source(s), in(s.rdbuf()), buf(new char[1 << 16]), capacity(1 << 16), prog(prog), name(name) {}
  word_reader(const word_reader &) = delete;
  word_reader &operator=(const word_reader &) = delete;
  // The next line, without its newline; false at the end of the list. The line stays valid until
  // the next call.
  bool next(std::string_view &word) {
    // The usual case, inline: a whole line that is not empty lies in the buffer.
    if (!ended && begin_ < end_ && buf[begin_] != '\n')
      if (const char *nl = static_cast<const char *>(memchr(buf.get() + begin_, '\n', end_ - begin_))) {
        word = std::string_view(buf.get() + begin_, std::size_t(nl - (buf.get() + begin_)));
        begin_ = std::size_t(nl - buf.get()) + 1;
        line_no++;
        return true;
      }
    return next_line(word);
  }

  // The words as a range, for kez::builder::add: each step reads the next word.
  struct end_of_list {};
  class iterator {
   public:
    explicit iterator(word_reader &r) : r(&r) { more = r.next(word); }
    std::string_view operator*() const { return word; }
    iterator &operator++() {
      more = r->next(word);
      return *this;
    }
    bool operator!=(end_of_list) const { return more; }

   private:
    word_reader *r;
    std::string_view word;
    bool more;
  };
  iterator begin() { return iterator(*this); }
  end_of_list end() { return {}; }

 private:
  bool next_line(std::string_view &word);  // next() in every case
  bool fill();                             // reads more input after end; false when nothing more came
  std::istream &source;                    // the stream read; set bad when a read fails. Not owned
  std::streambuf *in;                      // its buffer, read directly
  std::unique_ptr<char[]> buf;             // capacity bytes
  std::size_t capacity;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes are buf[begin_, end_)
  bool at_eof = false;
  bool ended = false;  // the list ended at an empty line
  long long line_no = 0;
  const char *prog, *name;  // for the warning; not owned
};

bool word_reader::fill() {
  if (at_eof || !in) {
    at_eof = true;
    return false;
  }
  if (begin_ > 0) {  // keep the unread part at the front
    memmove(buf.get(), buf.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity) {  // one line fills the buffer: double it
    std::unique_ptr<char[]> grown(new char[capacity * 2]);
    memcpy(grown.get(), buf.get(), end_);
    buf = std::move(grown);
    capacity *= 2;
  }
  std::streamsize got = 0;
  try {
    got = in->sgetn(buf.get() + end_, std::streamsize(capacity - end_));
  } catch (const std::ios_base::failure &) {  // a file stream's buffer throws on a failed read
    source.setstate(std::ios::badbit);
  }
  if (got <= 0) {
    at_eof = true;
    return false;
  }
  end_ += std::size_t(got);
  return true;
}

bool word_reader::next_line(std::string_view &word) {
  if (ended || (begin_ == end_ && !fill())) return false;
  if (buf[begin_] == '\n') {  // an empty line ends the list
    ended = true;
    // Whatever follows it is lost: say so, since a stray blank line would drop it unseen.
    if (begin_ + 1 < end_ || fill())
      std::cerr << prog << ": " << name << ": line " << line_no + 1
                << " is empty: the list ends here; the lines after it were not read\n";
    return false;
  }
  std::size_t scanned = begin_;
  for (;;) {
    char *nl = static_cast<char *>(memchr(buf.get() + scanned, '\n', end_ - scanned));
    if (nl) {
      std::size_t line_end = std::size_t(nl - buf.get());
      word = std::string_view(buf.get() + begin_, line_end - begin_);
      begin_ = line_end + 1;
      line_no++;
      return true;
    }
    scanned = end_ - begin_;  // relative, as fill() moves the line to the front
    if (!fill()) {            // the last line has no newline
      word = std::string_view(buf.get() + begin_, end_ - begin_);
      begin_ = end_;
      line_no++;
      return true;
    }
    scanned += begin_;
  }
}

// ---- the output file -----------------------------------------------------------------------
// The temporary file of an output being written, for the exits that pass no destructor: memory
// running out (the new-handler ends the program at once) and the signals that end it from
// outside. Empty when there is none. Set before the handlers that read it are installed, cleared
// before it is removed.
char pending[4096];
volatile std::sig_atomic_t have_pending = 0;

void remove_pending() {
  if (have_pending) unlink(pending);
}

void out_of_memory_while_writing() {
  remove_pending();
  not_enough_memory();
}

const int ending_signals[] = {SIGHUP, SIGINT, SIGTERM};

void ending_signal(int sig) {
  remove_pending();
  signal(sig, SIG_DFL);
  raise(sig);
}

// While a temporary file exists, the ending signals that would kill the program remove it first.
// A signal the program was started to ignore stays ignored.
void watch_signals(bool on) {
  for (int sig : ending_signals) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0) continue;
    if (on && now.sa_handler == SIG_DFL) signal(sig, ending_signal);
    if (!on && now.sa_handler == ending_signal) signal(sig, SIG_DFL);
  }
}

// Watches the temporary file of an output, while it has one.
class temporary_guard {
 public:
  temporary_guard() = default;
  ~temporary_guard() { disarm(); }
  temporary_guard(const temporary_guard &) = delete;
  temporary_guard &operator=(const temporary_guard &) = delete;
  // From now on, until disarm(), the temporary file of file (if it has one) is removed on the
  // ending signals and when memory runs out.
  void arm(const kez::detail::output_file &file) {
    const std::string &t = file.temporary();
    if (t.empty() || t.size() >= sizeof pending) return;
    memcpy(pending, t.c_str(), t.size() + 1);
    have_pending = 1;
    std::set_new_handler(out_of_memory_while_writing);
    watch_signals(true);
  }
  void disarm() {
    if (!have_pending) return;
    have_pending = 0;
    watch_signals(false);
    std::set_new_handler(not_enough_memory);
  }
};

// ---- the driver ----------------------------------------------------------------------------
// The value of kez_ubuild's -j: a number of threads from 0 (one per core) to 1024; false when it
// is none.
bool read_threads(const char *text, std::optional<unsigned> &threads) {
  char *end;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 0 || n > 1024) return false;
  threads = static_cast<unsigned>(n);
  return true;
}

int usage(const char *prog, builder_kind kind) {
  std::cerr << prog << " builds an automaton. Synopsis:\n"
            << prog << " [options]\nOptions:\n-O\toptimization\n"
            << "-i input_file\t input file name (or else use stdin)\n"
            << "-o output_file\t output file name (or else use stdout)\n"
            << "-A as\tannotation separator character (use with -X)\n"
            << "\t\t[default:+]\n"
            << "-F fc\tfiller character (use with -X)\n"
            << "\t\t[default:_]\n"
            << (kind == builder_kind::sorted ? "-X\tmake index a tergo (for guessing)\n"
                                             : "-X\tmake index a tergo (for category guessing)\n")
            << "-N\tnumber entries (perfect hashing)\n"
            << "-v\tversion details\n";
  if (kind == builder_kind::sorted)
    std::cerr << "Example:\nsort -u word_list | " << prog << " -O > dict1.kez\n";
  else
    std::cerr << "Example: " << prog << " -i word_list -O > dict1.kez\n";
  return 1;
}

}  // namespace

int run_builder(int argc, char **argv, builder_kind kind) {
  const char *program_name = kind == builder_kind::sorted ? "kez_build" : "kez_ubuild";  // for --version
  if (int code = standard_option(argc, argv, program_name, [&] { usage(argv[0], kind); }); code >= 0)
    return code;
  const char *prog = argv[0];
  const char *input_name = nullptr, *output_name = nullptr;
  kez::build_options options;
  bool optimise = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!strcmp(arg, "-O")) {
      optimise = true;
    } else if (!strcmp(arg, "-X")) {
      options.a_tergo = true;
    } else if (!strcmp(arg, "-N")) {
      options.word_counts = true;
    } else if (!strcmp(arg, "-v")) {
      return show_version();
    } else if (!strcmp(arg, "-A")) {
      if (++i == argc) {
        std::cerr << "Invalid annotation separator\n";
        return usage(prog, kind);
      }
      options.separator = argv[i][0];
    } else if (!strcmp(arg, "-F")) {
      if (++i == argc) {
        std::cerr << prog << ": -F without a character\n";
        return usage(prog, kind);
      }
      options.filler = argv[i][0];
    } else if (!strcmp(arg, "-i")) {
      if (++i == argc) {
        std::cerr << prog << ": -i without file name\n";
        return usage(prog, kind);
      }
      if (input_name) std::cerr << prog << ": Multiple input files not supported\nIgnoring earlier inputs\n";
      input_name = argv[i];
    } else if (!strcmp(arg, "-j") && kind == builder_kind::unsorted) {
      if (++i == argc) {
        std::cerr << prog << ": -j without a number of threads\n";
        return usage(prog, kind);
      }
      if (!read_threads(argv[i], options.threads)) {
        std::cerr << prog << ": Invalid number of threads: " << argv[i] << '\n';
        return usage(prog, kind);
      }
    } else if (!strcmp(arg, "-o")) {
      if (++i == argc) {
        std::cerr << prog << ": -o without file name\n";
        return usage(prog, kind);
      }
      if (output_name)
        std::cerr << prog << ": Multiple output files not supported\nIgnoring earlier output\n";
      output_name = argv[i];
    } else {
      return usage(prog, kind);
    }
  }
  if (options.word_counts && optimise) {
    std::cerr << "-N and -O cannot be specified together. Turning -O off\n";
    optimise = false;
  }
  options.share_arcs = optimise;
  std::set_new_handler(not_enough_memory);
  // A file-size limit makes the write fail, which is reported, instead of killing the builder.
  signal(SIGXFSZ, SIG_IGN);

  if (input_name && !strcmp(input_name, "-")) input_name = nullptr;  // -i - is standard input
  const char *list_name = input_name ? input_name : "standard input";
  options.list_name = list_name;
  std::unique_ptr<kez::builder> dict;
  if (kind == builder_kind::sorted)
    dict = std::make_unique<kez::sorted_builder>(options);
  else
    dict = std::make_unique<kez::unsorted_builder>(options);
  {
    std::ifstream file;
    if (input_name) {
      file.open(input_name, std::ios::binary);
      if (!file) {
        std::cerr << prog << ": Could not open input file " << input_name << '\n';
        return usage(prog, kind);
      }
    }
    std::istream &in = input_name ? static_cast<std::istream &>(file) : std::cin;
    word_reader words(in, prog, list_name);
    if (kez::status added = dict->add(words.begin(), words.end()); !added) {
      std::cerr << prog << ": " << added.error().message() << '\n'
                << prog << ": Could not build the automaton\n";
      return 2;
    }
    // The list could not be read to its end: nothing is written. Standard input is read through C
    // stdio, which keeps a failed read (a directory, a closed descriptor) in its error flag.
    if (in.bad() || (!input_name && std::ferror(stdin))) {
      std::cerr << prog << ": Could not read input file " << list_name << '\n';
      return 2;
    }
  }
  if (kez::status finished = dict->finish(); !finished) {  // only -X can fail here
    std::cerr << finished.error().message() << '\n';
    return 6;
  }

  temporary_guard guard;          // destroyed after file, which removes a temporary file left
  kez::detail::output_file file;  // a regular file is replaced only once the new automaton is complete
  if (output_name && !file.open(output_name)) {
    std::cerr << prog << ": Could not create file " << output_name << '\n';
    return usage(prog, kind);
  }
  guard.arm(file);
  kez::status written = dict->write(output_name ? file.stream() : std::cout);
  if (written && output_name) {
    bool committed = file.commit();  // the temporary file is renamed or removed by now
    guard.disarm();
    if (!committed) written = kez::error(kez::errc::write_failed, output_name, "");
  }
  if (!written) {
    if (written.error().code() == kez::errc::out_of_range)  // the format's limits
      std::cerr << prog << ": " << written.error().message() << '\n';
    std::cerr << prog << ": Could not write the automaton\n";
    return 3;
  }
  return 0;
}
