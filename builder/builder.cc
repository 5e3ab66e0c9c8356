// builder.cc - kez::builder and its two kinds over the constructions, the optional steps and the
// writer of one build_core.
#include "kez/builder.h"

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "builder/atergo.h"
#include "builder/builds_kez.h"
#include "builder/core.h"
#include "builder/output_file.h"
#include "builder/share.h"
#include "builder/unode.h"
#include "builder/word_sort.h"
#include "builder/writer.h"

namespace kez {

struct builder::state {
  enum class step { adding, finished, laid_out, failed };

  explicit state(const build_options &o, bool sorted_input) : options(o) {
    if (sorted_input)
      sorted = std::make_unique<detail::sorted_construction>(core);
    else if (o.threads && !(o.share_arcs && !o.word_counts))
      kept = std::make_unique<detail::word_store>();
    else
      unsorted = std::make_unique<detail::unsorted_construction>(core);
  }
  // The words kept, sorted, built in one pass in the unsorted construction's order of arcs: each
  // run of words as soon as it is sorted, while other threads sort the runs after it.
  void build_kept() {
    sorted = std::make_unique<detail::sorted_construction>(core, true);
    kept->sort(*options.threads ? *options.threads : detail::available_cores(),
               [this](const detail::word_store::entry *first, const detail::word_store::entry *last) {
                 for (; first < last; first++) sorted->add(first->text, first->len);
               });
    kept.reset();
    sorted->finish();
  }

  build_options options;
  detail::build_core core;
  std::unique_ptr<detail::sorted_construction> sorted;      // one of the two
  std::unique_ptr<detail::unsorted_construction> unsorted;  // constructions; or, for an unsorted
  std::unique_ptr<detail::word_store> kept;                 // list on threads, its words so far
  detail::layout layout;
  step at = step::adding;
  std::uint64_t lines = 0;    // words given to add(), empty ones included
  std::uint64_t refused = 0;  // the line of the word refused last; 0 for none
  status failure;             // why finishing or laying out failed
};

builder::builder(std::unique_ptr<state> s) : s_(std::move(s)) {}
builder::~builder() = default;
builder::builder(builder &&) noexcept = default;
builder &builder::operator=(builder &&) noexcept = default;

sorted_builder::sorted_builder(const build_options &options)
    : builder(std::make_unique<state>(options, true)) {}
unsorted_builder::unsorted_builder(const build_options &options)
    : builder(std::make_unique<state>(options, false)) {}

std::uint64_t builder::lines() const { return s_->lines; }

bool builder::accept(std::string_view word) {
  state &s = *s_;
  s.lines++;
  if (s.at == state::step::adding) {
    if (s.kept) {
      if (const void *nul = std::memchr(word.data(), 0, word.size()))
        word = word.substr(0, std::size_t(static_cast<const char *>(nul) - word.data()));
      if (!word.empty()) s.kept->add(word.data(), word.size());
      return true;
    }
    if (!s.sorted) {
      s.unsorted->add(word.data(), word.size());
      return true;
    }
    if (s.sorted->add(word.data(), word.size())) return true;
  }
  s.refused = s.lines;
  return false;
}

status builder::refusal() const {
  const state &s = *s_;
  std::string where = s.options.list_name.empty() ? "" : s.options.list_name + ": ";
  if (s.at != state::step::adding)
    return error(
        errc::invalid_input, s.options.list_name,
        where + "line " + std::to_string(s.refused) + ": the automaton is finished: no word can be added");
  return error(errc::invalid_input, s.options.list_name,
               where + "line " + std::to_string(s.refused) +
                   ": the word list is not sorted (sort it with LC_ALL=C sort -u, or use kez_ubuild)");
}

status builder::finish() {
  state &s = *s_;
  if (s.at != state::step::adding) return s.failure;
  if (s.kept)
    s.build_kept();
  else if (s.sorted)
    s.sorted->finish();
  else
    s.unsorted->finish();
  s.at = state::step::finished;
  if (s.options.a_tergo && !detail::make_a_tergo(s.core, s.options.separator)) {
    s.at = state::step::failed;
    s.failure =
        error(errc::invalid_input, s.options.list_name, "No annotations or invalid annotation separator");
    return s.failure;
  }
  if (s.options.share_arcs && !s.options.word_counts) detail::share_arcs(s.core);
  s.core.reg.release();  // the writer needs no register: its memory is better spent on the layout
  return status();
}

status builder::write(std::ostream &out) {
  state &s = *s_;
  if (s.at == state::step::adding) finish();
  if (s.at == state::step::finished) {
    std::string fault = s.layout.lay_out(s.core, s.options.word_counts);
    if (!fault.empty()) {
      s.at = state::step::failed;
      s.failure = error(errc::out_of_range, s.options.list_name, fault);
    } else {
      s.at = state::step::laid_out;
    }
  }
  if (s.at == state::step::failed) return s.failure;
  if (!s.layout.write(out, s.options.filler, s.options.separator))
    return error(errc::write_failed, "", "Could not write the automaton");
  return status();
}

status builder::write(const std::string &path) {
  if (status f = finish(); !f) return f;
  detail::output_file file;
  if (!file.open(path.c_str())) return error(errc::cannot_open, path, "Could not create file " + path);
  status w = write(file.stream());
  if (!w) {
    if (w.error().code() != errc::write_failed) return w;
  } else if (file.commit()) {
    return w;
  }
  return error(errc::write_failed, path, "Could not write the automaton to " + path);
}

result<std::string> builder::bytes() {
  std::ostringstream out;
  status w = write(out);
  if (!w) return w.error();
  return std::move(out).str();
}

}  // namespace kez
