#include "saving/copywalk/SaveData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "prompts/CopyErrorPrompt.h"
#include "prompts/CopyGlobals.h"
#include "prompts/ReplacePrompt.h"
#include "saving/ProgramState.h"
#include "saving/extract/CopyCounters.h"
#include "saving/extract/TargetFiles.h"
#include "saving/settings/SavingSettings.h"
#include "saving/settings/SettingsAdmission.h"
#include "platform/DeviceNamespace.h"
#include "platform/TextCodec.h"
#include "storage/SectorIo.h"
#include "storage/VolumeGeometry.h"
#include "tests/core/TestPrompts.h"
#include "tests/core/storage/fat/FatTestImage.h"

namespace fs = std::filesystem;

namespace {

// A FAT16 volume of spc sectors per cluster (FATs at 1 and 9, cluster 2 at 17) whose cluster c
// is filled with the byte c, and a target folder under /tmp.
class SaveVolume {
 public:
  static constexpr uint64_t kFat1 = 1, kFat2 = 9, kData = 17;

  explicit SaveVolume(uint32_t spc = 1) : clusterBytes(512 * spc), disk(kData + 100 * spc) {
    ResetProgramState();
    g_ScanState.fileSystem = FileSystemKind::Fat16;
    g_VolumeGeometry = {0, 0, 0, 0, spc, 8, 0, 0, 1, static_cast<uint32_t>(kData - 2 * spc),
                        kFat1, kFat2};
    for (uint32_t c = 2; c < 100; ++c)
      std::fill_n(disk.Sector(kData + (c - 2) * spc), clusterBytes, std::byte(c));
    char pattern[] = "/tmp/merrowind-save-XXXXXX";
    dir = ::mkdtemp(pattern);
  }
  ~SaveVolume() {
    fs::remove_all(dir);
    SetReplacePrompt(nullptr);
    SetCopyErrorPrompt(nullptr);
    SetTargetWriteFunction(nullptr);
    ResetProgramState();
  }
  // A file of one cluster chain starting at first, in folder parent. A deleted one's chain is
  // cleared from the FATs, as deleting it does.
  void File(const char* name, uint32_t parent, uint32_t first, uint32_t size, bool checked = true,
            bool deleted = false) {
    const uint32_t clusters = (size + clusterBytes - 1) / clusterBytes;
    for (uint32_t i = 0; i < clusters && !deleted; ++i) {
      const uint32_t next = i + 1 < clusters ? first + i + 1 : 0xFFFF;
      disk.Put16At(kFat1 * 512 + (first + i) * 2, next);
      disk.Put16At(kFat2 * 512 + (first + i) * 2, next);
    }
    FileRecord* f = AddFileRecord({.ansiName = name, .deleted = uint8_t(deleted ? 'y' : 'n'),
                                   .size = size, .parentId = parent, .id = first,
                                   .modified = {(2021 - 1980) << 9 | 3 << 5 | 4, 5 << 11}});
    f->selected = checked ? 'y' : 'n';
  }
  std::vector<std::byte> Expected(uint32_t first, uint32_t size) const {
    std::vector<std::byte> out;
    for (uint32_t c = first; out.size() < size; ++c)
      out.insert(out.end(), clusterBytes, std::byte(c));
    out.resize(size);
    return out;
  }
  std::vector<std::byte> Read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::byte> out(chars.size());
    std::transform(chars.begin(), chars.end(), out.begin(), [](char c) { return std::byte(c); });
    return out;
  }
  SaveDataRequest Request(const FolderWalk& walk) const {
    SaveDataRequest r;
    r.walk = &walk;
    r.targetPath = (dir / "out").string();
    r.fileSystem = FileSystemKind::Fat16;
    return r;
  }

  uint32_t clusterBytes;
  fat_test::MemoryVolume disk;
  fs::path dir;
};

struct Pages : CopyObserver {
  std::vector<std::u16string> started;
  void OnFileStarted(std::u16string_view folder, std::u16string_view name) override {
    started.push_back(std::u16string(folder) + u"|" + std::u16string(name));
  }
};

struct ScriptedReplace : ReplacePrompt {
  std::vector<int32_t> answers;
  int asked = 0;
  int32_t AskReplace() override {
    return asked < static_cast<int>(answers.size()) ? answers[asked++] : (++asked, -1);
  }
};

const FolderWalk kRootAndPhotos = {0, {{0, {}}, {7, {"Photos"}}, {9, {"Photos", "2020"}}}};

}  // namespace

