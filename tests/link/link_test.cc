#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dos/dos.h"
#include "store/orda.h"
#include "tallydex/run.h"
#include "torvell/sfopen.h"
#include "torvell/torvell.h"

using namespace orda;
using namespace tallydex;
using namespace torvell;

namespace {

// Taking the programs' entry points and both error reports pulls their
// object files into this program: the link fails if two of them define
// one name.
TEST(OneProgram, HoldsTheStoreAndBothPrograms) {
  void (*store_report)(const char*, const char*) = orda::PRT_ERROR;
  void (*torvell_report)(const char*, const char*) = torvell::PRT_ERROR;
  EXPECT_NE(reinterpret_cast<void*>(store_report), reinterpret_cast<void*>(torvell_report));
  EXPECT_NE(reinterpret_cast<void*>(&tallydex::tallydex_main),
            reinterpret_cast<void*>(&torvell::torvell_main));
}

// Both open modes add deny-none sharing to the same access flags.
TEST(OneProgram, OpenModesAgree) {
  for (uint16_t flags : {dos::kOpenRead, dos::kOpenWrite, dos::kOpenReadWrite}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(orda::O_MODE(flags), torvell::O_MODE(flags));
    EXPECT_EQ(orda::O_MODE(flags), uint16_t(flags | dos::kDenyNone));
  }
}

}  // namespace
