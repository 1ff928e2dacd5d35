/*
 * Finds the window a message box belongs to and places a box over its parent clear of the parent's
 * controls. BoxOwner keeps the last top-level window in list order that is shown, enabled and not
 * being deleted. PlaceOverParent collects the screen rectangles of the visible buttons, gauges and
 * progress bars anywhere below the parent. It hands them, the parent's rectangle, the box size and
 * the display's client area to PlaceBoxOver.
 */
#include "dialogs/wx/BoxOwner.h"

#include <wx/anybutton.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/toplevel.h>

#include <vector>

#include "dialogs/BoxPlacement.h"
#include "widgets/wx/GradientProgressCtrl.h"
#include "widgets/wx/HoverButton.h"

namespace {

ScreenRect ToScreenRect(const wxRect& r) {
  return {r.x, r.y, r.width, r.height};
}

void CollectButtons(const wxWindow& window, std::vector<ScreenRect>& out) {
  for (const wxWindow* child : window.GetChildren()) {
    // The continue comes before the recursive call, so hidden children and child top-level windows
    // are skipped together with everything inside them.
    if (!child->IsShown() || child->IsTopLevel()) continue;
    // A progress bar under a box would hide what the box's text speaks of: kept clear too.
    if (dynamic_cast<const wxAnyButton*>(child) || dynamic_cast<const CHoverButton*>(child) ||
        dynamic_cast<const CGradientProgressCtrl*>(child) || dynamic_cast<const wxGauge*>(child))
      out.push_back(ToScreenRect(child->GetScreenRect()));
    CollectButtons(*child, out);
  }
}

}  // namespace

wxWindow* BoxOwner() {
  wxWindow* owner = nullptr;
  for (wxWindow* w : wxTopLevelWindows) {
    // Each qualifying window overwrites owner, so the last one in list order wins.
    if (w->IsShown() && w->IsEnabled() && !w->IsBeingDeleted()) owner = w;
  }
  return owner;
}

void PlaceOverParent(wxDialog& box) {
  wxWindow* parent = box.GetParent();
  if (!parent || !parent->IsShown()) {
    box.CentreOnScreen();
    return;
  }
  std::vector<ScreenRect> buttons;
  CollectButtons(*parent, buttons);
  const int display = wxDisplay::GetFromWindow(parent);
  // A parent on no known display falls back to display 0's work area.
  const wxRect screen =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const wxSize size = box.GetSize();
  const ScreenPoint at = PlaceBoxOver(ToScreenRect(parent->GetScreenRect()), size.x, size.y,
                                      buttons, ToScreenRect(screen));
  box.SetPosition(wxPoint(at.x, at.y));
}