// The checked files of each walked folder land in the matching target folder, whole, with their
// times; unchecked files and files the settings refuse are neither counted nor written, and the
// end text says complete.
TEST(SaveData, WritesTheCheckedFilesOfEachFolderUnderTheTarget) {
  SaveVolume v;
  v.File("NOTES.TXT", 0, 10, 700);
  v.File("SKIP.TXT", 0, 12, 100, /*checked=*/false);
  v.File("BEACH.JPG", 9, 20, 1500, true, /*deleted=*/true);
  v.File("INDEX.TXT", 7, 30, 10);
  g_ExtensionFilter = {u"txt", u"jpg"};
  const SizeTotals totals = SizeWalk(kRootAndPhotos, [](const FileRecord& f) {
    return AdmittedBySettings(f, FileSystemKind::Fat16);
  });
  EXPECT_EQ(totals.fileCount, 3);
  EXPECT_EQ(totals.byteTotal, 2210u);

  Pages pages;
  const SaveDataOutcome out = SaveDataThread(v.Request(kRootAndPhotos), pages);
  const fs::path target = v.dir / "out";
  EXPECT_EQ(v.Read(target / "NOTES.TXT"), v.Expected(10, 700));
  EXPECT_EQ(v.Read(target / "Photos/2020/BEACH.JPG"), v.Expected(20, 1500));
  EXPECT_EQ(v.Read(target / "Photos/INDEX.TXT"), v.Expected(30, 10));
  EXPECT_FALSE(fs::exists(target / "SKIP.TXT"));
  struct stat st {};
  ASSERT_EQ(::stat((target / "NOTES.TXT").c_str(), &st), 0);
  const auto when = DosTimeToTimespec((2021 - 1980) << 9 | 3 << 5 | 4, 5 << 11);
  EXPECT_EQ(st.st_mtim.tv_sec, when->tv_sec);
  EXPECT_EQ(g_CopiedFileCount.load(), 3u);
  EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), totals.byteTotal, out), kSavingCompleted);
  EXPECT_EQ(pages.started.front(), u"" + Utf8ToUtf16(target.string() + "/") + u"|NOTES.TXT");

  // The deleted filter refuses the deleted photo in both walks alike; the copy, which then left a
  // checked file out, does not call itself complete, and says how many it left out.
  ResetCopyCounters();
  g_DeletedFilter = 1;
  fs::remove_all(target);
  const SizeTotals present = SizeWalk(kRootAndPhotos, [](const FileRecord& f) {
    return AdmittedBySettings(f, FileSystemKind::Fat16);
  });
  const SaveDataOutcome out2 = SaveDataThread(v.Request(kRootAndPhotos), pages);
  EXPECT_FALSE(fs::exists(target / "Photos/2020/BEACH.JPG"));
  EXPECT_EQ(present.byteTotal, 710u);
  EXPECT_EQ(g_CopiedBytes.load(), 710u);
  EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), present.byteTotal, out2), kSavingNotCompleted);
  EXPECT_EQ(WithIncompleteFiles(kSavingNotCompleted, out2),
            "Saving not completed successfully.\n"
            "1 checked file was left out by the saving settings.");
}

// A name taken in the target: the replace answers as the question gives them, a remembered
// answer for the rest of the copy, and Esc as skip.
TEST(SaveData, ExistingNamesFollowTheReplaceAnswer) {
  struct Case {
    const char* what;
    std::vector<int32_t> answers;
    int asked;
    // What the target holds afterwards for the two taken names.
    bool firstReplaced, secondReplaced;
    std::vector<const char*> extraNames;
    const char* end;
  };
  const Case cases[] = {
      {"skip", {kReplaceSkip, kReplaceSkip}, 2, false, false, {}, "complete"},
      {"skip all", {kReplaceSkipAll}, 1, false, false, {}, "complete"},
      {"closed", {-1, -1}, 2, false, false, {}, "complete"},
      {"overwrite", {kReplaceOverwrite, kReplaceSkip}, 2, true, false, {}, "complete"},
      {"overwrite all", {kReplaceOverwriteAll}, 1, true, true, {}, "complete"},
      {"rename all", {kReplaceRenameAll}, 1, false, false, {"a1.txt", "b0.txt"}, "complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveVolume v;
    v.File("a.txt", 0, 10, 600);
    v.File("b.txt", 0, 12, 20);
    const fs::path target = v.dir / "out";
    fs::create_directories(target);
    std::ofstream(target / "a.txt") << "old a";
    std::ofstream(target / "a0.txt") << "taken";
    std::ofstream(target / "b.txt") << "old b";
    ScriptedReplace replace;
    replace.answers = c.answers;
    SetReplacePrompt(&replace);
    const FolderWalk walk = {0, {{0, {}}}};
    Pages pages;
    const SaveDataOutcome out = SaveDataThread(v.Request(walk), pages);
    EXPECT_EQ(replace.asked, c.asked);
    EXPECT_EQ(v.Read(target / "a.txt") == v.Expected(10, 600), c.firstReplaced);
    EXPECT_EQ(v.Read(target / "b.txt") == v.Expected(12, 20), c.secondReplaced);
    EXPECT_EQ(v.Read(target / "a0.txt").size(), 5u);  // a taken numbered name is never touched
    for (const char* extra : c.extraNames) EXPECT_TRUE(fs::exists(target / extra)) << extra;
    // Skipped files count as copied, so skipping is still a complete copy.
    EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), 620, out), kSavingCompleted);
  }
}

