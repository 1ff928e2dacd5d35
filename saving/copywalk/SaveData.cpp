#include "saving/copywalk/SaveData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/records/RecordName.h"
#include "engine/records/ResultLists.h"
#include "engine/records/ScanState.h"
#include "engine/scans/ScanEvidence.h"
#include "platform/TextCodec.h"
#include "prompts/ReplacePrompt.h"
#include "saving/copywalk/CopyEnd.h"
#include "saving/copywalk/SaveNames.h"
#include "saving/extract/CopyCounters.h"
#include "saving/extract/FatFileCopy.h"
#include "saving/extract/NtfsFileCopy.h"
#include "saving/extract/TargetFiles.h"
#include "saving/settings/SavingSettings.h"
#include "saving/settings/SettingsAdmission.h"
#include "storage/BadSectorPolicy.h"

std::atomic<int64_t> g_CopyStartTime{0};

namespace {

// The open folders from the target down to the folder being copied into: a walk in depth-first
// order keeps the levels it shares with the previous folder and opens only the rest, each from
// its parent's descriptor.
class FolderChain {
 public:
  explicit FolderChain(TargetFolder root) { m_Levels.push_back(std::move(root)); }

  const TargetFolder& Open(const std::vector<std::string>& path) {
    size_t keep = 0;
    while (keep < m_Names.size() && keep < path.size() && m_Names[keep] == path[keep]) ++keep;
    m_Names.resize(keep);
    m_Levels.resize(keep + 1);
    for (size_t i = keep; i < path.size(); ++i) {
      m_Levels.push_back(m_Levels.back().Subfolder(path[i]));
      m_Names.push_back(path[i]);
    }
    return m_Levels.back();
  }

 private:
  std::vector<TargetFolder> m_Levels;  // m_Levels[0] the target, then one per name
  std::vector<std::string> m_Names;
};

// Passes the page's texts and progress on; the admission already happened in the walk. Keeps the
// name the current file was created under, so the end notice names the file really written.
class Relay final : public CopyObserver {
 public:
  explicit Relay(CopyObserver& page) : m_Page(page) {}
  void OnFileStarted(std::u16string_view folder, std::u16string_view name) override {
    m_Page.OnFileStarted(folder, name);
  }
  void OnFileCreated(std::string_view savedName) override {
    m_Created.assign(savedName);
    m_AnyCreated = true;
  }
  void OnFileCut(CutReason why) override { m_Why = why; }
  void OnFileProgress(std::u16string_view name, uint64_t written, uint64_t size) override {
    m_Page.OnFileProgress(name, written, size);
  }
  // The created name of the file copied since the last call, or fallback when none was created.
  std::string TakeCreatedName(const std::string& fallback) {
    std::string name = m_Created.empty() ? fallback : std::move(m_Created);
    m_Created.clear();
    m_AnyCreated = false;
    return name;
  }
  // Why the file copied since the last call is not whole, as its copy told it (Stopped when it
  // told nothing).
  CutReason TakeReason() {
    const CutReason why = m_Why;
    m_Why = CutReason::Stopped;
    return why;
  }
  // Whether the file copied since the last TakeCreatedName was created in its target folder.
  bool Created() const { return m_AnyCreated; }

