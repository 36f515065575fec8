// Random sequences of operations on a small store, checked against a model
// of what each key should read back as. Small tables make collisions,
// expansions, reuse and reclaiming frequent.
#include <map>
#include <random>

#include "store/test_support.h"

using namespace orda;

namespace orda_test {
namespace {

enum class State { Live, Deleted };

struct Entry {
  State state;
  uint32_t version;  // stored in the record, to check what a read returns
};

class ModelTest : public StoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(ModelTest, OperationsAgreeWithTheModel) {
  const uint16_t table[7] = {7, 13, 31, 61, 127, 251, 509};
  set_primes(table);
  BEGIN_PRIME = 7;
  std::mt19937 rng{uint32_t(GetParam())};
  ORDA_FCB* fcb = create_store();
  fcb->LAN_FLAG = GetParam() % 2;
  std::map<std::string, Entry> model;
  uint32_t next_version = 1;
  auto pick_key = [&] {
    std::string key = "R" + std::to_string(rng() % 150) + ".DAT";
    if (rng() % 3 == 0) {
      for (char& c : key) c = char(std::tolower(uint8_t(c)));
    }
    return key;
  };
  auto upper = [](std::string k) {
    for (char& c : k) c = char(std::toupper(uint8_t(c)));
    return k;
  };
  auto read_version = [&] {
    uint32_t v;
    std::memcpy(&v, fcb->REC_BUF + 90, 4);
    return v;
  };

  for (int step = 0; step < 1500; ++step) {
    std::string key = pick_key();
    std::string ukey = upper(key);
    auto it = model.find(ukey);
    int what = int(rng() % 100);
    SCOPED_TRACE("step " + std::to_string(step) + " key " + ukey);
    if (what < 40) {
      int16_t op = rng() % 2 ? ORDA_OP_ADD : ORDA_OP_ADD_SCAN;
      std::memset(fcb->REC_BUF, 0, ORDA_REC_BUF_SIZE);
      std::strcpy(reinterpret_cast<char*>(fcb->REC_BUF) + 1, key.c_str());
      uint32_t v = next_version++;
      std::memcpy(fcb->REC_BUF + 90, &v, 4);
      std::strcpy(fcb->KEY, key.c_str());
      int16_t r = ORDA(op, fcb);
      if (it != model.end() && it->second.state == State::Live) {
        ASSERT_EQ(ORDA_FAIL, r);
      } else {
        ASSERT_EQ(0, r);
        model[ukey] = {State::Live, v};
      }
    } else if (what < 75) {
      int16_t r = keyed(fcb, ORDA_OP_READ, key.c_str());
      if (it == model.end()) {
        ASSERT_EQ(ORDA_FAIL, r);
      } else if (it->second.state == State::Live) {
        ASSERT_EQ(0, r);
        ASSERT_EQ(it->second.version, read_version());
      } else if (r == ORDA_FAIL) {
        model.erase(it);  // its record went to another key
      } else {
        ASSERT_EQ(1, r);
        ASSERT_EQ(it->second.version, read_version());
      }
    } else if (what < 88) {
      int16_t r = keyed(fcb, ORDA_OP_DELETE, key.c_str());
      if (it == model.end()) {
        ASSERT_EQ(ORDA_FAIL, r);
      } else if (it->second.state == State::Live) {
        ASSERT_EQ(0, r);
        it->second.state = State::Deleted;
      } else if (r == ORDA_FAIL) {
        model.erase(it);
      } else {
        ASSERT_EQ(0, r);
      }
    } else if (what < 98) {
      int16_t r = keyed(fcb, ORDA_OP_UNDELETE, key.c_str());
      if (it == model.end()) {
        ASSERT_EQ(ORDA_FAIL, r);
      } else if (it->second.state == State::Live) {
        ASSERT_EQ(0, r);
      } else if (r == ORDA_FAIL) {
        model.erase(it);
      } else {
        ASSERT_EQ(0, r);
        it->second.state = State::Live;
      }
    } else {
      ASSERT_EQ(0, ORDA(ORDA_OP_REORG, fcb));
      ASSERT_EQ(0, fcb->swap_error);
    }
  }

  // Every key the model holds reads back as it says, also through a new
  // control block; the header counts every record appended.
  ORDA_FCB* fresh = make_fcb();
  ASSERT_EQ(0, ORDA(ORDA_OP_OPEN, fresh));
  for (ORDA_FCB* f : {fcb, fresh}) {
    for (const auto& [key, entry] : model) {
      std::strcpy(f->KEY, key.c_str());
      int16_t r = ORDA(ORDA_OP_READ, f);
      // A deleted key may have lost its record to another key since.
      ASSERT_EQ(entry.state == State::Live ? 0 : r == ORDA_FAIL ? ORDA_FAIL : 1, r) << key;
      if (r != ORDA_FAIL) {
        uint32_t v;
        std::memcpy(&v, f->REC_BUF + 90, 4);
        ASSERT_EQ(entry.version, v) << key;
      }
    }
  }
  EXPECT_EQ(ctl().size() / 112 - 1, le16(idx(), 2));
  EXPECT_EQ(std::vector<std::string>{}, check_problems());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, ::testing::Range(1, 9));

}  // namespace
}  // namespace orda_test
