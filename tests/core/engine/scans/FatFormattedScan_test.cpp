#include "engine/scans/FatFormattedScan.h"
#include "engine/scans/FatContinuations.h"
#include "engine/scans/FatDirectoryWalk.h"
#include "engine/scans/FileSystemDump.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "platform/TextCodec.h"
#include "prompts/UserPrompts.h"
#include "saving/ProgramState.h"
#include "storage/BadSectorPolicy.h"
#include "storage/SectorIo.h"
#include "tests/core/TestPrompts.h"
#include "tests/core/storage/fat/FatTestImage.h"

using namespace fat_test;

namespace {

// A FAT16 volume of one sector per cluster that was formatted again: empty FATs at 1 and 5, an
// empty root at 9 (4 sectors), cluster 2 at sector 13, 200 sectors in all.
class FormattedFat16 {
 public:
  static constexpr uint64_t kRoot = 9;
  static constexpr uint64_t kBase = 11;

  FormattedFat16() : disk(200) {
    ResetProgramState();
    g_FormattedMode = 1;
    g_ScanState.fileSystem = FileSystemKind::Fat16;
    g_VolumeGeometry = {0, 0, 0, 0, 1, 4, kRoot, 4, 1, kBase, 1, 5};
  }
  ~FormattedFat16() { ResetProgramState(); }

  void Root(const Bytes& entries) { disk.Write(kRoot * 512, entries); }
  void Cluster(uint32_t c, const Bytes& entries) { disk.Write((kBase + c) * 512, entries); }
  // A directory cluster at c: "." naming `self`, ".." naming parent, then entries.
  void Directory(uint32_t c, uint32_t self, uint32_t parent, const Bytes& entries = {}) {
    Bytes b = ShortEntry({".          ", 0x10, self, 0, 0x5021, 0x6000, 0x4F00, 0x1234, 0x5022});
    Append(b, ShortEntry({"..         ", 0x10, parent}));
    Append(b, entries);
    Cluster(c, b);
  }

  MemoryVolume disk;
};

struct StepRecorder final : ScanObserver {
  void OnStepText(std::string_view text) override { steps.emplace_back(text); }
  // Each caption with the number of steps shown before it.
  void OnSizeLabel(std::string_view text) override { labels.emplace_back(steps.size(), text); }
  std::vector<std::string> steps;
  std::vector<std::pair<size_t, std::string>> labels;
};

template <class R>
std::string NameOf(const R& r) {
  return r.ansiName.IsSet() ? Utf16ToUtf8(FatShortNameToUtf16(std::string(r.ansiName.View())))
                            : Utf16ToUtf8(r.wideName.View());
}

ScanEnd Scan(ScanControl& control, StepRecorder* steps = nullptr,
             test_support::RecordingPrompts* prompts = nullptr) {
  StepRecorder local;
  ScanJob job{control, steps ? *steps : local};
  SetUserPrompts(prompts);
  const ScanEnd end = FatFormattedScanThread(job);
  SetUserPrompts(nullptr);
  return end;
}

ScanEnd Scan() {
  ScanControl control;
  return Scan(control);
}

const FolderRecord* Folder(uint32_t id) {
  return FindFolderRecord(id, 0);
}

// Every folder reaches the root through its parents, the list is sorted by parent from its second
// record on, and every folder is found among its parent's children.
void ExpectWholeTree() {
  const FolderRecord* head = g_ScanState.folderList.head;
  ASSERT_NE(head, nullptr);
  uint32_t previous = 0, count = 0;
  for (const FolderRecord* f = head; f; f = f->next, ++count) {
    if (f != head) {
      EXPECT_GE(f->parentId, previous) << NameOf(*f);
      previous = f->parentId;
    }
    uint32_t id = f->parentId, steps = 0;
    for (; id != 0 && steps <= g_ScanState.folderCount.load(); ++steps) {
      const FolderRecord* p = Folder(id);
      ASSERT_NE(p, nullptr) << NameOf(*f) << " has no parent " << id;
      id = p->parentId;
    }
    EXPECT_EQ(id, 0u) << NameOf(*f) << " does not reach the root";
    bool listed = false;
    ForEachChild(g_ScanState.folderList, f->parentId, [&](FolderRecord& c) { listed |= &c == f; });
    EXPECT_TRUE(listed) << NameOf(*f) << " is not among the children of " << f->parentId;
  }
  EXPECT_EQ(count, g_ScanState.folderCount.load());
}

}  // namespace

