// Fixture and helpers for the store's tests: a fresh temporary directory, the
// virtual clock, no injected faults, the library's own size table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "testsupport/faults.h"
#include "store/orda.h"
#include "storecheck/check.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"
#include "testsupport/host_files.h"
#include "testsupport/scratch_dir.h"

namespace orda_test {

using Bytes = std::vector<uint8_t>;

inline Bytes read_host(const std::string& path) {
  const std::string bytes = test_support::read_file(path);
  return Bytes(bytes.begin(), bytes.end());
}

// A 16-bit field of a file read whole; a file too short to hold it fails the
// test instead of being read past its end.
inline uint16_t le16(const Bytes& b, size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("field past the end of the file");
  return le::get16(b.data() + at);
}

class StoreTest : public ::testing::Test {
 public:
  void SetUp() override {
    dos::reset_for_tests();
    dos::faults::clear();
    clk::use_virtual(0);
    clk::reset_wait_counters();
    orda::reset_primes();
    orda::LAN_PATH[0] = '\0';
  }

  void TearDown() override {
    for (orda::ORDA_FCB* fcb : fcbs_) {
      orda::ORDA(orda::ORDA_OP_CLOSE, fcb);
      orda::RELEASE_FCB(fcb);
    }
    dos::faults::clear();
  }

  // The temporary directory as a DOS path from the host root, with a
  // trailing backslash.
  std::string dos_dir() const { return dir_.dos_path(); }

  std::string host(const std::string& name) const { return dir_ / name; }

  // A control block for store `name` in the temporary directory, with the
  // catalogue's layout (112-byte records, text key from byte 1).
  orda::ORDA_FCB* make_fcb(const char* name = "STORE", int16_t rec_len = 112) {
    orda::ORDA_FCB* fcb = orda::ALLOCATE_FCB();
    fcb->REC_LEN = rec_len;
    fcb->KEY_OFFSET = 1;
    fcb->KEY_TYPE = 0;
    std::snprintf(fcb->DB_PATH, sizeof fcb->DB_PATH, "%s", dos_dir().c_str());
    std::snprintf(fcb->DB_NAME, sizeof fcb->DB_NAME, "%s", name);
    fcbs_.push_back(fcb);
    return fcb;
  }

  orda::ORDA_FCB* create_store(const char* name = "STORE", int16_t rec_len = 112) {
    orda::ORDA_FCB* fcb = make_fcb(name, rec_len);
    EXPECT_EQ(0, orda::ORDA(orda::ORDA_OP_CREATE, fcb));
    return fcb;
  }

  // Fills the record buffer with a record for key (byte 0 = deleted, the
  // key from byte 1, a fill byte elsewhere) and adds it.
  static int16_t add(orda::ORDA_FCB* fcb, const char* key, int16_t op = orda::ORDA_OP_ADD,
                     uint8_t deleted = 0, uint8_t fill = 0x5A) {
    std::memset(fcb->REC_BUF, fill, orda::ORDA_REC_BUF_SIZE);
    fcb->REC_BUF[0] = deleted;
    std::snprintf(reinterpret_cast<char*>(fcb->REC_BUF) + 1, 80, "%s", key);
    fcb->REC_BUF[orda::ORDA_REC_PROTECT] = 0;
    std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", key);
    return orda::ORDA(op, fcb);
  }

  static int16_t keyed(orda::ORDA_FCB* fcb, int16_t op, const char* key) {
    std::snprintf(fcb->KEY, sizeof fcb->KEY, "%s", key);
    return orda::ORDA(op, fcb);
  }

  // The orda tool's own check (independent of the library) of store `name`
  // in the temporary directory, against the size table in use: its
  // problems, none for a sound store.
  std::vector<std::string> check_problems(const std::string& name = "STORE", int rec_len = 112) const {
    storecheck::StoreImage image;
    std::string error;
    if (!storecheck::read_host_file(host(name + ".CTL"), &image.ctl, &error) ||
        !storecheck::read_host_file(host(name + ".IDX"), &image.idx, &error)) {
      return {error};
    }
    storecheck::RecordLayout layout;
    layout.rec_len = rec_len;
    const std::vector<uint16_t> primes(orda::PRIME, orda::PRIME + 7);
    return storecheck::check_store(image, layout, primes).problems;
  }

  Bytes idx() const { return read_host(host("STORE.IDX")); }
  Bytes ctl() const { return read_host(host("STORE.CTL")); }
  bool exists(const std::string& name) const { return dir_.exists(name); }

  test_support::ScratchDir dir_{"orda_test"};
  std::vector<orda::ORDA_FCB*> fcbs_;
};

// A key's CRC and probe path as the tool's oracle computes them, apart from
// the library under test.
inline uint16_t crc_of(const std::string& key) { return storecheck::key_crc(key); }

// `count` distinct keys with one and the same CRC.
inline std::vector<std::string> colliding_keys(size_t count) {
  std::vector<std::vector<std::string>> by_crc(65536);
  for (int i = 0;; ++i) {
    std::string key = "K" + std::to_string(i) + ".DAT";
    auto& group = by_crc[crc_of(key)];
    group.push_back(key);
    if (group.size() == count) return group;
  }
}

}  // namespace orda_test
