// build_kez.h - the driver of the two builder programs, kez_build and kez_ubuild: the command
// line, the reading of the word list and the messages, over kez/builder.h. The programs differ in
// their construction and in two lines of the usage text.
#pragma once

enum class builder_kind { sorted, unsorted };

// The whole run of a builder program; returns its exit code.
int run_builder(int argc, char **argv, builder_kind kind);