TEST(FatFormattedScan, FoldersComeFromDirectoryClustersAndTakeTheirNamesFromTheirParents) {
  FormattedFat16 v;
  Bytes root = LongNameEntries(u"Documents", Short11("DOCUME~1", ""));
  Append(root, ShortEntry({Short11("DOCUME~1", ""), 0x10, 20}));
  Append(root, ShortEntry({Short11("README", "TXT"), 0x20, 70, 100, 0x5321, 0x6000}));
  Append(root, ShortEntry({Short11("ELSE", ""), 0x10, 22}));  // stale: 22 lies in 20, not root
  v.Root(root);
  Bytes docs = ShortEntry({Short11("A", "TXT"), 0x20, 71, 200});
  Append(docs, ShortEntry({"\xE5UB        ", 0x10, 22}));  // a deleted subfolder
  v.Directory(20, 20, 0, docs);
  v.Directory(22, 22, 20, ShortEntry({Short11("B", "TXT"), 0x20, 72, 300}));
  v.Directory(30, 22, 20);  // an old copy of cluster 22 elsewhere: not a folder
  v.Directory(35, 35, 0);   // never named: keeps its Dir name
  EXPECT_EQ(Scan(), ScanEnd::Finished);

  std::map<std::string, std::pair<uint32_t, uint32_t>> folders;  // name -> (id, parent)
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
    folders[NameOf(*f)] = {f->id, f->parentId};
  EXPECT_EQ(folders,
            (std::map<std::string, std::pair<uint32_t, uint32_t>>{{"Lost", {kLostFolderId, 0}},
                                                                  {"Documents", {20, 0}},
                                                                  {"_UB", {22, 20}},
                                                                  {"Dir3", {35, 0}}}));
  EXPECT_EQ(Folder(22)->deleted, 'y');
  EXPECT_EQ(Folder(20)->deleted, 'n');
  // The found folder keeps the times of its "." entry.
  EXPECT_EQ(Folder(35)->modified, (TimeHalves{0x5021, 0x6000}));
  EXPECT_EQ(Folder(35)->created, (TimeHalves{0x4F00, 0x1234}));
  EXPECT_EQ(Folder(35)->accessed, (TimeHalves{0x5022, 0}));

  std::map<std::string, std::pair<uint32_t, uint8_t>> files;  // name -> (parent, deleted)
  for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next)
    files[NameOf(*f)] = {f->parentId, f->deleted};
  EXPECT_EQ(files, (std::map<std::string, std::pair<uint32_t, uint8_t>>{
                       {"README.TXT", {0, 'n'}}, {"A.TXT", {20, 'n'}}, {"B.TXT", {22, 'y'}}}));
  EXPECT_EQ(g_ScanState.totalSize.load(), 600u);
  ExpectWholeTree();
}

// The folder search reads the data area in large chunks; a chunk with a bad sector is read again
// cluster by cluster, so the user is asked once per unreadable directory sector, as when every
// cluster was read alone, and only that cluster's folder is lost.
TEST(FatFormattedScan, BadSectorsInTheFolderSearchAreAskedAboutPerCluster) {
  struct Case {
    int answer;
    int questions;
  } cases[] = {{1, 2}, {0, 2}, {3, 1}};
  // Sectors the scan zero-fills on a good disk (the walks read past the small disk's end).
  uint64_t zeroedWhenGood = 0;
  {
    FormattedFat16 v;
    ResetZeroFilledSectorCount();
    ASSERT_EQ(Scan(), ScanEnd::Finished);
    zeroedWhenGood = ZeroFilledSectorCount();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    FormattedFat16 v;
    v.Directory(35, 35, 0);
    v.Directory(36, 36, 0);
    v.Directory(90, 90, 0);
    v.disk.Plan().badSectors = {FormattedFat16::kBase + 35, FormattedFat16::kBase + 90};
    test_support::RecordingPrompts prompts({c.answer});
    ScanControl control;
    ResetZeroFilledSectorCount();
    EXPECT_EQ(Scan(control, nullptr, &prompts), ScanEnd::Finished);
    EXPECT_EQ(prompts.badSectorQuestions, c.questions);
    EXPECT_EQ(ZeroFilledSectorCount() - zeroedWhenGood, 2u);
    std::set<uint32_t> ids;
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) ids.insert(f->id);
    EXPECT_EQ(ids, (std::set<uint32_t>{kLostFolderId, 36}));
  }
}

