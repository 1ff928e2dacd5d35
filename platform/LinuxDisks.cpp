#include "platform/LinuxDisks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/BoundedWork.h"
#include "platform/MountTable.h"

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

// What a loop device holds, as far as it can be told without opening the device.
enum class LoopContent { Unknown, Squashfs, Readable, Other };

// count bytes at offset of the file at path; nothing when it is no plain file or cannot be read.
// Opened without waiting, so that a FIFO put where the file was makes no reader wait for a
// writer.
std::optional<std::string> ReadFileBytes(const std::string& path, uint64_t offset, size_t count) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string bytes(count, '\0');
  size_t done = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && offset <= static_cast<uint64_t>(INT64_MAX)) {
    while (done < count) {
      const ssize_t n =
          ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  } else {
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

// The content told by its first bytes (those at the loop's offset in its backing file).
LoopContent ContentOfFirstSector(std::string_view bytes) {
  if (bytes.substr(0, 4) == "hsqs") return LoopContent::Squashfs;
  if (bytes.size() < 512) return LoopContent::Other;
  // A master boot record (a GPT has one to protect it) and a FAT or NTFS boot sector all end in
  // 0x55 0xAA; so does an exFAT boot sector, which the program does not read.
  const bool endMark = static_cast<unsigned char>(bytes[510]) == 0x55 &&
                       static_cast<unsigned char>(bytes[511]) == 0xAA;
  return endMark && bytes.substr(3, 8) != "EXFAT   " ? LoopContent::Readable : LoopContent::Other;
}

// The content told by a file-system type as the mount table or udev names it.
LoopContent ContentOfType(std::string_view type) {
  if (type == "squashfs") return LoopContent::Squashfs;
  // "fuseblk.ntfs-3g": a FUSE file system on a block device, named by its subtype.
  const std::string_view subtype =
      type.find('.') == std::string_view::npos ? type : type.substr(type.find('.') + 1);
  for (std::string_view readable : {"vfat", "msdos", "fat", "ntfs", "ntfs3", "ntfs-3g"})
    if (type == readable || (type.substr(0, 7) == "fuseblk" && subtype == readable))
      return LoopContent::Readable;
  return type.empty() || type == "fuseblk" ? LoopContent::Unknown : LoopContent::Other;
}

struct Mount {
  std::string deviceNumber;  // "major:minor"
  std::string source;        // "/dev/loop3"
  std::string type;
};

std::vector<Mount> ReadMounts(const std::string& systemRoot) {
  std::vector<Mount> mounts;
  const std::string path = UnderRoot(systemRoot, "/proc/self/mountinfo");
  if (path.empty()) return mounts;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 3 || dash == f.end() || f.end() - dash < 3) continue;
    mounts.push_back({f[2], UnescapeMountField(*(dash + 2)), *(dash + 1)});
  }
  return mounts;
}

// The value of key in udev's record of the block device with that "major:minor" (the database
// under /run/udev/data, which every user may read); empty when there is none.
std::string UdevProperty(const std::string& systemRoot, const std::string& deviceNumber,
                         std::string_view key) {
  if (deviceNumber.empty() || deviceNumber.find('/') != std::string::npos) return {};
  const std::string path = UnderRoot(systemRoot, "/run/udev/data/b" + deviceNumber);
  if (path.empty()) return {};
  std::ifstream in(path);
  const std::string prefix = "E:" + std::string(key) + "=";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return {};
}

// Whether udev keeps a record of the block device with that "major:minor": a line of what it
// found out about it.
bool HasUdevRecord(const std::string& systemRoot, const std::string& deviceNumber) {
  if (deviceNumber.empty() || deviceNumber.find('/') != std::string::npos) return false;
  const std::string path = UnderRoot(systemRoot, "/run/udev/data/b" + deviceNumber);
  if (path.empty()) return false;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("E:", 0) == 0) return true;
  return false;
}

// What the loop device `name` (its sysfs folder sysDir) holds, from what a user without the rights
// to read the device may still read and what needs no read at all: the mount table, the partitions
// the kernel found on it and udev's database. Unknown when none of them tells; the backing file's
// first sector may then (StartReadingBacking).
LoopContent LoopContentOf(const std::string& name, const std::filesystem::path& sysDir,
                          const std::string& systemRoot, const std::vector<Mount>& mounts) {
  namespace fs = std::filesystem;
  const std::string deviceNumber = ReadSmallFile(sysDir / "dev");
  std::vector<std::string> partitionNumbers;
  std::error_code ec;
  for (fs::directory_iterator it(sysDir, ec), end; !ec && it != end; it.increment(ec))
    if (StartsWith(it->path().filename().string(), name) &&
        fs::exists(it->path() / "partition", ec))
      partitionNumbers.push_back(ReadSmallFile(it->path() / "dev"));

  // A mounted partition of the loop means a partition table; a mount of the whole loop names
  // what it holds.
  const std::string node = "/dev/" + name;
  for (const Mount& m : mounts) {
    const bool partition =
        (StartsWith(m.source, node + "p") && AllDigits(m.source.substr(node.size() + 1))) ||
        std::find(partitionNumbers.begin(), partitionNumbers.end(), m.deviceNumber) !=
            partitionNumbers.end();
    if (partition) return LoopContent::Readable;
    if (m.source == node || (!deviceNumber.empty() && m.deviceNumber == deviceNumber)) {
      if (const LoopContent c = ContentOfType(m.type); c != LoopContent::Unknown) return c;
    }
  }

  // Partitions the kernel found mean a partition table, and udev looked at every block device
  // when it appeared: a record of it that names no partition table and no file system means udev
  // found neither there.
  if (!partitionNumbers.empty()) return LoopContent::Readable;
  if (!UdevProperty(systemRoot, deviceNumber, "ID_PART_TABLE_TYPE").empty())
    return LoopContent::Readable;
  if (const LoopContent c = ContentOfType(UdevProperty(systemRoot, deviceNumber, "ID_FS_TYPE"));
      c != LoopContent::Unknown)
    return c;
  return HasUdevRecord(systemRoot, deviceNumber) ? LoopContent::Other : LoopContent::Unknown;
}

