#include "pages/source/wx/DeletedFilesRecovery.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/HelpPage.h"
#include "dialogs/wx/AboutDlg.h"
#include "dialogs/wx/FileDialogST.h"
#include "engine/records/ScanState.h"
#include "pages/ModeGlobals.h"
#include "pages/ModePageLayout.h"
#include "pages/PageFlow.h"
#include "pages/source/SourceNames.h"
#include "pages/source/wx/LoadScanLog.h"
#include "pages/wx/DriveChart.h"
#include "pages/wx/PageButtons.h"
#include "prompts/ExitQuestion.h"
#include "prompts/UserPrompts.h"
#include "storage/DiskImageFolder.h"
#include "storage/GeometryStore.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/partitions/DiskPartitions.h"
#include "widgets/AppGlobals.h"
#include "widgets/FolderTreeHooks.h"
#include "widgets/LookGlobals.h"
#include "widgets/wx/DialogLook.h"
#include "widgets/wx/FolderTreeCtrl.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"
#include "widgets/wx/PieChartWnd.h"
#include "widgets/wx/WxText.h"

namespace {

constexpr int kPanelLineIds[6] = {1192, 1195, 1197, 1198, 1199, 1200};

// Takes the clicks and keys that wait in the queue now, and nothing else that waits: a disabled
// page's controls get none of them.
void DropInputMadeMeanwhile() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_USER_INPUT);
}

}  // namespace

// The tree's clicks and keys go to the selection; when one of them met a disk that changed under
// its name (the refusal is raised inside the read path), the page lists the machine again once
// the notice is closed, so the rows no longer stand for disks that are gone.
class DeletedFilesRecovery::RelistingHooks : public FolderTreeHooks {
 public:
  explicit RelistingHooks(DeletedFilesRecovery& page) : m_Page(page) {}
  void OnSourceItemClicked(TreeItem item) override {
    m_Page.Selection().OnSourceItemClicked(item);
    ListAgainWhenRefused();
  }
  void OnPartitionStep(TreeItem item) override {
    m_Page.Selection().OnPartitionStep(item);
    ListAgainWhenRefused();
  }
  void OnKeyNavigate(TreeItem item) override {
    m_Page.Selection().OnKeyNavigate(item);
    ListAgainWhenRefused();
  }

 private:
  void ListAgainWhenRefused() {
    if (!ChosenDiskRefused() || m_Pending) return;
    m_Pending = true;
    m_Page.CallAfter([this] {
      m_Pending = false;
      m_Page.ListAgain();
    });
  }
  DeletedFilesRecovery& m_Page;
  bool m_Pending = false;
};