// A folder whose parent was not found, one that names itself as its parent (garbage "." and
// ".."), and two that name each other all end under "Lost", in the list's order, and every reader
// that follows parents reaches the root.
// The folder search shows sectors; from the root step on the value is the size of the files
// found, under its own caption.
TEST(FatFormattedScan, TheRootStepCaptionsTheValueAsTotalSize) {
  FormattedFat16 v;
  v.Root(ShortEntry({Short11("README", "TXT"), 0x20, 70, 100}));
  ScanControl control;
  StepRecorder steps;
  ASSERT_EQ(Scan(control, &steps), ScanEnd::Finished);
  ASSERT_GE(steps.steps.size(), 3u);
  EXPECT_EQ(steps.steps[2], kFatInsertingRootStep);
  const std::vector<std::pair<size_t, std::string>> want = {{2, std::string(kTotalSizeLabel)}};
  EXPECT_EQ(steps.labels, want);
}

TEST(FatFormattedScan, LostParentsAndLoopsGoUnderLost) {
  FormattedFat16 v;
  v.Directory(10, 10, 0);
  v.Directory(11, 11, 10);
  v.Directory(40, 40, 99);  // parent never found
  v.Directory(41, 41, 41);  // its own parent
  v.Directory(42, 42, 43);  // 42 and 43 are each other's parent
  v.Directory(43, 43, 42);
  v.Directory(44, 44, 42, ShortEntry({Short11("IN", "TXT"), 0x20, 80, 5}));
  EXPECT_EQ(Scan(), ScanEnd::Finished);
  EXPECT_EQ(Folder(11)->parentId, 10u);
  EXPECT_EQ(Folder(40)->parentId, kLostFolderId);
  EXPECT_EQ(Folder(41)->parentId, kLostFolderId);
  EXPECT_EQ((Folder(42)->parentId == kLostFolderId) + (Folder(43)->parentId == kLostFolderId), 1);
  EXPECT_EQ(Folder(44)->parentId, 42u);
  EXPECT_EQ(g_ScanState.folderCount.load(), 8u);
  ExpectWholeTree();
}

TEST(FatFormattedScan, SectorsPerClusterZeroCannotBeScanned) {
  FormattedFat16 v;
  g_VolumeGeometry.SectorsPerCluster = 0;
  v.Directory(10, 10, 0);
  test_support::RecordingPrompts prompts;
  ScanControl control;
  EXPECT_EQ(Scan(control, nullptr, &prompts), ScanEnd::Discard);
  EXPECT_EQ(prompts.notices,
            (std::vector<std::string>{std::string(kFatFormattedImpossibleNotice)}));
  EXPECT_EQ(g_ScanState.fileCount.load(), 0u);
}

