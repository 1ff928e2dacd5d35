/*
 * The found-file-systems page with its window. It fills the tree with one node per found file
 * system and keeps a map from each node to its 1-based number. A choice, made by a click or by the
 * loaded log's node text, goes through ShowChosen, which asks ChooseFoundFileSystem for the fields
 * and sets the source choice's node text. Next runs the analysis page for the chosen number. Save
 * Log starts a writer and sets m_SavingLog until OnSaveLogEnded; UpdateButtons reads that flag, so
 * Back and Next wait for the writer. Back joins the writer, frees the search's lists and ends the
 * dialog.
 */
#include "pages/foundfs/wx/ExhaustiveDisplayPartitionInformation.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "dialogs/HelpPage.h"
#include "dialogs/wx/AboutDlg.h"
#include "engine/records/ScanState.h"
#include "pages/ModeGlobals.h"
#include "pages/ModePageLayout.h"
#include "pages/PageFlow.h"
#include "pages/foundfs/FoundFileSystems.h"
#include "pages/wx/PageButtons.h"
#include "pages/wx/SaveScanLogThread.h"
#include "prompts/ExitQuestion.h"
#include "prompts/UserPrompts.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "widgets/AppGlobals.h"
#include "widgets/LookGlobals.h"
#include "widgets/wx/DialogLook.h"
#include "widgets/wx/FolderTreeCtrl.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"
#include "widgets/wx/WxText.h"

ExhaustiveDisplayPartitionInformation::ExhaustiveDisplayPartitionInformation()
    : CWizardPage(nullptr, wxString()) {
  m_RunAnalysisPage = [] { return RunAnalysisPage(); };
  // The starter returns whether a writer began; OnSaveLog sets m_SavingLog only on true, and the
  // writer's end reaches this page through OnSaveLogEnded.
  m_StartSaveLog = [](ExhaustiveDisplayPartitionInformation& page) {
    return SaveScanLogThread(page, ScanLogStyle::FoundFileSystems,
                             [&page] { page.OnSaveLogEnded(); });
  };
  // Of the Data menu only Exit acts here; View Help and About act as on every page.
  SetMenuBar(CreatePageMenu(ViewItems::Plain, {kMenuExit, kMenuViewHelp, kMenuAbout}));
  SetMinSize(wxSize(480, 360));
  wxWindow* client = Client();
  const char* const toolCaptions[5] = {"Save Log", "Load log", "Search", "Settings", "Help"};
  const int toolIds[5] = {kIdSaveLog, 1010, 1016, 1015, kIdHelp};
  // The tool order fixes the indices used below: 0 is Save Log, 4 is Help, and UpdateButtons keeps
  // 1 to 3 disabled.
  for (int i = 0; i < 5; ++i) m_Tools[i] = new CHoverButton(client, toolIds[i], toolCaptions[i]);
  m_Hint = new wxStaticText(client, wxID_ANY, FromUtf8(kFoundFileSystemsHint));
  m_Tree = new CFolderTreeCtrl(client, kIdTree);
  m_Tree->SetHooks(this);
  const char* const labelTexts[4] = {
      "Partition Type :", "Partition Size  :", "Start Sector    :", "End Sector     :"};
  const int labelIds[4] = {1033, 1034, 1035, 1036};
  const int valueIds[4] = {1022, 1023, 1024, 1025};
  for (int i = 0; i < 4; ++i) {
    m_Labels[i] = new CLabel(client, labelIds[i], labelTexts[i]);
    m_Values[i] = new wxStaticText(client, valueIds[i], wxString());
  }
  m_Overlap = new wxStaticText(client, wxID_ANY, wxString());
  m_Overlap->SetForegroundColour(wxColour(160, 0, 0));
  // Hidden until ShowChosen finds an overlap; LayOut places it only while it is shown.
  m_Overlap->Hide();
  m_NextButton = new CHoverButton(client, kIdNext, "&Next >");
  m_BackButton = new CHoverButton(client, kIdBack, "< &Back");

  m_NextButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
  m_BackButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  m_Tools[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveLog(); });
  m_Tools[4]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnCloseBox(); }, WxCommandId(kMenuExit));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnHelp(); }, WxCommandId(kMenuViewHelp));
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { ShowAboutDialog(); }, WxCommandId(kMenuAbout));
  Client()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    LayOut();
    event.Skip();
  });
}

ExhaustiveDisplayPartitionInformation::~ExhaustiveDisplayPartitionInformation() {
  // The log writer reads the lists and tells this page when it ends.
  JoinSaveLogThread();
  m_Tree->SetHooks(nullptr);
}

