// kez_module.cc - the Python module kez over libkez: Dictionary, Marker and their iterators.
//
// Words cross the boundary as the bytes the automata hold. A str is passed as its UTF-8 bytes
// (characters that UTF-8 cannot hold, the lone surrogates of surrogateescape, as the bytes they
// stand for); a result comes back as str when the call was given a str (decoded with
// surrogateescape, so that any byte string round-trips) and as bytes when it was given bytes.
// A Dictionary or Marker opened with utf8=True reads its words, files and texts as the programs
// with -u do: its alphabet (and so each speller, analyser, guesser and restorer made from it) or
// its marker options are those of the UTF-8 mode.
//
// Every long call releases the GIL. A Dictionary is immutable and shared freely; the library's
// spellers, analysers, guessers, restorers and markers keep buffers from call to call and serve one
// thread at a time, so each Python object keeps a pool of them: a call takes one (making it when
// the pool is empty) and gives it back, and threads never wait for each other's searches.
//
// The hot paths (membership, the iterators, the match records) are CPython slots and struct
// sequences: pybind11's dispatch would cost more than the lookup itself.
#include <Python.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <structseq.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kez/accent.h"
#include "kez/alphabet.h"
#include "kez/builder.h"
#include "kez/dictionary.h"
#include "kez/guess.h"
#include "kez/marker.h"
#include "kez/morph.h"
#include "kez/spell.h"
#include "kez/status.h"
#include "kez/version.h"

namespace py = pybind11;

