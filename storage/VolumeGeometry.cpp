#include "storage/VolumeGeometry.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "platform/ByteOrder.h"
#include "storage/DiskImageFolder.h"
#include "storage/FatBootSector.h"
#include "storage/NtfsBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"

VolumeGeometry g_VolumeGeometry{};

void ResetVolumeGeometry() {
  g_VolumeGeometry = VolumeGeometry{};
}

namespace {

// One sector of the source, read through the one sector path.
class SectorReader {
 public:
  explicit SectorReader(const SourceRead& source)
      : m_Device(source.device), m_Buffer(static_cast<size_t>(source.bytesPerSector)) {}
  // Reads sector s; a failed or refused read leaves zeros, which fail every later test.
  bo::Bytes Read(int64_t s) {
    std::fill(m_Buffer.begin(), m_Buffer.end(), std::byte{0});
    if (s >= 0) ReadSectors(m_Device, s, 1, m_Buffer);
    return m_Buffer;
  }
  uint32_t SectorBytes() const { return static_cast<uint32_t>(m_Buffer.size()); }

 private:
  std::string m_Device;
  std::vector<std::byte> m_Buffer;
};

// The FILE record sizes the record walks accept.
constexpr uint64_t kMinRecordBytes = 512;
constexpr uint64_t kMaxRecordBytes = 16384;
// The most sectors per index record a boot sector names: a field of 127 clusters of 128 sectors.
constexpr uint64_t kMaxIndexRecordSectors = 127 * 128;
// A FAT12/16 root holds at most 65,535 entries of 32 bytes.
constexpr uint64_t kMaxRootBytes = 65535 * 32;

// A sector number as a 32-bit field, or nothing when it does not fit.
std::optional<uint32_t> Fits32(int64_t v) {
  if (v < 0 || v > int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// The sector of cluster 0 lies two clusters before the data area, which is before the volume
// itself when the clusters are large and the data area starts early (a FAT16 volume of 64 sectors
// per cluster): such a base is kept as its 32-bit two's complement, so that base + c × spc in
// 32-bit arithmetic still gives the sector of cluster c. Readers that work in 64 bits recover the
// signed value from the other fields (storage/fat/FatVolume.h).
std::optional<uint32_t> ClusterBase32(int64_t v) {
  if (v < 0 && v >= -int64_t{INT32_MAX}) return static_cast<uint32_t>(v);
  return Fits32(v);
}

struct FatBoot {
  uint32_t spc, reserved, rootEntries, fatSize, rootCluster;
};

GeometryDetection Fault(GeometryFault fault, int64_t sector, int64_t value = 0,
                        int64_t expected = 0) {
  return {.fault = fault, .sector = sector, .value = value, .expected = expected};
}

GeometryDetection NoSignature(int64_t sector, int64_t backup) {
  return {.fault = GeometryFault::NoBootSignature, .sector = sector, .otherSector = backup};
}

// The first field a FAT boot sector (read at sector at) does not hold sanely, checked before
// anything is computed from them; None when all are sane.
GeometryDetection CheckFatFields(const FatBootSector& boot, const FatBoot& f, uint32_t sectorBytes,
                                 int64_t at) {
  if (!IsBootClusterSize(f.spc)) return Fault(GeometryFault::ClusterSizeNotPowerOfTwo, at, f.spc);
  if (f.reserved == 0) return Fault(GeometryFault::NoReservedSectors, at);
  if (f.fatSize == 0) return Fault(GeometryFault::NoFatSize, at);
  if (boot.bytesPerSector != sectorBytes)
    return Fault(GeometryFault::SectorSizeDiffers, at, boot.bytesPerSector, sectorBytes);
  return {};
}

// The second FAT must begin with a media byte FAT allows.
GeometryDetection CheckSecondFat(SectorReader& work, int64_t sector) {
  const uint8_t media = bo::Load8(work.Read(sector), 0);
  if (IsFatMediaByte(media)) return {};
  return Fault(GeometryFault::NoFatMediaByte, sector, media);
}

GeometryDetection Beyond32(int64_t sector) {
  return Fault(GeometryFault::PositionBeyondFields, sector, sector);
}

GeometryDetection DetectFat16(SectorReader& r, SectorReader& work, int64_t s, VolumeGeometry& g) {
  bo::Bytes sector = r.Read(s);
  if (!HasBootSignature(sector)) {
    g = VolumeGeometry{};
    return NoSignature(s, -1);
  }
  const FatBootSector boot = ReadFatBootSector(sector);
  const FatBoot f{boot.sectorsPerCluster, boot.reservedSectors, boot.rootEntries, boot.fatSize16,
                  0};
  if (GeometryDetection bad = CheckFatFields(boot, f, r.SectorBytes(), s); !bad.Found()) {
    g = VolumeGeometry{};
    return bad;
  }
  if (GeometryDetection bad = CheckSecondFat(work, s + f.reserved + f.fatSize); !bad.Found())
    return bad;
  // Root entries are 32 bytes; for 512-byte sectors this is the entry count divided by 16.
  const uint32_t bps = r.SectorBytes();
  const uint32_t rootSectors = (boot.RootDirectoryBytes() + bps - 1) / bps;
  // The number of FATs is taken as two, whatever the boot sector says.
  const int64_t rootAt = s + f.reserved + 2 * int64_t{f.fatSize};
  auto root = Fits32(rootAt);
  auto base = ClusterBase32(rootAt + rootSectors - 2 * int64_t{f.spc});
  auto fat1 = Fits32(s + f.reserved);
  auto fat2 = Fits32(s + f.reserved + int64_t{f.fatSize});
  if (!root || !base || !fat1 || !fat2) return Beyond32(rootAt);
  g.SectorsPerCluster = f.spc;
  g.ReservedSectors = f.reserved;
  g.FatSizeSectors = f.fatSize;
  g.RootDirectorySectors = rootSectors;
  g.RootDirectory = *root;
  g.ClusterBaseSector = *base;
  g.Fat1StartSector = *fat1;
  g.Fat2StartSector = *fat2;
  return {};
}

GeometryDetection DetectFat32(SectorReader& r, SectorReader& work, int64_t s, VolumeGeometry& g) {
  int64_t at = s;
  bo::Bytes sector = r.Read(at);
  if (!HasBootSignature(sector)) {
    at = s + 6;
    sector = r.Read(at);
    if (!HasBootSignature(sector)) return NoSignature(s, at);
  }
  for (;;) {
    const FatBootSector boot = ReadFatBootSector(sector);
    const FatBoot f{boot.sectorsPerCluster, boot.reservedSectors, 0, boot.fatSize32,
                    boot.rootCluster};
    GeometryDetection bad = CheckFatFields(boot, f, r.SectorBytes(), at);
    const bool plausible = bad.Found();
    if (plausible) bad = CheckSecondFat(work, s + f.reserved + int64_t{f.fatSize});
    if (bad.Found()) {
      auto base = ClusterBase32(s + f.reserved + 2 * int64_t{f.fatSize} - 2 * int64_t{f.spc});
      auto fat1 = Fits32(s + f.reserved);
      auto fat2 = Fits32(s + f.reserved + int64_t{f.fatSize});
      if (!base || !fat1 || !fat2) return Beyond32(s + f.reserved + int64_t{f.fatSize});
      g.SectorsPerCluster = f.spc;
      g.ReservedSectors = f.reserved;
      g.FatSizeSectors = f.fatSize;
      g.RootDirectory = f.rootCluster;
      g.RootDirectorySectors = 0;
      g.Fat1StartSector = *fat1;
      g.Fat2StartSector = *fat2;
      g.ClusterBaseSector = *base;
      return {};
    }
    if (at == s) {
      // The first boot sector led nowhere: the backup at S + 6 gets one chance.
      at = s + 6;
      sector = r.Read(at);
      continue;
    }
    if (!plausible) g = VolumeGeometry{};
    return bad;
  }
}

// Sectors per FILE record from boot byte 64 (read as 32 bits), or 0 when implausible.
uint32_t MftRecordSectors(const NtfsBootSector& boot, uint32_t spc, uint32_t sectorBytes) {
  const uint32_t v = boot.fileRecordField;
  if (v >= 0x80 && v <= 0xFF) {
    // A record size given in bytes: taken when it is one the record walks accept.
    const uint32_t sectors = NtfsBootRecordSectors(static_cast<uint8_t>(v), spc, sectorBytes);
    const uint64_t bytes = uint64_t{sectors} * sectorBytes;
    return bytes >= kMinRecordBytes && bytes <= kMaxRecordBytes ? sectors : 0;
  }
  const uint64_t product = uint64_t{v} * spc;
  return (product == 1 || product == 2 || product == 4 || product == 6 || product == 8)
             ? static_cast<uint32_t>(product)
             : 0;
}

GeometryDetection DetectNtfs(VolumeGeometry& g, SectorReader& bootReader,
                             SectorReader& recordReader, int64_t s, int64_t e) {
  // The backup boot sector lies at the last sector; without a known end there is none.
  auto readBoot = [&](int64_t at) { return bootReader.Read(at == s || at > 0 ? at : -1); };
  int64_t b = s;
  bo::Bytes sector = readBoot(b);
  if (!HasBootSignature(sector)) {
    b = e;
    sector = readBoot(b);
    if (!HasBootSignature(sector)) return NoSignature(s, e == s || e > 0 ? e : -1);
  }
  NtfsBootSector boot = ReadNtfsBootSector(sector);
  // Changes to the other boot sector (the first or the backup) and reads it, unchecked. A fault
  // found in a sector without the boot signature says nothing of the volume: the fault that sent
  // the detection there is the one told.
  bool signed_ = true;
  GeometryDetection sentThere;
  auto switchBoot = [&](const GeometryDetection& why) {
    sentThere = why;
    b = (b == s) ? e : s;
    const bo::Bytes other = readBoot(b);
    signed_ = HasBootSignature(other);
    boot = ReadNtfsBootSector(other);
  };
  auto told = [&](const GeometryDetection& fault) { return signed_ ? fault : sentThere; };
  const uint32_t bps = bootReader.SectorBytes();
  // The boot sector counts in sectors of the size the volume was formatted with: everything below
  // is in the source's, which a cluster must be a whole number of.
  auto badClusterSize = [&] {
    if (!IsBootClusterSize(boot.sectorsPerCluster))
      return Fault(GeometryFault::ClusterSizeNotPowerOfTwo, b, boot.sectorsPerCluster);
    return Fault(GeometryFault::SectorSizeDiffers, b, boot.bytesPerSector, bps);
  };
  auto badRecordSize = [&] {
    return Fault(GeometryFault::FileRecordSizeImplausible, b, boot.fileRecordField);
  };

  uint32_t spc = NtfsClusterSectors(boot, bps);
  if (spc == 0) {
    switchBoot(badClusterSize());
    spc = NtfsClusterSectors(boot, bps);
    if (spc == 0) return told(badClusterSize());
  }
  uint32_t recordSectors = MftRecordSectors(boot, spc, bps);
  if (recordSectors == 0) {
    switchBoot(badRecordSize());
    spc = NtfsClusterSectors(boot, bps);
    if (spc == 0) return told(badClusterSize());
    recordSectors = MftRecordSectors(boot, spc, bps);
    if (recordSectors == 0) return told(badRecordSize());
  }

  // The sector of a cluster the boot sector names, when it holds a FILE record.
  auto fileRecordAt = [&](uint64_t NtfsBootSector::*field) -> uint32_t {
    const uint64_t cluster = boot.*field;
    if (cluster > uint64_t{UINT32_MAX}) return 0;
    auto sector = Fits32(static_cast<int64_t>(cluster) * spc + s);
    if (!sector) return 0;
    bo::Bytes rec = recordReader.Read(*sector);
    const bool isFile = bo::Load8(rec, 0) == 'F' && bo::Load8(rec, 1) == 'I' &&
                        bo::Load8(rec, 2) == 'L' && bo::Load8(rec, 3) == 'E';
    return isFile ? *sector : 0;
  };

  auto noMft = [&] {
    return Fault(GeometryFault::NoMftRecord, b,
                 static_cast<int64_t>(std::min<uint64_t>(boot.mftCluster, INT64_MAX)));
  };
  uint32_t mft = fileRecordAt(&NtfsBootSector::mftCluster);
  if (mft == 0) {
    switchBoot(noMft());
    mft = fileRecordAt(&NtfsBootSector::mftCluster);
  }
  const GeometryDetection mftFault = told(noMft());
  uint32_t mirror = fileRecordAt(&NtfsBootSector::mftMirrorCluster);
  if (mirror == 0) {
    switchBoot(noMft());
    mirror = fileRecordAt(&NtfsBootSector::mftMirrorCluster);
  }
  if (mft == 0 && mirror == 0) return mftFault;

  const uint32_t indexValue = boot.indexRecordField;
  const uint64_t indexSectors =
      indexValue >= 0x80 && indexValue <= 0xFF
          ? NtfsBootRecordSectors(static_cast<uint8_t>(indexValue), spc, bps)
          : uint64_t{indexValue} * spc;
  if (indexSectors > UINT32_MAX) return Fault(GeometryFault::IndexRecordTooLarge, b, indexValue);
  auto base = Fits32(s);
  if (!base) return Beyond32(s);

  g.SectorsPerCluster = spc;
  g.ClusterBaseSector = *base;
  g.MftStartSector = mft;
  g.MftMirrorStartSector = mirror;
  g.SectorsPerMftRecord = recordSectors;
  g.SectorsPerIndexRecord = static_cast<uint32_t>(indexSectors);
  return {};
}

}  // namespace

namespace {

// The file system a boot sector names by its own texts (the NTFS OEM id, the FAT type label).
FileSystemKind NamedFileSystem(bo::Bytes sector) {
  if (!HasBootSignature(sector)) return FileSystemKind::None;
  if (HasNtfsOemId(sector)) return FileSystemKind::Ntfs;
  return FatKindByLabel(sector);
}

}  // namespace

GeometryDetection DetectVolumeGeometryInto(VolumeGeometry& g) {
  const SourceRead source = CurrentSourceRead();
  const FileSystemKind kind = source.fileSystem;
  if (kind != FileSystemKind::Fat16 && kind != FileSystemKind::Fat32 &&
      kind != FileSystemKind::Ntfs)
    return {.fault = GeometryFault::FileSystemNotRead};
  // A start that the boot sector's offsets cannot be added to names no volume.
  const int64_t start = source.startSector;
  if (!IsValidSectorSize(source.bytesPerSector))
    return {.fault = GeometryFault::SectorSizeNotRead, .value = source.bytesPerSector};
  if (start < 0 || start > kMaxSourceSector)
    return {.fault = GeometryFault::StartOutOfRange, .value = start};
  SectorReader boot(source), work(source);
  GeometryDetection found;
  if (kind == FileSystemKind::Fat16)
    found = DetectFat16(boot, work, start, g);
  else if (kind == FileSystemKind::Fat32)
    found = DetectFat32(boot, work, start, g);
  else  // the end is one past the volume: the backup boot sector is the sector before it
    found = DetectNtfs(g, boot, work, start, source.endSector > 0 ? source.endSector - 1 : 0);
  // A volume of another file system fails on whichever field is read first, in whichever boot
  // sector the detection tried last, which tells the user nothing; that the volume's own boot
  // sector names another file system does. Only the reason changes.
  if (!found.Found() && found.fault != GeometryFault::NoBootSignature) {
    const FileSystemKind named = NamedFileSystem(boot.Read(start));
    if (named != FileSystemKind::None && named != kind)
      return {.fault = GeometryFault::OtherFileSystem,
              .sector = start,
              .value = static_cast<int64_t>(named)};
  }
  return found;
}

GeometryDetection DetectVolumeGeometryWithReason() {
  return DetectVolumeGeometryInto(g_VolumeGeometry);
}

int DetectVolumeGeometry() {
  return DetectVolumeGeometryWithReason().Found() ? 1 : 0;
}

std::optional<GeometryValueFault> ImplausibleGeometryValue(FileSystemKind kind,
                                                           const VolumeGeometry& g,
                                                           uint32_t bytesPerSector) {
  if (g.SectorsPerCluster != 0 && !IsBootClusterSize(g.SectorsPerCluster))
    return GeometryValueFault{"sectors per cluster", g.SectorsPerCluster};
  const uint64_t bps = bytesPerSector ? bytesPerSector : 512;
  if (kind == FileSystemKind::Ntfs) {
    if (g.SectorsPerMftRecord * bps > kMaxRecordBytes)
      return GeometryValueFault{"sectors per FILE record", g.SectorsPerMftRecord};
    if (g.SectorsPerIndexRecord > kMaxIndexRecordSectors)
      return GeometryValueFault{"sectors per index record", g.SectorsPerIndexRecord};
  } else if (kind == FileSystemKind::Fat12 || kind == FileSystemKind::Fat16) {
    if (g.RootDirectorySectors * bps > (kMaxRootBytes + bps - 1) / bps * bps)
      return GeometryValueFault{"root folder sectors", g.RootDirectorySectors};
  }
  return std::nullopt;
}
