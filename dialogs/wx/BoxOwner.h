// The window a message box speaks about, and the box's place over it (dialogs/BoxPlacement.h).
#pragma once

class wxDialog;
class wxWindow;

// The window the user acts in now: the top-level window shown and enabled that was made last (a
// running page disables the windows beneath it, a box the page beneath it). nullptr when none.
wxWindow* BoxOwner();

// Puts box over its parent as PlaceBoxOver says, clear of the parent's buttons and progress bars;
// a box without a parent is centred on the screen.
void PlaceOverParent(wxDialog& box);
