// Stores whose files hold garbage: every operation must end, stay within
// its buffers (the sanitizer build checks) and report one of its codes.
#include <random>

#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

class DamagedTest : public StoreTest, public ::testing::WithParamInterface<int> {};

void scribble(const std::string& path, std::mt19937& rng, size_t length) {
  Bytes bytes(length);
  for (uint8_t& b : bytes) {
    // Mostly small values, so that slots look occupied, deleted or reclaimed
    // and record numbers point into the data file.
    b = uint8_t(rng() % 4 == 0 ? rng() : rng() % 3);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_P(DamagedTest, EveryOperationEndsWithOneOfItsCodes) {
  std::mt19937 rng{uint32_t(GetParam())};
  ORDA_FCB* fcb = create_store();
  ASSERT_EQ(0, ORDA(ORDA_OP_CLOSE, fcb));
  scribble(host("STORE.IDX"), rng, 6 + rng() % 4000);
  scribble(host("STORE.CTL"), rng, rng() % 20000);
  fcb->LAN_FLAG = GetParam() % 2;
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fcb));
  testing::internal::CaptureStdout();
  for (int step = 0; step < 300; ++step) {
    std::string key = "G" + std::to_string(rng() % 40);
    int16_t r;
    switch (rng() % 7) {
      case 0:
        r = add(fcb, key.c_str(), ORDA_OP_ADD);
        EXPECT_TRUE(r == 0 || r == ORDA_FAIL);
        break;
      case 1:
        r = add(fcb, key.c_str(), ORDA_OP_ADD_SCAN);
        EXPECT_TRUE(r == 0 || r == ORDA_FAIL);
        break;
      case 2:
        r = keyed(fcb, ORDA_OP_READ, key.c_str());
        EXPECT_TRUE(r >= ORDA_FAIL && r <= 255);
        break;
      case 3:
        fcb->KEY_CRC = uint16_t(rng());
        fcb->KEY_ID = rng();
        r = ORDA(ORDA_OP_READ_ID, fcb);
        EXPECT_TRUE(r >= ORDA_FAIL && r <= 255);
        break;
      case 4:
        r = keyed(fcb, ORDA_OP_DELETE, key.c_str());
        EXPECT_TRUE(r == 0 || r == 1 || r == ORDA_FAIL);
        break;
      case 5:
        r = keyed(fcb, ORDA_OP_UNDELETE, key.c_str());
        EXPECT_TRUE(r == 0 || r == ORDA_FAIL);
        break;
      default:
        if (rng() % 10 == 0) {
          EXPECT_EQ(0, ORDA(ORDA_OP_REORG, fcb));
        }
        break;
    }
  }
  testing::internal::GetCapturedStdout();
  // A key added last is found, unless the damaged table had no room for it.
  if (add(fcb, "LAST.KEY") == 0) {
    EXPECT_EQ(0, keyed(fcb, ORDA_OP_READ, "LAST.KEY"));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamagedTest, ::testing::Range(1, 13));

}  // namespace
}  // namespace orda_test
