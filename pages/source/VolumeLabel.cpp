/*
 * Reads a volume's label straight from its bytes. ReadVolumeLabel checks the first 512 bytes for a
 * boot signature and then sends a volume with the NTFS OEM id to NtfsLabel and any other volume to
 * FatLabel. FatLabel looks for a volume entry in the root folder and falls back to the boot
 * sector's copy. NtfsLabel reads record 3 of $MFT and decodes its volume-name attribute. Both pass
 * their text through Cleaned, and any failed read or implausible geometry gives an empty string.
 */
#include "pages/source/VolumeLabel.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/TextCodec.h"
#include "storage/BootSector.h"
#include "storage/DiskImageFolder.h"
#include "storage/FatBootSector.h"
#include "storage/NtfsBootSector.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsRecord.h"

namespace {

constexpr uint32_t kNtfsVolumeNameAttribute = 0x60;
constexpr uint32_t kNtfsVolumeRecord = 3;
constexpr size_t kFatEntrySize = 32;
constexpr uint8_t kFatVolumeAttribute = 0x08;
constexpr uint8_t kFatLongNameAttribute = 0x0F;
constexpr uint8_t kFatDeletedMark = 0xE5;
// A label is 11 bytes on FAT and at most 32 characters on NTFS; a root folder's first cluster
// is searched, which holds the volume entry that the formatting tools write first.
constexpr size_t kMaxFatRootBytes = 64 * 1024;

bool ReadExactly(RawDevice& device, uint64_t offset, std::vector<std::byte>& buffer) {
  // A short read counts as a failure, so a partly filled buffer is never parsed.
  return device.ReadAt(offset, buffer) == static_cast<int64_t>(buffer.size());
}

// Drops trailing blanks and anything a panel line cannot show.
std::string Cleaned(std::string text) {
  // Control bytes are dropped wherever they stand, not only at the end; bytes of 0x80 and above
  // pass through, so UTF-8 survives.
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string FatLabelText(bo::Bytes eleven) {
  const std::string bytes(reinterpret_cast<const char*>(eleven.data()), eleven.size());
  // FAT stores the label in code page 437, which is converted through UTF-16 into UTF-8.
  return Cleaned(Utf16ToUtf8(Cp437ToUtf16(bytes)));
}

std::string FatLabel(RawDevice& device, bo::Bytes boot) {
  const FatBootSector fat = ReadFatBootSector(boot);
  const FileSystemKind kind = FatKindByLabel(boot);
  if (kind == FileSystemKind::None || !IsValidSectorSize(fat.bytesPerSector) ||
      !IsBootClusterSize(fat.sectorsPerCluster))
    return {};
  const uint64_t bps = fat.bytesPerSector;
  const uint64_t fats = bo::Load8(boot, 16);
  uint64_t rootStart = 0;
  uint64_t rootBytes = 0;
  if (kind == FileSystemKind::Fat32) {
    if (fat.rootCluster < 2) return {};
    // FAT32 keeps its root folder in clusters after the FATs. For example, with 32 reserved
    // sectors, 2 FATs of 1000 sectors, root cluster 2 and 512-byte sectors, the root starts at (32
    // + 2000 + 0) × 512 = 1,040,384. Only the root's first cluster is read.
    rootStart = (fat.reservedSectors + fats * fat.fatSize32 +
                 uint64_t{fat.rootCluster - 2} * fat.sectorsPerCluster) *
                bps;
    rootBytes = uint64_t{fat.sectorsPerCluster} * bps;
  } else {
    // On FAT12/16 the fixed-size root folder follows the FATs directly.
    rootStart = (fat.reservedSectors + fats * fat.fatSize16) * bps;
    rootBytes = fat.RootDirectoryBytes();
  }
  // A root size of zero leaves the buffer empty, which skips the scan and goes to the boot
  // sector's copy.
  std::vector<std::byte> root(std::min<uint64_t>(rootBytes, kMaxFatRootBytes));
  if (!root.empty() && ReadExactly(device, rootStart, root)) {
    for (size_t at = 0; at + kFatEntrySize <= root.size(); at += kFatEntrySize) {
      const uint8_t first = bo::Load8(root, at);
      if (first == 0) break;  // the end of the folder
      const uint8_t attributes = bo::Load8(root, at + 11);
      // A long-name entry has exactly the attribute 0x0F, which includes the volume bit, so it has
      // to be excluded explicitly.
      if (first == kFatDeletedMark || attributes == kFatLongNameAttribute ||
          (attributes & kFatVolumeAttribute) == 0)
        continue;
      return FatLabelText(bo::Bytes(root).subspan(at, 11));
    }
  }
  // The boot sector's copy, at 43 (FAT12/16) or 71 (FAT32), after the extended boot mark 0x29.
  const size_t mark = kind == FileSystemKind::Fat32 ? 66 : 38;
  if (bo::Load8(boot, mark) != 0x29) return {};
  const std::string label = FatLabelText(boot.subspan(mark + 5, 11));
  // The comparison holds after Cleaned has dropped any trailing blanks.
  return label == "NO NAME" ? std::string() : label;
}

std::string NtfsLabel(RawDevice& device, bo::Bytes boot) {
  const NtfsBootSector ntfs = ReadNtfsBootSector(boot);
  const uint32_t bps = bo::LoadLe16(boot, 11);
  if (!IsValidSectorSize(bps) || !IsBootClusterSize(ntfs.sectorsPerCluster)) return {};
  const uint32_t recordSectors =
      NtfsBootRecordSectors(ntfs.FileRecordByte(), ntfs.sectorsPerCluster, bps);
  if (recordSectors == 0) return {};
  const uint64_t clusterBytes = uint64_t{ntfs.sectorsPerCluster} * bps;
  // Keeping the cluster offset under half of UINT64_MAX means that adding the record offset cannot
  // wrap.
  if (ntfs.mftCluster == 0 || ntfs.mftCluster > (UINT64_MAX / 2) / clusterBytes) return {};
  std::vector<std::byte> record(uint64_t{recordSectors} * bps);
  // The first records of $MFT lie together at its start, $Volume among them.
  const uint64_t offset = ntfs.mftCluster * clusterBytes + kNtfsVolumeRecord * record.size();
  if (!ReadExactly(device, offset, record) || !IsNtfsFileRecord(record) ||
      ApplyUpdateSequenceFixup(record) != 1)
    return {};
  std::string label;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), NtfsOwnBound(record),
                       [&](const NtfsAttribute& a) {
                         // Returning true moves on to the next attribute, and returning false
                         // stops the walk. A non-resident name is skipped.
                         if (a.type != kNtfsVolumeNameAttribute || a.nonResident != 0) return true;
                         bool ok = false;
                         const bo::Bytes value = a.ResidentValue(ok);
                         if (!ok) return false;
                         std::u16string name;
                         // The name is UTF-16LE; a trailing odd byte is ignored.
                         for (size_t at = 0; at + 2 <= value.size(); at += 2)
                           name.push_back(static_cast<char16_t>(bo::LoadLe16(value, at)));
                         label = Cleaned(Utf16ToUtf8(name));
                         return false;
                       });
  return label;
}

}  // namespace

std::string ReadVolumeLabel(RawDevice& device) {
  std::vector<std::byte> boot(512);
  if (!ReadExactly(device, 0, boot) || !HasBootSignature(boot)) return {};
  // NTFS is tested first; FatLabel itself returns empty for a volume that carries no FAT label.
  if (HasNtfsOemId(boot)) return NtfsLabel(device, boot);
  return FatLabel(device, boot);
}
