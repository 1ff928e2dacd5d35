/*
 * Opens VMDK disks of three kinds, told apart by the first bytes of the file. The first is a text
 * descriptor naming extent files. The second is a sparse file that carries its own descriptor. The
 * third is any other file ending in .vmdk, taken as one flat extent. Open fills m_Descriptor and
 * m_Extents, whose starts run back to back from sector 0; Read finds the extent holding each
 * sector by binary search and passes the run to ReadExtent. Extent files open lazily under a cap
 * on open handles, and GrainTable caches grain tables under a byte budget shared by all extents.
 */
#include "storage/vdisk/vmdk/VmdkImage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>

#include "platform/ByteOrder.h"

namespace {

constexpr uint64_t kSector = 512;
constexpr char kDescriptorMagic[] = "# Disk DescriptorFile";
constexpr size_t kDescriptorMagicBytes = sizeof kDescriptorMagic - 1;
constexpr uint64_t kMaxDescriptorBytes = 4 << 20;
// Extent files kept open at once; a disk split into thousands of 2 GiB pieces must not run out of
// file handles.
constexpr size_t kMaxOpenFiles = 32;
// The byte budget GrainTable keeps for cached grain tables across all extents together.
constexpr size_t kMaxCachedTableBytes = 2 << 20;
constexpr size_t kMaxExtents = 1 << 16;

// Only these create types are read; a disk of any other type may still open, but every Read of it
// fails and returns zeros.
bool IsReadableType(const std::string& type) {
  static const char* const kTypes[] = {"monolithicSparse",
                                       "twoGbMaxExtentSparse",
                                       "twoGbMaxExtentFlat",
                                       "monolithicFlat",
                                       "vmfs",
                                       "flat"};
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&](const char* t) { return type == t; });
}

// True only when the last dot lies in the file name, not in a folder, and the extension after it
// is .vmdk in any letter case.
bool HasVmdkExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".vmdk";
}

// Keeps the trailing '/' so extent names can simply be appended; a bare name gives an empty
// folder, leaving extent names as written.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

VmdkImage::VmdkImage(VirtualDiskOpener opener) : m_Opener(std::move(opener)) {}

VirtualDiskOpen VmdkImage::Open(const std::string& path, std::string* typeText) {
  std::lock_guard lock(m_Mutex);
  std::string type;
  VirtualDiskOpen result = VirtualDiskOpen::Damaged;
  // Memory exhausted by a size taken from the file counts as damage, and Open then drops any
  // half-built extents.
  try {
    result = OpenLocked(path, type);
  } catch (const std::bad_alloc&) {
    result = VirtualDiskOpen::Damaged;
  }
  if (result != VirtualDiskOpen::Opened) {
    m_Extents.clear();
    m_DiskSectors = 0;
  }
  // typeText is written even on failure, so the caller learns why a file was refused.
  if (typeText) *typeText = type;
  return result;
}

