/*
 * Checks how a virtual disk file is chosen: ChooseVirtualDiskPath probes a path and records it and
 * its format in source globals, and CheckVirtualDiskChoice turns the probe result into a message,
 * empty when the disk is accepted. OpenVirtualDiskSource then makes an accepted disk the source
 * that ReadSectors reads. The fixture resets the globals around each test and detaches and closes
 * the QCOW, QED and VHD readers.
 */
#include "vdiskprobe/VirtualDiskProbe.h"

#include <gtest/gtest.h>

#include <functional>

#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "tests/core/storage/StorageTestUtil.h"
#include "tests/core/storage/vdisk/VdiskTestImages.h"

namespace {

using vdisk_test::ClusterImageBuilder;
using vdisk_test::SectorByte;
using vdisk_test::SectorHolds;
using vdisk_test::VhdBuilder;
using vdisk_test::WriteFile;
using Kind = ClusterImageBuilder::Kind;

class VirtualDiskChoice : public ::testing::Test {
 protected:
  void SetUp() override { ResetSourceGlobals(); }
  // Each reader is unregistered first and then closed, so no test starts with a reader left open
  // by an earlier one.
  void TearDown() override {
    for (VirtualDiskFormat f :
         {VirtualDiskFormat::Qcow, VirtualDiskFormat::Qed, VirtualDiskFormat::Vhd}) {
      SetVirtualDiskReader(f, nullptr);
      if (VirtualDiskReader* r = ReaderObjectOf(f)) r->Close();
    }
    ResetSourceGlobals();
  }
  std::string Put(const std::string& name, const std::vector<std::byte>& bytes) {
    WriteFile(dir_.path() + "/" + name, bytes);
    return dir_.path() + "/" + name;
  }
  // 128 KiB, that is 256 sectors, with cluster 2 written; edit may change the header before the
  // bytes are taken.
  static std::vector<std::byte> Qcow2(std::function<void(ClusterImageBuilder&)> edit = {}) {
    ClusterImageBuilder b(Kind::Qcow2, 9, 128 * 1024);
    b.Write(2);
    if (edit) edit(b);
    return b.Bytes();
  }

