// tr_io and get_word: reading one word per line, the echo, the printers, and the input loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "tests/core/core_fixture.h"
#include "tests/support/run_tool.h"

// A stream buffer over a string that hands its bytes out `chunk` at a time, as a file buffer does
// at the end of each block it reads; with chunk 0 it keeps no get area and gives out one byte per
// call.
class chunked_buf : public std::streambuf {
 public:
  chunked_buf(const std::string &text, int chunk) : text(text), chunk(chunk) {}

 protected:
  int_type underflow() override {
    if (at >= text.size()) return traits_type::eof();
    if (chunk == 0) return traits_type::to_int_type(text[at]);
    const size_t n = std::min(static_cast<size_t>(chunk), text.size() - at);
    setg(text.data() + at, text.data() + at, text.data() + at + n);
    at += n;
    return traits_type::to_int_type(*gptr());
  }
  int_type uflow() override {
    if (chunk != 0) return std::streambuf::uflow();
    if (at >= text.size()) return traits_type::eof();
    return traits_type::to_int_type(text[at++]);
  }

 private:
  std::string text;
  int chunk;
  size_t at = 0;  // bytes handed out so far (in get areas, or one by one)
};

// Reads every word of input with get_word (buffer `initial`, grown by `step`) and returns the words
// joined by '|', the echo output, and the final buffer size. chunk < 0 reads from a string stream,
// else through a chunked_buf of that chunk.
struct read_result {
  std::string words, echo;
  int allocated;
};
static read_result read_all(const std::string &input, int initial, int step, int chunk = -1) {
  chunked_buf buf(input, chunk);
  std::istringstream text(input);
  std::istream chunked(&buf);
  std::istream &in = chunk < 0 ? static_cast<std::istream &>(text) : chunked;
  std::ostringstream out;
  tr_io io(&in, out, 512, "", nullptr);
  int allocated = initial;
  char *word = new char[allocated];
  read_result r{"", "", 0};
  while (get_word(io, word, allocated, step)) r.words += std::string(word) + "|";
  r.echo = out.str();
  r.allocated = allocated;
  delete[] word;
  return r;
}

TEST(get_word, reads_lines_of_any_length) {
  const std::string l119(119, 'a'), l120(120, 'b'), l240(240, 'c'), l300(300, 'd'), l959(959, 'e');
  std::string l1000;  // bytes that differ, so that a piece read to the wrong place shows
  for (int k = 0; k < 1000; k++) l1000 += static_cast<char>('a' + k % 26);
  struct case_t {
    const char *name;
    std::string input, words;
    int allocated;
  } cases[] = {
      {"two lines", "ab\ncd\n", "ab|cd|", 120},
      {"empty line ends the input", "ab\n\ncd\n", "ab|", 120},
      {"unterminated last line", "ab\ncd", "ab|cd|", 120},
      {"blanks and high bytes kept", " a b\x01\xff\n", " a b\x01\xff|", 120},
      {"119 bytes fit", l119 + "\n" + "x\n", l119 + "|x|", 120},
      {"300 bytes in 480", l300 + "\nx\n", l300 + "|x|", 480},
      {"exactly 120 bytes", l120 + "\nx\n", l120 + "|x|", 240},
      {"exactly 240 bytes", l240 + "\nx\n", l240 + "|x|", 480},
      {"959 bytes fill 960", l959 + "\nx\n", l959 + "|x|", 960},
      {"1000 bytes in 1920", l1000 + "\nx\n", l1000 + "|x|", 1920},
      {"exactly 120 bytes at the end", "x\n" + l120, "x|" + l120 + "|", 240},
      {"exactly 120 bytes then the end", l120 + "\n", l120 + "|", 240},
      {"nothing", "", "", 120},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    // The lines as a string stream holds them, and as buffers hold them that give out a few bytes
    // at a time or none ahead: a line may end in any block, or lie in several.
    for (int chunk : {-1, 0, 1, 2, 7, 119, 120, 121}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk);
      read_result r = read_all(c.input, 120, 120, chunk);
      EXPECT_EQ(r.words, c.words);
      std::string echo = c.words;
      for (char &ch : echo)
        if (ch == '|') ch = ':';
      EXPECT_EQ(r.echo, echo);  // each line echoed once, whole
      EXPECT_EQ(r.allocated, c.allocated);
    }
  }
}

