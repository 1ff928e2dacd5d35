/*
 * Tests the Parallels image reader against images built in memory and in a temporary folder.
 * MakeImage lays out a header, a four-entry block table at byte 64 and three blocks of guest data.
 * Most tests patch one header field or table entry, open the bytes through an in-memory file
 * opener, and check what reads return against the pattern PutGuestSectors wrote. The bundle
 * fixture writes files to disk instead, so that an empty .hdd can be followed to the .hds beside
 * it. Every case builds its own ParallelsImage, so no reader state carries from one case to the
 * next.
 */
#include "storage/vdisk/parallels/ParallelsImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/core/storage/vdisk/GuestSectors.h"

namespace {

using namespace vdisk_test;

// Each table entry covers this many guest sectors, so guest sector s is looked up in entry s / 8;
// the file sectors 8, 16 and 24 in the table are one block apart.
constexpr uint32_t kSectorsPerBlock = 8;

// A Parallels image of 4 blocks of 8 sectors (32 guest sectors): block 0 at file sector 8,
// block 1 unallocated, block 2 at file sector 16, block 3 at file sector 24.
std::vector<std::byte> MakeImage() {
  std::vector<std::byte> f(512 * 8);
  PutText(f, 0, "WithoutFreeSpace");
  // OpenResults shows that version 3 is refused as damaged, so 2 is the value the valid image
  // carries.
  Put<uint32_t>(f, 16, 2);
  Put<uint32_t>(f, 20, 16);  // heads
  Put<uint32_t>(f, 24, 40);  // cylinders
  Put<uint32_t>(f, 28, kSectorsPerBlock);
  // Count of table entries: 4 entries of 8 sectors map 32 guest sectors.
  Put<uint32_t>(f, 32, 4);
  // Guest size in sectors; OpenResults shows it may be smaller than the 32 the table maps, but not
  // larger.
  Put<uint32_t>(f, 36, 32);
  // The 0 marks block 1 as never written, so guest sectors 8 to 15 read as zeros.
  const uint32_t table[] = {8, 0, 16, 24};
  for (int i = 0; i < 4; ++i) Put<uint32_t>(f, 64 + i * 4, table[i]);
  PutGuestSectors(f, 8 * 512, 0, 8);
  PutGuestSectors(f, 16 * 512, 16, 8);
  PutGuestSectors(f, 24 * 512, 24, 8);
  return f;
}

// Each case writes one 32-bit value over the valid image. 5000 entries would end the table at 64 +
// 5000 x 4 = 20064 bytes, past the file, and 33 guest sectors is one more than 4 entries x 8
// sectors can map.
TEST(ParallelsImage, OpenResults) {
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    VirtualDiskOpen expected;
  } cases[] = {
      {"valid", 16, 2, VirtualDiskOpen::Opened},
      {"wrong signature", 0, 0x68746958, VirtualDiskOpen::NotOfThisFormat},
      {"version 3", 16, 3, VirtualDiskOpen::Damaged},
      {"no sectors per block", 28, 0, VirtualDiskOpen::Damaged},
      {"more than 0x40000000 entries", 32, 0x40000001, VirtualDiskOpen::Damaged},
      {"table past the end of the file", 32, 5000, VirtualDiskOpen::Damaged},
      {"guest larger than the table maps", 36, 33, VirtualDiskOpen::Damaged},
      {"guest of 2 TiB over a table of 4 blocks", 36, 0xFFFFFFFF, VirtualDiskOpen::Damaged},
      {"guest smaller than the table maps", 36, 31, VirtualDiskOpen::Opened},
  };
  for (const auto& c : cases) {
    MemoryFiles files;
    auto bytes = MakeImage();
    Put<uint32_t>(bytes, c.offset, c.value);
    files.Put("/d/disk.hdd", bytes);
    ParallelsImage image(files.Opener());
    EXPECT_EQ(image.Open("/d/disk.hdd", nullptr), c.expected) << c.what;
  }
  // A path the opener cannot find gives CannotOpen, not a verdict on the format.
  MemoryFiles none;
  ParallelsImage image(none.Opener());
  EXPECT_EQ(image.Open("/d/missing.hdd", nullptr), VirtualDiskOpen::CannotOpen);
}

TEST(ParallelsImage, ReadsThroughTheTable) {
  MemoryFiles files;
  files.Put("/d/disk.hdd", MakeImage());
  ParallelsImage image(files.Opener());
  ASSERT_EQ(image.Open("/d/disk.hdd", nullptr), VirtualDiskOpen::Opened);
  std::vector<std::byte> buf(512);
  // The first and last sector of each allocated block: 0 and 7 through file sector 8, 16 and 23
  // through file sector 16, 24 and 31 through file sector 24.
  for (uint64_t s : {0u, 7u, 16u, 23u, 24u, 31u}) {
    ASSERT_EQ(image.Read(s * 512, buf), 1) << s;
    EXPECT_TRUE(HoldsGuestSector(buf, 0, s)) << s;
  }
  // A block never written reads as zeros, and a read may run over block edges.
  std::fill(buf.begin(), buf.end(), std::byte{0xEE});
  // Guest sector 9 lies in block 1, whose table entry is 0.
  EXPECT_EQ(image.Read(9 * 512, buf), 1);
  EXPECT_TRUE(IsZero(buf));
  std::vector<std::byte> run(512 * 10);
  // Ten sectors from guest sector 6: sectors 6 and 7 come from block 0, and sectors 8 to 15 from
  // the unwritten block 1.
  ASSERT_EQ(image.Read(6 * 512, run), 1);
  EXPECT_TRUE(HoldsGuestSector(run, 0, 6));
  EXPECT_TRUE(HoldsGuestSector(run, 1, 7));
  EXPECT_TRUE(IsZero(std::span(run).subspan(2 * 512, 8 * 512)));
  // Past the guest disk: a failure with zeros.
  std::fill(buf.begin(), buf.end(), std::byte{0xEE});
  // Sector 32 is the first past the 32 guest sectors the header declares.
  EXPECT_EQ(image.Read(32 * 512, buf), 0);
  EXPECT_TRUE(IsZero(buf));
}

