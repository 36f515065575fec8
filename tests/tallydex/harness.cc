/*
 * Starts tallydex as a child process on a scratch tree and decodes the database files it leaves
 * behind, so that tests compare console text, records and index bytes. A test fills the tree,
 * calls run, then reads the result through records, catalogue or file_count. The one state kept
 * between runs is launcher_, which bind_to_file_modes sets and run puts in front of the program.
 * The free functions build the expected side: the console texts, and the index recomputed from the
 * records read back.
 */
#include "tests/tallydex/harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"

namespace tdx {

const char* const kBanner =
    "TALLYDEX 3.0\nFile catalogue builder for KV bulletin-board hosts\n"
    "Copyright (C) KV host utilities authors. All rights reserved.\n";
const char* const kRenFailed = "Duplicate file name or file not found\n";

Tree::Tree() : ScratchDir("tallydex-test") { dir("KV"); }

Result Tree::run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& cwd) const {
  // The program sees only what the test gives it, not the test's own
  // environment.
  test_support::RunOptions options;
  options.args = args;
  options.cwd = *this / cwd;
  options.inherit_env = false;
  options.env.emplace_back("DOSDRIVE_D", path());
  bool kvpath = true;
  for (const std::string& e : env) {
    // Either form turns off the default KVPATH below; "-KVPATH" is then dropped here, so the
    // program runs with no KVPATH at all.
    if (e.rfind("KVPATH=", 0) == 0 || e == "-KVPATH") kvpath = false;
    if (e == "-KVPATH") continue;
    const size_t eq = e.find('=');
    options.env.emplace_back(e.substr(0, eq), eq == std::string::npos ? "" : e.substr(eq + 1));
  }
  if (kvpath) options.env.emplace_back("KVPATH", "D:\\KV\\");
  // Nothing is inherited, so the sanitizer's settings have to be handed over by name.
  const char* asan = getenv("ASAN_OPTIONS");
  if (asan != nullptr) options.env.emplace_back("ASAN_OPTIONS", asan);

  std::string program = TALLYDEX_BIN;
  if (!launcher_.empty()) {
    // The program's path goes in first and the launcher's arguments then go before it, giving
    // setpriv, its option, tallydex, and the test's arguments.
    options.args.insert(options.args.begin(), program);
    options.args.insert(options.args.begin(), launcher_.begin() + 1, launcher_.end());
    program = launcher_[0];
  }
  const test_support::Outcome o = test_support::run_program(program, options);
  // What the program says on its error stream (a sanitizer's report) stays
  // in the test's log.
  std::cerr << o.err;
  Result r;
  r.code = o.code;
  r.out = o.out;
  r.err = o.err;
  return r;
}

std::string Tree::bind_to_file_modes() {
  if (::geteuid() != 0) return "";
  const std::string setpriv = "/usr/bin/setpriv";
  const std::vector<std::string> drop = {setpriv, "--bounding-set=-dac_override,-dac_read_search"};
  test_support::RunOptions probe;
  // A trial run on /bin/true shows whether setpriv can really drop the capabilities here;
  // launcher_ stays unset if it can't.
  probe.args = {drop[1], "/bin/true"};
  if (::access(setpriv.c_str(), X_OK) != 0 || test_support::run_program(setpriv, probe).code != 0)
    return "running as root, and " + setpriv + " (util-linux) cannot drop the capabilities that override file modes";
  launcher_ = drop;
  return "";
}

std::map<std::string, std::string> everything(const Tree& t) {
  std::map<std::string, std::string> files;
  const std::filesystem::path root = t / "";
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    std::string what = e.is_directory() ? "dir" : t.contents(rel);
    // The time exposes a file rewritten with the same bytes, which contents alone would miss.
    what += "@" + std::to_string(std::filesystem::last_write_time(e.path()).time_since_epoch().count());
    files[rel] = what;
  }
  return files;
}

