/*
 * Implements QED header checks and L2 decoding for the shared clustered reader. OpenHeader reads
 * up to 64 bytes of little-endian header, checks the magic, sizes, features and L1 position, then
 * loads the L1 table and sets the geometry. L1 and L2 tables are the same size.
 */
#include "storage/vdisk/qed/QedImage.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/ByteOrder.h"

namespace {

constexpr uint64_t kFeatureBackingFile = 1;
constexpr uint64_t kFeatureNeedsCheck = 2;  // not closed cleanly: tables are still valid
constexpr uint64_t kFeatureBackingRawFormat = 4;
// Any feature bit outside these three makes the header refused.
constexpr uint64_t kKnownFeatures =
    kFeatureBackingFile | kFeatureNeedsCheck | kFeatureBackingRawFormat;
// An L2 entry of 1 marks a cluster that reads as zeros.
constexpr uint64_t kZeroCluster = 1;

uint64_t DecodeL1(std::span<const std::byte> raw, size_t i) {
  return bo::LoadLe64(raw, i * 8);
}

}  // namespace

QedImage::QedImage(VirtualDiskOpener opener) : ClusteredImage(std::move(opener)) {}

VirtualDiskOpen QedImage::OpenHeader() {
  std::lock_guard lock(m_Mutex);
  std::array<std::byte, 64> header{};
  const size_t present = static_cast<size_t>(std::min<uint64_t>(File().Size(), header.size()));
  if (!File().Read(0, std::span(header).first(present))) return VirtualDiskOpen::NotOfThisFormat;
  const std::span<const std::byte> h = std::span(header).first(present);
  if (present < 4 || bo::LoadLe32(h, 0) != kMagic) return VirtualDiskOpen::NotOfThisFormat;
  // Every field read below lies within the first 56 bytes, ending with the disk size at offset 48.
  if (present < 56) return VirtualDiskOpen::Damaged;
  const uint64_t diskBytes = bo::LoadLe64(h, 48);
  if (diskBytes % 512 != 0) return VirtualDiskOpen::NotOfThisFormat;

  const uint32_t clusterBytes = bo::LoadLe32(h, 4);
  const uint32_t tableClusters = bo::LoadLe32(h, 8);
  const uint64_t features = bo::LoadLe64(h, 16);
  const uint64_t l1Offset = bo::LoadLe64(h, 40);
  // Clusters must be a power of two from 4 KiB to 64 MiB.
  if (!std::has_single_bit(clusterBytes) || clusterBytes < 4096 || clusterBytes > (64u << 20))
    return VirtualDiskOpen::Damaged;
  // A table spans a power of two of clusters, at most 16.
  if (!std::has_single_bit(tableClusters) || tableClusters > 16) return VirtualDiskOpen::Damaged;
  if ((features & ~kKnownFeatures) != 0) return VirtualDiskOpen::Damaged;
  if ((features & kFeatureBackingFile) != 0) {
    m_NeedsBackingFile = true;
    return VirtualDiskOpen::Damaged;
  }
  // The L1 table must start on a cluster boundary after the start of the file.
  if (l1Offset == 0 || l1Offset % clusterBytes != 0) return VirtualDiskOpen::Damaged;

  const uint64_t tableBytes = uint64_t{clusterBytes} * tableClusters;
  const uint32_t clusterBits = static_cast<uint32_t>(std::countr_zero(clusterBytes));
  // With 64 KiB clusters and 4-cluster tables: tableBytes 262144, clusterBits 16, and 32768
  // entries per table, so l2Bits 15.
  const uint32_t l2Bits = static_cast<uint32_t>(std::countr_zero(tableBytes / 8));
  // The largest disk the two levels of tables can map.
  const uint32_t mapBits = clusterBits + 2 * l2Bits;
  // The example above gives mapBits 16 + 30 = 46, a 64 TiB limit; at 64 or more bits, any 64-bit
  // size fits and the check is skipped.
  if (mapBits < 64 && diskBytes > (uint64_t{1} << mapBits)) return VirtualDiskOpen::Damaged;
  // The L1 table has as many entries as an L2 table, tableBytes / 8.
  if (!ReadL1(l1Offset, tableBytes / 8, DecodeL1)) return VirtualDiskOpen::Damaged;
  SetLayout(diskBytes, clusterBits, l2Bits, static_cast<size_t>(tableBytes));
  return VirtualDiskOpen::Opened;
}

ClusteredImage::Cluster QedImage::DecodeL2Entry(std::span<const std::byte> table,
                                                size_t index) const {
  const uint64_t entry = bo::LoadLe64(table, index * 8);
  if (entry == 0) return {ClusterKind::Unallocated, 0};
  if (entry == kZeroCluster) return {ClusterKind::Zeros, 0};
  // Any other value is taken as the cluster's file offset; ReadInCluster checks it against the
  // file size.
  return {ClusterKind::Data, entry};
}
