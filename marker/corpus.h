// corpus.h - tarn's inputs marked one after another and their result lines written as the search
// goes, in large pieces: peak memory does not grow with the input. With one thread the inputs are
// marked on the calling thread; with more, each input is cut into blocks at line feeds (no name
// runs across one), the blocks of all inputs are marked on the threads, and their lines are
// written in input order, byte for byte as one thread writes them. At most two blocks per thread
// are held at a time, a block being at least one whole line.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "kez/marker.h"

// One input of a run.
struct corpus_input {
  std::string path;    // the file to mark; empty: standard input
  std::string prefix;  // written before each of its result lines
};

struct corpus_options {
  bool print = false;            // write the result lines; without, the search runs and they are dropped
  unsigned threads = 1;          // threads that mark; 1: the calling thread alone
  size_t block_bytes = 1 << 20;  // bytes of input per block when threads > 1
};

// How a run ended, in order of precedence.
enum class corpus_end {
  searched,       // every input was marked
  input_failed,   // some input could not be opened or read to its end (its messages are written)
  write_failed,   // the result lines could not be written; the run stopped there
  out_of_memory,  // an allocation failed; the run stopped there
};

// Marks every input in turn with m (and, with more threads, with siblings of m), writing the result
// lines to out as they are found and, for an input that fails, after its lines, its message to
// standard error. An input that cannot be opened or read does not stop the run.
corpus_end mark_corpus(kez::marker &m, const std::vector<corpus_input> &inputs, const corpus_options &options,
                       std::ostream &out);
