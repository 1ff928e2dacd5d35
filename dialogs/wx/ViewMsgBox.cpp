/*
 * Shows a one-button notice box and grows message boxes so long text is not cut off. The
 * constructor lays out the frame, picture, label and OK button from template positions and adds a
 * painted edge. ShowModal calls InitDialog first, which sets the text, applies the look, fits the
 * message and loads the bitmaps. It then places the box over its parent before the modal loop.
 * FitMessage is shared with the question box.
 */
#include "dialogs/wx/ViewMsgBox.h"

#include <algorithm>
#include <string>

#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>

#include "dialogs/wx/BoxOwner.h"
#include "widgets/LabelText.h"
#include "widgets/LookGlobals.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"

namespace {
constexpr int kIdMessage = 1039;
constexpr int kIdPicture = 1172;
}  // namespace

// A copy's end naming files by path, a question naming where a folder lies, are such messages.
void FitMessage(wxDialog& box, CLabel& label, wxStaticBox& frame,
                std::initializer_list<wxWindow*> buttons, bool bottomButtons) {
  const std::string text = label.GetLabel().utf8_string();
  // Measured on the screen: the label is not shown yet.
  wxScreenDC dc;
  dc.SetFont(label.LabelFont());
  auto measure = [&dc](std::string_view s) {
    return dc.GetTextExtent(wxString::FromUTF8(s.data(), s.size())).x;
  };
  const int lineHeight = dc.GetCharHeight();
  const wxSize room = label.GetSize();
  auto fits = [&](int width, int height) {
    // A layout fits only if no line is wider than width (a single word too long stays over) and
    // all lines together fit the height.
    const auto lines = LayoutLabelLines(text, LabelTextFormat{}, width, measure);
    for (const std::string& line : lines)
      if (measure(line) > width) return false;
    return static_cast<int>(lines.size()) * lineHeight <= height;
  };
  // A message that already fits keeps the template size.
  if (fits(room.x, room.y)) return;
  int widest = 0;
  // Measures each newline-separated line without wrapping. For "ab\ncd": at 0 gives end 2, at 3
  // finds no newline so end is 5, and at 6 ends the loop.
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    widest = std::max(widest, measure(std::string_view(text).substr(at, end - at)));
    at = end + 1;
  }
  // The width is the widest line plus 2 pixels, capped at three quarters of the screen and never
  // below the label's width. Example: room 300, widest 900, screen 1024 gives min(902, 768) = 768.
  const int width = std::max(room.x, std::min(widest + 2, wxGetDisplaySize().x * 3 / 4));
  const int lines =
      static_cast<int>(LayoutLabelLines(text, LabelTextFormat{}, width, measure).size());
  // The height never shrinks. For example, 5 lines of 16 pixels need 80, so a 60-pixel label grows
  // by 20.
  const wxSize grow(width - room.x, std::max(room.y, lines * lineHeight) - room.y);
  label.SetSize(room + grow);
  frame.SetSize(frame.GetSize() + grow);
  for (wxWindow* button : buttons)
    button->Move(button->GetPosition() + wxSize(grow.x, bottomButtons ? grow.y : 0));
  // The client area grows by the same amount as the label, so the frame and controls keep their
  // margins.
  box.SetClientSize(box.GetClientSize() + grow);
}

ViewMsgBox::ViewMsgBox(wxWindow* parent)
    : CLookDialog(parent, 273, 85, /*stayOnTop=*/true, /*enterResult=*/1, /*escapeResult=*/2) {
  // Template 137; the group box comes first so the other controls lie above it.
  // The frame holds the button too, so that the box reads as one panel even where the desktop
  // draws no border round it.
  const wxRect group = Dlu(6, 7, 261, 70);
  m_GroupBox = new wxStaticBox(this, wxID_ANY, wxString(), group.GetPosition(), group.GetSize());
  const wxRect picture = Dlu(10, 17, 15, 13);
  m_Picture =
      new wxStaticBitmap(this, kIdPicture, wxNullBitmap, picture.GetPosition(), picture.GetSize());
  const wxRect label = Dlu(47, 23, 150, 50);
  m_MessageLabel = new CLabel(this, kIdMessage, wxString(), label.GetPosition(), label.GetSize());
  const wxRect ok = Dlu(203, 59, 57, 16);
  m_OkButton = new CHoverButton(this, wxID_OK, "&OK", ok.GetPosition(), ok.GetSize());
  m_OkButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // OK ends with 1, as Enter does; Esc and the close box give 2.
    if (IsModal()) EndModal(1);
  });
  DrawBoxEdge(this);
}

void DrawBoxEdge(wxWindow* box) {
  box->Bind(wxEVT_PAINT, [box](wxPaintEvent&) {
    wxPaintDC dc(box);
    const wxSize size = box->GetClientSize();
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // A 1-pixel grey rectangle along the client area's edge, drawn on every paint.
    dc.DrawRectangle(0, 0, size.x, size.y);
  });
}

void ViewMsgBox::InitDialog() {
  // FitMessage measures the label's own text, so the text must be set before it runs.
  m_MessageLabel->SetLabel(m_Message);
  m_DpiFactors = ApplyDialogLook(this, {.appWindow = true, .icons = true}, {m_MessageLabel});
  FitMessage(*this, *m_MessageLabel, *m_GroupBox, {m_OkButton}, true);
  LoadPicture(m_Picture, "\\Information.bmp");
  m_OkButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\ok.bmp"));
  m_OkButton->SetFocus();
}

int ViewMsgBox::DoModal() {
  return ShowModal();
}

int ViewMsgBox::ShowModal() {
  InitDialog();
  // Placed after fitting, because PlaceOverParent reads the box's grown size.
  PlaceOverParent(*this);
  return CLookDialog::ShowModal();
}
