/*
 * Counts how many sectors the current source actually holds and clamps a scan's end sector to that
 * count. The count comes from file sizes for disk images and from the device size otherwise,
 * divided by the one-sector read size. SourceRangeEnd calls SourceSectorCount and falls back to
 * the configured end when the size cannot be told.
 */
#include "storage/SourceSize.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/DeviceNamespace.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceRead.h"

namespace {

std::optional<uint64_t> FileBytes(const std::string& path) {
  struct stat st {};
  // A failed stat and anything that is not a regular file (a directory, a device node) both give
  // nothing, so a missing piece ends the count.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// The pieces in order until the first one missing; only the last may be short.
std::optional<uint64_t> DiskImageSectors(const SourceRead& source, uint64_t bps) {
  if (!source.imageMultiFile) {
    const auto bytes = FileBytes(FirstImagePiecePath());
    return bytes ? std::optional<uint64_t>(*bytes / bps) : std::nullopt;
  }
  const int64_t piece = ImagePieceSectors(source.bytesPerSector);
  if (piece <= 0) return std::nullopt;
  uint64_t sectors = 0;
  for (int64_t n = 0;; ++n) {
    std::string path;
    // For example, with 1000-sector pieces of 1000, 1000 and 400 sectors, the third piece is short
    // and the count returns 2400. If the third piece were missing instead, the count would return
    // 2000 when it reaches it.
    int64_t first = n * piece;
    if (!MakeImagePiecePath(path, first)) return std::nullopt;
    const auto bytes = FileBytes(path);
    // A missing first piece means there is no image at all, while a missing later piece ends a run
    // of full pieces.
    if (!bytes) return n == 0 ? std::nullopt : std::optional<uint64_t>(sectors);
    sectors += *bytes / bps;
    if (*bytes / bps < static_cast<uint64_t>(piece)) return sectors;
  }
}

}  // namespace

std::optional<uint64_t> SourceSectorCount() {
  const SourceRead source = CurrentSourceRead();
  const uint64_t bps = ReadSizeBytes(1);
  if (bps == 0 || source.kind == SourceKind::VirtualDisk) return std::nullopt;
  if (source.kind == SourceKind::DiskImage) return DiskImageSectors(source, bps);
  // Through the reads' own handle: a disk refused there is refused here, and opened once.
  const std::optional<uint64_t> bytes = DeviceSizeBytes(source.device);
  if (!bytes) return std::nullopt;
  // Whole sectors only: 1,000,000 bytes at 512 bytes per sector gives 1953, and the trailing
  // partial sector is dropped.
  return *bytes / bps;
}

uint64_t SourceRangeEnd() {
  const int64_t rangeEnd = CurrentSourceRead().endSector;
  if (rangeEnd <= 0) return 0;
  const uint64_t end = static_cast<uint64_t>(rangeEnd);
  const std::optional<uint64_t> size = SourceSectorCount();
  // With an end of 5000 and a source of 4096 sectors, the result is 4096. When the size is
  // unknown, the end is kept unclamped.
  return size ? std::min(end, *size) : end;
}
