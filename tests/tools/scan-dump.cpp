// Test driver: runs one scan headlessly on an image file and prints what it found.
//
//   scan-dump --image FILE --fs NTFS|FAT12|FAT16|FAT32 --mode deleted|formatted|partition
//             [--start S] [--end E] [--bps N] [--save-log LOG] [--choose N [--save-results-log
//             LOG]]
//             [--extract DIR [--only-deleted] [--only-name NAME]]
//             [--save DIR [--check FOLDER] [--deleted-filter N]]
//             [--bad-sectors S[,S...]] [--counts-only]
//   scan-dump --vdisk FILE --fs ... (the options of --image but --bps)
//   scan-dump --load-log LOG [--image FILE] [--extract DIR [--only-deleted] [--only-name NAME]]
//
// --save-log writes the scan's scan log (as the results page saves it) after the scan;
// --load-log restores the lists from a scan log instead of scanning and prints them the same way;
// with --image the image stands in for the disk the log names, as the disk chosen before Load Log.
// The image stands in for "\\.\PhysicalDrive0"; the source globals are set as the source page
// sets them for a volume at sectors S (its first) to E (one past its last; the whole file when
// omitted). Questions are answered No, bad sectors are skipped, notices go to stderr as
// "notice: TEXT".
// --vdisk reads a virtual-disk file instead, chosen as the virtual-path dialog chooses it (a name
// ending in ".vmdk" is taken as VMDK); the whole disk is the source, in 512-byte sectors. A
// refused file prints the dialog's message on stderr and exits 1. Output, sorted:
//   kind<TAB>deleted<TAB>size<TAB>id<TAB>path      (kind D or F, deleted y or n)
//   folders N files M
// --counts-only prints the last line alone: a benchmark times the scan, not the listing.
// Paths run from the root with "/" separators; folders under "Lost" print as Lost/...; a record
// whose parent chain does not reach the root prints "?<id>/" where the chain broke. Only the
// folders of the chosen file system print, as the results page shows them.
// --save DIR copies every found file as the results page's Save does: the results tree filled
// from the folder list, every folder taken, and the copy walk over that snapshot under the
// default saving settings; it prints the copy page's end notice (with the files not fully copied
// named) and exits 5 unless the copy was complete; then every file the end notice names (not only
// the first few it shows) prints on stdout, one a line, under its group's heading:
//   named<TAB>heading<TAB>path      (path relative to DIR, "/" separators, the name created)
// and a file saved under another name with the name its record holds as a fourth column:
//   named<TAB>Saved under another name<TAB>path<TAB>name
// --check ticks only that folder of the results tree (a path as the listing prints it) instead of
// every file, and --deleted-filter sets the saving settings' deleted filter first (0 include,
// 1 exclude, 2 deleted files only). A scan that ends by telling the user it cannot go on (a notice
// and no results, as the analysis page then ends) saves nothing and exits 1.
// When the scan could not read everything, the results page's line saying so goes to stderr as
// "unread: TEXT" before anything is saved, and its sentence on a layout nothing confirms as
// "unconfirmed: TEXT".
// --bad-sectors makes those sectors of the image (numbered from the image's start) fail every
// read, as a failing disk's do; each failing read is answered Skip.
// --extract DIR writes every found file (only the deleted ones with --only-deleted, only those
// named NAME with --only-name) through the program's extraction to DIR/<path>; a file not written
// whole is named on stderr (a copy error is answered Skip and shown as "copy error: skip") and the
// exit code is 4.
//
// --mode partition runs the range search (first pass) and prints one line per found file system,
//   fs<TAB>N<TAB>name<TAB>start<TAB>end      (end one past the file system's last sector)
// and with --choose N it runs the second pass for file system N instead (taking its geometry, as
// the found-file-systems page does), prints its tree and extracts it with --extract.
// --save-log then saves the log between the passes, as the found-file-systems page does, and
// --load-log of that log prints the same lines; --save-results-log saves the log after the second
// pass, as the results page does.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/records/ChangedFolderIds.h"
#include "engine/records/RecordBuilders.h"
#include "engine/records/ResultLists.h"
#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogHeader.h"
#include "engine/scanlog/ScanLogReader.h"
#include "engine/scanlog/ScanLogWriter.h"
#include "engine/scans/FoundFileSystemChoice.h"
#include "engine/scans/ScanEvidence.h"
#include "engine/scans/ScanSelect.h"
#include "engine/worker/ScanJob.h"
#include "pages/results/ResultsPage.h"
#include "platform/DeviceNamespace.h"
#include "platform/FakeDevices.h"
#include "platform/TextCodec.h"
#include "results/RowSelection.h"
#include "saving/ProgramState.h"
#include "saving/copywalk/SaveData.h"
#include "saving/extract/CopyCounters.h"
#include "saving/settings/SavingSettings.h"
#include "saving/settings/SettingsAdmission.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "tests/tools/ExtractFound.h"
#include "vdiskprobe/VirtualDiskProbe.h"
#include "widgets/FolderTreeModel.h"

