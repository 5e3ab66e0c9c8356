// output_file.h - the file a builder writes its automaton to (-o).
// A regular file, or a name not yet taken, is replaced whole or not at all: the automaton goes to a
// fresh temporary file in the same folder, which is flushed to disk and renamed over the name only
// once it is complete. A program that opens the name at any moment reads the old automaton or the
// new one, and a write that fails (a full disk, a file-size limit) leaves the old one as it was.
// Anything else under the name (a device such as /dev/full or /dev/stdout, a pipe, a symbolic
// link) is opened and written directly, as an ordinary output stream.
// The fact not to forget: nothing reaches the name before commit() has returned true. The temporary
// file is removed when the object is destroyed without a commit; a program that may end without
// destructors (a signal, a memory handler that exits) removes temporary() itself.
#pragma once
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

namespace kez::detail {

class output_file {
 public:
  output_file() : direct(false), fd(-1), to_fd(&buf) {}
  // Removes the temporary file when commit() has not succeeded.
  ~output_file();
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;

  // Opens name for writing. A replaced file's mode (and, where allowed, its owner and group) pass
  // to the new one; a new file gets the mode a created file gets under the umask. Where the
  // folder admits no new file but the file itself may be written, it is written in place. False
  // when the output cannot be created.
  bool open(const char *name);
  // The stream to write the automaton to; valid after open() has returned true.
  std::ostream &stream() { return direct ? static_cast<std::ostream &>(file) : to_fd; }
  // Ends the output: flushes it and, for a replacement, syncs the temporary file to disk and
  // renames it over the name. True when every step succeeded; otherwise the temporary file is
  // removed and the name still holds what it held before.
  bool commit();
  // The temporary file's path while one exists (after open(), before commit()); "" otherwise.
  const std::string &temporary() const { return temp; }

 private:
  // Unbuffered writes to a file descriptor (the builder's writer hands over large blocks).
  class fd_buf : public std::streambuf {
   public:
    int fd = -1;  // not owned

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
  };

  void discard();  // closes and removes the temporary file

  bool direct;         // true: the name is written in place through file
  std::ofstream file;  // the direct output
  std::string target;  // the name to replace
  std::string temp;    // the temporary file's path; empty when there is none
  int fd;              // the temporary file, open for writing; -1 when closed
  fd_buf buf;          // writes to fd
  std::ostream to_fd;  // the stream over buf
};

}  // namespace kez::detail
