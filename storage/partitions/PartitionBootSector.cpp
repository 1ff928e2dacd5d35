/*
 * Decides a volume's kind from its first sector. TestWholeVolume looks for a file system that
 * starts right at that sector and gives its size. ClassifyPartition names a slot's kind by its
 * boot sector's text and falls back to the table's type byte.
 */
#include "storage/partitions/PartitionBootSector.h"

#include "storage/FatBootSector.h"
#include "storage/NtfsBootSector.h"

namespace {

FileSystemKind KindOfTypeByte(uint8_t type, bool inExtendedChain) {
  switch (type) {
    case 4:
    case 6:
    case 14:
      return FileSystemKind::Fat16;
    case 11:
    case 12:
      return FileSystemKind::Fat32;
    case 7:
      return FileSystemKind::Ntfs;
    case 1:
      // Type 1 counts as FAT16 only inside the extended chain; as a primary slot it is not listed.
      return inExtendedChain ? FileSystemKind::Fat16 : FileSystemKind::None;
    default:
      return FileSystemKind::None;
  }
}

}  // namespace

std::optional<WholeVolume> TestWholeVolume(std::span<const std::byte> sector,
                                           uint32_t sectorBytes) {
  if (HasNtfsOemId(sector)) {
    const NtfsBootSector boot = ReadNtfsBootSector(sector);
    // The walk adds the backup boot sector as one more.
    const uint64_t whole = NtfsVolumeSourceSectors(boot, sectorBytes);
    // When NtfsVolumeSourceSectors gives 0, the boot sector's own total is used unchanged.
    return WholeVolume{FileSystemKind::Ntfs, whole != 0 ? whole - 1 : boot.totalSectors};
  }
  const FileSystemKind fat = FatKindByDigits(sector);
  if (fat == FileSystemKind::None) return std::nullopt;
  return WholeVolume{fat, ReadFatBootSector(sector).TotalSectors()};
}

FileSystemKind ClassifyPartition(std::span<const std::byte> bootSector, uint8_t typeByte,
                                 bool inExtendedChain) {
  const FileSystemKind fat = FatKindByLabel(bootSector);
  if (fat == FileSystemKind::Fat32 || fat == FileSystemKind::Fat16) return fat;
  if (HasNtfsOemId(bootSector)) return FileSystemKind::Ntfs;
  return KindOfTypeByte(typeByte, inExtendedChain);
}