namespace {

struct Options {
  std::string image;
  std::string vdisk;
  std::string fs;
  std::string mode = "deleted";
  int64_t start = 0;
  int64_t end = -1;
  int32_t bps = 512;
  std::string saveLog;
  std::string loadLog;
  std::string saveResultsLog;  // partition mode: the log saved after the second pass
  std::string extractDir;
  std::string saveDir;
  bool onlyDeleted = false;
  std::string onlyName;
  int32_t deletedFilter = 0;
  std::string checkedFolder;  // --save: the folder ticked; all files when empty
  int32_t choose = 0;         // partition mode: the file system of the second pass, 0 none
  std::set<uint64_t> badSectors;
  bool countsOnly = false;  // only the "folders N files M" line of the listing
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(
      stderr,
      "scan-dump: %s\nusage: scan-dump --image FILE --fs NTFS|FAT12|FAT16|FAT32 "
      "--mode deleted|formatted|partition [--start S] [--end E] [--bps N] [--save-log LOG]\n"
      "       [--extract DIR [--only-deleted] [--only-name NAME]]\n"
      "       [--save DIR [--check FOLDER] [--deleted-filter N]] [--bad-sectors S[,S...]]\n"
      "       [--counts-only]\n"
      "       scan-dump --load-log LOG [--image FILE] [--extract DIR [--only-deleted] "
      "[--only-name NAME]]\n",
      why);
  std::exit(2);
}

// "S[,S...]" as sector numbers.
std::set<uint64_t> SectorList(const std::string& text) {
  std::set<uint64_t> sectors;
  const char* at = text.c_str();
  for (;;) {
    char* end = nullptr;
    sectors.insert(std::strtoull(at, &end, 10));
    if (end == at || (*end != ',' && *end != '\0')) Usage("--bad-sectors takes S[,S...]");
    if (*end == '\0') return sectors;
    at = end + 1;
  }
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--image")
      o.image = value();
    else if (a == "--vdisk")
      o.vdisk = value();
    else if (a == "--fs")
      o.fs = value();
    else if (a == "--mode")
      o.mode = value();
    else if (a == "--start")
      o.start = std::strtoll(value().c_str(), nullptr, 10);
    else if (a == "--end")
      o.end = std::strtoll(value().c_str(), nullptr, 10);
    else if (a == "--extract")
      o.extractDir = value();
    else if (a == "--save")
      o.saveDir = value();
    else if (a == "--only-deleted")
      o.onlyDeleted = true;
    else if (a == "--only-name")
      o.onlyName = value();
    else if (a == "--bps")
      o.bps = static_cast<int32_t>(std::strtol(value().c_str(), nullptr, 10));
    else if (a == "--save-log")
      o.saveLog = value();
    else if (a == "--load-log")
      o.loadLog = value();
    else if (a == "--save-results-log")
      o.saveResultsLog = value();
    else if (a == "--choose")
      o.choose = static_cast<int32_t>(std::strtol(value().c_str(), nullptr, 10));
    else if (a == "--bad-sectors")
      o.badSectors = SectorList(value());
    else if (a == "--check")
      o.checkedFolder = value();
    else if (a == "--deleted-filter")
      o.deletedFilter = static_cast<int32_t>(std::strtol(value().c_str(), nullptr, 10));
    else if (a == "--counts-only")
      o.countsOnly = true;
    else
      Usage(("unknown option " + a).c_str());
  }
  if (!o.loadLog.empty()) return o;
  if (o.image.empty() == o.vdisk.empty() || o.fs.empty())
    Usage("--fs and one of --image and --vdisk are required");
  if (!o.vdisk.empty() && o.bps != 512) Usage("a virtual disk has 512-byte sectors");
  if (o.mode != "deleted" && o.mode != "formatted" && o.mode != "partition")
    Usage("--mode must be deleted, formatted or partition");
  if (o.bps < 512 || (o.bps & (o.bps - 1)) != 0) Usage("--bps must be a power of two >= 512");
  if (o.choose < 0 || (o.choose && o.mode != "partition"))
    Usage("--choose N needs --mode partition");
  if (!o.saveResultsLog.empty() && o.choose == 0) Usage("--save-results-log needs --choose N");
  if (!o.badSectors.empty() && o.image.empty()) Usage("--bad-sectors needs --image");
  return o;
}

