// The source page through its controls: the tree lists "This PC" with its groups, a click on a
// partition of a fixture disk shows its panel and chart, Next says what is missing in order and
// hands over to the next page, a disk image folder becomes a source, the range modes read their
// edits, and a loop device over a fixture disk is listed as a physical disk.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "LoopDevice.h"
#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "SourceTreeSteps.h"
#include "dialogs/wx/FileDialogST.h"
#include "engine/records/ScanState.h"
#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "pages/source/wx/DeletedFilesRecovery.h"
#include "platform/DeviceNamespace.h"
#include "platform/LinuxDisks.h"
#include "platform/RegistryStore.h"
#include "storage/SourceGlobals.h"
#include "widgets/wx/FolderTreeCtrl.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"
#include "widgets/wx/PieChartWnd.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

// The fixture disk is an MBR image; the tests below find partition 2 as NTFS from sector 75776 to
// 92160, partition 3 as FAT16 from 94208 to 102400, and partition 1 as FAT32 at sector 2048.
const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";

// Each test builds a made-up machine with a directory of its own, sets the mode buttons' globals,
// runs a DeletedFilesRecovery page modally and drives it through a Script of steps, checking the
// notices it shows and what it hands to the next page.
class SourcePageTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    // Every test reads kDisk, so without the built fixture the whole test is skipped rather than
    // failed.
    if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
    StartPageEnvironment();
    ResetSourceNames();
    // No disk but those the test puts there, and a geometry store of the test's own.
    m_Machine.emplace("source-page");
    // Files the tests plant, such as the image folder, the logs and the loop device's system
    // entries, go under this directory.
    m_Dir = m_Machine->Dir();
  }
  // The machine goes first; the source names are then reset again so that a chosen source does not
  // carry into the next test.
  void TearDown() override {
    m_Machine.reset();
    ResetSourceNames();
    PageTest::TearDown();
  }
  // Each mode button's values decide the page's title and whether the range edits are shown, as
  // the first two tests check.
  void Mode(int id) { ApplyModeButton(*ValuesOfModeButton(id)); }
  // One logical drive, C: labelled "System" on ext4, with two sizes of 40 GiB and 12 GiB; its
  // panel starts "Volume Name : System" and its chart has a used and a free piece.
  static std::unique_ptr<DriveCatalogue> Drives() {
    return std::make_unique<FixedDriveCatalogue>(
        std::vector<LogicalDrive>{{'C', "System", "ext4", 40ull << 30, 12ull << 30}});
  }

  // Null while no page is shown; WhenShown waits on it before it runs a step.
  static DeletedFilesRecovery* Running() {
    return guitest::FindRunningPage<DeletedFilesRecovery>();
  }
  // Wraps a step so that it runs on the page only once the page is shown.
  static Script::Step OnPage(std::function<void(DeletedFilesRecovery&)> what) {
    return WhenShown<DeletedFilesRecovery>(Running, [what](DeletedFilesRecovery& p) { what(p); });
  }
  // The click is queued with CallAfter rather than made inside the step, because the button's
  // handler may open a modal notice or the next page, which would otherwise be run from within the
  // step.
  static Script::Step Next() {
    return OnPage([](DeletedFilesRecovery& p) {
      p.CallAfter([&p] { guitest::ClickButton(p, DeletedFilesRecovery::kIdNext); });
    });
  }
  static Script::Step Back() {
    return OnPage([](DeletedFilesRecovery& p) {
      p.CallAfter([&p] { guitest::ClickButton(p, DeletedFilesRecovery::kIdBack); });
    });
  }
  static TreeItem Node(DeletedFilesRecovery& p, TreeItem parent, const std::string& text) {
    return guitest::SourceNode(p, parent, text);
  }
  // Clicks the row as the mouse would, so the page reacts as it does to a user.
  static void ClickNode(DeletedFilesRecovery& p, TreeItem item) { guitest::ClickSourceNode(p, item); }
  // The chart's labels in the order Pieces() yields them; empty when nothing is chosen.
  static std::vector<std::string> ChartLabels(DeletedFilesRecovery& p) {
    std::vector<std::string> labels;
    for (const auto& [key, piece] : p.m_Chart->Chart().Pieces()) labels.push_back(piece->label);
    return labels;
  }

  std::optional<guitest::MadeUpMachine> m_Machine;
  fs::path m_Dir;
};

