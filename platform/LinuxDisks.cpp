#include "platform/LinuxDisks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "name" followed by digits only, e.g. "mmcblk0" or "loop3".
bool PrefixThenDigits(std::string_view name, std::string_view prefix) {
  return StartsWith(name, prefix) && AllDigits(name.substr(prefix.size()));
}

// sda, vdb, hdc, xvdaa: the prefix and then letters only (a digit would make it a partition).
bool PrefixThenLetters(std::string_view name, std::string_view prefix) {
  if (!StartsWith(name, prefix) || name.size() == prefix.size()) return false;
  std::string_view rest = name.substr(prefix.size());
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string ReadSmallFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::string s;
  std::getline(in, s);
  return s;
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Splits a name into runs of letters and runs of digits. Digit runs compare by value and letter
// runs by length first, so sdb comes before sdaa and nvme0n2 before nvme0n10, as the kernel
// numbers them.
std::vector<std::pair<bool, std::string>> Chunks(const std::string& s) {
  std::vector<std::pair<bool, std::string>> out;
  for (char c : s) {
    bool digit = c >= '0' && c <= '9';
    if (out.empty() || out.back().first != digit) out.push_back({digit, {}});
    out.back().second.push_back(c);
  }
  return out;
}

bool NaturalLess(const std::string& a, const std::string& b) {
  auto ca = Chunks(a), cb = Chunks(b);
  for (size_t i = 0; i < ca.size() && i < cb.size(); ++i) {
    if (ca[i].first != cb[i].first) return ca[i].first < cb[i].first;
    std::string x = ca[i].second, y = cb[i].second;
    if (ca[i].first) {  // numeric: drop leading zeros, then shorter is smaller
      x.erase(0, std::min(x.find_first_not_of('0'), x.size() - 1));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size() - 1));
    }
    if (x.size() != y.size()) return x.size() < y.size();
    if (x != y) return x < y;
  }
  return ca.size() < cb.size();
}

}  // namespace

bool IsListedDiskName(std::string_view name) {
  if (PrefixThenLetters(name, "sd") || PrefixThenLetters(name, "vd") ||
      PrefixThenLetters(name, "hd") || PrefixThenLetters(name, "xvd"))
    return true;
  if (PrefixThenDigits(name, "mmcblk")) return true;
  if (PrefixThenDigits(name, "loop")) return true;
  // nvme<controller>n<namespace>, without a "p<partition>" suffix.
  if (StartsWith(name, "nvme")) {
    std::string_view rest = name.substr(4);
    size_t n = rest.find('n');
    return n != std::string_view::npos && AllDigits(rest.substr(0, n)) &&
           AllDigits(rest.substr(n + 1));
  }
  return false;
}

namespace {

// absolutePath under systemRoot; empty without a system root.
std::string UnderRoot(const std::string& systemRoot, const std::string& absolutePath) {
  if (systemRoot.empty() || absolutePath.empty() || absolutePath.front() != '/') return {};
  return systemRoot == "/" ? absolutePath : systemRoot + absolutePath;
}

// True when the four bytes at offset of the file are squashfs's magic "hsqs"; false when they
// are not or cannot be read.
bool StartsWithSquashfsMagic(const std::string& path, uint64_t offset) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  if (!in.seekg(static_cast<std::streamoff>(offset)) || !in.read(magic, sizeof magic)) return false;
  return std::string_view(magic, sizeof magic) == "hsqs";
}

// The "/dev/..." sources the mount table mounts as squashfs.
std::vector<std::string> SquashfsMountSources(const std::string& systemRoot) {
  std::vector<std::string> sources;
  const std::string path = UnderRoot(systemRoot, "/proc/self/mountinfo");
  if (path.empty()) return sources;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    auto dash = std::find(f.begin(), f.end(), "-");
    if (dash == f.end() || f.end() - dash < 3 || *(dash + 1) != "squashfs") continue;
    sources.push_back(Unescape(*(dash + 2)));
  }
  return sources;
}

