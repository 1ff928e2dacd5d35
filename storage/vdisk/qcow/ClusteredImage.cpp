/*
 * Implements the reading path that QCOW and QED share. Open resets the reader, opens the file
 * through the opener and hands over to the derived OpenHeader, which fills the L1 table and
 * geometry through ReadL1 and SetLayout. Read splits a guest range at cluster boundaries.
 * ReadInCluster resolves each piece by walking L1 to an L2 table fetched through the cache, then
 * asking the derived DecodeL2Entry what the cluster holds. One mutex guards the file, the tables
 * and the cache.
 */
#include "storage/vdisk/qcow/ClusteredImage.h"

#include <algorithm>

ClusteredImage::ClusteredImage(VirtualDiskOpener opener) : m_Opener(std::move(opener)) {}

// Releases the L1 table's memory as well as its entries, and DiskSizeBytes reports 0 afterwards.
void ClusteredImage::Close() {
  std::lock_guard lock(m_Mutex);
  m_File.Close();
  m_DiskBytes = 0;
  m_L1.clear();
  m_L1.shrink_to_fit();
  m_Cache.Clear();
}

uint64_t ClusteredImage::DiskSizeBytes() const {
  return m_DiskBytes;
}

VirtualDiskOpen ClusteredImage::Open(const std::string& path, std::string* /*typeText*/) {
  // Cleared before each attempt, so the flag describes only the latest Open.
  m_NeedsBackingFile = false;
  const VirtualDiskOpen opened = OpenFile(path);
  if (opened != VirtualDiskOpen::Opened) return opened;
  const VirtualDiskOpen result = OpenHeader();
  // A refused header closes the file again; m_NeedsBackingFile keeps whatever OpenHeader set,
  // since Close does not touch it.
  if (result != VirtualDiskOpen::Opened) Close();
  return result;
}

VirtualDiskOpen ClusteredImage::OpenFile(const std::string& path) {
  // Close takes the mutex itself, so it must run before the lock below is taken.
  Close();
  // A missing opener counts as a file that cannot be opened.
  std::unique_ptr<RawDevice> device = m_Opener ? m_Opener(path) : nullptr;
  if (!device) return VirtualDiskOpen::CannotOpen;
  std::lock_guard lock(m_Mutex);
  m_File = VirtualDiskFile(std::move(device));
  return VirtualDiskOpen::Opened;
}

bool ClusteredImage::ReadL1(uint64_t offset, uint64_t entryCount,
                            uint64_t (*decode)(std::span<const std::byte>, size_t)) {
  // The table must lie in the file; this also bounds what a damaged header can make us allocate.
  if (entryCount > m_File.Size() / 8) return false;
  // entryCount is at most Size / 8 here, so entryCount * 8 cannot wrap and never exceeds the file
  // size.
  std::vector<std::byte> raw(static_cast<size_t>(entryCount * 8));
  if (!m_File.Read(offset, raw)) return false;
  m_L1.resize(static_cast<size_t>(entryCount));
  for (size_t i = 0; i < m_L1.size(); ++i) m_L1[i] = decode(raw, i);
  return true;
}

void ClusteredImage::SetLayout(uint64_t diskBytes, uint32_t clusterBits, uint32_t l2Bits,
                               size_t l2TableBytes) {
  m_DiskBytes = diskBytes;
  m_ClusterBits = clusterBits;
  m_L2Bits = l2Bits;
  m_L2TableBytes = l2TableBytes;
  // A fresh cache sized to one L2 table replaces any tables kept from an earlier layout.
  m_Cache = L2Cache(l2TableBytes);
}

int ClusteredImage::Read(uint64_t position, std::span<std::byte> destination) {
  std::lock_guard lock(m_Mutex);
  const uint64_t length = destination.size();
  // Comparing length with m_DiskBytes - position, after checking position <= m_DiskBytes, avoids
  // computing position + length, which could wrap.
  const bool inside =
      m_File.IsOpen() && length != 0 && position <= m_DiskBytes && length <= m_DiskBytes - position;
  bool ok = inside;
  for (uint64_t done = 0; ok && done < length;) {
    const uint64_t clusterBytes = uint64_t{1} << m_ClusterBits;
    const uint64_t at = position + done;
    // Stops each piece at the cluster's end: with 64 KiB clusters, at = 65000 and 1000 bytes left,
    // piece = min(1000, 65536 - 65000) = 536.
    const uint64_t piece = std::min(length - done, clusterBytes - (at & (clusterBytes - 1)));
    ok = ReadInCluster(at, destination.subspan(done, piece)) == 1;
    done += piece;
  }
  // One failed piece zeroes the whole destination, including pieces already filled.
  if (!ok) std::fill(destination.begin(), destination.end(), std::byte{0});
  return ok ? 1 : 0;
}

int ClusteredImage::ReadInCluster(uint64_t position, std::span<std::byte> destination) {
  // With clusterBits 16 and l2Bits 13, position 2^30 gives cluster 16384, L1 index 2 and L2 index
  // 0.
  const uint64_t clusterIndex = position >> m_ClusterBits;
  const uint64_t l1Index = clusterIndex >> m_L2Bits;
  const size_t l2Index = static_cast<size_t>(clusterIndex & ((uint64_t{1} << m_L2Bits) - 1));
  if (l1Index >= m_L1.size()) return 0;
  Cluster cluster;
  // An L1 entry of 0 leaves cluster default-initialised as Unallocated, so the piece reads as
  // zeros without touching the file.
  if (const uint64_t tableOffset = m_L1[l1Index]; tableOffset != 0) {
    // A table the file cannot hold is damage; refusing it here also keeps a damaged entry from
    // costing a table-sized allocation.
    if (tableOffset > m_File.Size() || m_L2TableBytes > m_File.Size() - tableOffset) return 0;
    std::span<const std::byte> table = m_Cache.Get(
        tableOffset,
        [this](uint64_t offset, std::span<std::byte> bytes) { return m_File.Read(offset, bytes); });
    // The cache hands back an empty span when the table read failed.
    if (table.empty()) return 0;
    cluster = DecodeL2Entry(table, l2Index);
  }
  switch (cluster.kind) {
    case ClusterKind::Unallocated:
    case ClusterKind::Zeros:
      std::fill(destination.begin(), destination.end(), std::byte{0});
      return 1;
    case ClusterKind::Unsupported:
      return 0;
    case ClusterKind::Data:
      break;
  }
  // An offset past the file is damage; checked before the sum below can wrap.
  if (cluster.offset > m_File.Size()) return 0;
  // inCluster is below the cluster size (at most 2^21 bytes for QCOW), and cluster.offset is at
  // most the file size, so the sum cannot wrap.
  const uint64_t inCluster = position & ((uint64_t{1} << m_ClusterBits) - 1);
  return m_File.Read(cluster.offset + inCluster, destination) ? 1 : 0;
}
