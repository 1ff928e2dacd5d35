// The copy: the checked folders of a FolderWalk written under the target folder, each file through
// the FAT or NTFS extraction, admitted by the saving settings (the same rule the size evaluation
// counted with), with the replace question for a name that exists already.
//
// Runs on the copy page's worker. It never touches a control: the page learns what happens
// through the CopyObserver and the copy counters (saving/extract/CopyCounters.h), and Pause, Skip
// and Stop reach it through the ScanControl and the copy flags.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/ScanUnread.h"
#include "engine/worker/ScanJob.h"
#include "saving/copywalk/FolderWalk.h"
#include "saving/extract/CopyObserver.h"
#include "saving/extract/CutReason.h"
#include "storage/FileSystemKind.h"

inline constexpr std::string_view kSavingCompleted = "Saving completed successfully.";
inline constexpr std::string_view kSavingNotCompleted = "Saving not completed successfully.";
// What the copy page says when the user stopped the copy with its Stop button (or Esc, or the
// close box) and confirmed.
inline constexpr std::string_view kSavingAborted = "Saving aborted.";

struct SaveDataRequest {
  const FolderWalk* walk = nullptr;
  std::string targetPath;  // the folder the user accepted (UTF-8)
  FileSystemKind fileSystem = FileSystemKind::None;
  // NTFS records found by the signature scans (formatted and partition recovery) are read at
  // their sector; those of the deleted-file scan by their number through the $MFT.
  bool recordsAtLocator = false;
  ScanControl* control = nullptr;
};

// The end notice names this many files of each kind by path, then says how many more.
inline constexpr size_t kNamedFiles = 5;

// Files of one kind the end notice names: the target path of every one, in the order the copy met
// them (the notice shows the first kNamedFiles).
struct NamedFiles {
  std::vector<std::string> paths;
  size_t Count() const { return paths.size(); }
  void Add(std::string path) { paths.push_back(std::move(path)); }
};

// A file saved under another name than the one its record holds: its own name was another file's
// of the same target folder, or was taken there before the copy and the user chose Rename.
struct RenamedFile {
  std::string path;          // the target path it was created under
  std::string originalName;  // the name its record holds (UTF-8)
};

// The heading of the end notice's group of files saved under another name.
inline constexpr std::string_view kSavedUnderAnotherName = "Saved under another name";

// What the copy did, beyond the counters.
struct SaveDataOutcome {
  // Admitted files not written whole: cut short (a full target, Skip, Stop), not copied, failed,
  // written to their size with zeros for sectors that could not be read, or ended before a
  // cluster the volume does not show to be their own.
  uint32_t filesIncomplete = 0;
  // Of them, those of each reason (saving/extract/CutReason.h), indexed by it.
  std::array<NamedFiles, std::size(kCutReasons)> named;
  NamedFiles& Named(CutReason why) { return named[static_cast<size_t>(why)]; }
  const NamedFiles& Named(CutReason why) const { return named[static_cast<size_t>(why)]; }
  uint64_t zeroFilledSectors = 0;  // sectors read as zeros because they could not be read
  bool rootFailed = false;         // the target folder could not be created or opened
  bool stopped = false;  // Stop, an Abort answer, a refused disk or a cancelled worker ended it
  // Checked files (admitted by the selection and the saving settings) of which the copy saved
  // nothing because it stopped first: those it never reached, and one it stopped at before its
  // file was made. Not among filesIncomplete.
  uint32_t notSaved = 0;
  // Checked files the saving settings left out (the deleted filter, the extensions, the dates).
  uint32_t leftOutBySettings = 0;
  // What the scan could not read (g_ScanState.unread) where this copy took files: when it lost
  // something no folder can be named for, every checked folder may lack files (lackingAnywhere,
  // and scanUnread is what the scan could not read); otherwise the checked folders of which it
  // could not read all.
  bool lackingAnywhere = false;
  ScanUnread scanUnread;
  uint32_t foldersLacking = 0;
  // Every file saved under another name than its own, in the order the copy met them.
  std::vector<RenamedFile> renamed;
};

// Creates every missing folder of path, from its first component to its last. A file standing
// where a folder must be is removed first (never a folder, never through a link). True when
// path is a folder at the end.
bool CreateDirectoryPath(const std::string& path);

// Copies every admitted file of every folder of request.walk, in order. g_CopyStartTime is set at
// its start; g_CopiedBytes and g_CopiedFileCount grow as files are written.
SaveDataOutcome SaveDataThread(const SaveDataRequest& request, CopyObserver& observer);

// The end message of a copy that ran to its end or stopped by itself (an Abort answer, a refused
// disk): kSavingCompleted only when the bytes written (with the sizes of files the user chose to
// skip at an existing name) equal the evaluated total and nothing was cut short, left out by the
// saving settings, read as zeros or left unsaved by a stop, and no checked folder may lack files
// the scan could not read; otherwise kSavingNotCompleted. The copy page's Stop says
// kSavingAborted instead.
std::string_view SaveEndText(uint64_t copiedBytes, uint64_t evaluatedBytes,
                             const SaveDataOutcome& outcome);

// What the copy page says at the end, and scan-dump --save with it: its end text (SaveEndText's,
// or kSavingAborted after Stop); when the copy stopped, that it stopped and how many checked files
// it did not save at all ("Saving stopped: 62 checked files were not saved at all.", or only
// "Saving stopped." when it left none unsaved and the end text does not say so already); how many
// checked files the saving settings left out; what the scan could not read where the copy took
// files; then, when some files were not written whole, how many, and under the heading of each
// reason (CutReasonHeading, in kCutReasons order) the first kNamedFiles by path, so a user knows
// which copies to distrust, why, and where they lie; last the first kNamedFiles files saved under
// another name, each with the name its record holds.
std::string WithIncompleteFiles(std::string_view endText, const SaveDataOutcome& outcome);

// Seconds since 1970 when the current copy started.
extern std::atomic<int64_t> g_CopyStartTime;
