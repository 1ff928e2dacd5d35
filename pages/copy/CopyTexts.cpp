#include "pages/copy/CopyTexts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/DeviceBacking.h"
#include "platform/DeviceNamespace.h"
#include "platform/FreeSpace.h"
#include "platform/RawDevice.h"
#include "storage/DiskImageFolder.h"
#include "storage/FatBootSector.h"
#include "storage/NtfsBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kTiB = uint64_t{1} << 40;

std::string Scaled(uint64_t bytes, const char* suffix) {
  const auto b = static_cast<double>(bytes);
  char text[64];
  if (bytes <= kGiB)
    std::snprintf(text, sizeof text, "%.3f MB%s", b / (1024.0 * 1024.0), suffix);
  else if (bytes <= kTiB)
    std::snprintf(text, sizeof text, "%.3f GB%s", b / static_cast<double>(kGiB), suffix);
  else
    std::snprintf(text, sizeof text, "%.3f TB%s", b / static_cast<double>(kTiB), suffix);
  return text;
}

// The whole disk a block device belongs to (itself when it is one), as its device number.
dev_t DiskOf(dev_t device) {
  const std::string sys = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                          std::to_string(minor(device));
  std::ifstream partition(sys + "/partition");
  if (!partition) return device;
  std::ifstream parentDev(sys + "/../dev");
  unsigned maj = 0, min = 0;
  char colon = 0;
  if (parentDev >> maj >> colon >> min && colon == ':') return makedev(maj, min);
  return device;
}

}  // namespace

std::optional<VolumeSerial> VolumeSerialOf(std::span<const std::byte> sector) {
  if (!HasBootSignature(sector)) return std::nullopt;
  if (HasNtfsOemId(sector)) {
    const uint64_t serial = bo::LoadLe64(sector, 72);
    return serial ? std::optional(std::pair(1, serial)) : std::nullopt;
  }
  const FatBootSector fat = ReadFatBootSector(sector);
  if (fat.bytesPerSector < 512 || !IsBootClusterSize(fat.sectorsPerCluster)) return std::nullopt;
  const size_t signature = fat.fatSize16 == 0 && fat.fatSize32 != 0 ? 66 : 38;
  const uint8_t mark = bo::Load8(sector, signature);
  if (mark != 0x28 && mark != 0x29) return std::nullopt;
  const uint32_t serial = bo::LoadLe32(sector, signature + 1);
  return serial ? std::optional(std::pair(2, uint64_t{serial})) : std::nullopt;
}

namespace {

// The serial of the volume that starts at offset of the file or device at osPath.
std::optional<std::pair<int, uint64_t>> VolumeSerialAt(const std::string& osPath,
                                                       uint64_t offset) {
  if (osPath.empty()) return std::nullopt;
  auto device = OpenFileDevice(osPath, DeviceAccess::Read);
  if (!device) return std::nullopt;
  std::vector<std::byte> sector(512);
  const int64_t got = device->ReadAt(offset, sector);
  device->Close();
  if (got != static_cast<int64_t>(sector.size())) return std::nullopt;
  return VolumeSerialOf(sector);
}

}  // namespace

std::string CopySizeText(uint64_t bytes) {
  return Scaled(bytes, " size in");
}

std::string CopyTimeText(int64_t seconds) {
  return std::to_string(seconds / 60) + " Min " + std::to_string(seconds % 60) + " Sec";
}

std::string FreeSpaceQuestion(uint64_t bytes) {
  return "Insufficient free space on destination drive. Selected file/folder requires " +
         Scaled(bytes, "") + " of free space. Press Yes if you want continue with it.";
}

std::optional<CopyTimes> CopyTimeTexts(int64_t elapsed, uint64_t copied, uint64_t total) {
  if (elapsed <= 0) return CopyTimes{std::string(kZeroTime), std::string(kZeroTime)};
  const uint64_t rate = copied / static_cast<uint64_t>(elapsed);
  if (rate == 0) return std::nullopt;
  const uint64_t left = copied >= total ? 0 : (total - copied) / rate;
  return CopyTimes{CopyTimeText(elapsed), CopyTimeText(static_cast<int64_t>(left))};
}

uint64_t GetDiskFreeBytes(const std::string& path) {
  const std::optional<VolumeSpace> space = QueryVolumeSpace(path);
  return space ? space->freeBytes : 0;
}

namespace {

// The nearest existing folder of path (itself when it exists): where a folder still to be made
// will lie.
std::optional<std::string> ExistingParent(const std::string& path, struct stat& st) {
  std::string probe = path;
  while (::stat(probe.c_str(), &st) != 0) {
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || probe == "/") return std::nullopt;
    probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
  }
  return probe;
}