// The image as "\\.\PhysicalDrive0", through a device that fails the chosen sectors when asked.
void MapImage(const Options& o) {
  if (o.badSectors.empty()) {
    MapDeviceToFile("\\\\.\\PhysicalDrive0", o.image);
    return;
  }
  auto plan = std::make_shared<FaultPlan>();
  plan->sectorSize = static_cast<uint32_t>(o.bps);
  plan->badSectors = o.badSectors;
  MapDeviceToFactory("\\\\.\\PhysicalDrive0",
                     [image = o.image, plan](DeviceAccess access) -> std::unique_ptr<RawDevice> {
                       auto file = OpenFileDevice(image, access);
                       if (!file) return nullptr;
                       return std::make_unique<FaultyDevice>(std::move(file), plan);
                     });
}

std::string NameOf(const auto& record) {
  if (record.ansiName.IsSet())
    return Utf16ToUtf8(FatShortNameToUtf16(std::string(record.ansiName.View())));
  return Utf16ToUtf8(record.wideName.View());
}

// Builds "a/b/c" for a record with parent parentId on partition; rootId ends the walk.
class PathMaker {
 public:
  explicit PathMaker(uint32_t rootId) : m_RootId(rootId) {}

  // Paths are remembered per folder: a large volume has many files per folder.
  const std::string& FolderPathOf(uint32_t parentId, int16_t partition) {
    const uint64_t key = (uint64_t{parentId} << 16) | static_cast<uint16_t>(partition);
    auto it = m_Cache.find(key);
    if (it == m_Cache.end()) it = m_Cache.emplace(key, MakePath(parentId, partition)).first;
    return it->second;
  }

