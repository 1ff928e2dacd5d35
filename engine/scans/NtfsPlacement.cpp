#include "engine/scans/NtfsPlacement.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scans/LostFolders.h"
#include "storage/SourceRead.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsFolderIndex.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsRecord.h"

namespace {

constexpr size_t kSequenceField = 16;   // 16-bit sequence number of a FILE record
constexpr size_t kOwnNumberField = 44;  // 32-bit number of the record itself (NTFS 3.1 headers)
constexpr uint16_t kInUse = 0x01;
constexpr uint16_t kDirectory = 0x02;

// What a record found at `sector` says of itself, as a folder and as a name.
struct RecordFacts {
  NtfsFolderFacts folder;
  NtfsNameFacts name;
  bool inUse = false;      // its own flag
  bool directory = false;  // in use as a folder, with an index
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
  const uint16_t flags = NtfsRecordFlags(buffer);
  f.inUse = (flags & kInUse) != 0;
  f.directory = f.inUse && (flags & kDirectory) != 0;
  return f;
}

// Whether the folder's index is to be asked of the record: both in use, and the record naming
// the folder by the sequence it has.
bool IndexDecides(const RecordFacts& self, const RecordFacts& folder) {
  return self.inUse && folder.directory && self.name.parentSequence != 0 &&
         self.name.parentSequence == folder.folder.sequence;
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
                            bool filesByLocator) {
  if (misplaced.empty()) return 0;
  if (!FindFolderRecord(kLostFolderId, partition)) AddLostFolder(kNtfsRootId, partition);
  // Each old parent number and old name gets one folder, in the order of the numbers.
  using Old = std::pair<uint32_t, std::u16string>;  // the parent number, its old name or none
  std::map<Old, uint32_t> standIn;                  // -> id of its stand-in
  uint32_t next = kLostFolderId + 1;
  for (const NtfsMisplaced& m : misplaced) {
    if (standIn.count({m.parent, m.oldName})) continue;
    while (FindFolderRecord(next, partition)) ++next;
    standIn.emplace(Old{m.parent, m.oldName}, next++);
  }
  for (const auto& [old, id] : standIn) {
    const std::string nameless = NamelessFolderName(old.first);
    const std::u16string name =
        !old.second.empty() ? old.second : std::u16string(nameless.begin(), nameless.end());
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
    again.parentId = standIn[{m.parent, m.oldName}];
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
  std::map<Old, std::unordered_set<uint64_t>> files;  // old parent and name -> keys
  for (const NtfsMisplaced& m : misplaced)
    if (!m.folder) files[{m.parent, m.oldName}].insert(m.key);
  for (const auto& entry : files) {
    const uint32_t parent = entry.first.first;
    const std::unordered_set<uint64_t>& keys = entry.second;
    moved += MoveFilesToParent(
        [&](const FileRecord& r) {
          return r.parentId == parent && keys.count(filesByLocator ? r.locator : r.id) != 0;
        },
        standIn[entry.first]);
  }
  return moved;
}

std::vector<NtfsMisplaced> NtfsMisplacedFoundRecords(
    std::string_view device, uint32_t R, const NtfsPresentAllocation& present,
    const NtfsVolume& volume, int16_t partition,
    std::span<const FoundDirectoryRecord* const> found) {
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
  // The entries of a folder's index by the folder's sector, read when first asked; nothing when
  // it could not be read whole.
  std::unordered_map<uint64_t, std::optional<NtfsIndexEntries>> indexes;
  auto indexAt = [&](uint64_t sector) -> const std::optional<NtfsIndexEntries>& {
    auto it = indexes.find(sector);
    if (it == indexes.end()) {
      std::optional<NtfsIndexEntries> read;
      if (NtfsReadFileRecordAt(device, sector, R, buffer))
        read = NtfsReadFolderIndex(device, buffer, volume);
      it = indexes.emplace(sector, std::move(read)).first;
    }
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
  // The folder records found at their sectors by the number they were given, for the old names.
  std::unordered_multimap<uint32_t, const FoundDirectoryRecord*> foundByNumber;
  for (const FoundDirectoryRecord* d : found)
    if (d && d->recordSector != 0 && !d->wideName.View().empty())
      foundByNumber.emplace(d->directoryId, d);
  // The reference (number and sequence) of a folder record found at a sector, read when first
  // asked; nothing when it was not in use as a folder when last written or gives no own number.
  std::unordered_map<uint64_t, std::optional<uint64_t>> references;
  auto referenceAt = [&](uint64_t sector) -> std::optional<uint64_t> {
    auto it = references.find(sector);
    if (it == references.end()) {
      std::optional<uint64_t> read;
      if (NtfsReadFileRecordAt(device, sector, R, buffer) &&
          bo::LoadLe16(buffer, kNtfsUsaOffsetField) >= kOwnNumberField + 4 &&
          (NtfsRecordFlags(buffer) & (kInUse | kDirectory)) == (kInUse | kDirectory))
        read = bo::LoadLe32(buffer, kOwnNumberField) |
               uint64_t{bo::LoadLe16(buffer, kSequenceField)} << 48;
      it = references.emplace(sector, read).first;
    }
    return it->second;
  };
  // The name of the folder that the old record of number `parent`, other than the one at
  // `nowSector`, says `self` (the child at `sector`) was in, where exactly one name is so given.
  auto oldName = [&](uint64_t sector, uint32_t parent, uint64_t nowSector,
                     const RecordFacts& self) -> std::u16string {
    std::u16string name;
    if (self.name.parentSequence == 0) return name;
    const uint64_t named = parent | uint64_t{self.name.parentSequence} << 48;
    const auto [first, last] = foundByNumber.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const FoundDirectoryRecord& d = *it->second;
      // The folder's own record must be the one the child names: its number and sequence.
      if (d.recordSector == nowSector || referenceAt(d.recordSector) != named) continue;
      const std::optional<NtfsIndexEntries>& listed = indexAt(d.recordSector);
      if (!listed || !NtfsReadFileRecordAt(device, sector, R, buffer) ||
          !NtfsIndexListsRecord(*listed, buffer).value_or(false))
        continue;
      const std::u16string_view held = d.wideName.View();
      if (!name.empty() && name != held) return {};
      name = held;
    }
    return name;
  };
  for (const Child& c : children) {
    const uint64_t folderSector = folders[c.parent]->locator;
    if (inUseThere(c.sector) && inUseThere(folderSector)) continue;
    const std::optional<RecordFacts>& self = factsAt(c.sector);
    const std::optional<RecordFacts>& folder = factsAt(folderSector);
    if (!self || !folder) continue;
    bool there = NtfsMayBeInFolder(self->name, folder->folder);
    // A folder lists every record in use in it: a record in use that its index, read whole, does
    // not list was written by another life of the volume (or another volume) that gave its
    // folder the same number.
    if (there && IndexDecides(*self, *folder)) {
      const std::optional<NtfsIndexEntries>& listed = indexAt(folderSector);
      if (listed && NtfsReadFileRecordAt(device, c.sector, R, buffer))
        there = NtfsIndexListsRecord(*listed, buffer).value_or(true);
    }
    if (!there)
      misplaced.push_back({c.key, c.folder, c.parent,
                           foundByNumber.empty()
                               ? std::u16string()
                               : oldName(c.sector, c.parent, folderSector, *self)});
  }
  return misplaced;
}
