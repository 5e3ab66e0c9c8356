// tarn_portable_test.cc - tarn as built and tarn built without SSE2 (the scanner, the record labels
// and the letters of record nodes compared byte by byte, as every other machine does) give the same
// bytes on the same automata and texts, with -u and without.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/marker/entity_sets.h"
#include "tests/support/run_tool.h"

namespace {

TEST(tarn_portable, marks_what_the_sse2_build_marks) {
  std::vector<entity_case> cases = random_cases(10, 3000);
  std::mt19937 rng(9);
  cases.push_back({"wide names", wide_entities(), wide_text(rng, 600000)});
  cases.push_back({"no names", {"|1"}, "a b\n"});
  for (const entity_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string d = build_dict(dir, c.entries), text = dir.write("text", c.text);
    for (const char *mode : {"-p", "-up"}) {  // the bytes, and the UTF-8 mode
      SCOPED_TRACE(mode);
      run_result sse2 = run_tool("tarn", {mode, "-d", d, "-f", text});
      run_result portable = run_tool(TARN_PORTABLE, {mode, "-d", d, "-f", text});
      EXPECT_TRUE(portable.out == sse2.out) << portable.out.size() << " and " << sse2.out.size() << " bytes";
      EXPECT_EQ(portable.err, sse2.err);
      EXPECT_EQ(portable.code, sse2.code);
      if (c.name == "wide names") {
        EXPECT_GT(sse2.out.size(), 100000u);
      }
    }
  }
}

}  // namespace
