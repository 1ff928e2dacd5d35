#include "storage/ntfs/NtfsFolderIndex.h"

#include <cstring>
#include <functional>
#include <vector>

#include "storage/SectorIo.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsRecord.h"

namespace {

constexpr std::u16string_view kI30 = u"$I30";
constexpr uint32_t kBitmapAttribute = 0xB0;
constexpr uint16_t kLastEntry = 0x02;
constexpr uint8_t kLargeIndex = 0x01;  // the root's node flag: index blocks hold more entries
constexpr size_t kEntryHeader = 16;
constexpr size_t kRootNode = 16;   // the node header's place in an $INDEX_ROOT value
constexpr size_t kBlockNode = 24;  // and in an index block
// A $FILE_NAME value: the name's length in units, and the name.
constexpr size_t kFileNameLength = 64;
constexpr size_t kFileNameName = 66;
constexpr size_t kOwnSequence = 16;  // a FILE record's sequence number
constexpr size_t kOwnNumber = 44;    // and its own MFT number

// The first attribute of `type` named "$I30" of the record, resident or not as asked.
std::optional<NtfsAttribute> FindI30(bo::Bytes record, uint32_t type, uint8_t nonResident) {
  std::optional<NtfsAttribute> found;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), NtfsOwnBound(record),
                       [&](const NtfsAttribute& a) {
                         if (a.type != type || !a.NameIs(kI30)) return true;
                         if (a.nonResident == nonResident) found = a;
                         return false;
                       });
  return found;
}

// Reads `bytes` bytes from `offset` of the allocation the runs map; false where a piece lies in
// no run, in a sparse run, or cannot be read.
bool ReadThroughRuns(std::string_view device, const NtfsRunArrays& runs, uint64_t sectorBytes,
                     uint64_t offset, std::span<std::byte> out) {
  if (offset % sectorBytes != 0 || out.size() % sectorBytes != 0) return false;
  uint64_t sector = offset / sectorBytes;  // in the allocation
  size_t done = 0;
  for (size_t i = 0; i < runs.Count() && done < out.size(); ++i) {
    if (sector >= runs.lengths[i]) {
      sector -= runs.lengths[i];
      continue;
    }
    if (runs.IsSparse(i)) return false;
    const uint64_t left = (out.size() - done) / sectorBytes;
    const uint64_t take = std::min(left, runs.lengths[i] - sector);
    auto piece = out.subspan(done, static_cast<size_t>(take * sectorBytes));
    if (!ReadSectors(device, static_cast<int64_t>(runs.starts[i] + sector),
                     static_cast<uint32_t>(take), piece))
      return false;
    done += piece.size();
    sector = 0;
  }
  return done == out.size();
}

}  // namespace

bool NtfsIndexEntries::Add(std::string_view key) {
  if (Holds(key)) return true;
  const size_t at = m_Keys.size();
  if (key.size() > UINT16_MAX || at + 2 + key.size() > UINT32_MAX) return false;
  const auto length = static_cast<uint16_t>(key.size());
  m_Keys.push_back(static_cast<char>(length & 0xFF));
  m_Keys.push_back(static_cast<char>(length >> 8));
  m_Keys.append(key);
  m_ByHash.emplace(std::hash<std::string_view>{}(key), static_cast<uint32_t>(at));
  return true;
}

std::string_view NtfsIndexEntries::KeyAt(uint32_t at) const {
  const size_t length =
      static_cast<uint8_t>(m_Keys[at]) | size_t{static_cast<uint8_t>(m_Keys[at + 1])} << 8;
  return std::string_view(m_Keys).substr(size_t{at} + 2, length);
}

bool NtfsIndexEntries::Holds(std::string_view key) const {
  const auto [first, end] = m_ByHash.equal_range(std::hash<std::string_view>{}(key));
  for (auto it = first; it != end; ++it)
    if (KeyAt(it->second) == key) return true;
  return false;
}

std::string NtfsIndexEntryKey(uint64_t reference, bo::Bytes fileName) {
  if (fileName.size() < kFileNameName) return {};
  const size_t units = bo::Load8(fileName, kFileNameLength);
  if (!bo::Fits(fileName, kFileNameName, 2 * units)) return {};
  std::string key(8 + 2 * units, '\0');
  std::memcpy(key.data(), &reference, 8);
  std::memcpy(key.data() + 8, fileName.data() + kFileNameName, 2 * units);
  return key;
}

