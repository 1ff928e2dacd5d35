/*
 * Opens a VHDX file and reads its sectors through the block allocation table. Open checks the file
 * identifier, then OpenStructures picks a header, parses the region and metadata tables, reads the
 * geometry values and loads the BAT. The file moves into m_File only when every one of these steps
 * succeeds, so a failed open leaves the object closed with empty geometry. Read and Close take the
 * same mutex, and Read maps each run of bytes through m_Bat to a file offset, to zeros, or to a
 * failure.
 */
#include "storage/vdisk/vhdx/VhdxImage.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/ByteOrder.h"

namespace {

constexpr uint64_t kOffsetMask = ~uint64_t{0xFFFFF};  // payload entries count in 1 MiB units

enum BlockState : uint32_t {
  kPartiallyPresentLow = 4,
  kFullyPresent = 6,
  kPartiallyPresent = 7,
};

}  // namespace

VhdxImage::VhdxImage(VirtualDiskOpener opener) : m_Opener(std::move(opener)) {}

VirtualDiskOpen VhdxImage::Open(const std::string& path, std::string* /*typeText*/) {
  std::lock_guard lock(m_Mutex);
  // Any previous disk is dropped first, so a failed open never leaves an earlier disk readable.
  m_File.Close();
  m_Bat.clear();
  m_Geometry = VhdxGeometry{};
  auto device = m_Opener(path);
  if (!device) return VirtualDiskOpen::CannotOpen;
  VirtualDiskFile file(std::move(device));
  std::array<std::byte, 8> id{};
  if (!file.Read(0, id) || !IsVhdxFileIdentifier(id)) return VirtualDiskOpen::NotOfThisFormat;
  bool opened = false;
  // A size field large enough to exhaust memory in a vector OpenStructures allocates is reported
  // as a damaged file instead of escaping to the caller.
  try {
    opened = OpenStructures(file);
  } catch (const std::bad_alloc&) {
    opened = false;
  }
  if (!opened) {
    m_Bat.clear();
    m_Geometry = VhdxGeometry{};
    return VirtualDiskOpen::Damaged;
  }
  m_File = std::move(file);
  return VirtualDiskOpen::Opened;
}

bool VhdxImage::OpenStructures(VirtualDiskFile& file) {
  std::vector<std::byte> header1(kVhdxHeaderReadBytes), header2(kVhdxHeaderReadBytes);
  const bool read1 = file.Read(kVhdxHeader1Offset, header1);
  const bool read2 = file.Read(kVhdxHeader2Offset, header2);
  // An unreadable header is passed as an empty span. A negative result means neither header will
  // do; otherwise 0 or 1 selects the header to use.
  const int chosen = ChooseVhdxHeader(read1 ? std::span(header1) : std::span<std::byte>(),
                                      read2 ? std::span(header2) : std::span<std::byte>());
  if (chosen < 0) return false;
  // The log range is taken from the chosen header only. It goes to the region parse, and ReadBat
  // later uses it to reject any fully present block that overlaps it.
  const VhdxRange log = VhdxLogRange(chosen == 0 ? header1 : header2);

  std::vector<std::byte> table(kVhdxTableBytes);
  if (!file.Read(kVhdxRegionTableOffset, table)) return false;
  VhdxRegions regions;
  if (!ParseVhdxRegionTable(table, log, regions)) return false;

  // The table buffer is reused for the metadata table, so the metadata region must be at least as
  // long as the bytes read into it.
  if (regions.metadataLength < kVhdxTableBytes || !file.Read(regions.metadataOffset, table))
    return false;
  VhdxMetadataTable metadata;
  if (!ParseVhdxMetadataTable(table, regions.metadataLength, metadata)) return false;
  // Geometry is derived before the BAT is read, because ReadBat uses batEntries, dataBlocks and
  // chunkShift from it.
  if (!ReadMetadataValues(file, regions, metadata) || !DeriveVhdxGeometry(m_Geometry)) return false;
  return ReadBat(file, regions, log);
}