VirtualDiskOpen VmdkImage::OpenLocked(const std::string& path, std::string& typeText) {
  m_Extents.clear();
  m_Descriptor = VmdkDescriptor{};
  m_DiskSectors = 0;
  // The counters are reset together with the extents, because they count open files and cached
  // tables belonging to those extents.
  m_OpenFiles = 0;
  m_CachedTableBytes = 0;
  auto device = m_Opener(path);
  if (!device) {
    typeText = "Used";
    return VirtualDiskOpen::CannotOpen;
  }
  VirtualDiskFile file(std::move(device));
  std::array<std::byte, kVmdkSparseHeaderBytes> first{};
  const size_t firstBytes =
      static_cast<size_t>(std::min<uint64_t>(file.Size(), kVmdkSparseHeaderBytes));
  // A file shorter than the header is read only as far as it goes, and the rest of first stays
  // zero.
  file.Read(0, std::span(first).first(firstBytes));
  std::string magic;
  // Zero bytes are skipped while building the text that is compared with the descriptor magic.
  for (size_t i = 0; i < std::min(firstBytes, kDescriptorMagicBytes); ++i)
    if (first[i] != std::byte{0}) magic.push_back(static_cast<char>(first[i]));

  if (magic == kDescriptorMagic) {
    // A descriptor file larger than kMaxDescriptorBytes is refused before its text is read into
    // memory.
    if (file.Size() > kMaxDescriptorBytes || !ParseDescriptor(file, 0, file.Size()))
      return VirtualDiskOpen::Damaged;
    typeText = m_Descriptor.createType;
    // A delta disk is refused as Damaged but with its own type text, so it can be told apart from
    // a broken file.
    if (m_Descriptor.hasParent) {
      typeText = kVmdkNeedsParentType;
      return VirtualDiskOpen::Damaged;
    }
    const std::string& type = m_Descriptor.createType;
    // Only the split sparse type makes its extents sparse; every other descriptor type treats its
    // extents as flat.
    if (!BuildExtents(FolderOf(path), type == "twoGbMaxExtentSparse"))
      return VirtualDiskOpen::Damaged;
    // For split disks the first extent is touched at open. A sparse first extent that fails to
    // load still returns Opened, with "Damaged" as its type text.
    if (type == "twoGbMaxExtentSparse" || type == "twoGbMaxExtentFlat") {
      if (!m_Extents.empty()) {
        Extent& head = m_Extents.front();
        if (head.sparse && !LoadSparse(head)) typeText = "Damaged";
        if (!head.sparse) OpenExtentFile(head);
      }
    }
    return VirtualDiskOpen::Opened;
  }

  if (IsVmdkSparseHeader(first)) {
    VmdkSparseHeader header;
    if (firstBytes < kVmdkSparseHeaderBytes) return VirtualDiskOpen::Damaged;
    if (bo::LoadLe64(first, 28) == 0) return VirtualDiskOpen::NotOfThisFormat;
    // A result other than 1 means the header is not one this reader reads; of those, only a
    // stream-optimized header is still accepted.
    if (ParseVmdkSparseHeader(first, file.Size(), header) != 1) {
      // A sound disk of a kind not read: known by its type, so the user is told to choose
      // another file rather than that this one is not valid. Nothing of it is ever read.
      if (!IsVmdkStreamOptimized(header)) return VirtualDiskOpen::Damaged;
      m_Descriptor.createType = "streamOptimized";
      typeText = m_Descriptor.createType;
      return VirtualDiskOpen::Opened;
    }
    // descriptorOffset and descriptorSize count sectors, and the size test keeps the text buffer
    // within kMaxDescriptorBytes.
    if (header.descriptorSize * kSector > kMaxDescriptorBytes ||
        !ParseDescriptor(file, header.descriptorOffset * kSector, header.descriptorSize * kSector))
      return VirtualDiskOpen::Damaged;
    typeText = m_Descriptor.createType;
    if (m_Descriptor.hasParent) {
      typeText = kVmdkNeedsParentType;
      return VirtualDiskOpen::Damaged;
    }
    // The disk is this one file: one sparse extent at sector 0 covering its capacity, with this
    // file handle moved into it and counted as open.
    m_DiskSectors = header.capacity;
    Extent self;
    self.path = path;
    self.sectors = header.capacity;
    self.sparse = true;
    self.file = std::move(file);
    m_OpenFiles = 1;
    m_Extents.push_back(std::move(self));
    // If the directory cannot load, the disk still opens with type text "Damaged", and every read
    // of it fails.
    if (!LoadSparse(m_Extents.front())) typeText = "Damaged";
    return VirtualDiskOpen::Opened;
  }

  // Any other file is taken as a flat disk only if it is named .vmdk.
  if (!HasVmdkExtension(path)) return VirtualDiskOpen::Damaged;
  m_Descriptor.createType = "flat";
  typeText = "flat";
  // Example: a 1000-byte file gives 1 sector, and its last 488 bytes are never read.
  m_DiskSectors = file.Size() / kSector;
  Extent whole;
  whole.path = path;
  whole.sectors = m_DiskSectors;
  whole.file = std::move(file);
  m_OpenFiles = 1;
  m_Extents.push_back(std::move(whole));
  return VirtualDiskOpen::Opened;
}

bool VmdkImage::ParseDescriptor(VirtualDiskFile& file, uint64_t start, uint64_t length) {
  // The whole descriptor is read as text, so callers bound length before calling.
  std::string text(static_cast<size_t>(length), '\0');
  if (!file.Read(start, std::as_writable_bytes(std::span(text)))) return false;
  return ParseVmdkDescriptor(text, m_Descriptor);
}