DeletedFilesRecovery::DeletedFilesRecovery(std::unique_ptr<DriveCatalogue> drives)
    : CWizardPage(nullptr, wxString()), m_Drives(std::move(drives)) {
  m_RunAnalysisPage = [] { return RunAnalysisPage(); };
  m_RunFoundFileSystemsPage = [] { return RunFoundFileSystemsPage(); };
  m_RunImagingPage = [] { return RunImagingPage(); };
  m_ChooseImageFolder = [this]() -> std::optional<std::string> {
    CFileDialogST dialog;
    if (dialog.BrowseForFolder(kSelectImageFolderTitle, std::string(), 0, this) != 1)
      return std::nullopt;
    return dialog.GetSelectedFolder();
  };
  m_ChooseImageFile = [this]() -> std::optional<std::string> {
    const std::string pieces = "*" + std::string(kImagePieceExtension);
    CFileDialogST dialog(true, nullptr, nullptr, kOfnPathMustExist | kOfnAllowMultiSelect,
                         {{pieces, pieces}}, this);
    if (dialog.DoModal() != 1) return std::nullopt;
    return dialog.GetPathName();
  };
  // Here only Load Log, Exit, View Help and About act.
  SetMenuBar(
      CreatePageMenu(ViewItems::Plain, {kMenuLoadLog, kMenuExit, kMenuViewHelp, kMenuAbout}));
  SetMinSize(wxSize(640, 480));
  wxWindow* client = Client();

  const char* const toolCaptions[5] = {"Help", "Load log", "Save Log", "Settings", "Search"};
  const int toolIds[5] = {kIdHelp, kIdLoadLog, kIdSaveLog, kIdSettings, kIdSearch};
  for (int i = 0; i < 5; ++i) m_Tools[i] = new CHoverButton(client, toolIds[i], toolCaptions[i]);
  m_Heading = new CLabel(client, kIdHeading, kSourceHeadingText);
  m_Tree = new CFolderTreeCtrl(client, kIdTree);
  for (size_t i = 0; i < m_PanelLines.size(); ++i) {
    m_PanelLines[i] = new wxStaticText(client, kPanelLineIds[i], wxString());
    m_PanelLines[i]->Hide();
  }
  m_StartCaption = new CLabel(client, 1208, "Starting Range  :");
  m_EndCaption = new CLabel(client, 1209, "Ending Range    :");
  m_FsCaption = new CLabel(client, 1210, "File System        :");
  m_StartEdit = new wxTextCtrl(client, kIdStart, wxString());
  m_EndEdit = new wxTextCtrl(client, kIdEnd, wxString());
  wxArrayString fileSystems;
  for (std::string_view fs : kRangeFileSystems) fileSystems.Add(FromUtf8(fs));
  m_FileSystem = new wxChoice(client, kIdFileSystem, wxDefaultPosition, wxDefaultSize, fileSystems);
  m_SelectRange = new wxCheckBox(client, kIdSelectRange, "Select Range");
  m_NextButton = new CHoverButton(client, kIdNext, "&Next >");
  m_BackButton = new CHoverButton(client, kIdBack, "< &Back");

  SourcePageView& view = *this;
  m_Selection = std::make_unique<SourceSelection>(m_Tree->Model(), view, *m_Drives);
  m_Hooks = std::make_unique<RelistingHooks>(*this);
  m_Tree->SetHooks(m_Hooks.get());

  m_NextButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
  m_BackButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBack(); });
  m_Tools[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
  m_SelectRange->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSelectRange(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnCancel(); }, WxCommandId(kMenuExit));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnHelp(); }, WxCommandId(kMenuViewHelp));
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) { ShowAboutDialog(); }, WxCommandId(kMenuAbout));
  m_Tools[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadLog(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnLoadLog(); }, WxCommandId(kMenuLoadLog));
  client->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    LayOut();
    event.Skip();
  });
}

void DeletedFilesRecovery::OnLoadLog() {
  // After a scan of a disk image the image has to be chosen again (see OnOK); a log loaded
  // before that would read the first physical disk in the image's place.
  if (g_SourceName == kDiskImageText && g_DiskImageSource == 0) {
    Prompts().ViewMsgBox(kSelectDiskImageText);
    return;
  }
  LoadScanLog(this, m_ChooseLogFile);
  SetTitle(wxString::FromUTF8(g_AppTitle));
  Refresh();
}

DeletedFilesRecovery::~DeletedFilesRecovery() {
  // The tree outlives nothing it calls into: its hooks go before the selection does.
  m_Tree->SetHooks(nullptr);
}

bool DeletedFilesRecovery::IsRangeMode() const {
  return g_ScanState.partitionStyle == 1;
}

