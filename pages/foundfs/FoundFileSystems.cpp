/*
 * Helpers over the scan's list of found file systems, numbered from 1 in list order. They find a
 * record by its number and work out the sectors it covers. They list what overlaps it, both other
 * found file systems and volumes met only by a boot sector. They also build the texts a page
 * shows: node names, the overlap sentence, a size text and the fields shown on choosing one.
 * ChooseFoundFileSystem also takes the chosen file system and stores its number in g_ScanState.
 * All of them read g_ScanState, and some also read g_SourceEndSector and g_BytesPerSector.
 */
#include "pages/foundfs/FoundFileSystems.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "engine/records/ScanState.h"
#include "engine/scans/FoundFileSystemChoice.h"
#include "platform/TextCodec.h"
#include "storage/SourceGlobals.h"

namespace {

// Walks to the nth record; for n = 3 it steps twice past the head. A number below 1, or beyond the
// list's end, gives null.
const PartitionRecord* FoundFileSystem(int32_t n) {
  const PartitionRecord* r = g_ScanState.partitionList.head;
  for (int32_t i = 1; r && i < n; ++i) r = r->next;
  return n >= 1 ? r : nullptr;
}

// The sectors [first, end) a found file system covers, as far as the search tells.
std::pair<uint64_t, uint64_t> SectorsOf(const PartitionRecord& r) {
  // A start of 0 falls back to clusterBase. Without an end past the start, the source's end sector
  // is used, and never less than first + 1. With a start of 2048, no end and no source end, the
  // range is [2048, 2049).
  const uint64_t first = r.startSector != 0 ? r.startSector : r.clusterBase;
  const uint64_t rangeEnd = g_SourceEndSector > 0 ? static_cast<uint64_t>(g_SourceEndSector) : 0;
  const uint64_t end = r.endSector > first ? r.endSector : std::max(rangeEnd, first + 1);
  return {first, end};
}

}  // namespace

std::vector<int32_t> OverlappingFoundFileSystems(int32_t n) {
  std::vector<int32_t> out;
  const PartitionRecord* mine = FoundFileSystem(n);
  if (!mine) return out;
  const auto [first, end] = SectorsOf(*mine);
  int32_t i = 0;
  for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next) {
    // i counts from 1 as FoundFileSystem does, and the record's own number is skipped. The
    // half-open test means [0, 100) and [100, 200) do not overlap.
    if (++i == n) continue;
    const auto [theirFirst, theirEnd] = SectorsOf(*r);
    if (theirFirst < end && first < theirEnd) out.push_back(i);
  }
  return out;
}

std::vector<VolumeMetByBootSector> OverlappingVolumesMetByBootSector(int32_t n) {
  std::vector<VolumeMetByBootSector> out;
  const PartitionRecord* mine = FoundFileSystem(n);
  if (!mine) return out;
  const auto [first, end] = SectorsOf(*mine);
  for (const VolumeMetByBootSector& v : VolumesMetByBootSectorOnly())
    if (v.bootSector < end && first < v.endSector) out.push_back(v);
  return out;
}

std::string FoundFileSystemOverlapText(int32_t n) {
  std::vector<std::string> others;
  for (const int32_t other : OverlappingFoundFileSystems(n))
    others.push_back(FoundFileSystemNodeText(other));
  for (const VolumeMetByBootSector& v : OverlappingVolumesMetByBootSector(n))
    others.push_back(VolumeMetByBootSectorText(v));
  if (others.empty()) return {};
  std::string text = "It overlaps ";
  for (size_t i = 0; i < others.size(); ++i) {
    // Joins names as "A, B and C". A single name stands alone, and no overlaps give an empty text.
    if (i > 0) text += i + 1 == others.size() ? " and " : ", ";
    text += others[i];
  }
  return text +
         ": one of them was written over the other, so files of either may hold data of the "
         "other.";
}

