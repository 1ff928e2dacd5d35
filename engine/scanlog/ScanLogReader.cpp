#include "engine/scanlog/ScanLogReader.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogGlobals.h"
#include "engine/worker/ScanBar.h"
#include "platform/ByteOrder.h"
#include "platform/TextCodec.h"
#include "prompts/UserPrompts.h"
#include "storage/SourceRead.h"

namespace {

enum class Step { GoOn, Stop, Cancel };
enum class Walk { Done, Invalid, Stopped, Cancelled };

struct EntryNames {
  std::u16string wide;
  std::string ansi;
};

using Fixed = std::span<const std::byte>;

TimeHalves TimeAt(Fixed f, size_t offset) {
  return {bo::LoadLe32(f, offset), bo::LoadLe32(f, offset + 4)};
}

// One section: its count, then that many entries of a fixed part and two short names. fn sees
// each entry and says whether to go on.
template <size_t FixedBytes, class Fn>
Walk ReadSection(LogCursor& c, Fn&& fn) {
  uint32_t count = 0;
  if (!c.Le32(count)) return Walk::Invalid;
  // Each entry takes at least its fixed part and two count bytes.
  if (count > c.Remaining() / (FixedBytes + 2)) return Walk::Invalid;
  std::array<std::byte, FixedBytes> fixed{};
  EntryNames names;
  for (uint32_t i = 0; i < count; ++i) {
    std::span<const std::byte> b;
    if (!c.Take(FixedBytes, b)) return Walk::Invalid;
    std::copy(b.begin(), b.end(), fixed.begin());
    if (!c.ShortWide(names.wide) || !c.ShortAnsi(names.ansi)) return Walk::Invalid;
    switch (fn(Fixed(fixed), names)) {
      case Step::GoOn:
        break;
      case Step::Stop:
        return Walk::Stopped;
      case Step::Cancel:
        return Walk::Cancelled;
    }
  }
  return Walk::Done;
}

NewFoundDirectory FoundDirectoryOf(Fixed f, const EntryNames& n) {
  constexpr const FoundDirEntryLayout& at = kFoundDirEntry;
  NewFoundDirectory d;
  d.wideName = n.wide;
  d.accessed = TimeAt(f, at.accessed);
  d.created = TimeAt(f, at.created);
  d.assignedPartition = bo::LoadLe32(f, at.assignedPartition);
  d.modified = TimeAt(f, at.modified);
  d.indexLcn = bo::LoadLe32(f, at.indexLcn);
  d.parentId = bo::LoadLe32(f, at.parentId);
  d.recordSector = bo::LoadLe32(f, at.recordSector);  // the high half repeats indexLcn
  d.directoryId = bo::LoadLe32(f, at.directoryId);
  d.deleted = bo::Load8(f, at.deleted);
  return d;
}

NewFoundFile FoundFileOf(Fixed f, const EntryNames& n) {
  constexpr const FoundFileEntryLayout& at = kFoundFileEntry;
  NewFoundFile r;
  r.wideName = n.wide;
  r.accessed = TimeAt(f, at.accessed);
  r.created = TimeAt(f, at.created);
  // foundSequence is given again by the builder.
  r.modified = TimeAt(f, at.modified);
  r.size = bo::LoadLe64(f, at.size);
  r.parentId = bo::LoadLe32(f, at.parentId);
  r.recordSector = bo::LoadLe32(f, at.recordSector);
  r.recordNumber = bo::LoadLe32(f, at.recordNumber);
  r.deleted = bo::Load8(f, at.deleted);
  return r;
}

NewFolder FolderOf(Fixed f, const EntryNames& n) {
  constexpr const FolderEntryLayout& at = kFolderEntry;
  NewFolder r;
  r.ansiName = n.ansi;
  r.wideName = n.wide;
  // treeItem, selected and kind mean nothing in a new run.
  r.accessed = TimeAt(f, at.accessed);
  r.created = TimeAt(f, at.created);
  r.partition = static_cast<int16_t>(bo::LoadLe16(f, at.partition));
  r.modified = TimeAt(f, at.modified);
  r.parentId = bo::LoadLe32(f, at.parentId);
  r.locator = bo::LoadLe32(f, at.locator);
  r.id = bo::LoadLe32(f, at.id);
  r.deleted = bo::Load8(f, at.deleted);
  return r;
}

NewFile FileOf(Fixed f, const EntryNames& n) {
  constexpr const FileEntryLayout& at = kFileEntry;
  NewFile r;
  r.ansiName = n.ansi;
  r.wideName = n.wide;
  // sequence, selected and kind are given again by the builder.
  r.accessed = TimeAt(f, at.accessed);
  r.created = TimeAt(f, at.created);
  r.modified = TimeAt(f, at.modified);
  r.size = bo::LoadLe64(f, at.size);
  r.parentId = bo::LoadLe32(f, at.parentId);
  r.locator = bo::LoadLe32(f, at.locator);
  r.id = bo::LoadLe32(f, at.id);
  r.deleted = bo::Load8(f, at.deleted);
  return r;
}

// Walks the sections in file order, handing each entry to the visitor's four calls.
template <class V>
Walk WalkSections(LogCursor& c, bool foundSections, bool resultSections, V& v) {
  auto run = [](Walk w) { return w != Walk::Done; };
  Walk w = Walk::Done;
  if (foundSections) {
    w = ReadSection<kFoundDirEntry.bytes>(
        c, [&](Fixed f, const EntryNames& n) { return v.FoundDirectory(f, n, c); });
    if (run(w)) return w;
    w = ReadSection<kFoundFileEntry.bytes>(
        c, [&](Fixed f, const EntryNames& n) { return v.FoundFile(f, n, c); });
    if (run(w)) return w;
  }
  if (resultSections) {
    w = ReadSection<kFolderEntry.bytes>(
        c, [&](Fixed f, const EntryNames& n) { return v.Folder(f, n, c); });
    if (run(w)) return w;
    w = ReadSection<kFileEntry.bytes>(
        c, [&](Fixed f, const EntryNames& n) { return v.File(f, n, c); });
  }
  return w;
}

struct CheckOnly {
  Step FoundDirectory(Fixed, const EntryNames&, const LogCursor&) { return Step::GoOn; }
  Step FoundFile(Fixed, const EntryNames&, const LogCursor&) { return Step::GoOn; }
  Step Folder(Fixed, const EntryNames&, const LogCursor&) { return Step::GoOn; }
  Step File(Fixed, const EntryNames&, const LogCursor&) { return Step::GoOn; }
};

class Builder {
 public:
  explicit Builder(ScanJob& job) : m_Job(job), m_Bar(job.observer) {}

