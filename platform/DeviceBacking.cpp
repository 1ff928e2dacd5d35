#include "platform/DeviceBacking.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/DeviceNamespace.h"
#include "platform/MountTable.h"

namespace {

namespace fs = std::filesystem;

// Loop devices over files on loop devices end somewhere; a cycle or a silly stack does not.
constexpr int kMaxDepth = 24;

constexpr std::string_view kArrow = " \xE2\x86\x92 ";  // " → "

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > kToTheEnd - b ? kToTheEnd : a + b;
}

// A kernel name as sysfs and the mount table give it; never a path that leaves the folder.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

// The sysfs folder of block device name: the class link, or a whole disk's own folder.
fs::path BlockFolder(const std::string& name) {
  if (!IsPlainName(name)) return {};
  std::error_code error;
  for (const char* base : {"/sys/class/block/", "/sys/block/"}) {
    const std::string dir = SystemPath(base + name);
    if (!dir.empty() && fs::is_directory(dir, error)) return dir;
  }
  return {};
}

bool IsBlockName(const std::string& name) {
  return !BlockFolder(name).empty();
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

// osPath as the system root shows it ("/media/x" for <root>/media/x), resolved through links;
// nothing when it lies outside the root or cannot be resolved.
std::optional<std::string> InRoot(const std::string& osPath) {
  const std::string root = SystemRoot();
  std::error_code error;
  if (root.empty() || osPath.empty()) return std::nullopt;
  const fs::path canonical = fs::canonical(osPath, error);
  if (error) return std::nullopt;
  if (root == "/") return canonical.string();
  const fs::path rootCanonical = fs::canonical(root, error);
  if (error) return std::nullopt;
  const std::string path = canonical.string(), base = rootCanonical.string();
  if (path == base) return std::string("/");
  if (path.starts_with(base + "/")) return path.substr(base.size());
  return std::nullopt;
}

// A path the system gives (a loop device's file, a mount point, an overlay's folder) as the
// system root shows it: under a made-up root the kernel names the root's own files by their real
// place, inside the root's folder, which is taken back to the root's view.
std::string AsRootPath(const std::string& path) {
  const std::string root = SystemRoot();
  if (root.empty() || root == "/" || path.empty()) return path;
  std::error_code error;
  const std::string base = fs::canonical(root, error).string();
  if (error) return path;
  if (path == base) return "/";
  if (path.starts_with(base + "/")) return path.substr(base.size());
  return path;
}

// Where to look at a path the system gives; empty when it is no absolute path.
std::string LocalPath(const std::string& path) {
  return path.starts_with('/') ? SystemPath(AsRootPath(path)) : std::string();
}

bool UnderMountPoint(std::string_view path, std::string_view mountPoint) {
  return mountPoint == "/" || path == mountPoint ||
         (path.starts_with(mountPoint) && path.size() > mountPoint.size() &&
          path[mountPoint.size()] == '/');
}

// The mount whose point covers path, the latest of the longest: the one a path there reaches.
const MountEntry* CoveringMount(const std::vector<MountEntry>& table, const std::string& path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& e : table)
    if (UnderMountPoint(path, e.mountPoint) &&
        (!best || e.mountPoint.size() >= best->mountPoint.size()))
      best = &e;
  return best;
}

bool IsMemoryType(std::string_view type) {
  return type == "tmpfs" || type == "ramfs" || type == "devtmpfs";
}

bool IsFuseType(std::string_view type) {
  return type == "fuse" || type == "fuseblk" || type.starts_with("fuse.") ||
         type.starts_with("fuseblk.");
}

// Block devices whose bytes a program serves from wherever it likes.
bool IsServedBlockDevice(std::string_view name) {
  for (std::string_view prefix : {"nbd", "ublkb", "rbd", "drbd"})
    if (name.starts_with(prefix)) return true;
  return false;
}

