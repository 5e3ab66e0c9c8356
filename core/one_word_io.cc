// one_word_io.cc - tr_io (one word per line in, one result line per word out), get_word, and the
// output helpers of a tool's main.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "core/common.h"

tr_io::tr_io(std::istream *in, std::ostream &out, int max_line_len, const char *file_name,
             const char *word_syntax)
    : input(in),
      output(out),
      proc_state(1),
      stream_state(1),
      buffer(nullptr),
      word_syntax(word_syntax),
      Max_line_len(max_line_len),
      inp_buf_len(max_line_len),
      input_file_name(file_name),
      case_tab(0),
      inp_line_no(0),
      inp_line_char_no(0),
      inp_word_len(0),
      junk('\n'),
      ready(0) {}

namespace {

// The get area of a stream buffer, which std::streambuf keeps protected: its members are named
// through a derived class, which may form pointers to them, and called on any buffer.
struct get_area : std::streambuf {
  static const char *start(std::streambuf *sb) { return (sb->*&get_area::eback)(); }
  static const char *next(std::streambuf *sb) { return (sb->*&get_area::gptr)(); }
  static const char *end(std::streambuf *sb) { return (sb->*&get_area::egptr)(); }
  static void skip(std::streambuf *sb, int n) { (sb->*&get_area::gbump)(n); }
};

}  // namespace

// in_avail asks the system only when the buffer is empty: for a file the bytes left in it, for a
// pipe or a terminal the bytes waiting there; 0 says that none is known to be ready. Each refill
// of the buffer then takes its bytes from that count, so that a file is asked once and a pipe once
// for what it held, not once for every refill.
int tr_io::peek_input(std::streambuf *sb) {
  if (get_area::next(sb) != get_area::end(sb)) return sb->sgetc();
  if (ready <= 0) {
    ready = sb->in_avail();
    if (ready == 0) flush_output();
  }
  int c = sb->sgetc();
  ready -= get_area::end(sb) - get_area::start(sb);
  return c;
}

void tr_io::flush_before_read() {
  std::streambuf *sb = input->rdbuf();
  if (get_area::next(sb) == get_area::end(sb) && sb->in_avail() == 0) flush_output();
  ready = 0;  // what the caller reads is not counted: ask again at the next refill
}

// The line is read through the stream's buffer rather than with istream::get: no sentry and no
// call per line, which is most of the cost of a file loop over short words. The bytes already in
// the buffer's get area are searched for the line's end and copied at once; a buffer without a get
// area is read byte by byte. The stream's flags are kept as get would leave them, so that a caller
// may go on reading it directly. Every look at the next byte goes through peek_input, which flushes
// the output when the read may wait, so that the answers to the lines read so far are out by then.
int tr_io::read_piece(char *s, bool continuation) {
  std::istream &in = *input;
  if (!in.good()) {  // as get: a read on a stream that has failed or ended fails
    in.setstate(std::ios::failbit);
    *s = '\0';
    junk = '\n';  // a line being continued ends here too
    stream_state = 0;
    return 0;
  }
  std::streambuf *sb = in.rdbuf();
  const int eof = std::char_traits<char>::eof();
  int n = 0, max = inp_buf_len - 1, c = eof;
  try {
    c = peek_input(sb);
    while (n < max && c != eof && c != '\n') {
      const char *p = get_area::next(sb);
      const long room = std::min<long>(get_area::end(sb) - p, max - n);
      if (room <= 0) {  // nothing buffered: c is the only byte known
        s[n++] = static_cast<char>(c);
        sb->sbumpc();
        c = peek_input(sb);
        continue;
      }
      // p[0] is c, so at least that byte is taken.
      const char *line_end = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(room)));
      const int k = static_cast<int>(line_end != nullptr ? line_end - p : room);
      std::memcpy(s + n, p, static_cast<size_t>(k));
      n += k;
      get_area::skip(sb, k);
      c = peek_input(sb);
    }
  } catch (const std::ios_base::failure &) {
    // A file stream's buffer throws when a read fails (a directory, an I/O error). The input
    // ends here, marked bad, so that the caller can tell it from a normal end.
    in.setstate(std::ios::badbit);
    s[0] = '\0';
    junk = '\n';
    stream_state = 0;
    return 0;
  }
  s[n] = '\0';
  if (n == 0 && !continuation) {  // an empty line or the end of input
    in.setstate(c == eof ? std::ios::eofbit | std::ios::failbit : std::ios::failbit);
    stream_state = 0;
    return 0;
  }
  stream_state = 1;
  if (c == eof) {  // a last line without its newline, or a piece that ends with the input
    in.setstate(std::ios::eofbit);
    junk = '\n';
    return n;
  }
  sb->sbumpc();  // the newline, or the first byte that did not fit
  junk = static_cast<char>(c);
  return n;
}