namespace {

// ---- errors ----------------------------------------------------------------------------------

PyObject *error_type;    // kez.Error
PyObject *file_error;    // kez.FileError(Error, OSError): a file that cannot be opened, read, written
PyObject *format_error;  // kez.FormatError(Error, ValueError): not an automaton, damaged, refused

py::object decode(std::string_view s) {
  PyObject *o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

// Raises the library's error as kez.FileError or kez.FormatError; its text is the message the
// programs print (which names the file), its filename attribute the file.
[[noreturn]] void raise(const kez::error &e) {
  const bool io = e.code() == kez::errc::cannot_open || e.code() == kez::errc::cannot_read ||
                  e.code() == kez::errc::write_failed;
  PyObject *type = io ? file_error : format_error;
  py::object exc = py::handle(type)(decode(e.message()), decode(e.file()));
  PyErr_SetObject(type, exc.ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise_format(const std::string &file, const std::string &message) {
  raise(kez::error(kez::errc::bad_format, file, message));
}

// ---- text ------------------------------------------------------------------------------------

// The bytes of a str or bytes argument, valid while the argument lives (keep holds what an
// encoding made).
struct text {
  std::string_view bytes;
  bool is_str = false;
  PyObject *keep = nullptr;  // owned: the bytes of a str that needed surrogateescape
  text() = default;
  text(const text &) = delete;
  text &operator=(const text &) = delete;
  ~text() { Py_XDECREF(keep); }
};

// Fills t from o; false with a Python exception set when o is neither str nor bytes.
bool text_of(PyObject *o, text &t) {
  if (PyUnicode_Check(o)) {
    t.is_str = true;
    Py_ssize_t n;
    const char *p = PyUnicode_AsUTF8AndSize(o, &n);
    if (p == nullptr) {  // lone surrogates: the bytes they escape
      PyErr_Clear();
      t.keep = PyUnicode_AsEncodedString(o, "utf-8", "surrogateescape");
      if (t.keep == nullptr) return false;
      p = PyBytes_AS_STRING(t.keep);
      n = PyBytes_GET_SIZE(t.keep);
    }
    t.bytes = std::string_view(p, static_cast<size_t>(n));
    return true;
  }
  if (PyBytes_Check(o)) {
    t.bytes = std::string_view(PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o)));
    return true;
  }
  PyErr_Format(PyExc_TypeError, "a word must be str or bytes, not %.100s", Py_TYPE(o)->tp_name);
  return false;
}

void text_arg(py::handle o, text &t) {
  if (!text_of(o.ptr(), t)) throw py::error_already_set();
}

PyObject *make_text(std::string_view s, bool as_str) {
  if (as_str) return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
  return PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

py::list text_list(const std::vector<std::string> &v, bool as_str) {
  py::list out(v.size());
  for (size_t i = 0; i < v.size(); i++) {
    PyObject *o = make_text(v[i], as_str);
    if (o == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), o);
  }
  return out;
}

// A path argument: str, bytes or os.PathLike, as bytes for the file system.
std::string path_of(py::handle o) {
  PyObject *b = nullptr;
  if (!PyUnicode_FSConverter(o.ptr(), &b)) throw py::error_already_set();
  std::string s(PyBytes_AS_STRING(b), static_cast<size_t>(PyBytes_GET_SIZE(b)));
  Py_DECREF(b);
  return s;
}

// ---- pools -----------------------------------------------------------------------------------

// Objects that serve one thread at a time, kept for reuse.
template <class T>
class pool {
 public:
  explicit pool(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}
  class lease {
   public:
    lease(pool *p, std::unique_ptr<T> t) : p_(p), t_(std::move(t)) {}
    lease(lease &&) = default;
    ~lease() {
      if (t_) p_->give_back(std::move(t_));
    }
    T &operator*() { return *t_; }
    T *operator->() { return t_.get(); }

   private:
    pool *p_;
    std::unique_ptr<T> t_;
  };
  // One object of the pool; made (with the caller's thread, GIL held or not as the caller holds
  // it) when none is free.
  lease take() {
    {
      std::lock_guard<std::mutex> l(m_);
      if (!free_.empty()) {
        std::unique_ptr<T> t = std::move(free_.back());
        free_.pop_back();
        return lease(this, std::move(t));
      }
    }
    return lease(this, make_());
  }

  // Adds an object made elsewhere.
  void put(std::unique_ptr<T> t) {
    std::lock_guard<std::mutex> l(m_);
    free_.push_back(std::move(t));
  }

 private:
  void give_back(std::unique_ptr<T> t) { put(std::move(t)); }
  std::function<std::unique_ptr<T>()> make_;
  std::mutex m_;
  std::vector<std::unique_ptr<T>> free_;
};

// Pools by a key (the options and files a tool was made with), made on first use.
template <class T>
class pools {
 public:
  pool<T> &get(const std::string &key, std::function<std::unique_ptr<T>()> make) {
    std::lock_guard<std::mutex> l(m_);
    std::unique_ptr<pool<T>> &p = by_key_[key];
    if (!p) p = std::make_unique<pool<T>>(std::move(make));
    return *p;
  }

 private:
  std::mutex m_;
  std::map<std::string, std::unique_ptr<pool<T>>> by_key_;
};

// ---- Dictionary ------------------------------------------------------------------------------

struct Dictionary {
  kez::dictionary d;
  std::string name;  // the path, or "(memory)"
  kez::alphabet letters;
  std::atomic<std::int64_t> words{-1};  // the number of words once counted (without word counts)
  pools<kez::speller> spellers;
  pools<kez::analyser> analysers;
  pools<kez::guesser> guessers;
  pools<kez::accent_restorer> restorers;

  Dictionary(kez::dictionary dict, std::string n, kez::alphabet a)
      : d(std::move(dict)), name(std::move(n)), letters(a) {}

  std::uint64_t size() {
    if (d.has_word_counts()) return d.size();
    std::int64_t n = words.load();
    if (n < 0) {
      py::gil_scoped_release unlocked;
      n = static_cast<std::int64_t>(d.for_each_word([](std::string_view) {}));
      words.store(n);
    }
    return static_cast<std::uint64_t>(n);
  }
};

// The letters of a language file, or the default ones; with utf8, those of the UTF-8 mode (the
// file read as UTF-8 characters, or Unicode's letters), as the programs' -u gives them.
kez::alphabet alphabet_of(py::object language, bool utf8) {
  if (language.is_none()) return utf8 ? kez::alphabet::unicode() : kez::alphabet();
  kez::result<kez::alphabet> a = kez::alphabet::read(path_of(language), nullptr, utf8);
  if (!a) raise(a.error());
  return a.value();
}

std::unique_ptr<Dictionary> open_dictionary(py::object source, py::object language, bool utf8) {
  kez::alphabet letters = alphabet_of(language, utf8);
  if (PyBytes_Check(source.ptr()) || PyByteArray_Check(source.ptr()) || PyMemoryView_Check(source.ptr())) {
    py::buffer_info b = py::buffer(source).request();
    std::string_view bytes(static_cast<const char *>(b.ptr), static_cast<size_t>(b.size * b.itemsize));
    kez::result<kez::dictionary> d = [&] {
      py::gil_scoped_release unlocked;
      return kez::dictionary::from_bytes(bytes);
    }();
    if (!d) raise(d.error());
    return std::make_unique<Dictionary>(std::move(d.value()), "(memory)", letters);
  }
  std::string path = path_of(source);
  kez::result<kez::dictionary> d = [&] {
    py::gil_scoped_release unlocked;
    return kez::dictionary::open(path);
  }();
  if (!d) raise(d.error());
  return std::make_unique<Dictionary>(std::move(d.value()), path, letters);
}

// The C++ object behind a Dictionary instance, for the slots below.
Dictionary *dictionary_of(PyObject *self) { return py::handle(self).cast<Dictionary *>(); }

// `word in d`: one walk, without pybind11's dispatch.
int dictionary_contains(PyObject *self, PyObject *key) {
  Dictionary *d;
  try {
    d = dictionary_of(self);
  } catch (...) {
    PyErr_SetString(PyExc_TypeError, "not a kez.Dictionary");
    return -1;
  }
  text t;
  if (!text_of(key, t)) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return -1;
    PyErr_Clear();  // a key of another type is not in the dictionary, as with a set of str
    return 0;
  }
  return d->d.contains(t.bytes) ? 1 : 0;
}

// The words below a prefix, one at a time, in the order of the arcs (the order of the word
// numbers): a depth-first walk with its own stack, so that a listing of every word holds one path.
struct Words {
  PyObject_HEAD PyObject *owner;  // the Dictionary, which keeps the body alive
  const kez::arc_reader *arcs;
  bool as_str;
  bool prefix_pending;                                 // the prefix itself is a word, not yet returned
  std::vector<std::pair<const char *, size_t>> *path;  // next arc of each node, and its depth
  std::string *word;
};

PyTypeObject *words_type;

void words_dealloc(PyObject *o) {
  Words *w = reinterpret_cast<Words *>(o);
  delete w->path;
  delete w->word;
  Py_XDECREF(w->owner);
  PyObject_Free(o);
}

PyObject *words_next(PyObject *o) {
  Words *w = reinterpret_cast<Words *>(o);
  if (w->prefix_pending) {
    w->prefix_pending = false;
    return make_text(*w->word, w->as_str);
  }
  const kez::arc_reader &r = *w->arcs;
  std::vector<std::pair<const char *, size_t>> &path = *w->path;
  std::string &word = *w->word;
  while (!path.empty()) {
    const char *a = path.back().first;
    const size_t depth = path.back().second;
    if (r.is_last(a))
      path.pop_back();
    else
      path.back().first = r.next(a);
    word.resize(depth);
    word.push_back(static_cast<char>(r.letter(a)));
    const char *t = r.target(a);
    if (!r.is_empty(t)) path.emplace_back(t, depth + 1);
    if (r.is_final(a)) return make_text(word, w->as_str);
  }
  return nullptr;  // StopIteration
}

PyObject *self_iter(PyObject *o) {
  Py_INCREF(o);
  return o;
}

PyType_Slot words_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(words_dealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(self_iter)},
    {Py_tp_iternext, reinterpret_cast<void *>(words_next)},
    {Py_tp_doc, const_cast<char *>("An iterator over the words of a kez.Dictionary below a prefix.")},
    {0, nullptr}};