std::vector<std::string> Arguments(const fs::path& cmdline) {
  std::ifstream in(cmdline, std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

std::string Normal(const std::string& path) {
  std::string text = fs::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether a FUSE driver's arguments name mount point (as the system root shows it), in whatever
// form: the point itself or its real place, or a path relative to the driver's folder (cwd, as the
// root shows it) or, once the driver has left that folder, one that ends the point.
bool ArgumentsNameMountPoint(const std::vector<std::string>& args, const std::string& mountPoint,
                             const std::string& cwd) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].empty() || args[i].front() == '-') continue;
    const std::string arg = Normal(args[i]);
    if (arg.front() == '/') {
      if (AsRootPath(arg) == mountPoint) return true;
      continue;
    }
    if (!cwd.empty() && Normal(cwd + "/" + arg) == mountPoint) return true;
    if (arg != "." && arg != ".." && !arg.starts_with("../") && mountPoint.ends_with("/" + arg))
      return true;
  }
  return false;
}

// The kernel's number of a FUSE connection as /dev/fuse's fdinfo shows it.
std::optional<uint64_t> FuseConnection(const fs::path& fdinfo) {
  std::ifstream in(fdinfo);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("fuse_connection:")) continue;
    std::istringstream value(line.substr(16));
    uint64_t number = 0;
    if (value >> number) return number;
  }
  return std::nullopt;
}

class Tracer {
 public:
  explicit Tracer(TraceFor purpose) : m_Purpose(purpose) {
    m_Table = ParseMountTable(ReadSystemMountInfo());
    for (MountEntry& entry : m_Table) entry.mountPoint = AsRootPath(entry.mountPoint);
  }

  StorageTrace Take() { return std::move(m_Out); }

