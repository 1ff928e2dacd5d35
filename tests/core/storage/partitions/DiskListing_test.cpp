#include "storage/partitions/DiskListing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/partitions/DiskPartitions.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

using namespace storage_test;
using std::chrono::milliseconds;

const std::string kMbrDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";

std::string Name(int n) {
  return "\\\\.\\PhysicalDrive" + std::to_string(n);
}

// Each disk on its own thread: the fixture disk's table as the click reads it through the read
// path, a disk the system refuses, and one whose reads hang, which is not answering and, while it
// hangs, is not read again by the next listing.
class DiskListingTest : public SectorPathTest {};

TEST_F(DiskListingTest, EachDiskAnswersOrIsNotAnsweringAndAHungOneIsReadOnce) {
  if (!std::filesystem::exists(kMbrDisk)) GTEST_SKIP() << "fixture " << kMbrDisk << " not built";
  const uint64_t size = std::filesystem::file_size(kMbrDisk);
  MapDeviceToFile(Name(0), kMbrDisk);
  MapDeviceToFactory(Name(1), [](DeviceAccess) -> std::unique_ptr<RawDevice> {
    errno = EACCES;
    return nullptr;
  });
  auto blank = std::make_shared<MemoryDisk>();
  blank->bytes.assign(size_t{1} << 20, std::byte{0});
  auto stall = std::make_shared<Stall>();
  MapDeviceToFactory(Name(2), [blank, stall](DeviceAccess) {
    return std::make_unique<StalledDevice>(std::make_unique<MemoryDevice>(blank), stall);
  });
  const std::vector<DiskToList> disks = {
      {Name(0), 512, size}, {Name(1), 512, size}, {Name(2), 512, blank->bytes.size()}};

  // The table the click reads through the read path, to hold the listing's against.
  SetDevicePath(0, Name(0));
  g_CurrentDevice = 0;
  g_BytesPerSector = 512;
  ASSERT_EQ(EnumDiskPartitions(0, 0, false, nullptr, size / 512), 1);
  const DiskPartitions clicked = g_DiskPartitions[0];
  ASSERT_EQ(clicked.count, 4);

  for (int listing = 0; listing < 2; ++listing) {
    SCOPED_TRACE(listing);
    const auto answers = ListDisks(disks, milliseconds(300));
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_TRUE(answers[0]);
    const WalkedPartitions& walked = answers[0]->partitions;
    EXPECT_EQ(walked.result, 1);
    ASSERT_EQ(walked.block.count, clicked.count);
    for (int k = 0; k < clicked.count; ++k) {
      EXPECT_EQ(walked.block.names[k], clicked.names[k]) << k;
      EXPECT_EQ(walked.block.entries[k].startSector, clicked.entries[k].startSector) << k;
      EXPECT_EQ(walked.block.entries[k].endSector, clicked.entries[k].endSector) << k;
      EXPECT_TRUE(walked.node[k]) << k;
    }
    EXPECT_FALSE(answers[0]->refusedForRights);
    EXPECT_TRUE(answers[0]->listed.identity.has_value());
    ASSERT_TRUE(answers[1]);
    EXPECT_TRUE(answers[1]->refusedForRights);
    EXPECT_EQ(answers[1]->partitions.block.count, 0);
    EXPECT_FALSE(answers[2]) << "a disk whose reads hang answers";
    std::lock_guard lock(stall->mutex);
    EXPECT_EQ(stall->reads, 1);
  }

  // The storage answers again: once the read that hung has ended, the next listing reads the
  // disk, which holds no table.
  stall->Release();
  std::optional<ListedDisk> again;
  for (int tries = 0; tries < 250 && !again; ++tries) {
    again = ListDisks({disks[2]}, milliseconds(300)).front();
    if (!again) std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(again);
  EXPECT_EQ(again->partitions.result, 0);
}

}  // namespace
