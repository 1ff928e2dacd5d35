// The source page's listing as a person meets it: after the page lists the machine again while
// the tree is scrolled, a click made on the rows drawn before chooses nothing, Next says the
// disks were listed again, and a click on a row drawn now chooses it and is the disk Next reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "SourceTreeSteps.h"
#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "pages/source/wx/DeletedFilesRecovery.h"
#include "platform/DeviceNamespace.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class SourceListingTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
    StartPageEnvironment();
    ResetSourceNames();
    m_Machine.emplace("source-listing");
    m_Dir = m_Machine->Dir();
  }
  void TearDown() override {
    m_Machine.reset();
    ResetSourceNames();
    ResetDeviceHandleCache();
    PageTest::TearDown();
  }
  void Plug(const std::string& name, const std::string& model, const std::string& bytes) {
    const fs::path sys = m_Dir / "sys" / "block" / name;
    fs::create_directories(sys / "device");
    std::ofstream(sys / "size") << bytes.size() / 512 << "\n";
    std::ofstream(sys / "device" / "model") << model << "\n";
    std::ofstream(m_Dir / "dev" / name, std::ios::binary) << bytes;
  }
  static DeletedFilesRecovery* Source() { return guitest::FindRunningPage<DeletedFilesRecovery>(); }
  static Script::Step OnSource(std::function<void(DeletedFilesRecovery&)> what) {
    return WhenShown<DeletedFilesRecovery>(Source, what);
  }
  static TreeItem Node(DeletedFilesRecovery& p, TreeItem parent, const std::string& text) {
    return guitest::SourceNode(p, parent, text);
  }
  static TreeItem Disks(DeletedFilesRecovery& p) {
    return Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
  }
  // The next notice: its text kept and its OK button clicked with the mouse.
  Script::Step ToldByMouse() {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [this](ViewMsgBox& box) {
                                   m_Told.push_back(box.m_Message.utf8_string());
                                   guitest::ClickMiddle(box.FindWindow(wxID_OK));
                                 });
  }
  static Script::Step MouseOnNext() {
    return OnSource([](DeletedFilesRecovery& p) {
      p.CallAfter([&p] { guitest::ClickMiddle(p.FindWindow(DeletedFilesRecovery::kIdNext)); });
    });
  }

  std::optional<guitest::MadeUpMachine> m_Machine;
  fs::path m_Dir;
};

// No logical drive; on the next listing it first runs m_During, on the UI thread, as the listing
// begins.
class ListingHook : public FixedDriveCatalogue {
 public:
  ListingHook() : FixedDriveCatalogue({}) {}
  std::vector<LogicalDrive> LogicalDrives() override {
    if (auto during = std::exchange(m_During, nullptr)) during();
    return {};
  }
  std::function<void()> m_During;
};

// Ten disks of the same make, the tree scrolled down to Disk9, whose partition 2 is chosen. Disk9
// is swapped for another disk; Next says so and lists the machine again, and while it lists the
// user clicks where Disk9's partition 2 is still drawn. That click chooses nothing, not the row
// the new listing put there (Disk3's). Next says the disks were listed again; a click on the row
// drawn under the pointer now chooses that row, and Next reads its disk at its start.
TEST_F(SourceListingTest, AClickOnRowsDrawnBeforeARelistingChoosesNothing) {
  const std::string disk = FileText(kDisk);
  for (char c = 'a'; c <= 'j'; ++c) Plug(std::string("sd") + c, "Same Model", disk);
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  auto owned = std::make_unique<ListingHook>();
  ListingHook& hook = *owned;
  wxPoint point;
  std::string chosenRow;
  std::vector<std::string> read;
  Script script({
      OnSource([&](DeletedFilesRecovery& p) {
        const TreeItem row = Node(p, Node(p, Disks(p), "Disk9"), "Partition - 2 ( NTFS )");
        point = guitest::SourceNodePoint(p.m_Tree, row, false);
        ASSERT_NE(point, wxDefaultPosition);
        guitest::ClickAt(p.m_Tree, point);
        EXPECT_EQ(g_SourceName, "Disk9");
        guitest::SaveScreenshot("source-page-scrolled-to-disk9");
        // Another disk in sdj's place, one that is longer.
        Plug("sdj", "Same Model", disk + std::string(4096, 'X'));
        hook.m_During = [&p, &point] {
          wxUIActionSimulator mouse;
          mouse.MouseMove(p.m_Tree->ClientToScreen(point));
          mouse.MouseClick();
          // The click reaches the program's queue while it lists.
          wxMilliSleep(200);
        };
      }),
      MouseOnNext(),
      ToldByMouse(),
      OnSource([&](DeletedFilesRecovery&) {
        EXPECT_EQ(g_SourceName, "") << g_SourceNodeText;
        guitest::SaveScreenshot("source-page-listed-again-while-scrolled");
      }),
      MouseOnNext(),
      // A notice, or the next page when something was chosen after all.
      [&, told = ToldByMouse(), handedOver = read.size()]() mutable {
        return read.size() > handedOver || told();
      },
      OnSource([&](DeletedFilesRecovery& p) {
        int flags = 0;
        const TreeItem under = p.m_Tree->ModelItem(p.m_Tree->HitTest(point, flags));
        ASSERT_NE(under, kNoItem);
        const FolderTreeModel& m = p.m_Tree->Model();
        chosenRow = m.Text(m.Parent(under)) + " > " + m.Text(under);
        guitest::ClickAt(p.m_Tree, point);
        EXPECT_EQ(g_SourceName + " > " + g_SourceNodeText, chosenRow);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), m.Text(under));
        guitest::SaveScreenshot("source-page-row-clicked-after-relisting");
      }),
      MouseOnNext(),
      OnSource([](DeletedFilesRecovery& p) {
        p.CallAfter([&p] { guitest::ClickButton(p, DeletedFilesRecovery::kIdBack); });
      }),
  });
  DeletedFilesRecovery page(std::move(owned));
  page.m_RunAnalysisPage = [&] {
    read.push_back(std::string(CurrentDevicePath()) + " " + std::to_string(g_SourceStartSector));
    return 2;
  };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, (std::vector<std::string>{std::string(kChosenDiskChangedText),
                                              std::string(kListedAgainText)}));
  // The row under the pointer: "DiskN > Partition - 2 ( NTFS )", which starts at sector 75776.
  ASSERT_EQ(chosenRow.substr(0, 4), "Disk");
  const std::string number = chosenRow.substr(4, chosenRow.find(' ') - 4);
  EXPECT_EQ(read, std::vector<std::string>{"\\\\.\\PhysicalDrive" + number + " 75776"});
}

}  // namespace
