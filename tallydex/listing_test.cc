/*
 * Runs PROCESS_FN over a table of listing lines and checks both its verdict and what it leaves in
 * the buffer.
 */
#include "tallydex/listing.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallydex;

namespace {

TEST(ProcessFn, NameRules) {
  struct Case {
    std::string text;
    int valid;
    std::string name;  // the text after a valid name was cut
  };
  // The literals are split after \xe1 and \xff where a letter follows, because a hex escape takes
  // in every hex digit after it: "\xe1B" would be one escape. VERYLONGNAME has exactly the 12
  // characters allowed.
  const Case cases[] = {
      {"readme.txt  Read this first", 1, "readme.txt"},
      {"README.TXT\tdescription", 1, "README.TXT"},
      {"VERYLONGNAME", 1, "VERYLONGNAME"},
      {"File.zip  mixed case", 0, ""},
      {"A.B.D", 0, ""},
      {"PROGRAMFILE.ZIP", 0, ""},
      {"------------------------", 0, ""},
      {"===", 0, ""},
      {"___X", 0, ""},
      {"-=-X.ZIP", 1, "-=-X.ZIP"},
      {"--A.ZIP  two dashes and a letter", 1, "--A.ZIP"},
      {"A\xe1" "B.ZIP", 1, "A\xe1" "B.ZIP"},
      {"\xe1" "AB.ZIP", 0, ""},
      {"A\xe0.ZIP", 1, "A\xe0.ZIP"},
      {"NAME\xff" "REST", 1, "NAME"},
      {"A*B.ZIP", 0, ""}, {"A/B", 0, ""}, {"C:X", 0, ""}, {"A;B", 0, ""},
      {"A<B", 0, ""}, {"A>B", 0, ""}, {"A[B", 0, ""}, {"A\\B", 0, ""}, {"A]B", 0, ""},
      {"A{B", 0, ""}, {"A\x7f", 0, ""}, {"{ABC", 0, ""}, {"\x85" "ABC", 0, ""},
      {"12345678.123", 1, "12345678.123"},
      {"A!#$%&'()+,-@^`~", 0, ""},
      {"!#$%&'()+,@", 1, "!#$%&'()+,@"},
  };
  for (const Case& c : cases) {
    char buf[128];
    // PROCESS_FN writes into its argument, so each case gets its own buffer.
    snprintf(buf, sizeof buf, "%s", c.text.c_str());
    EXPECT_EQ(c.valid, PROCESS_FN(buf)) << c.text;
    // A refused text must come back unchanged.
    EXPECT_EQ(c.valid ? c.name : c.text, std::string(buf)) << c.text;
  }
}

}  // namespace
