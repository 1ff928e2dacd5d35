#include "results/FolderTreeRecords.h"

#include "engine/records/ChangedFolderIds.h"
#include "engine/records/RecordBuilders.h"
#include "platform/TextCodec.h"
#include "saving/extract/TargetFiles.h"
#include "storage/SourceGlobals.h"

namespace {

// Folder names of 8-bit records are shown in at most 99 units, as the tree always cut them.
constexpr size_t kMaxAnsiNameUnits = 99;
// A renamed 8-bit name is stored in at most 200 bytes.
constexpr size_t kMaxAnsiNameBytes = 200;

}  // namespace

bool RootFolderId(uint32_t& id) {
  if (IsFatKind(g_FileSystemName)) {
    id = 0;
    return true;
  }
  if (g_FileSystemName == FileSystemKind::Ntfs) {
    id = kNtfsRootId;
    return true;
  }
  return false;
}

bool IsChosenFolder(const FolderRecord* f) {
  return f && f->partition == g_ScanState.chosenFileSystem.load();
}

std::string FolderDisplayName(const FolderRecord& f) {
  if (f.ansiName.IsSet()) {
    std::u16string wide = FatShortNameToUtf16(f.ansiName.View());
    if (wide.size() > kMaxAnsiNameUnits) wide.resize(kMaxAnsiNameUnits);
    return Utf16ToUtf8(wide);
  }
  return Utf16ToUtf8(f.wideName.View());
}

std::string RenameFolder(FolderRecord& f, const std::string& text) {
  const std::string current = FolderDisplayName(f);
  if (text.empty()) return current;
  if (text != current) {
    std::u16string wide = Utf8ToUtf16(text);
    std::string ansi = Utf16ToCp437(wide);
    if (ansi.size() > kMaxAnsiNameBytes) ansi.resize(kMaxAnsiNameBytes);
    RenameFolderRecord(f, wide, ansi);
  }
  return text;
}

void SetFolderMark(FolderRecord& f, bool checked) {
  f.selected = checked ? 'y' : 'n';
}

void SetChangedFolderMark(FolderRecord& f, bool checked) {
  SetFolderMark(f, checked);
  AppendChangedFolderId(f.id);
}

uint32_t StartTreeFill() {
  const uint32_t total = g_ScanState.folderCount.load();
  if (total == 0) return 0;
  const int32_t chosen = g_ScanState.chosenFileSystem.load();
  for (FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
    if (f->partition == chosen) f->treeItem = 0;
  return total;
}

TreeCopyList::TreeCopyList(int32_t selectionMode, int rootCheck) {
  m_Walk.selectionMode = selectionMode;
  if (selectionMode == 0 && rootCheck == 0) return;
  uint32_t rootId;
  if (!RootFolderId(rootId)) return;
  m_Walk.folders.push_back({rootId, {}});
  m_Open = true;
}

std::string TreeCopyList::PathLevel(const std::string& text) {
  return SafeFileName(std::string_view(text));
}

bool TreeCopyList::Visit(const FolderRecord* folder, int check,
                         const std::vector<std::string>& path) {
  const int32_t mode = m_Walk.selectionMode;
  // The copy takes no files of a folder without an id of its own. The folder "Lost" holds the
  // files whose own folder was lost: they are copied like any other.
  if (PassesSelectionMode(check == 1, mode) && IsChosenFolder(folder) && folder->id != 0)
    m_Walk.folders.push_back({folder->id, path});
  return !(mode == 0 && check == 0);
}
