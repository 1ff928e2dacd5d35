/*
 * Reads a Parallels disk image through its block table. OpenFile opens the file, or, when it is
 * empty, the .hds file in its folder whose path sorts first; it then parses the header and loads
 * the 32-bit table that follows it. Read splits a request at block boundaries, serves unallocated
 * blocks as zeros and reads the rest from the file. For an .hds file, a read that starts at guest
 * byte 0 also probes whether the data lies one sector later. A mutex serialises Open, Read and
 * Close, because Read may change the shared sector shift.
 */
#include "storage/vdisk/parallels/ParallelsImage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "storage/vdisk/Le32Table.h"

namespace {

constexpr uint64_t kSector = 512;

bool EndsWithHds(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".hds";
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

ParallelsImage::ParallelsImage(VirtualDiskOpener opener) : m_Opener(std::move(opener)) {}

// Takes regular files ending in .hds in any case; an error ends the scan quietly. The smallest
// path wins, so the choice does not depend on directory order.
std::string ParallelsImage::FindHdsFile(const std::string& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EndsWithHds(name) && it->is_regular_file(ec)) names.push_back(it->path().string());
  }
  if (names.empty()) return {};
  return *std::min_element(names.begin(), names.end());
}

VirtualDiskOpen ParallelsImage::Open(const std::string& path, std::string* /*typeText*/) {
  std::lock_guard lock(m_Mutex);
  return OpenFile(path, true);
}

VirtualDiskOpen ParallelsImage::OpenFile(const std::string& path, bool mayBeBundle) {
  // Everything from a previous open is dropped first, so a failed open leaves no file open.
  m_File.Close();
  m_Table.clear();
  m_SectorShift = 0;
  auto device = m_Opener(path);
  if (!device) return VirtualDiskOpen::CannotOpen;
  VirtualDiskFile file(std::move(device));
  if (file.Size() == 0) {
    // The bundle's ".hdd" is empty; an empty ".hds" is not followed again, so a bundle of empty
    // files cannot send the lookup round in a circle.
    if (!mayBeBundle) return VirtualDiskOpen::NotOfThisFormat;
    const std::string hds = FindHdsFile(FolderOf(path));
    // The nested call passes mayBeBundle false, so at most one level is followed.
    return hds.empty() ? VirtualDiskOpen::NotOfThisFormat : OpenFile(hds, false);
  }
  std::array<std::byte, kParallelsHeaderBytes> header{};
  if (!file.Read(0, header)) return VirtualDiskOpen::NotOfThisFormat;
  // The header's answer has Open's meanings (0 not Parallels, 2 damaged).
  const auto parsed =
      static_cast<VirtualDiskOpen>(ParseParallelsHeader(header, file.Size(), m_Header));
  if (parsed != VirtualDiskOpen::Opened) return parsed;
  // The table entries begin right after the header.
  if (!ReadLe32Table(file, kParallelsHeaderBytes, m_Header.tableEntries, m_Table))
    return VirtualDiskOpen::Damaged;
  // Only .hds files get the alignment probe in Read.
  m_IsHds = EndsWithHds(path);
  m_File = std::move(file);
  return VirtualDiskOpen::Opened;
}

int ParallelsImage::Read(uint64_t position, std::span<std::byte> destination) {
  std::lock_guard lock(m_Mutex);
  auto fail = [&] {
    std::fill(destination.begin(), destination.end(), std::byte{0});
    return 0;
  };
  const uint64_t guest = m_Header.guestBytes;
  // position > guest is tested first, so guest - position cannot wrap. The whole range must lie
  // inside the guest disk, or nothing is read.
  if (!m_File.IsOpen() || destination.empty() || position > guest ||
      destination.size() > guest - position)
    return fail();
  const uint64_t spb = m_Header.sectorsPerBlock;
  uint64_t x = position;
  size_t done = 0;
  while (done < destination.size()) {
    // Example: with spb 2048, byte 1,049,088 is sector 2049 in block 1, and this piece ends at
    // 2,097,152 at most.
    const uint64_t sector = x / kSector;
    const uint64_t block = sector / spb;
    if (block >= m_Table.size()) return fail();
    const uint64_t blockEnd = (block + 1) * spb * kSector;
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(destination.size() - done, blockEnd - x));
    auto part = destination.subspan(done, n);
    const uint32_t entry = m_Table[block];
    if (entry == 0) {
      // A block never written reads as zeros, as the format defines.
      std::fill(part.begin(), part.end(), std::byte{0});
    } else if (!ReadAllocated(entry, sector % spb, x % kSector, part)) {
      return fail();
    }
    // part then begins with guest sector 0; an unallocated block passes the probe unchanged.
    if (x == 0 && m_IsHds && !ProbeAlignment(entry, part)) return fail();
    x += n;
    done += n;
  }
  return 1;
}

bool ParallelsImage::ReadAllocated(uint32_t entry, uint64_t sector, uint64_t within,
                                   std::span<std::byte> out) {
  // Entry and sector count 512-byte sectors of the file; m_SectorShift adds the offset that
  // ProbeAlignment found.
  const uint64_t offset = (uint64_t{entry} + sector + m_SectorShift) * kSector + within;
  return m_File.Read(offset, out);
}

// Some ".hds" files hold the guest disk one sector later than their table says. Reading guest
// sector 0 decides: without a boot signature there but with one in the next file sector, every
// later read is shifted by one sector.
bool ParallelsImage::ProbeAlignment(uint32_t entry, std::span<std::byte> out) {
  // Fewer than 512 bytes cannot hold the signature, and an unallocated block has nothing to shift.
  if (entry == 0 || out.size() < kSector) return true;
  if (out[510] == std::byte{0x55}) return true;
  std::array<std::byte, kSector> next{};
  // The file sector after guest sector 0 is read at the current shift. If it ends in 55 AA, the
  // shift becomes 1 and out is read again from there.
  if (!m_File.Read((uint64_t{entry} + m_SectorShift + 1) * kSector, next)) return false;
  if (next[510] == std::byte{0x55} && next[511] == std::byte{0xAA}) {
    m_SectorShift = 1;
    return ReadAllocated(entry, 0, 0, out);
  }
  // No signature was found in either place, so reads stay unshifted.
  m_SectorShift = 0;
  return true;
}

void ParallelsImage::Close() {
  std::lock_guard lock(m_Mutex);
  m_File.Close();
  m_Table.clear();
  // The shift is reset as well, so the next file opened starts unshifted.
  m_SectorShift = 0;
}
