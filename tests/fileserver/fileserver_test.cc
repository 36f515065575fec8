// The store shared through a real Samba server: SMB stations (DOS nodes on
// the LAN) and the programs on the server's own disk keep each other out of
// the store's three lock regions, in both directions, and work on one store
// together without losing anything. A share without POSIX locking must show
// the fault, so that the checks are known to catch it.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "platform/hex.h"
#include "storecheck/check.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"
#include "storecheck/store_image.h"
#include "tests/fileserver/samba_server.h"
#include "tests/fileserver/station.h"
#include "testsupport/child_process.h"
#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace fileserver_test {
namespace {

using test_support::Child;
using test_support::Outcome;
using test_support::ScratchDir;
using test_support::run_program;

constexpr int kRecLen = 112;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The store's lock regions: the data lock over record 0 of the data file,
// the index lock over the index's header slot, and the turnstile on the
// last byte a 32-bit offset names in the data file.
struct Region {
  const char* name;
  const char* file;
  uint32_t start, length;
};
const Region kRegions[] = {
    {"data", "S.CTL", 0, kRecLen},
    {"index", "S.IDX", 0, 6},
    {"turnstile", "S.CTL", 0xFFFFFFFFu, 1},
};

std::string record(const std::string& key) {
  std::string r(kRecLen, '\0');
  r.replace(1, key.size(), key);
  return r;
}

// The fixture: a private smbd serving two shares, "store" as the board's
// file server would (POSIX locking on) and "nolock" without POSIX locking,
// and a guest station logged in on "store". Skips, saying why, where smbd
// or the station cannot run.
class FileServer : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.dir("smbd");
    scratch_.dir("store");
    scratch_.dir("nolock");
    server_ = std::make_unique<SambaServer>(
        scratch_ / "smbd", std::vector<Share>{{"store", scratch_ / "store", true}, {"nolock", scratch_ / "nolock", false}});
    if (!server_->started()) GTEST_SKIP() << "no Samba server for this test: " << server_->why_not();
    // Both stations start at once: each takes a while to load its modules.
    station_ = std::make_unique<Station>();
    second_ = std::make_unique<Station>();
    std::string why_not;
    if (!connect(*station_, "store", &why_not)) GTEST_SKIP() << why_not;
    ASSERT_EQ(0, orda({"create", store()}).code);
    // smbd started by a user other than root takes logins but cannot act
    // as the share's user.
    const std::string opened = station_->call("open S.CTL");
    if (opened != "ok 1")
      GTEST_SKIP() << "smbd (started by uid " << ::geteuid() << ") does not serve the share's files: " << opened;
    ASSERT_EQ("ok", station_->call("close 1"));
  }

  // Logs the station in on the share once the server takes logins; false,
  // with the reason, when it never does.
  bool connect(Station& station, const std::string& share, std::string* why_not) {
    std::string reply;
    for (int waited = 0; waited < 10000; waited += 20) {
      reply = station.call("login " + std::to_string(server_->port()) + " " + share);
      if (reply == "ok") return true;
      if (reply == "err station gone") {
        *why_not = "the SMB station (/usr/bin/python3 with Debian's python3-impacket) cannot run: " + station.err();
        return false;
      }
      if (!server_->running()) {
        *why_not = "smbd ended at once: " + server_->log_tail();
        return false;
      }
      clk::delay_ms(20);
    }
    *why_not = "smbd took no login within 10 seconds (" + reply + "): " + server_->log_tail();
    return false;
  }

  std::string store() const { return scratch_ / "store/S"; }

  Outcome orda(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(ORDA_BIN, {args, input, "", {}});
  }

  // An orda process beside the test, its input given and closed.
  std::unique_ptr<Child> orda_beside(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{ORDA_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = std::make_unique<Child>(argv);
    child->send(input);
    child->close_input();
    return child;
  }

  // A DOS handle on a file of a share's directory, as the programs on the
  // server open it.
  int open_here(const std::string& share_dir, const std::string& name) {
    return dos::open(dos::from_host_path(scratch_ / (share_dir + "/" + name)).c_str(),
                     dos::kOpenReadWrite | dos::kDenyNone);
  }

  static std::string region_args(const Region& r) {
    return std::to_string(r.start) + " " + std::to_string(r.length);
  }

  ScratchDir scratch_{"fileserver"};
  std::unique_ptr<SambaServer> server_;
  std::unique_ptr<Station> station_;
  std::unique_ptr<Station> second_;  // not logged in: for a second share or party
};