// The volume was formatted again with another layout: its old folders lie 2 sectors further on
// than the present boot sector puts their clusters (cluster c at 13 + c). Their "." entries tell,
// and the scan reads them, their files and the copy's clusters where they were written. A single
// old folder tells nothing: the scan reads with the present layout, where no folder opens, and
// lists nothing it would read through a guess.
TEST(FatFormattedScan, TheOldFoldersGiveTheLayoutTheyWereWrittenWith) {
  struct Case {
    const char* what;
    std::vector<uint32_t> folders;  // old clusters of the folders, all under the first
    ScanEnd end;
    uint32_t base;  // the cluster base the scan reads the lists with
  } cases[] = {
      {"three old folders", {20, 25, 40}, ScanEnd::Finished, FormattedFat16::kBase + 2},
      {"one old folder", {20}, ScanEnd::Finished, FormattedFat16::kBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormattedFat16 v;
    // Written 2 sectors on: the directory of old cluster n at sector kBase + 2 + n.
    const auto old = [&](uint32_t n, uint32_t parent, const Bytes& entries) {
      v.Directory(n + 2, n, parent, entries);
    };
    for (size_t i = 0; i < c.folders.size(); ++i) {
      Bytes entries =
          ShortEntry({Short11("F" + std::to_string(i), "TXT"), 0x20, c.folders[i] + 1, 100});
      if (i == 0)
        for (size_t k = 1; k < c.folders.size(); ++k)
          Append(entries, ShortEntry({Short11("SUB" + std::to_string(k), ""), 0x10, c.folders[k]}));
      old(c.folders[i], i == 0 ? 0 : c.folders[0], entries);
    }
    test_support::RecordingPrompts prompts;
    ScanControl control;
    EXPECT_EQ(Scan(control, nullptr, &prompts), c.end);
    EXPECT_EQ(ListsGeometry().ClusterBaseSector, c.base);
    // The volume's own geometry stays its boot sector's, by which a scan log finds the disk.
    EXPECT_EQ(g_VolumeGeometry.ClusterBaseSector, FormattedFat16::kBase);
    EXPECT_TRUE(prompts.notices.empty());
    if (c.folders.size() == 1) {
      EXPECT_FALSE(g_ScanState.readGeometry.has_value());
      EXPECT_EQ(g_ScanState.folderCount.load(), 1u);  // "Lost"
      EXPECT_EQ(g_ScanState.fileCount.load(), 0u);
      continue;
    }
    // No FAT of that layout is known: none is read.
    EXPECT_EQ(ListsGeometry().Fat1StartSector, 0u);
    EXPECT_EQ(ListsGeometry().FatSizeSectors, 0u);
    std::map<std::string, std::pair<uint32_t, uint32_t>> folders;  // name -> (id, parent)
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
      folders[NameOf(*f)] = {f->id, f->parentId};
    EXPECT_EQ(folders,
              (std::map<std::string, std::pair<uint32_t, uint32_t>>{{"Lost", {kLostFolderId, 0}},
                                                                    {"Dir1", {20, 0}},
                                                                    {"SUB1", {25, 20}},
                                                                    {"SUB2", {40, 20}}}));
    std::map<std::string, uint32_t> files;  // name -> first cluster
    for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next) files[NameOf(*f)] = f->id;
    EXPECT_EQ(files,
              (std::map<std::string, uint32_t>{{"F0.TXT", 21}, {"F1.TXT", 26}, {"F2.TXT", 41}}));
    ExpectWholeTree();
  }
}

// Stop ends the step it falls in; in formatted recovery the steps after it still run on what was
// found, in deleted-data recovery (the fall-back) the results come at once after the lost folders.
TEST(FatFormattedScan, StopEndsTheCurrentStep) {
  for (const bool formattedMode : {true, false}) {
    FormattedFat16 v;
    g_FormattedMode = formattedMode ? 1 : 0;
    v.Root(ShortEntry({Short11("TOP", "TXT"), 0x20, 70, 1}));
    v.Directory(50, 50, 0);
    ScanControl control;
    control.RequestStop();
    StepRecorder steps;
    EXPECT_EQ(Scan(control, &steps), ScanEnd::Stopped);
    EXPECT_EQ(Folder(50), nullptr) << "the search stopped at its first cluster";
    EXPECT_EQ(g_ScanState.fileCount.load(), formattedMode ? 1u : 0u);
    EXPECT_EQ(steps.steps.size(), formattedMode ? 4u : 1u);
  }
}

