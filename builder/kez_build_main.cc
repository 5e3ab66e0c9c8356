// kez_build_main.cc - kez_build: an automaton from a word list in byte order.
#include "builder/build_kez.h"

int main(int argc, char **argv) { return run_builder(argc, argv, builder_kind::sorted); }