 private:
  CopyObserver& m_Page;
  std::string m_Created;
  bool m_AnyCreated = false;
  CutReason m_Why = CutReason::Stopped;
};

// What to do with a file whose name is taken in its target folder: ask unless an answer for all
// was given. Nothing when the file is to be left (its size then counts as copied).
std::optional<ExistingName> NameTakenRule(CopyObserver& observer, std::u16string_view folderText,
                                          std::u16string_view name, uint64_t size) {
  int32_t choice = g_ReplaceChoice.load();
  if (choice != kReplaceOverwriteAll && choice != kReplaceSkipAll && choice != kReplaceRenameAll) {
    // The page names the file before the question asks about it.
    observer.OnFileStarted(folderText, name);
    observer.OnFileProgress(name, 0, size);
    choice = AskReplace();
  }
  switch (choice) {
    case kReplaceOverwrite:
    case kReplaceOverwriteAll:
      return ExistingName::Overwrite;
    case kReplaceRename:
    case kReplaceRenameAll:
      return ExistingName::Rename;
    default:
      return std::nullopt;
  }
}

// How a file's copy counts at the end, given why the copy must end now. A file of which nothing
// was made because the copy stopped first, or because the chosen disk was refused while it was
// read (what its copy saw of the disk was nothing), was not saved at all, as with the files after
// it.
enum class FileEnd { Whole, ZeroFilled, CutShort, NotSaved };

template <class Result>
FileEnd EndOf(Result r, bool created, CopyEnd ending) {
  if (r == Result::Written || r == Result::Refused) return FileEnd::Whole;
  if (!created && (r == Result::Aborted || ending == CopyEnd::DiskRefused))
    return FileEnd::NotSaved;
  return r == Result::ZeroFilled ? FileEnd::ZeroFilled : FileEnd::CutShort;
}

// What the scan could not read where the copy takes files: anywhere, when it lost something no
// folder can be named for; else in the walked folders it could not read all of.
void NoteScanLosses(const FolderWalk& walk, SaveDataOutcome& outcome) {
  const ScanUnread& unread = g_ScanState.unread;
  if (walk.folders.empty() || (!unread.Any() && unread.folders.empty())) return;
  if (unread.AnyFolder()) {
    outcome.lackingAnywhere = true;
    outcome.scanUnread = unread;
    return;
  }
  for (const FolderWalkEntry& entry : walk.folders)
    if (unread.Lacks(entry.folderId)) ++outcome.foldersLacking;
}

}  // namespace