  Step FoundDirectory(Fixed f, const EntryNames& n, const LogCursor& c) {
    AddFoundDirectoryRecordCounted(g_ScanState.foundDirList, FoundDirectoryOf(f, n));
    return After(n, c);
  }
  Step FoundFile(Fixed f, const EntryNames& n, const LogCursor& c) {
    const NewFoundFile r = FoundFileOf(f, n);
    AddFoundFileRecord(g_ScanState.foundFileList, r);
    AddSize(r.size);
    return After(n, c);
  }
  Step Folder(Fixed f, const EntryNames& n, const LogCursor& c) {
    AddFolderRecord(FolderOf(f, n));
    return After(n, c);
  }
  Step File(Fixed f, const EntryNames& n, const LogCursor& c) {
    const NewFile r = FileOf(f, n);
    if (!(m_FirstFile && IsOldLostPlaceholder(r))) {
      AddFileRecord(r);
      AddSize(r.size);
    }
    m_FirstFile = false;
    return After(n, c);
  }

 private:
  static void AddSize(uint64_t size) {
    g_ScanState.totalSize.store(g_ScanState.totalSize.load(std::memory_order_relaxed) + size,
                                std::memory_order_relaxed);
  }

  Step After(const EntryNames& n, const LogCursor& c) {
    m_Job.ReportCounts(ScanCounts::Lists,
                       [&] { return n.ansi.empty() ? n.wide : FatShortNameToUtf16(n.ansi); });
    // The file holds at least the header and this entry, so its length is never 0 here.
    m_Bar.Set(c.Position(), c.Size());
    if (!m_Job.control.Checkpoint()) return Step::Cancel;
    if (m_Job.control.StopRequested()) return Step::Stop;
    return Step::GoOn;
  }

  // Logs of earlier versions begin an NTFS dump's file section with a placeholder: the file
  // "Lost" (parent 5, id 0, no size, no FILE record) that stood beside the folder "Lost". No
  // found file looks like it (the only record 0 is named $MFT), so it is left out.
  static bool IsOldLostPlaceholder(const NewFile& r) {
    return r.ansiName.empty() && r.wideName == u"Lost" && r.parentId == kNtfsRootId && r.id == 0 &&
           r.size == 0 && r.locator == 0 && !IsFatKind(CurrentSourceRead().fileSystem);
  }

  ScanJob& m_Job;
  ScanBar m_Bar;
  bool m_FirstFile = true;
};

}  // namespace

bool CheckScanLogRecords(ScanLogSource& source, uint64_t offset, bool foundSections) {
  if (offset > source.Size()) return false;
  LogCursor c(source, offset);
  CheckOnly v;
  // The writer ends the file with the last file entry; anything after it means the counts
  // were read from the wrong place.
  return WalkSections(c, foundSections, true, v) == Walk::Done && c.Remaining() == 0;
}

ScanEnd LoadScanLogRecordsFrom(ScanLogSource& source, uint64_t offset, ScanJob& job) {
  const bool foundLists = g_ScanState.partitionStyle == 1 && g_PartitionMode.load() != 0;
  // A load replaces the lists it fills, so a failure can leave them empty rather than mixed.
  auto clear = [foundLists] {
    if (foundLists) {
      FreeFoundLists();
    } else {
      FreeFolderList();
      FreeFileList();
    }
  };
  clear();
  const uint64_t sizeBefore = g_ScanState.totalSize.load();
  Walk w = Walk::Invalid;
  if (offset <= source.Size()) {
    LogCursor c(source, offset);
    Builder v(job);
    w = WalkSections(c, foundLists, !foundLists, v);
    if (w == Walk::Done && !foundLists && c.Remaining() != 0) w = Walk::Invalid;
  }
  if (foundLists) g_LogLoaded = 0;
  switch (w) {
    case Walk::Done:
      return ScanEnd::Finished;
    case Walk::Stopped:
      return ScanEnd::Stopped;
    case Walk::Cancelled:
      return ScanEnd::Cancelled;
    case Walk::Invalid:
      break;
  }
  clear();
  g_ScanState.totalSize = sizeBefore;
  Prompts().ViewMsgBox(kLogInvalidText);
  return ScanEnd::Failed;
}

ScanEnd LoadScanLogRecords(ScanJob& job) {
  std::unique_ptr<ScanLogSource> source = OpenScanLogFile(g_LogPath);
  if (!source) {
    Prompts().ViewMsgBox(kLogUnableToOpenText);
    return ScanEnd::Failed;
  }
  return LoadScanLogRecordsFrom(*source, g_LogRecordOffset, job);
}
