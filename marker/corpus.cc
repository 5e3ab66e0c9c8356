// corpus.cc - the inputs of a run marked in turn on one thread, or in blocks on several: a reader
// (the calling thread) cuts each input into blocks at line feeds, the markers take the blocks in
// turn, and a writer writes their lines in the order of the blocks. The blocks pass through a ring
// of two slots per thread, so the reader waits for the writer when it is that far ahead.
#include "marker/corpus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "marker/result_lines.h"
#include "marker/scanner.h"

namespace {

// Result lines written out in pieces of about this size.
const size_t flush_bytes = 1 << 20;
// The bytes of a page of memory and of the page cache (at least).
const size_t page = 4096;

// Thrown out of a visitor when the result lines cannot be written: it ends the search.
struct write_failure {};

std::string what_of(const corpus_input &input) {
  return input.path.empty() ? std::string("Standard input") : "Input file \"" + input.path + "\"";
}

std::string cannot_open(const corpus_input &input) {
  return "TARN ERROR: Intput file \"" + input.path +
         "\" cannot be opened\nTARN ERROR: Nothing on input stream\n";
}

std::string cannot_read(const corpus_input &input) {
  return "TARN ERROR: " + what_of(input) + " cannot be read\n";
}

// The input's file opened for reading (standard input when it has no path), closed when it goes.
class input_file {
 public:
  explicit input_file(const corpus_input &input)
      : named(!input.path.empty()), fd(named ? ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC) : 0) {
    if (!named) widen_pipe();
  }
  ~input_file() {
    if (named && fd >= 0) ::close(fd);  // the file may have come as descriptor 0
  }
  input_file(const input_file &) = delete;
  input_file &operator=(const input_file &) = delete;
  bool is_open() const { return fd >= 0; }
  int descriptor() const { return fd; }
  // The size of a named regular file, which can be read at any offset; false for standard input and
  // for anything else.
  bool regular_size(std::uint64_t &size) const {
    struct stat st;
    if (!named || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
  }

 private:
  bool named;  // a file of the command line, not standard input
  int fd;      // -1 when the file cannot be opened
  // A pipe on standard input gets a buffer of a block: the writer before it can run that far
  // ahead, and each read takes more at once. A refusal changes nothing.
  void widen_pipe() const {
#if defined(F_SETPIPE_SZ)
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
  }
};

// Reads up to n bytes at the offset at of fd into to, until they are there, the file ends or a read
// fails (bad is then set); how many came.
size_t read_at(int fd, char *to, size_t n, std::uint64_t at, bool &bad) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(at + got));
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      bad = true;
      break;
    }
  }
  return got;
}

// Writes the lines to out and empties them; false when the write failed.
bool drain(line_buffer &lines, std::ostream &out) {
  lines.write(out);
  lines.clear();
  return static_cast<bool>(out);
}

// Writes message to standard error after everything written to out before it; false when out
// failed.
bool say(std::ostream &out, const std::string &message) {
  out.flush();
  std::cerr << message << std::flush;
  return static_cast<bool>(out);
}

// The visitor of a search whose result lines are not written.
struct drop {
  void operator()(const kez::entity_match &) const {}
};