TEST(FatFormattedScan, CancelEndsAtOnce) {
  FormattedFat16 v;
  v.Directory(50, 50, 0);
  ScanControl control;
  control.Cancel();
  EXPECT_EQ(Scan(control), ScanEnd::Cancelled);
}

// In partition recovery the folders come from the dump and only the chosen file system's are
// read and named.
TEST(FatFormattedScan, PartitionModeReadsOnlyTheChosenFileSystem) {
  FormattedFat16 v;
  g_FormattedMode = 0;
  g_PartitionMode = 1;
  g_PartitionPass = 1;
  g_ScanState.chosenFileSystem = 2;
  v.Root(ShortEntry({Short11("NAMED", ""), 0x10, 20}));
  v.Directory(20, 20, 0, ShortEntry({Short11("X", "TXT"), 0x20, 71, 7}));
  for (int16_t partition : {int16_t{1}, int16_t{2}}) {
    NewFolder f;
    f.ansiName = partition == 1 ? "Dir1" : "Dir2";
    f.id = 20;
    f.partition = partition;
    AddFolderRecord(f);
  }
  EXPECT_EQ(Scan(), ScanEnd::Finished);
  EXPECT_EQ(NameOf(*FindFolderRecord(20, 1)), "Dir1");
  EXPECT_EQ(NameOf(*FindFolderRecord(20, 2)), "NAMED");
  EXPECT_EQ(g_ScanState.fileCount.load(), 1u);
}

