#include "pages/source/LogicalDrives.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pages/source/VolumeLabel.h"
#include "platform/BoundedWork.h"
#include "platform/DeviceNamespace.h"
#include "platform/FreeSpace.h"
#include "platform/LinuxDisks.h"
#include "storage/SourceGlobals.h"
#include "storage/partitions/DiskListing.h"

namespace {

namespace fs = std::filesystem;

// mountinfo writes blanks, tabs, newlines and backslashes in paths as \ooo.
std::string UnescapeOctal(std::string_view field) {
  const auto octal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The label whose /dev/disk/by-label link resolves to device; empty when none does.
std::string LabelOfDevice(const std::string& device) {
  std::error_code error;
  const std::string node = SystemPath(device);
  const std::string labels = SystemPath("/dev/disk/by-label");
  if (node.empty() || labels.empty()) return {};
  const fs::path target = fs::canonical(node, error);
  if (error) return {};
  for (fs::directory_iterator it(labels, error), end; !error && it != end; it.increment(error)) {
    std::error_code linkError;
    if (fs::canonical(it->path(), linkError) == target && !linkError)
      return UnescapeLabelName(it->path().filename().string());
  }
  return {};
}

// What udev found on the device with that "major:minor" (its database under /run/udev/data):
// the value of the property key ("ID_FS_TYPE", "ID_FS_LABEL_ENC"); empty when it has none. It
// is readable by every user, also where the device itself is not.
std::string UdevProperty(const std::string& deviceNumber, std::string_view key) {
  const std::string path = SystemPath("/run/udev/data/b" + deviceNumber);
  if (path.empty() || deviceNumber.empty() || deviceNumber.find('/') != std::string::npos)
    return {};
  std::ifstream in(path);
  const std::string prefix = "E:" + std::string(key) + "=";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return {};
}

// The volume's own label, read from its bytes through the drive's device name.
std::string LabelOnVolume(char letter) {
  auto device = OpenDevice(DriveDevicePath(letter), DeviceAccess::Read);
  return device ? ReadVolumeLabel(*device) : std::string();
}

// What is read of a volume itself: its label and its sizes. Storage that stopped answering holds
// up the read of its own volume only (platform/BoundedWork.h).
struct VolumeFacts {
  std::string label;
  std::optional<VolumeSpace> space;
};

BoundedWork<VolumeFacts> StartReadingVolume(char letter, const MountedVolume& volume) {
  const std::string mountPoint = SystemPath(volume.mountPoint);
  return BoundedWork<VolumeFacts>::Start(
      "volume facts:" + volume.device + ":" + volume.mountPoint, kDiskAnswerTime,
      [letter, mountPoint] {
        return VolumeFacts{LabelOnVolume(letter), QueryVolumeSpace(mountPoint)};
      });
}

class SystemCatalogue : public DriveCatalogue {
 public:
  std::vector<LogicalDrive> LogicalDrives() override {
    const std::string mountinfo = ReadSystemMountInfo();
    std::vector<LogicalDrive> drives;
    const auto volumes = ParseMountedVolumes(mountinfo);
    std::vector<BoundedWork<VolumeFacts>> reads;
    for (size_t i = 0; i < volumes.size(); ++i)
      reads.push_back(StartReadingVolume(static_cast<char>('C' + i), volumes[i]));
    for (size_t i = 0; i < volumes.size(); ++i) {
      LogicalDrive drive;
      drive.letter = static_cast<char>('C' + i);
      // A volume that does not answer is listed by what the system says of it, with no sizes.
      const std::optional<VolumeFacts> facts = reads[i].Answer();
      if (facts) drive.label = facts->label;
      if (drive.label.empty()) drive.label = LabelOfDevice(volumes[i].device);
      if (drive.label.empty())
        drive.label = UnescapeLabelName(UdevProperty(volumes[i].deviceNumber, "ID_FS_LABEL_ENC"));
      drive.fileSystem = MountedFileSystemName(
          volumes[i].type, UdevProperty(volumes[i].deviceNumber, "ID_FS_TYPE"),
          UdevProperty(volumes[i].deviceNumber, "ID_FS_VERSION"));
      if (facts && facts->space) {
        drive.capacityBytes = facts->space->capacityBytes;
        drive.freeBytes = facts->space->freeBytes;
      }
      drives.push_back(std::move(drive));
    }
    return drives;
  }
  std::optional<LogicalDrive> Drive(char letter) override {
    for (LogicalDrive& d : LogicalDrives())
      if (d.letter == letter) return d;
    return std::nullopt;
  }
};

}  // namespace

std::string LogicalDriveNodeText(const LogicalDrive& drive) {
  const std::string letter{drive.letter, ':'};
  return (drive.label.empty() ? std::string("Local Disk") : drive.label) + " (" + letter + ")";
}

std::optional<LogicalDrive> FixedDriveCatalogue::Drive(char letter) {
  for (const LogicalDrive& d : m_Drives)
    if (d.letter == letter) return d;
  return std::nullopt;
}

std::unique_ptr<DriveCatalogue> SystemDriveCatalogue() {
  return std::make_unique<SystemCatalogue>();
}

std::string MountFileSystemType(std::string_view mountinfo, std::string_view mountPoint) {
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string f; fields >> f;) parts.push_back(f);
    // id parent major:minor root mountpoint options [optional...] - type source superoptions
    if (parts.size() < 10 || UnescapeOctal(parts[4]) != mountPoint) continue;
    for (size_t i = 6; i + 1 < parts.size(); ++i)
      if (parts[i] == "-") return parts[i + 1];
  }
  return {};
}

std::string UnescapeLabelName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const int hi = HexValue(name[i + 2]);
      const int lo = HexValue(name[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

std::string MountedFileSystemName(std::string_view mountType, std::string_view probedType,
                                  std::string_view probedVersion) {
  std::string type(mountType);
  // A FUSE mount on a block device is named by its subtype ("fuseblk.ntfs-3g") where it gives
  // one, else by what udev found on the device.
  if (type.rfind("fuseblk", 0) == 0) {
    const size_t dot = type.find('.');
    type = dot != std::string::npos ? type.substr(dot + 1) : std::string(probedType);
    if (type.empty()) type = mountType;
  }
  if (type == "ntfs" || type == "ntfs3" || type == "ntfs-3g" || type == "lowntfs-3g") return "NTFS";
  if (type == "vfat" || type == "msdos" || type == "fat") {
    if (probedVersion == "FAT12" || probedVersion == "FAT16" || probedVersion == "FAT32")
      return std::string(probedVersion);
    return "FAT";
  }
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type;
}