std::vector<std::string> FoundFileSystemNodeTexts() {
  std::vector<std::string> texts;
  const uint32_t count = g_ScanState.partitionCount.load();
  for (uint32_t n = 1; n <= count; ++n) {
    std::string text = FoundFileSystemNodeText(static_cast<int32_t>(n));
    if (text.empty()) break;  // the list is shorter than its count
    texts.push_back(std::move(text));
  }
  return texts;
}

// "File System 12 - x" gives 12. A missing prefix, a missing " -", anything other than digits
// before it, 0, or a number above count gives 0.
int32_t FoundFileSystemNumberFromText(std::string_view text, uint32_t count) {
  constexpr std::string_view kPrefix = "File System ";
  if (!text.starts_with(kPrefix)) return 0;
  text.remove_prefix(kPrefix.size());
  const size_t dash = text.find(" -");
  if (dash == std::string_view::npos || dash == 0) return 0;
  uint32_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + dash, n);
  if (error != std::errc() || end != text.data() + dash) return 0;
  return n >= 1 && n <= count ? static_cast<int32_t>(n) : 0;
}

std::string FoundFileSystemSizeText(uint64_t startSector, uint64_t endSector,
                                    uint32_t bytesPerSector) {
  // A bytes-per-sector of 0 is taken as 512. When sectors times bps would overflow, the sectors
  // are divided into GB units first. 4,194,304 sectors of 512 bytes make "2 GB". Exactly 1 GiB is
  // shown as "1024 MB", and anything under 1 MiB gives an empty text.
  if (endSector <= startSector) return {};
  const uint64_t sectors = endSector - startSector;
  const uint64_t bps = bytesPerSector == 0 ? 512 : bytesPerSector;
  if (sectors > UINT64_MAX / bps)
    return std::to_string(sectors / (uint64_t{1} << 30) * bps) + " GB";
  const uint64_t bytes = sectors * bps;
  if (bytes > (uint64_t{1} << 30)) return std::to_string(bytes >> 30) + " GB";
  if (bytes >= (uint64_t{1} << 20)) return std::to_string(bytes >> 20) + " MB";
  return {};
}

std::optional<FoundFileSystemFields> ChooseFoundFileSystem(int32_t n) {
  const uint32_t count = g_ScanState.partitionCount.load();
  // Both the count and the list walk are checked, since the list may be shorter than its count.
  if (n < 1 || static_cast<uint32_t>(n) > count) return std::nullopt;
  const PartitionRecord* r = FoundFileSystem(n);
  if (!r) return std::nullopt;
  FoundFileSystemFields fields;
  // Taking the geometry may fill in the record's missing FATs, start and end: read it after.
  fields.scannable = TakeFoundFileSystem(n) == 1;
  // The number is stored as chosen even when the file system cannot be scanned.
  g_ScanState.chosenFileSystem = n;
  fields.type = g_FileSystemName == FileSystemKind::Ntfs ? "NTFS" : Utf16ToUtf8(r->Name());
  fields.size = FoundFileSystemSizeText(r->startSector, r->endSector,
                                        static_cast<uint32_t>(g_BytesPerSector));
  fields.start = std::to_string(r->startSector);
  fields.end = std::to_string(r->endSector);
  // The flag is set when the start lies past kMaxVolumeStartSector.
  fields.beyondLimit = r->startSector > static_cast<uint64_t>(kMaxVolumeStartSector);
  fields.overlap = FoundFileSystemOverlapText(n);
  return fields;
}

void FreeFoundFileSystemLists() {
  FreeFoundLists();
  FreeFolderList();
  FreeFileList();
  g_LogLoaded = 0;
  FreePartitionList();
}

// While the log is being saved, all three buttons are off. Next also needs at least one found file
// system.
FoundFileSystemButtons FoundFileSystemButtonStates(bool anyFound, bool savingLog) {
  return {.next = anyFound && !savingLog, .back = !savingLog, .saveLog = !savingLog};
}