  // The bytes of block device name, offset and length bytes into it.
  void Block(const std::string& name, uint64_t offset, uint64_t length, const std::string& via,
             bool space, int depth) {
    const std::string here = Step(via, "/dev/" + name);
    const fs::path dir = BlockFolder(name);
    if (dir.empty()) return Unknown(space, here + ": no such block device is known");
    if (depth > kMaxDepth) return Unknown(space, here + ": too many devices stacked");
    const Visit visit(*this, "block:" + name);
    if (!visit.first) return Unknown(space, here + ": it leads back to itself");
    std::error_code error;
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
      if (start && *start <= kToTheEnd / 512 && IsBlockName(disk))
        return Block(disk, SaturatingAdd(*start * 512, offset), length, here, space, depth + 1);
      return Unknown(space, here + ": the disk of this partition cannot be found");
    }
    const std::string backing = FirstLine(dir / "loop" / "backing_file");
    if (!backing.empty()) {
      const uint64_t loopOffset = ReadNumber(dir / "loop" / "offset").value_or(0);
      // The device's size already stops at the size limit; the limit still bounds a size sysfs
      // did not give.
      if (const uint64_t limit = ReadNumber(dir / "loop" / "sizelimit").value_or(0); limit != 0)
        length = offset >= limit ? 0 : std::min(length, limit - offset);
      if (length == 0) return;
      const std::string path = LocalPath(backing);
      struct stat st {};
      if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return Unknown(space, here + ": the file behind it, " + backing + ", cannot be found");
      return Path(path, st, SaturatingAdd(loopOffset, offset), length, Step(here, backing), space,
                  depth + 1);
    }
    // sysfs does not show a map's table: each device under it counts whole.
    bool under = false;
    for (const fs::directory_entry& slave : fs::directory_iterator(dir / "slaves", error)) {
      const std::string slaveName = slave.path().filename().string();
      under = true;
      Block(slaveName, 0, kToTheEnd, here, space, depth + 1);
    }
    if (under) return;
    if (IsServedBlockDevice(name))
      return Unknown(space, here + ": a program serves its bytes from where it likes");
    Add(space, {"disk:" + name, offset, length, here});
  }

  // Whatever osPath is (st its stat): a block device by its name, a plain file as a store of its
  // own on the file system that holds it.
  void Path(const std::string& osPath, const struct stat& st, uint64_t offset, uint64_t length,
            const std::string& via, bool space, int depth) {
    if (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)) {
      if (auto name = NameOfNode(osPath)) return Block(*name, offset, length, via, space, depth);
    }
    if (S_ISBLK(st.st_mode)) return Unknown(space, via + ": no such block device is known");
    if (!S_ISREG(st.st_mode)) return Unknown(space, via + ": neither a disk nor a plain file");
    Add(space, {"file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), offset,
                length, via});
    // Where the file's bytes lie, and where writing into it may take space.
    FileSystem(st.st_dev, osPath, via, true, depth + 1);
  }

  // Where files of the file system of device number `device` lie; hint is a path on it.
  void FileSystem(dev_t device, const std::string& hint, const std::string& via, bool space,
                  int depth) {
    if (depth > kMaxDepth) return Unknown(space, via + ": too many file systems stacked");
    const std::string root = SystemRoot();
    const MountEntry* entry = nullptr;
    if (root == "/") {
      for (const MountEntry& e : m_Table)
        if (e.number == NumberKey(device)) entry = &e;
      // A file system that stands under another's number (a btrfs subvolume) is found by its
      // path, when the path there is this very one.
      if (!entry) {
        const std::optional<std::string> path = InRoot(hint);
        struct stat st {};
        if (path && ::stat(path->c_str(), &st) == 0 && st.st_dev == device)
          entry = CoveringMount(m_Table, *path);
      }
    } else {
      const auto path = InRoot(hint);
      if (!path) {
        Add(space, {"fs:" + std::to_string(device), 0, kToTheEnd, via});
        return;
      }
      entry = CoveringMount(m_Table, *path);
    }
    if (!entry) return Unknown(space, via + ": no mount of its file system is listed");
    const std::string here = Step(via, entry->mountPoint + " (" + entry->type + ")");
    const Visit visit(*this, "mount:" + entry->number + ":" + entry->mountPoint);
    if (!visit.first) return Unknown(space, here + ": it leads back to itself");
    if (entry->type == "overlay") return Overlay(*entry, here, space, depth);
    if (IsFuseType(entry->type)) return Fuse(*entry, here, space, depth);
    if (IsMemoryType(entry->type)) return Memory(*entry, here, space, depth);
    if (auto name = DeviceOf(*entry)) return Block(*name, 0, kToTheEnd, here, space, depth + 1);
    if (entry->source.starts_with("/dev/"))
      return Unknown(space, here + ": its device " + entry->source + " cannot be found");
    Unknown(space, here + ": where such a file system keeps its files cannot be told");
  }

  // Where files written into folder land, folder being an existing one.
  void Folder(const std::string& folder, const std::string& via, bool space, int depth) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return Unknown(space, via + ": it cannot be found");
    FileSystem(st.st_dev, folder, via, space, depth);
  }

 private:
  // Marks a key as being followed while it lives; first is false when it already was.
  struct Visit {
    Visit(Tracer& t, std::string k) : tracer(t), key(std::move(k)) {
      first = tracer.m_Visiting.insert(key).second;
    }
    ~Visit() {
      if (first) tracer.m_Visiting.erase(key);
    }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    Tracer& tracer;
    std::string key;
    bool first = false;
  };

  static std::string Step(const std::string& via, const std::string& what) {
    if (via.empty()) return what;
    if (via.ends_with(what)) return via;
    return via + std::string(kArrow) + what;
  }

  void Add(bool space, BackingRange range) {
    std::vector<BackingRange>& to = space ? m_Out.space : m_Out.bytes;
    if (std::find(to.begin(), to.end(), range) == to.end()) to.push_back(std::move(range));
  }

  void Unknown(bool space, const std::string& why) {
    std::string& to = space ? m_Out.spaceUnknown : m_Out.unknown;
    if (to.empty()) to = why;
  }

  // The block device a mount's file system lies on: by its number where sysfs knows it, else by
  // the device the table names.
  std::optional<std::string> DeviceOf(const MountEntry& entry) const {
    unsigned maj = 0, min = 0;
    char colon = 0;
    std::istringstream number(entry.number);
    if (number >> maj >> colon >> min && colon == ':' && maj != 0)
      if (auto name = NameOfNumber(makedev(maj, min))) return name;
    if (!entry.source.starts_with("/dev/")) return std::nullopt;
    if (auto name = NameOfNode(SystemPath(entry.source))) return name;
    // A made-up root may list a device without a node for it.
    const std::string last = entry.source.substr(entry.source.find_last_of('/') + 1);
    if (IsBlockName(last)) return last;
    return std::nullopt;
  }

  void Overlay(const MountEntry& entry, const std::string& via, bool space, int depth) {
    std::vector<std::pair<std::string, std::string>> folders;  // what, path
    const auto add = [&](const char* what, const char* option) {
      for (const std::string& path : MountOptionValues(entry.superOptions, option))
        folders.emplace_back(what, path);
    };
    add("upper folder", "upperdir");
    add("work folder", "workdir");
    // Writes go only to the upper folder (and its work folder): the lower ones are read. An overlay
    // without an upper folder writes nowhere; its files are still read from the lower ones.
    if (m_Purpose == TraceFor::Reading || folders.empty()) add("lower folder", "lowerdir");
    if (folders.empty()) return Unknown(space, via + ": its folders are not listed");
    for (const auto& [what, path] : folders) {
      const std::string here = Step(via, std::string(what) + " " + path);
      const std::string local = LocalPath(path);
      if (local.empty()) {
        Unknown(space, here + ": it cannot be found");
        continue;
      }
      Folder(local, here, space, depth + 1);
    }
  }

  void Memory(const MountEntry& entry, const std::string& via, bool space, int depth) {
    Add(space, {"memory:" + entry.number, 0, kToTheEnd, via});
    // What memory cannot hold goes to the swap areas.
    std::ifstream swaps(SystemPath("/proc/swaps"));
    std::string line;
    std::getline(swaps, line);  // the heading
    while (std::getline(swaps, line)) {
      std::istringstream fields(line);
      std::string name;
      if (!(fields >> name)) continue;
      const std::string path = UnescapeMountField(name);
      const std::string here = Step(via, "swap " + path);
      const std::string local = LocalPath(path);
      struct stat st {};
      if (local.empty() || ::stat(local.c_str(), &st) != 0) {
        Unknown(space, here + ": it cannot be found");
        continue;
      }
      Path(local, st, 0, kToTheEnd, here, space, depth + 1);
    }
  }

  // A FUSE file system: what its driver has open (the device, file or folder it serves from,
  // whatever form its arguments took), and for fuseblk the kernel's device too.
  void Fuse(const MountEntry& entry, const std::string& via, bool space, int depth) {
    bool served = false;
    bool connected = false;  // the driver has a socket open: it may serve files from elsewhere
    const bool blockDevice = entry.type.starts_with("fuseblk");
    if (blockDevice) {
      if (auto name = DeviceOf(entry)) {
        Block(*name, 0, kToTheEnd, via, space, depth + 1);
        served = true;
      }
    }
    for (const std::string& pid : FuseDrivers(entry)) {
      const fs::path fdDir = fs::path(SystemPath("/proc")) / pid / "fd";
      std::error_code error;
      for (const fs::directory_entry& fd : fs::directory_iterator(fdDir, error)) {
        std::error_code linkError;
        const std::string link = fs::read_symlink(fd.path(), linkError).string();
        if (link == "/dev/fuse") continue;
        struct stat st {};
        if (::stat(fd.path().c_str(), &st) != 0) continue;
        if (S_ISSOCK(st.st_mode)) connected = true;
        // Character devices (its terminal, /dev/null) and pipes hold no files.
        if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        std::error_code pathError;
        // The file as its path names it, so that a made-up root's link is followed to the file.
        const fs::path target = fs::canonical(fd.path(), pathError);
        const std::string path = pathError ? fd.path().string() : target.string();
        const std::string here = Step(via, linkError ? path : link);
        served = true;
        if (S_ISDIR(st.st_mode))
          FileSystem(st.st_dev, path, here, space, depth + 1);
        else
          Path(path, st, 0, kToTheEnd, here, space, depth + 1);
      }
    }
    if (!served) Unknown(space, via + ": what its driver serves the files from cannot be found");
    // A driver of a network file system serves from its connections, whatever it has open here.
    else if (connected && !blockDevice)
      Unknown(space, via + ": its driver has connections open that it may serve the files from");
  }

  // The processes that serve FUSE mount entry: those whose /dev/fuse the kernel shows as its
  // connection; where the kernel shows no connection, those whose arguments name one of its mount
  // points (a bind mount has another).
  std::vector<std::string> FuseDrivers(const MountEntry& entry) const {
    unsigned maj = 0, min = 0;
    char colon = 0;
    std::istringstream number(entry.number);
    if (!(number >> maj >> colon >> min) || colon != ':') return {};
    std::vector<std::string> points;
    for (const MountEntry& e : m_Table)
      if (e.number == entry.number) points.push_back(e.mountPoint);
    std::vector<std::string> tied, named;
    bool kernelTies = false;
    const std::string proc = SystemPath("/proc");
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator(proc, error)) {
      const std::string pid = process.path().filename().string();
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      bool fuse = false, tiedHere = false;
      std::error_code fdError;
      for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) != "/dev/fuse") continue;
        fuse = true;
        const auto connection = FuseConnection(process.path() / "fdinfo" / fd.path().filename());
        if (!connection) continue;
        kernelTies = true;
        const uint64_t kernelNumber = (uint64_t{maj} << 20) | min;
        if (*connection == kernelNumber || (maj == 0 && *connection == min)) tiedHere = true;
      }
      if (tiedHere) tied.push_back(pid);
      if (!fuse || tiedHere) continue;
      const std::vector<std::string> args = Arguments(process.path() / "cmdline");
      std::error_code cwdError;
      const fs::path cwd = fs::read_symlink(process.path() / "cwd", cwdError);
      const std::string folder = cwdError ? std::string() : AsRootPath(cwd.string());
      for (const std::string& point : points)
        if (ArgumentsNameMountPoint(args, point, folder)) {
          named.push_back(pid);
          break;
        }
    }
    if (kernelTies) return tied;
    return named;
  }

  TraceFor m_Purpose;
  std::vector<MountEntry> m_Table;
  std::set<std::string> m_Visiting;
  StorageTrace m_Out;
};

}  // namespace