// The mount point of the FUSE file system of device number `device` whose mount table entry
// names no device node (a driver such as fusefat lists only its own name there).
std::optional<std::string> FuseMountPointOf(dev_t device) {
  const std::string key = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::istringstream mounts(ReadSystemMountInfo());
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, number, root, point, field;
    if (!(fields >> id >> parent >> number >> root >> point) || number != key) continue;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (!(fields >> type >> source) || type.rfind("fuse", 0) != 0 || source.rfind("/dev/", 0) == 0)
      continue;
    return point;
  }
  return std::nullopt;
}

// The device or file the FUSE driver mounted at mountPoint serves its files from, as its command
// line names it: the argument beside the mount point that is a block device or a plain file.
std::optional<std::string> FuseServedPath(const std::string& mountPoint) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(SystemPath("/proc"), error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    if (args.size() < 3 || std::find(args.begin() + 1, args.end(), mountPoint) == args.end())
      continue;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == mountPoint || args[i].empty() || args[i][0] != '/') continue;
      const std::string path = SystemPath(args[i]);
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
        return path;
    }
  }
  return std::nullopt;
}

}  // namespace

uint64_t FreeBytesForFolder(const std::string& folder) {
  struct stat st {};
  const std::optional<std::string> existing = ExistingParent(folder, st);
  return existing ? GetDiskFreeBytes(*existing) : 0;
}

bool TargetOnSourceDrive(const std::string& targetPath, const SourceStorage& source,
                         const std::optional<VolumeSerial>& sourceSerial) {
  struct stat target {};
  const std::optional<std::string> probe = ExistingParent(targetPath, target);
  if (!probe) return false;
  // The same bytes under any name: the source disk's partition, a loop device over the source's
  // image or over its disk at an offset, a partition node, a device-mapper map over it.
  const std::optional<std::string> volume = VolumeDeviceOf(*probe);
  if (!volume) {
    // A FUSE driver that names no device in the mount table: what its command line serves the
    // files from is checked as a volume would be, its bytes and then its serial number.
    const auto point = FuseMountPointOf(target.st_dev);
    const auto served = point ? FuseServedPath(*point) : std::nullopt;
    if (!served) return false;
    const std::vector<BackingRange> servedRanges = BackingOfPath(*served);
    if (WritesOntoSource(servedRanges, source, false)) return true;
    if (!servedRanges.empty() && !source.backing.empty()) return false;
    const auto servedSerial = VolumeSerialAt(*served, 0);
    return servedSerial && servedSerial == sourceSerial;
  }
  const std::vector<BackingRange> ranges = BackingOfBlockDevice(*volume);
  if (WritesOntoSource(ranges, source, false)) return true;
  // Where the ranges of both are known and apart, a volume with the source's serial number is a
  // copy of it on other storage, which writing to cannot harm.
  if (!ranges.empty() && !source.backing.empty()) return false;
  // Last: a volume reached some way the system does not show still carries its serial number.
  const auto targetSerial = VolumeSerialAt(BlockDeviceNode(*volume), 0);
  return targetSerial && targetSerial == sourceSerial;
}

bool TargetOnSourceDrive(const std::string& targetPath, const std::string& sourceOsPath,
                         uint64_t sourceVolumeOffset) {
  struct stat source {}, target {};
  if (::stat(sourceOsPath.c_str(), &source) != 0) return false;
  if (!ExistingParent(targetPath, target)) return false;
  if (S_ISBLK(source.st_mode) &&
      (target.st_dev == source.st_rdev || DiskOf(target.st_dev) == source.st_rdev))
    return true;
  SourceStorage storage;
  storage.node = sourceOsPath;
  storage.backing = BackingOfPath(sourceOsPath);
  return TargetOnSourceDrive(targetPath, storage, VolumeSerialAt(sourceOsPath, sourceVolumeOffset));
}

std::optional<VolumeSerial> ChosenVolumeSerial() {
  const SourceChoice source = CurrentSourceChoice();
  const int32_t bytesPerSector = source.bytesPerSector.value_or(0);
  if (!IsValidSectorSize(bytesPerSector) || source.startSector < 0) return std::nullopt;
  std::vector<std::byte> sector(static_cast<size_t>(bytesPerSector));
  // Through the chosen source's own name, held to it: a disk that took the name is not read.
  if (ReadSectorsQuietly(DevicePathAt(source.device.value_or(0)), source.startSector, 1, sector) !=
      1)
    return std::nullopt;
  return VolumeSerialOf(sector);
}
