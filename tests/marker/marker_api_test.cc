// marker_api_test.cc - kez::marker, the entity marker of the library: what it hands to its visitor
// against what tarn prints on the same automaton and texts, and its faults as values.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "kez/marker.h"
#include "tests/marker/entity_sets.h"
#include "tests/support/run_tool.h"

namespace {

TEST(marker_api, finds_what_tarn_prints) {
  std::vector<entity_case> cases = random_cases(10, 3000);
  std::mt19937 rng(4);
  cases.push_back({"wide names", wide_entities(), wide_text(rng, 400000)});
  cases.push_back({"overlaps and the last line", {"New York|2", "Paris|7", "York|6"}, "New York\nin Paris"});
  cases.push_back({"an empty text", {"Paris|7"}, ""});
  for (const entity_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string d = build_dict(dir, c.entries);
    run_result tarn = run_tool("tarn", {"-p", "-d", d}, c.text);
    ASSERT_EQ(tarn.code, 0);
    kez::result<kez::marker> m = kez::marker::open(d);
    ASSERT_TRUE(m.ok()) << m.error().message();
    // A buffer, then a stream, with one marker: each search counts from the first byte of its text.
    result_text from_buffer, from_stream;
    uint64_t found = m->mark(c.text, from_buffer);
    EXPECT_TRUE(from_buffer.text == tarn.out)
        << from_buffer.text.size() << " and " << tarn.out.size() << " bytes";
    EXPECT_EQ(found, static_cast<uint64_t>(std::count(tarn.out.begin(), tarn.out.end(), '\n')));
    std::istringstream in(c.text);
    EXPECT_TRUE(m->mark(in, from_stream).ok());
    EXPECT_TRUE(from_stream.text == tarn.out);
  }
}

TEST(marker_api, a_text_in_memory_marks_as_a_stream_of_it_does) {
  // A text in memory is searched where it lies but for its last bytes, which are copied: texts
  // cut at every length over a stretch, so that names and walks cross from one part to the other
  // at every offset, in both modes.
  temp_dir dir;
  std::string bytes = read_file(build_dict(dir, wide_entities()));
  std::mt19937 rng(8);
  const std::string text = wide_text(rng, 5000);
  for (bool utf8 : {false, true}) {
    kez::marker_options options;
    options.utf8 = utf8;
    kez::result<kez::marker> m = kez::marker::from_bytes(bytes, "(memory)", options);
    ASSERT_TRUE(m.ok());
    for (size_t len = 4100; len < 4400; len++) {
      SCOPED_TRACE(std::string(utf8 ? "-u, " : "") + std::to_string(len) + " bytes");
      const std::string cut = text.substr(0, len);
      result_text in_memory, streamed;
      m->mark(std::string_view(cut), in_memory);
      std::istringstream in(cut);
      ASSERT_TRUE(m->mark(in, streamed).ok());
      ASSERT_EQ(in_memory.text, streamed.text);
    }
  }
}

TEST(marker_api, from_bytes_marks_as_the_file_does) {
  temp_dir dir;
  std::string d = build_dict(dir, {"New York|2", "Paris|7;8", "York|6"});
  kez::result<kez::marker> m = kez::marker::from_bytes(read_file(d));
  ASSERT_TRUE(m.ok());
  kez::marker moved = std::move(m.value());
  result_text lines;
  EXPECT_EQ(moved.mark("New York, Paris.\n", lines), 3u);
  EXPECT_EQ(lines.text, "2\t1\t8\tNew York\n6\t5\t8\tYork\n7;8\t11\t15\tParis\n");
}

TEST(marker_api, the_utf8_mode_is_kept_by_siblings) {
  temp_dir dir;
  std::string bytes = read_file(build_dict(dir, {"Berlin|2", "Paris|1"}));
  const std::string text =
      "\xc2\xabParis\xc2\xbb \xe2\x80\x9e"
      "Berlin\xe2\x80\x9c\n";
  const std::string with_u = "1\t3\t7\tParis\n2\t14\t19\tBerlin\n";
  kez::marker_options utf8;
  utf8.utf8 = true;
  kez::result<kez::marker> u = kez::marker::from_bytes(bytes, "(memory)", utf8);
  kez::result<kez::marker> plain = kez::marker::from_bytes(bytes);
  ASSERT_TRUE(u.ok() && plain.ok());
  result_text from_u, from_sibling, from_plain;
  EXPECT_EQ(u->mark(text, from_u), 2u);
  EXPECT_EQ(from_u.text, with_u);
  u->sibling().mark(text, from_sibling);
  EXPECT_EQ(from_sibling.text, with_u);
  EXPECT_EQ(plain->mark(text, from_plain), 0u);
}

TEST(marker_api, siblings_on_threads_at_once_find_what_one_marker_finds) {
  // The siblings share one set of records and make them as they meet the names: each thread
  // marks its own text, so that they meet them in different orders, all at once.
  std::vector<entity_case> cases = random_cases(3, 20000);
  cases.push_back({"wide names", wide_entities(), ""});
  for (entity_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string d = build_dict(dir, c.entries);
    std::vector<std::string> texts, expected;
    for (unsigned t = 0; t < 4; t++) {
      std::mt19937 rng(100 + t);
      texts.push_back(c.name == "wide names" ? wide_text(rng, 200000)
                                             : random_text(rng, 20000, random_text_bytes));
      kez::result<kez::marker> alone = kez::marker::open(d);
      ASSERT_TRUE(alone.ok());
      result_text lines;
      alone->mark(texts.back(), lines);
      expected.push_back(lines.text);
    }
    kez::result<kez::marker> m = kez::marker::open(d);
    ASSERT_TRUE(m.ok());
    std::vector<result_text> found(texts.size());
    std::atomic<unsigned> ready = 0;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); t++) {
      threads.emplace_back([&, t] {
        kez::marker mine = m->sibling();
        ready++;
        while (ready < texts.size()) std::this_thread::yield();
        mine.mark(texts[t], found[t]);
      });
    }
    for (std::thread &t : threads) t.join();
    for (size_t t = 0; t < texts.size(); t++) EXPECT_TRUE(found[t].text == expected[t]) << "text " << t;
    // A sibling made later walks the records the others made.
    result_text again;
    m->sibling().mark(texts[0], again);
    EXPECT_TRUE(again.text == expected[0]);
  }
}

