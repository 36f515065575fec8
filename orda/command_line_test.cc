/*
 * Runs the command-line parser on lists of words, with no store involved, and checks both what it
 * accepts and how it words a refusal. Each case starts from a fresh CommandLine and goes through
 * parse_line, which makes an argc/argv pair of the words. Global options end up in line.options, a
 * command's own options in values or flags, and the remaining words in args. The last test covers
 * the number and prime helpers directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "orda/command.h"
#include "orda/test_run.h"

namespace orda_tool {
namespace {

// Parses a command line given without the program name.
bool parse_line(const std::vector<std::string>& words, CommandLine* line, std::string* error) {
  // args is gone when this function returns, yet the tests read *line afterwards, so the parser's
  // results must not point into argv.
  TestArgv args(words);
  return parse_command_line(args.argc(), args.argv(), line, error);
}

TEST(CommandLine, DefaultsAreTheCatalogueLayout) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(parse_line({"dump", "DB"}, &line, &error)) << error;
  EXPECT_EQ(line.options.layout.rec_len, 112);
  EXPECT_EQ(line.options.layout.key_offset, 1);
  EXPECT_EQ(line.options.layout.key_type, 0);
  EXPECT_FALSE(line.options.lan);
  EXPECT_FALSE(line.options.has_primes);
  // An ASSERT, since it ends the test here when no command was found; the next line would
  // otherwise read through a null pointer.
  ASSERT_NE(line.command, nullptr);
  EXPECT_STREQ(line.command->name, "dump");
  EXPECT_EQ(line.args, (std::vector<std::string>{"DB"}));
}

TEST(CommandLine, OptionsAnywhereInEitherSpelling) {
  // One command in three arrangements that must parse alike. The last row puts --scan and --id
  // before the word add, so an option of a command has to be accepted before the command is known,
  // and --scan must not take --id as its value.
  const std::vector<std::vector<std::string>> spellings = {
      {"--reclen", "16", "--key-offset", "5", "--key-type", "1", "--lan", "--primes", "31,61,127,251,509,1021,2039",
       "add", "S", "K", "--id", "7", "--scan"},
      {"add", "--reclen=16", "S", "--key-offset=5", "--id=7", "K", "--key-type=1", "--scan", "--lan",
       "--primes=31,61,127,251,509,1021,2039"},
      {"--scan", "--id", "7", "add", "S", "--key-type", "1", "K", "--primes", "31,61,127,251,509,1021,2039",
       "--reclen", "16", "--lan", "--key-offset", "5"},
  };
  for (const auto& words : spellings) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse_line(words, &line, &error)) << error;
    EXPECT_EQ(line.options.layout.rec_len, 16);
    EXPECT_EQ(line.options.layout.key_offset, 5);
    EXPECT_EQ(line.options.layout.key_type, 1);
    EXPECT_TRUE(line.options.lan);
    ASSERT_TRUE(line.options.has_primes);
    EXPECT_EQ(line.options.primes[0], 31);
    EXPECT_EQ(line.options.primes[6], 2039);
    EXPECT_STREQ(line.command->name, "add");
    EXPECT_EQ(line.args, (std::vector<std::string>{"S", "K"}));
    // The value is kept as the text typed, under the option's name without dashes; turning it into
    // a number is left to the handler.
    EXPECT_EQ(line.values, (std::vector<std::pair<std::string, std::string>>{{"id", "7"}}));
    EXPECT_EQ(line.flags, (std::vector<std::string>{"scan"}));
  }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  CommandLine line;
  std::string error;
  // Without the "--" the file name would be taken for an option. The separator itself does not
  // show up in args.
  ASSERT_TRUE(parse_line({"get", "S", "--", "--ODD.ZIP"}, &line, &error)) << error;
  EXPECT_EQ(line.args, (std::vector<std::string>{"S", "--ODD.ZIP"}));
}

TEST(CommandLine, HelpAndVersionNeedNothingElse) {
  struct Case {
    std::vector<std::string> words;
    bool help, version;
    const char* command;
  } cases[] = {
      {{"--help"}, true, false, nullptr},
      {{"-h"}, true, false, nullptr},
      {{"--version"}, false, true, nullptr},
      {{"get", "--help"}, true, false, "get"},
      {{"-h", "catalog"}, true, false, "catalog"},
      {{"help", "add"}, false, false, "help"},
  };
  // "get --help" parses although get lacks its operands. "help add" is an ordinary command with
  // one argument, so it leaves the help flag unset.
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(parse_line(c.words, &line, &error)) << c.words[0] << ": " << error;
    EXPECT_EQ(line.help, c.help) << c.words[0];
    EXPECT_EQ(line.version, c.version) << c.words[0];
    if (c.command == nullptr)
      EXPECT_EQ(line.command, nullptr);
    else
      EXPECT_STREQ(line.command->name, c.command);
  }
}

// Limits are tried just past their edge: record length 177 against 176, and a number key at offset
// 13 of a 16-byte record, which would end at 13 + 4 = 17. A number key with the default length of
// 112 is refused too, so --key-type 1 needs --reclen as well. 65537 is a prime, but above the
// 65535 allowed.
TEST(CommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"--lan"}, "no command given"},
      {{"frob", "S"}, "unknown command frob"},
      {{"--bogus", "dump", "S"}, "unknown or ambiguous option --bogus"},
      {{"-x", "dump", "S"}, "unknown option -x"},
      {{"dump", "S", "--reclen"}, "--reclen needs a value"},
      {{"dump", "S", "--lan=1"}, "--lan takes no value"},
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
      {{"get", "S", "K", "--slots", "31"}, "--slots is not an option of get"},
      {{"get", "S", "K", "--id", "1", "--id", "2"}, "--id given twice"},
      {{"create"}, "create needs more arguments"},
      {{"dump", "S", "T"}, "dump takes fewer arguments"},
  };
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    EXPECT_FALSE(parse_line(c.words, &line, &error)) << c.message;
    // Only a fragment of the message has to match, so the wording around it can change freely.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(CommandLine, Numbers) {
  uint32_t v = 0;
  EXPECT_TRUE(parse_number("4294967295", 0, 0xFFFFFFFFu, &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // One above the 32-bit maximum has to be refused, not wrapped round to 0.
  EXPECT_FALSE(parse_number("4294967296", 0, 0xFFFFFFFFu, &v));
  EXPECT_FALSE(parse_number("-1", 0, 10, &v));
  EXPECT_FALSE(parse_number("", 0, 10, &v));
  EXPECT_FALSE(parse_number("11", 0, 10, &v));
  // 65521 is the largest prime that fits in 16 bits.
  EXPECT_TRUE(is_prime(65521));
  EXPECT_FALSE(is_prime(65535));
  EXPECT_FALSE(is_prime(1));
}

}  // namespace
}  // namespace orda_tool
