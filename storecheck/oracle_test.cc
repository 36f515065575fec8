// The checker's CRCs and probe sequence are written apart from the library's,
// so that the checker does not trust what it checks. Here the two must agree
// on many random keys and table sizes; the check values that both are held
// to live in one table (testsupport/check_values.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/hex.h"
#include "store/orda.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"

using namespace orda;

namespace storecheck {
namespace {

constexpr uint32_t kSeed = 20261218;

// 0 to 79 bytes (what the key field holds), any value but the terminator;
// half of them drawn from letters, digits and the dot, as names are.
std::string random_key(std::mt19937& rng) {
  static const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
  std::uniform_int_distribution<int> length(0, ORDA_KEY_SIZE - 1);
  std::uniform_int_distribution<int> any_byte(1, 255);
  std::uniform_int_distribution<size_t> name_char(0, sizeof kNameChars - 2);
  const bool name_like = rng() % 2 == 0;
  std::string key(static_cast<size_t>(length(rng)), ' ');
  for (char& c : key) c = name_like ? kNameChars[name_char(rng)] : static_cast<char>(any_byte(rng));
  return key;
}

uint16_t library_key_crc(const std::string& key) {
  ORDA_FCB fcb{};
  std::snprintf(fcb.KEY, sizeof fcb.KEY, "%s", key.c_str());
  return CRC_CALC(&fcb);
}

// The register TALLYDEX's database choice reads: the base name and four
// zero bytes through the library's 32-bit CRC.
uint32_t library_name_register(const std::string& name) {
  CRC_REG_HI = 0xFFFF;
  CRC_REG_LO = 0xFFFF;
  for (size_t i = 0; i < name.size() && name[i] != '.'; ++i) CCITT_CRC32_CALC(static_cast<uint8_t>(name[i]));
  for (int i = 0; i < 4; ++i) CCITT_CRC32_CALC(0);
  return static_cast<uint32_t>(CRC_REG_HI) << 16 | CRC_REG_LO;
}

TEST(Oracle, CrcsAgreeWithTheLibraryOnRandomKeys) {
  std::mt19937 rng(kSeed);
  for (int i = 0; i < 20000; ++i) {
    const std::string key = random_key(rng);
    ASSERT_EQ(library_key_crc(key), key_crc(key)) << to_hex(key);
    ASSERT_EQ(library_name_register(key), name_crc32_register(key)) << to_hex(key);
  }
}

// Every table size the library grows through, and sizes that are not prime,
// small and large (the largest ones wrap the step's sum at 16 bits).
std::vector<uint16_t> table_sizes(std::mt19937& rng) {
  std::vector<uint16_t> sizes(default_primes, default_primes + 7);
  for (uint16_t n : {1, 2, 3, 256, 1000, 32768, 65535}) sizes.push_back(n);
  std::uniform_int_distribution<int> any_size(1, 65535);
  for (int i = 0; i < 24; ++i) sizes.push_back(static_cast<uint16_t>(any_size(rng)));
  return sizes;
}

TEST(Oracle, ProbePathsAgreeWithTheLibraryOnRandomKeys) {
  std::mt19937 rng(kSeed + 1);
  const std::vector<uint16_t> sizes = table_sizes(rng);
  for (int i = 0; i < 500; ++i) {
    const uint16_t crc = key_crc(random_key(rng));
    for (uint16_t size : sizes) {
      HASH_CRC = crc;
      HASH_MAX = size;
      START_HASH();
      Probe probe(crc, size);
      ASSERT_EQ(HASH_VALUE, probe.value()) << "CRC " << crc << ", " << size << " slots";
      // Along the path up to the table's size, where the checker stops a path
      // that never comes back: the same slots, and back at the first one at
      // the same step.
      const int steps = size < 600 ? size - 1 : 600;
      for (int step = 1; step <= steps; ++step) {
        const bool library_goes_on = NEXT_HASH() != 0;
        const bool oracle_goes_on = probe.next();
        ASSERT_EQ(HASH_VALUE, probe.value()) << "CRC " << crc << ", " << size << " slots, step " << step;
        ASSERT_EQ(library_goes_on, oracle_goes_on) << "CRC " << crc << ", " << size << " slots, step " << step;
        if (!library_goes_on) break;
      }
    }
  }
}

}  // namespace
}  // namespace storecheck