// One input after another on the calling thread, with the marker's own blocks.
corpus_end mark_in_turn(kez::marker &m, const std::vector<corpus_input> &inputs,
                        const corpus_options &options, std::ostream &out) {
  line_buffer lines;
  bool failed = false;
  try {
    for (const corpus_input &input : inputs) {
      auto visit = [&](const kez::entity_match &e) {
        lines.add_padded(input.prefix, e.line_numbers, e.first, e.last, e.name);
        if (lines.size() >= flush_bytes && !drain(lines, out)) throw write_failure();
      };
      input_file file(input);
      if (!file.is_open()) {
        if (!drain(lines, out) || !say(out, cannot_open(input))) return corpus_end::write_failed;
        failed = true;
        continue;
      }
      const int fd = file.descriptor();
      kez::status s =
          options.print ? m.mark_fd(fd, visit, what_of(input)) : m.mark_fd(fd, drop(), what_of(input));
      if (!s) {
        if (!drain(lines, out) || !say(out, "TARN ERROR: " + s.error().message() + "\n"))
          return corpus_end::write_failed;
        failed = true;
      }
    }
  } catch (const write_failure &) {
    return corpus_end::write_failed;
  } catch (const std::bad_alloc &) {
    drain(lines, out);  // the lines found before are kept
    out.flush();
    return corpus_end::out_of_memory;
  }
  if (!drain(lines, out) || !out.flush()) return corpus_end::write_failed;
  return failed ? corpus_end::input_failed : corpus_end::searched;
}

// The run on several threads. Block k lies in slot k % slots.size(), which it takes when free
// (the reader), marks when filled (a marker), and writes when marked (the writer), in that order.
// A regular file is not read by the reader: it hands over its regions of block_bytes each, and the
// marker of a region reads the lines that begin in it, on its own thread. Other inputs (standard
// input, pipes) the reader reads and cuts into blocks.
class block_run {
 public:
  block_run(const kez::marker &m, const std::vector<corpus_input> &inputs, const corpus_options &options,
            std::ostream &out)
      : first(m), inputs(inputs), options(options), out(out), slots(2 * size_t{options.threads}) {
    for (slot &s : slots) s.lines.use_pool(&line_chunks);
  }

  corpus_end run() {
    std::vector<std::thread> threads;
    try {
      threads.emplace_back([this] { write_all(); });
      for (unsigned t = 0; t < options.threads; t++) threads.emplace_back([this] { mark_all(); });
      read_all();
    } catch (const std::bad_alloc &) {
      stop(corpus_end::out_of_memory);
    } catch (const std::system_error &) {  // a thread could not be started: the machine is out of them
      stop(corpus_end::out_of_memory);
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      reading_done = true;
    }
    work_ready.notify_all();
    block_done.notify_all();
    for (std::thread &t : threads) t.join();
    if (end == corpus_end::searched && !out.flush()) end = corpus_end::write_failed;
    if (end == corpus_end::searched && failed) end = corpus_end::input_failed;
    return end;
  }

 private:
  enum class phase { free, filled, marked };
  struct slot {
    phase at = phase::free;
    size_t input = 0;              // index of the input the block belongs to
    std::uint64_t base = 0;        // bytes of that input before the block
    std::unique_ptr<char[]> text;  // the block, text[from, size) of capacity bytes
    size_t capacity = 0, from = 0, size = 0;
    std::shared_ptr<const input_file> file;  // a regular file whose region the marker reads, or null
    std::uint64_t region = 0;                // that region's index
    bool last_region = false;                // the file's last: read on to its end
    line_buffer lines;                       // its result lines, each after the input's prefix
    std::string message;                     // written to standard error after the lines: the input failed
  };

  const kez::marker &first;  // the loaded automaton; each thread marks with a sibling of it
  const std::vector<corpus_input> &inputs;
  const corpus_options &options;
  std::ostream &out;
  chunk_pool line_chunks;  // the chunks of the slots' lines (before slots: they give them back)
  std::vector<slot> slots;

  std::mutex lock;  // guards what follows, and the phase of every slot
  std::condition_variable work_ready, block_done, slot_free;
  std::uint64_t filled = 0;   // blocks handed over by the reader
  std::uint64_t taken = 0;    // blocks taken by the markers
  bool reading_done = false;  // no block follows the filled ones
  bool stopping = false;      // the run ends early (end says why)
  corpus_end end = corpus_end::searched;
  bool failed = false;  // an input failed (set by the writer)