TEST(tr_io, reads_pieces_and_keeps_the_byte_that_did_not_fit) {
  std::istringstream in("abcd\nxy");
  std::ostringstream out;
  tr_io io(&in, out, 3, "", nullptr);
  char s[8];
  ASSERT_TRUE(io >> s);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(io.get_junk(), 'c');
  ASSERT_TRUE(io >> s);
  EXPECT_STREQ(s, "d");
  EXPECT_EQ(io.get_junk(), '\n');
  io.set_buf_len(8);
  ASSERT_TRUE(io >> s);  // a last line without its newline
  EXPECT_STREQ(s, "xy");
  EXPECT_FALSE(io >> s);
  EXPECT_EQ(out.str(), "ab:d:xy:");
}

TEST(tr_io, printers_complete_the_line) {
  std::istringstream in;
  std::ostringstream out;
  tr_io io(&in, out, 512, "", nullptr);
  word_list abc, xy, none;
  for (const char *s : {"a", "b", "c"}) abc.insert(s);
  for (const char *s : {"x", "y"}) xy.insert(s);
  struct case_t {
    const char *name;
    std::function<tr_io &()> print;
    const char *text;
  } cases[] = {
      {"ok", [&]() -> tr_io & { return io.print_OK(); }, " *OK*\n"},
      {"not found", [&]() -> tr_io & { return io.print_not_found(); }, " *not found*\n"},
      {"repls", [&]() -> tr_io & { return io.print_repls(&abc); }, " a, b, c\n"},
      {"repls of none", [&]() -> tr_io & { return io.print_repls(&none); }, "\n"},
      {"repls of strings",
       [&]() -> tr_io & {
         return io.print_repls(std::vector<std::string>{"a", "b c"});
       },
       " a, b c\n"},
      {"repls of no strings", [&]() -> tr_io & { return io.print_repls(std::vector<std::string>{}); }, "\n"},
      {"morph", [&]() -> tr_io & { return io.print_morph(&xy); }, " x y\n"},
      {"morph of none", [&]() -> tr_io & { return io.print_morph(&none); }, "\n"},
      {"line", [&]() -> tr_io & { return io.print_line("w"); }, "w\n"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    EXPECT_TRUE(c.print());
    EXPECT_EQ(out.str(), c.text);
  }
  out.setstate(std::ios::badbit);  // a failed write shows in the state
  EXPECT_FALSE(io.print_OK());
}

TEST(for_each_input, reports_a_missing_input_and_goes_on) {
  temp_dir dir;
  word_list names;
  std::string one = dir.write("one", "a\nb"), two = dir.write("two", "c\n\nnot read\n"),
              none = dir.file("none");
  for (const std::string &n : {one, none, two}) names.insert(n.c_str());
  int code;
  std::string out, err;
  fast_streams();  // it replaces the buffers of the standard streams: do it before capturing them
  {
    capture o(std::cout), e(std::cerr);
    code = for_each_input(names, nullptr, [](tr_io &io) {
      char *word = new char[Max_word_len];
      int allocated = Max_word_len;
      while (get_word(io, word, allocated, Max_word_len))
        io.print_line(io.get_file_name()[0] ? " in" : " out");
      delete[] word;
      return 7;  // the result of a file loop counts only for standard input
    });
    out = o.str();
    err = e.str();
  }
  EXPECT_EQ(out, "a: in\nb: in\nc: in\n");
  EXPECT_EQ(err, "Cannot open input file " + none + "\n");
  EXPECT_EQ(code, 2);
}

TEST(for_each_input, reads_standard_input_without_input_files) {
  fast_streams();
  word_list none;
  std::istringstream in("x\ny");
  std::streambuf *old_in = std::cin.rdbuf(in.rdbuf());
  int code;
  std::string out;
  {
    capture o(std::cout);
    code = for_each_input(none, nullptr, [](tr_io &io) {
      char word[16];
      int words = 0;
      while (io >> word) {
        io.print_OK();
        words++;
      }
      return words == 2 ? 7 : 0;  // without input files the loop's result is the exit code
    });
    out = o.str();
  }
  std::cin.rdbuf(old_in);
  EXPECT_EQ(out, "x: *OK*\ny: *OK*\n");
  EXPECT_EQ(code, 7);
}

TEST(finish_output, a_failed_write_is_a_failure) {
  fast_streams();
  capture e(std::cerr);
  EXPECT_EQ(finish_output(5), 5);
  std::cout.setstate(std::ios::badbit);
  EXPECT_EQ(finish_output(0), 3);
  std::cout.clear();
  EXPECT_EQ(e.str(), "Cannot write to standard output\n");
}