// Names that become one once made safe (cut at 255 bytes), and two files of one name: the file
// that was in the target before the save is asked about once; a name this save wrote itself is
// never asked about nor replaced, the later file gets the numbered name.
TEST(SaveData, NamesOfThisSaveAreNumberedNotReplaced) {
  SaveVolume v;
  const std::string longA = std::string(300, 'x') + "1.txt";
  const std::string longB = std::string(300, 'x') + "2.txt";
  v.File(longA.c_str(), 0, 10, 600);
  v.File(longB.c_str(), 0, 12, 20);
  v.File("a.txt", 0, 14, 30);
  v.File("a.txt", 0, 16, 40, true, /*deleted=*/true);
  const fs::path target = v.dir / "out";
  fs::create_directories(target);
  std::ofstream(target / "a.txt") << "old a";
  ScriptedReplace replace;
  replace.answers = {kReplaceOverwriteAll};
  SetReplacePrompt(&replace);
  const FolderWalk walk = {0, {{0, {}}}};
  Pages pages;
  const SaveDataOutcome out = SaveDataThread(v.Request(walk), pages);
  EXPECT_EQ(replace.asked, 1);
  const std::string cut = SafeFileName(std::string_view(longA));
  ASSERT_EQ(cut, SafeFileName(std::string_view(longB)));
  EXPECT_EQ(v.Read(target / cut), v.Expected(10, 600));
  EXPECT_EQ(v.Read(target / NumberedName(cut, 0)), v.Expected(12, 20));
  EXPECT_EQ(v.Read(target / "a.txt"), v.Expected(14, 30));
  EXPECT_EQ(v.Read(target / "a0.txt"), v.Expected(16, 40));
  EXPECT_EQ(g_CopiedFileCount.load(), 4u);
  EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), 690, out), kSavingCompleted);
}

// Files of one target folder that share a name: the present file keeps it, wherever it stands in
// the list; every other takes the first numbered name that no record of the folders saved there
// holds (checked or not) and that the copy did not take, and the end text names it with the name
// its record holds.
TEST(SaveData, ASavedNameIsNeverAnotherFilesName) {
  struct File {
    const char* name;
    uint32_t parent, first, size;
    bool checked, deleted;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    FolderWalk walk;
    std::vector<const char*> before;  // files in the target before the copy
    std::vector<int32_t> answers;     // to the replace question
    // Where each file's bytes end up (by first cluster), and the renamed files in the order met.
    std::vector<std::pair<const char*, uint32_t>> saved;
    std::vector<std::pair<const char*, const char*>> renamed;
  };
  const FolderWalk root = {0, {{0, {}}}};
  const Case cases[] = {
      {"an editor's save: the old version first, x0.txt beside it",
       {{"x.txt", 0, 10, 100, true, true},
        {"x0.txt", 0, 12, 200, true, false},
        {"x.txt", 0, 14, 300, true, false}},
       root,
       {},
       {},
       {{"x.txt", 14}, {"x0.txt", 12}, {"x1.txt", 10}},
       {{"x1.txt", "x.txt"}}},
      {"the name of an unchecked record is held too",
       {{"a.txt", 0, 10, 100, true, true},
        {"a.txt", 0, 12, 200, true, false},
        {"a0.txt", 0, 14, 300, false, false}},
       root,
       {},
       {},
       {{"a.txt", 12}, {"a1.txt", 10}},
       {{"a1.txt", "a.txt"}}},
      {"two folders of one name saved into one target folder",
       {{"P.JPG", 7, 10, 100, true, true}, {"P.JPG", 9, 12, 200, true, false}},
       {0, {{0, {}}, {7, {"Photos"}}, {9, {"Photos"}}}},
       {},
       {},
       {{"Photos/P.JPG", 12}, {"Photos/P0.JPG", 10}},
       {{"Photos/P0.JPG", "P.JPG"}}},
      {"two deleted versions: the first keeps the name",
       {{"c.txt", 0, 10, 100, true, true}, {"c.txt", 0, 12, 200, true, true}},
       root,
       {},
       {},
       {{"c.txt", 10}, {"c0.txt", 12}},
       {{"c0.txt", "c.txt"}}},
      {"Rename of a file there before: a numbered name no record holds",
       {{"b.txt", 0, 10, 100, true, false}, {"b0.txt", 0, 12, 200, true, false}},
       root,
       {"b.txt"},
       {kReplaceRename},
       {{"b1.txt", 10}, {"b0.txt", 12}},
       {{"b1.txt", "b.txt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveVolume v;
    for (const File& f : c.files) v.File(f.name, f.parent, f.first, f.size, f.checked, f.deleted);
    const fs::path target = v.dir / "out";
    fs::create_directories(target);
    for (const char* name : c.before) std::ofstream(target / name) << "old";
    ScriptedReplace replace;
    replace.answers = c.answers;
    SetReplacePrompt(&replace);
    Pages pages;
    const SaveDataOutcome out = SaveDataThread(v.Request(c.walk), pages);
    EXPECT_EQ(replace.asked, static_cast<int>(c.answers.size()));
    uint64_t total = 0;
    for (const auto& [path, first] : c.saved) {
      const File& f = *std::find_if(c.files.begin(), c.files.end(),
                                    [first = first](const File& x) { return x.first == first; });
      EXPECT_EQ(v.Read(target / path), v.Expected(first, f.size)) << path;
      total += f.size;
    }
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(target)) files += e.is_regular_file();
    EXPECT_EQ(files, c.saved.size() + (c.before.empty() ? 0 : 1));
    ASSERT_EQ(out.renamed.size(), c.renamed.size());
    for (size_t i = 0; i < c.renamed.size(); ++i) {
      EXPECT_EQ(out.renamed[i].path, (target / c.renamed[i].first).string());
      EXPECT_EQ(out.renamed[i].originalName, c.renamed[i].second);
    }
    // Saved whole, each under a name it is named by: the copy is complete.
    EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), total, out), kSavingCompleted);
  }
}

