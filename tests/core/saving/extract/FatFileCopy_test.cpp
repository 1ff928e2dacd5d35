#include "saving/extract/FatFileCopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scans/ScanEvidence.h"
#include "prompts/CopyErrorPrompt.h"
#include "prompts/CopyGlobals.h"
#include "saving/ProgramState.h"
#include "saving/extract/CopyCounters.h"
#include "tests/core/saving/extract/FatCopyVolume.h"
#include "tests/core/storage/fat/FatTestImage.h"

using namespace fat_test;
namespace fs = std::filesystem;

namespace {

struct Recorder : CopyObserver {
  std::vector<uint64_t> progress;
  std::vector<std::u16string> started;  // "folder|name" of each file the page is told of
  bool admit = true;
  void OnFileStarted(std::u16string_view folder, std::u16string_view name) override {
    started.push_back(std::u16string(folder) + u"|" + std::u16string(name));
  }
  int skipAfter = -1;  // press Skip after this many progress reports
  bool Admit(const CopyCandidate&) override { return admit; }
  void OnFileProgress(std::u16string_view, uint64_t written, uint64_t) override {
    progress.push_back(written);
    if (static_cast<int>(progress.size()) == skipAfter) g_CopySkipOnce = 1;
  }
};

struct ScriptedCopyError : CopyErrorPrompt {
  int asked = 0;
  CopyErrorAnswer answer = CopyErrorAnswer::Skip;
  CopyErrorAnswer AskCopyError() override {
    ++asked;
    return answer;
  }
};

}  // namespace

// The written pieces of a file: whole reads until the last one, which is cut to the size.
TEST(FatFileCopy, WritesClusterPiecesCutToTheSize) {
  struct Case {
    uint32_t spc, size;
    std::vector<uint64_t> progress;
  };
  const Case cases[] = {{1, 1500, {512, 1024, 1500}}, {8, 10000, {4096, 8192, 10000}}};
  for (const Case& c : cases) {
    CopyVolume v(c.spc);
    v.Chain(CopyVolume::kFat1, {5, 9, 6});
    v.Chain(CopyVolume::kFat2, {5, 9, 6});
    Recorder rec;
    EXPECT_EQ(CopyFatFile(v.Request(u"a.bin", c.size, 5), rec), FatCopyResult::Written);
    EXPECT_EQ(rec.progress, c.progress);
    EXPECT_EQ(v.Written("a.bin"), v.From({5, 9, 6}, c.size));
    EXPECT_EQ(g_CopiedBytes.load(), c.size);
    EXPECT_EQ(g_CopiedFileCount.load(), 1u);
  }
}

