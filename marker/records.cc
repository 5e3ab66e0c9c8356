// records.cc - making the records of name nodes, and the tables of the nodes below the root.
#include "marker/records.h"

#include <charconv>
#include <cstring>
#include <new>

#include "marker/arcs.h"

namespace kez {

namespace {

// Bytes of a chunk of line-number lists.
const size_t chunk_bytes = 1 << 16;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void append_line_number(std::string &list, std::uint64_t n, bool end) {
  char digits[24];
  char *last = std::to_chars(digits, digits + sizeof digits, n).ptr;
  list.append(digits, last);
  if (!end) list += ';';
}

bool decode_annotation(const arc_reader &arcs, const char *node, std::string &list) {
  list.clear();
  // The letter of a node's first arc; the empty node reads as the zero arc, letter 0.
  auto letter = [](const char *n) -> unsigned char { return n ? arc_reader::letter(n) : 0; };
  auto next = [&arcs](const char *n) { return n ? node_below(arcs, n) : nullptr; };
  unsigned char c = letter(node);
  // No line number: a line feed right after the bar, or nothing after it (the builders keep no
  // line feed in an entry, so "name|" is how a word list says it).
  if (c == '\n' || !node) {
    append_line_number(list, 0, true);
    return true;
  }
  unsigned long n = 0;
  bool separator = false, n_mark = false;
  for (;;) {
    if (is_digit(c))
      n = n * 10 + (c - '0');
    else if (c == 'N')
      n_mark = true;
    node = next(node);
    c = letter(node);
    if (c == ';') {
      separator = true;
      node = next(node);
      c = letter(node);
    }
    if (!is_digit(c)) {
      if (n == 0 && !n_mark) return false;
      append_line_number(list, n, true);
      return true;
    }
    if (separator && n != 0) {
      append_line_number(list, n, false);
      n = 0;
      separator = false;
    }
  }
}

void name_records::reset(const arc_reader &a, const char *const root_next[256], size_t body_len,
                         bool with_records, bool shared_set) {
  arcs = a;
  shared = shared_set;
  // Shared records never move: room for more words than the records of every name node take (3.7
  // per arc for the bench's automaton of 166,079 names, padding included), and bars for them.
  // Room that no record reaches is never touched, so it costs no memory. When the room is full,
  // the walks that find no more go on in the body.
  words_room = 1 << 10;
  bars_room = 64;
  words.reset();
  bars.reset();
  if (shared && with_records) {
    // Where the address space is limited, less room, down to that of a small automaton.
    words_room = std::min<size_t>(6 * (body_len / static_cast<size_t>(a.arc_size()) + 64), offset_bits);
    for (;;) {
      bars_room = words_room / 12 + 257;
      try {
        words.reset(new uint32_t[words_room]);
        bars.reset(new bar[bars_room]);
        break;
      } catch (const std::bad_alloc &) {
        words.reset();
        if (words_room <= (1 << 16)) throw;
        words_room /= 2;
      }
    }
  } else {
    words.reset(new uint32_t[words_room]);
    bars.reset(new bar[bars_room]);
  }
  std::memset(words.get(), 0, 5 * sizeof(uint32_t));
  words_used = 1;  // record 0, the empty node
  record_of.assign(1 << 12, 0);
  records_made = 0;
  bars_used = 1;
  list_chunks.clear();
  chunk_at = nullptr;
  chunk_left = 0;
  std::memset(root_bars, 0, sizeof root_bars);
  std::memset(second_slot, 0, sizeof second_slot);
  int rows = 0;
  for (int c = 0; c < 256; c++)
    if (root_next[c] && c != '|' && with_records) second_slot[c] = static_cast<unsigned short>(++rows);
  // The nodes one letter below the root are the largest (an arc for nearly every second letter of
  // a name), so their targets are in tables: the second byte of an attempt costs one look-up.
  second_level.assign(256 * static_cast<size_t>(rows + 1), 0);
  for (int c = 0; c < 256; c++) {
    if (!second_slot[c]) continue;
    uint32_t *row = second_level.data() + 256 * second_slot[c];
    bool here[256] = {};
    for (const char *n = root_next[c];; n = arcs.next(n)) {
      const unsigned char e = arc_reader::letter(n);
      if (!here[e]) {  // the first arc with a letter wins, as in a scan
        here[e] = true;
        row[e] = target_word(n);
        if (e == '|') root_bars[c] = add_bar(n);  // a one-letter name
      }
      if (arc_reader::is_last(n)) break;
    }
  }
}

uint32_t name_records::add_bar(const char *a) {
  if (bars_used == bars_room) {
    if (shared) return 0;
    std::unique_ptr<bar[]> more(new bar[2 * bars_room]);
    std::memcpy(more.get(), bars.get(), bars_used * sizeof(bar));
    bars = std::move(more);
    bars_room *= 2;
  }
  bar &b = bars[bars_used];
  b.node = node_below(arcs, a);
  b.size = decode_annotation(arcs, b.node, scratch) ? static_cast<uint32_t>(scratch.size()) : 0;
  // The list and 16 zero bytes in the last chunk, or in a new one.
  const size_t need = size_t{b.size} + 16;
  if (chunk_left < need) {
    const size_t size = std::max(chunk_bytes, need);
    list_chunks.emplace_back(new char[size]);
    chunk_at = list_chunks.back().get();
    chunk_left = size;
  }
  std::memcpy(chunk_at, scratch.data(), b.size);
  std::memset(chunk_at + b.size, 0, 16);
  b.text = chunk_at;
  chunk_at += need;
  chunk_left -= need;
  return static_cast<uint32_t>(bars_used++);
}

uint32_t name_records::target_word(const char *a) const {
  const char *t = node_below(arcs, a);
  if (!t) return 0;
  return (arc_reader::letter(a) == '|' ? body_flag : make_flag) | static_cast<uint32_t>(arcs.offset(t));
}

namespace {

// The slot of record_of for the body offset o: a multiplicative hash of it.
inline size_t home_slot(uint32_t o, size_t slots) {
  return static_cast<size_t>((uint64_t{o} * 0x9e3779b97f4a7c15u) >> 32) & (slots - 1);
}

}  // namespace

uint32_t name_records::record_at(uint32_t o) {
  if (!shared) return make_record(o);
  // A record takes a few microseconds to make: a thread that finds the lock taken waits for it
  // a little before it sleeps, which would cost more than that.
  std::unique_lock<std::mutex> hold(make_lock, std::try_to_lock);
  for (int k = 0; k < 2000 && !hold.owns_lock(); k++) {
#if defined(__SSE2__)
    _mm_pause();
#endif
    hold.try_lock();
  }
  if (!hold.owns_lock()) hold.lock();
  return make_record(o);
}

uint32_t name_records::make_record(uint32_t o) {
  const uint64_t key = uint64_t{o + 1} << 32;
  size_t slot = home_slot(o, record_of.size());
  for (; record_of[slot] != 0; slot = (slot + 1) & (record_of.size() - 1))
    if ((record_of[slot] & ~uint64_t{0xffffffffu}) == key) return static_cast<uint32_t>(record_of[slot]);
  // The first arc of each letter counts, as in a scan.
  uint64_t seen[4];
  auto first_of = [&seen](unsigned char c) {
    bool first = !(seen[c >> 6] >> (c & 63) & 1);
    seen[c >> 6] |= uint64_t{1} << (c & 63);
    return first;
  };
  // The number of distinct letters of node n, and whether it has a bar.
  auto letters_of = [&](const char *n, uint32_t &count, bool &has_bar) {
    seen[0] = seen[1] = seen[2] = seen[3] = 0;
    count = 0;
    has_bar = false;
    for (const char *a = n;; a = arcs.next(a)) {
      if (first_of(arc_reader::letter(a))) {
        count++;
        has_bar |= arc_reader::letter(a) == '|';
      }
      if (arc_reader::is_last(a)) break;
    }
  };
  // The label: nodes of one letter, without a bar (a bar is that letter) and not a line feed.
  unsigned char label[16];
  uint32_t label_len = 0, count = 0;
  bool has_bar = false;
  const char *n = arcs.body() + o;
  for (;;) {
    letters_of(n, count, has_bar);
    if (count != 1 || has_bar || arc_reader::letter(n) == '\n' || label_len == 16) break;
    label[label_len++] = arc_reader::letter(n);
    n = node_below(arcs, n);
    if (!n) {
      count = 0;
      break;
    }
  }
  const size_t r = words_used;
  const size_t gap_words = shared ? gap<true>() : gap<false>();
  const size_t size = 2 + (label_len + 3) / 4 + (count + 3) / 4 + gap_words + count;
  if (r + size + 4 > offset_bits) return body_flag | o;
  if (r + size + 4 > words_room) {  // shared records never move: the walk goes on in the body
    if (shared) return body_flag | o;
    const size_t room = std::max(2 * words_room, r + size + 4);
    std::unique_ptr<uint32_t[]> more(new uint32_t[room]);
    std::memcpy(more.get(), words.get(), r * sizeof(uint32_t));
    words = std::move(more);
    words_room = room;
  }
  // Room in the table first, so that a failed allocation leaves it as it was. A record whose
  // making fails later stays unreferenced.
  if (2 * (records_made + 1) > record_of.size()) {  // twice the slots, each entry at its new place
    std::vector<uint64_t> old(2 * record_of.size(), 0);
    old.swap(record_of);
    for (uint64_t e : old) {
      if (e == 0) continue;
      size_t k = home_slot(static_cast<uint32_t>((e >> 32) - 1), record_of.size());
      while (record_of[k] != 0) k = (k + 1) & (record_of.size() - 1);
      record_of[k] = e;
    }
    slot = home_slot(o, record_of.size());
    while (record_of[slot] != 0) slot = (slot + 1) & (record_of.size() - 1);
  }
  uint32_t *rec = words.get() + r;
  std::memset(rec, 0, (size + 4) * sizeof(uint32_t));
  std::memcpy(rec + 2, label, label_len);
  unsigned char *letters = reinterpret_cast<unsigned char *>(rec + 2 + (label_len + 3) / 4);
  uint32_t *targets = rec + 2 + (label_len + 3) / 4 + (count + 3) / 4 + gap_words;
  uint32_t j = 0, own_bar = 0;
  if (n) {
    seen[0] = seen[1] = seen[2] = seen[3] = 0;
    for (const char *a = n;; a = arcs.next(a)) {
      const unsigned char c = arc_reader::letter(a);
      if (first_of(c)) {
        letters[j] = c;
        targets[j] = target_word(a);
        if (c == '|' && (own_bar = add_bar(a)) == 0) return body_flag | o;  // no more bars fit
        j++;
      }
      if (arc_reader::is_last(a)) break;
    }
  }
  rec[0] = count | label_len << 9;
  rec[1] = own_bar;
  words_used = r + size;
  record_of[slot] = key | r;
  records_made++;
  return static_cast<uint32_t>(r);
}

}  // namespace kez