// With the FAT cleared a folder's chain is its first cluster. A later cluster (directory entries
// without ".") joins a folder only where a long name cut at a cluster's end goes on in it, or the
// FAT still chains it; every other run of them becomes a folder "Dir<n>" under "Lost", so no file
// is listed in a folder it was not in and none is left out.
TEST(FatFormattedScan, LaterFolderClustersJoinOnlyTheFolderTheyCertainlyBelongTo) {
  FormattedFat16 v;
  // n short file entries with clusters from firstCluster on.
  auto files = [](const std::string& prefix, uint32_t firstCluster, size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i)
      Append(b, ShortEntry({Short11(prefix + std::to_string(i), "TXT"), 0x20,
                            static_cast<uint32_t>(firstCluster + i), 10}));
    return b;
  };
  // A long name of two fragments cut after its first fragment (on disk, the one marked last).
  auto cut = [](const std::u16string& name, const std::string& short11) {
    const Bytes all = LongNameEntries(name, short11);
    return std::pair{Bytes(all.begin(), all.begin() + 32), Bytes(all.begin() + 32, all.end())};
  };
  // Folder 20 ends on a cut name; its rest opens cluster 30, further on: 30 joins it.
  auto [a1, a2] = cut(u"Annual report.txt", Short11("ANNUAL~1", "TXT"));
  Bytes first = files("A", 100, 13);
  Append(first, a1);
  v.Directory(20, 20, 0, first);
  Bytes rest = a2;
  Append(rest, ShortEntry({Short11("ANNUAL~1", "TXT"), 0x20, 140, 10}));
  Append(rest, files("B", 120, 2));
  v.Cluster(30, rest);
  // Folder 40 fills its cluster; its subfolder 41 fills its own exactly; 42 holds more entries
  // with no name cut at either side: it is neither's for certain and goes under "Lost".
  v.Directory(40, 40, 0, files("C", 100, 14));
  v.Directory(41, 41, 40, files("D", 100, 14));
  v.Cluster(42, files("E", 150, 16));
  // Folder 50's cut matches the openings of 60 and 70 alike (a short name two folders share):
  // neither joins it, and the name cut at their start shows as its 8.3 name.
  auto [f1, f2] = cut(u"Family photo.jpg", Short11("FAMILY~1", "JPG"));
  first = files("F", 100, 13);
  Append(first, f1);
  v.Directory(50, 50, 0, first);
  for (const uint32_t c : {60u, 70u}) {
    Bytes b = f2;
    Append(b, ShortEntry({Short11("FAMILY~1", "JPG"), 0x20, c + 100, 10}));
    v.Cluster(c, b);
  }
  // Folder 80's cut matches 81, right after it, and 90: the one right after it joins.
  auto [g1, g2] = cut(u"Garden plan.png", Short11("GARDEN~1", "PNG"));
  first = files("G", 100, 13);
  Append(first, g1);
  v.Directory(80, 80, 0, first);
  for (const uint32_t c : {81u, 90u}) {
    Bytes b = g2;
    Append(b, ShortEntry({Short11("GARDEN~1", "PNG"), 0x20, c + 100, 10}));
    v.Cluster(c, b);
  }
  // Folders 110 and 111 hold the same names, written into both in turn, so both first clusters
  // end cut in the same name, and each went on into a cluster that opens with its rest: 112 and
  // 113. 112 lies right after 111, yet it may as well be 110's: neither joins either folder.
  auto [h1, h2] = cut(u"Holiday photo.jpg", Short11("HOLIDA~1", "JPG"));
  for (const auto& [c, prefix] : {std::pair{110u, "J"}, std::pair{111u, "K"}}) {
    first = files(prefix, 100, 13);
    Append(first, h1);
    v.Directory(c, c, 0, first);
  }
  for (const auto& [c, prefix] : {std::pair{112u, "L"}, std::pair{113u, "M"}}) {
    Bytes b = h2;
    Append(b, ShortEntry({Short11("HOLIDA~1", "JPG"), 0x20, c + 100, 10}));
    Append(b, files(prefix, 160, 2));
    v.Cluster(c, b);
  }
  // Folder 95: the FAT still chains 95 to 97.
  v.Directory(95, 95, 0, files("H", 100, 14));
  v.Cluster(97, files("I", 150, 2));
  v.disk.Put16At(1 * 512 + 2 * 95, 97);
  v.disk.Put16At(1 * 512 + 2 * 97, 0xFFFF);
  EXPECT_EQ(Scan(), ScanEnd::Finished);

  std::map<uint32_t, std::set<std::string>> byFolder;
  for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next)
    byFolder[f->parentId].insert(NameOf(*f));
  const auto named = [](const std::string& prefix, size_t n, std::set<std::string> more = {}) {
    for (size_t i = 0; i < n; ++i) more.insert(prefix + std::to_string(i) + ".TXT");
    return more;
  };
  EXPECT_EQ(byFolder[20], named("A", 13, named("B", 2, {"Annual report.txt"})));
  EXPECT_EQ(byFolder[40], named("C", 14));
  EXPECT_EQ(byFolder[41], named("D", 14));
  EXPECT_EQ(byFolder[42], named("E", 16));
  EXPECT_EQ(byFolder[50], named("F", 13));
  EXPECT_EQ(byFolder[60], std::set<std::string>{"FAMILY~1.JPG"});
  EXPECT_EQ(byFolder[70], std::set<std::string>{"FAMILY~1.JPG"});
  EXPECT_EQ(byFolder[80], named("G", 13, {"Garden plan.png"}));
  EXPECT_EQ(byFolder[90], std::set<std::string>{"GARDEN~1.PNG"});
  EXPECT_EQ(byFolder[95], named("H", 14, named("I", 2)));
  EXPECT_EQ(byFolder[110], named("J", 13));
  EXPECT_EQ(byFolder[111], named("K", 13));
  EXPECT_EQ(byFolder[112], named("L", 2, {"HOLIDA~1.JPG"}));
  EXPECT_EQ(byFolder[113], named("M", 2, {"HOLIDA~1.JPG"}));
  // Each run no folder owns is a folder under "Lost", named as the found folders are.
  for (const uint32_t id : {42u, 60u, 70u, 90u, 112u, 113u}) {
    const FolderRecord* f = Folder(id);
    ASSERT_NE(f, nullptr) << id;
    EXPECT_EQ(f->parentId, kLostFolderId) << id;
    EXPECT_EQ(NameOf(*f).rfind("Dir", 0), 0u) << id;
  }
  for (const uint32_t id : {30u, 81u, 97u}) EXPECT_EQ(Folder(id), nullptr) << id;
  ExpectWholeTree();
}

