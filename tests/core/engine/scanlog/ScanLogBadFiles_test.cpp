// Damaged and hostile scan logs: each is refused with its exact notice and loads nothing; a
// failed save leaves the older log as it was.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogHeader.h"
#include "engine/scanlog/ScanLogReader.h"
#include "engine/scanlog/ScanLogWriter.h"
#include "engine/worker/ScanJob.h"
#include "platform/ByteOrder.h"
#include "tests/core/engine/scanlog/ScanLogTestUtil.h"

namespace {

using namespace scanlog_test;

// A partition-mode log with a model "M", file system "NTFS", one partition, one folder and one
// file named "f". Its layout, for the mutations below:
constexpr size_t kStyle = 62, kModelCount = 64, kDevice = 70, kLetter = 71, kBps = 72,
                 kFsFirstUnit = 79, kStart = 88, kVolumeGeometry = 104, kScanGeometry = 152,
                 kScanFsFirstUnit = 201, kFormatted = 209, kPartitionMode = 213, kChosen = 221,
                 kPartitionCount = 225, kFolderCount = 305;
// A geometry's slots in the log, in 4-byte steps from its start.
constexpr size_t kSpcSlot = 4, kRecordSlot = 40, kIndexSlot = 44;
// The file entry at the end: fixed part, UTF-16 count, "f", 8-bit count.
constexpr size_t kFileEntryBytes = 54 + 1 + 2 + 1;

// Builds the exact state the offsets above describe: a partition-mode NTFS source of model M with
// one found file system, folder 30 under 5, and file f of size 10 inside it. A longer model or one
// more record would move every offset that follows it.
void FillBaseState() {
  g_SourceDiskModel = "M";
  g_FileSystemName = FileSystemKind::Ntfs;
  g_ScanState.fileSystem = FileSystemKind::Ntfs;
  g_SourceEndSector = 1000;
  g_PartitionMode = 1;
  g_ScanState.chosenFileSystem = 1;
  PartitionRecord p{};
  p.startSector = 63;
  p.endSector = 1000;
  AddPartitionRecord(g_ScanState.partitionList, p, u"NTFS");
  AddFolderRecord({.wideName = u"d", .parentId = 5, .id = 30});
  AddFileRecord({.wideName = u"f", .size = 10, .parentId = 30, .id = 31});
}

// ResetAll runs before filling so leftovers from an earlier test add no records, and again
// afterwards so the caller gets only the bytes and clean globals.
std::vector<std::byte> BaseLog() {
  ResetAll();
  FillBaseState();
  MemorySink sink;
  EXPECT_TRUE(WriteScanLog(sink, ScanLogStyle::Results, CurrentSourceChoice()));
  ResetAll();
  return sink.bytes;
}

// Writes four bytes little-endian, the order the tests read the log's counts back in with
// LoadLe32.
void Put32(std::vector<std::byte>& b, size_t offset, uint32_t v) {
  bo::StoreLe<uint32_t>(b, offset, v);
}

// One named change to a copy of the base bytes; the name becomes the trace shown when that case
// fails.
struct BadCase {
  const char* name;
  std::function<void(std::vector<std::byte>&)> change;
};

// Adds the refusal check to the shared scan-log fixture, whose recorded prompts and temporary
// folder every test here uses.
class ScanLogBadFiles : public ScanLogTest {
 protected:
  // Loads bytes as a log with the base model selected; expects the refusal with text and no
  // change to any global or list.
  void ExpectRefused(const std::vector<std::byte>& bytes, std::string_view text,
                     const std::string& what) {
    SCOPED_TRACE(what);
    ResetAll();
    g_SourceDiskModel = "M";
    g_FileSystemName = FileSystemKind::Fat32;  // values a refused log must leave alone
    g_BytesPerSector = 1024;
    g_VolumeGeometry.FatSizeSectors = 77;
    // A record added before the load: a refused log must neither drop it nor add to it.
    AddFolderRecord({.wideName = u"kept", .parentId = 5, .id = 6});
    const std::string path = PathIn("bad.kvsl");
    WriteFileBytes(path, bytes);
    g_LogLoaded = 1;
    prompts.notices.clear();
    // The pictures are taken after all the seeding and after the loaded flag is set, so any field
    // the refused load writes shows up as a difference.
    const auto globals = GlobalsPicture();
    const auto lists = ListPicture();
    // A refusal returns 0 and shows exactly one notice with exactly the given text.
    EXPECT_EQ(LoadScanLogHeader(path), 0);
    EXPECT_EQ(prompts.notices, std::vector<std::string>{std::string(text)});
    EXPECT_EQ(g_LogLoaded.load(), 0);
    g_LogLoaded = 1;
    EXPECT_EQ(GlobalsPicture(), globals);
    EXPECT_EQ(ListPicture(), lists);
    EXPECT_TRUE(g_LogPath.empty());
  }
};

TEST_F(ScanLogBadFiles, BaseLogIsAccepted) {
  const auto bytes = BaseLog();
  // The offsets the cases rely on.
  ASSERT_EQ(bo::LoadLe32(bytes, kPartitionCount), 1u);
  ASSERT_EQ(bo::LoadLe32(bytes, kFolderCount), 1u);
  // The file count sits just before the last entry, which is 58 bytes long, so it is found by
  // counting 62 bytes back from the end.
  ASSERT_EQ(bo::LoadLe32(bytes, bytes.size() - kFileEntryBytes - 4), 1u);
  // The header load compares the log's model with the selected disk's, and BaseLog's reset cleared
  // it, so M is set again.
  g_SourceDiskModel = "M";
  const std::string path = PathIn("good.kvsl");
  WriteFileBytes(path, bytes);
  EXPECT_EQ(LoadScanLogHeader(path), 1);
  EXPECT_TRUE(prompts.notices.empty());
}

// Each damage is refused with the program's sentence and, on the next line, what is wrong.
TEST_F(ScanLogBadFiles, EachDamageIsRefusedAsInvalid) {
  const auto base = BaseLog();
  // Offset of the file count, taken from the end because the folder entry's size lies between it
  // and kFolderCount.
  const size_t fileCount = base.size() - kFileEntryBytes - 4;
  const std::string records = "Its folder and file records are damaged or cut short.";
  // The changed byte is the first UTF-16 unit of the stored name, which turns NTFS into XTFS.
  const std::string names = " is none of NTFS, FAT12, FAT16 and FAT32.";
  // Each case breaks one field of a copy of the base log and gives the second line of its notice.
  // The style field is 16 bits, so its high byte set to 1 reads as 256. Counts and flags are
  // unsigned 32 bits, so 0xFFFFFFFF reads as 4294967295 rather than -1. Setting the start sector's
  // top byte to 0x80 gives 2^63.
  const struct {
    BadCase damage;
    std::string cause;
  } cases[] = {
      {{"empty", [](auto& b) { b.clear(); }},
       "The file is cut short: it ends inside the header's title."},
      {{"title only", [](auto& b) { b.resize(62); }},
       "The file is cut short: it ends inside the header's style."},
      {{"style 2", [](auto& b) { b[kStyle] = std::byte{2}; }},
       "The header's style is 2, neither 0 nor 1."},
      {{"style 0x100", [](auto& b) { b[kStyle + 1] = std::byte{1}; }},
       "The header's style is 256, neither 0 nor 1."},
      {{"model length 0xFFFFFFFF", [](auto& b) { Put32(b, kModelCount, 0xFFFFFFFF); }},
       "The header's disk model is 4294967295 characters long, more than the 1024 a log holds."},
      {{"model length past the end", [](auto& b) { Put32(b, kModelCount, 1000); }},
       "The file is cut short: it ends inside the header's disk model."},
      {{"drive letter '1'", [](auto& b) { b[kLetter] = std::byte{'1'}; }},
       "The header's drive letter (code 49) is not a letter from A to Z."},
      {{"bytes per sector 0", [](auto& b) { Put32(b, kBps, 0); }},
       "The header's sector size 0 is not one the program reads."},
      {{"bytes per sector 3", [](auto& b) { Put32(b, kBps, 3); }},
       "The header's sector size 3 is not one the program reads."},
      {{"bytes per sector 1000", [](auto& b) { Put32(b, kBps, 1000); }},
       "The header's sector size 1000 is not one the program reads."},
      {{"bytes per sector 2^31", [](auto& b) { Put32(b, kBps, 0x80000000); }},
       "The header's sector size 2147483648 is not one the program reads."},
      {{"unknown file-system name", [](auto& b) { b[kFsFirstUnit] = std::byte{'X'}; }},
       "The header's file system \"XTFS\"" + names},
      {{"unknown copy of the name", [](auto& b) { b[kScanFsFirstUnit] = std::byte{'X'}; }},
       "The header's scanned file system \"XTFS\"" + names},
      {{"start sector above 2^63", [](auto& b) { b[kStart + 7] = std::byte{0x80}; }},
       "The header's start sector 9223372036854775808 lies beyond what the program can read."},
      // Starts and ends a volume's offsets cannot be added to without overflow.
      {{"start sector 2^63 - 1",
        [](auto& b) { bo::StoreLe<uint64_t>(b, kStart, uint64_t{INT64_MAX}); }},
       "The header's start sector 9223372036854775807 lies beyond what the program can read."},
      {{"start sector past the highest a source may have",
        [](auto& b) { bo::StoreLe<uint64_t>(b, kStart, uint64_t{kMaxSourceSector} + 1); }},
       "The header's start sector 140737488355328 lies beyond what the program can read."},
      {{"end sector 2^63 - 1",
        [](auto& b) { bo::StoreLe<uint64_t>(b, kStart + 8, uint64_t{INT64_MAX}); }},
       "The header's end sector 9223372036854775807 lies beyond what the program can read."},
      {{"formatted mode 2", [](auto& b) { Put32(b, kFormatted, 2); }},
       "The header's formatted mode flag is 2, neither 0 nor 1."},
      {{"partition mode 2", [](auto& b) { Put32(b, kPartitionMode, 2); }},
       "The header's partition mode flag is 2, neither 0 nor 1."},
      {{"chosen file system past the count", [](auto& b) { Put32(b, kChosen, 2); }},
       "The header's chosen file system 2 is not one of the found file systems (0 to 1)."},
      {{"chosen file system negative", [](auto& b) { Put32(b, kChosen, 0xFFFFFFFF); }},
       "The header's chosen file system 4294967295 is not one of the found file systems (0 to "
       "1)."},
      // Values no volume has, which the copy after the load would allocate or walk by.
      {{"scan geometry's FILE record of 0xFF000002 sectors",
        [](auto& b) { Put32(b, kScanGeometry + kRecordSlot, 0xFF000002); }},
       "The header's scan geometry gives 4278190082 sectors per FILE record, which no volume "
       "has."},
      {{"scan geometry's FILE record of 64 sectors",
        [](auto& b) { Put32(b, kScanGeometry + kRecordSlot, 64); }},
       "The header's scan geometry gives 64 sectors per FILE record, which no volume has."},
      {{"volume geometry's cluster of 3 sectors",
        [](auto& b) { Put32(b, kVolumeGeometry + kSpcSlot, 3); }},
       "The header's volume geometry gives 3 sectors per cluster, which no volume has."},
      {{"scan geometry's index record of 2^24 sectors",
        [](auto& b) { Put32(b, kScanGeometry + kIndexSlot, 1 << 24); }},
       "The header's scan geometry gives 16777216 sectors per index record, which no volume "
       "has."},
      {{"found file system's cluster of 256 sectors",
        [](auto& b) { Put32(b, kPartitionCount + 4 + 16, 256); }},
       "Found file system 1 gives 256 sectors per cluster, which no volume has."},
      {{"partition count larger than the file",
        [](auto& b) { Put32(b, kPartitionCount, 0x0FFFFFFF); }},
       "The file counts 268435455 found file systems, more than it holds."},
      {{"partition count one more", [](auto& b) { Put32(b, kPartitionCount, 2); }}, records},
      {{"folder count larger than the file", [](auto& b) { Put32(b, kFolderCount, 0xFFFFFFFF); }},
       records},
      {{"folder count one more", [](auto& b) { Put32(b, kFolderCount, 2); }}, records},
      {{"file count one more", [=](auto& b) { Put32(b, fileCount, 2); }}, records},
      {{"file count 0x40000000", [=](auto& b) { Put32(b, fileCount, 0x40000000); }}, records},
      {{"UTF-16 name running past the end",
        [=](auto& b) { b[fileCount + 4 + 54] = std::byte{200}; }},
       records},
      {{"8-bit name running past the end", [](auto& b) { b.back() = std::byte{1}; }}, records},
      {{"bytes after the file section", [](auto& b) { b.push_back(std::byte{0}); }}, records},
  };
  // Each case starts from a fresh copy of base, so the changes never add up. The expected notice
  // is the fixed invalid-log text, a newline, and the cause.
  for (const auto& c : cases) {
    auto bytes = base;
    c.damage.change(bytes);
    ExpectRefused(bytes, std::string(kLogInvalidText) + "\n" + c.cause, c.damage.name);
  }
}

// Where the base log ends each header field, and the field's name in the refusal.
struct FieldEnd {
  // One past the field's last byte in the base log.
  size_t end;
  const char* name;
};
// Sorted by end, so the first entry whose end exceeds a cut length names the field the cut lies
// in. The gaps give each field's size: 4 bytes for the sector size, 8 for each sector, 48 for each
// geometry.
constexpr FieldEnd kBaseFieldEnds[] = {
    {62, "title"},
    {64, "style"},
    {70, "disk model"},
    {71, "device number"},
    {72, "drive letter"},
    {76, "sector size"},
    {77, "disk number"},
    {78, "partition index"},
    {87, "file system"},
    {88, "source name"},
    {96, "start sector"},
    {104, "end sector"},
    {152, "volume geometry"},
    {200, "scan geometry"},
    {209, "scanned file system"},
    {213, "formatted mode flag"},
    {217, "partition mode flag"},
    {221, "partition pass"},
    {225, "chosen file system"},
};

// What a log cut after n bytes is refused for: the field it ends in, the found file systems, or
// the records.
std::string CutCause(size_t n) {
  // A cut at 80 bytes, for example, passes every end up to 78 and stops at the file system, which
  // ends at 87.
  for (const FieldEnd& f : kBaseFieldEnds)
    if (n < f.end)
      return "The file is cut short: it ends inside the header's " + std::string(f.name) + ".";
  // Cuts of 225 to 228 bytes end inside the 4-byte count of found file systems.
  if (n < kPartitionCount + 4)
    return "The file is cut short: it ends inside its list of found file systems.";
  // From 229 bytes the count of 1 is whole, but its entry is not, so the count itself is refused.
  if (n < kFolderCount) return "The file counts 1 found file systems, more than it holds.";
  // From the folder count on, every cut gets the general records text.
  return "Its folder and file records are damaged or cut short.";
}

TEST_F(ScanLogBadFiles, EveryCutIsRefusedAsInvalid) {
  const auto base = BaseLog();
  for (size_t n = 0; n < base.size(); ++n) {
    // Holds the first n bytes, from none up to all but the last.
    const std::vector<std::byte> cut(base.begin(), base.begin() + static_cast<ptrdiff_t>(n));
    ExpectRefused(cut, std::string(kLogInvalidText) + "\n" + CutCause(n),
                  "cut at " + std::to_string(n));
    // Without this, a fatal failure inside ExpectRefused would repeat for every remaining length.
    if (HasFatalFailure()) return;
  }
}

TEST_F(ScanLogBadFiles, AnotherDisksLogAsksForTheProperDevice) {
  const auto base = BaseLog();
  // Lowercase, empty and trailing-space models all count as other disks, so the model must match
  // exactly.
  for (const char* model : {"m", "", "M "}) {
    SCOPED_TRACE(model);
    ResetAll();
    g_SourceDiskModel = model;
    const std::string path = PathIn("other.kvsl");
    WriteFileBytes(path, base);
    prompts.notices.clear();
    g_LogLoaded = 1;
    EXPECT_EQ(LoadScanLogHeader(path), 0);
    EXPECT_EQ(prompts.notices, std::vector<std::string>{std::string(kLogWrongDeviceText)});
    EXPECT_EQ(g_LogLoaded.load(), 0);
    // Nothing from the header is applied: the partition style and the file-system name keep their
    // reset values.
    EXPECT_EQ(g_ScanState.partitionStyle, 0);
    EXPECT_EQ(g_FileSystemName, FileSystemKind::None);
  }
}

TEST_F(ScanLogBadFiles, MissingPathsAndFilesHaveTheirOwnTexts) {
  g_LogLoaded = 1;
  // An empty path has its own notice, while a missing file and a folder both fail to open and
  // share one.
  EXPECT_EQ(LoadScanLogHeader(""), 0);
  EXPECT_EQ(LoadScanLogHeader(PathIn("absent.kvsl")), 0);
  EXPECT_EQ(LoadScanLogHeader(dir), 0);  // a folder is not a log
  EXPECT_EQ(prompts.notices,
            (std::vector<std::string>{std::string(kLogNoPathText), std::string(kLogOpenErrorText),
                                      std::string(kLogOpenErrorText)}));
  EXPECT_EQ(g_LogLoaded.load(), 0);

  // The record loader opens the file again by g_LogPath, so a file that has gone since gets a
  // third notice and a Failed end.
  g_LogPath = PathIn("absent.kvsl");
  ScanControl control;
  ScanObserver observer;
  ScanJob job{control, observer};
  EXPECT_EQ(LoadScanLogRecords(job), ScanEnd::Failed);
  EXPECT_EQ(prompts.notices.back(), kLogUnableToOpenText);
}

// The header was accepted, then the file lost its end before the scan thread read the records:
// nothing half-read stays on the lists, and lists from before are not mixed in either.
TEST_F(ScanLogBadFiles, RecordSectionCutAfterTheHeaderLoadsNothing) {
  auto bytes = BaseLog();
  const std::string path = PathIn("shrinks.kvsl");
  WriteFileBytes(path, bytes);
  g_SourceDiskModel = "M";
  ASSERT_EQ(LoadScanLogHeader(path), 1);
  // Dropping three bytes cuts into the last file entry after the header has already been accepted.
  bytes.resize(bytes.size() - 3);
  WriteFileBytes(path, bytes);
  // A folder added after the header load: the failed record load must leave the list empty, with
  // this folder gone too.
  AddFolderRecord({.wideName = u"old", .parentId = 5, .id = 99});
  g_ScanState.totalSize = 1234;

  ScanControl control;
  ScanObserver observer;
  ScanJob job{control, observer};
  EXPECT_EQ(LoadScanLogRecords(job), ScanEnd::Failed);
  // Only the bare invalid-log text, with no cause line, unlike a header refusal.
  EXPECT_EQ(prompts.notices, std::vector<std::string>{std::string(kLogInvalidText)});
  EXPECT_EQ(g_ScanState.folderList.head, nullptr);
  EXPECT_EQ(g_ScanState.fileList.head, nullptr);
  EXPECT_EQ(g_ScanState.folderCount.load(), 0u);
  // totalSize is not reset by the failed load.
  EXPECT_EQ(g_ScanState.totalSize.load(), 1234u);
}

// Keeps every progress report and bar position, so the test can count them and check their order.
class ObserverLog final : public ScanObserver {
 public:
  void OnProgress(const ScanProgress& p) override { progress.push_back(p); }
  void OnBar(int position) override { bars.push_back(position); }
  std::vector<ScanProgress> progress;
  std::vector<int> bars;
};

TEST_F(ScanLogBadFiles, StopKeepsWhatWasReadAndProgressRunsToTheEnd) {
  g_FileSystemName = FileSystemKind::Fat32;
  AddFolderRecord({.wideName = u"Lost", .parentId = 5, .id = kLostFolderId});
  // 2500 files of size 2 plus the Lost folder make 2501 entries and a total size of 5000.
  for (uint32_t i = 0; i < 2500; ++i)
    AddFileRecord({.wideName = u"file", .size = 2, .parentId = 5, .id = i});
  const std::string path = PathIn("many.kvsl");
  ASSERT_EQ(SaveScanLog(path, ScanLogStyle::Results, CurrentSourceChoice()), 1);

  ResetAll();
  // The record reader is what this is about: the disk chosen is taken to be the log's.
  ASSERT_EQ(LoadScanLogHeader(path, [](const ScanLogHeader&) { return true; }), 1);
  ScanControl control;
  ObserverLog observer;
  ScanJob job{control, observer};
  ASSERT_EQ(LoadScanLogRecords(job), ScanEnd::Finished);
  EXPECT_EQ(g_ScanState.fileCount.load(), 2500u);
  EXPECT_EQ(g_ScanState.totalSize.load(), 5000u);
  ASSERT_EQ(observer.progress.size(), 2u);  // calls 1000 and 1999 of 2501
  EXPECT_EQ(observer.progress[0].mode, 'n');
  EXPECT_EQ(observer.progress[0].name, u"file");
  ASSERT_FALSE(observer.bars.empty());
  // The bar finishes at 100 and never moves backwards.
  EXPECT_EQ(observer.bars.back(), 100);
  EXPECT_TRUE(std::is_sorted(observer.bars.begin(), observer.bars.end()));

  // A job whose stop was requested before the load ends Stopped, not Failed. It keeps what it read
  // and replaces the lists of the earlier load, whose 2500 files are gone.
  ScanControl stopped;
  stopped.RequestStop();
  ScanJob stopJob{stopped, observer};
  ASSERT_EQ(LoadScanLogRecords(stopJob), ScanEnd::Stopped);
  EXPECT_EQ(g_ScanState.folderCount.load(), 1u);  // the first entry, then the stop
  EXPECT_EQ(g_ScanState.fileCount.load(), 0u);
}

// A sink that fails where the test says, standing in for a full disk or an I/O error: the write
// past its budget fails with writeError, the commit (when it fails) at its sync with commitError.
class FailingSink final : public FileSink {
 public:
  // failAfterBytes is the total number of bytes that may pass before a write fails. failCommit
  // makes Commit fail without calling the inner sink.
  FailingSink(std::unique_ptr<FileSink> inner, size_t failAfterBytes, bool failCommit)
      : m_Inner(std::move(inner)), m_Budget(failAfterBytes), m_FailCommit(failCommit) {}
  bool Write(std::span<const std::byte> data) override {
    // A write that goes past the budget passes only the part that fits: a budget of 5 and a
    // 12-byte write send 5 bytes. A budget of 0 fails the very first non-empty write.
    if (data.size() > m_Budget) {
      m_Inner->Write(data.first(m_Budget));  // part of it reaches the disk, as a short write does
      m_Budget = 0;
      m_Failure = {FileStep::Write, ENOSPC};
      return false;
    }
    // A write within the budget goes through whole, and the budget shrinks by its size.
    m_Budget -= data.size();
    return m_Inner->Write(data);
  }
  bool Commit() override {
    // A failing commit never reaches the inner sink; the test then checks that the old log is
    // unchanged and that nothing else is left in the folder.
    if (!m_FailCommit) return m_Inner->Commit();
    m_Failure = {FileStep::Sync, EIO};
    return false;
  }
  // The save turns this step and errno into its cause text, for example ENOSPC at Write into
  // "Writing the file failed: No space left on device."
  FileFailure Failure() const override { return m_Failure; }