TEST(FatFileCopy, ChainFromEitherTableOrConsecutiveClusters) {
  struct Case {
    const char* what;
    std::vector<uint32_t> fat1, fat2;
    int32_t selector;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"both tables agree", {5, 9, 6}, {5, 9, 6}, 0, {5, 9, 6}},
      {"only the second holds the chain", {5}, {5, 9, 6}, 0, {5, 9, 6}},
      {"selector 1 reads the first only", {5}, {5, 9, 6}, 1, {5, 6, 7}},
      {"selector 2 reads the second only", {5, 9, 6}, {5}, 2, {5, 6, 7}},
      {"entries cleared on delete", {5}, {5}, 0, {5, 6, 7}},
      {"chain longer than the file", {5, 9, 6, 20}, {5, 9, 6, 20}, 0, {5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyVolume v(1);
    v.Chain(CopyVolume::kFat1, c.fat1);
    v.Chain(CopyVolume::kFat2, c.fat2);
    g_FatCopySelector = c.selector;
    Recorder rec;
    EXPECT_EQ(CopyFatFile(v.Request(u"f.bin", 1300, 5), rec), FatCopyResult::Written);
    EXPECT_EQ(v.Written("f.bin"), v.From(c.expected, 1300));
  }
}

// A chain ending in 0xFFF8 instead of 0xFFFF is a whole chain: a fragmented file comes out right.
TEST(FatFileCopy, LowerEndOfChainMarkEndsTheChain) {
  CopyVolume v(1);
  v.Chain(CopyVolume::kFat1, {5, 9, 6}, 0xFFF8);
  v.Chain(CopyVolume::kFat2, {5, 9, 6}, 0xFFF8);
  Recorder rec;
  CopyFatFile(v.Request(u"f.bin", 1300, 5), rec);
  EXPECT_EQ(v.Written("f.bin"), v.From({5, 9, 6}, 1300));
}

// Without a chain the file is read from consecutive clusters; where that run meets a cluster
// the volume's evidence gives to something else, the file is in pieces or another file took its
// clusters: it ends there, as not fully copied. A cluster that a folder or a kept entry names is
// theirs; one a deleted record claims as well is either's, so neither keeps it. The same file
// listed twice is one file. With the walk's kept tables and without them alike.
TEST(FatFileCopy, AConsecutiveRunEndsAtAClusterThatIsNotItsOwn) {
  struct Case {
    const char* what;
    std::function<void()> know;
    FatCopyResult result;
    size_t clusters;  // of 10, 11, ..., 14 written
  } cases[] = {
      {"nothing known in the way", [] {}, FatCopyResult::Written, 5},
      // The formatted scan read a folder's entries from cluster 12 (sector 17 + 10): a file
      // found there says so by its locator.
      {"a folder cluster at 12 the formatted scan read entries from",
       [] {
         g_FormattedMode = 1;
         AddFileRecord({.ansiName = "C.TXT", .size = 10, .id = 50, .locator = 27});
       },
       FatCopyResult::Short, 2},
      {"a present folder starting at 13", [] { AddFolderRecord({.ansiName = "D", .id = 13}); },
       FatCopyResult::Short, 3},
      {"a deleted folder starting at 13",
       [] { AddFolderRecord({.ansiName = "D", .deleted = 'y', .id = 13}); }, FatCopyResult::Short,
       3},
      {"a present file starting at 11",
       [] { AddFileRecord({.ansiName = "B.BIN", .size = 600, .id = 11}); }, FatCopyResult::Short,
       1},
      {"a deleted file starting at 11",
       [] { AddFileRecord({.ansiName = "_B.BIN", .deleted = 'y', .size = 600, .id = 11}); },
       FatCopyResult::Short, 1},
      {"another present entry of the same file at 10",
       [] { AddFileRecord({.ansiName = "A.BIN", .size = 2560, .id = 10}); }, FatCopyResult::Written,
       5},
      {"its first cluster holds a folder",
       [] {
         g_FormattedMode = 1;
         AddFileRecord({.ansiName = "C.TXT", .size = 10, .id = 50, .locator = 25});
       },
       FatCopyResult::Short, 0},
  };
  for (const bool kept : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (kept ? ", kept tables" : ", alone"));
      CopyVolume v(1);
      AddFileRecord({.ansiName = "A.BIN", .size = 2560, .id = 10});
      c.know();
      FatCopyTables tables;
      Recorder rec;
      FatCopyRequest r = v.Request(u"a.bin", 2560, 10);
      if (kept) r.tables = &tables;
      r.evidence = &EvidenceOfScan();
      EXPECT_EQ(CopyFatFile(r, rec), c.result);
      if (c.clusters == 0) {
        EXPECT_FALSE(v.Exists("a.bin"));
      } else {
        EXPECT_EQ(v.Written("a.bin"), v.From({10, 11, 12, 13, 14}, 512 * c.clusters));
      }
    }
  }
}

