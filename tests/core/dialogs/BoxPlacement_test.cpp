// Where a message box stands over the window that raised it: centred on it when that covers none
// of its buttons, else moved the least way clear of them, and never off the screen.
#include <gtest/gtest.h>

#include <vector>

#include "dialogs/BoxPlacement.h"

namespace {

bool Covers(ScreenPoint at, int width, int height, const ScreenRect& r) {
  return at.x < r.x + r.width && r.x < at.x + width && at.y < r.y + r.height &&
         r.y < at.y + height;
}

TEST(BoxPlacement, CentredOnItsWindowAndClearOfItsButtons) {
  const ScreenRect screen = {0, 0, 1280, 1024};
  constexpr int kWidth = 410, kHeight = 140;
  // A page with a toolbar along its top and Back/Next at its foot.
  const ScreenRect page = {100, 100, 700, 500};
  const std::vector<ScreenRect> pageButtons = {
      {110, 110, 60, 40}, {180, 110, 60, 40}, {600, 540, 80, 30}, {700, 540, 80, 30}};
  // A small window whose buttons sit in its middle row, where a centred box lands.
  const ScreenRect small = {400, 300, 420, 160};
  const std::vector<ScreenRect> smallButtons = {{520, 370, 80, 30}, {620, 370, 80, 30}};
  const struct {
    const char* name;
    ScreenRect owner;
    std::vector<ScreenRect> buttons;
    ScreenPoint at;
  } cases[] = {
      {"room between the rows: centred", page, pageButtons, {245, 280}},
      {"no buttons: centred", small, {}, {405, 310}},
      // Centred it would cover the buttons: moved up the least way, clear by the gap.
      {"buttons under the middle: moved clear", small, smallButtons, {405, 222}},
      // Centred on a window at the screen's edge: kept on the screen.
      {"at the screen's edge", {1100, 900, 300, 200}, {}, {870, 884}},
  };
  for (const auto& c : cases) {
    const ScreenPoint at = PlaceBoxOver(c.owner, kWidth, kHeight, c.buttons, screen);
    EXPECT_EQ(at.x, c.at.x) << c.name;
    EXPECT_EQ(at.y, c.at.y) << c.name;
    for (const ScreenRect& b : c.buttons) EXPECT_FALSE(Covers(at, kWidth, kHeight, b)) << c.name;
    EXPECT_GE(at.x, 0) << c.name;
    EXPECT_LE(at.y + kHeight, screen.height) << c.name;
  }
  // A screen with no free place left: the centred place.
  const ScreenRect tight = {0, 0, 420, 160};
  const std::vector<ScreenRect> everywhere = {tight};
  const ScreenPoint at = PlaceBoxOver(tight, kWidth, kHeight, everywhere, tight);
  EXPECT_EQ(at.x, 5);
  EXPECT_EQ(at.y, 10);
}

}  // namespace
