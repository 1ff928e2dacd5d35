/*
 * Reads VirtualBox VDI images through a block map of 32-bit entries. Open parses the pre-header
 * and header into a local file and moves it into m_File only once all checks pass, so a failed
 * Open leaves the reader closed. Read walks the guest range block by block under the mutex.
 */
#include "storage/vdisk/vdi/VdiImage.h"

#include <algorithm>
#include <array>

#include "storage/vdisk/Le32Table.h"

VdiImage::VdiImage(VirtualDiskOpener opener) : m_Opener(std::move(opener)) {}

VirtualDiskOpen VdiImage::Open(const std::string& path, std::string* /*typeText*/) {
  std::lock_guard lock(m_Mutex);
  // State is cleared first, so even an early return leaves nothing from an earlier image readable.
  m_File.Close();
  m_BlockMap.clear();
  auto device = m_Opener(path);
  if (!device) return VirtualDiskOpen::CannotOpen;
  VirtualDiskFile file(std::move(device));
  std::array<std::byte, kVdiPreHeaderBytes> pre{};
  if (!file.Read(0, pre)) return VirtualDiskOpen::NotOfThisFormat;
  // The pre-header's answer has Open's meanings (0 not VDI, 2 of a version not read).
  const auto version = static_cast<VirtualDiskOpen>(ParseVdiPreHeader(pre));
  if (version != VirtualDiskOpen::Opened) return version;
  std::array<std::byte, kVdiLongHeaderBytes> header{};
  auto head = std::span(header).first(kVdiHeaderBytes);
  if (!file.Read(kVdiPreHeaderBytes, head)) return VirtualDiskOpen::Damaged;
  // When the short header reports a longer one, the full long header is read again from the same
  // offset.
  if (VdiHeaderReadBytes(head) > kVdiHeaderBytes && !file.Read(kVdiPreHeaderBytes, header))
    return VirtualDiskOpen::Damaged;
  if (ParseVdiHeader(header, file.Size(), m_Header) != 1) return VirtualDiskOpen::Damaged;
  if (!ReadLe32Table(file, m_Header.blockMapOffset, m_Header.blockCount, m_BlockMap))
    return VirtualDiskOpen::Damaged;
  m_File = std::move(file);
  return VirtualDiskOpen::Opened;
}

int VdiImage::Read(uint64_t position, std::span<std::byte> destination) {
  std::lock_guard lock(m_Mutex);
  auto fail = [&] {
    std::fill(destination.begin(), destination.end(), std::byte{0});
    return 0;
  };
  const uint64_t guest = m_Header.guestBytes;
  if (!m_File.IsOpen() || destination.empty() || position > guest ||
      destination.size() > guest - position)
    return fail();
  const uint64_t blockSize = m_Header.blockSize;
  // Each block in the file is preceded by blockExtra bytes, so blocks lie stride bytes apart.
  const uint64_t stride = blockSize + m_Header.blockExtra;
  uint64_t x = position;
  size_t done = 0;
  while (done < destination.size()) {
    // The block index comes from blockShift, while the offset within the block uses the blockSize
    // mask.
    const uint64_t block = x >> m_Header.blockShift;
    if (block >= m_BlockMap.size()) return fail();
    const uint64_t within = x & (blockSize - 1);
    // Stops at the block's end, so each piece maps to one block entry.
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(destination.size() - done, blockSize - within));
    auto part = destination.subspan(done, n);
    const uint32_t entry = m_BlockMap[block];
    if (entry == kVdiFreeBlock || entry == kVdiZeroBlock) {
      // Free and zero blocks both read as zeros, as the format defines.
      std::fill(part.begin(), part.end(), std::byte{0});
    } else if (!m_File.Read(
                   uint64_t{entry} * stride + m_Header.blockExtra + m_Header.dataOffset + within,
                   part)) {
      // fail zeroes the whole destination, including blocks already copied.
      return fail();
    }
    x += n;
    done += n;
  }
  return 1;
}

void VdiImage::Close() {
  std::lock_guard lock(m_Mutex);
  m_File.Close();
  m_BlockMap.clear();
}
