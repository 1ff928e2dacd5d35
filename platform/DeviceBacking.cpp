#include "platform/DeviceBacking.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/DeviceNamespace.h"

namespace {

namespace fs = std::filesystem;

// Loop devices over loop devices over partitions end somewhere; a cycle or a silly stack does not.
constexpr int kMaxDepth = 16;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > kToTheEnd - b ? kToTheEnd : a + b;
}

// A kernel name as sysfs and the mount table give it; never a path that leaves the folder.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

fs::path ClassBlock(const std::string& name) {
  const std::string dir = SystemPath("/sys/class/block/" + name);
  return IsPlainName(name) && !dir.empty() ? fs::path(dir) : fs::path();
}

bool IsBlockName(const std::string& name) {
  std::error_code error;
  const fs::path dir = ClassBlock(name);
  return !dir.empty() && fs::is_directory(dir, error);
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::optional<uint64_t> ReadNumber(const fs::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

std::string NumberKey(dev_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The kernel name sysfs gives device number `device`.
std::optional<std::string> NameOfNumber(dev_t device) {
  const std::string link = SystemPath("/sys/dev/block/" + NumberKey(device));
  if (link.empty()) return std::nullopt;
  std::error_code error;
  const fs::path target = fs::canonical(link, error);
  if (error) return std::nullopt;
  const std::string name = target.filename().string();
  if (!IsBlockName(name)) return std::nullopt;
  return name;
}

// The kernel name of the block device at osPath: a device node, a link to one, or a file the
// system root's /dev holds in its place.
std::optional<std::string> NameOfNode(const std::string& osPath) {
  struct stat st {};
  if (osPath.empty() || ::stat(osPath.c_str(), &st) != 0) return std::nullopt;
  std::error_code error;
  const fs::path canonical = fs::canonical(osPath, error);
  const std::string name = error ? std::string() : canonical.filename().string();
  if (S_ISBLK(st.st_mode)) {
    if (auto byNumber = NameOfNumber(st.st_rdev)) return byNumber;
    if (IsBlockName(name)) return name;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) || !IsBlockName(name)) return std::nullopt;
  const std::string dev = SystemPath("/dev");
  const fs::path devCanonical = dev.empty() ? fs::path() : fs::canonical(dev, error);
  if (error || canonical.parent_path() != devCanonical) return std::nullopt;
  return name;
}

void Follow(const std::string& name, uint64_t offset, uint64_t length, int depth,
            std::vector<BackingRange>& out);

// Follows whatever osPath is: a block device by its name, a plain file as a store of its own.
bool FollowPath(const std::string& osPath, uint64_t offset, uint64_t length, int depth,
                std::vector<BackingRange>& out) {
  if (auto name = NameOfNode(osPath)) {
    Follow(*name, offset, length, depth, out);
    return true;
  }
  struct stat st {};
  if (osPath.empty() || ::stat(osPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.push_back({"file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), offset,
                 length});
  return true;
}

void Follow(const std::string& name, uint64_t offset, uint64_t length, int depth,
            std::vector<BackingRange>& out) {
  const fs::path dir = ClassBlock(name);
  std::error_code error;
  if (dir.empty() || !fs::is_directory(dir, error)) return;
  if (depth > kMaxDepth) {
    out.push_back({"disk:" + name, offset, length});
    return;
  }
  // Bytes past the device's end are none of its own.
  if (const auto sectors = ReadNumber(dir / "size")) {
    const uint64_t size = *sectors > kToTheEnd / 512 ? kToTheEnd : *sectors * 512;
    if (offset >= size) return;
    length = std::min(length, size - offset);
  }
  if (fs::exists(dir / "partition", error)) {
    const auto start = ReadNumber(dir / "start");
    const fs::path real = fs::canonical(dir, error);
    const std::string disk = error ? std::string() : real.parent_path().filename().string();
    if (start && *start <= kToTheEnd / 512 && IsBlockName(disk)) {
      Follow(disk, SaturatingAdd(*start * 512, offset), length, depth + 1, out);
      return;
    }
  }
  const std::string backing = FirstLine(dir / "loop" / "backing_file");
  if (!backing.empty() && backing.front() == '/') {
    const uint64_t loopOffset = ReadNumber(dir / "loop" / "offset").value_or(0);
    // The device's size already stops at the size limit; the limit still bounds a size sysfs
    // did not give.
    if (const uint64_t limit = ReadNumber(dir / "loop" / "sizelimit").value_or(0); limit != 0)
      length = offset >= limit ? 0 : std::min(length, limit - offset);
    if (length != 0 &&
        FollowPath(SystemPath(backing), SaturatingAdd(loopOffset, offset), length, depth + 1, out))
      return;
  }
  // sysfs does not show a map's table: each device under it counts whole.
  bool under = false;
  for (const fs::directory_entry& slave : fs::directory_iterator(dir / "slaves", error)) {
    const std::string slaveName = slave.path().filename().string();
    if (!IsBlockName(slaveName)) continue;
    under = true;
    Follow(slaveName, 0, kToTheEnd, depth + 1, out);
  }
  if (!under) out.push_back({"disk:" + name, offset, length});
}

}  // namespace

std::vector<BackingRange> BackingOfBlockDevice(const std::string& name) {
  std::vector<BackingRange> out;
  Follow(name, 0, kToTheEnd, 0, out);
  return out;
}

std::vector<BackingRange> BackingOfPath(const std::string& osPath) {
  std::vector<BackingRange> out;
  FollowPath(osPath, 0, kToTheEnd, 0, out);
  return out;
}

namespace {

// The kernel name of the block device of the file system whose device number is `device`: the
// mount table's source (so a FUSE mount of a block device names that device), else the device
// number's own entry in sysfs.
std::optional<std::string> VolumeDeviceOfNumber(dev_t device) {
  const std::string key = NumberKey(device);
  std::istringstream mounts(ReadSystemMountInfo());
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, number, field;
    if (!(fields >> id >> parent >> number) || number != key) continue;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (!(fields >> type >> source) || source.rfind("/dev/", 0) != 0) continue;
    if (auto name = NameOfNode(SystemPath(source))) return name;
    // A made-up root may list a device without a node for it.
    const std::string last = source.substr(source.find_last_of('/') + 1);
    if (IsBlockName(last)) return last;
  }
  if (major(device) == 0) return std::nullopt;
  return NameOfNumber(device);
}

}  // namespace

std::optional<std::string> VolumeDeviceOf(const std::string& path) {
  struct stat st {};
  std::string probe = path;
  while (::stat(probe.c_str(), &st) != 0) {
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || probe == "/") return std::nullopt;
    probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
  }
  return VolumeDeviceOfNumber(st.st_dev);
}

std::vector<BackingRange> BackingOfFolder(const std::string& path) {
  const std::optional<std::string> volume = VolumeDeviceOf(path);
  return volume ? BackingOfBlockDevice(*volume) : std::vector<BackingRange>{};
}

std::vector<BackingRange> HoldersOfFiles(const std::vector<BackingRange>& ranges) {
  std::vector<BackingRange> out;
  for (const BackingRange& r : ranges) {
    if (r.store.rfind("file:", 0) != 0) continue;
    const size_t colon = r.store.find(':', 5);
    uint64_t number = 0;
    const std::string digits = r.store.substr(5, colon == std::string::npos ? 0 : colon - 5);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    number = std::stoull(digits);
    const auto volume = VolumeDeviceOfNumber(static_cast<dev_t>(number));
    if (!volume) continue;
    for (const BackingRange& held : BackingOfBlockDevice(*volume))
      if (std::find(out.begin(), out.end(), held) == out.end()) out.push_back(held);
  }
  return out;
}

std::string BlockDeviceNode(const std::string& name) {
  return IsPlainName(name) ? SystemPath("/dev/" + name) : std::string();
}

bool RangesOverlap(const std::vector<BackingRange>& a, const std::vector<BackingRange>& b) {
  for (const BackingRange& x : a)
    for (const BackingRange& y : b)
      if (x.store == y.store && x.length != 0 && y.length != 0 &&
          x.offset < SaturatingAdd(y.offset, y.length) &&
          y.offset < SaturatingAdd(x.offset, x.length))
        return true;
  return false;
}
