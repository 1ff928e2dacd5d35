#include "engine/worker/ScanBar.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// The one bar formula of the scans, the log reader, imaging, the preview and the copy page: 0 for
// an empty total, capped at 100, exact in 64 bits.
TEST(ScanBar, PositionIsTheShareOfTheTotal) {
  EXPECT_EQ(ScanBar::Position(5, 0), 0);
  EXPECT_EQ(ScanBar::Position(1, 3), 33);
  EXPECT_EQ(ScanBar::Position(7, 5), 100);
  EXPECT_EQ(ScanBar::Position(UINT64_MAX - 1, UINT64_MAX), 99);
}

}  // namespace
