// What the source listing shows of the disks of a made-up machine: two disk images of the same
// file name are told apart by their panels, and past the ten disks listed the page says how many
// are left out until others are detached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "pages/source/SourcePanels.h"
#include "storage/GeometryStore.h"
#include "storage/SourceGlobals.h"
#include "tests/core/pages/source/SourceTestUtil.h"

namespace {

namespace fs = std::filesystem;

class ListedDisksTest : public source_test::SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    fs::create_directories(m_Dir.path() + "/sys/block");
    fs::create_directories(m_Dir.path() + "/dev");
    m_Tree.SetHooks(&m_Selection);
    ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  }
  // Loop device `number` of the made-up machine attached to backingFile (an absolute path in it,
  // created with `bytes`) as the kernel's diskSequence-th device.
  void AttachLoop(int number, const std::string& backingFile, uint64_t diskSequence,
                  const std::string& bytes) {
    const std::string root = m_Dir.path();
    fs::create_directories(fs::path(root + backingFile).parent_path());
    std::ofstream(root + backingFile, std::ios::binary) << bytes;
    const std::string sys = root + "/sys/block/loop" + std::to_string(number);
    fs::create_directories(sys + "/loop");
    std::ofstream(sys + "/loop/backing_file") << backingFile << "\n";
    std::ofstream(sys + "/diskseq") << diskSequence << "\n";
    std::ofstream(sys + "/size") << bytes.size() / 512 << "\n";
    fs::create_hard_link(root + backingFile, root + "/dev/loop" + std::to_string(number));
  }
  void Detach(int number) {
    fs::remove_all(m_Dir.path() + "/sys/block/loop" + std::to_string(number));
    fs::remove(m_Dir.path() + "/dev/loop" + std::to_string(number));
  }
  std::vector<std::string> Disks() const {
    std::vector<std::string> texts;
    for (TreeItem c = m_Tree.FirstChild(m_Tree.RootItem()); c != kNoItem; c = m_Tree.NextSibling(c))
      texts.push_back(m_Tree.Text(c));
    return texts;
  }
  std::vector<std::string> Panel(int number) const {
    const SourceNode* node = m_Selection.DiskNode(number);
    return DiskInfoLines(number, ReadDiskGeometry(number).value_or(StoredDiskGeometry{}),
                         node ? node->place : std::nullopt);
  }

  FolderTreeModel m_Tree;
  source_test::RecordingView m_View;
  FixedDriveCatalogue m_Drives{{}};
  SourceSelection m_Selection{m_Tree, m_View, m_Drives};
};

TEST_F(ListedDisksTest, TwoImagesOfOneFileNameAreToldApartByTheirPanels) {
  const std::string bytes(1 << 20, '\0');
  AttachLoop(0, "/home/ann/disk.img", 7, bytes);
  AttachLoop(1, "/home/bob/disk.img", 8, bytes);
  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  ASSERT_EQ(Disks(), (std::vector<std::string>{"Disk0", "Disk1"}));
  // The latest attached takes the first slot.
  EXPECT_EQ(Panel(0), (std::vector<std::string>{"Physical Disk Number : 0", "Model   : disk.img",
                                                "Media Type   : Fixed hard disk media",
                                                "Disk Size  : 1.0 MB", "Node   : /dev/loop1",
                                                "Backing File   : /home/bob/disk.img"}));
  EXPECT_EQ(Panel(1), (std::vector<std::string>{"Physical Disk Number : 1", "Model   : disk.img",
                                                "Media Type   : Fixed hard disk media",
                                                "Disk Size  : 1.0 MB", "Node   : /dev/loop0",
                                                "Backing File   : /home/ann/disk.img"}));
}

TEST_F(ListedDisksTest, DisksPastTheTenListedAreCountedUntilOthersAreDetached) {
  const std::string bytes(64 * 1024, '\0');
  for (int n = 0; n < 12; ++n)
    AttachLoop(n, "/img/disk" + std::to_string(n) + ".img", 100 + static_cast<uint64_t>(n), bytes);
  std::vector<std::string> ten;
  for (int d = 0; d < 10; ++d) ten.push_back("Disk" + std::to_string(d));

  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  std::vector<std::string> expected = ten;
  expected.push_back("2 more disks not listed: detach others to list them");
  EXPECT_EQ(Disks(), expected);
  // The note chooses nothing, whatever was chosen before: Next asks for a disk.
  TreeItem note = m_Tree.FirstChild(m_Tree.RootItem());
  m_Tree.Click(note, FolderTreeModel::ClickPart::Label);
  EXPECT_EQ(g_SourceName, "Disk0");
  while (m_Tree.NextSibling(note) != kNoItem) note = m_Tree.NextSibling(note);
  m_Tree.Click(note, FolderTreeModel::ClickPart::Label);
  EXPECT_EQ(g_SourceName, kPhysicalDisksText);

  // A listed one detached: one of the two left out comes in, the other is still counted.
  Detach(11);
  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  expected = ten;
  expected.push_back("1 more disk not listed: detach another to list it");
  EXPECT_EQ(Disks(), expected);

  Detach(10);
  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  EXPECT_EQ(Disks(), ten);
}

}  // namespace