bool CreateDirectoryPath(const std::string& path) {
  if (path.empty()) return false;
  for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
    const std::string prefix = path.substr(0, cut);
    if (!prefix.empty() && prefix.back() != '/') ::mkdir(prefix.c_str(), 0755);
    if (cut == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

SaveDataOutcome SaveDataThread(const SaveDataRequest& request, CopyObserver& observer) {
  SaveDataOutcome outcome;
  g_CopyStartTime = static_cast<int64_t>(std::time(nullptr));
  const uint64_t zeroFilledBefore = ZeroFilledSectorCount();
  Relay relay(observer);
  FatCopyTables fatTables;  // the table windows this walk has read
  if (!request.walk) return outcome;

  TargetFolder root;
  if (CreateDirectoryPath(request.targetPath)) root = TargetFolder::Open(request.targetPath);
  if (!root.IsOpen()) {
    outcome.rootFailed = true;
    return outcome;
  }
  FolderChain chain(std::move(root));
  // What the volume shows of each cluster, built once for the lists: every file is judged by it.
  const ScanEvidence& evidence = EvidenceOfScan();
  std::string rootText = request.targetPath;
  if (rootText.empty() || rootText.back() != '/') rootText += '/';

  const FileSystemKind fs = request.fileSystem;
  const FolderWalk& walk = *request.walk;
  auto selected = [&](const FileRecord& f) {
    return PassesSelectionMode(f.selected == 'y', walk.selectionMode);
  };
  auto textOf = [&](const FolderWalkEntry& entry) {
    std::string text = rootText;
    for (const std::string& level : entry.targetPath) text += level + "/";
    return text;
  };
  // Every name the records of each target folder hold, and which file takes which, before any
  // file is written: a file never takes a name that another file saved there owns.
  SaveNames names;
  for (const FolderWalkEntry& entry : walk.folders) {
    TargetFolderNames& held = names[textOf(entry)];
    for (FileRecord* f = FindFirstChild(g_ScanState.fileList, entry.folderId); f;
         f = NextChild(g_ScanState.fileList, f, entry.folderId))
      held.Hold(*f, SafeFileName(RecordName(*f)), selected(*f) && AdmittedBySettings(*f, fs));
  }
  NoteScanLosses(walk, outcome);

  // What each target folder held before this save first wrote into it: only those names bring
  // the replace question.
  std::unordered_map<std::string, std::unordered_set<std::string>> namesBefore;
  // Once the copy must end, the rest of the walk only counts the checked files it leaves unsaved.
  CopyEnd ending = CopyEnd::None;
  for (const FolderWalkEntry& entry : walk.folders) {
    if (ending == CopyEnd::None) ending = CopyEndCause(request.control);
    if (ending != CopyEnd::None) {
      for (FileRecord* f = FindFirstChild(g_ScanState.fileList, entry.folderId); f;
           f = NextChild(g_ScanState.fileList, f, entry.folderId)) {
        if (!selected(*f)) continue;
        ++(AdmittedBySettings(*f, fs) ? outcome.notSaved : outcome.leftOutBySettings);
      }
      continue;
    }
    const TargetFolder& folder = chain.Open(entry.targetPath);
    const std::string text = textOf(entry);
    const std::u16string folderText = Utf8ToUtf16(text);
    const auto [before, first] = namesBefore.try_emplace(text);
    if (first) before->second = folder.Names();
    TargetFolderNames& folderNames = names[text];

    for (FileRecord* f = FindFirstChild(g_ScanState.fileList, entry.folderId); f;
         f = NextChild(g_ScanState.fileList, f, entry.folderId)) {
      if (ending == CopyEnd::None) ending = CopyEndCause(request.control);
      if (!selected(*f)) continue;
      if (!AdmittedBySettings(*f, fs)) {
        ++outcome.leftOutBySettings;
        continue;
      }
      if (ending != CopyEnd::None) {
        ++outcome.notSaved;
        continue;
      }
      const std::u16string name = RecordName(*f);
      const std::string safeName = SafeFileName(name);
      // A name another file of this save owns is never taken, nor asked about: this file gets a
      // numbered name. A name taken meanwhile is never overwritten.
      ExistingName whenTaken = ExistingName::Rename;
      if (!folderNames.OwnsName(*f, safeName)) {
        whenTaken = ExistingName::Numbered;
      } else if (before->second.count(safeName) && folder.Exists(safeName)) {
        const std::optional<ExistingName> rule = NameTakenRule(observer, folderText, name, f->size);
        if (!rule) {
          g_CopiedBytes.fetch_add(f->size);
          continue;
        }
        whenTaken = *rule;
      }
      FileEnd end = FileEnd::Whole;
      if (fs == FileSystemKind::Ntfs) {
        NtfsCopyRequest r;
        r.folder = &folder;
        r.targetText = folderText;
        r.name = name;
        r.size = f->size;
        r.recordNumber = f->id;
        r.recordSector = request.recordsAtLocator ? f->locator : 0;
        r.deleted = f->deleted == 'y';
        r.modified = f->modified.AsFileTime();
        r.control = request.control;
        r.whenTaken = whenTaken;
        r.evidence = &evidence;
        r.numberedNames = &folderNames.NumberedNames();
        const NtfsCopyResult result = CopyNtfsFile(r, relay);
        end = EndOf(result, relay.Created(), CopyEndCause(request.control));
      } else {
        FatCopyRequest r;
        r.folder = &folder;
        r.targetText = folderText;
        r.name = name;
        r.size = static_cast<uint32_t>(f->size);
        r.firstCluster = f->id;
        r.parentId = f->parentId;
        r.deleted = f->deleted == 'y';
        r.dosDate = static_cast<uint16_t>(f->modified.first);
        r.dosTime = static_cast<uint16_t>(f->modified.second);
        r.control = request.control;
        r.whenTaken = whenTaken;
        r.numberedNames = &folderNames.NumberedNames();
        r.tables = &fatTables;
        r.evidence = &evidence;
        const FatCopyResult result = CopyFatFile(r, relay);
        end = EndOf(result, relay.Created(), CopyEndCause(request.control));
      }
      // A file made and then removed again (nothing of its own was left to write) was saved
      // under no name: it is named by its own, never by a numbered name nothing holds.
      const bool created = relay.Created();
      const std::string createdName = relay.TakeCreatedName(safeName);
      const bool kept = created && (end == FileEnd::Whole || folder.Exists(createdName));
      const std::string savedName = kept ? createdName : safeName;
      std::string path = text + savedName;
      if (kept) {
        folderNames.Took(savedName);
        if (std::string own = Utf16ToUtf8(name); savedName != own)
          outcome.renamed.push_back({path, std::move(own)});
      }
      const CutReason why = relay.TakeReason();
      if (end == FileEnd::Whole) continue;
      if (end == FileEnd::NotSaved) {
        ++outcome.notSaved;
        continue;
      }
      ++outcome.filesIncomplete;
      outcome.Named(end == FileEnd::ZeroFilled ? CutReason::ZeroFilled : why).Add(std::move(path));
    }
  }
  outcome.stopped = ending != CopyEnd::None || CopyEndCause(request.control) != CopyEnd::None;
  outcome.zeroFilledSectors = ZeroFilledSectorCount() - zeroFilledBefore;
  return outcome;
}

std::string_view SaveEndText(uint64_t copiedBytes, uint64_t evaluatedBytes,
                             const SaveDataOutcome& outcome) {
  const bool complete = copiedBytes == evaluatedBytes && outcome.filesIncomplete == 0 &&
                        outcome.notSaved == 0 && outcome.zeroFilledSectors == 0 &&
                        outcome.leftOutBySettings == 0 && !outcome.lackingAnywhere &&
                        outcome.foldersLacking == 0 && !outcome.rootFailed && !outcome.stopped;
  return complete ? kSavingCompleted : kSavingNotCompleted;
}

namespace {

// "1 sector", "56 sectors".
std::string Counted(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string WithIncompleteFiles(std::string_view endText, const SaveDataOutcome& outcome) {
  std::string text(endText);
  // "Saving aborted." says already that the copy stopped; the count of what it never saved is
  // said whatever the first line.
  const uint32_t left = outcome.notSaved;
  if (left == 1) text += "\nSaving stopped: 1 checked file was not saved at all.";
  if (left > 1)
    text += "\nSaving stopped: " + std::to_string(left) + " checked files were not saved at all.";
  if (left == 0 && outcome.stopped && endText != kSavingAborted) text += "\nSaving stopped.";
  if (outcome.leftOutBySettings != 0)
    text += "\n" + Counted(outcome.leftOutBySettings, "checked file was", "checked files were") +
            " left out by the saving settings.";
  if (outcome.lackingAnywhere) {
    text += "\nThe scan could not read " + ScanUnreadText(outcome.scanUnread) +
            ": files stored there were not found and are not saved.";
  } else if (outcome.foldersLacking != 0) {
    text += "\nThe scan could not read all of " +
            Counted(outcome.foldersLacking, "checked folder", "checked folders") +
            ": files stored in what it could not read are not saved.";
  }
  const uint32_t n = outcome.filesIncomplete;
  if (n == 1) text += "\n1 file was not fully copied.";
  if (n > 1) text += "\n" + std::to_string(n) + " files were not fully copied.";
  for (const CutReason why : kCutReasons) {
    const NamedFiles& files = outcome.Named(why);
    if (files.Count() == 0) continue;
    text.append("\n").append(CutReasonHeading(why)).append(":");
    const size_t shown = std::min(files.Count(), kNamedFiles);
    for (size_t i = 0; i < shown; ++i) text.append("\n").append(files.paths[i]);
    if (files.Count() > shown) text += "\nand " + std::to_string(files.Count() - shown) + " more.";
  }
  if (!outcome.renamed.empty()) {
    text.append("\n").append(kSavedUnderAnotherName).append(":");
    const size_t shown = std::min(outcome.renamed.size(), kNamedFiles);
    for (size_t i = 0; i < shown; ++i)
      text += "\n" + outcome.renamed[i].path + " (was " + outcome.renamed[i].originalName + ")";
    if (outcome.renamed.size() > shown)
      text += "\nand " + std::to_string(outcome.renamed.size() - shown) + " more.";
  }
  return text;
}
