/*
 * Picks where a message box stands over the window that raised it. PlaceBoxOver first tries the
 * owner-centred position, clamped to the screen. If that covers a button, it gathers x and y start
 * positions from Candidates, tries every x-y pair that lies fully on screen and covers no button,
 * and keeps the pair nearest the centred point. Overlaps and KeepWithin are the rectangle test and
 * the clamp it relies on.
 */
#include "dialogs/BoxPlacement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Edges are half-open, so touching rectangles do not overlap: a box at x 0, width 10, is clear of
// a button at x 10.
bool Overlaps(int x, int y, int width, int height, const ScreenRect& r) {
  return x < r.x + r.width && r.x < x + width && y < r.y + r.height && r.y < y + height;
}

// Start positions along one axis: the centred one, the owner's outside edges, and each button's
// near and far side.
std::vector<int> Candidates(int centred, int ownerStart, int ownerLength, int size,
                            std::span<const ScreenRect> buttons, bool horizontal) {
  // The two owner-edge positions put the box just outside the owner, one gap away from it.
  std::vector<int> out = {centred, ownerStart - size - kBoxButtonGap,
                          ownerStart + ownerLength + kBoxButtonGap};
  for (const ScreenRect& b : buttons) {
    const int start = horizontal ? b.x : b.y;
    const int length = horizontal ? b.width : b.height;
    out.push_back(start - size - kBoxButtonGap);
    out.push_back(start + length + kBoxButtonGap);
  }
  return out;
}

// Clamps the box into the screen; when the box is wider than the screen, max wins and the box
// starts at the screen's edge. Example: screen 0..1920, box 400 wide at 1700 gives min(1700, 1520)
// = 1520.
int KeepWithin(int at, int size, int screenStart, int screenLength) {
  return std::max(screenStart, std::min(at, screenStart + screenLength - size));
}

}  // namespace

ScreenPoint PlaceBoxOver(const ScreenRect& owner, int width, int height,
                         std::span<const ScreenRect> buttons, const ScreenRect& screen) {
  const ScreenPoint centred = {
      KeepWithin(owner.x + (owner.width - width) / 2, width, screen.x, screen.width),
      KeepWithin(owner.y + (owner.height - height) / 2, height, screen.y, screen.height)};
  auto clear = [&](int x, int y) {
    return std::none_of(buttons.begin(), buttons.end(), [&](const ScreenRect& b) {
      return Overlaps(x, y, width, height, b);
    });
  };
  // Most calls end here, without building candidates.
  if (clear(centred.x, centred.y)) return centred;
  const std::vector<int> xs =
      Candidates(centred.x, owner.x, owner.width, width, buttons, /*horizontal=*/true);
  const std::vector<int> ys =
      Candidates(centred.y, owner.y, owner.height, height, buttons, /*horizontal=*/false);
  ScreenPoint best = centred;
  int64_t bestDistance = INT64_MAX;
  for (int x : xs) {
    // Off-screen columns are skipped before the inner loop, so each (x, y) pair is tested only
    // when both axes fit.
    if (x < screen.x || x + width > screen.x + screen.width) continue;
    for (int y : ys) {
      if (y < screen.y || y + height > screen.y + screen.height || !clear(x, y)) continue;
      const int64_t dx = x - centred.x;
      const int64_t dy = y - centred.y;
      // The squared distance is computed in 64 bits so large screen coordinates cannot overflow,
      // and comparing squares keeps the same order as true distances.
      const int64_t distance = dx * dx + dy * dy;
      // Strict less-than keeps the first of equally near pairs, in candidate order.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = {x, y};
      }
    }
  }
  // Still the centred point when no candidate pair is both on screen and clear of every button.
  return best;
}