PyType_Spec words_spec = {"kez.WordIterator", sizeof(Words), 0, Py_TPFLAGS_DEFAULT, words_slots};

// An iterator over the words that begin with prefix, in the dictionary's order.
py::object words_below(py::object self, std::string_view prefix, bool as_str) {
  Dictionary *d = self.cast<Dictionary *>();
  Words *w = PyObject_New(Words, words_type);
  if (w == nullptr) throw py::error_already_set();
  w->owner = self.inc_ref().ptr();
  w->arcs = &d->d.arcs();
  w->as_str = as_str;
  w->prefix_pending = false;
  w->path = new std::vector<std::pair<const char *, size_t>>();
  w->word = new std::string(prefix);
  py::object it = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject *>(w));
  const kez::arc_reader &r = d->d.arcs();
  const char *a = r.root();
  if (prefix.empty()) {
    if (!r.is_empty(a)) w->path->emplace_back(a, 0);
    return it;
  }
  for (size_t i = 0;; i++) {  // along the prefix, as a lookup walks
    if (r.is_empty(a)) return it;
    while (r.letter(a) != static_cast<unsigned char>(prefix[i])) {
      if (r.is_last(a)) return it;
      a = r.next(a);
    }
    if (i + 1 == prefix.size()) break;
    a = r.target(a);
  }
  w->prefix_pending = r.is_final(a);
  const char *t = r.target(a);
  if (!r.is_empty(t)) w->path->emplace_back(t, prefix.size());
  return it;
}

std::string key_of(std::initializer_list<int> flags, const std::string &file = "") {
  std::string k;
  for (int f : flags) k += std::to_string(f) + ",";
  return k + file;
}

py::list suggest(Dictionary &d, py::handle word, int distance, py::object classes) {
  text t;
  text_arg(word, t);
  std::string class_file = classes.is_none() ? "" : path_of(classes);
  if (distance < 0 || distance > 3) throw py::value_error("distance must be from 0 to 3");
  kez::char_classes cc;
  if (!class_file.empty()) {
    kez::result<kez::char_classes> r = kez::char_classes::read(class_file, nullptr, d.letters.utf8());
    if (!r) raise(r.error());
    cc = r.value();
  }
  pool<kez::speller> &p = d.spellers.get(key_of({distance}, class_file), [&d, distance, cc] {
    kez::result<kez::speller> s = kez::speller::make({d.d}, distance, d.letters, cc);
    return std::make_unique<kez::speller>(std::move(s.value()));  // distance checked above
  });
  std::vector<std::string> found;
  {
    py::gil_scoped_release unlocked;
    auto s = p.take();
    s->suggest(t.bytes, found);
  }
  return text_list(found, t.is_str);
}

py::list analyse(Dictionary &d, py::handle word, bool coded_prefixes, bool coded_infixes, bool no_base_forms,
                 bool ignore_filler) {
  text t;
  text_arg(word, t);
  kez::morph_options o;
  o.coded_prefixes = coded_prefixes;
  o.coded_infixes = coded_infixes;
  o.no_base_forms = no_base_forms;
  o.ignore_filler = ignore_filler;
  pool<kez::analyser> &p = d.analysers.get(
      key_of({coded_prefixes, coded_infixes, no_base_forms, ignore_filler}),
      [&d, o] { return std::make_unique<kez::analyser>(std::vector<kez::dictionary>{d.d}, o, d.letters); });
  std::vector<std::string> found;
  {
    py::gil_scoped_release unlocked;
    auto a = p.take();
    a->analyse(t.bytes, found);
  }
  return text_list(found, t.is_str);
}

py::list guess(Dictionary &d, py::handle word, bool lexemes, bool prefixes, bool infixes, bool mmorph) {
  text t;
  text_arg(word, t);
  kez::guess_options o;
  o.lexemes = lexemes;
  o.prefixes = prefixes;
  o.infixes = infixes;
  o.mmorph = mmorph;
  o.utf8 = d.letters.utf8();
  pool<kez::guesser> &p = d.guessers.get(key_of({lexemes, prefixes, infixes, mmorph}), [&d, o] {
    return std::make_unique<kez::guesser>(std::vector<kez::guess_index>{kez::guess_index(d.d)}, o, d.letters);
  });
  std::vector<std::string> found;
  kez::status s;
  {
    py::gil_scoped_release unlocked;
    auto g = p.take();
    s = g->guess(t.bytes, found);
  }
  if (!s) raise(kez::error(s.error().code(), d.name, d.name + ": " + s.error().message()));
  return text_list(found, t.is_str);
}

py::list accents(Dictionary &d, py::handle word, py::object accent_file) {
  text t;
  text_arg(word, t);
  std::string file = path_of(accent_file);
  // Read each call: cheap.
  kez::result<kez::accent_table> table = kez::accent_table::read(file, d.letters.utf8());
  if (!table) raise(table.error());
  const kez::accent_table a = table.value();
  pool<kez::accent_restorer> &p = d.restorers.get(file, [&d, a] {
    return std::make_unique<kez::accent_restorer>(std::vector<kez::dictionary>{d.d}, a, d.letters);
  });
  std::vector<std::string> found;
  {
    py::gil_scoped_release unlocked;
    auto r = p.take();
    r->restore(t.bytes, found);
  }
  return text_list(found, t.is_str);
}

// ---- Marker ----------------------------------------------------------------------------------

PyTypeObject *match_type;  // kez.Match, a struct sequence (start, end, name, kb_lines)

