#include "storage/ntfs/NtfsCompressionUnits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = NtfsCompressionUnit::Kind;
using Piece = NtfsCompressionUnit::Piece;

struct Unit {
  Kind kind;
  uint64_t covered;
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
};

std::vector<Unit> Walk(const NtfsRunArrays& runs, uint64_t unitSectors, size_t count = SIZE_MAX,
                       uint64_t attributeSectors = 0) {
  NtfsCompressionUnits units(runs, count, unitSectors, attributeSectors);
  std::vector<Unit> out;
  NtfsCompressionUnit u;
  while (units.Next(u)) {
    Unit w{u.kind, u.coveredSectors, {}};
    for (const Piece& p : u.pieces) w.pieces.push_back({p.startSector, p.sectors});
    out.push_back(w);
    if (out.size() > 100) break;
  }
  return out;
}

bool operator==(const Unit& a, const Unit& b) {
  return a.kind == b.kind && a.covered == b.covered && a.pieces == b.pieces;
}

// Units of 16 sectors over runs as a compressing file system lays them out.
TEST(NtfsCompressionUnits, SortsUnitsByTheirRuns) {
  NtfsRunArrays runs;
  NtfsAppendRun(runs, 1000, 4);      // unit 0: compressed into 4 sectors...
  NtfsAppendRun(runs, 0, 12, true);  // ...the rest of it sparse
  NtfsAppendRun(runs, 2000, 20);     // unit 1 stored, and 4 sectors of unit 2...
  NtfsAppendRun(runs, 3000, 3);      // ...which goes on elsewhere (joined only when adjacent)
  NtfsAppendRun(runs, 0, 41, true);  // the rest of unit 2, then units 3 and 4 sparse, in one step
  NtfsAppendRun(runs, 4000, 2);      // unit 5: real, sparse, real: damaged
  NtfsAppendRun(runs, 0, 4, true);
  NtfsAppendRun(runs, 4010, 10);
  NtfsAppendRun(runs, 0, 16, true);  // unit 6: one sparse unit alone
  NtfsAppendRun(runs, 0, 8, true);   // unit 7: sparse, then real: damaged
  NtfsAppendRun(runs, 4100, 8);
  NtfsAppendRun(runs, 5000, 5);  // unit 8: the runs end 5 sectors in: damaged
  const std::vector<Unit> want = {
      {Kind::Compressed, 16, {{1000, 4}}},
      {Kind::Stored, 16, {{2000, 16}}},
      {Kind::Compressed, 16, {{2016, 4}, {3000, 3}}},
      {Kind::Sparse, 32, {}},
      {Kind::Damaged, 16, {{4000, 2}}},
      {Kind::Sparse, 16, {}},
      {Kind::Damaged, 16, {}},
      {Kind::Damaged, 5, {{5000, 5}}},
  };
  EXPECT_EQ(Walk(runs, 16), want);
  // Only the runs given are walked; a unit size of 0 gives no unit.
  EXPECT_EQ(Walk(runs, 16, 1).size(), 1u);
  EXPECT_TRUE(Walk(runs, 0).empty());
}

TEST(NtfsCompressionUnits, JoinsAdjacentRunsAndSkipsEmptyOnes) {
  NtfsRunArrays runs;
  NtfsAppendRun(runs, 100, 2);
  runs.starts.push_back(500);  // a run of no sectors, as damaged arrays might hold
  runs.lengths.push_back(0);
  runs.sparse.push_back(0);
  NtfsAppendRun(runs, 102, 3);
  NtfsAppendRun(runs, 0, 3, true);
  EXPECT_EQ(Walk(runs, 8), (std::vector<Unit>{{Kind::Compressed, 8, {{100, 5}}}}));
}

// A hole of 2^40 sectors is one step, not 2^36 of them.
TEST(NtfsCompressionUnits, AHoleOfManyUnitsIsOneStep) {
  NtfsRunArrays runs;
  NtfsAppendRun(runs, 1000, 4);
  NtfsAppendRun(runs, 0, (uint64_t{1} << 40) + 12, true);
  NtfsAppendRun(runs, 2000, 9);
  const std::vector<Unit> want = {
      {Kind::Compressed, 16, {{1000, 4}}},
      {Kind::Sparse, uint64_t{1} << 40, {}},
      {Kind::Damaged, 9, {{2000, 9}}},
  };
  EXPECT_EQ(Walk(runs, 16), want);
}