// Next is pressed with less and less missing: nothing chosen, then the Physical Disks group, then
// Disk0, and finally partition 2, which is handed over.
TEST_F(SourcePageTest, ListsSourcesShowsAPartitionAndNextSaysWhatIsMissing) {
  // The Windows device name is mapped to the fixture, so Disk0 is the fixture disk and
  // CurrentDevicePath() later gives this name.
  MapDeviceToFile("\\\\.\\PhysicalDrive0", kDisk);
  Mode(kIdDeletedButton);
  std::vector<std::string> handedOver;
  Script script({
      OnPage([](DeletedFilesRecovery& p) {
        EXPECT_EQ(p.GetTitle(), "Software Dovrane Merrowind - Deleted Data Recovery");
        EXPECT_EQ(p.m_Heading->GetLabel(),
                  "Select Disk/Image from which you want to recover your data");
        const TreeItem pc = Node(p, kNoItem, "This PC");
        ASSERT_NE(pc, kNoItem);
        for (const char* group : {"Physical Disks", "Logical Drives", "Disk Image"})
          EXPECT_NE(Node(p, pc, group), kNoItem) << group;
        EXPECT_NE(Node(p, Node(p, pc, "Logical Drives"), "System (C:)"), kNoItem);
        EXPECT_FALSE(p.m_StartEdit->IsShown());
      }),
      Next(),
      Told(),
      OnPage([](DeletedFilesRecovery& p) {
        // Choosing only the group moves the next notice on from a logical drive to a physical
        // disk.
        ClickNode(p, Node(p, Node(p, kNoItem, "This PC"), "Physical Disks"));
      }),
      Next(),
      Told(),
      OnPage([](DeletedFilesRecovery& p) {
        const TreeItem disks = Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
        ClickNode(p, Node(p, disks, "Disk0"));
        // A whole disk shows one chart piece per partition; Next on it still asks for a partition
        // type.
        EXPECT_EQ(p.PanelTexts()[0], "Physical Disk Number : 0");
        EXPECT_EQ(ChartLabels(p), (std::vector<std::string>{"Partition 1", "Partition 2",
                                                            "Partition 3", "Partition 4"}));
      }),
      Next(),
      Told(),
      OnPage([](DeletedFilesRecovery& p) {
        const TreeItem disks = Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
        ClickNode(p, Node(p, Node(p, disks, "Disk0"), "Partition - 2 ( NTFS )"));
        // The size follows from the two sectors: 92160 - 75776 = 16384 sectors of 512 bytes, 8
        // MiB, shown as 8.0 MB.
        EXPECT_EQ(p.PanelTexts(), (std::vector<std::string>{
                                      "Partition Type   : NTFS", "Start Sector     : 75776",
                                      "End Sector       : 92160", "Partition Size   : 8.0 MB"}));
        // The chosen partition is marked in its own chart piece's label; the other pieces keep
        // their plain labels.
        EXPECT_EQ(ChartLabels(p), (std::vector<std::string>{"Partition 1", "Selected Partition 2",
                                                            "Partition 3", "Partition 4"}));
      }),
      OnPage([](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-partition"); }),
      Next(),
      OnPage([](DeletedFilesRecovery& p) {
        // Back from the analysis page: the same page, the tree as it was.
        EXPECT_EQ(g_TreeMode.load(), TreeMode::Sources);
        // After the analysis page returns, the same page object is still running with its tree.
        EXPECT_NE(Node(p, kNoItem, "This PC"), kNoItem);
      }),
      OnPage([](DeletedFilesRecovery& p) {
        // A logical drive chosen after a partition shows a volume panel and a used/free chart
        // instead.
        ClickNode(p,
                  Node(p, Node(p, Node(p, kNoItem, "This PC"), "Logical Drives"), "System (C:)"));
        EXPECT_EQ(p.PanelTexts()[0], "Volume Name : System");
        EXPECT_EQ(ChartLabels(p), (std::vector<std::string>{"Used Space", "Free Space"}));
      }),
      Back(),
  });
  // Drives() gives the page its logical drive list; physical disks come from the made-up machine
  // and the mapping above.
  DeletedFilesRecovery page(Drives());
  // Records the range and device the page set in the globals at the moment it hands over, instead
  // of running the analysis page.
  page.m_RunAnalysisPage = [&] {
    handedOver.push_back("analysis " + std::to_string(g_SourceStartSector) + " " +
                         std::to_string(g_SourceEndSector) + " " +
                         std::string(CurrentDevicePath()));
    return 2;
  };
  // The script's last step clicks Back, so the modal loop ends with Back's id.
  EXPECT_EQ(page.DoModal(), DeletedFilesRecovery::kIdBack);
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  // One notice for each Next that found something missing, in order; the fourth Next handed over
  // instead.
  EXPECT_EQ(m_Told,
            (std::vector<std::string>{"Please select Logical Drive.",
                                      "Please select Physical Disk.", "Select partition type"}));
  // Handed over exactly once, with partition 2's range on PhysicalDrive0.
  EXPECT_EQ(handedOver, std::vector<std::string>{"analysis 75776 92160 \\\\.\\PhysicalDrive0"});
  // Leaving with Back clears the chosen source name.
  EXPECT_EQ(g_SourceName, "");
  EXPECT_TRUE(m_Exits.empty());
}

// In the partition (range) mode a disk image folder becomes a source; choosing one of its
// partitions fills the range edits and the file system choice, and Next checks them before it
// searches.
TEST_F(SourcePageTest, ADiskImageFolderInTheRangeModeFillsTheRangeAndSearches) {
  Mode(kIdPartitionButton);
  fs::create_directories(m_Dir / "image");
  // The image is a link to the fixture disk, so it holds the same partitions.
  fs::create_symlink(kDisk, m_Dir / "image" / "DiskImage0.dmg");
  std::vector<std::string> handedOver;
  Script script({
      OnPage([](DeletedFilesRecovery& p) {
        EXPECT_EQ(p.GetTitle(), "Software Dovrane Merrowind - Partition Data Recovery");
        EXPECT_TRUE(p.m_StartEdit->IsShown());
        EXPECT_FALSE(p.m_StartEdit->IsEnabled());
        // A click on the Disk Image group asks m_ChooseImageFolder for a folder; the image in it
        // then appears under the group, named by its full path.
        ClickNode(p, Node(p, Node(p, kNoItem, "This PC"), "Disk Image"));
      }),
      OnPage([this](DeletedFilesRecovery& p) {
        const TreeItem image = Node(p, Node(p, Node(p, kNoItem, "This PC"), "Disk Image"),
                                    (m_Dir / "image" / "DiskImage0.dmg").string());
        ASSERT_NE(image, kNoItem);
        ClickNode(p, Node(p, image, "Partition - 3 ( FAT16 )"));
        // The edits take partition 3's range, and the file system choice takes its type.
        EXPECT_EQ(p.m_StartEdit->GetValue(), "94208");
        EXPECT_EQ(p.m_EndEdit->GetValue(), "102400");
        EXPECT_EQ(p.m_FileSystem->GetStringSelection(), "FAT16");
        p.m_SelectRange->SetValue(true);
        // SetValue on a wxCheckBox sends no event, so the handler is called by hand to enable the
        // edits.
        p.OnSelectRange();
        EXPECT_TRUE(p.m_StartEdit->IsEnabled());
        // An end equal to the start is refused: the first notice says the end must be bigger.
        p.m_EndEdit->SetValue("94208");
      }),
      OnPage([](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-image-range"); }),
      Next(),
      Told(),
      OnPage([](DeletedFilesRecovery& p) {
        p.m_EndEdit->SetValue("102400");
        // With the range fixed, this choice draws the notice asking for the partition type.
        p.m_FileSystem->SetSelection(3);
      }),
      Next(),
      Told(),
      OnPage([](DeletedFilesRecovery& p) { p.m_FileSystem->SetSelection(0); }),
      Next(),
      // Until the image is clicked again, Next asks for it, and the page shows nothing chosen.
      OnPage([](DeletedFilesRecovery& p) {
        // After the pages handed over to return, the chosen image is no longer the source.
        EXPECT_TRUE(p.PanelTexts().empty());
        EXPECT_EQ(guitest::HighlightedSourceNode(p), "This PC");
        EXPECT_TRUE(ChartLabels(p).empty());
      }),
      Next(),
      Told(),
      Back(),
  });
  DeletedFilesRecovery page(Drives());
  // Stands in for the folder dialog and always answers with the test's image folder.
  page.m_ChooseImageFolder = [this] {
    return std::optional<std::string>((m_Dir / "image").string());
  };
  // g_DiskImageSource is 1 here because the source is a disk image rather than a device.
  page.m_RunAnalysisPage = [&] {
    handedOver.push_back("analysis " + std::to_string(g_SourceStartSector) + " " +
                         std::to_string(g_DiskImageSource) + " " +
                         std::string(FileSystemKindText(g_FileSystemName)));
    return 2;
  };
  // Records that the found-file-systems page was reached; the expectations show it comes after the
  // analysis page on the same Next.
  page.m_RunFoundFileSystemsPage = [&] {
    handedOver.push_back("found file systems");
    return 2;
  };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  // Three notices from four presses of Next; the third Next handed over instead of telling.
  EXPECT_EQ(m_Told, (std::vector<std::string>{
                        "End lSectorNoRead should be bigger than start lSectorNoRead.",
                        "Select partition type.", "Please select Disk Image."}));
  // The range handed over starts at the typed start, 94208, with FAT16 as the file system.
  EXPECT_EQ(handedOver, (std::vector<std::string>{"analysis 94208 1 FAT16", "found file systems"}));
}

// Real clicks and keys: a click highlights and opens what it chooses and takes the focus; the
// expander only opens and closes; cancelling the folder choice keeps the source chosen before.
TEST_F(SourcePageTest, ClicksHighlightOpenAndFocusAndTheExpanderChoosesNothing) {
  // With Disk0 mapped, its partitions can be read and listed.
  MapDeviceToFile("\\\\.\\PhysicalDrive0", kDisk);
  Mode(kIdDeletedButton);
  fs::create_directories(m_Dir / "image");
  fs::create_symlink(kDisk, m_Dir / "image" / "DiskImage0.dmg");
  // The first folder request answers with the image folder and the second is cancelled.
  std::vector<std::optional<std::string>> folders = {(m_Dir / "image").string(), std::nullopt};
  int asked = 0;
  // Items are looked up again in each step rather than kept, since clicks may rebuild the tree.
  auto group = [](DeletedFilesRecovery& p) {
    return Node(p, Node(p, kNoItem, "This PC"), "Disk Image");
  };
  auto disk0 = [](DeletedFilesRecovery& p) {
    return Node(p, Node(p, Node(p, kNoItem, "This PC"), "Physical Disks"), "Disk0");
  };
  const std::string imageText = (m_Dir / "image" / "DiskImage0.dmg").string();
  Script script({
      OnPage([&](DeletedFilesRecovery& p) {
        // The focus starts elsewhere, as after a button.
        p.m_NextButton->SetFocus();
        // A click on the tree takes the focus from the Next button as well as choosing Disk0.
        guitest::ClickSourceNode(p, disk0(p));
        EXPECT_EQ(guitest::HighlightedSourceNode(p), "Disk0");
        EXPECT_EQ(wxWindow::FindFocus(), p.m_Tree);
        EXPECT_EQ(g_SourceName, "Disk0");
        const TreeItem partition = Node(p, disk0(p), "Partition - 2 ( NTFS )");
        guitest::ClickSourceNode(p, partition);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), "Partition - 2 ( NTFS )");
        // The index counts from zero: Partition 2 is index 1.
        EXPECT_EQ(g_SelectedPartitionIndex, 1);
        // A click on an open disk leaves it open; its expander closes it and chooses nothing.
        guitest::ClickSourceNode(p, disk0(p));
        EXPECT_TRUE(p.m_Tree->IsExpanded(p.m_Tree->ShowItem(disk0(p))));
        // The expander closes the disk but leaves Disk0 highlighted, so it chooses nothing new.
        guitest::ClickSourceExpander(p, disk0(p));
        EXPECT_FALSE(p.m_Tree->IsExpanded(p.m_Tree->ShowItem(disk0(p))));
        EXPECT_EQ(guitest::HighlightedSourceNode(p), "Disk0");
        guitest::ClickSourceNode(p, disk0(p));
        EXPECT_TRUE(p.m_Tree->IsExpanded(p.m_Tree->ShowItem(disk0(p))));
      }),
      OnPage([&](DeletedFilesRecovery& p) {
        // Space with the tree focused does nothing to the page.
        guitest::TypeKey(WXK_SPACE);
        EXPECT_TRUE(p.IsShown());
        guitest::ClickSourceNode(p, group(p));
        // Clicking the group asks for a folder once; the image found there becomes the highlighted
        // source, and the group opens.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), imageText);
        EXPECT_TRUE(p.m_Tree->IsExpanded(p.m_Tree->ShowItem(group(p))));
        EXPECT_EQ(g_DiskImageSource, 1);
      }),
      OnPage([](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-image-chosen"); }),
      OnPage([&](DeletedFilesRecovery& p) {
        const std::string chosen = g_SourceName;
        // Closing and opening the group by its expander asks for no folder; asked stays at 1.
        guitest::ClickSourceExpander(p, group(p));
        EXPECT_FALSE(p.m_Tree->IsExpanded(p.m_Tree->ShowItem(group(p))));
        guitest::ClickSourceExpander(p, group(p));
        EXPECT_TRUE(p.m_Tree->IsExpanded(p.m_Tree->ShowItem(group(p))));
        EXPECT_EQ(asked, 1);
        // Cancelled: the image stays the source and stays highlighted.
        guitest::ClickSourceNode(p, group(p));
        // The second request is cancelled, and the source, its kind and the highlight stay as they
        // were.
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(g_SourceName, chosen);
        EXPECT_EQ(g_DiskImageSource, 1);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), imageText);
      }),
      OnPage([](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-clicks"); }),
      Back(),
  });
  DeletedFilesRecovery page(Drives());
  // Counts each request; asked starts at 1 for the first entry of folders, and any request past
  // the list is cancelled as well.
  page.m_ChooseImageFolder = [&]() -> std::optional<std::string> {
    ++asked;
    return asked <= static_cast<int>(folders.size()) ? folders[static_cast<size_t>(asked - 1)]
                                                     : std::nullopt;
  };
  // Back ends the page, as in the first test.
  EXPECT_EQ(page.DoModal(), DeletedFilesRecovery::kIdBack);
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
}

// A disk clicked after a logical drive shows its own partitions, not the drive's one volume, and
// keeps its own range for Next.
TEST_F(SourcePageTest, ADiskChosenAfterALogicalDriveShowsItsOwnPartitions) {
  // A FAT16 volume fixture stands in for drive C:; without it the test is skipped.
  const std::string volume = std::string(MERROWIND_FIXTURE_DIR) + "/fat/fat16-s8.img";
  if (!fs::exists(volume)) GTEST_SKIP() << "fixture " << volume << " not built";
  MapDeviceToFile("\\\\.\\PhysicalDrive0", kDisk);
  // C: is mapped so the page can read the logical drive's volume for its used and free chart.
  MapDeviceToFile("\\\\.\\C:", volume);
  Mode(kIdDeletedButton);
  Script script({
      OnPage([](DeletedFilesRecovery& p) {
        guitest::ClickSourceNode(
            p, Node(p, Node(p, Node(p, kNoItem, "This PC"), "Logical Drives"), "System (C:)"));
        EXPECT_EQ(ChartLabels(p), (std::vector<std::string>{"Used Space", "Free Space"}));
        guitest::ClickSourceNode(
            p, Node(p, Node(p, Node(p, kNoItem, "This PC"), "Physical Disks"), "Disk0"));
        EXPECT_EQ(ChartLabels(p), (std::vector<std::string>{"Partition 1", "Partition 2",
                                                            "Partition 3", "Partition 4"}));
        // A whole disk's range runs from sector 63 to the disk's last sector, the file size
        // divided by 512, so choosing the disk after C: replaces the drive's range.
        EXPECT_EQ(g_SourceStartSector, 63);
        EXPECT_EQ(g_SourceEndSector, static_cast<int64_t>(fs::file_size(kDisk) / 512));
      }),
      OnPage(
          [](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-disk-after-drive"); }),
      Back(),
  });
  DeletedFilesRecovery page(Drives());
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
}

// Load Log through its toolbar button: the dialog lists scan logs only, and once it is
// cancelled the button is drawn normal again though the pointer left it for the dialog.
TEST_F(SourcePageTest, LoadLogListsScanLogsAndItsButtonIsNormalAfterwards) {
  // The Load Log dialog should offer scan logs and leave the notes file out.
  Mode(kIdDeletedButton);
  fs::create_directories(m_Dir / "logs");
  std::ofstream(m_Dir / "logs" / "scan.kvsl") << "log";
  // A file with another extension, which the filter is expected to hide.
  std::ofstream(m_Dir / "logs" / "notes.txt") << "text";
  const std::string logs = (m_Dir / "logs").string();
  // Counts the polls made while the dialog is shown.
  auto ticks = std::make_shared<int>(0);
  std::string wildcard;
  Script script({
      OnPage([](DeletedFilesRecovery& p) {
        // Queued, because the button opens a modal file dialog and the script goes on polling
        // while it is open.
        p.CallAfter([&p] { guitest::ClickMiddle(p.m_Tools[1]); });
      }),
      [&] {
        // Polled: returns false while no dialog is shown, or until 31 polls have passed with it
        // shown.
        auto* dialog = dynamic_cast<wxFileDialog*>(CFileDialogST::RunningDialog());
        if (!dialog || !dialog->IsShown()) return false;
        ++*ticks;
        // By the fourth poll the dialog is up; its filter is kept and it is pointed at the logs
        // folder.
        if (*ticks == 4) {
          wildcard = dialog->GetWildcard().utf8_string();
          dialog->SetDirectory(wxString::FromUTF8(logs));
        }
        // Polls go on until 31 so the screenshot shows the dialog after it has had time to list
        // the folder.
        if (*ticks == 30) guitest::SaveScreenshot("source-page-load-log-dialog");
        if (*ticks < 31) return false;
        // The pointer moves onto the dialog, off the button, before the dialog is cancelled, so
        // the button must leave its hovered state without a mouse-leave over it.
        guitest::MovePointerTo(dialog, wxPoint(20, 20));
        dialog->EndModal(wxID_CANCEL);
        return true;
      },
      OnPage([](DeletedFilesRecovery& p) {
        // Once the dialog is closed the button shows neither pressed nor hovered, and it has gone
        // back to frame 2.
        EXPECT_FALSE(p.m_Tools[1]->IsPressed());
        EXPECT_FALSE(p.m_Tools[1]->IsHovered());
        EXPECT_EQ(p.m_Tools[1]->CurrentFrame(), 2);
        guitest::SaveScreenshot("source-page-after-load-log");
      }),
      Back(),
  });
  DeletedFilesRecovery page(Drives());
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  // One pattern for display and one for matching, both scan logs only.
  EXPECT_EQ(wildcard, "*.kvsl|*.kvsl");
}

// A real loop device over a copy of the fixture disk is listed as Disk0 and read as
// PhysicalDrive0.
TEST_F(SourcePageTest, ALoopDeviceIsAPhysicalDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  // The copy keeps the fixture file itself out of losetup.
  const fs::path copy = m_Dir / "loop.img";
  fs::copy_file(kDisk, copy);
  const guitest::LoopDevice device(copy.string());
  const std::string& loop = device.Path();
  // An empty path means no loop device was attached, so the test is skipped instead of failed.
  if (loop.empty()) GTEST_SKIP() << "losetup could not attach a loop device here";
  // The loop device's entries are placed under the made-up root, where the listing looks.
  device.PlaceInSystemRoot(m_Dir);
  const int number = 0;
  const std::string diskNode = "Disk0";
  Mode(kIdDeletedButton);
  std::vector<std::string> handedOver;
  Script script({
      OnPage([&](DeletedFilesRecovery& p) {
        const TreeItem disk =
            Node(p, Node(p, Node(p, kNoItem, "This PC"), "Physical Disks"), diskNode);
        ASSERT_NE(disk, kNoItem);
        ClickNode(p, Node(p, disk, "Partition - 1 ( FAT32 )"));
        EXPECT_EQ(p.PanelTexts()[0], "Partition Type   : FAT32");
        EXPECT_EQ(ChartLabels(p)[0], "Selected Partition 1");
      }),
      OnPage([](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-loop-device"); }),
      Next(),
      Back(),
  });
  DeletedFilesRecovery page(Drives());
  // Partition 1 starts at sector 2048, so Next hands over "\\.\PhysicalDrive0 2048".
  page.m_RunAnalysisPage = [&] {
    handedOver.push_back(std::string(CurrentDevicePath()) + " " +
                         std::to_string(g_SourceStartSector));
    return 2;
  };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(handedOver,
            std::vector<std::string>{"\\\\.\\PhysicalDrive" + std::to_string(number) + " 2048"});
}

// A desktop with fifteen snap packages on loop devices and three disk images the user attached
// after them: the machine's disk and the three images fill the physical disks, the latest image
// first, and the one volume mounted from a block device is the only logical drive, with the label
// it carries and its file system, though the mount calls it "fuseblk".
TEST_F(SourcePageTest, TheUsersImagesAreListedBesideManyPackageLoops) {
  // The machine gets one real disk, fifteen package loops with eight of them mounted, three image
  // loops, and a mountinfo with one fuseblk volume and two tmpfs mounts.
  const guitest::MadeUpMachine& machine = *m_Machine;
  machine.AddDisk("sda", kDisk, "Fixture Disk");
  std::string mountinfo;
  // Loop devices 0 to 14 each hold a package file; the even ones, eight of them, are also mounted
  // as squashfs.
  for (int n = 0; n < 15; ++n) {
    const std::string snap = "/var/lib/snapd/snaps/pkg" + std::to_string(n) + ".snap";
    // Each package file is 8192 bytes: the four-byte "hsqs" and 8188 zero bytes.
    machine.Write(snap, "hsqs" + std::string(8188, '\0'));
    // The package loops get the values 10 to 24 as AttachLoop's third argument; the images below
    // get 30 to 32.
    machine.AttachLoop(n, snap, 10 + static_cast<uint64_t>(n));
    if (n % 2 == 0)
      mountinfo += std::to_string(40 + n) + " 22 7:" + std::to_string(n) + " / /snap/pkg" +
                   std::to_string(n) + " ro - squashfs /dev/loop" + std::to_string(n) + " ro\n";
  }
  // The images sit on loops 18, 15 and 16, so the loop numbers are out of step with the order they
  // were attached in.
  const char* images[] = {"first.img", "second.img", "third.img"};
  const int numbers[] = {18, 15, 16};
  for (int i = 0; i < 3; ++i) {
    // Each image is 1 MiB filled with one letter, 'a', 'b' or 'c', and shows as 1.0 MB.
    machine.Write(std::string("/home/me/") + images[i], std::string(size_t{1} << 20, 'a' + i));
    machine.AttachLoop(numbers[i], std::string("/home/me/") + images[i],
                       30 + static_cast<uint64_t>(i));
  }
  // Partition 2 of the disk, an NTFS volume, mounted through FUSE; the rest are no volumes.
  std::ifstream disk(kDisk, std::ios::binary);
  // Partition 2 is 16384 sectors, 8 MiB, starting at sector 75776; its bytes become /dev/sda2.
  std::string ntfs(16384 * 512, '\0');
  disk.seekg(75776 * 512);
  disk.read(ntfs.data(), static_cast<std::streamsize>(ntfs.size()));
  machine.Write("/dev/sda2", ntfs);
  // The partition's size in sectors, as the system directory gives it, matching the 16384 copied.
  machine.Write("/sys/block/sda/sda2/size", "16384\n");
  // Only /dev/sda2 is a block device among these mounts; the two tmpfs mounts must not become
  // drives.
  mountinfo +=
      "60 22 8:2 / /media/me/MBR-NTFS rw - fuseblk /dev/sda2 rw,user_id=0\n"
      "61 22 0:40 / /dev/shm rw - tmpfs /dev/shm rw\n"
      "62 22 0:41 / /run rw - tmpfs tmpfs rw\n";
  // Written as the process's own mount table inside the made-up root.
  machine.Write("/proc/self/mountinfo", mountinfo);
  // The mount point itself, so the mounted volume's directory exists.
  fs::create_directories(machine.Dir() / "media" / "me" / "MBR-NTFS");

  Mode(kIdDeletedButton);
  // Texts of a node's children in tree order.
  const auto children = [](DeletedFilesRecovery& p, TreeItem parent) {
    std::vector<std::string> texts;
    const FolderTreeModel& m = p.m_Tree->Model();
    for (TreeItem c = m.FirstChild(parent); c != kNoItem; c = m.NextSibling(c))
      texts.push_back(m.Text(c));
    return texts;
  };
  Script script({
      OnPage([&](DeletedFilesRecovery& p) {
        const TreeItem pc = Node(p, kNoItem, "This PC");
        // Disk0 is sda; the three images follow with the third attached first and none of the
        // package loops appear.
        EXPECT_EQ(children(p, Node(p, pc, "Physical Disks")),
                  (std::vector<std::string>{"Disk0", "Disk1", "Disk2", "Disk3"}));
        EXPECT_EQ(children(p, Node(p, pc, "Logical Drives")),
                  (std::vector<std::string>{"MBR-NTFS (C:)"}));
      }),
      OnPage([](DeletedFilesRecovery& p) {
        const TreeItem disks = Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
        // Disk1 is third.img, on loop 16, the image attached last.
        ClickNode(p, Node(p, disks, "Disk1"));
        EXPECT_EQ(p.PanelTexts()[1], "Model   : third.img");
      }),
      OnPage([](DeletedFilesRecovery& p) {
        const TreeItem disks = Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
        ClickNode(p, Node(p, disks, "Disk3"));
        EXPECT_EQ(p.PanelTexts()[1], "Model   : first.img");
        // Disk3 is first.img on loop 18: the order follows the attach values, not the loop
        // numbers.
        EXPECT_EQ(p.PanelTexts()[3], "Disk Size  : 1.0 MB");
      }),
      OnPage([](DeletedFilesRecovery& p) {
        const TreeItem drives = Node(p, Node(p, kNoItem, "This PC"), "Logical Drives");
        // The fuseblk volume is the one logical drive and is given the letter C.
        ClickNode(p, Node(p, drives, "MBR-NTFS (C:)"));
        const std::vector<std::string> panel = p.PanelTexts();
        ASSERT_GE(panel.size(), 2u);
        EXPECT_EQ(panel[0], "Volume Name : MBR-NTFS");
        // The file system comes out as NTFS, not as the mount's "fuseblk".
        EXPECT_EQ(panel[1], "File System : NTFS");
      }),
      OnPage([](DeletedFilesRecovery&) { guitest::SaveScreenshot("source-page-many-loops"); }),
      Back(),
  });
  // The system catalogue reads the made-up root's mount table, rather than a fixed list of drives.
  DeletedFilesRecovery page(SystemDriveCatalogue());
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
}

}  // namespace