std::vector<Rec> Tree::records(const std::string& dir, int n) const {
  const std::string data = contents(dir + "/FILES_" + std::to_string(n) + ".CTL");
  std::vector<Rec> recs;
  // Record 0 is a header, so reading starts at byte 112; a cut-off record at the end is left out,
  // and a file under 224 bytes gives none.
  for (size_t at = 112; at + 112 <= data.size(); at += 112) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    Rec r;
    r.deleted = p[0];
    // Text fields end at a NUL or at their full width, 31 bytes here and 61 for the path, so a
    // full field needs no terminator.
    r.name = std::string(reinterpret_cast<const char*>(p + 1), strnlen((const char*)p + 1, 31));
    r.path = std::string(reinterpret_cast<const char*>(p + 32), strnlen((const char*)p + 32, 61));
    r.size = le::get32(p + 93);
    r.month = p[97];
    r.day = p[98];
    r.year = le::get16(p + 99);
    r.bits = to_hex(p + 101, 8);
    r.origin = p[109];
    r.cdrom = p[110];
    r.dc4 = p[111];
    r.db = n;
    r.rec_no = static_cast<int>(at / 112);
    recs.push_back(r);
  }
  return recs;
}

std::map<std::string, Rec> Tree::catalogue(const std::string& dir) const {
  std::map<std::string, Rec> all;
  // A name held by several databases keeps the record read last, from the highest number.
  for (int n = 0; n < 5; ++n)
    for (const Rec& r : records(dir, n)) all[r.name] = r;
  return all;
}

uint32_t Tree::file_count(const std::string& dir, int n) const {
  const std::string data = contents(dir + "/FILES_" + std::to_string(n) + ".CTL");
  // All ones means no whole header record, which keeps a short file distinct from a count of zero.
  if (data.size() < 112) return 0xFFFFFFFFu;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
  return le::get32(p + 93);
}

std::string ren_lines(const std::string& lan, bool fail) {
  std::string s;
  for (int n = 0; n < 5; ++n)
    for (const char* ext : {"CTL", "IDX"}) {
      s += "REN  " + lan + "FILES_" + std::to_string(n) + "." + ext + "  OFILES_" +
           std::to_string(n) + "." + ext + "\n";
      if (fail) s += kRenFailed;
    }
  return s;
}

std::string init_text() { return "\n\n\nInitializing new database...\n"; }

std::string totals(long files, long hits, long misses, long dups) {
  char buf[200];
  snprintf(buf, sizeof buf,
           "\n\n%5ld Files processed.\n%5ld Cache hit count.\n%5ld Cache miss count.\n%5ld "
           "Duplicate File Count.\n",
           files, hits, misses, dups);
  return buf;
}

std::string expected_index(const std::vector<Rec>& recs, uint16_t slots) {
  // Six header bytes come before the slots, so slot 0 starts at byte 6 and slot 2 at byte 18.
  std::string idx((slots + 1u) * 6u, '\0');
  auto slot = [&idx](uint16_t value) { return reinterpret_cast<uint8_t*>(&idx[(value + 1u) * 6u]); };
  for (const Rec& r : recs) {
    // Records were added in record order, each to the first free slot on
    // its probe path.
    const uint16_t crc = storecheck::key_crc(r.name);
    storecheck::Probe probe(crc, slots);
    // A record number of 0 marks a free slot, which works because records are numbered from 1.
    // Colliding names take slots in the order of recs, so that order affects the result.
    while (le::get16(slot(probe.value()) + 4) != 0) {
      if (!probe.next()) throw std::logic_error("no free slot for " + r.name);
    }
    uint8_t* s = slot(probe.value());
    s[0] = static_cast<uint8_t>(r.deleted);
    le::put16(s + 2, crc);
    le::put16(s + 4, static_cast<uint16_t>(r.rec_no));
  }
  // The header's count sits at bytes 2 and 3 and includes records flagged as deleted.
  le::put16(reinterpret_cast<uint8_t*>(&idx[2]), static_cast<uint16_t>(recs.size()));
  return idx;
}

}  // namespace tdx