// A loop device that holds a squashfs image is a package the system mounted (snap), never a disk
// the user attached. The mount table says so where the image is mounted; the image's own first
// bytes say so where it is not, read from the backing file at the loop's offset or, when that
// file cannot be read (deleted, or not the caller's to read), from the device.
bool HoldsSquashfs(const std::string& name, const std::filesystem::path& sysDir,
                   const std::string& backing, const std::string& systemRoot,
                   const std::vector<std::string>& squashfsMounts) {
  const std::string node = "/dev/" + name;
  if (std::find(squashfsMounts.begin(), squashfsMounts.end(), node) != squashfsMounts.end())
    return true;
  const std::string offsetText = ReadSmallFile(sysDir / "loop" / "offset");
  uint64_t offset = 0;
  if (AllDigits(offsetText) && offsetText.size() <= 19) offset = std::stoull(offsetText);
  const std::string backingPath = UnderRoot(systemRoot, backing);
  std::error_code ec;
  if (!backingPath.empty() && std::filesystem::is_regular_file(backingPath, ec))
    return StartsWithSquashfsMagic(backingPath, offset);
  return StartsWithSquashfsMagic(UnderRoot(systemRoot, node), 0);
}

struct LoopCandidate {
  std::string name;
  std::optional<uint64_t> diskSequence;
};

}  // namespace

std::vector<std::string> ListWholeDisks(const std::string& sysBlockRoot,
                                        const std::string& systemRoot) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::vector<LoopCandidate> loops;
  const std::vector<std::string> squashfsMounts = SquashfsMountSources(systemRoot);
  std::error_code ec;
  for (fs::directory_iterator it(sysBlockRoot, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!IsListedDiskName(name)) continue;
    if (!StartsWith(name, "loop")) {
      names.push_back(std::move(name));
      continue;
    }
    // A loop device without a backing file is an empty slot, not a disk.
    const std::string backing = ReadSmallFile(it->path() / "loop" / "backing_file");
    if (backing.empty()) continue;
    if (HoldsSquashfs(name, it->path(), backing, systemRoot, squashfsMounts)) continue;
    const std::string sequence = ReadSmallFile(it->path() / "diskseq");
    LoopCandidate loop{std::move(name), std::nullopt};
    if (AllDigits(sequence) && sequence.size() <= 19) loop.diskSequence = std::stoull(sequence);
    loops.push_back(std::move(loop));
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  // The machine's own disks come first; the slots they leave go to the loop devices the user
  // attached, the most recent first, so that the image just attached is always listed. The
  // kernel's disk sequence number grows with every attach (Linux 5.15 on); a kernel without it
  // gives no attach order, and its loop devices keep their number order, after those that have it.
  std::sort(loops.begin(), loops.end(), [](const LoopCandidate& a, const LoopCandidate& b) {
    if (a.diskSequence.has_value() != b.diskSequence.has_value()) return a.diskSequence.has_value();
    if (a.diskSequence && *a.diskSequence != *b.diskSequence)
      return *a.diskSequence > *b.diskSequence;
    return NaturalLess(a.name, b.name);
  });
  for (LoopCandidate& loop : loops) names.push_back(std::move(loop.name));
  if (names.size() > 10) names.resize(10);
  return names;
}

bool IsDiskFileSystemType(std::string_view type) {
  // "fuseblk.ntfs-3g": a FUSE file system on a block device, named by its subtype.
  const std::string_view base = type.substr(0, type.find('.'));
  static constexpr std::string_view kDiskTypes[] = {
      "vfat",    "msdos",   "fat", "exfat",  "ntfs",     "ntfs3", "fuseblk",  "ext2",
      "ext3",    "ext4",    "xfs", "btrfs",  "f2fs",     "jfs",   "reiserfs", "hfs",
      "hfsplus", "iso9660", "udf", "nilfs2", "bcachefs", "ufs",   "minix"};
  return std::find(std::begin(kDiskTypes), std::end(kDiskTypes), base) != std::end(kDiskTypes);
}

std::vector<MountedVolume> ParseMountedVolumes(std::string_view mountinfo) {
  std::map<std::string, MountedVolume> firstMountOf;  // device -> its volume
  std::vector<std::string> order;
  std::istringstream in{std::string(mountinfo)};
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superopts
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 3) continue;
    std::string source = Unescape(*(dash + 2));
    // A tmpfs, a package image or a network share is no volume to recover from, whatever its
    // source is called.
    if (!StartsWith(source, "/dev/") || !IsDiskFileSystemType(*(dash + 1))) continue;
    std::string mountPoint = Unescape(f[4]);
    auto [pos, inserted] =
        firstMountOf.emplace(source, MountedVolume{mountPoint, source, *(dash + 1), f[2]});
    if (inserted) {
      order.push_back(source);
    } else if (mountPoint == "/") {
      // The root volume is known by "/" even when mounted twice.
      pos->second.mountPoint = mountPoint;
    }
  }
  std::vector<MountedVolume> volumes;
  for (const auto& dev : order) volumes.push_back(firstMountOf[dev]);
  std::stable_sort(volumes.begin(), volumes.end(),
                   [](const MountedVolume& a, const MountedVolume& b) {
                     if ((a.mountPoint == "/") != (b.mountPoint == "/")) return a.mountPoint == "/";
                     return a.mountPoint < b.mountPoint;
                   });
  if (volumes.size() > 24) volumes.resize(24);
  return volumes;
}