 private:
  std::string MakePath(uint32_t parentId, int16_t partition) const {
    std::vector<std::string> parts;
    uint32_t id = parentId;
    // Bounded: a cycle in damaged data ends after as many steps as there are folders.
    for (uint32_t steps = 0; id != m_RootId; ++steps) {
      const FolderRecord* f = FindFolderRecord(id, partition);
      if (!f || steps > g_ScanState.folderCount.load() + 1) {
        parts.push_back("?" + std::to_string(id));
        break;
      }
      parts.push_back(NameOf(*f));
      if (f->id == kLostFolderId) break;
      id = f->parentId;
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it + "/";
    return path;
  }

  uint32_t m_RootId;
  std::unordered_map<uint64_t, std::string> m_Cache;
};

class PrintingObserver : public ScanObserver {};

// Prints the folder and file lists, sorted, and their counts.
void PrintLists(FileSystemKind fs) {
  const uint32_t rootId = fs == FileSystemKind::Ntfs ? kNtfsRootId : 0;
  PathMaker paths(rootId);
  // Every line goes into one buffer; the sort orders (offset, length) pairs into it, so a listing
  // of many files costs no allocation per line.
  std::string text;
  struct Keyed {
    uint64_t a, b;
    size_t at, size;
  };
  std::vector<Keyed> order;
  order.reserve(g_ScanState.folderCount.load() + g_ScanState.fileCount.load());
  auto line = [&](char kind, uint8_t deleted, uint64_t size, uint32_t id, const std::string& folder,
                  const std::string& name) {
    auto number = [&](uint64_t v) {
      char digits[24];
      text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    const size_t at = text.size();
    text.push_back(kind);
    text.push_back('\t');
    text.push_back(static_cast<char>(deleted));
    text.push_back('\t');
    number(size);
    text.push_back('\t');
    number(id);
    text.push_back('\t');
    text.append(folder).append(name);
    order.push_back({0, 0, at, text.size() - at});
  };
  uint32_t folders = 0, files = 0;
  const int32_t chosen = g_ScanState.chosenFileSystem.load();
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
    if (chosen != 0 && f->partition != chosen) continue;
    ++folders;
    static const std::string kNone;
    const std::string& folder =
        f->id == kLostFolderId ? kNone : paths.FolderPathOf(f->parentId, f->partition);
    line('D', f->deleted, 0, f->id, folder, NameOf(*f));
  }
  for (const FileRecord* r = g_ScanState.fileList.head; r; r = r->next, ++files) {
    // Files carry no partition of their own; they belong to the chosen file system.
    int16_t partition = static_cast<int16_t>(g_ScanState.chosenFileSystem.load());
    line('F', r->deleted, r->size, r->id, paths.FolderPathOf(r->parentId, partition), NameOf(*r));
  }
  // Byte order, as sort would give; the first sixteen bytes compared as two numbers first spare
  // most of the short string compares of a large listing.
  for (Keyed& k : order) {
    uint64_t key[2] = {0, 0};
    for (size_t i = 0; i < 16; ++i)
      key[i / 8] = (key[i / 8] << 8) | (i < k.size ? uint8_t(text[k.at + i]) : 0);
    k.a = key[0];
    k.b = key[1];
  }
  const std::string_view all = text;
  std::sort(order.begin(), order.end(), [all](const Keyed& x, const Keyed& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    return all.substr(x.at, x.size) < all.substr(y.at, y.size);
  });
  std::string out;
  out.reserve(text.size() + order.size());
  for (const Keyed& k : order) out.append(all.substr(k.at, k.size)).push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::printf("folders %u files %u\n", folders, files);
}

// The last line of PrintLists alone: the folders counted as it counts them, the files as the scan
// counted them when it kept them (a benchmark times the scan, not a walk of the list it made).
void PrintCounts() {
  uint32_t folders = 0;
  const int32_t chosen = g_ScanState.chosenFileSystem.load();
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
    if (chosen == 0 || f->partition == chosen) ++folders;
  std::printf("folders %u files %u\n", folders, g_ScanState.fileCount.load());
}

void PrintFound(const Options& o) {
  if (o.countsOnly)
    PrintCounts();
  else
    PrintLists(g_FileSystemName);
}

// The scan log parts: save after a scan as the results page does (style 0), or restore the lists
// from a log as Load Log and the scan thread's record reader do.
int SaveLogAfterScan(const std::string& path) {
  return SaveScanLog(path, ScanLogStyle::Results, CurrentSourceChoice()) ? 0 : 1;
}

// The folder node at path ("a/b", names as the tree shows them) below the tree's root.
TreeItem FolderItem(const FolderTreeModel& model, const std::string& path) {
  TreeItem item = model.RootItem();
  for (size_t at = 0; at <= path.size() && item != kNoItem;) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, end - at);
    TreeItem c = model.FirstChild(item);
    while (c != kNoItem && model.Text(c) != name) c = model.NextSibling(c);
    item = c;
    at = end + 1;
  }
  return item;
}