bool NtfsCollectIndexNodeEntries(bo::Bytes node, NtfsIndexEntries& entries) {
  const uint64_t first = bo::LoadLe32(node, 0);
  const uint64_t end = bo::LoadLe32(node, 4);
  if (end > node.size() || first > end) return false;
  for (uint64_t at = first; at + kEntryHeader <= end;) {
    const size_t entry = static_cast<size_t>(at);
    const uint16_t length = bo::LoadLe16(node, entry + 8);
    const uint16_t keyLength = bo::LoadLe16(node, entry + 10);
    const uint16_t flags = bo::LoadLe16(node, entry + 12);
    if (length < kEntryHeader || length % 8 != 0 || at + length > end) return false;
    if (flags & kLastEntry) return true;
    if (kEntryHeader + keyLength > length) return false;
    const std::string key =
        NtfsIndexEntryKey(bo::LoadLe64(node, entry), node.subspan(entry + kEntryHeader, keyLength));
    if (key.empty() || !entries.Add(key)) return false;
    at += length;
  }
  return false;
}

std::optional<bool> NtfsIndexListsRecord(const NtfsIndexEntries& entries, bo::Bytes record) {
  // The header of a record of an older NTFS ends before the field of its own number.
  if (bo::LoadLe16(record, kNtfsUsaOffsetField) < kOwnNumber + 4) return std::nullopt;
  // Number 0 is $MFT's own: a record that gives it for another number does not know its own.
  const uint32_t number = bo::LoadLe32(record, kOwnNumber);
  if (number == 0) return std::nullopt;
  const uint64_t reference = uint64_t{number} | uint64_t{bo::LoadLe16(record, kOwnSequence)} << 48;
  bool named = false, listed = false;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), NtfsOwnBound(record),
                       [&](const NtfsAttribute& a) {
                         if (a.type != kNtfsFileNameAttribute || a.nonResident != 0) return true;
                         bool ok = false;
                         const bo::Bytes value = a.ResidentValue(ok);
                         const std::string key = ok ? NtfsIndexEntryKey(reference, value) : "";
                         named = named || !key.empty();
                         listed = !key.empty() && entries.Holds(key);
                         return !listed;
                       });
  if (!named) return std::nullopt;
  return listed;
}

std::optional<NtfsIndexEntries> NtfsReadFolderIndex(std::string_view device, bo::Bytes record,
                                                    const NtfsVolume& volume) {
  const std::optional<NtfsAttribute> root = FindI30(record, kNtfsIndexRoot, 0);
  if (!root) return std::nullopt;
  bool ok = false;
  const bo::Bytes value = root->ResidentValue(ok);
  if (!ok || value.size() < kRootNode + 16) return std::nullopt;
  NtfsIndexEntries entries;
  if (!NtfsCollectIndexNodeEntries(value.subspan(kRootNode), entries)) return std::nullopt;
  const std::optional<NtfsAttribute> allocation = FindI30(record, kNtfsIndexAllocation, 1);
  // A root that says it holds the whole index beside blocks of it is not one NTFS writes.
  if ((bo::Load8(value, kRootNode + 12) & kLargeIndex) == 0)
    return allocation ? std::nullopt : std::optional(std::move(entries));

  const uint64_t sectorBytes = ReadSizeBytes(1);
  const uint64_t clusterBytes = uint64_t{volume.sectorsPerCluster} * sectorBytes;
  const uint64_t blockBytes = bo::LoadLe32(value, 8);
  const uint64_t clustersPerBlock = bo::Load8(value, 12);
  // Blocks of a cluster size other than the volume's were written by another format of it.
  if (sectorBytes == 0 || clusterBytes == 0 || blockBytes < kNtfsFixupStride ||
      blockBytes > 65536 || blockBytes % kNtfsFixupStride != 0 || blockBytes < clusterBytes ||
      blockBytes != clustersPerBlock * clusterBytes)
    return std::nullopt;
  const std::optional<NtfsAttribute> bitmap = FindI30(record, kBitmapAttribute, 0);
  if (!bitmap || !allocation || allocation->length < 64 || allocation->StartingVcn() != 0)
    return std::nullopt;
  const bo::Bytes bits = bitmap->ResidentValue(ok);
  if (!ok) return std::nullopt;
  NtfsRunArrays runs;
  if (NtfsDecodeRunList(allocation->RunList(), volume, runs) != NtfsRunListEnd::Complete ||
      NtfsRunsWithinVolume(runs, volume) != runs.Count())
    return std::nullopt;
  const uint64_t blocks = allocation->RealSize() / blockBytes;
  if (blocks > runs.TotalSectors() * sectorBytes / blockBytes) return std::nullopt;
  std::vector<std::byte> block(static_cast<size_t>(blockBytes));
  for (uint64_t i = 0; i < blocks; ++i) {
    if (i / 8 >= bits.size()) return std::nullopt;
    if (((bo::Load8(bits, static_cast<size_t>(i / 8)) >> (i % 8)) & 1) == 0) continue;
    if (!ReadThroughRuns(device, runs, sectorBytes, i * blockBytes, block) ||
        !IsNtfsIndxBlock(block) || !ApplyCheckedUpdateSequenceFixup(block) ||
        bo::LoadLe64(block, 16) != i * clustersPerBlock ||
        !NtfsCollectIndexNodeEntries(bo::Bytes(block).subspan(kBlockNode), entries))
      return std::nullopt;
  }
  return entries;
}
