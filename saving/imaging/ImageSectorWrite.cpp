#include "saving/imaging/ImageSectorWrite.h"

#include "saving/imaging/ImageGlobals.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"

int WriteImageSectors(std::span<const std::byte> data, uint32_t count, int64_t sector,
                      std::FILE* stream, TargetDiskWriter* heldDisk) {
  if (g_ImageToDisk == 1) {
    if (heldDisk) return heldDisk->Write(sector, count, data);
    if (g_ImageTargetDisk < 0 || g_ImageTargetDisk >= kDevicePathCount) return 0;
    return WriteSectors(DevicePathAt(g_ImageTargetDisk), sector, count, data) ? 1 : 0;
  }
  // The image takes the sector size of the source the worker reads, as the disk target does.
  const int64_t sectorBytes = CurrentSourceRead().bytesPerSector;
  if (!stream || sector < 0 || !IsValidSectorSize(sectorBytes)) return 0;
  const uint64_t bps = static_cast<uint64_t>(sectorBytes);
  const uint64_t bytes = count * bps;
  if (data.size() < bytes) return 0;
  if (static_cast<uint64_t>(sector) > (uint64_t{1} << 62) / bps) return 0;
  const int64_t offset = sector * static_cast<int64_t>(bps);
  if (SeekFile64(stream, offset, SEEK_SET) != offset) return 0;
  if (std::fwrite(data.data(), 1, bytes, stream) < bytes) return 0;
  return 1;
}