 private:
  std::unique_ptr<FileSink> m_Inner;
  size_t m_Budget;
  bool m_FailCommit;
  FileFailure m_Failure;
};

// Lists every name in the folder, so a leftover partial or temporary file would show up.
std::set<std::string> FolderEntries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// The notice a failed save shows: the create-error text, a newline, then the cause.
std::vector<std::string> CreateError(const std::string& cause) {
  return {std::string(kLogCreateErrorText) + "\n" + cause};
}

// With no opener the save creates the file by itself, as the successful saves below show.
int Save(const std::string& path, const FileSinkOpener& open = {}) {
  return SaveScanLog(path, ScanLogStyle::Results, CurrentSourceChoice(), open);
}

TEST_F(ScanLogBadFiles, FailedSaveLeavesTheOldLogByteIdentical) {
  const std::string path = PathIn("scan.kvsl");
  g_FileSystemName = FileSystemKind::Fat32;
  AddFolderRecord({.wideName = u"old", .parentId = 5, .id = 6});
  ASSERT_EQ(Save(path), 1);
  const auto old = ReadFileBytes(path);
  ASSERT_FALSE(old.empty());

  // A log larger than the writer's buffer, so failures can also come on a later write.
  ResetAll();
  g_FileSystemName = FileSystemKind::Fat32;
  for (uint32_t i = 0; i < 3000; ++i)
    AddFileRecord({.wideName = u"a file name", .parentId = 5, .id = i});
  struct Failure {
    const char* name;
    size_t afterBytes;
    bool commit;
    int createError;  // 0: the file is created
    const char* cause;
  };
  // afterBytes 0 fails the first write, 70000 fails a later one, and SIZE_MAX never fails a write,
  // so the commit is the only failure.
  const Failure failures[] = {
      {"creation in a folder without rights", 0, false, EACCES,
       "The file could not be created: Permission denied."},
      {"first write on a full disk", 0, false, 0,
       "Writing the file failed: No space left on device."},
      {"a later write on a full disk", 70000, false, 0,
       "Writing the file failed: No space left on device."},
      {"commit", SIZE_MAX, true, 0, "Writing the file to the disk failed: Input/output error."},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    prompts.notices.clear();
    // Either reports the creation error through *error and returns no sink, or wraps the real
    // replacing file in a FailingSink.
    auto open = [&](const std::string& p, int* error) -> std::unique_ptr<FileSink> {
      if (f.createError != 0) {
        *error = f.createError;
        return nullptr;
      }
      return std::make_unique<FailingSink>(CreateReplacingFile(p, error), f.afterBytes, f.commit);
    };
    EXPECT_EQ(Save(path, open), 0);
    EXPECT_EQ(prompts.notices, CreateError(f.cause));
    // After each failure the old bytes are intact and the folder holds only scan.kvsl.
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"scan.kvsl"});
  }

  // Values the format cannot hold, or that Load Log would refuse, are refused before anything
  // is created, each named.
  const struct {
    const char* name;
    std::function<void()> change;
    const char* cause;
  } unstorable[] = {
      {"negative start sector", [] { g_SourceStartSector = -1; },
       "The start sector -1 is negative."},
      {"model too long", [] { g_SourceDiskModel = std::string(kMaxModelUnits + 1, 'm'); },
       "The disk model is 1025 characters long, more than the 1024 a log holds."},
      {"sector size 0", [] { g_BytesPerSector = 0; },
       "The sector size 0 is not one the program reads."},
      {"drive letter '?'", [] { g_SourceDriveLetter = '?'; },
       "The drive letter (code 63) is not a letter from A to Z."},
      {"unknown file system", [] { g_FileSystemName = FileSystemKind::Unknown; },
       "The source has no file system a log can name."},
      {"chosen file system 2 of none", [] { g_ScanState.chosenFileSystem = 2; },
       "The chosen file system 2 is not one of the 0 found."},
      {"a file beyond 32-bit sectors",
       [] {
         // The first sector a 32-bit field cannot hold.
         AddFileRecord({.wideName = u"far.bin",
                        .parentId = 5,
                        .id = 9000,
                        .locator = uint64_t{UINT32_MAX} + 1});
       },
       "The file \"far.bin\" lies at sector 4294967296, beyond sector 4294967295, the last a "
       "log can hold."},
  };
  // Each change is undone before the next one. ResetSourceGlobals clears the source values, and
  // the file system and chosen index are set back by hand. The far file stays on the list until
  // FreeFileList below.
  for (const auto& [name, change, cause] : unstorable) {
    SCOPED_TRACE(name);
    prompts.notices.clear();
    change();
    EXPECT_EQ(Save(path), 0);
    EXPECT_EQ(prompts.notices, CreateError(cause));
    ResetSourceGlobals();
    g_FileSystemName = FileSystemKind::Fat32;
    g_ScanState.chosenFileSystem = 0;
  }
  // Drops the far file along with the 3000 others, so the next two saves fail only on their paths.
  FreeFileList();
  prompts.notices.clear();
  // A folder that does not exist fails at creation, while an empty path gets the no-path notice
  // with no cause line.
  EXPECT_EQ(Save(PathIn("no-such-folder/scan")), 0);
  EXPECT_EQ(Save(""), 0);
  EXPECT_EQ(prompts.notices,
            (std::vector<std::string>{
                CreateError("The file could not be created: No such file or directory.")[0],
                std::string(kLogNoPathText)}));
  EXPECT_EQ(ReadFileBytes(path), old);
  EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"scan.kvsl"});

  // And a save that works replaces it whole.
  prompts.notices.clear();
  ASSERT_EQ(Save(path), 1);
  EXPECT_NE(ReadFileBytes(path), old);
  EXPECT_EQ(FolderEntries(dir), std::set<std::string>{"scan.kvsl"});
  EXPECT_TRUE(prompts.notices.empty());
}