// The end text names the files saved under another name, the first few of them with the name
// their record holds, after the files not written whole.
TEST(SaveData, TheEndTextNamesFilesSavedUnderAnotherName) {
  SaveDataOutcome out;
  out.Named(CutReason::Stopped).Add("/t/cut");
  out.filesIncomplete = 1;
  for (int i = 0; i < 6; ++i) out.renamed.push_back({"/t/x" + std::to_string(i) + ".txt", "x.txt"});
  EXPECT_EQ(WithIncompleteFiles(kSavingNotCompleted, out),
            "Saving not completed successfully.\n1 file was not fully copied.\n"
            "Cut short or not saved:\n/t/cut\nSaved under another name:\n"
            "/t/x0.txt (was x.txt)\n/t/x1.txt (was x.txt)\n/t/x2.txt (was x.txt)\n"
            "/t/x3.txt (was x.txt)\n/t/x4.txt (was x.txt)\nand 1 more.");
}

// What the scan could not read where the copy takes files: a walked folder it could not read all
// of, or a loss no folder can be named for, makes the copy incomplete and adds one line; a folder
// the copy does not walk changes nothing.
TEST(SaveData, TheScansLossesWhereTheCopyTakesFilesAreSaid) {
  struct Case {
    const char* what;
    ScanUnread unread;
    const char* line;  // nullptr: the copy is complete
  };
  const Case cases[] = {
      {"a folder outside the walk", {.sectors = 2, .folderSectors = 2, .folders = {30}}, nullptr},
      {"a walked folder",
       {.sectors = 2, .folderClusters = 1, .folderSectors = 2, .folders = {30, 7}},
       "The scan could not read all of 1 checked folder: files stored in what it could not read "
       "are not saved."},
      {"a chain cut by a FAT sector read before",
       {.folders = {9}},
       "The scan could not read all of 1 checked folder: files stored in what it could not read "
       "are not saved."},
      {"a record",
       {.sectors = 1, .records = 1},
       "The scan could not read 1 sector (1 file record): files stored there were not found and "
       "are not saved."},
      {"sectors no folder was being read from",
       {.sectors = 3, .folderSectors = 1, .folders = {30}},
       "The scan could not read 3 sectors: files stored there were not found and are not saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveVolume v;
    v.File("NOTES.TXT", 0, 10, 700);
    v.File("INDEX.TXT", 7, 30, 10);
    g_ScanState.unread = c.unread;
    Pages pages;
    const SaveDataOutcome out = SaveDataThread(v.Request(kRootAndPhotos), pages);
    const std::string_view end = SaveEndText(g_CopiedBytes.load(), 710, out);
    EXPECT_EQ(v.Read(v.dir / "out/Photos/INDEX.TXT"), v.Expected(30, 10));
    if (!c.line) {
      EXPECT_EQ(WithIncompleteFiles(end, out), kSavingCompleted);
      continue;
    }
    EXPECT_EQ(WithIncompleteFiles(end, out), std::string(kSavingNotCompleted) + "\n" + c.line);
  }
}

// A full target in the middle of a file asks the copy-error question and the copy does not say
// it is complete; an unwritable target folder ends it before any file.
TEST(SaveData, FailuresMakeTheCopyIncomplete) {
  SaveVolume v;
  v.File("big.bin", 0, 10, 3000);
  v.File("small.bin", 0, 20, 100);
  struct Errors : CopyErrorPrompt {
    int asked = 0;
    CopyErrorAnswer AskCopyError() override {
      ++asked;
      return CopyErrorAnswer::Skip;
    }
  } errors;
  SetCopyErrorPrompt(&errors);
  static int writes;
  writes = 0;
  // The target fills up in big.bin: its write takes 1,024 bytes, and the one after is refused.
  SetTargetWriteFunction([](int fd, const void* data, size_t size) -> ssize_t {
    ++writes;
    if (writes == 1) return ::write(fd, data, std::min<size_t>(size, 1024));
    if (writes == 2) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  });
  const FolderWalk walk = {0, {{0, {}}}};
  Pages pages;
  const SaveDataOutcome out = SaveDataThread(v.Request(walk), pages);
  EXPECT_EQ(errors.asked, 1);
  EXPECT_EQ(out.filesIncomplete, 1u);
  EXPECT_EQ(v.Read(v.dir / "out/small.bin"), v.Expected(20, 100));
  EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), 3100, out), kSavingNotCompleted);
  // The end says besides how many files were not copied whole, and which.
  EXPECT_EQ(WithIncompleteFiles(kSavingNotCompleted, out),
            "Saving not completed successfully.\n1 file was not fully copied.\n"
            "Cut short or not saved:\n" +
                (v.dir / "out/big.bin").string());
  SaveDataOutcome three;
  three.filesIncomplete = 3;
  EXPECT_EQ(WithIncompleteFiles("Saving aborted.", three),
            "Saving aborted.\n3 files were not fully copied.");
  EXPECT_EQ(WithIncompleteFiles(kSavingCompleted, SaveDataOutcome{}), kSavingCompleted);
  SetTargetWriteFunction(nullptr);

  // A file standing where the target folder must be stays as it is.
  std::ofstream(v.dir / "blocked") << "keep me";
  SaveDataRequest r = v.Request(walk);
  r.targetPath = (v.dir / "blocked").string();
  const SaveDataOutcome blocked = SaveDataThread(r, pages);
  EXPECT_TRUE(blocked.rootFailed);
  EXPECT_EQ(SaveEndText(0, 0, blocked), kSavingNotCompleted);
  EXPECT_EQ(v.Read(v.dir / "blocked").size(), 7u);
}