PyStructSequence_Field match_fields[] = {
    {"start", "offset of the name's first character (str) or byte, from 0"},
    {"end", "offset just past the name's last character or byte: text[start:end] is the name"},
    {"name", "the name as it stands in the text (str for str input, else bytes)"},
    {"kb_lines", "the knowledge-base line numbers of the entry, a tuple of int ((0,) for none)"},
    {nullptr, nullptr}};
PyStructSequence_Desc match_desc = {
    "kez.Match",
    "An entity found in a text: start, end, name, kb_lines. Offsets are 0-based and half-open; "
    "for bytes and files they are byte offsets, so start + 1 and end are the positions tarn prints.",
    match_fields, 4};

// The numbers of "12;34" as a tuple of int.
PyObject *line_numbers(std::string_view s) {
  size_t n = 1;
  for (char c : s) n += c == ';';
  PyObject *t = PyTuple_New(static_cast<Py_ssize_t>(n));
  if (t == nullptr) return nullptr;
  std::uint64_t v = 0;
  size_t i = 0;
  for (size_t k = 0; k <= s.size(); k++) {
    if (k == s.size() || s[k] == ';') {
      PyObject *o = PyLong_FromUnsignedLongLong(v);
      if (o == nullptr) {
        Py_DECREF(t);
        return nullptr;
      }
      PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i++), o);
      v = 0;
    } else {
      v = v * 10 + static_cast<std::uint64_t>(s[k] - '0');
    }
  }
  return t;
}

// A match record of new references to its name and line numbers (both stolen, even on failure).
PyObject *make_match(std::uint64_t start, std::uint64_t end, PyObject *name, PyObject *lines) {
  if (name == nullptr || lines == nullptr) {
    Py_XDECREF(name);
    Py_XDECREF(lines);
    return nullptr;
  }
  PyObject *m = PyStructSequence_New(match_type);
  PyObject *s = PyLong_FromUnsignedLongLong(start), *e = PyLong_FromUnsignedLongLong(end);
  if (m == nullptr || s == nullptr || e == nullptr) {
    Py_XDECREF(m);
    Py_XDECREF(s);
    Py_XDECREF(e);
    Py_DECREF(name);
    Py_DECREF(lines);
    return nullptr;
  }
  PyStructSequence_SET_ITEM(m, 0, s);
  PyStructSequence_SET_ITEM(m, 1, e);
  PyStructSequence_SET_ITEM(m, 2, name);
  PyStructSequence_SET_ITEM(m, 3, lines);
  return m;
}

// The names and line-number tuples of one search's matches, made once for each text: a text
// names the same entities again and again, and an immutable object may be shared. At most
// `limit` of each are kept. Owns its references; used and destroyed with the GIL held.
class field_cache {
 public:
  static constexpr size_t limit = 1 << 16;
  field_cache() = default;
  field_cache(const field_cache &) = delete;
  field_cache &operator=(const field_cache &) = delete;
  ~field_cache() {
    for (auto &kv : fields_) {
      Py_DECREF(kv.second.first);
      Py_DECREF(kv.second.second);
    }
  }
  // New references to the name (bytes) and the line-number tuple of key, which is the name, a NUL
  // byte (which no name holds: it ends an entry) and the line numbers. false with a Python
  // exception set when one cannot be made.
  bool get(std::string_view key, size_t name_size, PyObject *&name, PyObject *&lines) {
    auto it = fields_.find(key);
    if (it != fields_.end()) {
      name = it->second.first;
      lines = it->second.second;
      Py_INCREF(name);
      Py_INCREF(lines);
      return true;
    }
    name = PyBytes_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(name_size));
    lines = name == nullptr ? nullptr : line_numbers(key.substr(name_size + 1));
    if (lines == nullptr) {
      Py_XDECREF(name);
      return false;
    }
    if (fields_.size() < limit) {
      Py_INCREF(name);
      Py_INCREF(lines);
      fields_.emplace(std::string(key), std::make_pair(name, lines));
    }
    return true;
  }

 private:
  struct hash {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
  };
  std::unordered_map<std::string, std::pair<PyObject *, PyObject *>, hash, std::equal_to<>> fields_;
};

// Matches collected by a search: positions and the offsets of name and numbers in one arena.
struct match_batch {
  struct record {
    std::uint64_t first, last;
    size_t name, name_size, lines, lines_size;
  };
  std::vector<record> records;
  std::string arena;
  void add(const kez::entity_match &e) {
    records.push_back({e.first, e.last, arena.size(), e.name.size(), arena.size() + e.name.size() + 1,
                       e.line_numbers.size()});
    arena.append(e.name);
    arena.push_back('\0');
    arena.append(e.line_numbers);
  }
  std::string_view name(const record &r) const { return std::string_view(arena).substr(r.name, r.name_size); }
  // The name, a NUL byte and the line numbers: the key of a field_cache.
  std::string_view fields(const record &r) const {
    return std::string_view(arena).substr(r.name, r.name_size + 1 + r.lines_size);
  }
  std::string_view lines(const record &r) const {
    return std::string_view(arena).substr(r.lines, r.lines_size);
  }
};

struct Marker {
  std::string bytes;  // the automaton file, from which every further marker of the pool is made
  std::string name;
  kez::marker_options options;
  pool<kez::marker> markers;

  // first: a marker of bytes with options, which opened: every later one opens too.
  Marker(std::string b, std::string n, kez::marker_options o, kez::marker first)
      : bytes(std::move(b)), name(std::move(n)), options(o), markers([this] {
          kez::result<kez::marker> m = kez::marker::from_bytes(bytes, name, options);
          return std::make_unique<kez::marker>(std::move(m.value()));
        }) {
    markers.put(std::make_unique<kez::marker>(std::move(first)));
  }
};

