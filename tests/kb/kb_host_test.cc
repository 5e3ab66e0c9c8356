// kb_host_test.cc - a small host that loads tsvtable.so and libpersons.so with dlopen, calls
// their functions by name, checks every row and slot and frees all of it with free.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

using query_tree_fn = char ***(char *file_name, int rows, int default_columns);
using load_person_fn = char **(char *file_name, int rows);
using can_form_fn = char *(char *text);

// One library opened the way an outside host opens it.
class library {
 public:
  // Members are initialised in the order of their declaration, so path is ready when dlopen reads
  // it. RTLD_NOW makes an unresolved function fail here and not at its first call.
  explicit library(const std::string &name)
      : path(std::string(KEZ_LIB_DIR) + "/" + name), handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // ASSERT_NE returns from its function and cannot be used in a constructor. After a failure the
    // object lives on with a null handle, which function() and the destructor allow for.
    EXPECT_NE(handle, nullptr) << dlerror();
  }
  // Pointers obtained from function() are dead once the library is closed, so the object must
  // outlive the calls made through them.
  ~library() {
    if (handle != nullptr) dlclose(handle);
  }
  // The caller supplies the function type and nothing checks it against the library. The result is
  // null when the library did not open or the name is not found.
  template <class F>
  F *function(const char *name) const {
    return handle != nullptr ? reinterpret_cast<F *>(dlsym(handle, name)) : nullptr;
  }
  // Must stay declared before handle, whose initialiser reads it.
  const std::string path;

 private:
  void *handle;
};

// A row as the host should find it: one entry per slot, nullptr for a null slot.
using row = std::vector<const char *>;

// Compares every slot of every row of table with expected, freeing the table as it goes.
void check_and_free(char ***table, const std::vector<row> &expected) {
  // A failed ASSERT leaves this function only, with the rest of the table unfreed. The expected
  // rows must match the rows asked for and list every slot, since they alone tell how much to read
  // and free.
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < expected.size(); i++) {
    ASSERT_NE(table[i], nullptr) << "row " << i;
    for (size_t slot = 0; slot < expected[i].size(); slot++) {
      if (expected[i][slot] == nullptr) {
        EXPECT_EQ(table[i][slot], nullptr) << "row " << i << " slot " << slot;
      } else if (table[i][slot] == nullptr) {
        ADD_FAILURE() << "row " << i << " slot " << slot << " is null, expected " << expected[i][slot];
      } else {
        EXPECT_STREQ(table[i][slot], expected[i][slot]) << "row " << i << " slot " << slot;
      }
      // Free runs from the inside out, slots, then row, then table, because each pointer is read
      // from a block that is freed later. A null slot is harmless to free.
      free(table[i][slot]);
    }
    free(table[i]);
  }
  free(table);
}

// k slots: the given fields, then nulls.
row slots(int k, std::initializer_list<const char *> fields) {
  row r(fields);
  // k must not be below the number of fields, or resize would cut the row short. For example, 3
  // fields with k 22 are followed by 19 nulls.
  r.resize(k, nullptr);
  return r;
}

// name1, name2 ... nameN joined by tabs, and the same fields as a row of k slots.
std::vector<std::string> numbered(const std::string &name, int n) {
  std::vector<std::string> fields;
  for (int i = 1; i <= n; i++) fields.push_back(name + std::to_string(i));
  return fields;
}
std::string joined(const std::vector<std::string> &fields) {
  std::string line;
  // The tab is left out while the line is still empty, so the first field must not be an empty
  // string.
  for (const std::string &f : fields) line += (line.empty() ? "" : "\t") + f;
  return line;
}
row as_row(const std::vector<std::string> &fields, int k) {
  row r;
  // The row borrows its pointers from fields, which must stay alive and unchanged while the row is
  // in use. Fields beyond k are left out.
  for (int i = 0; i < k; i++) r.push_back(i < int(fields.size()) ? fields[i].c_str() : nullptr);
  return r;
}