// A sector that cannot be read inside a multi-sector read costs its file only that sector. The
// file is counted with those not fully copied, keeps no source time, and the end notice names it
// by the path it was saved under (numbered, as its name was taken), beside the file the full
// target cut short.
TEST(SaveData, FilesWithUnreadableSectorsAndCutShortFilesAreCountedAndNamed) {
  SaveVolume v(8);  // 4 KiB clusters, each read in one read of 8 sectors
  v.File("BIG.BIN", 0, 20, 5 * 4096);
  v.File("NOTES.TXT", 0, 30, 100);
  v.File("PHOTO.JPG", 7, 10, 3 * 4096 - 300);
  // The fourth sector of the photo's second cluster.
  v.disk.Plan().badSectors = {SaveVolume::kData + (11 - 2) * 8 + 3};
  const fs::path target = v.dir / "out";
  fs::create_directories(target / "Photos");
  std::ofstream(target / "Photos/PHOTO.JPG") << "old";
  ScriptedReplace replace;
  replace.answers = {kReplaceRename};
  SetReplacePrompt(&replace);
  test_support::RecordingPrompts skip({1});
  test_support::ScopedPrompts installed(skip);
  struct Errors : CopyErrorPrompt {
    CopyErrorAnswer AskCopyError() override { return CopyErrorAnswer::Skip; }
  } errors;
  SetCopyErrorPrompt(&errors);
  static int writes;
  writes = 0;
  // The target fills up after BIG.BIN's second cluster: the first write takes two clusters of
  // the five, the next finds the disk full.
  SetTargetWriteFunction([](int fd, const void* data, size_t size) -> ssize_t {
    ++writes;
    if (writes == 1) return ::write(fd, data, std::min<size_t>(size, 2 * 4096));
    if (writes == 2) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  });
  const FolderWalk walk = {0, {{0, {}}, {7, {"Photos"}}}};
  Pages pages;
  const SaveDataOutcome out = SaveDataThread(v.Request(walk), pages);
  SetTargetWriteFunction(nullptr);

  std::vector<std::byte> photo = v.Expected(10, 3 * 4096 - 300);
  std::fill_n(photo.begin() + 4096 + 3 * 512, 512, std::byte{0});
  EXPECT_EQ(v.Read(target / "Photos/PHOTO0.JPG"), photo);
  EXPECT_EQ(v.Read(target / "Photos/PHOTO.JPG").size(), 3u);
  EXPECT_EQ(v.Read(target / "BIG.BIN"), v.Expected(20, 2 * 4096));  // the part written stays
  EXPECT_EQ(v.Read(target / "NOTES.TXT"), v.Expected(30, 100));
  EXPECT_EQ(skip.badSectorQuestions, 1);
  const auto when = DosTimeToTimespec((2021 - 1980) << 9 | 3 << 5 | 4, 5 << 11);
  auto hasSourceTime = [&](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && st.st_mtim.tv_sec == when->tv_sec;
  };
  EXPECT_TRUE(hasSourceTime(target / "NOTES.TXT"));
  EXPECT_FALSE(hasSourceTime(target / "Photos/PHOTO0.JPG"));
  EXPECT_FALSE(hasSourceTime(target / "BIG.BIN"));
  EXPECT_EQ(g_CopiedFileCount.load(), 3u);
  EXPECT_EQ(out.filesIncomplete, 2u);
  EXPECT_EQ(out.zeroFilledSectors, 1u);
  EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), 5 * 4096 + 100 + 3 * 4096 - 300, out),
            kSavingNotCompleted);
  EXPECT_EQ(WithIncompleteFiles(kSavingNotCompleted, out),
            "Saving not completed successfully.\n"
            "2 files were not fully copied.\n"
            "Cut short or not saved:\n" +
                (target / "BIG.BIN").string() +
                "\n"
                "Saved with zeros where sectors could not be read:\n" +
                (target / "Photos/PHOTO0.JPG").string() + "\nSaved under another name:\n" +
                (target / "Photos/PHOTO0.JPG").string() + " (was PHOTO.JPG)");
}

