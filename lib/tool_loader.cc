// tool_loader.cc - the library's loader in plain values, for the programs' class kez.
#include "lib/tool_loader.h"

#include "lib/load.h"

// Turns the library's results into a bool and a message. A body that loads passes from the
// library's block to the caller, who must keep its length and goto length because kez_release_body
// needs both. The assertion ties the two padding constants together, so changing one alone stops
// the build.
static_assert(kez_body_slack == kez::body_slack);

bool kez_load_file(const char *path, bool cycles_left_to_walks, kez_loaded_file &out, std::string &message) {
  kez::automaton_header header{};
  out.header_read = false;
  header.goto_length = 0;
  kez::result<kez::loaded_automaton> loaded = kez::load_automaton_file(
      path, cycles_left_to_walks ? kez::cycles::left_to_walks : kez::cycles::rejected, &header);
  // An accepted header has a goto length of 1 to 15, so the 0 set beforehand remains only when
  // none was accepted; a fault in the body still leaves the header reported.
  if (header.goto_length != 0) {
    out.header_read = true;
    out.filler = header.filler;
    out.annot_sep = header.separator;
    out.gtl = header.goto_length;
    out.entryl = header.entry_length;
  }
  if (!loaded) {
    message = loaded.error().message();
    return false;
  }
  out.body_len = loaded->body.body_length();
  out.acyclic = loaded->acyclic;
  out.body = loaded->body.release();
  return true;
}

void kez_release_body(const char *body, long body_len, int gtl) {
  // Blocks are released by arc size: a goto length of 3 means 4-byte arcs.
  kez::body_block::release_block(const_cast<char *>(body), body_len, gtl + 1);
}

bool kez_preorder_body(const char *body, long body_len, int gtl, int entryl, unsigned long long *marks) {
  return kez::preorder_body(body, body_len, gtl, entryl, marks);
}

bool kez_search_body(const char *body, long body_len, int gtl, int entryl, const char *name,
                     bool cycles_left_to_walks, std::string &message) {
  kez::status s = kez::search_body(body, body_len, gtl, entryl, name,
                                   cycles_left_to_walks ? kez::cycles::left_to_walks : kez::cycles::rejected);
  if (s) return true;
  message = s.error().message();
  return false;
}