// A station's lock on each region refuses the store's with error 33 (lock
// violation), and the store sees it held; released, it is the store's.
TEST_F(FileServer, StationsLockRefusesTheStoresOnEveryRegion) {
  int station_handle = 0;
  for (const Region& r : kRegions) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ("ok " + std::to_string(++station_handle), station_->call(std::string("open ") + r.file));
    const std::string sh = std::to_string(station_handle) + " ";
    const int h = open_here("store", r.file);
    ASSERT_GE(h, 5);
    ASSERT_EQ("ok", station_->call("lock " + sh + region_args(r)));
    EXPECT_EQ(-1, dos::lock(h, r.start, r.length, 0));
    EXPECT_EQ(dos::kErrLockViolation, dos::last_error());
    EXPECT_EQ(1, dos::held_elsewhere(h, r.start, r.length));
    ASSERT_EQ("ok", station_->call("unlock " + sh + region_args(r)));
    EXPECT_EQ(0, dos::held_elsewhere(h, r.start, r.length));
    EXPECT_EQ(0, dos::lock(h, r.start, r.length, 0));
    EXPECT_EQ(0, dos::lock(h, r.start, r.length, 1));
    dos::close(h);
  }
}

// The store's lock on each region refuses a station's lock
// (LOCK_NOT_GRANTED) and, under strict locking, its reads and writes of
// the region (FILE_LOCK_CONFLICT); released, the station gets the lock.
TEST_F(FileServer, StoresLockRefusesTheStationsLockReadAndWrite) {
  int station_handle = 0;
  for (const Region& r : kRegions) {
    SCOPED_TRACE(r.name);
    const std::string opened = station_->call(std::string("open ") + r.file);
    ASSERT_EQ("ok " + std::to_string(++station_handle), opened);
    const std::string sh = std::to_string(station_handle) + " ";
    const int h = open_here("store", r.file);
    ASSERT_GE(h, 5);
    ASSERT_EQ(0, dos::lock(h, r.start, r.length, 0));
    EXPECT_EQ("err STATUS_LOCK_NOT_GRANTED", station_->call("lock " + sh + region_args(r)));
    EXPECT_EQ("err STATUS_FILE_LOCK_CONFLICT", station_->call("read " + sh + region_args(r)));
    EXPECT_EQ("err STATUS_FILE_LOCK_CONFLICT", station_->call("write " + sh + std::to_string(r.start) + " 5a"));
    ASSERT_EQ(0, dos::lock(h, r.start, r.length, 1));
    EXPECT_EQ("ok", station_->call("lock " + sh + region_args(r)));
    EXPECT_EQ("ok", station_->call("unlock " + sh + region_args(r)));
    dos::close(h);
  }
  // Nothing was written by the refused writes.
  EXPECT_EQ(std::string(kRecLen, '\0'), test_support::read_file(store() + ".CTL"));
}

// The negative control: on a share without POSIX locking the same check
// finds the fault, a station granted a lock the store holds, and so does
// locktest's probe against a station holding the lock.
TEST_F(FileServer, WithoutPosixLockingTheLockCheckFindsTheFault) {
  std::string why_not;
  Station* station = second_.get();
  ASSERT_TRUE(connect(*station, "nolock", &why_not)) << why_not;
  test_support::write_file(scratch_ / "nolock/S.CTL", std::string(kRecLen, '\0'));
  const int h = open_here("nolock", "S.CTL");
  ASSERT_GE(h, 5);
  ASSERT_EQ(0, dos::lock(h, 0, kRecLen, 0));
  ASSERT_EQ("ok 1", station->call("open S.CTL"));
  EXPECT_EQ("ok", station->call("lock 1 0 " + std::to_string(kRecLen))) << "the fault did not show";
  dos::close(h);

  test_support::write_file(scratch_ / "nolock/LOCKTEST.TMP", "");
  ASSERT_EQ("ok 2", station->call("open LOCKTEST.TMP"));
  ASSERT_EQ("ok", station->call("lock 2 0 1"));
  Outcome o = orda({"locktest", scratch_ / "nolock", "--probe"});
  EXPECT_EQ(3, o.code);
  EXPECT_TRUE(has(o.err, "granted")) << o.err;
}

