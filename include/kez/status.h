// kez/status.h - how the library reports a fault: as a value that names the fault and the file.
// The library never writes to a standard stream and never ends the process; a failed allocation
// reaches the caller as std::bad_alloc. The programs turn these values into their messages and exit
// codes: error::message holds the whole text a program prints for the fault, without the newline.
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace kez {

// What went wrong, as a caller may want to branch on it.
enum class errc {
  cannot_open,    // the file could not be opened
  cannot_read,    // the file (or stream) could not be read to its end
  bad_format,     // not an automaton file, or one whose header or body is damaged
  not_supported,  // a valid file of a version or kind this call does not read
  invalid_input,  // input the call refuses: an unsorted word list, a bad option value, ...
  out_of_range,   // a number or size beyond what the call or the file format can hold
  write_failed,   // the result could not be written
};

class error {
 public:
  error(errc code, std::string file, std::string message)
      : code_(code), file_(std::move(file)), message_(std::move(message)) {}
  errc code() const { return code_; }
  // The file concerned ("" when none, "standard input" for it).
  const std::string &file() const { return file_; }
  // The whole message, naming the file, without a trailing newline.
  const std::string &message() const { return message_; }

 private:
  errc code_;
  std::string file_;
  std::string message_;
};

// A value or the error that prevented it. REQUIRES: value() only when ok(), error() only when !ok().
template <class T>
class result {
 public:
  result(T value) : v_(std::move(value)) {}
  result(kez::error e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T &value() & { return std::get<0>(v_); }
  const T &value() const & { return std::get<0>(v_); }
  T &&value() && { return std::get<0>(std::move(v_)); }
  T *operator->() { return &std::get<0>(v_); }
  const T *operator->() const { return &std::get<0>(v_); }
  T &operator*() & { return value(); }
  const T &operator*() const & { return value(); }
  const kez::error &error() const { return std::get<1>(v_); }

 private:
  std::variant<T, kez::error> v_;
};

// Success or the error that prevented it. REQUIRES: error() only when !ok().
class status {
 public:
  status() = default;
  status(kez::error e) : e_(std::move(e)), failed_(true) {}
  static status success() { return status(); }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const kez::error &error() const { return e_; }

 private:
  kez::error e_{errc::cannot_read, "", ""};
  bool failed_ = false;
};

}  // namespace kez