bool VhdxImage::ReadMetadataValues(VirtualDiskFile& file, const VhdxRegions& regions,
                                   const VhdxMetadataTable& table) {
  std::array<std::byte, 8> value{};
  // Reads the first width bytes of one item into value, and refuses an item shorter than the field
  // it must hold.
  auto read = [&](const VhdxItem& item, size_t width) {
    return item.length >= width &&
           file.Read(regions.metadataOffset + item.offset, std::span(value).first(width));
  };
  if (!read(table.fileParameters, 8)) return false;
  m_Geometry.blockSize = bo::LoadLe32(value, 0);
  m_Geometry.fileFlags = bo::LoadLe32(value, 4);
  if (!read(table.virtualDiskSize, 8)) return false;
  m_Geometry.virtualSize = bo::LoadLe64(value, 0);
  if (!read(table.logicalSectorSize, 4)) return false;
  m_Geometry.logicalSectorSize = bo::LoadLe32(value, 0);
  if (!read(table.physicalSectorSize, 4)) return false;
  m_Geometry.physicalSectorSize = bo::LoadLe32(value, 0);
  return true;
}

bool VhdxImage::ReadBat(VirtualDiskFile& file, const VhdxRegions& regions, const VhdxRange& log) {
  const VhdxGeometry& g = m_Geometry;
  // The region must hold 8 bytes per entry; dividing the length, rather than multiplying the
  // count, keeps the comparison from overflowing.
  if (regions.batLength / 8 < g.batEntries) return false;
  // Testing the offset first lets the length be compared by subtraction, so offset plus length
  // cannot wrap.
  if (regions.batOffset > file.Size() || regions.batLength > file.Size() - regions.batOffset)
    return false;
  std::vector<std::byte> raw(regions.batLength);
  if (!file.Read(regions.batOffset, raw)) return false;
  m_Bat.resize(g.batEntries);
  for (size_t i = 0; i < m_Bat.size(); ++i) m_Bat[i] = bo::LoadLe64(raw, i * 8);
  // Every chunk of payload entries is followed by one sector-bitmap entry, which is skipped.
  for (uint64_t block = 0; block < g.dataBlocks; ++block) {
    // Example: with chunkShift 2, blocks 0 to 3 use entries 0 to 3, entry 4 is the bitmap entry,
    // and block 4 uses entry 5 (4 + (4 >> 2)).
    const uint64_t entry = m_Bat[block + (block >> g.chunkShift)];
    // The state is in the low three bits, and only fully present blocks point into the file and
    // need checking.
    if ((entry & 7) != kFullyPresent) continue;
    const uint64_t start = entry & kOffsetMask;
    // A start so high that start plus blockSize would wrap counts as damage.
    if (start > UINT64_MAX - g.blockSize) return false;
    if (VhdxRange{start, start + g.blockSize}.Overlaps(log)) return false;
  }
  return true;
}

int VhdxImage::Read(uint64_t position, std::span<std::byte> destination) {
  std::lock_guard lock(m_Mutex);
  auto fail = [&] {
    std::fill(destination.begin(), destination.end(), std::byte{0});
    return 0;
  };
  const VhdxGeometry& g = m_Geometry;
  // The sector test ensures position * 512 cannot exceed virtualSize, so the subtraction on the
  // next line cannot wrap.
  if (!m_File.IsOpen() || destination.empty() || position > g.virtualSize / 512) return fail();
  uint64_t x = position * 512;
  // The length need not be whole sectors; it only has to end within the disk.
  if (destination.size() > g.virtualSize - x) return fail();
  size_t done = 0;
  while (done < destination.size()) {
    // Example: with 32 MiB blocks (blockShift 25), byte 40 MiB lies 8 MiB into block 1. A 30 MiB
    // read from there splits into 24 MiB from block 1 and 6 MiB from block 2.
    const uint64_t block = x >> g.blockShift;
    const uint64_t within = x & (uint64_t{g.blockSize} - 1);
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(destination.size() - done, g.blockSize - within));
    auto part = destination.subspan(done, n);
    const uint64_t entry = m_Bat[block + (block >> g.chunkShift)];
    switch (entry & 7) {
      case kFullyPresent:
        // A short or failed file read fails the whole request, and the destination is zeroed.
        if (!m_File.Read((entry & kOffsetMask) + within, part)) return fail();
        break;
      // Partially present blocks are not read: any request that touches one fails and returns
      // zeros.
      case kPartiallyPresentLow:
      case kPartiallyPresent:
        return fail();
      default:
        // Not present, undefined, zero, unmapped: the block reads as zeros.
        std::fill(part.begin(), part.end(), std::byte{0});
        break;
    }
    x += n;
    done += n;
  }
  return 1;
}

// Clears what Open fills, under the same lock, so a later Read sees no open file and fails.
void VhdxImage::Close() {
  std::lock_guard lock(m_Mutex);
  m_File.Close();
  m_Bat.clear();
  m_Geometry = VhdxGeometry{};
}
