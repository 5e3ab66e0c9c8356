// load.h - the loader of automaton files: one read of the file (or a copy of bytes in memory) into
// a padded block, the header's checks, and the load-time checks of the body, every fault returned
// as a kez::error whose message is the text the programs print for it. kez::dictionary and the
// programs' class kez (through tool_loader.h) both load with it.
//
// A body that passes lies in its block followed by one dead arc (letter 0, last, not final, no
// target) and body_slack zero bytes: every goto field read from an arc inside the body, the root of
// an empty dictionary (which lies at the very end of the body), and an 8-byte read of a field that
// begins inside the body stay inside the block. All arcs reachable from the root lie inside the
// body, every target address fits, and (unless cycles are left to the walks) no walk from the root
// returns to a node it came from.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "kez/status.h"

namespace kez {

const int body_slack = 16;  // zero bytes after each body's dead arc

// What byte 4 to 7 of the header say.
struct automaton_header {
  int version;       // 5 for every file that loads
  char filler;       // filler character
  char separator;    // annotation separator
  int goto_length;   // 1-15
  int entry_length;  // 0-15; 0 when the file carries no word counts
};

// How the body's check treats a cycle: as damage, or as something the caller's walks stop at.
enum class cycles { rejected, left_to_walks };

// The block that holds a loaded body and its padding; owns it. Move-only.
class body_block {
 public:
  body_block() = default;
  // A block for a body of body_len bytes and arc_size-byte arcs, the padding written, the body not.
  // Throws std::bad_alloc when it cannot be had.
  body_block(long body_len, int arc_size);
  ~body_block() { reset(); }
  body_block(body_block &&other) noexcept { swap(other); }
  body_block &operator=(body_block &&other) noexcept {
    if (this != &other) {
      reset();
      swap(other);
    }
    return *this;
  }
  body_block(const body_block &) = delete;
  body_block &operator=(const body_block &) = delete;

  char *data() const { return data_; }
  long body_length() const { return body_len_; }
  // Gives up the block: the caller releases it with release_block(data, body_length, arc_size).
  char *release() {
    char *p = data_;
    data_ = nullptr;
    return p;
  }
  // Frees a block that release() gave up.
  static void release_block(char *data, long body_len, int arc_size);
  // Room the block has after the padding, from 8-byte aligned offset marks_offset() on.
  size_t marks_offset() const { return (padded() + 7) / 8 * 8; }
  size_t room_after_padding() const { return block_ > marks_offset() ? block_ - marks_offset() : 0; }

 private:
  size_t padded() const { return static_cast<size_t>(body_len_ + arc_size_ + body_slack); }
  void reset();
  void swap(body_block &other) noexcept;
  char *data_ = nullptr;
  long body_len_ = 0;
  int arc_size_ = 0;
  size_t block_ = 0;  // bytes allocated
};

// A loaded, checked automaton.
struct loaded_automaton {
  automaton_header header;
  body_block body;  // body.body_length() bytes, padded
  // The check proved that no walk from the root returns to a node it came from; false when it left
  // a cycle to the walks (cycles::left_to_walks).
  bool acyclic = true;
};

// Reads the file at path in one read and checks it. On failure the error names path; header, when
// not null, receives the header once it has been read and accepted (a later fault leaves it set).
result<loaded_automaton> load_automaton_file(const char *path, cycles c, automaton_header *header = nullptr);
// The same checks of a whole file's bytes held in memory (copied); name stands for the file in
// messages.
result<loaded_automaton> load_automaton_bytes(std::string_view bytes, const char *name, cycles c,
                                              automaton_header *header = nullptr);

// The two load-time checks of a padded body of body_len bytes. Each is linear in the body.
// preorder_body: the storage-order check, without messages (see load.cc); true says the body
// passes search_body too, in either cycle mode; false says nothing. marks, when not null, is room
// for preorder_marks(body_len, entry_length) words that it clears and uses.
bool preorder_body(const char *body, long body_len, int goto_length, int entry_length,
                   unsigned long long *marks);
inline size_t preorder_marks(long body_len, int entry_length) {
  return static_cast<size_t>(body_len + entry_length) / 64 + 1;
}
// search_body: the full check, a depth-first search over the arcs reachable from the root; the
// error names name. A body that passes with a cycle left to the walks sets *cycle_left (when not
// null) to true, any other body to false.
status search_body(const char *body, long body_len, int goto_length, int entry_length, const char *name,
                   cycles c, bool *cycle_left = nullptr);
// preorder_body (with marks as it takes them), and search_body where that is not enough; cycle_left
// as search_body sets it.
status check_body(const char *body, long body_len, int goto_length, int entry_length, const char *name,
                  cycles c, unsigned long long *marks, bool *cycle_left = nullptr);

}  // namespace kez