// The first byte of a line sets its slot count: p gives 33, w 31 and l 22, while the other lines
// here get the default of 5. Extra fields are dropped and unused slots are null.
TEST(kb_host, query_tree_keeps_as_many_fields_as_the_first_byte_says) {
  library tsv("tsvtable.so");
  auto query_tree = tsv.function<query_tree_fn>("queryTree");
  ASSERT_NE(query_tree, nullptr);
  // Named variables, because the expected rows point into these strings. The 31 fields of w31 fill
  // their row exactly, with no null after them.
  std::vector<std::string> p34 = numbered("p", 34), w31 = numbered("w", 31), w32 = numbered("w", 32);
  temp_dir dir;
  std::string file = dir.write("kb.tsv", joined(p34) + "\n" + joined(w31) + "\n" + joined(w32) + "\n" +
                                             "l1\tl2\tl3\n"
                                             "x1\tx2\tx3\tx4\tx5\tx6\tx7\n"
                                             "solo\n"
                                             "t1\tt2\t\n"
                                             "\n"
                                             "\tafter a leading tab\n"
                                             "a\t\tb\n");
  // The file has 10 lines and 12 rows are asked for. A tab at the end of a line opens one more
  // empty field, and an empty line has one empty field, not none.
  std::vector<row> expected = {
      as_row(p34, 33),  // the 34th field is dropped
      as_row(w31, 31),
      as_row(w32, 31),
      slots(22, {"l1", "l2", "l3"}),
      slots(5, {"x1", "x2", "x3", "x4", "x5"}),
      slots(5, {"solo"}),
      slots(5, {"t1", "t2", ""}),
      slots(5, {""}),
      slots(5, {"", "after a leading tab"}),
      slots(5, {"a", "", "b"}),
      slots(5, {""}),  // past the end of the file: an empty line
      slots(5, {""}),
  };
  check_and_free(query_tree(file.data(), expected.size(), 5), expected);
}

TEST(kb_host, rows_past_the_end_of_a_file_are_empty_lines) {
  library tsv("tsvtable.so");
  auto query_tree = tsv.function<query_tree_fn>("queryTree");
  ASSERT_NE(query_tree, nullptr);
  temp_dir dir;
  // The number of rows asked for is rows.size(). An l line gets 22 slots even with a default of 0,
  // while the empty line after it gets a row without slots that must still be freed. Asking for no
  // rows gives an empty table, not null.
  struct {
    const char *text;
    int default_columns;
    std::vector<row> rows;
  } cases[] = {
      {"a\tb\n", 3, {slots(3, {"a", "b"}), slots(3, {""}), slots(3, {""})}},
      // Without a final line feed the last line must not come back in further rows.
      {"a\tb", 3, {slots(3, {"a", "b"}), slots(3, {""}), slots(3, {""})}},
      {"p\tq", 2, {slots(33, {"p", "q"}), slots(2, {""})}},
      {"", 1, {slots(1, {""}), slots(1, {""})}},
      {"lone\n", 0, {slots(22, {"lone"}), row{}}},
      {"a\n", 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string file = dir.write("kb.tsv", c.text);
    check_and_free(query_tree(file.data(), c.rows.size(), c.default_columns), c.rows);
  }
}

TEST(kb_host, load_person_keeps_whole_lines) {
  library persons("libpersons.so");
  auto load_person = persons.function<load_person_fn>("loadperson");
  ASSERT_NE(load_person, nullptr);
  temp_dir dir;
  std::string long_line(100000, 'n');
  // As in queryTree, lines past the end are empty strings and a request for none gives an array
  // that is not null. Tabs stay in the line, and the 100000-byte line must come back whole.
  struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\n", {"one", ""}},
      {"one\ntwo", {"one", "two", "", ""}},
      {"a\tb\t\n\nc\n", {"a\tb\t", "", "c"}},
      {long_line + "\nshort\n", {long_line, "short"}},
      {"x\n", {}},
  };
  for (const auto &c : cases) {
    // The cut keeps the long line out of the failure message.
    SCOPED_TRACE(c.text.substr(0, 20));
    std::string file = dir.write("kb.tsv", c.text);
    char **lines = load_person(file.data(), c.lines.size());
    ASSERT_NE(lines, nullptr);
    for (size_t i = 0; i < c.lines.size(); i++) {
      ASSERT_NE(lines[i], nullptr) << i;
      EXPECT_EQ(std::string(lines[i]), c.lines[i]) << i;
      free(lines[i]);
    }
    free(lines);
  }
}