TEST(marker_api, automata_that_cannot_be_loaded_give_tarns_message) {
  temp_dir dir;
  std::string good = read_file(build_dict(dir, {"Paris|7"}));
  std::string version = good;
  version[4] = 7;
  struct load_case {
    std::string file;
    kez::errc code;
  };
  const load_case cases[] = {
      {dir.file("missing.kez"), kez::errc::cannot_open},
      {dir.write("magic.kez", "\\kex" + good.substr(4)), kez::errc::bad_format},
      {dir.write("version.kez", version), kez::errc::not_supported},
      {dir.write("cut.kez", good.substr(0, 9)), kez::errc::bad_format},
  };
  for (const load_case &c : cases) {
    SCOPED_TRACE(c.file);
    kez::result<kez::marker> m = kez::marker::open(c.file);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().code(), c.code);
    EXPECT_EQ(m.error().file(), c.file);
    EXPECT_NE(m.error().message().find(c.file), std::string::npos) << m.error().message();
    kez::result<kez::marker> b = kez::marker::from_bytes(read_file(c.file), c.file);
    ASSERT_EQ(b.ok(), false);
    // tarn prints the same text, then its own line; a missing file it does not try to load.
    if (c.code == kez::errc::cannot_open) continue;
    EXPECT_EQ(b.error().message(), m.error().message());
    run_result tarn = run_tool("tarn", {"-p", "-d", c.file}, "Paris\n");
    EXPECT_EQ(tarn.err, m.error().message() + "\nTARN ERROR: Automata file couldn't be loaded!\n");
  }
}

// A stream whose first read is filled whole (with text, then spaces) and whose next read fails,
// which the stream turns into its bad state.
class failing_buf : public std::streambuf {
 public:
  explicit failing_buf(std::string text) : text(std::move(text)) {}

 protected:
  std::streamsize xsgetn(char *s, std::streamsize n) override {
    if (reads++ > 0) throw std::ios_base::failure("the disk went away");
    std::string block = text.substr(0, static_cast<size_t>(n));
    block.resize(static_cast<size_t>(n), ' ');
    block.copy(s, block.size());
    return n;
  }
  int_type underflow() override { throw std::ios_base::failure("the disk went away"); }

 private:
  std::string text;
  int reads = 0;
};

TEST(marker_api, a_stream_that_fails_is_an_error_after_what_it_gave) {
  temp_dir dir;
  kez::result<kez::marker> m = kez::marker::open(build_dict(dir, {"Paris|7", "Rome|3"}));
  ASSERT_TRUE(m.ok());
  failing_buf buf("Rome and Paris\n");
  std::istream in(&buf);
  result_text lines;
  kez::status s = m->mark(in, lines, "Input file \"t\"");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code(), kez::errc::cannot_read);
  EXPECT_EQ(s.error().message(), "Input file \"t\" cannot be read");
  EXPECT_EQ(lines.text, "3\t1\t4\tRome\n7\t10\t14\tParis\n");
}

TEST(marker_api, searches_again_after_a_visitor_throws) {
  temp_dir dir;
  kez::result<kez::marker> m = kez::marker::open(build_dict(dir, {"Paris|7", "Rome|3"}));
  ASSERT_TRUE(m.ok());
  const std::string text = "Rome and Paris, Rome\n";
  int calls = 0;
  auto second_throws = [&calls](const kez::entity_match &) {
    if (++calls == 2) throw std::bad_alloc();
  };
  EXPECT_THROW(m->mark(text, second_throws), std::bad_alloc);
  calls = 0;
  std::istringstream in(text);
  EXPECT_THROW(m->mark(in, second_throws), std::bad_alloc);
  result_text lines;
  EXPECT_EQ(m->mark(text, lines), 3u);
  EXPECT_EQ(lines.text, "3\t1\t4\tRome\n7\t10\t14\tParis\n3\t17\t20\tRome\n");
}

}  // namespace