tr_io &tr_io::operator>>(char *s) {
  int n = read_piece(s, false);
  if (stream_state) {
    put(s, static_cast<std::streamsize>(strnlen(s, n)));
    put_char(':');
  }
  return *this;
}

tr_io &tr_io::written() {
  stream_state = output.fail() || output.bad() ? 0 : 1;
  return *this;
}

tr_io &tr_io::print_OK() {
  put(" *OK*\n", 6);
  return written();
}

tr_io &tr_io::print_not_found() {
  put(" *not found*\n", 13);
  return written();
}

tr_io &tr_io::print_repls(word_list *l) {
  const char *separator = " ";
  for (l->reset(); const char *s = l->item(); l->next()) {
    put(separator, static_cast<std::streamsize>(strlen(separator)));
    put(s, static_cast<std::streamsize>(strlen(s)));
    separator = ", ";
  }
  put_char('\n');
  return written();
}

tr_io &tr_io::print_repls(const std::vector<std::string> &l) {
  const char *separator = " ";
  for (const std::string &s : l) {
    put(separator, static_cast<std::streamsize>(strlen(separator)));
    put(s.data(), static_cast<std::streamsize>(s.size()));
    separator = ", ";
  }
  put_char('\n');
  return written();
}

tr_io &tr_io::print_item(const char *s, std::streamsize n) {
  put_char(' ');
  put(s, n);
  put_char('\n');
  return written();
}

tr_io &tr_io::print_morph(word_list *l) {
  for (l->reset(); const char *s = l->item(); l->next()) {
    put_char(' ');
    put(s, static_cast<std::streamsize>(strlen(s)));
  }
  put_char('\n');
  return written();
}

tr_io &tr_io::print_line(const char *s) {
  put(s, static_cast<std::streamsize>(strlen(s)));
  put_char('\n');
  return written();
}

tr_io &get_word(tr_io &io_obj, char *&word, int &allocated, int alloc_step) {
  io_obj.inp_buf_len = allocated;
  int length = io_obj.read_piece(word, false);
  if (io_obj.stream_state && io_obj.junk != '\n') {
    // The line did not fit: grow the buffer and read on into the new room, the byte that did not
    // fit going where the piece's NUL was. grow_string at least doubles the buffer, so a line of any
    // length is copied a bounded number of times over. An empty piece (the line ended exactly at
    // the end of the last one) ends the line like any other.
    do {
      int old = allocated;
      grow_string(word, allocated, alloc_step);
      io_obj.inp_buf_len = allocated - old;
      word[old - 1] = io_obj.junk;
      length = old + io_obj.read_piece(word + old, true);
    } while (io_obj.junk != '\n');
    io_obj.inp_buf_len = allocated;
  }
  if (io_obj.stream_state) {
    io_obj.put(word, static_cast<std::streamsize>(strnlen(word, length)));
    io_obj.put_char(':');
  }
  return io_obj;
}

int shared_option(int argc, char **argv, int &i, word_list &dict_names, word_list &input_names,
                  const char *&language_file) {
  char option = argv[i][1];
  if (option != 'd' && option != 'i' && option != 'l') return 0;
  if (++i == argc) return -1;
  if (option == 'd')
    dict_names.insert(argv[i]);
  else if (option == 'i')
    input_names.insert(argv[i]);
  else
    language_file = argv[i];
  return 1;
}

int finish_output(int code) {
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "Cannot write to standard output\n";
    return 3;
  }
  return code;
}

namespace {

// Standard output as a plain 64 KiB buffer handed to C stdio in whole blocks. The buffer of the
// standard streams pays for a locale check and a virtual call chain on every write; the result
// lines of a tool are many short writes.
class block_outbuf : public std::streambuf {
 public:
  block_outbuf() { setp(area, area + sizeof area); }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    if (n <= epptr() - pptr()) {
      std::memcpy(pptr(), s, static_cast<size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    if (!drain()) return 0;
    if (n >= static_cast<std::streamsize>(sizeof area))
      return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), stdout));
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  int sync() override { return drain() && std::fflush(stdout) == 0 ? 0 : -1; }

 private:
  char area[1 << 16];
  // Hands the buffered bytes to stdout; false when they could not all be written.
  bool drain() {
    size_t n = static_cast<size_t>(pptr() - pbase());
    setp(area, area + sizeof area);
    return n == 0 || std::fwrite(area, 1, n, stdout) == n;
  }
};

}  // namespace

void fast_streams() {
  static bool done = false;
  if (done) return;
  done = true;
  std::cout.flush();
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  // Never released: the standard streams flush it at exit, after every static object is gone.
  static block_outbuf *out = new block_outbuf;
  std::cout.rdbuf(out);
}