namespace {

std::string Trimmed(std::string s) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t first = 0;
  while (first < s.size() && blank(s[first])) ++first;
  return s.substr(first);
}

std::optional<uint64_t> ReadNumber(const std::filesystem::path& p) {
  const std::string text = Trimmed(ReadSmallFile(p));
  if (!AllDigits(text) || text.size() > 19) return std::nullopt;
  return std::stoull(text);
}

}  // namespace

std::optional<DiskFacts> ReadDiskFacts(const std::string& sysBlockRoot, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::nullopt;
  std::error_code ec;
  fs::path own = fs::path(sysBlockRoot) / name;
  fs::path disk = own;
  if (!fs::is_directory(own, ec)) {
    // A partition lives in the folder of its disk.
    own.clear();
    for (fs::directory_iterator it(sysBlockRoot, ec), end; !ec && it != end; it.increment(ec)) {
      if (fs::is_directory(it->path() / name, ec)) {
        disk = it->path();
        own = disk / name;
        break;
      }
    }
    if (own.empty()) return std::nullopt;
  }
  const std::optional<uint64_t> units = ReadNumber(own / "size");
  // 2^55 units would overflow the byte count; no disk is that large.
  if (!units || *units == 0 || *units >= (uint64_t{1} << 54)) return std::nullopt;
  DiskFacts facts;
  facts.sizeBytes = *units * 512;
  const std::optional<uint64_t> sector = ReadNumber(disk / "queue" / "logical_block_size");
  // Only a power of two from 512 to 64 KiB is a sector size the program can work with.
  if (sector && *sector >= 512 && *sector <= 65536 && (*sector & (*sector - 1)) == 0)
    facts.logicalSectorSize = static_cast<uint32_t>(*sector);
  facts.removable = Trimmed(ReadSmallFile(disk / "removable")) == "1";
  std::string vendor = Trimmed(ReadSmallFile(disk / "device" / "vendor"));
  const std::string model = Trimmed(ReadSmallFile(disk / "device" / "model"));
  // libata names every SATA disk's vendor "ATA": that is the bus, not the maker.
  if (vendor == "ATA") vendor.clear();
  // virtio gives its PCI vendor number ("0x1af4"), which tells the owner nothing.
  if (vendor.rfind("0x", 0) == 0) vendor.clear();
  facts.model = vendor.empty() || model.empty() ? vendor + model : vendor + " " + model;
  // A loop device has no model of its own; the file behind it is what its owner knows it by.
  if (facts.model.empty()) {
    const std::string backing = Trimmed(ReadSmallFile(disk / "loop" / "backing_file"));
    if (!backing.empty()) facts.model = fs::path(backing).filename().string();
  }
  return facts;
}

std::optional<DiskMedium> ReadDiskMedium(const std::string& sysBlockRoot, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::nullopt;
  std::error_code ec;
  fs::path disk = fs::path(sysBlockRoot) / name;
  if (!fs::is_directory(disk, ec)) {
    // A partition lives in the folder of its disk, and its medium is the disk's.
    disk.clear();
    for (fs::directory_iterator it(sysBlockRoot, ec), end; !ec && it != end; it.increment(ec)) {
      if (fs::is_directory(it->path() / name, ec)) {
        disk = it->path();
        break;
      }
    }
    if (disk.empty()) return std::nullopt;
  }
  DiskMedium medium;
  medium.diskSequence = ReadNumber(disk / "diskseq").value_or(0);
  // NVMe keeps its WWID beside the disk, SCSI in the device folder; virtio, NVMe and MMC name
  // a serial number in one of the two.
  for (const char* file : {"wwid", "device/wwid", "serial", "device/serial"}) {
    medium.serial = Trimmed(ReadSmallFile(disk / file));
    if (!medium.serial.empty()) break;
  }
  medium.backingFile = ReadSmallFile(disk / "loop" / "backing_file");
  return medium;
}
