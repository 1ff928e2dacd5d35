#include "dialogs/wx/FileDialogST.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

namespace {
// Only the UI thread opens these dialogs, one at a time.
wxDialog* g_Running = nullptr;
// The folder the user chose last in this run, in the folder chooser or as the folder of a chosen
// file: where both kinds of dialog open next.
std::string g_LastChosenFolder;

class RunningGuard {
 public:
  explicit RunningGuard(wxDialog* dialog) { g_Running = dialog; }
  ~RunningGuard() { g_Running = nullptr; }
};
}  // namespace

CFileDialogST::CFileDialogST(bool open, const char* defaultExtension, const char* fileName,
                             long flags, std::vector<FileFilter> filters, wxWindow* parent)
    : m_bOpen(open),
      m_Flags(flags | kOfnAlwaysAdded),
      m_DefaultExtension(defaultExtension ? defaultExtension : ""),
      m_InitialName(fileName ? fileName : ""),
      m_Filters(std::move(filters)),
      m_Parent(parent) {}

CFileDialogST::CFileDialogST() = default;
CFileDialogST::~CFileDialogST() = default;

wxDialog* CFileDialogST::RunningDialog() {
  return g_Running;
}

std::string CFileDialogST::GetFileDir() const {
  const FilePathParts parts = SplitFilePath(m_FileBuffer);
  return parts.drive + parts.dir;
}

int CFileDialogST::DoModal() {
  long style = m_bOpen ? wxFD_OPEN : wxFD_SAVE;
  if (m_bOpen && (m_Flags & kOfnFileMustExist)) style |= wxFD_FILE_MUST_EXIST;
  if (!m_bOpen && (m_Flags & kOfnOverwritePrompt)) style |= wxFD_OVERWRITE_PROMPT;
  if (m_Flags & kOfnForceShowHidden) style |= wxFD_SHOW_HIDDEN;
  const wxString wildcard = m_Filters.empty() ? wxString(wxFileSelectorDefaultWildcardStr)
                                              : wxString::FromUTF8(WildcardFromFilters(m_Filters));
  // Without a folder of its own the toolkit would open in the program's working folder.
  const std::string start = FolderChooserStart(std::string_view(), g_LastChosenFolder);
  wxFileDialog dialog(m_Parent, wxFileSelectorPromptStr, wxString::FromUTF8(start),
                      wxString::FromUTF8(m_InitialName), wildcard, style);
  RunningGuard running(&dialog);
  if (dialog.ShowModal() != wxID_OK) return 2;
  wxString path = dialog.GetPath();
  if (path.empty()) return 2;
  // A save dialog adds the default extension to a name typed without one.
  if (!m_bOpen && !m_DefaultExtension.empty() && wxFileName(path).GetExt().empty()) {
    path += "." + wxString::FromUTF8(m_DefaultExtension);
  }
  const std::string chosen = path.utf8_string();
  if (!FitsFileBuffer(chosen)) return 2;
  m_FileBuffer = chosen;
  m_TitleBuffer = wxFileName(path).GetFullName().utf8_string();
  g_LastChosenFolder = wxFileName(path).GetPath().utf8_string();
  return 1;
}

int CFileDialogST::BrowseForFolder(const std::string& title, const std::string& initialFolder,
                                   long /*flags*/, wxWindow* parent) {
  const std::string start = FolderChooserStart(initialFolder, g_LastChosenFolder);
  wxDirDialog dialog(parent, wxString::FromUTF8(title), wxString::FromUTF8(start),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  RunningGuard running(&dialog);
  if (dialog.ShowModal() != wxID_OK) return 2;
  const std::string chosen = dialog.GetPath().utf8_string();
  if (chosen.empty() || !FitsFileBuffer(chosen)) return 2;
  m_FolderBuffer = chosen;
  g_LastChosenFolder = chosen;
  return 1;
}