int SaveEveryFile(const std::string& dir, const std::string& checkedFolder) {
  FolderTreeModel model;
  model.InitRoots(TreeMode::Results, g_ScanState.recoveryMode, std::string());
  uint32_t rootId = 0;
  if (!FolderTreeModel::RootFolderId(rootId)) return 1;
  model.BuildFolderTree(model.RootItem(), rootId);
  // Every file, or only those of the folder ticked in the tree (with its subfolders), as the
  // results page marks them.
  if (!checkedFolder.empty()) {
    const TreeItem item = FolderItem(model, checkedFolder);
    if (item == kNoItem) {
      std::fprintf(stderr, "scan-dump: no folder %s in the results tree\n", checkedFolder.c_str());
      return 1;
    }
    model.ToggleCheck(item);
    const std::atomic<bool> cancel{false};
    MarkFilesOfFolders(TakeChangedFolderIds(), true, cancel);
  }
  const FolderWalk walk = model.TakeFolderWalk(checkedFolder.empty() ? 1 : 0);
  SizeTotals totals = SizeWalk(
      walk, [](const FileRecord& f) { return AdmittedBySettings(f, g_ScanState.fileSystem); });
  g_CopiedBytes = 0;
  g_CopiedFileCount = 0;
  SaveDataRequest request;
  request.walk = &walk;
  request.targetPath = dir;
  request.fileSystem = g_ScanState.fileSystem;
  request.recordsAtLocator = g_FormattedMode.load() != 0 || g_PartitionMode.load() != 0;
  CopyObserver observer;
  const SaveDataOutcome outcome = SaveDataThread(request, observer);
  const std::string_view end = SaveEndText(g_CopiedBytes.load(), totals.byteTotal, outcome);
  const std::string message = WithIncompleteFiles(end, outcome);
  std::fprintf(stderr, "saved %d files, %llu bytes: %s\n", totals.fileCount,
               static_cast<unsigned long long>(g_CopiedBytes.load()), message.c_str());
  std::fflush(stderr);
  // Every file the end text names, not only the first of each group it shows.
  const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
  for (const CutReason why : kCutReasons) {
    const std::string_view heading = CutReasonHeading(why);
    for (std::string_view path : outcome.Named(why).paths) {
      if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
      std::printf("named\t%.*s\t%.*s\n", static_cast<int>(heading.size()), heading.data(),
                  static_cast<int>(path.size()), path.data());
    }
  }
  for (const RenamedFile& f : outcome.renamed) {
    std::string_view path = f.path;
    if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
    std::printf("named\t%s\t%.*s\t%s\n", std::string(kSavedUnderAnotherName).c_str(),
                static_cast<int>(path.size()), path.data(), f.originalName.c_str());
  }
  return end == kSavingCompleted ? 0 : 5;
}

// What follows a scan that made the final lists: they are printed, saved as the results page saves
// them and extracted, as asked.
int AfterResults(const Options& o, ScanEnd end) {
  if (!o.saveResultsLog.empty() && SaveLogAfterScan(o.saveResultsLog) != 0) return 1;
  PrintFound(o);
  // A scan that told the user it could not go on leaves no results page to save from.
  if (end == ScanEnd::Failed || end == ScanEnd::Cancelled || end == ScanEnd::Discard) return 1;
  if (const std::string unread = ScanUnreadLine(g_ScanState.unread); !unread.empty())
    std::fprintf(stderr, "unread: %s\n", unread.c_str());
  if (g_ScanState.fatLayoutUnconfirmed)
    std::fprintf(stderr, "unconfirmed: %s\n", std::string(kFatLayoutUnconfirmedText).c_str());
  if (!o.extractDir.empty() &&
      extract_found::Extract(o.extractDir, FileSystemKindText(g_FileSystemName), o.onlyDeleted,
                             o.onlyName) != 0)
    return 4;
  g_DeletedFilter = o.deletedFilter;
  if (!o.saveDir.empty()) return SaveEveryFile(o.saveDir, o.checkedFolder);
  return 0;
}

// After the first pass of partition recovery: the found file systems, or, with choose, the second
// pass for that one (as the found-file-systems page passes its number and takes its geometry).
int PartitionPass(const Options& o, int32_t choose, const auto& run) {
  const uint32_t found = g_ScanState.partitionCount.load();
  if (choose == 0) {
    int32_t n = 1;
    for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next, ++n)
      std::printf("fs\t%d\t%s\t%llu\t%llu\n", n, Utf16ToUtf8(r->Name()).c_str(),
                  static_cast<unsigned long long>(r->startSector),
                  static_cast<unsigned long long>(r->endSector));
    return 0;
  }
  if (static_cast<uint32_t>(choose) > found) {
    std::fprintf(stderr, "scan-dump: --choose %d but %u file system(s) found\n", choose, found);
    return 1;
  }
  g_ScanState.chosenFileSystem = choose;
  g_SourceNodeText = FoundFileSystemNodeText(choose);
  TakeFoundFileSystem(choose);
  g_ScanState.fileSystem = g_FileSystemName;
  ScanThreadFn second = SelectScanThread(g_FileSystemName);
  if (!second) return 1;
  return AfterResults(o, run(second));
}