// The cut a cluster ends with and the one it opens with, as the joining compares them.
TEST(FatFormattedScan, LongNameCutsAtAClustersEnds) {
  const Bytes name3 = LongNameEntries(u"A name of three fragments.txt", Short11("ANAMEO~1", "TXT"));
  const Bytes shortEntry = ShortEntry({Short11("ANAMEO~1", "TXT"), 0x20, 5, 10});
  const uint8_t sum = static_cast<uint8_t>(name3[13]);
  const auto cluster = [](std::initializer_list<Bytes> parts, size_t size = 512) {
    Bytes b;
    for (const Bytes& p : parts) Append(b, p);
    b.resize(size, std::byte{0});
    return b;
  };
  // Fragments closing a full cluster that opens with a deleted entry (which opens no cut).
  const auto tailOf = [&](const Bytes& fragments) {
    Bytes b = ShortEntry({"\xE5" + Short11("X", "TXT").substr(1), 0x20, 5, 10});
    while (b.size() + fragments.size() < 512)
      Append(b, ShortEntry({Short11("X", "TXT"), 0x20, 5, 1}));
    Append(b, fragments);
    return b;
  };
  const Bytes first(name3.begin(), name3.begin() + 32), two(name3.begin(), name3.begin() + 64);
  const Bytes last1(name3.begin() + 64, name3.end()), last2(name3.begin() + 32, name3.end());
  Bytes whole = name3;
  Append(whole, shortEntry);
  Bytes deletedFragment = first;
  deletedFragment[0] = std::byte{0xE5};
  struct Case {
    const char* what;
    Bytes bytes;
    LongNameCut tail, head;
  } cases[] = {
      {"ends after the fragment marked last", tailOf(first), {sum, 3, true}, {}},
      {"ends after two fragments", tailOf(two), {sum, 2, true}, {}},
      {"ends with a whole name", tailOf(whole), {}, {}},
      {"ends with a deleted fragment", tailOf(deletedFragment), {}, {}},
      {"opens with the last fragment and the short entry",
       cluster({last1, shortEntry}),
       {},
       {sum, 1, true}},
      {"opens with two fragments and the short entry",
       cluster({last2, shortEntry}),
       {},
       {sum, 2, true}},
      {"opens with the short entry",
       cluster({shortEntry}),
       {},
       {FatShortNameChecksum(shortEntry), 0, true}},
      {"opens with a fragment of another name",
       cluster({last1, ShortEntry({Short11("B", ""), 0x20, 5})}),
       {},
       {}},
      {"opens with a whole name", cluster({name3, shortEntry}), {}, {}},
  };
  const auto same = [](const LongNameCut& a, const LongNameCut& b) {
    return a.set == b.set && (!a.set || (a.checksum == b.checksum && a.order == b.order));
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(LongNameTail(c.bytes), c.tail)) << c.what;
    EXPECT_TRUE(same(LongNameHead(c.bytes), c.head)) << c.what;
  }
}