  storage_test::TempDir dir_;
};

TEST_F(VirtualDiskChoice, TheProbeNamesTheFormatAndOkAcceptsOrSaysWhy) {
  // probe is ChooseVirtualDiskPath's int result. Headers the probe cannot take give 0 and leave
  // the format at Vmdk; the child VHD probes as 1 but its missing parent is still reported.
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    int probe;
    VirtualDiskFormat format;
    std::string message;
  } cases[] = {
      {"disk.qcow2", Qcow2(), 1, VirtualDiskFormat::Qcow, ""},
      {"disk.qed",
       [] {
         ClusterImageBuilder b(Kind::Qed, 12, 1 << 20);
         b.Write(0);
         return b.Bytes();
       }(),
       1, VirtualDiskFormat::Qed, ""},
      {"disk.vhd", VhdBuilder(VhdBuilder::kDynamic, 32768).Bytes(), 1, VirtualDiskFormat::Vhd, ""},
      {"enc.qcow2", Qcow2([](auto& b) { b.File().Be32(32, 1); }), 2, VirtualDiskFormat::Qcow,
       kVirtualFileCorrupted},
      {"snap.qcow2", Qcow2([](auto& b) { b.File().Be32(60, 2); }), 2, VirtualDiskFormat::Qcow,
       kVirtualFileCorrupted},
      // A sound image whose data partly lives in its backing file is not called corrupted.
      {"backed.qcow2", Qcow2([](auto& b) { b.File().Be64(8, 200); }), 2, VirtualDiskFormat::Qcow,
       kVirtualFileNeedsBacking},
      {"backed.qed",
       [] {
         ClusterImageBuilder b(Kind::Qed, 12, 1 << 20);
         b.File().Le64(16, 1);
         return b.Bytes();
       }(),
       2, VirtualDiskFormat::Qed, kVirtualFileNeedsBacking},
      {"v3.qcow2", Qcow2([](auto& b) { b.File().Be32(4, 3); }), 0, VirtualDiskFormat::Vmdk,
       kSelectValidFile},
      {"odd.qed",
       [] {
         ClusterImageBuilder b(Kind::Qed, 12, 1000000);
         return b.Bytes();
       }(),
       0, VirtualDiskFormat::Vmdk, kSelectValidFile},
      {"child.avhd",
       [] {
         VhdBuilder b(VhdBuilder::kDifferencing, 32768);
         b.SetParent(Uuid{std::byte{5}}, u"gone.vhd");
         return b.Bytes();
       }(),
       1, VirtualDiskFormat::Vhd, kParentFileNotFound},
      {"bad.vhd",
       [] {
         VhdBuilder b(VhdBuilder::kDynamic, 32768);
         b.headerBe32[32] = 3;
         return b.Bytes();
       }(),
       2, VirtualDiskFormat::Vhd, kVirtualFileCorrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put(c.name, c.bytes);
    EXPECT_EQ(static_cast<int>(ChooseVirtualDiskPath(path)), c.probe);
    EXPECT_EQ(g_VirtualDiskPath, path);
    EXPECT_EQ(g_VirtualDiskType, c.format);
    EXPECT_EQ(CheckVirtualDiskChoice(static_cast<VirtualDiskOpen>(c.probe)), c.message);
    // Only an accepted disk has its format's reader object handed out by VirtualDiskReaderFor.
    if (c.message.empty()) {
      EXPECT_EQ(VirtualDiskReaderFor(c.format), ReaderObjectOf(c.format));
    }
  }
}

TEST_F(VirtualDiskChoice, AFileThatCannotBeOpenedEndsTheProbeWithoutAFormat) {
  // The preset QED format survives a file that cannot be opened.
  g_VirtualDiskType = VirtualDiskFormat::Qed;
  EXPECT_EQ(ChooseVirtualDiskPath(dir_.path() + "/absent.qcow"), VirtualDiskOpen::CannotOpen);
  EXPECT_EQ(g_VirtualDiskType, VirtualDiskFormat::Qed);
  EXPECT_EQ(CheckVirtualDiskChoice(VirtualDiskOpen::CannotOpen), kVirtualFileShared);
  EXPECT_EQ(ChooseVirtualDiskPath(""), VirtualDiskOpen::NotOfThisFormat);
  EXPECT_EQ(CheckVirtualDiskChoice(VirtualDiskOpen::NotOfThisFormat), kVirtualPathMissing);
}

TEST_F(VirtualDiskChoice, AMachineFileStandsForTheDiskItNames) {
  const std::string disk = Put("disk.qcow2", Qcow2());
  // The machine file names disk.qcow2 without a folder, and the probe finds it beside the machine
  // file.
  const std::string vbox = Put("machine.VBOX", [] {
    vdisk_test::FileBytes f;
    f.Text(0, "<HardDisk uuid=\"{x}\" location=\"disk.qcow2\" format=\"QCOW\"/>\n");
    return f.bytes;
  }());
  EXPECT_EQ(ChooseVirtualDiskPath(vbox), VirtualDiskOpen::Opened);
  EXPECT_EQ(g_VirtualBoxFilePath, vbox);
  EXPECT_EQ(g_VirtualDiskPath, disk);
  EXPECT_EQ(g_VirtualDiskType, VirtualDiskFormat::Qcow);
  // Choosing a plain disk afterwards forgets the machine file.
  EXPECT_EQ(ChooseVirtualDiskPath(disk), VirtualDiskOpen::Opened);
  EXPECT_TRUE(g_VirtualBoxFilePath.empty());
}

TEST_F(VirtualDiskChoice, AnAcceptedDiskIsTheSourceOfReadSectors) {
  const std::string path = Put("disk.qcow2", Qcow2());
  // The end sector is 256, the 128 KiB image in 512-byte sectors.
  ASSERT_EQ(OpenVirtualDiskSource(path), "");
  EXPECT_EQ(g_VirtualDiskMode, 1);
  EXPECT_EQ(g_SourceEndSector, 256);  // one past the last sector
  // Of sectors 2 to 4, only 2 was written by Qcow2(), so the rest must read as zeros.
  std::vector<std::byte> buf(3 * 512, std::byte{0xEE});
  ASSERT_EQ(ReadSectors(CurrentDevicePath(), 2, 3, buf), 1);  // cluster 2 is sector 2
  EXPECT_TRUE(SectorHolds(std::span(buf).first(512), SectorByte(2)));
  EXPECT_TRUE(SectorHolds(std::span(buf).subspan(512), std::byte{0}));
  // A missing image gives the message that CheckVirtualDiskChoice gives for CannotOpen.
  EXPECT_EQ(OpenVirtualDiskSource(dir_.path() + "/absent.qcow2"), kVirtualFileShared);
}

}  // namespace