void DeletedFilesRecovery::OnInitPage() {
  g_TreeMode = TreeMode::Sources;
  g_AppTitle = g_AppTitleCopy + std::string(ModeTitleSuffix(g_ScanState.recoveryMode));
  const wxRect desktop = wxDisplay(0u).GetGeometry();
  const PixelRect rect = ModePageWindowRect(
      {desktop.GetLeft(), desktop.GetTop(), desktop.GetRight() + 1, desktop.GetBottom() + 1});
  SetSize(rect.x, rect.y, rect.width, rect.height);
  const DpiFactors factors =
      ApplyDialogLook(this, {.appWindow = true, .icons = true},
                      {m_Heading, m_StartCaption, m_EndCaption, m_FsCaption});
  (void)factors;
  SetTitle(FromUtf8(g_AppTitle));

  m_NextButton->LoadFrameStrip4(BitmapPath(g_BitmapFolder, "\\Next-btn.bmp"));
  m_BackButton->LoadFrameStrip3(BitmapPath(g_BitmapFolder, "\\Back-btn.bmp"));
  struct Tool {
    const char* bitmap;
    const char* tip;
    bool enabled;
  };
  const bool loadLog =
      g_ScanState.recoveryMode != kRawDataRecovery && g_ScanState.recoveryMode != kCreateDiskImage;
  const Tool tools[5] = {{"\\Help-tbar.bmp", "Help", true},
                         {"\\Load-Recovery-tbar.bmp", "Load log", loadLog},
                         {"\\Save-Recovery-tbar.bmp", "Save Log", false},
                         {"\\recover-tbar.bmp", "Settings", false},
                         {"\\Search-tbar.bmp", "Search", false}};
  for (int i = 0; i < 5; ++i) {
    m_Tools[i]->LoadFrameStrip4(BitmapPath(g_BitmapFolder, tools[i].bitmap));
    const wxString tip = tools[i].tip;
    m_Tools[i]->SetToolTipText(&tip, true);
    m_Tools[i]->EnableButton(tools[i].enabled);
  }

  // The drive chart below the panel.
  if (!m_Chart) m_Chart = CreateDriveChart(Client(), 60, 15);

  const bool range = IsRangeMode();
  for (wxWindow* w : {static_cast<wxWindow*>(m_StartCaption), static_cast<wxWindow*>(m_EndCaption),
                      static_cast<wxWindow*>(m_FsCaption), static_cast<wxWindow*>(m_StartEdit),
                      static_cast<wxWindow*>(m_EndEdit), static_cast<wxWindow*>(m_FileSystem),
                      static_cast<wxWindow*>(m_SelectRange)})
    w->Show(range);
  OnSelectRange();
  LayOut();
  // The tree is filled once the page is on screen, as the first paint always did it.
  CallAfter([this] {
    if (!m_Listed) EnumerateSources();
  });
}

void DeletedFilesRecovery::EnumerateSources() {
  ListWithoutInput([this] { ListSources(); });
}

void DeletedFilesRecovery::ListSources() {
  m_Listed = true;
  m_Tree->InitRoots();
  m_Selection->EnumerateSources(g_ScanState.recoveryMode);
  const TreeItem thisPc = m_Tree->Model().ThisPcItem();
  if (thisPc != kNoItem) {
    const wxTreeItemId id = m_Tree->ShowItem(thisPc);
    if (id.IsOk()) m_Tree->SelectItem(id);
  }
  // Said over the listing, so the disks it speaks of are in view.
  CallAfter([this] { m_Selection->TellDisksRefusedForRights(); });
}

void DeletedFilesRecovery::ListWithoutInput(const std::function<void()>& list) {
  // The screen shows the rows as they were until the new ones are drawn: a click or key the user
  // makes on them meanwhile waits in the queue, and must not land on whatever row the new listing
  // put under the pointer. The page takes no input while it lists, what came meanwhile is taken
  // and dropped, and the new rows are drawn before the next click is taken.
  Disable();
  list();
  DropInputMadeMeanwhile();
  Enable();
  m_Tree->SetFocus();
  m_Tree->Refresh();
  m_Tree->Update();
}

void DeletedFilesRecovery::OnSelectRange() {
  const bool on = m_SelectRange->GetValue();
  m_StartEdit->Enable(on);
  m_EndEdit->Enable(on);
  m_FileSystem->Enable(on);
}

