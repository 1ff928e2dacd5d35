/*
 * A dialog where the user names the folder to copy the selected files into. It checks that folder,
 * then hands the run to the copy page. OnOK makes the typed path absolute and asks about saving to
 * the source drive. It counts the selection in a CalculateDataSize box, warns when free space
 * looks short, and makes the folder with PrepareTargetFolder. Only then does it fill m_Run and
 * close with OK. RunDataCopyPath copies the accepted run and the copy-page hook out of the dialog
 * and runs the copy page only after the dialog is destroyed.
 */
#include "pages/copy/wx/DataCopyPath.h"

#include <filesystem>
#include <system_error>

#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "dialogs/wx/FileDialogST.h"
#include "engine/records/ScanState.h"
#include "pages/copy/CopyTexts.h"
#include "pages/copy/TargetFolderCheck.h"
#include "pages/copy/wx/CalculateDataSize.h"
#include "prompts/ReplacePrompt.h"
#include "prompts/UserPrompts.h"
#include "saving/copywalk/SaveData.h"
#include "saving/extract/CopyCounters.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceStorage.h"
#include "widgets/LookGlobals.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"
#include "widgets/wx/TransparentStatic.h"
#include "widgets/wx/WxText.h"

namespace {

// The typed folder as an absolute path without trailing slashes ("/" stays).
std::string AbsoluteFolder(const std::string& typed) {
  // If absolute fails, the typed text is used as it is. lexically_normal then drops "." and ".."
  // without touching the disk. With the current folder at /home/u, "data/../out/" becomes
  // "/home/u/out/" and, once trimmed, "/home/u/out".
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(typed, error);
  if (error) path = typed;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

DataCopyPath::DataCopyPath(const FolderWalk& walk, wxWindow* parent)
    : CLookDialog(parent, 286, 118, /*stayOnTop=*/false, /*enterResult=*/wxID_OK,
                  /*escapeResult=*/wxID_CANCEL),
      m_Walk(walk) {
  // The shared copy counters and the replace choice are reset, so each run starts at zero with
  // overwrite chosen. The progress page reads g_CopiedBytes.
  g_CopiedBytes = 0;
  g_CopiedFileCount = 0;
  g_ReplaceChoice = kReplaceOverwrite;
  // The run points at the caller's walk, so that walk must outlive the copy page that later
  // receives this run.
  m_Run.walk = &walk;
  // The size count, the copy page and the settings page are held as std::function hooks, and OnOK
  // and RunDataCopyPath call through them. The size box is modal, and its totals are read after it
  // closes.
  m_EvaluateSize = [this](const FolderWalk& w) {
    CalculateDataSize box(w, g_ScanState.fileSystem, this);
    box.ShowModal();
    return box.Totals();
  };
  m_RunCopyPage = [](const CopyRun& run) { return RunCopyProgressPage(run); };
  m_RunSettings = [] { return RunSavingSettings(); };

  wxWindow* band = new wxWindow(this, wxID_ANY, Dlu(0, 0, 286, 20).GetPosition(),
                                Dlu(0, 0, 286, 20).GetSize());
  band->SetBackgroundColour(wxColour(0, 51, 102));
  const wxRect heading = Dlu(10, 5, 200, 11);
  m_Heading = new CTransparentStatic(band, kIdHeading, FromUtf8(kSelectPathCaption),
                                     heading.GetPosition(), heading.GetSize());
  m_Heading->SetForegroundColour(*wxWHITE);
  wxFont headingFont = m_Heading->GetFont();
  headingFont.SetPixelSize(wxSize(0, 12));
  headingFont.SetWeight(wxFONTWEIGHT_BOLD);
  m_Heading->SetFont(headingFont);

  const wxRect group = Dlu(6, 26, 274, 34);
  new wxStaticBox(this, wxID_ANY, wxString(), group.GetPosition(), group.GetSize());
  const wxRect edit = Dlu(14, 38, 222, 14);
  m_PathEdit = new wxTextCtrl(this, kIdPath, wxString(), edit.GetPosition(), edit.GetSize());
  const wxRect browse = Dlu(242, 37, 30, 16);
  m_BrowseButton = new CHoverButton(this, kIdBrowse, "...", browse.GetPosition(), browse.GetSize());
  const wxRect note = Dlu(8, 66, 272, 12);
  m_Note = new CLabel(this, kIdNote, FromUtf8(kPathNote), note.GetPosition(), note.GetSize());
  const wxRect settings = Dlu(8, 90, 64, 18);
  m_SettingsButton =
      new CHoverButton(this, kIdSettings, "Settings", settings.GetPosition(), settings.GetSize());
  const wxRect ok = Dlu(160, 90, 56, 18);
  m_OkButton = new CHoverButton(this, wxID_OK, "OK", ok.GetPosition(), ok.GetSize());
  const wxRect cancel = Dlu(222, 90, 56, 18);
  m_CancelButton =
      new CHoverButton(this, wxID_CANCEL, "Cancel", cancel.GetPosition(), cancel.GetSize());

  m_BrowseButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
  m_OkButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  m_CancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
  });
  m_SettingsButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (m_RunSettings) m_RunSettings();
  });
}