// The first sector of a loop device's backing file at the loop's offset (sysDir: the loop's sysfs
// folder; backing: the file as sysfs names it), read on a thread of its own: another user's image
// on storage that stopped answering holds that thread, never the listing. Nothing to read when
// the file is not under the system root; sysfs marks a deleted file with " (deleted)", which then
// names nothing.
std::optional<BoundedWork<std::optional<std::string>>> StartReadingBacking(
    const std::filesystem::path& sysDir, const std::string& backing,
    const std::string& systemRoot) {
  const std::string offsetText = ReadSmallFile(sysDir / "loop" / "offset");
  uint64_t offset = 0;
  if (AllDigits(offsetText) && offsetText.size() <= 19) offset = std::stoull(offsetText);
  const std::string path = UnderRoot(systemRoot, backing);
  if (path.empty()) return std::nullopt;
  return BoundedWork<std::optional<std::string>>::Start(
      "first sector:" + path + ":" + std::to_string(offset), kBackingFileAnswerTime,
      [path, offset] { return ReadFileBytes(path, offset, 512); });
}

}  // namespace

std::vector<WholeDisk> FindWholeDisks(const std::string& sysBlockRoot,
                                      const std::string& systemRoot) {
  namespace fs = std::filesystem;
  std::vector<WholeDisk> machine;
  std::vector<std::pair<WholeDisk, LoopContent>> found;
  // Loop devices whose content is read from their backing files: all the reads are started
  // before any is waited for, so files that do not answer cost one wait between them.
  std::vector<std::pair<size_t, BoundedWork<std::optional<std::string>>>> reads;
  const std::vector<Mount> mounts = ReadMounts(systemRoot);
  std::error_code ec;
  for (fs::directory_iterator it(sysBlockRoot, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!IsListedDiskName(name)) continue;
    WholeDisk disk;
    const std::string sequence = ReadSmallFile(it->path() / "diskseq");
    if (AllDigits(sequence) && sequence.size() <= 19) disk.diskSequence = std::stoull(sequence);
    if (disk.diskSequence) {
      disk.medium = "diskseq " + sequence;
    } else if (const auto medium = ReadDiskMedium(sysBlockRoot, name)) {
      // Without a sequence number a disk is known by its serial number, a loop device by its
      // file; sysfs adds " (deleted)" to a file removed while attached, which is still that disk.
      std::string file = medium->backingFile;
      if (constexpr std::string_view kDeleted = " (deleted)";
          file.size() >= kDeleted.size() && file.ends_with(kDeleted))
        file.resize(file.size() - kDeleted.size());
      disk.medium = medium->serial + "\n" + file;
    }
    if (!StartsWith(name, "loop")) {
      disk.name = std::move(name);
      machine.push_back(std::move(disk));
      continue;
    }
    // A loop device without a backing file is an empty slot, not a disk.
    const std::string backing = ReadSmallFile(it->path() / "loop" / "backing_file");
    if (backing.empty()) continue;
    const LoopContent content = LoopContentOf(name, it->path(), systemRoot, mounts);
    if (content == LoopContent::Unknown)
      if (auto read = StartReadingBacking(it->path(), backing, systemRoot))
        reads.emplace_back(found.size(), std::move(*read));
    disk.name = std::move(name);
    found.emplace_back(std::move(disk), content);
  }
  for (const auto& [index, read] : reads)
    if (const auto first = read.Answer(); first && *first && !(*first)->empty())
      found[index].second = ContentOfFirstSector(**first);
  std::vector<WholeDisk> loops;
  for (auto& [loop, content] : found) {
    // A loop device that holds a squashfs image is a package the system mounted (snap), never a
    // disk the user attached.
    if (content == LoopContent::Squashfs) continue;
    loop.rank = content == LoopContent::Readable ? DiskRank::ReadableLoop : DiskRank::OtherLoop;
    loops.push_back(std::move(loop));
  }
  std::sort(machine.begin(), machine.end(),
            [](const WholeDisk& a, const WholeDisk& b) { return NaturalLess(a.name, b.name); });
  // Among loop devices of one rank the most recently attached comes first, so that the image
  // just attached takes a free slot before older ones. A kernel without disk sequence numbers
  // gives no attach order: its loop devices keep their number order, after those that have one.
  std::sort(loops.begin(), loops.end(), [](const WholeDisk& a, const WholeDisk& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.diskSequence.has_value() != b.diskSequence.has_value()) return a.diskSequence.has_value();
    if (a.diskSequence && *a.diskSequence != *b.diskSequence)
      return *a.diskSequence > *b.diskSequence;
    return NaturalLess(a.name, b.name);
  });
  for (WholeDisk& loop : loops) machine.push_back(std::move(loop));
  return machine;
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
    std::string source = UnescapeMountField(*(dash + 2));
    // A tmpfs, a package image or a network share is no volume to recover from, whatever its
    // source is called.
    if (!StartsWith(source, "/dev/") || !IsDiskFileSystemType(*(dash + 1))) continue;
    std::string mountPoint = UnescapeMountField(f[4]);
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