void ExhaustiveDisplayPartitionInformation::OnInitPage() {
  // Built from the saved copy each time, so showing the page again does not append the mode suffix
  // twice.
  g_AppTitle = g_AppTitleCopy + std::string(ModeTitleSuffix(g_ScanState.recoveryMode));
  SetTitle(FromUtf8(g_AppTitle));
  const wxRect desktop = wxDisplay(0u).GetGeometry();
  // wxRect's right and bottom are inclusive, so one is added: a 1920-pixel-wide desktop at 0 has
  // GetRight 1919 and is passed as 1920.
  const PixelRect rect = ModePageWindowRect(
      {desktop.GetLeft(), desktop.GetTop(), desktop.GetRight() + 1, desktop.GetBottom() + 1});
  SetSize(rect.x, rect.y, rect.width, rect.height);

  const char* const toolBitmaps[5] = {"\\Save-Recovery-tbar.bmp", "\\Load-Recovery-tbar.bmp",
                                      "\\Search-tbar.bmp", "\\recover-tbar.bmp", "\\Help-tbar.bmp"};
  for (int i = 0; i < 5; ++i)
    m_Tools[i]->LoadFrameStrip4(BitmapPath(g_BitmapFolder, toolBitmaps[i]));
  m_NextButton->LoadFrameStrip4(BitmapPath(g_BitmapFolder, "\\Next-btn.bmp"));
  m_BackButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\Back-btn.bmp"));
  ApplyDialogLook(this, {.appWindow = true, .icons = true},
                  {m_Labels[0], m_Labels[1], m_Labels[2], m_Labels[3]});

  g_TreeMode = TreeMode::FoundFileSystems;
  m_Tree->InitRoots();
  FolderTreeModel& model = m_Tree->Model();
  const std::vector<std::string> texts = FoundFileSystemNodeTexts();
  m_NodeNumbers.clear();
  // Numbers follow list order from 1: the third text gets 3, the number ChooseFoundFileSystem
  // expects for it.
  for (size_t i = 0; i < texts.size(); ++i)
    m_NodeNumbers[model.InsertItem(model.RootItem(), texts[i], kImageSingleDisk)] =
        static_cast<int32_t>(i + 1);
  m_AnyFound = !texts.empty();
  const bool logLoaded = g_LogLoaded.load() != 0;
  if (!m_AnyFound) {
    // With nothing found, no file system is left for the second pass: g_PartitionPass goes to 0
    // and Next is hidden.
    g_PartitionPass = 0;
    m_NextButton->Hide();
  } else {
    // With a log loaded the log names the choice; else the first file system.
    const int32_t n = logLoaded ? FoundFileSystemNumberFromText(g_SourceNodeText,
                                                                static_cast<uint32_t>(texts.size()))
                                : 1;
    // An unreadable or out-of-range node text gives 0, and the first file system is chosen
    // instead. For example, "File System 7 - NTFS" with 5 found gives 0, so 1 is chosen.
    ShowChosen(n >= 1 ? n : 1);
  }
  model.Expand(model.RootItem());
  // m_Chosen stays 0 when ChooseFoundFileSystem refused the number, and then no node is selected.
  if (m_Chosen) m_Tree->SelectItem(m_Tree->ShowItem(NodeOf(m_Chosen)));
  m_Tree->SetFocus();
  UpdateButtons();
  LayOut();
  // Deferred with CallAfter so that the notice, or the automatic Next for a loaded log, runs after
  // OnInitPage has returned.
  if (!m_AnyFound)
    CallAfter([] { Prompts().ViewMsgBox(kNoFileSystemNotice); });
  else if (logLoaded)
    CallAfter([this] { OnNext(); });
}

TreeItem ExhaustiveDisplayPartitionInformation::NodeOf(int32_t n) const {
  // A linear search of the map; kNoItem when n has no node.
  for (const auto& [item, number] : m_NodeNumbers)
    if (number == n) return item;
  return kNoItem;
}

void ExhaustiveDisplayPartitionInformation::ShowFileSystemInfo(const std::string& text) {
  // The clicked node names the choice, also when it is no file system of the list.
  ChangeSourceChoice([&text](SourceChoice& source) { source.nodeText = text; });
  // The clicked node is the selected one; its number is the page's own, not read from its text.
  const auto it = m_NodeNumbers.find(m_Tree->Model().SelectedItem());
  // A click on a node outside the map, such as the root, changes only the choice's text; the shown
  // fields stay as they were.
  if (it != m_NodeNumbers.end()) ShowChosen(it->second);
}

void ExhaustiveDisplayPartitionInformation::ShowChosen(int32_t n) {
  const std::optional<FoundFileSystemFields> fields = ChooseFoundFileSystem(n);
  // A number outside the found range leaves m_Chosen, the fields and the source choice unchanged.
  if (!fields) return;
  m_Chosen = n;
  // The text comes from the tree node itself, so the choice names the node exactly as shown.
  ChangeSourceChoice(
      [this, n](SourceChoice& source) { source.nodeText = m_Tree->Model().Text(NodeOf(n)); });
  const std::string* const texts[4] = {&fields->type, &fields->size, &fields->start, &fields->end};
  for (int i = 0; i < 4; ++i) m_Values[i]->SetLabel(FromUtf8(*texts[i]));
  // Kept unwrapped because LayOut wraps it again for each new width.
  m_OverlapText = fields->overlap;
  m_Overlap->Show(!m_OverlapText.empty());
  LayOut();
}

