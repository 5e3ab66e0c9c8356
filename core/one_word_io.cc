// one_word_io.cc - tr_io (one word per line in, one result line per word out), get_word, and the
// output helpers of a tool's main.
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
      junk('\n') {}

void tr_io::read_piece(char *s) {
  input->get(s, inp_buf_len, '\n');
  if (input->gcount() == 0) {  // an empty line or the end of input (or a failed stream)
    stream_state = 0;
    return;
  }
  stream_state = 1;
  if (input->eof()) {  // a last line without its newline
    junk = '\n';
    return;
  }
  int c = input->get();
  // The piece filled the buffer exactly and the input ends there: that ends the line too.
  junk = c == std::char_traits<char>::eof() ? '\n' : static_cast<char>(c);
}

tr_io &tr_io::operator>>(char *s) {
  read_piece(s);
  if (stream_state) output << s << ':';
  return *this;
}

tr_io &tr_io::written() {
  stream_state = output.fail() || output.bad() ? 0 : 1;
  return *this;
}

tr_io &tr_io::print_OK() {
  output << " *OK*\n";
  return written();
}

tr_io &tr_io::print_not_found() {
  output << " *not found*\n";
  return written();
}

tr_io &tr_io::print_repls(word_list *l) {
  const char *separator = " ";
  for (l->reset(); const char *s = l->item(); l->next()) {
    output << separator << s;
    separator = ", ";
  }
  output << '\n';
  return written();
}

tr_io &tr_io::print_morph(word_list *l) {
  for (l->reset(); const char *s = l->item(); l->next()) output << ' ' << s;
  output << '\n';
  return written();
}

tr_io &tr_io::print_line(const char *s) {
  output << s << '\n';
  return written();
}

tr_io &get_word(tr_io &io_obj, char *&word, int &allocated, int alloc_step) {
  io_obj.inp_buf_len = allocated;
  io_obj.read_piece(word);
  if (io_obj.stream_state && io_obj.junk != '\n') {
    // The line did not fit: grow the buffer and read on, the byte that did not fit going where the
    // piece's NUL was.
    io_obj.inp_buf_len = alloc_step;
    for (;;) {
      int old = allocated;
      grow_string(word, allocated, alloc_step);
      word[old - 1] = io_obj.junk;
      io_obj.read_piece(word + old);
      if (!io_obj.stream_state) {
        // An empty piece: the line ended exactly at the end of the last one. Take its newline (or
        // leave the end of input for the next read to see) and keep the word.
        std::istream &in = *io_obj.input;
        if (in.bad()) break;
        bool at_end = in.eof();
        in.clear();
        if (at_end)
          in.setstate(std::ios::eofbit);
        else
          in.get();
        word[old] = '\0';
        io_obj.junk = '\n';
        io_obj.stream_state = 1;
        break;
      }
      if (io_obj.junk == '\n') break;
    }
    io_obj.inp_buf_len = allocated;
  }
  if (io_obj.stream_state) io_obj.output << word << ':';
  return io_obj;
}

int finish_output(int code) {
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "Cannot write to standard output\n";
    return 3;
  }
  return code;
}

void fast_streams() {
  static bool done = false;
  if (done) return;
  done = true;
  std::cout.flush();
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
}