// Of many files of one kind the notice names the first few, then says how many more; each reason
// has its group, in one order whatever order the copy met them in.
TEST(SaveData, TheEndNoticeNamesTheFirstFilesThenHowManyMore) {
  SaveDataOutcome out;
  for (int i = 0; i < 7; ++i) out.Named(CutReason::Stopped).Add("/t/cut" + std::to_string(i));
  out.Named(CutReason::ZeroFilled).Add("/t/zeros");
  out.Named(CutReason::Claimed).Add("/t/twice");
  out.Named(CutReason::Overwritten).Add("/t/taken");
  out.filesIncomplete = 10;
  EXPECT_EQ(WithIncompleteFiles("Saving aborted.", out),
            "Saving aborted.\n10 files were not fully copied.\nCut short or not saved:\n"
            "/t/cut0\n/t/cut1\n/t/cut2\n/t/cut3\n/t/cut4\nand 2 more.\n"
            "Overwritten by other data:\n/t/taken\n"
            "Also claimed by another file found:\n/t/twice\n"
            "Saved with zeros where sectors could not be read:\n/t/zeros");
  EXPECT_EQ(out.Named(CutReason::Stopped).Count(), 7u);
}

// A deleted file whose cluster a live file holds now is not saved with the live file's bytes: the
// copy makes no file of it and names it under its reason, while the live file comes out whole; a
// deleted file whose clusters nothing took comes out whole. The end text does not say complete.
TEST(SaveData, ADeletedFileWhoseClustersALiveFileHoldsIsNamedNotSaved) {
  SaveVolume v;
  v.File("LIVE.TXT", 0, 10, 1000);
  v.File("_LD.TXT", 0, 10, 700, true, /*deleted=*/true);
  v.File("_PART.TXT", 0, 30, 900, true, /*deleted=*/true);
  // An older version under the live file's name: it would take a numbered name, but nothing of
  // it is left to save, so it is named by its own name and is saved under no other.
  v.File("LIVE.TXT", 0, 10, 600, true, /*deleted=*/true);
  const FolderWalk walk = {0, {{0, {}}}};
  Pages pages;
  const SaveDataOutcome out = SaveDataThread(v.Request(walk), pages);
  const fs::path target = v.dir / "out";
  EXPECT_EQ(v.Read(target / "LIVE.TXT"), v.Expected(10, 1000));
  EXPECT_FALSE(fs::exists(target / "_LD.TXT"));
  EXPECT_FALSE(fs::exists(target / "LIVE0.TXT"));
  EXPECT_EQ(v.Read(target / "_PART.TXT"), v.Expected(30, 900));
  EXPECT_THAT(out.Named(CutReason::Overwritten).paths,
              testing::UnorderedElementsAre((target / "_LD.TXT").string(),
                                            (target / "LIVE.TXT").string()));
  EXPECT_TRUE(out.renamed.empty());
  EXPECT_EQ(out.filesIncomplete, 2u);
  EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), 3200, out), kSavingNotCompleted);
}

