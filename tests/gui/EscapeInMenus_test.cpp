// Escape pressed while a real page's "Data" menu is open closes the menu only: the page stays,
// nothing is asked, and the found-file-systems page keeps what its search found.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "dialogs/wx/ViewQuestionMsg.h"
#include "engine/records/ScanState.h"
#include "pages/analysis/wx/RecoveryAnalysis.h"
#include "pages/foundfs/wx/ExhaustiveDisplayPartitionInformation.h"
#include "pages/imaging/wx/CreateDiskImage.h"
#include "pages/source/LogicalDrives.h"
#include "pages/source/SourceNames.h"
#include "pages/source/wx/DeletedFilesRecovery.h"
#include "platform/DeviceNamespace.h"
#include "saving/ProgramState.h"
#include "storage/SourceGlobals.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";
const std::string kLostMbrDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr-lost.img";

class EscapeInMenusTest : public guitest::PageTest {
 protected:
  void TearDown() override {
    m_Machine.reset();
    ResetSourceNames();
    PageTest::TearDown();
  }

  void UseDisk(const std::string& image) {
    MapDeviceToFile("\\\\.\\PhysicalDrive0", image);
    g_CurrentDevice = 0;
    g_BytesPerSector = 512;
  }
  // The source page over a made-up machine with one logical drive.
  std::unique_ptr<CWizardPage> SourcePage() {
    ResetSourceNames();
    m_Machine.emplace("escape-in-menus");
    return std::make_unique<DeletedFilesRecovery>(std::make_unique<FixedDriveCatalogue>(
        std::vector<LogicalDrive>{{'C', "System", "ext4", 40ull << 30, 12ull << 30}}));
  }
  // The imaging page over the FAT16 partition of the fixture disk.
  std::unique_ptr<CWizardPage> ImagingPage() {
    m_Machine.emplace("escape-in-menus");
    UseDisk(kDisk);
    g_SelectedDiskNumber = 0;
    g_SelectedPartitionIndex = 2;
    g_SourceStartSector = 94208;
    g_SourceEndSector = 94208 + 8192;
    g_CreateImageMode = 1;
    g_ScanState.recoveryMode = 5;
    return std::make_unique<CreateDiskImage>();
  }
  // The found-file-systems page after a real partition search over the disk whose MBR is zeroed.
  std::unique_ptr<CWizardPage> FoundFsPage() {
    UseDisk(kLostMbrDisk);
    g_SourceStartSector = 0;
    g_SourceEndSector = static_cast<int64_t>(fs::file_size(kLostMbrDisk) / 512);
    g_FileSystemName = FileSystemKind::Fat12;
    g_PartitionMode = 1;
    g_ScanState.recoveryMode = 3;
    RecoveryAnalysis analysis;
    analysis.m_RunResultsPage = [] { return 2; };
    analysis.DoModal();
    EXPECT_EQ(analysis.WorkerEnd(), ScanEnd::PassDone);
    return std::make_unique<ExhaustiveDisplayPartitionInformation>();
  }

  std::optional<guitest::MadeUpMachine> m_Machine;
};

TEST_F(EscapeInMenusTest, EscapeClosesTheOpenDataMenuAndLeavesThePageAsItWas) {
  if (!fs::exists(kDisk) || !fs::exists(kLostMbrDisk)) GTEST_SKIP() << "fixture disks not built";
  StartPageEnvironment();
  const struct {
    const char* page;
    std::function<std::unique_ptr<CWizardPage>()> make;
    uint32_t foundFileSystems;
  } rows[] = {
      {"source", [this] { return SourcePage(); }, 0},
      {"imaging", [this] { return ImagingPage(); }, 0},
      {"foundfs", [this] { return FoundFsPage(); }, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    m_Asked.clear();
    // Each page starts from the globals of a fresh run.
    ClearDeviceMappings();
    ResetProgramState();
    std::unique_ptr<CWizardPage> page = row.make();
    bool pressed = false;
    bool shownAfter = false;
    uint32_t foundAfter = 0;
    const std::string shot = std::string("escape-in-menu-") + row.page;
    Script script({
        WhenShown<CWizardPage>(guitest::FindRunningPage<CWizardPage>,
                               [&](CWizardPage& p) {
                                 p.Raise();
                                 guitest::MovePointerTo(p.Client(), wxPoint(250, 60));
                                 p.CallAfter([&p, &pressed, shot] {
                                   wxUIActionSimulator sim;
                                   // "Data" is the bar's first title, just above the client area.
                                   sim.MouseMove(p.Client()->ClientToScreen(wxPoint(20, -12)));
                                   sim.MouseClick();
                                   guitest::Pump(15);
                                   guitest::SaveScreenshot(shot);
                                   sim.Char(WXK_ESCAPE);
                                   guitest::Pump(15);
                                   pressed = true;
                                 });
                               }),
        [&] {
          if (!pressed) return false;
          guitest::Pump(10);
          // A question the Escape raised is kept and answered No, so the page can be ended.
          if (auto* box = guitest::FindShownDialog<ViewQuestionMsg>()) {
            m_Asked.push_back(box->m_Message.utf8_string());
            guitest::ClickButton(*box, wxID_CANCEL);
            return false;
          }
          shownAfter = page->IsShown() && page->IsRunningModal();
          foundAfter = g_ScanState.partitionCount.load();
          page->EndDialog(9);
          return true;
        },
    });
    page->DoModal();
    EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
    EXPECT_TRUE(shownAfter);
    EXPECT_TRUE(m_Asked.empty()) << m_Asked.front();
    EXPECT_EQ(foundAfter, row.foundFileSystems);
    EXPECT_TRUE(m_Exits.empty());
  }
}

}  // namespace