int DataCopyPath::ShowModal() {
  ApplyDialogLook(this, {.appWindow = true}, {m_Note});
  SetTitle(FromUtf8(kPathDialogTitle));
  m_BrowseButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\browse.bmp"));
  m_CancelButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\cancel.bmp"));
  m_OkButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\ok.bmp"));
  m_SettingsButton->LoadFrameStrip4(BitmapPath(g_BitmapFolder, "\\Settings_btn.bmp"));
  m_SettingsButton->EnableButton(true);
  CentreOnScreen();
  m_PathEdit->SetFocus();
  return CLookDialog::ShowModal();
}

void DataCopyPath::OnBrowse() {
  CFileDialogST dialog;
  // Only a return of 1 means a folder was chosen; anything else leaves the field as it was.
  if (dialog.BrowseForFolder(std::string(), std::string(), 0, this) != 1) return;
  m_PathEdit->SetValue(FromUtf8(dialog.GetSelectedFolder()));
}

void DataCopyPath::OnOK() {
  const std::string typed = m_PathEdit->GetValue().ToStdString(wxConvUTF8);
  // An empty field, or one of only spaces and tabs, shows a message and keeps the dialog open.
  if (typed.find_first_not_of(" \t") == std::string::npos) {
    Prompts().ViewMsgBox(kSelectPathMessage);
    return;
  }
  const std::string target = AbsoluteFolder(typed);
  // Asked before anything is made on that drive, about the storage the scan read: the one held
  // since the source was chosen, whatever its device name names by now.
  if (const auto question = SameDriveQuestion(JudgeTargetFolder(target, ChosenSourceStorage()));
      question && Prompts().ViewQuestionMsg(*question) != 1)
    return;
  // Without a size hook the totals are zero. Zero files closes the whole dialog with Cancel
  // instead of asking for another path.
  const SizeTotals totals = m_EvaluateSize ? m_EvaluateSize(m_Walk) : SizeTotals{};
  if (totals.fileCount <= 0) {
    Prompts().ViewMsgBox(kNothingSelected);
    EndModal(wxID_CANCEL);
    return;
  }
  // A total equal to the free space counts as not enough. Answering anything but 1 keeps the
  // dialog open for another path.
  if (totals.byteTotal >= FreeBytesForFolder(target) &&
      Prompts().ViewQuestionMsg(FreeSpaceQuestion(totals.byteTotal)) != 1)
    return;
  // Made only once every question has been answered: a Save given up at one leaves nothing.
  if (const std::string problem = PrepareTargetFolder(target); !problem.empty()) {
    Prompts().ViewMsgBox(problem);
    return;
  }
  // The run is filled and m_Accepted is set only after every check has passed and the folder
  // exists.
  m_Run.totals = totals;
  m_Run.targetPath = target;
  m_Accepted = true;
  EndModal(wxID_OK);
}

// The dialog lives in its own scope, so it is destroyed before the copy page opens. Its run and
// hook are copied out first. A dialog that was not accepted gives wxID_CANCEL.
int RunDataCopyPath(const FolderWalk& walk) {
  std::function<int(const CopyRun&)> runCopy;
  CopyRun run;
  {
    DataCopyPath dialog(walk);
    if (dialog.ShowModal() != wxID_OK || !dialog.AcceptedRun()) return wxID_CANCEL;
    run = *dialog.AcceptedRun();
    runCopy = dialog.m_RunCopyPage;
  }
  return runCopy ? runCopy(run) : wxID_CANCEL;
}