  void stop(corpus_end why) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (stopping) return;
      stopping = true;
      end = why;
    }
    work_ready.notify_all();
    block_done.notify_all();
    slot_free.notify_all();
  }

  // The slot of block k once it is free; null when the run stops.
  slot *take(std::uint64_t k) {
    std::unique_lock<std::mutex> hold(lock);
    slot &s = slots[k % slots.size()];
    slot_free.wait(hold, [&] { return stopping || s.at == phase::free; });
    return stopping ? nullptr : &s;
  }

  void hand_over(slot &s) {
    {
      std::lock_guard<std::mutex> hold(lock);
      s.at = phase::filled;
      filled++;
    }
    work_ready.notify_one();
  }

  static void reserve(slot &s, size_t need) {
    if (s.capacity >= need) return;
    s.text = std::unique_ptr<char[]>(new char[need]);
    s.capacity = need;
  }

  // Reads every input into blocks that end at a line feed or at the end of the input, or hands
  // over the regions of a regular file.
  void read_all() {
    std::uint64_t k = 0;
    std::string carry;  // the bytes after the last line feed of the block before, from the same input
    for (size_t i = 0; i < inputs.size(); i++) {
      const corpus_input &input = inputs[i];
      auto file = std::make_shared<const input_file>(input);
      if (!file->is_open()) {
        slot *s = take(k);
        if (!s) return;
        s->input = i;
        s->base = 0;
        s->from = s->size = 0;
        s->message = cannot_open(input);
        hand_over(*s);
        k++;
        continue;
      }
      std::uint64_t file_size;
      if (file->regular_size(file_size)) {
        const std::uint64_t regions =
            std::max<std::uint64_t>(1, (file_size + options.block_bytes - 1) / options.block_bytes);
        for (std::uint64_t r = 0; r < regions; r++) {
          slot *s = take(k);
          if (!s) return;
          s->input = i;
          s->file = file;
          s->region = r;
          s->last_region = r + 1 == regions;
          hand_over(*s);
          k++;
        }
        continue;
      }
      kez::fd_source in(file->descriptor());
      carry.clear();
      std::uint64_t base = 0;
      for (bool at_end = false; !at_end;) {
        slot *s = take(k);
        if (!s) return;
        reserve(*s, std::max(options.block_bytes, 2 * carry.size()));
        std::memcpy(s->text.get(), carry.data(), carry.size());
        s->size = carry.size();
        carry.clear();
        for (;;) {
          if (s->size == s->capacity) grow(*s);  // a line longer than the block
          s->size +=
              in.read(reinterpret_cast<unsigned char *>(s->text.get()) + s->size, s->capacity - s->size);
          if (s->size < s->capacity) {  // the input ended, or a read failed
            at_end = true;
            break;
          }
          std::string_view got(s->text.get(), s->size);
          size_t lf = got.rfind('\n');
          if (lf != std::string_view::npos) {
            carry.assign(got.substr(lf + 1));
            s->size = lf + 1;
            break;
          }
        }
        s->input = i;
        s->base = base;
        s->from = 0;
        base += s->size;
        s->message = at_end && in.failed() ? cannot_read(input) : std::string();
        hand_over(*s);
        k++;
      }
    }
  }

  // Reads the lines of the region of s that begin in it into s: from the first line start at or
  // after the region's first byte (none when a line runs across the whole region) to the end of
  // the line that holds its last byte, or for the last region to the end of the file. After a read
  // that fails, the bytes that came before it and the message.
  void read_region(slot &s) {
    const int fd = s.file->descriptor();
    const std::uint64_t lo = s.region * options.block_bytes;
    const std::uint64_t at = lo == 0 ? 0 : lo - 1;  // the byte before the region tells a line start
    const size_t want = static_cast<size_t>(lo + options.block_bytes - at);
    // The bytes go where their offset in a page is that in the file: copies between buffers of
    // different alignment run at a fraction of the speed on some machines (a third here).
    reserve(s, want + page);
    const size_t pad = static_cast<size_t>((at - reinterpret_cast<std::uintptr_t>(s.text.get())) % page);
    bool bad = false;
    size_t end = pad + read_at(fd, s.text.get() + pad, want, at, bad);  // s.text[pad, end) has come
    size_t from = pad;
    if (lo != 0) {
      const void *lf = std::memchr(s.text.get() + pad, '\n', end - pad);
      from = lf ? static_cast<size_t>(static_cast<const char *>(lf) - s.text.get()) + 1 : end;
    }
    // The rest of the last line, and of the file after the last region.
    bool more = end == pad + want && !bad && from < end && (s.last_region || s.text[end - 1] != '\n');
    while (more) {
      if (end == s.capacity) grow(s);
      const size_t n = read_at(fd, s.text.get() + end, s.capacity - end, at + (end - pad), bad);
      const void *lf = s.last_region ? nullptr : std::memchr(s.text.get() + end, '\n', n);
      if (lf) {
        end = static_cast<size_t>(static_cast<const char *>(lf) - s.text.get()) + 1;
        break;
      }
      end += n;
      more = n != 0 && !bad;
    }
    s.base = at + (from - pad);
    s.from = from;
    s.size = end;
    s.message = bad ? cannot_read(inputs[s.input]) : std::string();
  }

  // Doubles the room of s, keeping its bytes.
  static void grow(slot &s) {
    std::unique_ptr<char[]> more(new char[2 * s.capacity]);
    std::memcpy(more.get(), s.text.get(), s.capacity);
    s.text = std::move(more);
    s.capacity *= 2;
  }

  // Marks blocks as they are handed over, with a marker of its own.
  void mark_all() {
    try {
      kez::marker mine = first.sibling();
      for (;;) {
        std::uint64_t k;
        {
          std::unique_lock<std::mutex> hold(lock);
          work_ready.wait(hold, [&] { return stopping || taken < filled || reading_done; });
          if (stopping || taken == filled) return;
          k = taken++;
        }
        slot &s = slots[k % slots.size()];
        s.lines.clear();
        if (s.file) {
          read_region(s);
          s.file.reset();  // the last region's marker closes the file
        }
        std::string_view text(s.text.get() + s.from, s.size - s.from);
        if (options.print) {
          const std::string &prefix = inputs[s.input].prefix;
          mine.mark(text, [&](const kez::entity_match &e) {
            s.lines.add_padded(prefix, e.line_numbers, s.base + e.first, s.base + e.last, e.name);
          });
        } else {
          mine.mark(text, drop());
        }
        {
          std::lock_guard<std::mutex> hold(lock);
          s.at = phase::marked;
        }
        block_done.notify_one();
      }
    } catch (const std::bad_alloc &) {
      stop(corpus_end::out_of_memory);
    }
  }

  // Writes the lines of the blocks in their order, then the message of a block whose input failed.
  // The blocks of that input after it are dropped, as if its reading had ended there.
  void write_all() {
    size_t dropped = inputs.size();  // the input whose reading failed; none
    for (std::uint64_t k = 0;; k++) {
      slot &s = slots[k % slots.size()];
      {
        std::unique_lock<std::mutex> hold(lock);
        block_done.wait(hold,
                        [&] { return stopping || s.at == phase::marked || (reading_done && k == filled); });
        if (stopping || s.at != phase::marked) return;
      }
      if (s.input != dropped) {
        if (!drain(s.lines, out)) return stop(corpus_end::write_failed);
        if (!s.message.empty()) {
          if (!say(out, s.message)) return stop(corpus_end::write_failed);
          failed = true;
          dropped = s.input;
        }
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        s.at = phase::free;
      }
      slot_free.notify_one();
    }
  }
};

}  // namespace

corpus_end mark_corpus(kez::marker &m, const std::vector<corpus_input> &inputs, const corpus_options &options,
                       std::ostream &out) {
  if (options.threads <= 1) return mark_in_turn(m, inputs, options, out);
  return block_run(m, inputs, options, out).run();
}