StorageTrace TraceBlockDevice(const std::string& name, TraceFor purpose) {
  Tracer tracer(purpose);
  tracer.Block(name, 0, kToTheEnd, std::string(), false, 0);
  return tracer.Take();
}

StorageTrace TracePath(const std::string& osPath, TraceFor purpose) {
  Tracer tracer(purpose);
  struct stat st {};
  if (osPath.empty() || ::stat(osPath.c_str(), &st) != 0) {
    StorageTrace trace;
    trace.unknown = osPath + ": it cannot be found";
    return trace;
  }
  tracer.Path(osPath, st, 0, kToTheEnd, osPath, false, 0);
  return tracer.Take();
}

StorageTrace TraceFolder(const std::string& folder) {
  // A folder not made yet will lie where its nearest existing parent does.
  std::string probe = folder;
  struct stat st {};
  while (::stat(probe.c_str(), &st) != 0) {
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || probe == "/") {
      StorageTrace trace;
      trace.unknown = folder + ": no part of it can be found";
      return trace;
    }
    probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
  }
  Tracer tracer(TraceFor::Writing);
  tracer.FileSystem(st.st_dev, probe, folder, false, 0);
  return tracer.Take();
}

const BackingRange* FirstOverlap(const std::vector<BackingRange>& a,
                                 const std::vector<BackingRange>& b) {
  for (const BackingRange& x : a)
    for (const BackingRange& y : b)
      if (x.store == y.store && x.length != 0 && y.length != 0 &&
          x.offset < SaturatingAdd(y.offset, y.length) &&
          y.offset < SaturatingAdd(x.offset, x.length))
        return &x;
  return nullptr;
}

bool BlockDeviceReadOnly(const std::string& osPath) {
  const std::optional<std::string> name = NameOfNode(osPath);
  return name && FirstLine(BlockFolder(*name) / "ro") == "1";
}
