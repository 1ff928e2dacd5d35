/*
 * Shows a Yes/No question box: Yes ends it with 1 and No with 2, the same results as Enter and
 * Esc. The layout follows ViewMsgBox, with the two buttons in a column right of the text.
 * ShowModal runs InitDialog, which sets the text, fits long questions, loads the question picture
 * and button bitmaps and focuses Yes. It then places the box over its parent and runs the modal
 * loop. Whether it stays on top is the caller's choice.
 */
#include "dialogs/wx/ViewQuestionMsg.h"

#include <wx/statbmp.h>
#include <wx/statbox.h>

#include "dialogs/wx/BoxOwner.h"
#include "dialogs/wx/ViewMsgBox.h"
#include "widgets/LookGlobals.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"

namespace {
constexpr int kIdMessage = 1039;
constexpr int kIdPicture = 1172;
}  // namespace

ViewQuestionMsg::ViewQuestionMsg(wxWindow* parent, bool stayOnTop)
    : CLookDialog(parent, 273, 85, stayOnTop, /*enterResult=*/1, /*escapeResult=*/2) {
  // Template 138.
  // The frame holds the buttons too (see ViewMsgBox).
  const wxRect group = Dlu(6, 7, 261, 70);
  m_GroupBox = new wxStaticBox(this, wxID_ANY, wxString(), group.GetPosition(), group.GetSize());
  const wxRect picture = Dlu(10, 17, 15, 13);
  m_Picture =
      new wxStaticBitmap(this, kIdPicture, wxNullBitmap, picture.GetPosition(), picture.GetSize());
  const wxRect label = Dlu(47, 24, 150, 45);
  m_MessageLabel = new CLabel(this, kIdMessage, wxString(), label.GetPosition(), label.GetSize());
  // Yes and No sit in the right column beside the text, which is why FitMessage is told they are
  // not below it.
  const wxRect yes = Dlu(203, 21, 57, 16);
  m_YesButton = new CHoverButton(this, wxID_OK, "&Yes", yes.GetPosition(), yes.GetSize());
  const wxRect no = Dlu(203, 46, 57, 16);
  m_NoButton = new CHoverButton(this, wxID_CANCEL, "&No", no.GetPosition(), no.GetSize());
  m_YesButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(1);
  });
  m_NoButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(2);
  });
  DrawBoxEdge(this);
}

void ViewQuestionMsg::InitDialog() {
  m_MessageLabel->SetLabel(m_Message);
  m_DpiFactors = ApplyDialogLook(this, {.appWindow = true, .icons = true}, {m_MessageLabel});
  // A long question (one that names where a folder lies) gets the room it needs.
  FitMessage(*this, *m_MessageLabel, *m_GroupBox, {m_YesButton, m_NoButton}, false);
  LoadPicture(m_Picture, "\\Question.bmp");
  m_YesButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\Yes.bmp"));
  m_NoButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\no.bmp"));
  // Focus on Yes makes Space on the focused button answer Yes.
  m_YesButton->SetFocus();
}

int ViewQuestionMsg::DoModal() {
  return ShowModal();
}

int ViewQuestionMsg::ShowModal() {
  InitDialog();
  // Placed after fitting, so the grown size is what is kept clear of the parent's buttons.
  PlaceOverParent(*this);
  return CLookDialog::ShowModal();
}