std::unique_ptr<Marker> open_marker(py::object source, bool utf8) {
  std::string bytes, name;
  kez::marker_options options;
  options.utf8 = utf8;
  std::optional<kez::marker> first;
  if (PyBytes_Check(source.ptr()) || PyByteArray_Check(source.ptr()) || PyMemoryView_Check(source.ptr())) {
    py::buffer_info b = py::buffer(source).request();
    bytes.assign(static_cast<const char *>(b.ptr), static_cast<size_t>(b.size * b.itemsize));
    name = "(memory)";
    kez::result<kez::marker> m = [&] {
      py::gil_scoped_release unlocked;
      return kez::marker::from_bytes(bytes, name, options);
    }();
    if (!m) raise(m.error());
    first.emplace(std::move(m.value()));
  } else {
    name = path_of(source);
    kez::result<kez::marker> m = [&] {
      py::gil_scoped_release unlocked;
      return kez::marker::open(name, options);
    }();
    if (!m) raise(m.error());
    first.emplace(std::move(m.value()));
    // The bytes that made it, for the markers of other threads.
    std::ifstream in(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open())
      raise(kez::error(kez::errc::cannot_read, name, "Cannot read dictionary file " + name));
  }
  return std::make_unique<Marker>(std::move(bytes), std::move(name), options, std::move(*first));
}

// The number of characters that decoding n bytes at p with surrogateescape makes.
std::uint64_t decoded_length(const unsigned char *p, std::uint64_t n) {
  py::object o = decode(std::string_view(reinterpret_cast<const char *>(p), n));
  return static_cast<std::uint64_t>(PyUnicode_GET_LENGTH(o.ptr()));
}

// m.mark(text): every match of a text in memory. For str, offsets count characters.
py::list mark(Marker &m, py::handle text_obj) {
  text t;
  text_arg(text_obj, t);
  match_batch found;
  {
    py::gil_scoped_release unlocked;
    auto k = m.markers.take();
    k->mark(t.bytes, [&found](const kez::entity_match &e) { found.add(e); });
  }
  py::list out(found.records.size());
  field_cache cache;
  PyObject *s = text_obj.ptr();
  const bool ascii = t.is_str && PyUnicode_IS_ASCII(s);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(t.bytes.data());
  std::uint64_t byte = 0, chars = 0;  // a byte offset and the characters before it
  for (size_t i = 0; i < found.records.size(); i++) {
    const match_batch::record &r = found.records[i];
    std::uint64_t start = r.first - 1, end = r.last;
    PyObject *name, *lines;
    if (!cache.get(found.fields(r), r.name_size, name, lines)) throw py::error_already_set();
    if (t.is_str) {  // the name is the str's own characters
      Py_DECREF(name);
      if (t.keep != nullptr) {
        // Surrogate escapes: a stray byte is one character, whatever its value, so the characters
        // are those that decoding makes. A match starts after an ASCII byte (or at 0) and is
        // followed by one (or the end), so decoding a piece between such places splits the text
        // as decoding the whole does.
        chars += decoded_length(b + byte, start - byte);
        byte = start;
        const std::uint64_t n = decoded_length(b + start, end - start);
        start = chars;
        end = chars + n;
      } else if (!ascii) {  // starts ascend: count the characters (bytes that begin one) up to each
        for (; byte < start; byte++) chars += (b[byte] & 0xC0) != 0x80;
        std::uint64_t n = 0;
        for (std::uint64_t k = start; k < end; k++) n += (b[k] & 0xC0) != 0x80;
        start = chars;
        end = chars + n;
      }
      name = PyUnicode_Substring(s, static_cast<Py_ssize_t>(start), static_cast<Py_ssize_t>(end));
    }
    PyObject *mm = make_match(start, end, name, lines);
    if (mm == nullptr) throw py::error_already_set();
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), mm);
  }
  return out;
}

// m.mark_file(path): a search of a file in a thread of its own, which hands its matches over in
// batches through a short queue, so that memory stays flat whatever the file's size and the
// search runs while Python reads the matches it has found.
struct file_search {
  static constexpr size_t batch_size = 4096, queue_size = 4;
  struct cancelled {};

  std::ifstream in;
  pool<kez::marker>::lease marker;
  std::string path;
  std::mutex m;
  std::condition_variable cv;
  std::deque<match_batch> ready;
  bool done = false, cancel = false, out_of_memory = false;
  kez::status status;
  std::thread worker;

  file_search(pool<kez::marker>::lease k, std::string p) : marker(std::move(k)), path(std::move(p)) {}

  void run() {
    match_batch batch;
    auto hand_over = [this](match_batch &b) {
      std::unique_lock<std::mutex> l(m);
      cv.wait(l, [this] { return ready.size() < queue_size || cancel; });
      if (cancel) throw cancelled{};
      ready.push_back(std::move(b));
      cv.notify_all();
    };
    try {
      status = marker->mark(
          in,
          [&](const kez::entity_match &e) {
            batch.add(e);
            if (batch.records.size() == batch_size) {
              hand_over(batch);
              batch = match_batch();
            }
          },
          path);
      if (!batch.records.empty()) hand_over(batch);
    } catch (const cancelled &) {
    } catch (const std::bad_alloc &) {
      out_of_memory = true;
    }
    std::lock_guard<std::mutex> l(m);
    done = true;
    cv.notify_all();
  }

  ~file_search() {
    {
      std::lock_guard<std::mutex> l(m);
      cancel = true;
      cv.notify_all();
    }
    if (worker.joinable()) worker.join();  // the worker never takes the GIL
  }
};

struct FileMatches {
  PyObject_HEAD PyObject *owner;  // the Marker, whose pool the search's marker goes back to
  file_search *search;
  match_batch *batch;  // the batch being read
  size_t next;         // its next record
  field_cache *cache;
};

PyTypeObject *file_matches_type;

