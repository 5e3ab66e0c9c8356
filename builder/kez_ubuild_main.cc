// kez_ubuild_main.cc - kez_ubuild: an automaton from a word list in any order.
#include "builder/build_kez.h"

int main(int argc, char **argv) { return run_builder(argc, argv, builder_kind::unsorted); }