void ExhaustiveDisplayPartitionInformation::UpdateButtons() {
  const FoundFileSystemButtons b = FoundFileSystemButtonStates(m_AnyFound, m_SavingLog);
  m_NextButton->EnableButton(b.next);
  m_BackButton->EnableButton(b.back);
  m_Tools[0]->EnableButton(b.saveLog);
  for (int i = 1; i < 4; ++i) m_Tools[i]->EnableButton(false);  // only Save Log and Help act here
  m_Tools[4]->EnableButton(true);
}

void ExhaustiveDisplayPartitionInformation::LayOut() {
  const wxSize client = Client()->GetClientSize();
  // A client with no area yet, or a minimized one, is not laid out.
  if (client.x <= 0 || client.y <= 0) return;
  constexpr int kMargin = kPageMargin;
  const int hintTop = PlaceToolbar(m_Tools) + 12;
  m_Hint->SetSize(kMargin, hintTop, client.x - 2 * kMargin, -1);
  m_Hint->Wrap(client.x - 2 * kMargin);
  const int treeTop = hintTop + m_Hint->GetBestSize().y + 12;
  const int buttonTop = PlaceBackNext(m_BackButton, m_NextButton, client);

  // The tree takes two fifths of the width: with a client 1000 wide it is 400, and the labels
  // start 30 pixels to its right.
  const int treeWidth = client.x * 2 / 5;
  // The tree is at least 80 high, even when the buttons leave less room.
  m_Tree->SetSize(kMargin, treeTop, treeWidth, std::max(80, buttonTop - 16 - treeTop));
  const int labelLeft = kMargin + treeWidth + 30;
  int labelWidth = 0;
  for (CLabel* label : m_Labels) labelWidth = std::max(labelWidth, label->GetBestSize().x);
  // Each row is at least 28 high, or the label height plus 10.
  const int rowHeight = std::max(28, m_Labels[0]->GetBestSize().y + 10);
  const int valueLeft = labelLeft + labelWidth + 12;
  for (int i = 0; i < 4; ++i) {
    const int y = treeTop + i * rowHeight;
    m_Labels[i]->SetSize(labelLeft, y, labelWidth, rowHeight - 6);
    m_Values[i]->SetSize(valueLeft, y + 3, std::max(40, client.x - kMargin - valueLeft), -1);
  }
  if (m_Overlap->IsShown()) {
    // Wrapped afresh from its text to the width beside the tree, below the fields.
    const int width = std::max(80, client.x - kMargin - labelLeft);
    m_Overlap->SetLabel(FromUtf8(m_OverlapText));
    m_Overlap->Wrap(width);
    // Placed just below the four rows: treeTop plus 4 row heights plus 8.
    m_Overlap->SetSize(labelLeft, treeTop + 4 * rowHeight + 8, width, m_Overlap->GetBestSize().y);
  }
  Client()->Refresh();
}

void ExhaustiveDisplayPartitionInformation::OnNext() {
  // Does nothing while the writer runs, when nothing was found, or when nothing was chosen.
  if (!m_AnyFound || m_SavingLog || m_Chosen == 0) return;
  // The chosen file system's number and geometry once more: a second pass of another one may
  // have taken its own since.
  ShowChosen(m_Chosen);
  if (const auto fields = ChooseFoundFileSystem(m_Chosen); fields && fields->beyondLimit) {
    // Said in so many words instead of a scan that finds no layout.
    Prompts().ViewMsgBox(kVolumeBeyondLimitText);
    return;
  }
  // The page stays hidden while the analysis page runs; afterwards the tree mode and title are set
  // back for this page.
  Hide();
  if (m_RunAnalysisPage) m_RunAnalysisPage();
  Show();
  g_TreeMode = TreeMode::FoundFileSystems;
  SetTitle(FromUtf8(g_AppTitle));
}

void ExhaustiveDisplayPartitionInformation::OnSaveLog() {
  // A second writer is refused while one runs, or while the last one has ended but is still
  // joinable.
  if (m_SavingLog || g_SaveLogThread.joinable()) return;
  if (!m_StartSaveLog || !m_StartSaveLog(*this)) return;
  m_SavingLog = true;
  UpdateButtons();
}

void ExhaustiveDisplayPartitionInformation::OnSaveLogEnded() {
  m_SavingLog = false;
  // The tree mode is set back to this page's, in case the writer changed it.
  g_TreeMode = TreeMode::FoundFileSystems;
  UpdateButtons();
}

void ExhaustiveDisplayPartitionInformation::OnCancel() {
  if (m_SavingLog) return;  // the writer still reads the lists
  // Joined before the lists are freed, so no writer thread is left when they go.
  JoinSaveLogThread();
  FreeFoundFileSystemLists();
  EndDialog(2);
}

void ExhaustiveDisplayPartitionInformation::OnCloseBox() {
  ConfirmExit();
}

void ExhaustiveDisplayPartitionInformation::OnHelp() {
  OpenHelpWebPage();
}

int RunFoundFileSystemsPage() {
  ExhaustiveDisplayPartitionInformation page;
  return page.DoModal();
}