void file_matches_dealloc(PyObject *o) {
  FileMatches *f = reinterpret_cast<FileMatches *>(o);
  delete f->search;
  delete f->batch;
  delete f->cache;
  Py_XDECREF(f->owner);
  PyObject_Free(o);
}

PyObject *file_matches_next(PyObject *o) {
  FileMatches *f = reinterpret_cast<FileMatches *>(o);
  if (f->search == nullptr) return nullptr;
  if (f->next == f->batch->records.size()) {
    file_search &s = *f->search;
    bool got = false;
    Py_BEGIN_ALLOW_THREADS {
      std::unique_lock<std::mutex> l(s.m);
      s.cv.wait(l, [&s] { return !s.ready.empty() || s.done; });
      if (!s.ready.empty()) {
        *f->batch = std::move(s.ready.front());
        s.ready.pop_front();
        s.cv.notify_all();
        got = true;
      }
    }
    Py_END_ALLOW_THREADS;
    f->next = 0;
    if (!got) {  // the search has ended: its error, if any, then the end
      const bool oom = s.out_of_memory;
      const kez::status st = s.status;
      delete f->search;
      f->search = nullptr;
      if (oom) return PyErr_NoMemory();
      if (!st) {
        try {
          raise(st.error());
        } catch (py::error_already_set &e) {
          e.restore();
        }
      }
      return nullptr;
    }
  }
  const match_batch::record &r = f->batch->records[f->next++];
  PyObject *name, *lines;
  if (!f->cache->get(f->batch->fields(r), r.name_size, name, lines)) return nullptr;
  return make_match(r.first - 1, r.last, name, lines);
}

PyType_Slot file_matches_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(file_matches_dealloc)},
    {Py_tp_iter, reinterpret_cast<void *>(self_iter)},
    {Py_tp_iternext, reinterpret_cast<void *>(file_matches_next)},
    {Py_tp_doc, const_cast<char *>("An iterator over the matches of a file, from kez.Marker.mark_file.")},
    {0, nullptr}};
PyType_Spec file_matches_spec = {"kez.FileMatches", sizeof(FileMatches), 0, Py_TPFLAGS_DEFAULT,
                                 file_matches_slots};

py::object mark_file(py::object self, py::object path_obj) {
  Marker &m = self.cast<Marker &>();
  std::string path = path_of(path_obj);
  auto search = std::make_unique<file_search>(m.markers.take(), path);
  search->in.open(path, std::ios::binary);
  if (!search->in.is_open())
    raise(kez::error(kez::errc::cannot_open, path, "Input file \"" + path + "\" cannot be opened"));
  FileMatches *f = PyObject_New(FileMatches, file_matches_type);
  if (f == nullptr) throw py::error_already_set();
  f->owner = self.inc_ref().ptr();
  f->batch = new match_batch();
  f->cache = new field_cache();
  f->next = 0;
  f->search = search.release();
  py::object it = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject *>(f));
  f->search->worker = std::thread([s = f->search] { s->run(); });
  return it;
}

// m.write_marks(path, out): tarn's result lines of a file, written to another, without a Python
// object per match.
std::uint64_t write_marks(Marker &m, py::object path_obj, py::object out_obj) {
  const std::string path = path_of(path_obj), out_path = path_of(out_obj);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    raise(kez::error(kez::errc::cannot_open, path, "Input file \"" + path + "\" cannot be opened"));
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out.is_open())
    raise(kez::error(kez::errc::cannot_open, out_path, "Output file \"" + out_path + "\" cannot be opened"));
  std::uint64_t count = 0;
  kez::status st;
  bool written = true;
  {
    py::gil_scoped_release unlocked;
    auto k = m.markers.take();
    std::string lines;
    char number[48];
    st = k->mark(
        in,
        [&](const kez::entity_match &e) {
          lines.append(e.line_numbers);
          char *p = number;
          *p++ = '\t';
          p = std::to_chars(p, number + sizeof number, e.first).ptr;
          *p++ = '\t';
          p = std::to_chars(p, number + sizeof number, e.last).ptr;
          *p++ = '\t';
          lines.append(number, static_cast<size_t>(p - number));
          lines.append(e.name);
          lines.push_back('\n');
          count++;
          if (lines.size() >= (1 << 20)) {
            out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
            lines.clear();
          }
        },
        path);
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out.close();
    written = !out.fail();
  }
  if (!st) raise(st.error());
  if (!written)
    raise(
        kez::error(kez::errc::write_failed, out_path, "Output file \"" + out_path + "\" cannot be written"));
  return count;
}

// kez.build(words, path, numbered, share_arcs): the sorted builder while the words come in byte
// order; at the first that does not, the unsorted builder, which takes the words so far over and
// goes on with the rest. Without arc sharing the unsorted builder's file does not depend on the
// order of its words, so it takes them from the sorted builder's automaton (the same language);
// with arc sharing it does, so the words so far are kept and given again in their order.
std::optional<kez::error> to_unsorted(std::unique_ptr<kez::builder> &b, const kez::build_options &options,
                                      std::vector<std::string> &kept) {
  auto u = std::make_unique<kez::unsorted_builder>(options);
  if (options.share_arcs) {
    for (const std::string &w : kept) (void)u->add(w);
    kept = std::vector<std::string>();
  } else {
    kez::result<std::string> so_far = b->bytes();
    if (!so_far) return so_far.error();
    kez::result<kez::dictionary> d = kez::dictionary::from_bytes(so_far.value());
    if (!d) return d.error();
    d->for_each_word([&u](std::string_view w) { (void)u->add(w); });
  }
  b = std::move(u);
  return std::nullopt;
}

