// kez_visual as a user runs it: command line, and drawings compared with golden files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/nstr.h"
#include "tests/support/run_tool.h"

namespace {

const std::string prog = tool_path("kez_visual");

std::string usage() {
  return "Usage:\n" + prog +
         " [options]...\n"
         "Options:\n"
         "-d dictionary\t- automaton file (multiple files allowed)\n"
         "-i input file name\n"
         "\t[default: standard input]\n"
         "-O\t\t- (necessary for) dictionary produced with -O\n"
         "\t\t\tnote that -O uses much more memory\n"
         "-v\tversion details\n"
         "Results printed on standard output\n"
         "Only non compressed dictionaries can be handled!\n"
         "(i.e. those produced without -O)\n";
}

std::string version() {
  std::ostringstream s;
  print_version(s);
  return s.str();
}

// The words of a fixture, one per line.
std::vector<std::string> fixture_words(const std::string &name) {
  std::ifstream f(data_path("visual/data/" + name));
  std::vector<std::string> words;
  for (std::string line; std::getline(f, line);) words.push_back(line);
  return words;
}

TEST(visual_cli, command_line_errors_and_version) {
  temp_dir dir;
  std::string dict = build_dict(dir, {"a"});
  std::string missing = dir.file("missing.kez");
  struct arg_case {
    std::vector<std::string> args;
    std::string out, err;
    int code;
  } cases[] = {
      {{}, "", "No dictionary specified\n" + usage(), 1},
      {{"-O"}, "", "No dictionary specified\n" + usage(), 1},
      {{dict}, "", usage(), 1},
      {{"-d"}, "", usage(), 1},
      {{"-d", dict, "-i", "words"}, "", prog + ": unrecognized option\n" + usage(), 1},
      {{"-d", dict, "-l", "lang"}, "", prog + ": unrecognized option\n" + usage(), 1},
      {{"-d", dict, "-v", "-i"}, version(), "", 0},
      {{"-d", missing}, "", "Cannot open dictionary file " + missing + "\n", 1},
  };
  for (const arg_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    run_result r = run_tool("kez_visual", c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.code, c.code);
  }
}

// Each case: the word lists (one dictionary each), builder options, and the golden drawing.
struct drawing_case {
  std::vector<std::string> lists;
  std::vector<std::string> build_options;
  const char *golden;
};

TEST(visual_cli, draws_as_the_golden_files) {
  const drawing_case cases[] = {
      {{"abc.words"}, {}, "abc.vcg"},
      {{"abc.words"}, {"-N"}, "abc_numbered.vcg"},
      {{"shared_suffix.words"}, {}, "shared_suffix.vcg"},
      {{"raw_letters.words"}, {}, "raw_letters.vcg"},
      {{"abc.words", "shared_suffix.words"}, {}, "two_graphs.vcg"},
  };
  temp_dir dir;
  for (const drawing_case &c : cases) {
    SCOPED_TRACE(c.golden);
    std::vector<std::string> args;
    for (const std::string &list : c.lists) {
      args.push_back("-d");
      args.push_back(build_dict(dir, fixture_words(list), c.build_options, list + ".kez"));
    }
    std::string golden = read_file(data_path(std::string("visual/data/") + c.golden));
    ASSERT_FALSE(golden.empty());
    for (bool optimized : {false, true}) {  // -O changes no byte
      std::vector<std::string> with = args;
      if (optimized) with.push_back("-O");
      run_result r = run_tool("kez_visual", with);
      EXPECT_EQ(r.out, golden);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.code, 0);
    }
  }
}

// -T dot: the same walk as a Graphviz graph; letters that a DOT string cannot hold as they are
// (a quote, a backslash, bytes outside printable ASCII) escaped. -T vcg is the default.
TEST(visual_cli, draws_graphviz_dot_with_escaped_letters) {
  temp_dir dir;
  std::string ab = build_dict(dir, {"ab", "b"}, {}, "ab.kez");
  run_result r = run_tool("kez_visual", {"-T", "dot", "-d", ab});
  EXPECT_EQ(r.out,
            "digraph g0 {\n  rankdir=LR;\n  node [shape=circle, label=\"\"];\n  n0 [shape=doublecircle];\n"
            "  n4 -> n0 [label=\"b!\", color=red, penwidth=3];\n  n4 -> n8 [label=\"a\"];\n"
            "  n8 -> n0 [label=\"b!\", color=red, penwidth=3];\n}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(run_tool("kez_visual", {"-T", "vcg", "-d", ab}).out, run_tool("kez_visual", {"-d", ab}).out);

  std::string odd = build_dict(dir, {"\"", "\\", "\xe9"}, {}, "odd.kez");
  std::string out = run_tool("kez_visual", {"-d", odd, "-T", "dot"}).out;
  for (const char *label : {"[label=\"\\\"!\"", "[label=\"\\\\!\"", "[label=\"\\\\xE9!\""}) {
    SCOPED_TRACE(label);
    EXPECT_NE(out.find(label), std::string::npos) << out;
  }

  run_result bad = run_tool("kez_visual", {"-T", "png", "-d", ab});
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
            tool_path("kez_visual") + ": unknown graph format png (vcg or dot)");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(run_tool("kez_visual", {"-d", ab, "-T"}).code, 1);
}

TEST(visual_cli, draws_a_dictionary_without_words_as_the_empty_node) {
  temp_dir dir;
  run_result r = run_tool("kez_visual", {"-d", build_dict(dir, {})});
  EXPECT_EQ(
      r.out,
      "graph: {\n  title: \"g0\"\n  orientation: left_to_right  display_edge_labels: yes  splines: yes\n"
      "  manhattan_edges: yes\n  node.shape: ellipse\n\n  node: {\n    title: \"n0\"\n  }\n\n}\n");
  EXPECT_EQ(r.code, 0);
}

// One word of 100000 letters, written by hand: every arc short, so the file needs no addresses.
// The drawing walks a path that long without running out of stack.
TEST(visual_cli, draws_a_path_of_100000_nodes) {
  const int letters = 100000;
  std::string file("\\kez\x05_+\x01\x00\x00\x5e\x86", 12);
  for (int k = 1; k < letters; k++) file += "a\x86";  // short, last, next
  file += "a\x03";                                    // final, last, no target
  temp_dir dir;
  run_result r = run_tool("kez_visual", {"-d", dir.write("chain.kez", file)});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  // The last node's first arc lies at 4 + 2 * (letters - 1); its edge is the last one written.
  std::string last_edge =
      "  edge: {\n    sourcename: \"n" + std::to_string(4 + 2 * (letters - 1)) +
      "\"\n    targetname: \"n0\"\n    label: \"a!\"\n    color: red\n    thickness: 4\n  }\n\n}\n";
  ASSERT_GE(r.out.size(), last_edge.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last_edge.size()), last_edge);
  size_t nodes = 0;
  for (size_t at = r.out.find("\n node: {"); at != std::string::npos; at = r.out.find("\n node: {", at + 1))
    nodes++;
  EXPECT_EQ(nodes, static_cast<size_t>(letters));
}

}  // namespace