void DeletedFilesRecovery::OnOK() {
  SourceRangeInput range;
  range.start = m_StartEdit->GetValue().utf8_string();
  range.end = m_EndEdit->GetValue().utf8_string();
  range.fileSystem = m_FileSystem->GetSelection();
  const SourceNextStep step = CheckSourceNext(range, m_TrySourceRead);
  if (step == SourceNextStep::Refused) {
    if (SourceListingOutdated()) ListAgain();
    return;
  }
  Hide();
  switch (step) {
    case SourceNextStep::Analysis:
      if (m_RunAnalysisPage) m_RunAnalysisPage();
      break;
    case SourceNextStep::PartitionSearch:
      if (m_RunAnalysisPage) m_RunAnalysisPage();
      if (m_RunFoundFileSystemsPage) m_RunFoundFileSystemsPage();
      break;
    case SourceNextStep::Imaging:
      if (m_RunImagingPage) m_RunImagingPage();
      break;
    case SourceNextStep::Refused:
      break;
  }
  Show();
  g_AppTitle = g_AppTitleCopy + std::string(ModeTitleSuffix(g_ScanState.recoveryMode));
  SetTitle(FromUtf8(g_AppTitle));
  g_TreeMode = TreeMode::Sources;
  // An image has to be chosen again before the next Next; until then its entry number must not
  // be read as a physical disk's, and the page shows nothing chosen, as when it opened.
  if (g_DiskImageSource) {
    ChangeSourceChoice([](SourceChoice& source) { source.name = kDiskImageText; });
    ShowDiskInfo(-1);
    m_Tree->Model().ForgetChosenItem();
    m_Tree->Model().Select(m_Tree->Model().ThisPcItem());
  }
  ChangeSourceChoice([](SourceChoice& source) { source.image = false; });
  if (SourceListingOutdated()) ListAgain();
}

void DeletedFilesRecovery::ListAgain() {
  ListWithoutInput([this] { ListSourcesAgain(); });
}

void DeletedFilesRecovery::ListSourcesAgain() {
  // The chosen disk is gone from under its name: nothing stays chosen, and the machine's
  // devices and drives are read again as they are now.
  FolderTreeModel& tree = m_Tree->Model();
  // Where the user was: the rows down to the highlighted one, each with the disk it stood for.
  struct PlaceStep {
    std::string text;
    std::optional<DeviceIdentity> identity;
  };
  std::vector<PlaceStep> place;
  for (TreeItem i = tree.SelectedItem(); tree.IsValid(i); i = tree.Parent(i)) {
    const SourceNode* node = m_Selection->NodeOf(i);
    place.insert(place.begin(), {tree.Text(i), node ? node->identity : std::nullopt});
  }
  ShowDiskInfo(-1);
  tree.ForgetChosenItem();
  ListSources();
  g_ListedAgainSinceChoice = true;
  // Back to that row, or as far down towards it as the same disks are still listed there.
  TreeItem kept = kNoItem;
  for (const PlaceStep& step : place) {
    TreeItem found = kNoItem;
    for (TreeItem c = kept == kNoItem ? tree.ThisPcItem() : tree.FirstChild(kept); c != kNoItem;
         c = tree.NextSibling(c)) {
      const SourceNode* node = m_Selection->NodeOf(c);
      if (tree.Text(c) == step.text && (node ? node->identity : std::nullopt) == step.identity) {
        found = c;
        break;
      }
    }
    if (found == kNoItem) break;
    kept = found;
  }
  if (kept != kNoItem) tree.Select(kept);
}

void DeletedFilesRecovery::OnBack() {
  ChangeSourceChoice([](SourceChoice& source) {
    source.name.clear();
    source.image = false;
  });
  EndDialog(kIdBack);
}

void DeletedFilesRecovery::OnCancel() {
  ConfirmExit();
}

void DeletedFilesRecovery::OnHelp() {
  OpenHelpWebPage();
}

std::vector<std::string> DeletedFilesRecovery::PanelTexts() const {
  std::vector<std::string> lines;
  for (wxStaticText* line : m_PanelLines)
    if (line->IsShown()) lines.push_back(line->GetLabel().utf8_string());
  return lines;
}

void DeletedFilesRecovery::ShowPanel(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < m_PanelLines.size(); ++i) {
    const bool shown = i < lines.size();
    m_PanelLines[i]->SetLabel(shown ? FromUtf8(lines[i]) : wxString());
    m_PanelLines[i]->Show(shown);
  }
  LayOut();
}

