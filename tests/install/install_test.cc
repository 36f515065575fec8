// `make install` as a packager runs it (cmake --install with DESTDIR and a
// prefix): the three programs, their manual pages and orda's bash
// completion land where they belong, nothing else does, and what landed
// works: the programs run, the pages format cleanly and the completion
// completes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace {

using test_support::make_dirs;
using test_support::Outcome;
using test_support::read_file;
using test_support::RunOptions;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

const char* const kPrograms[] = {"tallydex", "torvell", "orda"};
const char* const kManPages[] = {"orda.1", "tallydex.1", "torvell.1"};
const char kCompletion[] = "share/bash-completion/completions/orda";

// Installs the build into dest under prefix; cmake's output on failure.
Outcome install(const std::string& dest, const std::string& prefix) {
  RunOptions run;
  run.args = {"--install", KV_BUILD, "--prefix", prefix};
  run.env = {{"DESTDIR", dest}};
  return run_program(KV_CMAKE, run);
}

std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (!entry.is_directory()) found.insert(entry.path().string().substr(root.size()));
  return found;
}

bool executable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

class Install : public testing::TestWithParam<const char*> {};

TEST_P(Install, PutsEachFileUnderDestdirAndPrefix) {
  const std::string prefix = GetParam();
  ScratchDir dest("install");
  Outcome o = install(dest.path(), prefix);
  ASSERT_EQ(0, o.code) << o.out << o.err;

  const std::string root = dest.path() + prefix;
  std::set<std::string> expected;
  for (const char* p : kPrograms) expected.insert(prefix + "/bin/" + p);
  for (const char* m : kManPages) expected.insert(prefix + "/share/man/man1/" + m);
  expected.insert(prefix + "/" + kCompletion);
  EXPECT_EQ(expected, files_under(dest.path()));

  for (const char* p : kPrograms) {
    EXPECT_TRUE(executable(root + "/bin/" + p)) << p;
    EXPECT_TRUE(read_file(root + "/bin/" + p) == read_file(std::string(KV_BUILD) + "/bin/" + p)) << p;
  }
  for (const char* m : kManPages)
    EXPECT_EQ(read_file(std::string(KV_SOURCE) + "/man/" + m), read_file(root + "/share/man/man1/" + m)) << m;

  // The installed program runs: without arguments TORVELL shows its usage
  // and exits 1, touching nothing.
  Outcome usage = run_program(root + "/bin/torvell", {});
  EXPECT_EQ(1, usage.code);
  EXPECT_EQ(0u, usage.out.find("\nTORVELL usage: torvell port baud bipath\\")) << usage.out;
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Install, testing::Values("/usr/local", "/opt/kvhost"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("UsrLocal") : std::string("Opt");
                         });

// Installed once for the tests below.
class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dest_ = new ScratchDir("installed");
    Outcome o = install(dest_->path(), "/usr");
    ASSERT_EQ(0, o.code) << o.out << o.err;
  }
  static void TearDownTestSuite() {
    delete dest_;
    dest_ = nullptr;
  }
  static std::string path(const std::string& rel) { return dest_->path() + "/usr/" + rel; }

  static ScratchDir* dest_;
};

ScratchDir* Installed::dest_ = nullptr;

TEST_F(Installed, ManualPagesFormatWithoutWarnings) {
  if (::access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* m : kManPages) {
    RunOptions run;
    run.args = {"-man", "-t", "-ww", "-z", path(std::string("share/man/man1/") + m)};
    Outcome o = run_program("/usr/bin/groff", run);
    EXPECT_EQ(0, o.code) << m;
    EXPECT_EQ("", o.err) << m;
  }
}

// What the completion offers for a command line whose last word is being
// completed, one candidate a line; run in dir.
std::string complete(const std::string& completion, const std::vector<std::string>& words,
                     const std::string& dir) {
  std::string script = "source '" + completion + "'\nCOMP_WORDS=(";
  for (const std::string& w : words) script += " '" + w + "'";
  script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\n_orda\nprintf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
  RunOptions run;
  run.args = {"--norc", "--noprofile", "-c", script};
  run.cwd = dir;
  Outcome o = run_program("/bin/bash", run);
  EXPECT_EQ(0, o.code) << o.err;
  EXPECT_EQ("", o.err);
  return o.out;
}

struct CompletionCase {
  std::vector<std::string> words;  // "orda" first, the word being completed last
  const char* offered;             // the candidates, sorted, one a line
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
  for (const std::string& w : c.words) *os << w << ' ';
}

