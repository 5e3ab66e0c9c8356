// match.cc - the walk of one attempt through the records or the body, the completion test at
// every byte (of the POSIX classes, or of Unicode's too in the UTF-8 walk), and the decoding of
// annotations into line-number lists.
#include "marker/match.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "lib/unicode/unicode.h"
#include "marker/arcs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kez {

namespace {

// The bytes that end a name: punctuation, white space and control characters of the POSIX
// locale (bytes 0x80 and above are in none of these classes).
struct boundary_table {
  bool ends[256];
  boundary_table() {
    for (int c = 0; c < 256; c++) {
      bool cntrl = c < 32 || c == 127;
      bool space = c == ' ' || (c >= '\t' && c <= '\r');
      bool punct =
          (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
      ends[c] = cntrl || space || punct;
    }
  }
};
const boundary_table boundary;

// Whether the character of several bytes at p (n bytes there) is a space or a punctuation
// character of Unicode. A byte that begins no valid character is a letter.
bool unicode_ends(const unsigned char *p, size_t n) {
  const int len = unicode::char_length(p, n);
  if (len == 1) return false;
  const unicode::kind k = unicode::kind_of(unicode::decode(p, len));
  return k == unicode::space || k == unicode::opening || k == unicode::punctuation;
}

// Whether the byte c = text[i] (0 at the line end) after a name ends it: a boundary byte, and in
// the UTF-8 walk a Unicode space or punctuation character that begins there too.
template <bool utf8>
inline bool ends_name(const unsigned char *text, size_t i, size_t avail, unsigned char c) {
  if constexpr (utf8)
    return boundary.ends[c] || (c >= 0xC2 && unicode_ends(text + i, avail - i));
  else
    return boundary.ends[c];
}

// Whether the UTF-8 walk must wait for more input before it decides on the character that begins
// at text[i]: it may have bytes beyond avail.
template <bool utf8>
inline bool char_cut(const unsigned char *text, size_t i, size_t avail, bool complete) {
  if constexpr (utf8)
    return !complete && i < avail && text[i] >= 0xC2 && avail - i < 4;
  else
    return false;
}

// The byte text[i] that follows a name, into c, and whether it is a line end (line_end): a line
// feed, or the end of a complete input (c is then 0). False when the input is not complete and
// text[i] is not available yet (in the UTF-8 walk: the whole character that it begins).
template <bool utf8>
inline bool byte_after(const unsigned char *text, size_t i, size_t avail, bool complete, unsigned char &c,
                       bool &line_end) {
  c = 0;
  if (i < avail) {
    c = text[i];
    line_end = c == '\n';
    return !char_cut<utf8>(text, i, avail, complete);
  }
  line_end = true;
  return complete;
}

// Slots of the annotation cache (a power of two).
const size_t cache_slots = 1 << 12;

}  // namespace

entity_matcher::entity_matcher(const arc_reader &a, size_t body_len, bool in_place,
                               std::shared_ptr<name_records> shared)
    : arcs(a),
      body_len(body_len),
      with_records(!in_place && name_records::fit(body_len, a.arc_size())),
      shared_set(std::move(shared)),
      walked(&own_records) {
  annotation_cache.assign(cache_slots, decoded());
  // The root's arcs in a table: the first byte of every attempt costs one look-up.
  // The loader has checked every arc reachable from the root, and pads the body with one dead arc,
  // which is what the root of a dictionary without words reads as.
  if (const char *root = node_below(arcs, arcs.start_arc())) {
    bool seen[256] = {};
    for (const char *n = root;; n = arcs.next(n)) {
      const unsigned char c = arc_reader::letter(n);
      if (!seen[c]) {  // the first arc with a letter wins, as in a scan
        seen[c] = true;
        root_next[c] = node_below(arcs, n);
      }
      if (arc_reader::is_last(n)) break;
    }
  }
  if (shared_set)
    walked = shared_set.get();
  else
    own_records.reset(arcs, root_next, body_len, with_records);
}

std::shared_ptr<name_records> entity_matcher::shared_records() const {
  auto set = std::make_shared<name_records>();
  set->reset(arcs, root_next, body_len, with_records, true);
  return set;
}

bool entity_matcher::may_begin(unsigned char c, unsigned char e) const {
  if (!root_next[c]) return false;
  if (!walked->has_row(c)) return true;  // walked in the body: any second byte may go on
  // Those with an arc below c, and the boundaries when c alone is a name.
  return walked->second_as_is(c, e) != 0 || (walked->root_bar(c) != 0 && boundary.ends[e]);
}

std::string_view entity_matcher::line_numbers(const char *node) {
  decoded &slot = annotation_cache[(reinterpret_cast<uintptr_t>(node) >> 1) & (cache_slots - 1)];
  if (slot.node != node || !node) {
    // The slot changes only once the list is whole: a failed allocation leaves it as it was.
    bool has_list = decode_annotation(arcs, node, list);
    const size_t size = has_list ? list.size() : 0;
    list.append(16, '\0');  // so that the list can be copied in steps of 16 bytes
    slot.list.swap(list);
    slot.node = node;
    slot.size = size;
  }
  return std::string_view(slot.list.data(), slot.size);
}

template <bool utf8>
bool entity_matcher::walk_arcs(const char *node, size_t i, const unsigned char *text, size_t avail,
                               bool complete, size_t &best, const char *&annotation) {
  // After each arc, the byte that follows decides whether the name read so far is complete. The
  // line end (a line feed, or the end of the input) is a control character that no arc carries,
  // so the walk stops there.
  for (; node; i++) {
    unsigned char c;
    bool line_end;
    if (!byte_after<utf8>(text, i, avail, complete, c, line_end)) return false;
    const char *a;  // the arc for c
    if (ends_name<utf8>(text, i, avail, c)) {
      const char *bar = find_arc(arcs, node, '|');
      if (bar) {
        const char *below = node_below(arcs, bar);
        if (!line_numbers(below).empty()) {
          best = i;
          annotation = below;
        }
      }
      if (line_end) break;
      a = c == '|' ? bar : find_arc(arcs, node, c);
    } else {
      a = find_arc(arcs, node, c);
    }
    if (!a) break;
    node = node_below(arcs, a);
  }
  return true;
}

entity_matcher::outcome entity_matcher::match_word(const unsigned char *text, size_t avail, std::uint64_t pos,
                                                   bool complete, entity_match &found) {
  return shared_set ? match<false, true>(text, avail, pos, complete, found)
                    : match<false, false>(text, avail, pos, complete, found);
}

entity_matcher::outcome entity_matcher::match_word_utf8(const unsigned char *text, size_t avail,
                                                        std::uint64_t pos, bool complete,
                                                        entity_match &found) {
  return shared_set ? match<true, true>(text, avail, pos, complete, found)
                    : match<true, false>(text, avail, pos, complete, found);
}

template <bool utf8, bool shared>
entity_matcher::outcome entity_matcher::match(const unsigned char *text, size_t avail, std::uint64_t pos,
                                              bool complete, entity_match &found) {
  constexpr uint32_t body_flag = name_records::body_flag, offset_bits = name_records::offset_bits;
  size_t best = 0;                   // length of the longest complete entry
  uint32_t best_bar = 0;             // its bar, when the records found it
  const char *annotation = nullptr;  // the node below its bar, when the body walk found it
  size_t body_best = 0;              // the longest entry that the body walk found
  name_records &records = *walked;
  const unsigned char c0 = text[0];
  if (!records.has_row(c0)) {
    if (!walk_arcs<utf8>(root_next[c0], 1, text, avail, complete, body_best, annotation))
      return outcome::more;
  } else {
    // The second byte: the bar of the node below the root's arc, and the next node from the table.
    uint32_t r;
    if (avail > 1 || !complete) {
      if (avail == 1) return outcome::more;
      unsigned char c = text[1];
      if (char_cut<utf8>(text, 1, avail, complete)) return outcome::more;
      if (ends_name<utf8>(text, 1, avail, c) && records.root_bar(c0) != 0 &&
          !records.list(records.root_bar(c0)).empty()) {
        best = 1;
        best_bar = records.root_bar(c0);
      }
      r = c == '\n' ? 0 : records.second<shared>(c0, c);
    } else {  // the input ends after the first byte
      if (records.root_bar(c0) != 0 && !records.list(records.root_bar(c0)).empty()) {
        best = 1;
        best_bar = records.root_bar(c0);
      }
      r = 0;
    }
    // The records: at each, its label, then the completion test and the letters of its end node.
    for (size_t i = 2; r != 0; i++) {
      if (r & body_flag) {  // the text holds a bar, or no more records fit: on in the body
        if (!walk_arcs<utf8>(arcs.body() + (r & offset_bits), i, text, avail, complete, body_best,
                             annotation))
          return outcome::more;
        break;
      }
      const uint32_t head = records.head(r);
      const uint32_t label = name_records::label_size(head);
      // The length of the run of text bytes equal to the label's (the input stops it).
      const size_t left = avail - i;
#if defined(__SSE2__)
      __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
      __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(records.label(r)));
      size_t same = static_cast<size_t>(
          std::countr_zero(~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(t, l)))));
#else
      size_t same = 0;
      const unsigned char *l = records.label(r);
      while (same < label && text[i + same] == l[same]) same++;
#endif
      same = std::min(same, left);
      if (same < label) {  // a byte of the label differs, or the input ends first
        if (same == left && !complete) return outcome::more;
        break;
      }
      i += label;
      unsigned char c;
      bool line_end;
      if (!byte_after<utf8>(text, i, avail, complete, c, line_end)) return outcome::more;
      if (ends_name<utf8>(text, i, avail, c)) {
        uint32_t b = records.bar_of(r);
        if (b != 0 && !records.list(b).empty()) {
          best = i;
          best_bar = b;
        }
        if (line_end) break;
      }
      r = records.follow<shared>(records.step<shared>(r, head, c));
    }
  }
  if (body_best != 0) {
    // The list of a later bar may have taken the place of this one's among the remembered lists.
    best = body_best;
    found.line_numbers = line_numbers(annotation);
  } else if (best != 0) {
    found.line_numbers = records.list(best_bar);
  } else {
    return outcome::none;
  }
  // The name lies in the input buffer, which has room after its filled part.
  found.first = pos;
  found.last = pos + best - 1;
  found.name = std::string_view(reinterpret_cast<const char *>(text), best);
  return outcome::found;
}

}  // namespace kez