void DeletedFilesRecovery::ShowRangeFields() {
  if (!IsRangeMode()) return;
  m_StartEdit->ChangeValue(std::to_string(g_SourceStartSector));
  m_EndEdit->ChangeValue(std::to_string(g_SourceEndSector));
  int choice = 3;
  if (g_FileSystemName == FileSystemKind::Ntfs)
    choice = 2;
  else if (g_FileSystemName == FileSystemKind::Fat32)
    choice = 1;
  else if (g_FileSystemName == FileSystemKind::Fat16)
    choice = 0;
  m_FileSystem->SetSelection(choice);
  OnSelectRange();
}

void DeletedFilesRecovery::ShowDiskInfo(int number) {
  if (number < 0) {
    ShowPanel({});
    if (m_Chart) m_Chart->RemoveAllPieces();
    return;
  }
  const auto stored = ReadDiskGeometry(number);
  const StoredDiskGeometry disk = stored.value_or(StoredDiskGeometry{});
  const SourceNode* node = m_Selection->DiskNode(number);
  ShowPanel(DiskInfoLines(number, disk, node ? node->place : std::nullopt));
  ShowRangeFields();
  ShowPartitionChart(number, -1);
}

void DeletedFilesRecovery::ShowVolumeInfo(const LogicalDrive& drive) {
  std::string fileSystem(FileSystemKindText(g_FileSystemName));
  if (fileSystem.empty()) {
    fileSystem = drive.fileSystem;
    std::transform(fileSystem.begin(), fileSystem.end(), fileSystem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  ShowPanel(VolumeInfoLines(drive, fileSystem));
  ShowRangeFields();
  // The imaging page shows the same drive's chart.
  g_ChosenDriveSizes = {drive.capacityBytes, drive.freeBytes};
  ShowDriveUsageChart(drive.capacityBytes, drive.freeBytes);
}

void DeletedFilesRecovery::ShowPartitionInfo() {
  const int disk = g_CurrentDevice;
  const int k = g_SelectedPartitionIndex;
  if (disk < 0 || disk >= kPartitionDiskCount || k < 0 || k >= kMaxListedPartitions) return;
  const DiskPartitions& block = g_DiskPartitions[static_cast<size_t>(disk)];
  const PartitionEntry& e = block.entries[static_cast<size_t>(k)];
  ShowPanel(PartitionInfoLines(block.names[static_cast<size_t>(k)], e.startSector, e.endSector,
                               static_cast<uint32_t>(g_BytesPerSector)));
  ShowRangeFields();
  ShowPartitionChart(disk, k);
}

void DeletedFilesRecovery::ShowImageFileTimes(const std::string& path) {
  time_t created = 0;
  time_t accessed = 0;
  time_t modified = 0;
  if (!ReadFileTimes(path, created, accessed, modified)) return;
  ShowPanel(ImageFileTimesLines(created, accessed, modified));
}

std::optional<std::string> DeletedFilesRecovery::ChooseImageFolder() {
  return m_ChooseImageFolder ? m_ChooseImageFolder() : std::nullopt;
}

std::optional<std::string> DeletedFilesRecovery::ChooseImageFile() {
  return m_ChooseImageFile ? m_ChooseImageFile() : std::nullopt;
}

void DeletedFilesRecovery::AddChartPieces(const std::vector<ChartPiece>& pieces) {
  if (!m_Chart) return;
  ShowChartPieces(*m_Chart, pieces);
  LayOut();
}

void DeletedFilesRecovery::ShowPartitionChart(int disk, int selected) {
  const auto stored = ReadDiskGeometry(disk);
  // A disk that did not answer when listed is not read again here, on the page's thread.
  const SourceNode* node = m_Selection->DiskNode(disk);
  if (selected < 0 && disk == 0 && !g_DiskImageSource && (!node || node->answering))
    RereadFirstDiskTable(stored);
  AddChartPieces(PartitionChartPieces(disk, selected, stored ? stored->sizeBytes : 0,
                                      static_cast<uint32_t>(g_BytesPerSector)));
}

void DeletedFilesRecovery::RereadFirstDiskTable(const std::optional<StoredDiskGeometry>& disk) {
  // A logical drive's click leaves that drive's one volume in disk 0's block; the whole disk's
  // chart reads the disk's own table again. The source's range stays as the click set it.
  const int64_t endSector = g_SourceEndSector;
  ChangeSourceChoice([](SourceChoice& source) {
    source.firstEntry = DiskDevicePath(0);
    source.endSector = 0;
  });
  const uint64_t bytesPerSector =
      g_BytesPerSector > 0 ? static_cast<uint64_t>(g_BytesPerSector) : 512;
  m_Tree->EnumDiskPartitions(0, 0, false, disk ? disk->sizeBytes / bytesPerSector : 0);
  ChangeSourceChoice([endSector](SourceChoice& source) { source.endSector = endSector; });
}

void DeletedFilesRecovery::ShowDriveUsageChart(uint64_t capacityBytes, uint64_t freeBytes) {
  AddChartPieces(DriveUsageChartPieces(capacityBytes, freeBytes));
}

void DeletedFilesRecovery::LayOut() {
  const wxSize client = Client()->GetClientSize();
  if (client.x <= 0 || client.y <= 0 || !m_Chart) return;
  constexpr int kMargin = kPageMargin;
  const int toolbarBottom = PlaceToolbar(m_Tools);
  const wxSize heading = m_Heading->GetBestSize();
  m_Heading->SetSize(kMargin, toolbarBottom + 14, client.x - 2 * kMargin, heading.y);
  const int top = toolbarBottom + 14 + heading.y + 12;
  const int buttonsTop = PlaceBackNext(m_BackButton, m_NextButton, client);
  const int bottom = buttonsTop - 16;

  // In the range modes the range group sits below the tree, so the chart keeps its height.
  const int rowHeight = std::max(30, m_StartEdit->GetBestSize().y + 8);
  const int rangeHeight = IsRangeMode() ? 4 * rowHeight + 10 : 0;
  const int treeWidth = std::max(220, client.x * 2 / 5);
  m_Tree->SetSize(kMargin, top, treeWidth, std::max(60, bottom - top - rangeHeight));

  // The panel and the chart below it.
  const int left = kMargin + treeWidth + 24;
  const int width = std::max(160, client.x - kMargin - left);
  const bool large = client.x > 2000 && client.y > 1200;
  wxFont panelFont(wxFontInfo(wxSize(0, large ? 18 : 14)).FaceName("Arial").Bold());
  int y = top;
  const int lineHeight = (large ? 18 : 14) + 10;
  for (wxStaticText* line : m_PanelLines) {
    line->SetFont(panelFont);
    line->SetForegroundColour(*wxBLACK);
    line->SetSize(left, y, width, lineHeight - 4);
    y += lineHeight;
  }
  y = top + 6 * lineHeight + 6;  // room for the longest panel, whatever is shown now
  PlaceDriveChart(*m_Chart, wxRect(left, y, width, std::max(120, bottom - y)));
  if (IsRangeMode()) {
    const int rangeLeft = kMargin;
    int ry = bottom - rangeHeight + 14;
    m_SelectRange->SetSize(rangeLeft, ry, -1, -1);
    ry += rowHeight;
    int captionWidth = 0;
    for (CLabel* c : {m_StartCaption, m_EndCaption, m_FsCaption})
      captionWidth = std::max(captionWidth, c->GetBestSize().x);
    const int fieldLeft = rangeLeft + captionWidth + 12;
    const int fieldWidth = std::min(260, std::max(120, rangeLeft + treeWidth - fieldLeft));
    const int drop =
        std::max(0, (m_StartEdit->GetBestSize().y - m_StartCaption->GetBestSize().y) / 2);
    const std::array<std::pair<CLabel*, wxWindow*>, 3> rows = {
        {{m_StartCaption, m_StartEdit}, {m_EndCaption, m_EndEdit}, {m_FsCaption, m_FileSystem}}};
    for (const auto& [caption, field] : rows) {
      caption->SetSize(rangeLeft, ry + drop, captionWidth, caption->GetBestSize().y);
      field->SetSize(fieldLeft, ry, fieldWidth, -1);
      ry += rowHeight;
    }
  }
}

int RunSourcePage() {
  DeletedFilesRecovery page;
  return page.DoModal();
}