TEST(SaveData, CreateDirectoryPathMakesEveryMissingLevel) {
  char pattern[] = "/tmp/merrowind-mkpath-XXXXXX";
  const fs::path base = ::mkdtemp(pattern);
  EXPECT_TRUE(CreateDirectoryPath((base / "a/b/c").string()));
  EXPECT_TRUE(fs::is_directory(base / "a/b/c"));
  EXPECT_TRUE(CreateDirectoryPath((base / "a/b/c/").string()));
  std::ofstream(base / "file") << "x";
  EXPECT_FALSE(CreateDirectoryPath((base / "file/sub").string()));
  EXPECT_TRUE(fs::is_regular_file(base / "file"));
  EXPECT_FALSE(CreateDirectoryPath(""));
  fs::remove_all(base);
}

// The chosen disk's name names another disk by the time the copy reads: one refusal, no further
// open, no file made of what was not read, and the copy ends not completed.
// On NTFS the first file's FILE record is what the refusal leaves unread, on FAT its data.
TEST(SaveData, ACopyFromADiskThatChangedEndsAtTheFirstRefusal) {
  for (const FileSystemKind kind : {FileSystemKind::Fat16, FileSystemKind::Ntfs}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SaveVolume v;
    v.File("NOTES.TXT", 0, 10, 700);
    v.File("INDEX.TXT", 0, 30, 10);
    v.File("BEACH.JPG", 9, 20, 1500);
    SaveDataRequest request = v.Request(kRootAndPhotos);
    if (kind == FileSystemKind::Ntfs) {
      // Records of two sectors, read at their sectors (as after a formatted scan).
      g_ScanState.fileSystem = FileSystemKind::Ntfs;
      g_VolumeGeometry.SectorsPerMftRecord = 2;
      request.fileSystem = FileSystemKind::Ntfs;
      request.recordsAtLocator = true;
      for (FileRecord* f = g_ScanState.fileList.head; f; f = f->next) f->locator = 40 + f->id;
    }
    const SizeTotals totals = SizeWalk(kRootAndPhotos, [](const FileRecord&) { return true; });
    // The identity of the disk chosen: the same size, another serial number.
    DeviceIdentity chosen;
    chosen.sizeBytes = (SaveVolume::kData + 100) * 512;
    chosen.serial = "S-1001";
    ExpectDevice("\\\\.\\PhysicalDrive0", chosen);
    Pages pages;
    const SaveDataOutcome outcome = SaveDataThread(request, pages);
    EXPECT_EQ(v.disk.Plan().opens, 1);
    EXPECT_TRUE(ChosenDiskRefused());
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(SaveEndText(g_CopiedBytes.load(), totals.byteTotal, outcome), kSavingNotCompleted);
    EXPECT_FALSE(fs::exists(v.dir / "out" / "NOTES.TXT"));
    EXPECT_FALSE(fs::exists(v.dir / "out" / "Photos"));
    // Nothing was saved, and the end says so of every checked file, not of one cut short.
    EXPECT_EQ(outcome.filesIncomplete, 0u);
    EXPECT_EQ(
        WithIncompleteFiles(SaveEndText(g_CopiedBytes.load(), totals.byteTotal, outcome), outcome),
        "Saving not completed successfully.\nSaving stopped: 3 checked files were not saved "
        "at all.");
    ForgetExpectedDevices();
  }
}