TEST(FatFileCopy, EmptyFileGetsItsTimeAndBadFirstClusterWritesNothing) {
  CopyVolume v(1);
  Recorder rec;
  EXPECT_EQ(CopyFatFile(v.Request(u"empty.txt", 0, 0), rec), FatCopyResult::Written);
  EXPECT_TRUE(v.Written("empty.txt").empty());
  struct stat st {};
  ASSERT_EQ(::stat(v.Path("empty.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec,
            DosTimeToTimespec((2021 - 1980) << 9 | 3 << 5 | 4, 5 << 11 | 6 << 5 | 4)->tv_sec);

  for (uint32_t first : {0u, 1u, 60000u}) {
    EXPECT_EQ(CopyFatFile(v.Request(u"bad.bin", 100, first), rec), FatCopyResult::NotCopied);
    EXPECT_FALSE(v.Exists("bad.bin"));
  }
  EXPECT_EQ(g_CopiedFileCount.load(), 1u);  // only the empty file
}

TEST(FatFileCopy, RefusedFilesAreNeitherWrittenNorCounted) {
  CopyVolume v(1);
  Recorder rec;
  rec.admit = false;
  EXPECT_EQ(CopyFatFile(v.Request(u"a.bin", 100, 5), rec), FatCopyResult::Refused);
  EXPECT_FALSE(v.Exists("a.bin"));
  EXPECT_EQ(g_CopiedFileCount.load(), 0u);
  // A preview neither asks nor counts.
  FatCopyRequest preview = v.Request(u"p.bin", 100, 5);
  preview.saving = false;
  EXPECT_EQ(CopyFatFile(preview, rec), FatCopyResult::Written);
  EXPECT_EQ(g_CopiedFileCount.load(), 0u);
}

// A file cut short keeps the bytes copied but not the entry's time, so it never passes for the
// whole file; a file that received no byte because its first write failed is not left behind.
TEST(FatFileCopy, SkipLeavesAPartialFileWithoutItsTimeAndTheNextFileIsWhole) {
  CopyVolume v(1);
  // Clusters that lie apart: a read and a write each.
  v.Chain(CopyVolume::kFat1, {10, 12, 14, 16, 18, 20, 22, 24, 26, 28});
  Recorder rec;
  rec.skipAfter = 2;
  const time_t before = ::time(nullptr);
  EXPECT_EQ(CopyFatFile(v.Request(u"big.bin", 5000, 10), rec), FatCopyResult::Skipped);
  EXPECT_EQ(v.Written("big.bin").size(), 1024u);
  struct stat st {};
  ASSERT_EQ(::stat(v.Path("big.bin").c_str(), &st), 0);
  EXPECT_GE(st.st_mtim.tv_sec, before);
  EXPECT_EQ(g_CopySkipOnce.load(), 0);
  rec.skipAfter = -1;
  EXPECT_EQ(CopyFatFile(v.Request(u"next.bin", 5000, 10), rec), FatCopyResult::Written);
  EXPECT_EQ(v.Written("next.bin").size(), 5000u);
  g_CopyAbort = 1;
  EXPECT_EQ(CopyFatFile(v.Request(u"after.bin", 5000, 10), rec), FatCopyResult::Aborted);
  EXPECT_TRUE(v.Written("after.bin").empty());
  g_CopyAbort = 0;

  ScriptedCopyError prompt;
  SetCopyErrorPrompt(&prompt);
  static int allowed;  // writes that go through before the target is full
  for (const int room : {0, 1}) {
    allowed = room;
    SetTargetWriteFunction([](int fd, const void* data, size_t size) -> ssize_t {
      if (allowed-- <= 0) {
        errno = ENOSPC;
        return -1;
      }
      return ::write(fd, data, size);
    });
    EXPECT_EQ(CopyFatFile(v.Request(u"full.bin", 5000, 10), rec), FatCopyResult::WriteFailed);
    SetTargetWriteFunction(nullptr);
    if (room == 0) {
      EXPECT_FALSE(v.Exists("full.bin"));
    } else {
      EXPECT_EQ(v.Written("full.bin").size(), 512u);
      ASSERT_EQ(::stat(v.Path("full.bin").c_str(), &st), 0);
      EXPECT_GE(st.st_mtim.tv_sec, before);
    }
  }
  SetCopyErrorPrompt(nullptr);
}

TEST(FatFileCopy, TargetThatCannotBeCreatedAsksUnlessSkipAll) {
  CopyVolume v(1);
  ScriptedCopyError prompt;
  SetCopyErrorPrompt(&prompt);
  // A folder of that name, and the rule says overwrite: the file cannot be created.
  fs::create_directory(v.Path("taken"));
  FatCopyRequest request = v.Request(u"taken", 100, 5);
  request.whenTaken = ExistingName::Overwrite;
  Recorder rec;
  prompt.answer = CopyErrorAnswer::SkipAll;
  EXPECT_EQ(CopyFatFile(request, rec), FatCopyResult::CreateFailed);
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(g_CopySkipAll.load(), 1);
  EXPECT_EQ(CopyFatFile(request, rec), FatCopyResult::CreateFailed);
  EXPECT_EQ(prompt.asked, 1);
  SetCopyErrorPrompt(nullptr);
}

// A close that fails leaves a file that may not hold its bytes: saving reports it and takes its
// bytes back from the count; a preview neither counts nor asks. The copy page is told the target
// folder with each file.
static int FailingClose(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}

TEST(FatFileCopy, AFailedCloseIsReportedAndNotCountedAndAPreviewCountsNothing) {
  struct Case {
    bool saving, closeFails;
    FatCopyResult result;
    uint64_t bytes;
    int asked;
  } cases[] = {
      {true, false, FatCopyResult::Written, 1500, 0},
      {true, true, FatCopyResult::WriteFailed, 0, 1},
      {false, false, FatCopyResult::Written, 0, 0},
      {false, true, FatCopyResult::WriteFailed, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "saving " << c.saving << " close fails " << c.closeFails);
    CopyVolume v(1);
    ScriptedCopyError prompt;
    SetCopyErrorPrompt(&prompt);
    SetTargetCloseFunction(c.closeFails ? &FailingClose : nullptr);
    Recorder rec;
    FatCopyRequest r = v.Request(u"a.bin", 1500, 5);
    r.saving = c.saving;
    r.targetText = u"/target/Docs";
    EXPECT_EQ(CopyFatFile(r, rec), c.result);
    SetTargetCloseFunction(nullptr);
    SetCopyErrorPrompt(nullptr);
    EXPECT_EQ(g_CopiedBytes.load(), c.bytes);
    EXPECT_EQ(prompt.asked, c.asked);
    EXPECT_EQ(v.Written("a.bin"), v.From({5, 6, 7}, 1500));
    EXPECT_EQ(rec.started, c.saving ? std::vector<std::u16string>{u"/target/Docs|a.bin"}
                                    : std::vector<std::u16string>{});
  }
}

TEST(FatFileCopy, NamesFromDiskStayInsideTheTarget) {
  CopyVolume v(1);
  Recorder rec;
  EXPECT_EQ(CopyFatFile(v.Request(u"../escape.bin", 100, 5), rec), FatCopyResult::Written);
  EXPECT_TRUE(v.Exists(".._escape.bin"));
  EXPECT_FALSE(fs::exists(v.Path("..") / "escape.bin"));
}

// The copy passes the worker's pause gate at every read and ends on its stop, as the scans do.
TEST(FatFileCopy, TheWorkersControlPausesAndStopsTheCopy) {
  CopyVolume v(1);
  Recorder rec;
  ScanControl control;
  FatCopyRequest request = v.Request(u"held.bin", 5000, 10);
  request.control = &control;
  control.Pause();
  FatCopyResult result = FatCopyResult::Written;
  std::thread worker([&] { result = CopyFatFile(request, rec); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(rec.progress.empty());  // held at the gate before its first read
  control.RequestStop();
  control.Resume();
  worker.join();
  EXPECT_EQ(result, FatCopyResult::Aborted);
  EXPECT_TRUE(rec.progress.empty());
}

// A file whose clusters follow each other on the disk is read in one call and written in one,
// whether the table chains them or they are free (as after a delete); clusters that lie apart
// start a new read. Reads stop where the file's size does, and the tables a walk keeps are read
// once for all its files.
TEST(FatFileCopy, ClustersThatFollowEachOtherAreOneReadAndOneWrite) {
  struct Case {
    const char* what;
    uint32_t spc;
    std::vector<uint32_t> chain;  // in the first table; empty: free clusters
    uint32_t size;
    uint32_t first;
    std::vector<uint32_t> clusters;  // what the file holds
    size_t reads, writes;            // of the file's data
  } cases[] = {
      {"free clusters", 1, {}, 3000, 10, {10, 11, 12, 13, 14, 15}, 1, 1},
      {"a chain in one run", 4, {20, 21, 22}, 5000, 20, {20, 21, 22}, 1, 1},
      {"a chain in two runs", 1, {30, 31, 40, 41}, 2000, 30, {30, 31, 40, 41}, 2, 2},
      {"part of a cluster", 8, {}, 100, 50, {50}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyVolume v(c.spc);
    if (!c.chain.empty()) v.Chain(CopyVolume::kFat1, c.chain);
    FatCopyTables tables;
    FatCopyRequest r = v.Request(u"f.bin", c.size, c.first);
    r.tables = &tables;
    // The tables' reads come first: a second file reads none.
    Recorder rec;
    ASSERT_EQ(CopyFatFile(r, rec), FatCopyResult::Written);
    static size_t writes;
    writes = 0;
    SetTargetWriteFunction([](int fd, const void* data, size_t size) -> ssize_t {
      ++writes;
      return ::write(fd, data, size);
    });
    v.disk.Plan().calls.clear();
    r.name = u"g.bin";
    EXPECT_EQ(CopyFatFile(r, rec), FatCopyResult::Written);
    SetTargetWriteFunction(nullptr);
    EXPECT_EQ(v.disk.Plan().calls.size(), c.reads);
    uint64_t bytesRead = 0;
    for (const auto& call : v.disk.Plan().calls) bytesRead += call.length;
    EXPECT_EQ(bytesRead, (c.size + 511) / 512 * 512);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(v.Written("g.bin"), v.From(c.clusters, c.size));
  }
}