// A real full disk and a real folder that cannot be written: small file systems of the test's
// own, mounted on its temporary folder (root only).
class ScanLogOnSmallDisks : public ScanLogTest {
 protected:
  // Mounts a 64 KB tmpfs and a read-only tmpfs inside the temporary folder, skipping the test when
  // mounting is not allowed. A mount is recorded only once it succeeds, so TearDown detaches just
  // those.
  void SetUp() override {
    ScanLogTest::SetUp();
    for (const char* name : {"full", "readonly"}) std::filesystem::create_directory(PathIn(name));
    if (::mount("tmpfs", PathIn("full").c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << std::strerror(errno);
    m_Mounted.push_back(PathIn("full"));
    if (::mount("tmpfs", PathIn("readonly").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a read-only tmpfs: " << std::strerror(errno);
    m_Mounted.push_back(PathIn("readonly"));
  }
  void TearDown() override {
    // The mounts are detached before the base TearDown runs; MNT_DETACH unmounts lazily, so a busy
    // mount still detaches.
    for (const std::string& m : m_Mounted) ::umount2(m.c_str(), MNT_DETACH);
    ScanLogTest::TearDown();
  }
  std::vector<std::string> m_Mounted;
};

TEST_F(ScanLogOnSmallDisks, AFullDiskAndAReadOnlyFolderAreToldApart) {
  g_FileSystemName = FileSystemKind::Fat32;
  // About 150 KB of entries: more than the 64 KB the disk holds.
  for (uint32_t i = 0; i < 2500; ++i)
    AddFileRecord({.wideName = u"a longer file name.txt", .parentId = 5, .id = i});
  // The full disk fails at a write with ENOSPC, and the read-only one fails at creation with
  // EROFS, so the two notices differ.
  EXPECT_EQ(Save(PathIn("full/scan.kvsl")), 0);
  EXPECT_EQ(Save(PathIn("readonly/scan.kvsl")), 0);
  EXPECT_EQ(prompts.notices,
            (std::vector<std::string>{
                CreateError("Writing the file failed: No space left on device.")[0],
                CreateError("The file could not be created: Read-only file system.")[0]}));
  // Nothing is left behind on the full disk.
  EXPECT_TRUE(FolderEntries(PathIn("full")).empty());
}

}  // namespace