// locktest with a station on the share as one party: the station's lock
// refuses the server's probe, and the server's holder refuses the station.
TEST_F(FileServer, LocktestBetweenAStationAndTheServer) {
  Outcome o = orda({"locktest", scratch_ / "store"});
  EXPECT_EQ(0, o.code) << o.err;
  test_support::write_file(scratch_ / "store/LOCKTEST.TMP", "");
  ASSERT_EQ("ok 1", station_->call("open LOCKTEST.TMP"));
  ASSERT_EQ("ok", station_->call("lock 1 0 1"));
  o = orda({"locktest", scratch_ / "store", "--probe"});
  EXPECT_EQ(0, o.code) << o.err;
  EXPECT_TRUE(has(o.out, "Refused")) << o.out;
  ASSERT_EQ("ok", station_->call("unlock 1 0 1"));
  o = orda({"locktest", scratch_ / "store", "--probe"});
  EXPECT_EQ(3, o.code);
  EXPECT_TRUE(has(o.err, "granted")) << o.err;

  Child holder({ORDA_BIN, "locktest", scratch_ / "store", "--hold", "60"});
  std::string line;
  ASSERT_TRUE(holder.read_line(&line)) << holder.err();
  EXPECT_EQ("err STATUS_LOCK_NOT_GRANTED", station_->call("lock 1 0 1"));
  holder.kill();
  EXPECT_EQ("ok", station_->call("lock 1 0 1"));
}

// orda add and batch with --lan wait while a station holds the data lock
// and succeed once it lets go; with a shorter --lock-wait they give up and
// say the store is locked.
TEST_F(FileServer, OrdaWaitsForAStationsDataLock) {
  ASSERT_EQ("ok 1", station_->call("open S.CTL"));
  ASSERT_EQ("ok", station_->call("lock 1 0 " + std::to_string(kRecLen)));

  // Two give up after a second; two wait the two seconds the station holds
  // the lock and then get in.
  const uint64_t start = clk::now_ms();
  auto give_up_add = orda_beside({"--lan", "--lock-wait", "1", "add", store(), "EARLY"}, to_hex(record("EARLY")));
  auto give_up_batch = orda_beside({"--lan", "--lock-wait", "1", "batch", store()},
                                   "add EARLY " + to_hex(record("EARLY")) + "\n");
  auto add = orda_beside({"--lan", "add", store(), "ADDED"}, to_hex(record("ADDED")));
  auto batch = orda_beside({"--lan", "batch", store()}, "add BATCHED " + to_hex(record("BATCHED")) + "\n");
  EXPECT_EQ(3, give_up_add->wait());
  EXPECT_TRUE(has(give_up_add->err(), "locked by another program")) << give_up_add->err();
  EXPECT_EQ("-1 locked\n", give_up_batch->read_rest());
  EXPECT_EQ(3, give_up_batch->wait());
  EXPECT_TRUE(has(give_up_batch->err(), "locked by another program")) << give_up_batch->err();
  const uint64_t held = clk::now_ms() - start;
  if (held < 2000) clk::delay_ms(uint32_t(2000 - held));
  EXPECT_TRUE(add->running());
  EXPECT_TRUE(batch->running());
  ASSERT_EQ("ok", station_->call("unlock 1 0 " + std::to_string(kRecLen)));
  EXPECT_EQ(0, add->wait()) << add->err();
  EXPECT_EQ("0\n", batch->read_rest());
  EXPECT_EQ(0, batch->wait()) << batch->err();

  EXPECT_EQ(0, orda({"get", store(), "ADDED"}).code);
  EXPECT_EQ(0, orda({"get", store(), "BATCHED"}).code);
  EXPECT_EQ(2, orda({"get", store(), "EARLY"}).code);
  Outcome check = orda({"check", store()});
  EXPECT_EQ(0, check.code) << check.out;
}

// One party of the shared run, driven a request at a time.
struct Party {
  std::string name;
  Child* child;
  int left;              // requests still to send
  bool waiting = false;  // a reply is due
};

