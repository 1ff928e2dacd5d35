/*
 * Shows the About dialog: the constructor lays out every control from fixed template positions
 * with empty or caption text, and ShowModal fills in the title, link labels, notice and OK bitmap
 * through OnInitDialog before centring the dialog and running the base modal loop. OK, Enter and
 * the close path end it with 1 or 2, while a char hook lets Return, keypad Enter and Space act on
 * a focused link button instead of closing the dialog. ShowAboutDialog runs one on the stack and
 * ignores its result.
 */
#include "dialogs/wx/AboutDlg.h"

#include <wx/statbmp.h>
#include <wx/statbox.h>

#include "dialogs/AboutTexts.h"
#include "widgets/AppGlobals.h"
#include "widgets/LinkClick.h"
#include "widgets/LookGlobals.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"
#include "widgets/wx/URLLinkButton.h"
#include "widgets/wx/WxText.h"

CAboutDlg::CAboutDlg()
    : CLookDialog(nullptr, 296, 176, /*stayOnTop=*/false, /*enterResult=*/1,
                  /*escapeResult=*/2) {
  // Template 100, in dialog units.
  auto place = [this](int x, int y, int w, int h) { return Dlu(x, y, w, h); };
  // r is reused for every control, so each control must be created from r before the next place
  // call overwrites it.
  wxRect r = place(4, 44, 230, 128);
  m_Frame = new wxStaticBox(this, kIdFrame, wxString(), r.GetPosition(), r.GetSize());
  r = place(9, 54, 219, 25);
  m_TitleLabel = new CLabel(this, kIdTitle, wxString(), r.GetPosition(), r.GetSize());
  r = place(9, 82, 206, 8);
  m_NoticeLabel = new CLabel(this, kIdNotice, wxString(), r.GetPosition(), r.GetSize());
  r = place(12, 94, 47, 8);
  m_WebsiteCaption =
      new CLabel(this, kIdWebsiteCaption, "Website : ", r.GetPosition(), r.GetSize());
  r = place(12, 105, 50, 8);
  m_SalesCaption = new CLabel(this, kIdSalesCaption, "Sales     : ", r.GetPosition(), r.GetSize());
  r = place(12, 115, 49, 8);
  m_SupportCaption =
      new CLabel(this, kIdSupportCaption, "Support  : ", r.GetPosition(), r.GetSize());
  r = place(58, 92, 116, 11);
  m_WebsiteLink =
      new CURLLinkButton(this, kIdWebsiteLink, wxString(), r.GetPosition(), r.GetSize());
  r = place(58, 103, 116, 11);
  m_SalesLink = new CURLLinkButton(this, kIdSalesLink, wxString(), r.GetPosition(), r.GetSize());
  r = place(58, 114, 122, 11);
  m_SupportLink =
      new CURLLinkButton(this, kIdSupportLink, wxString(), r.GetPosition(), r.GetSize());
  r = place(237, 155, 53, 16);
  m_OkButton = new CHoverButton(this, wxID_OK, "OK", r.GetPosition(), r.GetSize());
  r = place(0, 0, 20, 20);
  m_Picture = new wxStaticBitmap(this, kIdPicture, wxNullBitmap, r.GetPosition(), r.GetSize());
  // OK ends with 1, the same result as Enter; the IsModal check makes a click outside the modal
  // loop do nothing.
  m_OkButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(1);
  });
  // Return on a focused link clicks the link rather than OK.
  Bind(wxEVT_CHAR_HOOK, &CAboutDlg::OnCharHook, this);
}

void CAboutDlg::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool linkKey = key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE;
  // The cast gives null when nothing has focus or the focus is not a link, so those keys fall
  // through to Skip and the dialog's own Enter and Esc results. DoAllowNextEvent passes the key on
  // to the focused link as an ordinary key event.
  if (linkKey && dynamic_cast<CURLLinkButton*>(FindFocus())) {
    event.DoAllowNextEvent();
    return;
  }
  event.Skip();
}

void CAboutDlg::OnInitDialog() {
  m_DpiFactors = ApplyDialogLook(
      this, {.appWindow = true, .icons = true},
      {m_TitleLabel, m_NoticeLabel, m_WebsiteCaption, m_SalesCaption, m_SupportCaption});
  SetTitle(FromUtf8(kAboutCaption));
  m_OkButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\ok.bmp"));
  m_TitleLabel->SetLabel(FromUtf8(AboutTitleText(g_AppTitleCopy, g_VersionText)));
  m_WebsiteLink->SetLabel(FromUtf8(kWebsiteCaption));
  m_WebsiteLink->SetPrefix(FromUtf8(kWebsitePrefix));
  m_SalesLink->SetLabel(FromUtf8(kSalesAddress));
  m_SupportLink->SetLabel(FromUtf8(kSupportAddress));
  m_NoticeLabel->SetLabel(FromUtf8(kNoticeLine));
  // With focus on OK, the link case of the char hook only applies once the user moves focus to a
  // link.
  m_OkButton->SetFocus();
}

int CAboutDlg::DoModal() {
  return ShowModal();
}

int CAboutDlg::ShowModal() {
  // Runs on every ShowModal call, so the texts and look are set again each time the dialog is
  // shown.
  OnInitDialog();
  CentreOnScreen();
  return CLookDialog::ShowModal();
}

// The dialog lives only for this call, and its 1 or 2 result is discarded.
void ShowAboutDialog() {
  CAboutDlg about;
  about.DoModal();
}