TEST(ParallelsImage, BlockPastTheFileEndFails) {
  MemoryFiles files;
  auto bytes = MakeImage();
  // Table entry 3 now names file sector 4000, byte 2,048,000, far past the file; Open still
  // accepts it, and the failure shows only when that block is read.
  Put<uint32_t>(bytes, 64 + 3 * 4, 4000);
  files.Put("/d/disk.hdd", bytes);
  ParallelsImage image(files.Opener());
  ASSERT_EQ(image.Open("/d/disk.hdd", nullptr), VirtualDiskOpen::Opened);
  std::vector<std::byte> buf(512, std::byte{0xEE});
  EXPECT_EQ(image.Read(24 * 512, buf), 0);
  EXPECT_TRUE(IsZero(buf));
}

TEST(ParallelsImage, HdsWithGuestDiskOneSectorLater) {
  MemoryFiles files;
  auto image0 = MakeImage();
  // Guest sector 0 lies at file sector 9: file sector 8 holds no boot signature, 9 has one.
  PutGuestSectors(image0, 9 * 512, 0, 1);
  // The 0x55 0xAA pair at byte 510 is the boot-sector signature the reader looks for.
  image0[9 * 512 + 510] = std::byte{0x55};
  image0[9 * 512 + 511] = std::byte{0xAA};
  // Clears byte 510 of file sector 8, so that sector lacks the signature.
  image0[8 * 512 + 510] = std::byte{0};
  PutGuestSectors(image0, 10 * 512, 1, 1);
  files.Put("/d/disk.hds", image0);
  files.Put("/d/disk.hdd", image0);
  struct Case {
    const char* path;
    uint32_t shift;
  } cases[] = {{"/d/disk.hds", 1}, {"/d/disk.hdd", 0}};
  for (const auto& c : cases) {
    ParallelsImage image(files.Opener());
    ASSERT_EQ(image.Open(c.path, nullptr), VirtualDiskOpen::Opened);
    std::vector<std::byte> buf(512);
    // The image is read once before the shift is checked.
    ASSERT_EQ(image.Read(0, buf), 1);
    EXPECT_EQ(image.SectorShift(), c.shift) << c.path;
    ASSERT_EQ(image.Read(512, buf), 1);
    // With shift 1, guest offset 512 maps to file sector 10, which holds guest sector 1; with
    // shift 0 it maps to file sector 9, which holds guest sector 0's pattern.
    EXPECT_EQ(HoldsGuestSector(buf, 0, 1), c.shift == 1) << c.path;
  }
}

class ParallelsBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per process: ctest runs the tests of this fixture side by side.
    dir = std::filesystem::temp_directory_path() /
          ("merrowind-parallels-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, const std::vector<std::byte>& bytes) {
    WriteFile((dir / name).string(), bytes);
  }
  std::filesystem::path dir;
};

// FindHdsFile picks the upper-case Disk.0.HDS and passes over notes.txt.
TEST_F(ParallelsBundle, EmptyHddOpensTheHdsBesideIt) {
  Write("disk.hdd", {});
  Write("notes.txt", {std::byte{'x'}});
  Write("Disk.0.HDS", MakeImage());
  EXPECT_EQ(ParallelsImage::FindHdsFile(dir.string()), (dir / "Disk.0.HDS").string());
  // Built without an opener, this image reads the files the fixture wrote to disk.
  ParallelsImage image;
  ASSERT_EQ(image.Open((dir / "disk.hdd").string(), nullptr), VirtualDiskOpen::Opened);
  std::vector<std::byte> buf(512);
  // Guest sector 16 is read through block 2 of the .hds, at file sector 16.
  ASSERT_EQ(image.Read(16 * 512, buf), 1);
  EXPECT_TRUE(HoldsGuestSector(buf, 0, 16));
}

TEST_F(ParallelsBundle, EmptyFilesOnlyAreNotClaimed) {
  // An empty .hdd with no .hds beside it is not claimed.
  Write("disk.hdd", {});
  EXPECT_EQ(ParallelsImage().Open((dir / "disk.hdd").string(), nullptr),
            VirtualDiskOpen::NotOfThisFormat);
  // An empty ".hds" is not followed again, so the lookup cannot go round in a circle.
  Write("disk.hds", {});
  EXPECT_EQ(ParallelsImage().Open((dir / "disk.hdd").string(), nullptr),
            VirtualDiskOpen::NotOfThisFormat);
  // The empty .hds opened directly is not claimed either.
  EXPECT_EQ(ParallelsImage().Open((dir / "disk.hds").string(), nullptr),
            VirtualDiskOpen::NotOfThisFormat);
}

}  // namespace