// Two orda --lan writers fed a line at a time, a station adding under the
// store's locks and a station taking snapshots under both locks, all at
// once on one store: every add acknowledged, every snapshot consistent,
// and the store clean at the end.
TEST_F(FileServer, WritersAndReadersOnBothSidesLoseNothing) {
  constexpr int kLocalAdds = 40, kStationAdds = 40;
  const storecheck::RecordLayout layout;
  const auto tables = storecheck::known_size_tables();
  const uint16_t table_size = 503;  // never grows: fewer records than 3/4 of it

  std::string why_not;
  Station* reader = second_.get();
  ASSERT_TRUE(connect(*reader, "store", &why_not)) << why_not;
  for (Station* s : {station_.get(), reader}) {
    ASSERT_EQ("ok 1", s->call("open S.CTL"));
    ASSERT_EQ("ok 2", s->call("open S.IDX"));
  }
  Child local_a({ORDA_BIN, "--lan", "batch", store()});
  Child local_b({ORDA_BIN, "--lan", "batch", store()});
  std::vector<Party> parties = {{"A", &local_a, kLocalAdds},
                                {"B", &local_b, kLocalAdds},
                                {"smb writer", &station_->child(), kStationAdds},
                                {"smb reader", &reader->child(), -1}};
  std::set<std::string> expected;
  std::map<std::string, int> sent;
  auto next_request = [&](Party& p) {
    const int n = sent[p.name]++;
    if (p.name == "smb reader") return "snapshot 1 2 " + std::to_string(kRecLen) + "\n";
    const std::string key = (p.name == "smb writer" ? "SMB" : p.name) + std::to_string(n) + ".ZIP";
    expected.insert(key);
    if (p.name != "smb writer") return "add " + key + " " + to_hex(record(key)) + "\n";
    const uint16_t crc = storecheck::key_crc(key);
    std::string slots;
    storecheck::Probe probe(crc, table_size);
    for (int i = 0; i < 64; ++i) {
      slots += (i ? "," : "") + std::to_string(probe.value() + 1);
      if (!probe.next()) break;
    }
    return "add 1 2 " + to_hex(record(key)) + " " + std::to_string(crc) + " " + slots + "\n";
  };

  int snapshots = 0;
  std::vector<std::string> failures;
  for (Party& p : parties) {
    ASSERT_TRUE(p.child->send(next_request(p)));
    p.waiting = true;
  }
  auto writers_done = [&] {
    for (const Party& p : parties)
      if (p.left > 0) return false;
    return true;
  };
  while (failures.empty()) {
    std::vector<pollfd> fds;
    std::vector<Party*> polled;
    for (Party& p : parties) {
      if (!p.waiting) continue;
      fds.push_back({p.child->out_fd(), POLLIN, 0});
      polled.push_back(&p);
    }
    if (fds.empty()) break;
    // A run that stalls fails rather than hangs.
    if (::poll(fds.data(), fds.size(), 60000) <= 0) {
      failures.push_back("no party answered within a minute");
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      Party& p = *polled[i];
      if (fds[i].revents == 0) continue;
      if (!p.child->fill() && !p.child->line_ready()) {
        failures.push_back(p.name + " ended: " + p.child->err());
        break;
      }
      std::string reply;
      if (!p.child->line_ready() || !p.child->read_line(&reply)) continue;
      p.waiting = false;
      if (p.name == "smb reader") {
        std::istringstream words(reply);
        std::string status, ctl, idx;
        words >> status >> ctl >> idx;
        std::vector<uint8_t> ctl_bytes, idx_bytes;
        if (status != "ok" || !parse_hex(ctl, &ctl_bytes) || !parse_hex(idx, &idx_bytes)) {
          failures.push_back("snapshot: " + reply.substr(0, 80));
          break;
        }
        ++snapshots;
        storecheck::StoreImage image{ctl_bytes, idx_bytes};
        for (const std::string& problem : storecheck::check_store(image, layout, tables).problems)
          failures.push_back("snapshot " + std::to_string(snapshots) + ": " + problem);
        if (writers_done()) continue;
      } else {
        const bool local = p.name != "smb writer";
        if (local ? reply != "0" : reply.rfind("ok ", 0) != 0) {
          failures.push_back(p.name + " add " + std::to_string(sent[p.name] - 1) + ": " + reply);
          break;
        }
        if (--p.left == 0) {
          if (local) p.child->close_input();
          continue;
        }
      }
      if (!p.child->send(next_request(p))) failures.push_back(p.name + " gone");
      p.waiting = true;
    }
  }
  // The writers' input ends here, after a failure too.
  local_a.close_input();
  local_b.close_input();
  ASSERT_TRUE(failures.empty()) << failures.size() << " failures; the first: " << failures.front();
  EXPECT_GT(snapshots, 0);
  EXPECT_EQ(0, local_a.wait()) << local_a.err();
  EXPECT_EQ(0, local_b.wait()) << local_b.err();

  Outcome check = orda({"check", store()});
  EXPECT_EQ(0, check.code) << check.out;
  storecheck::StoreImage image;
  std::string error;
  ASSERT_TRUE(storecheck::read_host_file(store() + ".CTL", &image.ctl, &error)) << error;
  std::set<std::string> stored;
  for (uint32_t n = 1; n <= image.records(layout); ++n)
    stored.insert(reinterpret_cast<const char*>(image.record(layout, n)) + 1);
  EXPECT_EQ(expected, stored);
}

}  // namespace
}  // namespace fileserver_test
