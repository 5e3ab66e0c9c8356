// standard_options.h - --help and --version, which every program answers when either is its first
// argument. --help writes the program's usage text (the one a command-line error writes to
// standard error) on standard output and ends with exit code 0; --version writes one line, the
// program's name and the toolkit's version, and ends with 0. Any other first argument leaves the
// command line to the program's own scan, so without these two nothing changes.
// Header-only: the programs that link none of the core (kez_dump, uescape) use it too.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

// KEZ_TOOLKIT_VERSION comes from the build (the project version), as kez/version.h, which names
// the library's namespace kez and so cannot stand beside the programs' class kez.

// Answers argv[1] when it is --help or --version. usage() writes the usage text to standard error
// (through std::cerr or stdio alike); for --help standard error is pointed at standard output while
// it runs. Returns the exit code: 0, or write_failure after "Cannot write to standard output" on
// standard error when standard output could not be written; -1 when argv[1] is neither option.
template <class F>
int standard_option(int argc, char **argv, const char *program, F &&usage, int write_failure = 3) {
  if (argc < 2) return -1;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << program << " (kez) " << KEZ_TOOLKIT_VERSION << '\n';
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::cout.flush();
    std::fflush(stdout);
    int saved_err = dup(2);
    if (saved_err >= 0) dup2(1, 2);
    usage();
    std::cerr.flush();
    bool written = std::cerr.good() && std::fflush(stderr) == 0 && !std::ferror(stderr);
    std::cerr.clear();
    std::clearerr(stderr);
    if (saved_err >= 0) {
      dup2(saved_err, 2);
      close(saved_err);
    }
    if (!written) std::cout.setstate(std::ios::badbit);  // the text went through standard error
  } else {
    return -1;
  }
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::cerr << "Cannot write to standard output\n";
  return write_failure;
}
