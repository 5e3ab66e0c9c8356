// records.cc - making the records of name nodes, and the tables of the nodes below the root.
#include "marker/records.h"

#include <cstring>

#include "marker/arcs.h"

namespace kez {

void name_records::reset(const arc_reader &a, const char *const root_next[256], bool with_records) {
  arcs = &a;
  records.assign(1 + 4, 0);
  record_of.assign(1 << 12, 0);
  records_made = 0;
  bars.assign(1, bar());
  bar_lists.assign(16, '\0');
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
    for (const char *n = root_next[c];; n = arcs->next(n)) {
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
  bars.push_back(bar());
  bars.back().node = node_below(*arcs, a);
  return static_cast<uint32_t>(bars.size() - 1);
}

uint32_t name_records::set_list(uint32_t b, std::string_view list) {
  bar &slot = bars[b];
  if (list.empty()) {
    slot.size = 0;
    return 0;
  }
  // The room first: a failed allocation leaves the lists and the bar as they were.
  bar_lists.reserve(bar_lists.size() + list.size());
  bar_lists.resize(bar_lists.size() - 16);
  const size_t at = bar_lists.size();
  bar_lists += list;
  bar_lists.append(16, '\0');
  slot.at = static_cast<uint32_t>(at);
  slot.size = static_cast<uint32_t>(list.size());
  return slot.size;
}

uint32_t name_records::target_word(const char *a) const {
  const char *t = node_below(*arcs, a);
  if (!t) return 0;
  return (arc_reader::letter(a) == '|' ? body_flag : make_flag) | static_cast<uint32_t>(arcs->offset(t));
}

namespace {

// The slot of record_of for the body offset o: a multiplicative hash of it.
inline size_t home_slot(uint32_t o, size_t slots) {
  return static_cast<size_t>((uint64_t{o} * 0x9e3779b97f4a7c15u) >> 32) & (slots - 1);
}

}  // namespace

uint32_t name_records::record_at(uint32_t o) {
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
    for (const char *a = n;; a = arcs->next(a)) {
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
  const char *n = arcs->body() + o;
  for (;;) {
    letters_of(n, count, has_bar);
    if (count != 1 || has_bar || arc_reader::letter(n) == '\n' || label_len == 16) break;
    label[label_len++] = arc_reader::letter(n);
    n = node_below(*arcs, n);
    if (!n) {
      count = 0;
      break;
    }
  }
  const size_t r = records.size() - 4;
  const size_t words = 2 + (label_len + 3) / 4 + (count + 3) / 4 + count;
  if (r + words + 4 > offset_bits) return body_flag | o;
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
  records.resize(r + words + 4, 0);
  uint32_t *rec = records.data() + r;
  std::memcpy(rec + 2, label, label_len);
  unsigned char *letters = reinterpret_cast<unsigned char *>(rec + 2 + (label_len + 3) / 4);
  uint32_t *targets = rec + 2 + (label_len + 3) / 4 + (count + 3) / 4;
  uint32_t j = 0, own_bar = 0;
  if (n) {
    seen[0] = seen[1] = seen[2] = seen[3] = 0;
    for (const char *a = n;; a = arcs->next(a)) {
      const unsigned char c = arc_reader::letter(a);
      if (first_of(c)) {
        letters[j] = c;
        targets[j] = target_word(a);
        if (c == '|') own_bar = add_bar(a);
        j++;
      }
      if (arc_reader::is_last(a)) break;
    }
  }
  rec[0] = count | label_len << 9;
  rec[1] = own_bar;
  record_of[slot] = key | r;
  records_made++;
  return static_cast<uint32_t>(r);
}

}  // namespace kez
