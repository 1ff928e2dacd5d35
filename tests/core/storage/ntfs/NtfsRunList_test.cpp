/*
 * Tests for decoding NTFS run lists into sector runs and for the run arrays and extent lists they
 * fill. The `Decode` helper feeds a byte list and an `NtfsVolume` (first sector, end sector or 0
 * when unknown, sectors per cluster) to `NtfsDecodeRunList`, then flattens the arrays into
 * start/length pairs so whole results compare at once. Other cases check how a list ends
 * (complete, refused, truncated or full), how many leading runs fit a volume, how sparse runs are
 * marked, and that a long extent list frees cleanly.
 */
#include "storage/ntfs/NtfsRunList.h"

#include <gtest/gtest.h>

#include "storage/ExtentList.h"
#include "tests/core/storage/ntfs/NtfsTestRecords.h"

namespace {

using ntfs_test::FromU8;

// Leaves out the sparse mark, so in these results a hole shows only as a run starting at sector 0.
struct SectorRun {
  uint64_t start, length;
  friend bool operator==(const SectorRun&, const SectorRun&) = default;
};

// Decodes into arrays of the given capacity, hands back the end state through `end` when given,
// and copies out each start and length in order.
std::vector<SectorRun> Decode(const ntfs_test::Bytes& list, NtfsVolume v,
                              NtfsRunListEnd* end = nullptr,
                              size_t capacity = NtfsRunArrays::kUnlimited) {
  NtfsRunArrays runs(capacity);
  NtfsRunListEnd e = NtfsDecodeRunList(list, v, runs);
  if (end) *end = e;
  std::vector<SectorRun> out;
  for (size_t i = 0; i < runs.Count(); ++i) out.push_back({runs.starts[i], runs.lengths[i]});
  return out;
}

TEST(NtfsRunList, DecodesRuns) {
  NtfsRunListEnd end;
  const NtfsVolume v{2048, 0, 8};
  // Header 0x21 means one length byte and two offset bytes: 0x18 = 24 clusters of 8 sectors gives
  // 192 sectors, and offset 0x5634 (little-endian) gives sector 2048 + 0x5634 * 8.
  EXPECT_EQ(Decode(FromU8({0x21, 0x18, 0x34, 0x56, 0x00}), v, &end),
            (std::vector<SectorRun>{{2048 + 0x5634 * 8, 192}}));
  EXPECT_EQ(end, NtfsRunListEnd::Complete);
  // +100 clusters, sparse, then -16 clusters from the last real run.
  EXPECT_EQ(Decode(FromU8({0x11, 4, 100, 0x01, 2, 0x21, 1, 0xF0, 0xFF, 0}), v),
            (std::vector<SectorRun>{{2048 + 800, 32}, {0, 16}, {2048 + 84 * 8, 8}}));
  // An 8-byte delta and an 8-byte length decode whole.
  EXPECT_EQ(Decode(FromU8({0x88, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), {0, 0, 1}),
            (std::vector<SectorRun>{{uint64_t{1} << 40, 1}}));
}

TEST(NtfsRunList, MalformedRunsAreRefusedAndEarlierRunsKept) {
  // Sectors 100 to 1100 with one sector per cluster; "ends exactly" is 10 clusters at offset
  // 0x03DE = 990, sectors 1090 to 1100, while "past the volume" moves 1000 on from cluster 10 to
  // sector 1110.
  const NtfsVolume v{100, 100 + 1000, 1};
  struct Case {
    const char* what;
    ntfs_test::Bytes list;
    NtfsRunListEnd end;
    size_t kept;
  } cases[] = {
      {"before the volume", FromU8({0x11, 1, 10, 0x11, 1, 0xF0, 0}), NtfsRunListEnd::Refused, 1},
      {"past the volume", FromU8({0x11, 1, 10, 0x21, 1, 0xE8, 0x03, 0}), NtfsRunListEnd::Refused,
       1},
      {"ends exactly at the volume end", FromU8({0x21, 0x0A, 0xDE, 0x03, 0}),
       NtfsRunListEnd::Complete, 1},
      {"one sector too long", FromU8({0x21, 0x0B, 0xDE, 0x03, 0}), NtfsRunListEnd::Refused, 0},
      {"no length bytes", FromU8({0x10, 5, 0}), NtfsRunListEnd::Refused, 0},
      {"nine offset bytes", FromU8({0x91, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
       NtfsRunListEnd::Refused, 0},
      {"zero clusters", FromU8({0x11, 0, 5, 0}), NtfsRunListEnd::Refused, 0},
      {"no end byte", FromU8({0x11, 1, 5}), NtfsRunListEnd::Truncated, 1},
      {"field cut off", FromU8({0x11, 1, 5, 0x21, 1}), NtfsRunListEnd::Truncated, 1},
  };
  for (const auto& c : cases) {
    NtfsRunListEnd end;
    // `kept` counts the runs decoded before the bad one; these stay in the arrays.
    EXPECT_EQ(Decode(c.list, v, &end).size(), c.kept) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
  NtfsRunListEnd end;
  // With zero sectors per cluster no cluster can be turned into a sector, so even a well-formed
  // list is refused.
  EXPECT_EQ(Decode(FromU8({0x11, 1, 5, 0}), {0, 0, 0}, &end).size(), 0u);
  EXPECT_EQ(end, NtfsRunListEnd::Refused) << "no cluster size";
}

// Only real runs must lie inside the volume: a hole is zeros of any length, so a sparse file may
// be larger than its volume, while a real run outside it, or real runs claiming more sectors than
// it holds, end the runs that can be trusted.
TEST(NtfsRunList, OnlyRealRunsAreBoundByTheVolume) {
  // 1,000 sectors from sector 100.
  const NtfsVolume v{100, 1100, 1};
  struct Run {
    uint64_t start, length;
    bool sparse;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
    // How many leading runs `NtfsRunsWithinVolume` accepts before the first one that breaks the
    // bound.
    size_t within;
  } cases[] = {
      {"data, a hole twice the volume, data", {{100, 8, false}, {0, 2000, true}, {900, 8, false}},
       3},
      {"a hole of 2^40 sectors", {{0, uint64_t{1} << 40, true}, {200, 1, false}}, 2},
      {"real runs filling the volume exactly", {{100, 500, false}, {600, 500, false}}, 2},
      {"a real run past the volume's end", {{100, 8, false}, {0, 5000, true}, {1095, 6, false}},
       2},
      {"a real run before the volume", {{100, 8, false}, {40, 8, false}}, 1},
      {"real runs claiming the volume twice over", {{100, 600, false}, {200, 600, false}}, 1},
  };
  for (const Case& c : cases) {
    NtfsRunArrays runs;
    for (const Run& r : c.runs) NtfsAppendRun(runs, r.start, r.length, r.sparse);
    EXPECT_EQ(NtfsRunsWithinVolume(runs, v), c.within) << c.what;
    // An end sector of 0 means no end is known, so every run counts.
    EXPECT_EQ(NtfsRunsWithinVolume(runs, {100, 0, 1}), runs.Count()) << c.what << ": no end known";
  }
}

TEST(NtfsRunList, FixedArraysStopAtTheirCapacity) {
  ntfs_test::Bytes list;
  // 2,100 runs of one cluster, each starting one cluster past the one before.
  for (int i = 0; i < 2100; ++i)
    list.insert(list.end(), {std::byte{0x11}, std::byte{1}, std::byte{1}});
  list.push_back(std::byte{0});
  NtfsRunListEnd end;
  // A fixed array keeps its first 2,000 runs and reports `Full`, where an unlimited one takes all
  // 2,100.
  EXPECT_EQ(Decode(list, {0, 0, 1}, &end, NtfsRunArrays::kFixedCapacity).size(), 2000u);
  EXPECT_EQ(end, NtfsRunListEnd::Full);
  EXPECT_EQ(Decode(list, {0, 0, 1}, &end).size(), 2100u);
  EXPECT_EQ(end, NtfsRunListEnd::Complete);
}

// Cluster 0 of a volume at sector 0 (where $Boot lies) and a sparse run both start at sector 0:
// only the mark tells them apart.
TEST(NtfsRunList, MarksSparseRunsApartFromClusterZero) {
  NtfsRunArrays runs;
  // 2 clusters at cluster 0, 3 sparse, 1 at cluster 5.
  EXPECT_EQ(NtfsDecodeRunList(FromU8({0x11, 2, 0, 0x01, 3, 0x11, 1, 5, 0}), {0, 0, 8}, runs),
            NtfsRunListEnd::Complete);
  // The hole's offset byte is absent, so the third run's offset 5 counts from the last real run at
  // cluster 0: 5 * 8 = sector 40.
  EXPECT_EQ(runs.starts, (std::vector<uint64_t>{0, 0, 40}));
  EXPECT_EQ(runs.lengths, (std::vector<uint64_t>{16, 24, 8}));
  EXPECT_EQ(runs.sparse, (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_FALSE(runs.IsSparse(0));
  EXPECT_TRUE(runs.IsSparse(1));
  // Clearing drops the sparse marks along with the starts and lengths.
  runs.Clear();
  EXPECT_TRUE(runs.sparse.empty());
}

TEST(ExtentList, AppendsAtTheTailAndFreesLongLists) {
  ExtentList list;
  AppendExtentNode(list, 10, 8);
  AppendExtentNode(list, 0, 16, true);
  AppendExtentNode(list, 0, 2);
  AppendExtentNode(list, uint64_t{1} << 35, 4);
  std::vector<uint64_t> starts;
  std::vector<bool> sparse;
  // Walks the nodes in order through their `next` links.
  for (ExtentNode* n = list.Head(); n; n = n->next.get()) {
    starts.push_back(n->startSector);
    sparse.push_back(n->sparse);
  }
  EXPECT_EQ(starts, (std::vector<uint64_t>{10, 0, 0, uint64_t{1} << 35}));
  EXPECT_EQ(sparse, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(list.Count(), 4u);
  // Grows the list to over a million nodes so that `Clear` has a deep chain to free.
  for (int i = 0; i < 1000000; ++i) AppendExtentNode(list, i, 1);
  list.Clear();  // no recursion: a million nodes free without exhausting the stack
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
