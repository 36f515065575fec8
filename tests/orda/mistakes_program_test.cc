// What orda does with a sysop's mistakes, as a table of whole runs: each
// row a command on a fixture of small stores, one of each layout, with the
// exit code, a piece of standard error, and whether every file of the
// fixture is byte for byte what it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace orda_tool_test {
namespace {

using test_support::Outcome;
using test_support::ScratchDir;

// A layout stores are made with, and a store of it in the fixture.
struct Layout {
  const char* store;
  std::vector<std::string> options;
  int rec_len;
  bool number;
};

const Layout kLayouts[] = {
    {"T112", {}, 112, false},
    {"T20", {"--reclen", "20"}, 20, false},
    {"T160", {"--reclen", "160"}, 160, false},
    {"N16", {"--reclen", "16", "--key-offset", "5", "--key-type", "1"}, 16, true},
    {"N9", {"--reclen", "9", "--key-offset", "5", "--key-type", "1"}, 9, true},
};

// A record of the layout under key number i, as batch adds it.
std::string record(const Layout& l, int i) {
  std::string r(static_cast<size_t>(l.rec_len), '\0');
  if (l.number) {
    le::put32(reinterpret_cast<uint8_t*>(&r[5]), static_cast<uint32_t>(1000 + i));
  } else {
    const std::string key = "FILE" + std::to_string(i) + ".ZIP";
    r.replace(1, key.size(), key);
  }
  return r;
}

std::string key(const Layout& l, int i) { return l.number ? "ID" + std::to_string(i) : "FILE" + std::to_string(i) + ".ZIP"; }

struct Row {
  std::string what;
  std::vector<std::string> args;
  std::string input;
  int code;
  std::string err;  // a piece of standard error ("" for none)
  bool unchanged;   // every file of the fixture as it was
  std::function<void(const ScratchDir&)> setup = nullptr;
};

class Mistakes : public ::testing::Test {
 protected:
  Outcome orda(const std::vector<std::string>& args, const std::string& input = "") {
    return test_support::run_program(ORDA_BIN, {args, input, dir_.path(), {{"KV_NOSYNC", "1"}}});
  }
  std::vector<std::string> with(const Layout& l, std::vector<std::string> args) {
    args.insert(args.end(), l.options.begin(), l.options.end());
    return args;
  }
  // Every file of the fixture and its bytes.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const Layout& l : kLayouts)
      for (const char* ext : {".CTL", ".IDX", ".BAK", ".NDX"})
        if (dir_.exists(l.store + std::string(ext))) out[l.store + std::string(ext)] = dir_.contents(l.store + std::string(ext));
    for (const char* extra : {"KEYS.CTL", "KEYS.IDX"})
      if (dir_.exists(extra)) out[extra] = dir_.contents(extra);
    return out;
  }
  void SetUp() override {
    for (const Layout& l : kLayouts) {
      ASSERT_EQ(orda(with(l, {"create", l.store})).code, 0);
      std::string script;
      for (int i = 1; i <= 6; ++i) script += "add " + key(l, i) + " " + to_hex(record(l, i)) + "\n";
      Outcome o = orda(with(l, {"batch", l.store}), script);
      ASSERT_EQ(o.code, 0) << l.store << o.err;
      ASSERT_EQ(orda(with(l, {"check", l.store})).code, 0) << l.store;
    }
    // A text-key store whose keys hold bytes beyond ASCII and a backslash.
    ASSERT_EQ(orda({"create", "KEYS"}).code, 0);
  }
  void run(const Row& row) {
    SCOPED_TRACE(row.what);
    if (row.setup) row.setup(dir_);
    const auto before = files();
    Outcome o = orda(row.args, row.input);
    EXPECT_EQ(o.code, row.code) << o.out << o.err;
    if (!row.err.empty()) {
      EXPECT_NE(o.err.find(row.err), std::string::npos) << o.err;
    }
    if (row.unchanged) {
      EXPECT_TRUE(files() == before) << "a file changed";
    }
  }

  ScratchDir dir_{"mistakes"};
};

TEST_F(Mistakes, TheToolSaysWhatWentWrongAndChangesNothingItShouldNot) {
  std::vector<Row> rows;
  // A healthy store of each layout, checked and recovered with the options
  // of each other layout: refused, the options that read it named, not a
  // byte changed.
  for (const Layout& store : kLayouts) {
    for (const Layout& given : kLayouts) {
      if (&store == &given) continue;
      std::string hint = "its files read as --reclen " + std::to_string(store.rec_len) + " --key-offset " +
                         (store.number ? "5 --key-type 1" : "1 --key-type 0");
      for (const char* command : {"check", "recover"}) {
        rows.push_back({std::string(command) + " " + store.store + " as " + given.store,
                        with(given, {command, store.store}), "", 3, hint, true});
      }
    }
    rows.push_back({std::string("recover ") + store.store + " with its own options", with(store, {"recover", store.store}),
                    "", 0, "", true});
  }
  // Keys typed the way they are shown: raw, CP437 in UTF-8, \xHH.
  std::string high(112, '\0');
  high.replace(1, 4, "\xFF\xFE" "AB");
  std::string slash(112, '\0');
  slash.replace(1, 4, "\\xFF");
  rows.push_back({"add a key given as \\xHH", {"add", "KEYS", "\\xFF\\xFEAB"}, to_hex(high), 0, "", false});
  rows.push_back({"get it by its CP437 characters", {"get", "KEYS", "\u00A0\u25A0ab"}, "", 0, "", true});
  rows.push_back({"get it raw", {"get", "KEYS", "\xFF\xFE" "AB"}, "", 0, "", true});
  rows.push_back({"get it in batch as \\xHH", {"batch", "KEYS"}, "get \\xff\\xfeAB\n", 0, "", true});
  rows.push_back({"add it again: the key shown as typed", {"add", "KEYS", "\\xFF\\xFEAB"}, to_hex(high), 2,
                  "a live record with the key \\xFF\\xFEAB exists", true});
  rows.push_back({"a record holding a backslash is not the byte's key: both keys shown apart",
                  {"add", "KEYS", "\\xFF"}, to_hex(slash), 3, "is \"\\x5CxFF\", not KEY \"\\xFF\"", true});
  rows.push_back({"delete it by \\xHH", {"delete", "KEYS", "\\xff\\xfeab"}, "", 0, "", false});

  for (const Row& row : rows) run(row);
}

}  // namespace
}  // namespace orda_tool_test