namespace {
// Bytes the fake target still takes before it is full.
int64_t g_TargetRoom = 0;
ssize_t WriteUntilFull(int fd, const void* data, size_t size) {
  if (g_TargetRoom <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t take = std::min<size_t>(size, static_cast<size_t>(g_TargetRoom));
  const ssize_t wrote = ::write(fd, data, take);
  if (wrote > 0) g_TargetRoom -= wrote;
  return wrote;
}
}  // namespace

// A copy that stops (an Abort answer when the target is full, the page's Stop) says so at its end
// and how many checked files it never saved, besides naming the file it cut short; unchecked files
// and files the settings leave out are not among them (the latter have a line of their own, also
// for the files after the stop). The files before the stop are whole, with their times; the one
// cut short keeps the start of its bytes, without its time.
TEST(SaveData, AStoppedCopySaysHowManyCheckedFilesItNeverSaved) {
  struct Case {
    const char* what;
    int64_t room;     // bytes the target takes; -1: room for all
    bool stopInBig;   // the page's Stop while BIG.BIN is written
    const char* cut;  // the file cut short
    uint32_t notSaved;
    std::string_view endText;  // the first line, as the page chooses it
    std::string tail;          // what follows the end text
  };
  const Case cases[] = {
      {"a full target in BIG.BIN, Abort", 700 + 1024, false, "BIG.BIN", 3, kSavingNotCompleted,
       "\nSaving stopped: 3 checked files were not saved at all.\n"
       "1 checked file was left out by the saving settings.\n1 file was not fully copied."},
      {"Stop in BIG.BIN", -1, true, "BIG.BIN", 3, kSavingAborted,
       "\nSaving stopped: 3 checked files were not saved at all.\n"
       "1 checked file was left out by the saving settings.\n1 file was not fully copied."},
      {"a full target in the last file, Abort", 700 + 150000 + 100 + 1500, false,
       "Photos/2020/INDEX.TXT", 0, kSavingNotCompleted,
       "\nSaving stopped.\n1 checked file was left out by the saving settings.\n"
       "1 file was not fully copied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveVolume v(8);  // clusters of 4 KiB, read 16 at a time: BIG.BIN takes three reads
    v.File("NOTES.TXT", 0, 10, 700);
    v.File("BIG.BIN", 0, 20, 150000);
    v.File("SMALL.BIN", 0, 60, 100);
    v.File("UNCHECKED.BIN", 7, 62, 100, /*checked=*/false);
    v.File("BEACH.JPG", 7, 64, 1500);
    v.File("OLD.TXT", 9, 66, 100, true, /*deleted=*/true);  // left out by the settings
    v.File("INDEX.TXT", 9, 68, 10);
    g_DeletedFilter = 1;
    struct Errors : CopyErrorPrompt {
      CopyErrorAnswer AskCopyError() override { return CopyErrorAnswer::Abort; }
    } errors;
    SetCopyErrorPrompt(&errors);
    g_TargetRoom = c.room;
    if (c.room >= 0) SetTargetWriteFunction(WriteUntilFull);
    ScanControl control;
    struct StopIn : Pages {
      ScanControl* control = nullptr;
      void OnFileProgress(std::u16string_view name, uint64_t, uint64_t) override {
        if (control && name == u"BIG.BIN") control->RequestStop();
      }
    } pages;
    if (c.stopInBig) pages.control = &control;
    SaveDataRequest request = v.Request(kRootAndPhotos);
    request.control = &control;
    const SaveDataOutcome out = SaveDataThread(request, pages);
    SetTargetWriteFunction(nullptr);

    const fs::path target = v.dir / "out";
    const std::string cutPath = (target / c.cut).string();
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.notSaved, c.notSaved);
    EXPECT_EQ(WithIncompleteFiles(c.endText, out),
              std::string(c.endText) + c.tail + "\nCut short or not saved:\n" + cutPath);
    // Whole files carry their bytes and times; the cut one the start of its bytes only.
    const auto when = DosTimeToTimespec((2021 - 1980) << 9 | 3 << 5 | 4, 5 << 11);
    auto sourceTime = [&](const fs::path& p) {
      struct stat st {};
      return ::stat(p.c_str(), &st) == 0 && st.st_mtim.tv_sec == when->tv_sec;
    };
    const struct {
      const char* path;
      uint32_t first, size;
    } files[] = {{"NOTES.TXT", 10, 700},
                 {"BIG.BIN", 20, 150000},
                 {"SMALL.BIN", 60, 100},
                 {"Photos/BEACH.JPG", 64, 1500},
                 {"Photos/2020/INDEX.TXT", 68, 10}};
    bool reached = true;
    for (const auto& f : files) {
      const fs::path p = target / f.path;
      if (f.path == std::string_view(c.cut)) {
        reached = false;
        if (!fs::exists(p)) continue;
        const std::vector<std::byte> kept = v.Read(p);
        EXPECT_LT(kept.size(), f.size) << f.path;
        std::vector<std::byte> want = v.Expected(f.first, f.size);
        want.resize(kept.size());
        EXPECT_EQ(kept, want) << f.path;
        EXPECT_FALSE(sourceTime(p)) << f.path;
      } else if (reached) {
        EXPECT_EQ(v.Read(p), v.Expected(f.first, f.size)) << f.path;
        EXPECT_TRUE(sourceTime(p)) << f.path;
      } else {
        EXPECT_FALSE(fs::exists(p)) << f.path;
      }
    }
    EXPECT_FALSE(fs::exists(target / "Photos/UNCHECKED.BIN"));
    EXPECT_FALSE(fs::exists(target / "Photos/2020/OLD.TXT"));
  }
}
