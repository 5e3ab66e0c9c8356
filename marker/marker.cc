// marker.cc - kez::marker: an entity automaton loaded by the library's loader, searched in a
// stream or a buffer by the scanner and its matcher.
#include "kez/marker.h"

#include <mutex>
#include <utility>

#include "lib/load.h"
#include "marker/scanner.h"

namespace kez {

namespace {

// What the siblings of a marker share besides the automaton: one set of records of its names,
// which each of them adds to as its searches meet new names. Made by the first call of sibling();
// the marker itself keeps records of its own.
struct sibling_records {
  std::once_flag made;
  std::shared_ptr<name_records> records;  // null until made
};

arc_reader reader_of(const loaded_automaton &a) {
  return arc_reader(a.body.data(), a.header.goto_length, a.header.entry_length);
}

}  // namespace

struct marker::state {
  std::shared_ptr<const loaded_automaton> automaton;  // the header and the padded body; shared by siblings
  marker_options options;
  std::shared_ptr<sibling_records> siblings;  // shared by siblings
  // Over the body; its buffers, and its records unless they are the siblings', are kept between
  // searches.
  text_scanner scanner;
  state(std::shared_ptr<const loaded_automaton> a, const marker_options &o,
        std::shared_ptr<sibling_records> s = std::make_shared<sibling_records>(),
        std::shared_ptr<name_records> records = nullptr)
      : automaton(std::move(a)),
        options(o),
        siblings(std::move(s)),
        scanner(reader_of(*automaton), static_cast<size_t>(automaton->body.body_length()), false, o.utf8,
                std::move(records)) {}
};

marker::marker(std::unique_ptr<state> s) : s_(std::move(s)) {}
marker::marker(marker &&other) noexcept = default;
marker &marker::operator=(marker &&other) noexcept = default;
marker::~marker() = default;

result<marker> marker::open(const std::string &path, const marker_options &options) {
  result<loaded_automaton> a = load_automaton_file(path.c_str(), cycles::rejected);
  if (!a) return a.error();
  return marker(
      std::make_unique<state>(std::make_shared<const loaded_automaton>(std::move(a).value()), options));
}

result<marker> marker::from_bytes(std::string_view bytes, const std::string &name,
                                  const marker_options &options) {
  result<loaded_automaton> a = load_automaton_bytes(bytes, name.c_str(), cycles::rejected);
  if (!a) return a.error();
  return marker(
      std::make_unique<state>(std::make_shared<const loaded_automaton>(std::move(a).value()), options));
}

marker marker::sibling() const {
  sibling_records &shared = *s_->siblings;
  std::call_once(shared.made, [&] { shared.records = s_->scanner.shared_records(); });
  return marker(std::make_unique<state>(s_->automaton, s_->options, s_->siblings, shared.records));
}

status marker::mark_stream(std::istream &in, const std::string &what, visitor v, void *f) {
  stream_source source(in);
  if (!s_->scanner.scan(source, entity_visitor(v, f)))
    return error(errc::cannot_read, what, what + " cannot be read");
  return status();
}

status marker::mark_descriptor(int fd, const std::string &what, visitor v, void *f) {
  fd_source source(fd);
  if (!s_->scanner.scan(source, entity_visitor(v, f)))
    return error(errc::cannot_read, what, what + " cannot be read");
  return status();
}

std::uint64_t marker::mark_bytes(std::string_view text, visitor v, void *f) {
  struct counted {
    visitor v;
    void *f;
    std::uint64_t n = 0;
    void operator()(const entity_match &e) {
      n++;
      v(f, e);
    }
  } visit{v, f};
  memory_source source(reinterpret_cast<const unsigned char *>(text.data()), text.size());
  s_->scanner.scan(source, visit);
  return visit.n;
}

}  // namespace kez
