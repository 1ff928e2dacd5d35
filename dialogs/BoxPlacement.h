// Where a message box stands over the window that raised it, without a window: centred on that
// window, and moved the least distance that leaves every one of its buttons uncovered.
#pragma once

#include <span>

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Gap kept between a moved box and the buttons it stands clear of.
inline constexpr int kBoxButtonGap = 8;

// The top-left corner of a box of width × height: centred on owner, kept on screen; where that
// covers one of buttons (screen rectangles), the nearest place on screen beside or between them
// that covers none. Where no such place exists, the centred one.
ScreenPoint PlaceBoxOver(const ScreenRect& owner, int width, int height,
                         std::span<const ScreenRect> buttons, const ScreenRect& screen);
