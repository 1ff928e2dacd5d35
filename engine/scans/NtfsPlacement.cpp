#include "engine/scans/NtfsPlacement.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scans/LostFolders.h"
#include "storage/SourceRead.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsRecord.h"

namespace {

constexpr size_t kSequenceField = 16;  // 16-bit sequence number of a FILE record

// What a record found at `sector` says of itself, as a folder and as a name.
struct RecordFacts {
  NtfsFolderFacts folder;
  NtfsNameFacts name;
};

std::optional<RecordFacts> ReadFacts(std::string_view device, uint64_t sector, uint32_t R,
                                     const NtfsPresentAllocation& present,
                                     std::vector<std::byte>& buffer) {
  if (sector == 0 || !NtfsReadFileRecordAt(device, sector, R, buffer)) return std::nullopt;
  RecordFacts f;
  const bool isPresent = NtfsIsPresentRecord(present, buffer, sector);
  NtfsFileName name;
  // A name in an extension record leaves the sequence its folder had unknown; the times are the
  // base record's own.
  if (NtfsFindPreferredFileName(buffer, name)) {
    f.name.parentSequence = name.parentSequence;
  } else {
    NtfsGetStandardTimes(buffer, NtfsFirstAttributeOffset(buffer), name.times);
  }
  f.name.changed = name.times.changed;
  f.name.present = isPresent;
  f.folder = {bo::LoadLe16(buffer, kSequenceField), name.times.created, isPresent};
  return f;
}

}  // namespace

bool NtfsMayBeInFolder(const NtfsNameFacts& record, const NtfsFolderFacts& folder) {
  if (record.present && folder.present) return true;
  const bool sequenceAgrees =
      record.parentSequence == 0 || folder.sequence == 0 ||
      record.parentSequence == folder.sequence ||
      (!folder.present && static_cast<uint16_t>(record.parentSequence + 1) == folder.sequence);
  return sequenceAgrees && record.changed != 0 && folder.created != 0 &&
         record.changed >= folder.created;
}

size_t MoveToStandInFolders(const std::vector<NtfsMisplaced>& misplaced, int16_t partition,
                            bool filesByLocator,
                            const std::unordered_map<uint32_t, std::u16string>& names) {
  if (misplaced.empty()) return 0;
  if (!FindFolderRecord(kLostFolderId, partition)) AddLostFolder(kNtfsRootId, partition);
  // Each old parent number gets one folder, in the order of the numbers.
  std::map<uint32_t, uint32_t> standIn;  // old parent number -> id of its stand-in
  uint32_t next = kLostFolderId + 1;
  for (const NtfsMisplaced& m : misplaced) {
    if (standIn.count(m.parent)) continue;
    while (FindFolderRecord(next, partition)) ++next;
    standIn.emplace(m.parent, next++);
  }
  for (const auto& [number, id] : standIn) {
    const auto named = names.find(number);
    const std::string nameless = NamelessFolderName(number);
    const std::u16string name = named != names.end() && !named->second.empty()
                                    ? named->second
                                    : std::u16string(nameless.begin(), nameless.end());
    NewFolder f;
    f.wideName = name;
    f.deleted = 'y';
    f.parentId = kLostFolderId;
    f.id = id;
    f.partition = partition;
    AddFolderRecord(f);
  }

  size_t moved = 0;
  // Folders are taken off and inserted again under their stand-in, as the lost-folder stage
  // moves them.
  for (const NtfsMisplaced& m : misplaced) {
    if (!m.folder) continue;
    FolderRecord* f = FindFolderRecord(static_cast<uint32_t>(m.key), partition);
    if (!f || f->parentId != m.parent) continue;
    NewFolder again;
    again.ansiName = f->ansiName.View();
    again.wideName = f->wideName.View();
    again.deleted = f->deleted;
    again.parentId = standIn[m.parent];
    again.id = f->id;
    again.locator = f->locator;
    again.modified = f->modified;
    again.created = f->created;
    again.accessed = f->accessed;
    again.partition = f->partition;
    UnlinkFolderRecord(*f);
    AddFolderRecord(again);
    ++moved;
  }
  // Files in one pass per stand-in.
  std::map<uint32_t, std::unordered_set<uint64_t>> files;  // old parent -> keys
  for (const NtfsMisplaced& m : misplaced)
    if (!m.folder) files[m.parent].insert(m.key);
  for (const auto& entry : files) {
    const uint32_t parent = entry.first;
    const std::unordered_set<uint64_t>& keys = entry.second;
    moved += MoveFilesToParent(
        [&](const FileRecord& r) {
          return r.parentId == parent && keys.count(filesByLocator ? r.locator : r.id) != 0;
        },
        standIn[parent]);
  }
  return moved;
}

std::vector<NtfsMisplaced> NtfsMisplacedFoundRecords(std::string_view device, uint32_t R,
                                                     const NtfsPresentAllocation& present,
                                                     int16_t partition) {
  std::vector<NtfsMisplaced> misplaced;
  const uint64_t bytes = ReadSizeBytes(R);
  if (R == 0 || bytes == 0) return misplaced;
  std::vector<std::byte> buffer(static_cast<size_t>(bytes));
  auto placed = [](uint32_t parent) { return parent != kNtfsRootId && parent != kLostFolderId; };
  // A record at a place of the present $MFT that it holds in use is the record in use there: two
  // such stay together without a read.
  auto inUseThere = [&](uint64_t sector) {
    const std::optional<uint64_t> n = NtfsMftSlotAt(present, sector);
    return present.known && n && *n / 8 < present.mftBitmap.size() &&
           (std::to_integer<uint8_t>(present.mftBitmap[static_cast<size_t>(*n / 8)]) >> (*n % 8) &
            1) != 0;
  };
  // The folders of this file system by id, and what each record says, read when first needed.
  std::unordered_map<uint32_t, const FolderRecord*> folders;
  std::unordered_map<uint64_t, std::optional<RecordFacts>> facts;  // by sector
  auto factsAt = [&](uint64_t sector) -> const std::optional<RecordFacts>& {
    auto it = facts.find(sector);
    if (it == facts.end())
      it = facts.emplace(sector, ReadFacts(device, sector, R, present, buffer)).first;
    return it->second;
  };
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
    if (f->partition == partition && f->id != kLostFolderId && f->locator != 0)
      folders.emplace(f->id, f);
  if (folders.empty()) return misplaced;
  // Every record found in a folder of this file system, in the order they lie, so that the
  // records are read front to back.
  struct Child {
    uint64_t sector;
    uint64_t key;
    bool folder;
    uint32_t parent;
  };
  std::vector<Child> children;
  for (const auto& [id, f] : folders)
    if (placed(f->parentId) && folders.count(f->parentId))
      children.push_back({f->locator, id, true, f->parentId});
  for (const FileRecord* r = g_ScanState.fileList.head; r; r = r->next)
    if (placed(r->parentId) && r->locator != 0 && folders.count(r->parentId))
      children.push_back({r->locator, r->locator, false, r->parentId});
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.sector < b.sector; });
  for (const Child& c : children) {
    const uint64_t folderSector = folders[c.parent]->locator;
    if (inUseThere(c.sector) && inUseThere(folderSector)) continue;
    const std::optional<RecordFacts>& self = factsAt(c.sector);
    const std::optional<RecordFacts>& folder = factsAt(folderSector);
    if (self && folder && !NtfsMayBeInFolder(self->name, folder->folder))
      misplaced.push_back({c.key, c.folder, c.parent});
  }
  return misplaced;
}