int DumpFromLog(const Options& o) {
  ResetProgramState();
  if (!o.image.empty()) MapImage(o);
  g_LogLoaded = 1;
  if (!LoadScanLogHeader(o.loadLog)) return 1;
  ScanControl control;
  ScanObserver observer;
  ScanJob job{control, observer};
  // As after Load Log: the scan chosen for the log's file system and mode reads the log's
  // records; where no scan is chosen yet, the record reader runs alone.
  ScanThreadFn scan = SelectScanThread(g_FileSystemName);
  const ScanEnd end = scan ? scan(job) : LoadScanLogRecords(job);
  // A log saved between the passes of partition recovery: the found file systems, or the second
  // pass for the one the log names, as the found-file-systems page goes on with it.
  if (end == ScanEnd::PassDone)
    return PartitionPass(o, g_ScanState.chosenFileSystem.load(),
                         [&](ScanThreadFn fn) { return fn(job); });
  return end == ScanEnd::Finished ? AfterResults(o, end) : (PrintFound(o), 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  if (!o.loadLog.empty()) return DumpFromLog(o);

  ResetProgramState();
  int64_t sectors = 0;  // one past the source's last sector
  if (!o.vdisk.empty()) {
    const std::string refusal = OpenVirtualDiskSource(o.vdisk);
    if (!refusal.empty()) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      return 1;
    }
    sectors = g_SourceEndSector;
  } else {
    MapImage(o);
    // The size as the device reports it: a block device's file size is 0.
    const auto device = OpenDevice("\\\\.\\PhysicalDrive0", DeviceAccess::Read);
    const std::optional<uint64_t> bytes = device ? device->SizeBytes() : std::nullopt;
    if (!bytes) Usage("cannot open the image");
    sectors = static_cast<int64_t>(*bytes / static_cast<uint64_t>(o.bps));
  }
  g_CurrentDevice = 0;
  g_BytesPerSector = o.bps;
  g_SourceStartSector = o.start;
  g_SourceEndSector = o.end >= 0 ? o.end : sectors;
  g_FileSystemName = ParseFileSystemKind(o.fs);
  if (o.mode == "formatted") g_FormattedMode = 1;
  if (o.mode == "partition") g_PartitionMode = 1;

  if (o.mode != "partition" && !DetectVolumeGeometry())
    std::fprintf(stderr, "scan-dump: no %s volume recognised at sector %lld\n", o.fs.c_str(),
                 static_cast<long long>(o.start));
  g_ScanState.fileSystem = g_FileSystemName;

  ScanThreadFn scan = SelectScanThread(g_FileSystemName);
  if (!scan) {
    std::fprintf(stderr, "scan-dump: no scan for %s in %s mode\n", o.fs.c_str(), o.mode.c_str());
    return 3;
  }

  ScanControl control;
  PrintingObserver observer;
  auto run = [&](ScanThreadFn fn) {
    ScanEnd end = ScanEnd::Failed;
    std::thread worker([&] {
      ScanJob job{control, observer};
      end = fn(job);
    });
    worker.join();
    return end;
  };
  const ScanEnd end = run(scan);
  // The analysis page throws the folder list away after a scan that could not run.
  if (end == ScanEnd::Discard) FreeFolderList();
  if (end == ScanEnd::PassDone) {
    // Saved as the found-file-systems page saves it, naming the file system chosen next (0: none).
    if (!o.saveLog.empty()) {
      g_ScanState.chosenFileSystem = o.choose;
      if (!SaveScanLog(o.saveLog, ScanLogStyle::FoundFileSystems, CurrentSourceChoice())) return 1;
    }
    return PartitionPass(o, o.choose, run);
  }
  if (!o.saveLog.empty() && SaveLogAfterScan(o.saveLog) != 0) return 1;
  return AfterResults(o, end);
}
