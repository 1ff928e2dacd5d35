/*
 * Reads an NTFS boot sector's little-endian fields at fixed offsets. It converts record, cluster
 * and volume sizes from the volume's own sector size into sectors of the source being read.
 */
#include "storage/NtfsBootSector.h"

#include "storage/DiskImageFolder.h"

bool HasNtfsOemId(bo::Bytes s) {
  return bo::Load8(s, 3) == 'N' && bo::Load8(s, 4) == 'T' && bo::Load8(s, 5) == 'F' &&
         bo::Load8(s, 6) == 'S';
}

NtfsBootSector ReadNtfsBootSector(bo::Bytes s) {
  NtfsBootSector n;
  n.bytesPerSector = bo::LoadLe16(s, 11);
  n.sectorsPerCluster = bo::Load8(s, 13);
  n.totalSectors = bo::LoadLe64(s, 40);
  n.mftCluster = bo::LoadLe64(s, 48);
  n.mftMirrorCluster = bo::LoadLe64(s, 56);
  n.fileRecordField = bo::LoadLe32(s, 64);
  n.indexRecordField = bo::LoadLe32(s, 68);
  return n;
}

uint32_t NtfsBootRecordSectors(uint8_t value, uint32_t sectorsPerCluster, uint32_t bytesPerSector) {
  // For example, 1 cluster of 8 sectors gives 8.
  if (value < 0x80) return value * sectorsPerCluster;
  // Reads the byte as negative: 0xF6 gives a shift of 10, so 1,024-byte records, which are 2
  // sectors of 512.
  const uint32_t shift = 256 - value;
  // 0x80 to 0xEF give shifts above 16 and are refused.
  if (shift > 16 || bytesPerSector == 0) return 0;
  const uint32_t bytes = uint32_t{1} << shift;
  return bytes % bytesPerSector == 0 ? bytes / bytesPerSector : 0;
}

uint32_t NtfsClusterSectors(const NtfsBootSector& boot, uint32_t sourceSectorBytes) {
  if (!IsValidSectorSize(boot.bytesPerSector) || !IsValidSectorSize(sourceSectorBytes) ||
      !IsBootClusterSize(boot.sectorsPerCluster))
    return 0;
  const uint64_t clusterBytes = uint64_t{boot.sectorsPerCluster} * boot.bytesPerSector;
  return clusterBytes % sourceSectorBytes == 0
             ? static_cast<uint32_t>(clusterBytes / sourceSectorBytes)
             : 0;
}

uint64_t NtfsSourceSectors(const NtfsBootSector& boot, uint64_t count, uint32_t sourceSectorBytes) {
  if (NtfsClusterSectors(boot, sourceSectorBytes) == 0) return 0;
  const uint64_t bps = boot.bytesPerSector;
  // A volume of 512-byte sectors read from a 4 KiB source: 8 volume sectors make one source
  // sector, rounded down.
  if (bps < sourceSectorBytes) return count / (sourceSectorBytes / bps);
  const uint64_t factor = bps / sourceSectorBytes;
  // The reverse case multiplies by 8, and 0 stands for a product that would overflow.
  return count <= UINT64_MAX / factor ? count * factor : 0;
}

uint64_t NtfsVolumeSourceSectors(const NtfsBootSector& boot, uint32_t sourceSectorBytes) {
  // Stops the +1 for the backup sector from wrapping to 0.
  if (boot.totalSectors == UINT64_MAX) return 0;
  return NtfsSourceSectors(boot, boot.totalSectors + 1, sourceSectorBytes);
}
