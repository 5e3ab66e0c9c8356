// output_file.cc - replacement of an automaton file through a temporary file and a rename.
#include "builder/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace kez::detail {

namespace {

// Writes all n bytes of s to fd; false when a write fails.
bool write_all(int fd, const char *s, size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, s, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s += put;
    n -= size_t(put);
  }
  return true;
}

// The permission bits a file created with mode 0666 gets under the current umask.
mode_t created_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

output_file::fd_buf::int_type output_file::fd_buf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char byte = traits_type::to_char_type(c);
  return write_all(fd, &byte, 1) ? c : traits_type::eof();
}

std::streamsize output_file::fd_buf::xsputn(const char *s, std::streamsize n) {
  return write_all(fd, s, size_t(n)) ? n : 0;
}

output_file::~output_file() {
  if (!temp.empty()) discard();
}

bool output_file::open(const char *name) {
  struct stat old;
  bool exists = lstat(name, &old) == 0;
  if ((exists && !S_ISREG(old.st_mode)) || (!exists && errno != ENOENT)) {
    direct = true;  // a device, a pipe, a link, or a name the system refuses: as it stands
  } else {
    target = name;
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::vector<char> path(folder.begin(), folder.end());
    const char pattern[] = ".kez-XXXXXX";
    path.insert(path.end(), pattern, pattern + sizeof pattern);  // with its NUL
    fd = mkstemp(path.data());
    if (fd < 0) {
      // A folder that admits no new file may still hold a file that can be written: in place.
      if (!exists || (errno != EACCES && errno != EPERM)) return false;
      direct = true;
    } else {
      temp = path.data();
      if (exists) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
          // Only the owner or root may give the file away; the new file stays the writer's own.
        }
        fchmod(fd, old.st_mode & 0777);
      } else {
        fchmod(fd, created_mode());
      }
      buf.fd = fd;
    }
  }
  if (direct) {
    file.open(name, std::ios::binary | std::ios::trunc);
    return bool(file);
  }
  return true;
}

bool output_file::commit() {
  if (direct) {
    file.close();
    return bool(file);
  }
  bool ok = bool(to_fd.flush()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  fd = -1;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) {
    temp.clear();
    // The rename itself reaches the disk with the folder; where a folder cannot be synced the
    // file is in place all the same.
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return true;
  }
  discard();
  return false;
}

void output_file::discard() {
  if (fd >= 0) close(fd);
  fd = -1;
  unlink(temp.c_str());
  temp.clear();
}

}  // namespace kez::detail