py::object build(py::iterable words, py::object path, bool numbered, bool share_arcs, bool utf8) {
  kez::build_options options;
  options.word_counts = numbered;
  options.share_arcs = share_arcs;
  const std::string target = path.is_none() ? "" : path_of(path);
  std::unique_ptr<kez::builder> b = std::make_unique<kez::sorted_builder>(options);
  bool sorted = true;
  std::vector<std::string> batch;  // words copied from Python, added without the GIL
  std::vector<std::string> kept;   // the words the sorted builder took, with arc sharing
  std::optional<kez::error> failed;
  auto add_batch = [&] {
    py::gil_scoped_release unlocked;
    for (std::string &w : batch) {
      if (b->add(w)) {
        if (sorted && share_arcs) kept.push_back(std::move(w));
        continue;
      }
      if (!sorted) continue;  // a sorted builder refuses a word only for its order
      if ((failed = to_unsorted(b, options, kept))) break;
      sorted = false;
      (void)b->add(w);
    }
    batch.clear();
  };
  for (py::handle item : words) {
    text t;
    text_arg(item, t);
    batch.emplace_back(t.bytes);
    if (batch.size() == 4096) add_batch();
    if (failed) raise(*failed);
  }
  add_batch();
  if (failed) raise(*failed);
  if (target.empty()) {
    kez::result<std::string> bytes = [&] {
      py::gil_scoped_release unlocked;
      return b->bytes();
    }();
    if (!bytes) raise(bytes.error());
    kez::result<kez::dictionary> d = kez::dictionary::from_bytes(bytes.value());
    if (!d) raise(d.error());
    return py::cast(std::make_unique<Dictionary>(std::move(d.value()), "(memory)",
                                                 utf8 ? kez::alphabet::unicode() : kez::alphabet()));
  }
  kez::status st = [&] {
    py::gil_scoped_release unlocked;
    return b->write(target);
  }();
  if (!st) raise(st.error());
  return py::none();
}

PyTypeObject *make_type(PyType_Spec &shape) {
  PyObject *t = PyType_FromSpec(&shape);
  if (t == nullptr) throw py::error_already_set();
  return reinterpret_cast<PyTypeObject *>(t);
}

}  // namespace