TEST(FatFormattedScan, AFolderContinuationHoldsOnlyPlausibleEntries) {
  const auto cluster = [](std::initializer_list<Bytes> entries) {
    Bytes b;
    for (const Bytes& e : entries) Append(b, e);
    b.resize(512, std::byte{0});
    return b;
  };
  const Bytes file = ShortEntry({Short11("FILE", "TXT"), 0x20, 5, 10});
  Bytes lowercase = file;
  lowercase[1] = std::byte{'i'};
  Bytes highAttributes = file;
  highAttributes[11] = std::byte{0x40};
  Bytes badOrder = LongNameEntries(u"x", Short11("X", ""));
  badOrder[0] = std::byte{0x55};
  struct Case {
    const char* name;
    Bytes bytes;
    bool holds;
  } cases[] = {
      {"entries then zeros",
       cluster({file, LongNameEntries(u"A long one", Short11("ALONGO~1", "")),
                ShortEntry({Short11("ALONGO~1", ""), 0x10, 6})}),
       true},
      {"deleted entry first", cluster({ShortEntry({"\xE5ILE    TXT", 0x20, 5}), file}), true},
      {"all zeros", Bytes(512, std::byte{0}), false},
      {"a folder's first cluster",
       cluster({ShortEntry({".          ", 0x10, 5}), ShortEntry({"..         ", 0x10, 0})}),
       false},
      {"lower case in a short name", cluster({file, lowercase}), false},
      {"attribute bits no entry has", cluster({highAttributes}), false},
      {"long-name part out of order", cluster({badOrder}), false},
      {"text", Bytes(512, std::byte{'T'}), false},
      {"too short for an entry", Bytes(31, std::byte{'A'}), false},
      // A text file's line of dashes, and any other byte repeated that 8.3 names may hold.
      {"a line of dashes", Bytes(512, std::byte{'-'}), false},
      {"dollar signs", Bytes(512, std::byte{'$'}), false},
      {"dashes after a deleted mark", cluster({ShortEntry({"\xE5----------", 0x2D, 5})}), false},
      {"a blank inside the name",
       cluster(
           {ShortEntry({Short11("AB", "") + "", 0x20, 5}), ShortEntry({"AB CD   TXT", 0x20, 6})}),
       false},
      {"an extension before blanks", cluster({ShortEntry({"NAME    T X", 0x20, 5})}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsFolderContinuation(c.bytes), c.holds) << c.name;

  // On a volume of clusters 2 to 99 of 512 bytes: an entry's first cluster lies in it, and a
  // file's size fits the clusters from there on.
  FatVolume v;
  v.bits = 16;
  v.sectorsPerCluster = 1;
  v.clusterLimit = 100;
  const struct {
    const char* name;
    Bytes entry;
    bool holds;
  } bounded[] = {
      {"a file within the volume", ShortEntry({Short11("FILE", "TXT"), 0x20, 90, 512 * 10}), true},
      {"an empty file", ShortEntry({Short11("EMPTY", "TXT"), 0x20, 0, 0}), true},
      {"a folder within the volume", ShortEntry({Short11("SUB", ""), 0x10, 99}), true},
      {"a first cluster past the volume", ShortEntry({Short11("FAR", "TXT"), 0x20, 100, 10}),
       false},
      {"a size past the volume's end", ShortEntry({Short11("BIG", "TXT"), 0x20, 90, 512 * 10 + 1}),
       false},
      {"a folder at cluster 1", ShortEntry({Short11("SUB", ""), 0x10, 1}), false},
  };
  for (const auto& c : bounded)
    EXPECT_EQ(HoldsFolderContinuation(cluster({c.entry}), &v), c.holds) << c.name;
}

// Clusters of file data that look like directory entries are no folders: a text file of dashes
// (each 32 bytes read as an entry "--------.---" naming a cluster far past the volume), and a
// cluster that opens with "." and ".." but holds no entry a directory could hold. Nothing of them
// is listed; a folder found inside the dropped one goes under "Lost".
TEST(FatFormattedScan, AClusterOfOneRepeatedByteIsNotAFolder) {
  FormattedFat16 v;
  v.Cluster(30, Bytes(512, std::byte{'-'}));
  v.Cluster(31, Bytes(512, std::byte{'$'}));
  Bytes junk(64, std::byte{'-'});
  v.Directory(40, 40, 0, junk);
  v.Directory(41, 41, 40, ShortEntry({Short11("KEPT", "TXT"), 0x20, 60, 100}));
  ASSERT_EQ(Scan(), ScanEnd::Finished);
  std::map<std::string, std::pair<uint32_t, uint32_t>> folders;  // name -> (id, parent)
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
    folders[NameOf(*f)] = {f->id, f->parentId};
  std::set<std::string> files;
  for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next) files.insert(NameOf(*f));
  EXPECT_EQ(files, std::set<std::string>{"KEPT.TXT"});
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders.at("Lost"), std::make_pair(kLostFolderId, 0u));
  for (const auto& [name, where] : folders)
    if (name != "Lost") EXPECT_EQ(where, std::make_pair(41u, kLostFolderId)) << name;
  ExpectWholeTree();
}