bool VmdkImage::BuildExtents(const std::string& folder, bool sparse) {
  // The extent count is capped before any extent is built.
  if (m_Descriptor.extents.size() > kMaxExtents) return false;
  uint64_t start = 0;
  // Each extent starts where the previous one ended, so starts ascend and Read can binary-search
  // them. Example: sizes 4194304 and 2048 give starts 0 and 4194304 and a disk of 4196352 sectors.
  for (const SPLITTED_FILEPATH_SIZE& line : m_Descriptor.extents) {
    Extent extent;
    if (!ParseVmdkSectorCount(line.sizeText, extent.sectors)) return false;
    extent.path = folder + line.fileName;
    extent.start = start;
    extent.fileOffset = line.fileOffset;
    extent.sparse = sparse;
    start += extent.sectors;
    m_Extents.push_back(std::move(extent));
  }
  m_DiskSectors = start;
  return true;
}

bool VmdkImage::OpenExtentFile(Extent& extent) {
  if (extent.file.IsOpen()) return true;
  // At the cap, every extent file is closed at once rather than one at a time; ReadExtent and
  // ReadSparse reopen a file on its next read.
  if (m_OpenFiles >= kMaxOpenFiles) {
    for (Extent& other : m_Extents) other.file.Close();
    m_OpenFiles = 0;
  }
  auto device = m_Opener(extent.path);
  if (!device) return false;
  extent.file = VirtualDiskFile(std::move(device));
  ++m_OpenFiles;
  return true;
}

// Reads a sparse extent's header and the grain directory it points to: the redundant copy when it
// is there and its first entry is set, otherwise the primary one on the same condition.
bool VmdkImage::LoadSparse(Extent& extent) {
  // An extent is loaded only once: later calls return the first result, so a failed load is not
  // retried until the disk is opened again.
  if (extent.loaded) return extent.usable;
  extent.loaded = true;
  if (!OpenExtentFile(extent)) return false;
  VirtualDiskFile& file = extent.file;
  std::array<std::byte, kVmdkSparseHeaderBytes> raw{};
  if (!file.Read(0, raw) || ParseVmdkSparseHeader(raw, file.Size(), extent.header) != 1)
    return false;
  const VmdkSparseHeader& h = extent.header;
  uint64_t chosen = 0;
  // The redundant copy is tried first. Example: a redundant directory whose first entry reads 0 is
  // passed over, and the primary directory is used if its own first entry is set.
  for (uint64_t candidate : {h.redundantDirectory, h.directory}) {
    std::array<std::byte, 4> entry{};
    // The bound on candidate keeps candidate * 512 from wrapping.
    if (candidate != 0 && candidate <= UINT64_MAX / kSector &&
        file.Read(candidate * kSector, entry) && bo::LoadLe32(entry, 0) != 0) {
      chosen = candidate;
      break;
    }
  }
  if (chosen == 0) return false;
  const uint64_t entries = h.DirectoryEntries();
  const uint64_t offset = chosen * kSector;
  // The directory must fit between its offset and the end of the file at 4 bytes per entry; the
  // min keeps an offset past the end from wrapping the subtraction.
  if (entries > (file.Size() - std::min(file.Size(), offset)) / 4) return false;
  std::vector<std::byte> bytes(static_cast<size_t>(entries * 4));
  if (!file.Read(offset, bytes)) return false;
  extent.directory.resize(static_cast<size_t>(entries));
  for (size_t i = 0; i < extent.directory.size(); ++i)
    extent.directory[i] = bo::LoadLe32(bytes, i * 4);
  extent.usable = true;
  return true;
}

int VmdkImage::Read(uint64_t position, std::span<std::byte> destination) {
  std::lock_guard lock(m_Mutex);
  // The request must be whole sectors and end within the disk. If any test fails, or the type is
  // not readable, the loop is skipped and destination is zeroed.
  bool ok = IsReadableType(m_Descriptor.createType) && !destination.empty() &&
            destination.size() % kSector == 0 && position <= m_DiskSectors &&
            destination.size() / kSector <= m_DiskSectors - position;
  try {
    uint64_t sector = position;
    size_t done = 0;
    while (ok && done < destination.size()) {
      // upper_bound finds the first extent starting after sector, so the one before it holds
      // sector. Because the first start is 0, that earlier extent always exists.
      auto it = std::upper_bound(m_Extents.begin(), m_Extents.end(), sector,
                                 [](uint64_t s, const Extent& e) { return s < e.start; });
      Extent& extent = *std::prev(it);
      // Example: with extents starting at 0 and 4194304, reading 8 sectors from 4194300 takes 4
      // from the first extent and 4 from the second at its sector 0.
      const uint64_t left = extent.start + extent.sectors - sector;
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>((destination.size() - done) / kSector, left));
      ok = ReadExtent(extent, sector - extent.start, destination.subspan(done, n * kSector));
      sector += n;
      done += n * kSector;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) std::fill(destination.begin(), destination.end(), std::byte{0});
  return ok ? 1 : 0;
}