PYBIND11_MODULE(_kez, m) {
  m.doc() = "kez: compact lexicons (minimal acyclic automata) for Python.";
  m.attr("__version__") = KEZ_VERSION_STRING;

  // The exceptions are Python classes: their text is the library's message alone, which already
  // names the file, and filename holds the file.
  py::dict scope;
  py::exec(R"(
class Error(Exception):
    """A fault of a kez file or call. str() is the message; filename names the file."""
    def __init__(self, message, filename=None):
        super().__init__(message)
        self.filename = filename
    def __str__(self):
        return self.args[0]

class FileError(Error, OSError):
    """A file that cannot be opened, read or written."""

class FormatError(Error, ValueError):
    """A file that is no automaton file, is damaged, or that the call refuses."""
)",
           py::globals(), scope);
  for (const char *name : {"Error", "FileError", "FormatError"}) {
    py::object type = scope[name];
    type.attr("__module__") = "kez";
    m.attr(name) = type;
  }
  error_type = scope["Error"].ptr();
  file_error = scope["FileError"].ptr();
  format_error = scope["FormatError"].ptr();
  Py_INCREF(error_type);
  Py_INCREF(file_error);
  Py_INCREF(format_error);

  words_type = make_type(words_spec);
  file_matches_type = make_type(file_matches_spec);
  match_type = PyStructSequence_NewType(&match_desc);
  if (match_type == nullptr) throw py::error_already_set();
  m.attr("Match") = py::handle(reinterpret_cast<PyObject *>(match_type));
  m.attr("WordIterator") = py::handle(reinterpret_cast<PyObject *>(words_type));
  m.attr("FileMatches") = py::handle(reinterpret_cast<PyObject *>(file_matches_type));

  py::class_<Dictionary> dict(m, "Dictionary", R"(An automaton file opened as a dictionary.

Dictionary(source, language=None, *, utf8=False): source is a path (str or os.PathLike) or the
bytes of a whole file. Opening checks every arc; a file that cannot be read raises kez.FileError,
one that is no automaton or is damaged kez.FormatError, each naming the file. language names a
language file (word characters and case pairs) for the calls that try a capitalised word lowered.

utf8=True is the programs' -u: words, the dictionary and the files that the calls read (the
language file, character classes, accent files) are UTF-8, and a letter is a character.
suggest, analyse, guess and accents then edit, cut and compare characters, never splitting one,
and try a capitalised word and a word in capitals throughout in lower case too, by Unicode's
simple case mappings (or the language file's pairs, read as UTF-8 characters). A byte that
begins no valid character is a letter of its own.

A Dictionary is immutable and may be shared between threads; long calls release the GIL.)");
  dict.def(py::init(&open_dictionary), py::arg("source"), py::arg("language") = py::none(), py::kw_only(),
           py::arg("utf8") = false)
      .def_property_readonly(
          "utf8", [](const Dictionary &d) { return d.letters.utf8(); },
          "Whether the dictionary was opened in the UTF-8 mode (utf8=True): letters are characters.")
      .def_property_readonly(
          "name", [](const Dictionary &d) { return decode(d.name); },
          "The path the dictionary was opened from, or '(memory)'.")
      .def_property_readonly(
          "numbered", [](const Dictionary &d) { return d.d.has_word_counts(); },
          "Whether the file carries word counts (built numbered): what number() and "
          "word() need.")
      .def("__len__", &Dictionary::size, "The number of words.")
      .def(
          "number",
          [](Dictionary &d, py::handle word) {
            text t;
            text_arg(word, t);
            if (!d.d.has_word_counts())
              raise_format(d.name, d.name + ": the dictionary has no word counts (build it numbered)");
            std::optional<std::uint64_t> n = d.d.number_of(t.bytes);
            if (!n) throw py::key_error(py::repr(word).cast<std::string>());
            return *n;
          },
          py::arg("word"),
          "The number of word: how many words come before it (0 for the first), as kez_hash -N "
          "prints it. KeyError when it is not a word.")
      .def(
          "word",
          [](Dictionary &d, long long n) {
            if (!d.d.has_word_counts())
              raise_format(d.name, d.name + ": the dictionary has no word counts (build it numbered)");
            std::string w;
            if (n < 0 || !d.d.word_at(static_cast<std::uint64_t>(n), w))
              throw py::index_error("no word with number " + std::to_string(n));
            return decode(w);
          },
          py::arg("n"), "The word with number n (a str), as kez_hash -W prints it. IndexError when none.")
      .def(
          "complete",
          [](py::object self, py::handle prefix) {
            text t;
            text_arg(prefix, t);
            return words_below(self, t.bytes, t.is_str);
          },
          py::arg("prefix"),
          "An iterator over the words that begin with prefix (prefix itself first when it is a word), "
          "in the order of the file; str or bytes as prefix is.")
      .def(
          "__iter__", [](py::object self) { return words_below(self, "", true); },
          "Every word (str), in the order of the word numbers.")
      .def("suggest", &suggest, py::arg("word"), py::arg("distance") = 1, py::arg("classes") = py::none(),
           "The words within distance (0-3) edit operations of word, and its splits into two words, "
           "ranked as kez_spell ranks them; word itself is listed when it is a word. classes names a "
           "character class file. In the UTF-8 mode as kez_spell -u: the edits count characters, and "
           "among candidates of equal cost those that differ from word only in accents come first.")
      .def("analyse", &analyse, py::arg("word"), py::kw_only(), py::arg("coded_prefixes") = false,
           py::arg("coded_infixes") = false, py::arg("no_base_forms") = false,
           py::arg("ignore_filler") = false,
           "The analyses of word (base form and tags) as kez_morph prints them; the options are its "
           "-P, -I, -A and -F. In the UTF-8 mode as kez_morph -u: the codes count characters.")
      .def("guess", &guess, py::arg("word"), py::kw_only(), py::arg("lexemes") = true,
           py::arg("prefixes") = false, py::arg("infixes") = false, py::arg("mmorph") = false,
           "The guesses for word from this a tergo index, as kez_guess prints them; lexemes=False, "
           "prefixes, infixes and mmorph are its -A, -P, -I and -m. In the UTF-8 mode as kez_guess "
           "-u: the codes and the cuts of mmorph descriptions count characters.")
      .def("accents", &accents, py::arg("word"), py::arg("accent_file"),
           "The words that read as word once their accented letters are made plain by accent_file, "
           "as kez_accent prints them. In the UTF-8 mode as kez_accent -u: the accent file lists "
           "UTF-8 characters (a line \"e éèêë\").")
      .def("__repr__", [](const Dictionary &d) { return "<kez.Dictionary " + d.name + ">"; });
  reinterpret_cast<PyTypeObject *>(dict.ptr())->tp_as_sequence->sq_contains = dictionary_contains;

  m.def("build", &build, py::arg("words"), py::arg("path") = py::none(), py::arg("numbered") = false,
        py::arg("share_arcs") = false, py::kw_only(), py::arg("utf8") = false,
        "Builds the minimal automaton of words (an iterable of str or bytes), as kez_build does from "
        "words in byte order and kez_ubuild from words in any order; numbered is -N (word counts, for "
        "number() and word()), share_arcs -O. Writes the file at path, or returns a Dictionary when "
        "path is None, in the UTF-8 mode when utf8 is set (see Dictionary).");

  py::class_<Marker>(m, "Marker", R"(An entity automaton (entries name|line numbers), as tarn uses it.

Marker(source, *, utf8=False): a path or the bytes of a whole file. mark(text) returns the
matches of a text in memory; mark_file(path) iterates over those of a file of any size. utf8=True
is tarn's -u: an attempt also starts after a tab and after Unicode's spaces and opening
punctuation, and a name also ends before Unicode's spaces and punctuation ("«Paris»"); offsets
stay byte offsets for bytes and files. A Marker may be shared between threads; each search
releases the GIL.)")
      .def(py::init(&open_marker), py::arg("source"), py::kw_only(), py::arg("utf8") = false)
      .def_property_readonly("name", [](const Marker &k) { return decode(k.name); })
      .def_property_readonly(
          "utf8", [](const Marker &k) { return k.options.utf8; },
          "Whether the text is read as UTF-8 (utf8=True).")
      .def("mark", &mark, py::arg("text"),
           "A list of kez.Match: at each word start, the longest entity name that ends at a word "
           "boundary. For str, start and end are character offsets (text[start:end] is the name); "
           "for bytes, byte offsets.")
      .def("mark_file", &mark_file, py::arg("path"),
           "An iterator over the kez.Match of a file, found in the background as it is read; byte "
           "offsets, so start + 1 and end are the positions tarn prints. Memory stays flat.")
      .def("write_marks", &write_marks, py::arg("path"), py::arg("out"),
           "Marks the file at path and writes tarn's result lines (what tarn -p prints for it) to "
           "the file out, without a Python object per match. Returns the number of matches.")
      .def(py::pickle(
          [](const Marker &k) -> py::object { return py::make_tuple(py::bytes(k.bytes), k.options.utf8); },
          [](py::object state) {  // the bytes alone: a marker pickled before utf8
            if (PyBytes_Check(state.ptr())) return open_marker(state, false);
            py::tuple t = state.cast<py::tuple>();
            if (t.size() != 2) throw py::value_error("not the state of a kez.Marker");
            return open_marker(t[0], t[1].cast<bool>());
          }))
      .def("__repr__", [](const Marker &k) { return "<kez.Marker " + k.name + ">"; });
}
