/*
 * Checks the parser's results and messages without running a command. The parse helper supplies
 * the program name and calls parse_options, while the later tests call parse_command_args and the
 * number helpers directly. Each parse gets a fresh result object, because the parser appends to
 * lists and may leave fields set when it fails.
 */
#include "tools/options.h"

#include <gtest/gtest.h>

namespace orda_tool {
namespace {

// The vector is taken by value, so adding the program name leaves the caller's table of cases as
// it was. parse_options starts at index 1 and skips that name.
bool parse(std::vector<const char*> args, Options* o, std::string* error) {
  args.insert(args.begin(), "orda");
  return parse_options(static_cast<int>(args.size()), args.data(), o, error);
}

// These defaults matter to the error cases below, several of which give only one or two options
// and rely on the rest.
TEST(Options, DefaultsAreTheCatalogueLayout) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"dump", "DB"}, &o, &error)) << error;
  EXPECT_EQ(o.layout.rec_len, 112);
  EXPECT_EQ(o.layout.key_offset, 1);
  EXPECT_EQ(o.layout.key_type, 0);
  EXPECT_FALSE(o.lan);
  EXPECT_FALSE(o.has_primes);
  EXPECT_EQ(o.command, "dump");
  EXPECT_EQ(o.args, (std::vector<std::string>{"DB"}));
}

TEST(Options, GlobalOptionsBeforeTheCommand) {
  Options o;
  std::string error;
  // The number key at offset 5 ends at byte 9, well within the 16-byte record. "--id" comes after
  // the command, so it must reach args unparsed instead of being refused as an unknown global
  // option.
  ASSERT_TRUE(parse({"--reclen", "16", "--key-offset", "5", "--key-type", "1", "--lan", "--primes",
                     "31,61,127,251,509,1021,2039", "add", "S", "K", "--id", "7"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.layout.rec_len, 16);
  EXPECT_EQ(o.layout.key_offset, 5);
  EXPECT_EQ(o.layout.key_type, 1);
  EXPECT_TRUE(o.lan);
  ASSERT_TRUE(o.has_primes);
  EXPECT_EQ(o.primes[0], 31);
  EXPECT_EQ(o.primes[6], 2039);
  EXPECT_EQ(o.args, (std::vector<std::string>{"S", "K", "--id", "7"}));
}

// Each case names a fragment of the message it expects, so a case that fails for a different
// reason is caught. A length of 177 passes the range of 1 to 256 and is stopped by the 176-byte
// buffer. Key type 1 with offset 5 fails on the default length of 112 before the key's place is
// looked at.
TEST(Options, UsageErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"--lan"}, "no command given"},
      {{"--bogus", "dump", "S"}, "unknown option --bogus"},
      {{"--reclen"}, "--reclen needs a value"},
      {{"--reclen", "0", "dump", "S"}, "--reclen must be"},
      {{"--reclen", "177", "dump", "S"}, "does not fit the record buffer"},
      {{"--key-type", "1", "--key-offset", "5", "dump", "S"}, "does not fit the record buffer"},
      {{"--reclen", "16", "--key-type", "1", "--key-offset", "13", "dump", "S"}, "must lie after byte 0"},
      {{"--key-offset", "0", "dump", "S"}, "must lie after byte 0"},
      {{"--key-type", "2", "dump", "S"}, "--key-type must be 0 or 1"},
      {{"--primes", "31,61,127", "dump", "S"}, "exactly 7"},
      {{"--primes", "31,61,127,251,509,1021,2039,4093", "dump", "S"}, "exactly 7"},
      {{"--primes", "31,61,128,251,509,1021,2039", "dump", "S"}, "\"128\" is not a prime"},
      {{"--primes", "61,31,127,251,509,1021,2039", "dump", "S"}, "must ascend"},
      {{"--primes", "31,61,127,251,509,1021,65537", "dump", "S"}, "not a prime from 2 to 65535"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, &o, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(Options, CommandArguments) {
  CommandArgs a;
  std::string error;
  // "--crc" takes the word after it, but "--scan" is a flag, so "K" stays positional.
  ASSERT_TRUE(parse_command_args({"S", "--crc", "3994", "--scan", "K"}, {"crc", "id"}, {"scan"}, &a, &error));
  EXPECT_EQ(a.positional, (std::vector<std::string>{"S", "K"}));
  ASSERT_NE(a.value("crc"), nullptr);
  EXPECT_EQ(*a.value("crc"), "3994");
  EXPECT_EQ(a.value("id"), nullptr);
  EXPECT_TRUE(a.flag("scan"));

  CommandArgs b;
  EXPECT_FALSE(parse_command_args({"S", "--id"}, {"id"}, {}, &b, &error));
  EXPECT_EQ(error, "--id needs a value");
  CommandArgs c;
  EXPECT_FALSE(parse_command_args({"S", "--what"}, {"id"}, {}, &c, &error));
  EXPECT_EQ(error, "unknown option --what");
  CommandArgs d;
  EXPECT_FALSE(parse_command_args({"S", "--id", "1", "--id", "2"}, {"id"}, {}, &d, &error));
}

TEST(Options, Numbers) {
  uint32_t v = 0;
  // Both numbers have ten digits and pass the length test; the second is refused only by the upper
  // bound, which shows that the sum did not wrap at 32 bits.
  EXPECT_TRUE(parse_number("4294967295", 0, 0xFFFFFFFFu, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_FALSE(parse_number("4294967296", 0, 0xFFFFFFFFu, &v));
  EXPECT_FALSE(parse_number("-1", 0, 10, &v));
  EXPECT_FALSE(parse_number("", 0, 10, &v));
  EXPECT_FALSE(parse_number("11", 0, 10, &v));
  // 65521 is the largest prime below 65536; 65535 is divisible by 3.
  EXPECT_TRUE(is_prime(65521));
  EXPECT_FALSE(is_prime(65535));
  EXPECT_FALSE(is_prime(1));
}

}  // namespace
}  // namespace orda_tool