// A compressed attribute is allocated in whole units, so runs that end inside one lost the rest
// of it: real clusters alone there are no stored unit (the file's run list lost its last, sparse
// run, or a later piece of it), and any unit the runs end inside before the attribute's length
// (its allocated size) is damaged. Only where that length itself ends inside the unit does the
// unit keep its kind. The units before stay as they are.
TEST(NtfsCompressionUnits, RunsThatEndInsideAUnitDamageIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, int64_t>> lastRuns;  // (sectors, start; -1 sparse) of unit 1
    uint64_t attributeSectors;                           // 0: not known
    Unit last;
  };
  const Case cases[] = {
      {"all 16 real: stored", {{16, 2000}}, 32, {Kind::Stored, 16, {{2000, 16}}}},
      {"all 16 real, the length not known", {{16, 2000}}, 0, {Kind::Stored, 16, {{2000, 16}}}},
      {"11 real, its sparse run lost", {{11, 2000}}, 32, {Kind::Damaged, 11, {{2000, 11}}}},
      {"11 real where the length ends", {{11, 2000}}, 27, {Kind::Damaged, 11, {{2000, 11}}}},
      {"11 real, the length not known", {{11, 2000}}, 0, {Kind::Damaged, 11, {{2000, 11}}}},
      {"4 real and 3 sparse, the rest lost",
       {{4, 2000}, {3, -1}},
       32,
       {Kind::Damaged, 7, {{2000, 4}}}},
      {"4 real and 3 sparse, the length not known",
       {{4, 2000}, {3, -1}},
       0,
       {Kind::Damaged, 7, {{2000, 4}}}},
      {"4 real and 3 sparse where the length ends",
       {{4, 2000}, {3, -1}},
       23,
       {Kind::Compressed, 7, {{2000, 4}}}},
      {"4 real and 12 sparse", {{4, 2000}, {12, -1}}, 32, {Kind::Compressed, 16, {{2000, 4}}}},
      {"5 sparse, the rest lost", {{5, -1}}, 32, {Kind::Damaged, 5, {}}},
      {"5 sparse where the length ends", {{5, -1}}, 21, {Kind::Sparse, 5, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NtfsRunArrays runs;
    NtfsAppendRun(runs, 1000, 4);  // unit 0, compressed
    NtfsAppendRun(runs, 0, 12, true);
    for (auto [sectors, start] : c.lastRuns)
      NtfsAppendRun(runs, start < 0 ? 0 : static_cast<uint64_t>(start), sectors, start < 0);
    const std::vector<Unit> want = {{Kind::Compressed, 16, {{1000, 4}}}, c.last};
    EXPECT_EQ(Walk(runs, 16, SIZE_MAX, c.attributeSectors), want);
  }
}

// NTFS writes compressed data in units of 16 clusters only: every other exponent is damage.
TEST(NtfsCompressionUnits, UnitSizeComesFromTheExponentWithinBounds) {
  for (const int exponent : {0, 1, 2, 3, 5, 8, 16, 31, 255})
    EXPECT_EQ(NtfsCompressionUnitClusters(static_cast<uint8_t>(exponent), 4096, 1 << 20), 0u)
        << exponent;
  EXPECT_EQ(NtfsCompressionUnitClusters(4, 512, 1 << 20), 16u);
  EXPECT_EQ(NtfsCompressionUnitClusters(4, 4096, 1 << 20), 16u);
  EXPECT_EQ(NtfsCompressionUnitClusters(4, 65536, 1 << 20), 16u);
  EXPECT_EQ(NtfsCompressionUnitClusters(4, 131072, 1 << 20), 0u);
  EXPECT_EQ(NtfsCompressionUnitClusters(4, 0, 1 << 20), 0u);
}

}  // namespace