TEST(kb_host, can_form_cuts_the_first_field) {
  library persons("libpersons.so");
  auto can_form = persons.function<can_form_fn>("canform");
  ASSERT_NE(can_form, nullptr);
  // A text without a tab is returned whole, and a space does not end the field.
  struct {
    const char *text, *first;
  } cases[] = {
      {"name\tborn\tdied", "name"}, {"name", "name"}, {"", ""}, {"\tname", ""}, {"a b\t", "a b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The function takes a char *, so it gets a writable copy and not the literal.
    std::string text = c.text;
    char *first = can_form(text.data());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, c.first);
    free(first);
  }
}

TEST(kb_host, a_file_that_cannot_be_read_gives_null_and_the_message) {
  library tsv("tsvtable.so"), persons("libpersons.so");
  auto query_tree = tsv.function<query_tree_fn>("queryTree");
  auto load_person = persons.function<load_person_fn>("loadperson");
  ASSERT_NE(query_tree, nullptr);
  ASSERT_NE(load_person, nullptr);
  temp_dir dir;
  std::string good = dir.write("kb.tsv", "a\tb\n");
  // The two unreadable paths give the message, while a negative row count gives null silently.
  struct {
    std::string file;
    int rows, default_columns;
    const char *err;
  } cases[] = {
      {dir.file("missing.tsv"), 1, 1, "Couldn't open file!\n"},
      {dir.path(), 1, 1, "Couldn't open file!\n"},  // a folder opens but cannot be read
      {good, -1, 1, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.rows));
    std::string name = c.file;
    // Capture works on the file descriptor, so it also sees what the library writes. One capture
    // must be fetched before the next starts, hence a pair around each call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(query_tree(name.data(), c.rows, c.default_columns), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_person(name.data(), c.rows), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
  std::string name = good;
  testing::internal::CaptureStderr();
  // The line starts with a, so the default column count applies, and a negative one is refused
  // without a message.
  EXPECT_EQ(query_tree(name.data(), 1, -1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// With too little memory for the row array both loaders give null, and release what they hold.
TEST(kb_host, a_row_array_that_cannot_be_allocated_gives_null) {
  temp_dir dir;
  std::string file = dir.write("kb.tsv", "first\tline\n");
  std::string lib = KEZ_LIB_DIR;
  // The limit on address space holds for a whole process, so the calls are made in a program of
  // their own. The last request, for 2 rows, shows that the library still works after the failed
  // ones.
  run_result r = run_tool(KB_OOM_HOST, {lib + "/tsvtable.so", lib + "/libpersons.so", file});
  EXPECT_EQ(r.out,
            "queryTree, 100000000 rows: null\n"
            "loadperson, 100000000 rows: null\n"
            "queryTree, 2 rows: first\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

// The defined dynamic symbols of a shared object, as nm lists them.
std::set<std::string> exported(const std::string &path) {
  run_result r = run_tool(KEZ_NM, {"-D", "--defined-only", path});
  EXPECT_EQ(r.code, 0) << r.err;
  std::set<std::string> names;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The name follows the last space. If there is no space, npos + 1 wraps to 0 and the whole
    // line is taken.
    size_t space = line.rfind(' ');
    if (!line.empty()) names.insert(line.substr(space + 1));
  }
  return names;
}

TEST(kb_host, each_library_exports_its_functions_and_nothing_else) {
  library tsv("tsvtable.so"), persons("libpersons.so");
  EXPECT_EQ(exported(tsv.path), std::set<std::string>({"queryTree"}));
  EXPECT_EQ(exported(persons.path), std::set<std::string>({"canform", "loadperson"}));
  for (const library *lib : {&tsv, &persons}) {
    // The helpers are looked up by plain name and by mangled C++ name, so neither form of linkage
    // may expose them. With void as the type, function() gives a plain address to compare with
    // null.
    EXPECT_EQ(lib->function<void>("kb_copy"), nullptr);
    EXPECT_EQ(lib->function<void>("_Z7kb_copyPKcm"), nullptr);
    EXPECT_EQ(lib->function<void>("_Z12kb_read_lineR14kb_line_reader"), nullptr);
  }
}

}  // namespace