const CompletionCase kCompletionCases[] = {
    {{"orda", ""}, "add\nbatch\ncatalog\ncheck\ncreate\ndelete\ndump\nget\nhelp\nlocktest\nrecover\nreorg\nundelete\n"},
    {{"orda", "c"}, "catalog\ncheck\ncreate\n"},
    {{"orda", "--"}, "--help\n--key-offset\n--key-type\n--lan\n--lock-wait\n--primes\n--reclen\n--version\n"},
    {{"orda", "--lan", "--reclen", "112", "re"}, "recover\nreorg\n"},
    {{"orda", "help", "un"}, "undelete\n"},
    {{"orda", "get", "--d"}, "--decode\n"},
    {{"orda", "catalog", "KV", "--f"}, "--format\n"},
    {{"orda", "catalog", "KV", "--format", ""}, "csv\nhtml\njson\nlist\ntext\ntsv\n"},
    // Where a page or list goes, and the KVDIR.BBS it follows: any file;
    // --split: directories.
    {{"orda", "catalog", "KV", "-o", "F"}, "FILES_0.CTL\nFILES_0.IDX\nFILES_1.ctl\n"},
    {{"orda", "catalog", "KV", "--kvdir", "KV/"}, "KV/FILES_2.CTL\nKV/NOTES.TXT\n"},
    {{"orda", "catalog", "KV", "--split", ""}, "KV\n"},
    {{"orda", "catalog", "KV", "--format", "=", "t"}, "text\ntsv\n"},
    {{"orda", "--key-type", ""}, "0\n1\n"},
    {{"orda", "create", "DB", "--"},
     "--help\n--key-offset\n--key-type\n--lan\n--lock-wait\n--primes\n--reclen\n--slots\n--version\n"},
    {{"orda", "locktest", "KV", "--h"}, "--help\n--hold\n"},
    // STORE: data files and directories; DIR: directories alone.
    {{"orda", "check", "F"}, "FILES_0.CTL\nFILES_1.ctl\n"},
    {{"orda", "check", ""}, "FILES_0.CTL\nFILES_1.ctl\nKV\n"},
    {{"orda", "catalog", ""}, "KV\n"},
    {{"orda", "locktest", ""}, "KV\n"},
    {{"orda", "check", "KV/"}, "KV/FILES_2.CTL\n"},
    // Past STORE come keys and records: nothing to offer.
    {{"orda", "get", "FILES_0.CTL", ""}, "\n"},
};

class Completion : public Installed, public testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, Offers) {
  ScratchDir dir("completion");
  for (const char* f : {"FILES_0.CTL", "FILES_0.IDX", "FILES_1.ctl", "README", "KV/FILES_2.CTL", "KV/NOTES.TXT"}) {
    make_dirs(std::filesystem::path(dir / f).parent_path().string());
    write_file(dir / f, "");
  }
  const CompletionCase& c = GetParam();
  EXPECT_EQ(c.offered, complete(path(kCompletion), c.words, dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Orda, Completion, testing::ValuesIn(kCompletionCases));

// The words of text that start with "--" (option names, without a value).
std::set<std::string> option_names(const std::string& text) {
  std::set<std::string> names;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-'))
      ++end;
    if (end > at + 2) names.insert(text.substr(at, end - at));
  }
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// The option lines of a usage text: those that begin, after the indent,
// with a dash.
std::set<std::string> usage_options(const std::string& usage) {
  std::string option_lines;
  for (const std::string& line : lines_of(usage)) {
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && first > 0 && line[first] == '-')
      option_lines += line.substr(0, line.find("  ", first)) + "\n";
  }
  return option_names(option_lines);
}

// The manual page's text without font changes, with plain hyphens.
std::string plain_roff(const std::string& roff) {
  std::string text;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff.compare(i, 2, "\\f") == 0 && i + 2 < roff.size()) {
      i += 2;
      continue;
    }
    if (roff.compare(i, 2, "\\-") == 0) {
      text += '-';
      ++i;
      continue;
    }
    if (roff[i] != '"') text += roff[i];
  }
  return text;
}

// Every command and option that the tool's own usage names is in its manual
// page and in its completion: the three are written apart and must not
// drift apart.
TEST_F(Installed, OrdaManualAndCompletionCoverEveryCommandAndOption) {
  RunOptions usage_run;
  usage_run.args = {"--help"};
  Outcome help = run_program(path("bin/orda"), usage_run);
  ASSERT_EQ(0, help.code) << help.err;
  std::vector<std::string> commands;
  bool in_commands = false;
  for (const std::string& line : lines_of(help.out)) {
    if (line == "commands:") {
      in_commands = true;
    } else if (line.empty()) {
      in_commands = false;
    } else if (in_commands) {
      size_t first = line.find_first_not_of(' ');
      commands.push_back(line.substr(first, line.find(' ', first) - first));
    }
  }
  ASSERT_GE(commands.size(), 10u) << help.out;
  const std::set<std::string> globals = usage_options(help.out);
  ASSERT_TRUE(globals.count("--help") && globals.count("--reclen")) << help.out;

  // A command is documented by a tagged paragraph of its own.
  const std::string manual = plain_roff(read_file(path("share/man/man1/orda.1")));
  const std::vector<std::string> page = lines_of(manual);
  std::set<std::string> tagged;
  for (size_t i = 1; i < page.size(); ++i) {
    if (page[i - 1] != ".TP" && page[i - 1] != ".TQ") continue;
    std::string tag = page[i];
    if (tag.rfind(".B", 0) == 0) tag = tag.substr(tag.find(' ') + 1);
    tagged.insert(tag.substr(0, tag.find(' ')));
  }
  const std::set<std::string> page_options = option_names(manual);
  ScratchDir dir("coverage");
  const std::string offered_commands = complete(path(kCompletion), {"orda", ""}, dir.path());
  for (const std::string& c : commands) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(tagged.count(c)) << "orda.1 has no paragraph for " << c;
    EXPECT_NE(std::string::npos, ("\n" + offered_commands).find("\n" + c + "\n")) << offered_commands;

    RunOptions command_help;
    command_help.args = {"help", c};
    Outcome usage = run_program(path("bin/orda"), command_help);
    ASSERT_EQ(0, usage.code) << usage.err;
    std::set<std::string> options = usage_options(usage.out);
    options.insert(globals.begin(), globals.end());
    std::string offered = "\n" + complete(path(kCompletion), {"orda", c, "--"}, dir.path());
    for (const std::string& o : options) {
      EXPECT_TRUE(page_options.count(o)) << "orda.1 does not name " << o;
      EXPECT_NE(std::string::npos, offered.find("\n" + o + "\n")) << o << " not completed:" << offered;
    }
  }
}

}  // namespace