bool VmdkImage::ReadExtent(Extent& extent, uint64_t sector, std::span<std::byte> out) {
  // A sparse extent loads its header and directory on first use, while a flat extent reads
  // directly at fileOffset plus the sector.
  if (extent.sparse) return LoadSparse(extent) && ReadSparse(extent, sector, out);
  if (!OpenExtentFile(extent)) return false;
  return extent.file.Read((extent.fileOffset + sector) * kSector, out);
}

bool VmdkImage::ReadSparse(Extent& extent, uint64_t sector, std::span<std::byte> out) {
  const VmdkSparseHeader& h = extent.header;
  if (!OpenExtentFile(extent)) return false;
  size_t done = 0;
  while (done < out.size()) {
    // A run is cut at each grain boundary because each grain maps separately. Example: with
    // grainSize 128 and sector 300, the grain starts at 256, within is 44, and at most 84 sectors
    // are read in this step.
    const uint64_t grainStart = sector - sector % h.grainSize;
    const uint64_t within = sector - grainStart;
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>((out.size() - done) / kSector, h.grainSize - within));
    auto part = out.subspan(done, n * kSector);
    const uint64_t directoryIndex = sector / h.SectorsPerTable();
    // A sector whose directory index lies past the loaded directory fails the read.
    if (directoryIndex >= extent.directory.size()) return false;
    const uint32_t tableSector = extent.directory[directoryIndex];
    uint32_t grain = kVmdkUnallocatedGrain;
    // A zero directory entry means there is no grain table, so the grain reads as unallocated
    // without touching the file.
    if (tableSector != 0) {
      const std::vector<uint32_t>* table = GrainTable(extent, tableSector);
      if (!table) return false;
      grain = (*table)[(sector % h.SectorsPerTable()) / h.grainSize];
    }
    // Unallocated and zeroed grains both read as zeros; any other value is the grain's first
    // sector in the extent file.
    if (grain == kVmdkUnallocatedGrain || grain == kVmdkZeroedGrain) {
      std::fill(part.begin(), part.end(), std::byte{0});
    } else if (!extent.file.Read((uint64_t{grain} + within) * kSector, part)) {
      return false;
    }
    sector += n;
    done += n * kSector;
  }
  return true;
}

const std::vector<uint32_t>* VmdkImage::GrainTable(Extent& extent, uint32_t tableSector) {
  // Tables are cached per extent by their sector, so a sequential read fetches each table only
  // once.
  auto found = extent.tables.find(tableSector);
  if (found != extent.tables.end()) return &found->second;
  const size_t bytes = size_t{extent.header.tableEntries} * 4;
  std::vector<std::byte> raw(bytes);
  if (!extent.file.Read(uint64_t{tableSector} * kSector, raw)) return nullptr;
  // A full cache is emptied at once: a sequential read needs one table at a time, and a
  // scattered one gains little from keeping old tables longer.
  if (m_CachedTableBytes + bytes > kMaxCachedTableBytes) {
    for (Extent& e : m_Extents) e.tables.clear();
    m_CachedTableBytes = 0;
  }
  std::vector<uint32_t> table(extent.header.tableEntries);
  for (size_t i = 0; i < table.size(); ++i) table[i] = bo::LoadLe32(raw, i * 4);
  m_CachedTableBytes += bytes;
  // Pointers into an unordered_map survive later insertions, so the returned table stays valid
  // until the cache is next emptied or the extents are cleared.
  return &extent.tables.emplace(tableSector, std::move(table)).first->second;
}

// After Close, the empty descriptor and zero disk size make every Read fail until the next Open.
void VmdkImage::Close() {
  std::lock_guard lock(m_Mutex);
  m_Extents.clear();
  m_Descriptor = VmdkDescriptor{};
  m_DiskSectors = 0;
  m_OpenFiles = 0;
  m_CachedTableBytes = 0;
}
