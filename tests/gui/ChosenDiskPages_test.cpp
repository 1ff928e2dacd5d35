// The source page and the imaging page on a made-up machine, driven through their controls:
// Create Disk Image chooses no target by itself, offers Disk0 when the source is Disk1 (after the
// source page's own Next), names the target's size, model and node in its question, and writes
// nothing when "Disk0" names another disk by the time the user says Yes; a disk that may not be
// opened for lack of rights is listed with the reason, said once, and Next says it again.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "ResultsPageSteps.h"
#include "SourceTreeSteps.h"
#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogWriter.h"
#include "pages/ModeGlobals.h"
#include "pages/imaging/wx/CreateDiskImage.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "pages/source/wx/DeletedFilesRecovery.h"
#include "platform/DeviceNamespace.h"
#include "platform/ProcessRights.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"
#include "saving/ProgramState.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "widgets/wx/HoverButton.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ChosenDiskPagesTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
    StartPageEnvironment();
    ResetSourceNames();
    m_Machine.emplace("chosen-disk");
    m_Dir = m_Machine->Dir();
  }
  void TearDown() override {
    OverrideRunsAsAdministrator(std::nullopt);
    m_Machine.reset();
    ResetSourceNames();
    ResetDeviceHandleCache();
    PageTest::TearDown();
  }
  // A whole disk of the made-up machine: its sysfs folder with size and model, and its node.
  void Plug(const std::string& name, const std::string& model, const std::string& bytes) {
    const fs::path sys = m_Dir / "sys" / "block" / name;
    fs::create_directories(sys / "device");
    std::ofstream(sys / "size") << bytes.size() / 512 << "\n";
    std::ofstream(sys / "device" / "model") << model << "\n";
    std::ofstream(m_Dir / "dev" / name, std::ios::binary) << bytes;
  }
  void Unplug(const std::string& name) { fs::remove_all(m_Dir / "sys" / "block" / name); }

  static DeletedFilesRecovery* Source() { return guitest::FindRunningPage<DeletedFilesRecovery>(); }
  static CreateDiskImage* Imaging() { return guitest::FindRunningPage<CreateDiskImage>(); }
  static Script::Step OnSource(std::function<void(DeletedFilesRecovery&)> what) {
    return WhenShown<DeletedFilesRecovery>(Source, what);
  }
  static Script::Step OnImaging(std::function<void(CreateDiskImage&)> what) {
    return WhenShown<CreateDiskImage>(Imaging, what);
  }
  static Script::Step ClickOn(wxWindow* (*find)(), int id) {
    return [find, id] {
      wxWindow* page = find();
      if (!page) return false;
      page->CallAfter([page, id] { guitest::ClickButton(*page, id); });
      return true;
    };
  }
  // The button clicked with the mouse, as a person clicks it.
  static Script::Step MouseOn(wxWindow* (*find)(), int id) {
    return [find, id] {
      wxWindow* page = find();
      if (!page) return false;
      page->CallAfter([page, id] { guitest::ClickMiddle(page->FindWindow(id)); });
      return true;
    };
  }
  // The next notice, its text kept and its OK button clicked with the mouse.
  Script::Step ToldByMouse() {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [this](ViewMsgBox& box) {
                                   m_Told.push_back(box.m_Message.utf8_string());
                                   guitest::ClickMiddle(box.FindWindow(wxID_OK));
                                 });
  }
  static Script::Step BoxScreenshot(const std::string& name) {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [name](ViewMsgBox&) { guitest::SaveScreenshot(name); });
  }
  static wxWindow* SourceWindow() { return Source(); }
  static wxWindow* ImagingWindow() { return Imaging(); }
  static TreeItem Node(DeletedFilesRecovery& p, TreeItem parent, const std::string& text) {
    return guitest::SourceNode(p, parent, text);
  }
  static TreeItem Disks(DeletedFilesRecovery& p) {
    return Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
  }
  // A choice made as a person makes it: the list dropped down, an entry picked.
  static void Pick(wxChoice* choice, const wxString& text) {
    choice->SetStringSelection(text);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(choice->GetSelection());
    choice->ProcessWindowEvent(event);
  }

  std::optional<guitest::MadeUpMachine> m_Machine;
  fs::path m_Dir;
};

TEST_F(ChosenDiskPagesTest, ImagingOffersDisk0ChoosesNothingAndNeverWritesADiskThatTookTheName) {
  const std::string blank(16 << 20, 'Z');
  Plug("sda", "Blank Disk", blank);
  Plug("sdb", "Fixture Disk", FileText(kDisk));
  ApplyModeButton(*ValuesOfModeButton(kIdCreateImageButton));
  Script script({
      OnSource([](DeletedFilesRecovery& p) {
        guitest::ClickSourceNode(p, Node(p, Node(p, Disks(p), "Disk1"), "Partition - 3 ( FAT16 )"));
        EXPECT_EQ(p.m_StartEdit->GetValue(), "94208");
      }),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdNext),
      OnImaging([this](CreateDiskImage& p) {
        // Next of the range mode set g_SelectedDiskNumber to 0: Disk0 is still offered.
        ASSERT_EQ(p.m_Target->GetCount(), 1u);
        EXPECT_EQ(p.m_Target->GetString(0), "Disk0");
        EXPECT_EQ(p.m_Target->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(p.m_Model->GetLabel(), "");
        guitest::SaveScreenshot("imaging-page-no-target");
        (void)this;
      }),
      ClickOn(ImagingWindow, CreateDiskImage::kIdNext),
      Told(),
      OnImaging([](CreateDiskImage& p) {
        Pick(p.m_Target, "Disk0");
        EXPECT_EQ(p.m_Model->GetLabel(), "Blank Disk");
        EXPECT_EQ(p.m_Size->GetLabel(), "16.0 MB");
      }),
      guitest::ScreenshotStep("imaging-page-target-picked"),
      ClickOn(ImagingWindow, CreateDiskImage::kIdNext),
      WhenShown<ViewQuestionMsg>(
          [] { return guitest::FindShownDialog<ViewQuestionMsg>(); },
          [](ViewQuestionMsg&) { guitest::SaveScreenshot("imaging-overwrite-question"); }),
      Answer(wxID_CANCEL),
      // sda is unplugged and another disk plugged in takes the slot it left: "Disk0" is now sdc.
      // The page sees it before asking anything.
      OnImaging([this](CreateDiskImage&) {
        Unplug("sda");
        Plug("sdc", "Other Disk", std::string(16 << 20, 'C'));
      }),
      ClickOn(ImagingWindow, CreateDiskImage::kIdNext),
      BoxScreenshot("imaging-target-changed"),
      Told(),
      ClickOn(ImagingWindow, CreateDiskImage::kIdBack),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  const std::string question =
      "All data will be lost in Target Disk -\r\nDisk0 - Blank Disk (16.0 MB, " +
      (m_Dir / "dev" / "sda").string() + ")\r\n\r\nAre you sure you want to continue ?\r\n";
  EXPECT_EQ(m_Asked, (std::vector<std::string>{question}));
  EXPECT_EQ(m_Told, (std::vector<std::string>{"Please choose target disk.",
                                              std::string(kChosenDiskChangedText)}));
  EXPECT_TRUE(FileText(m_Dir / "dev" / "sda") == blank);
  EXPECT_TRUE(FileText(m_Dir / "dev" / "sdb") == FileText(kDisk));
  EXPECT_TRUE(FileText(m_Dir / "dev" / "sdc") == std::string(16 << 20, 'C'));
}

// A disk image attached three times over (as the source, again at offset 0 and again at its NTFS
// partition's offset) beside one other disk: the imaging page offers that other disk alone. Then
// the source's loop device is detached and another image attached on it, which takes the slot the
// source left: Next says the source has changed and the source page comes back with the machine
// listed anew. Nothing is written anywhere.
TEST_F(ChosenDiskPagesTest, ImagingOffersNoDeviceOfTheSourceAndLeavesWhenTheSourceChanged) {
  const std::string blank(16 << 20, 'Z');
  Plug("sda", "Blank Disk", blank);
  m_Machine->Write("/img/disk.img", FileText(kDisk));
  m_Machine->Write("/img/newcomer.img", std::string(1 << 20, 'N'));
  // sysfs shows each block device in both folders.
  fs::create_directories(m_Dir / "sys" / "class");
  fs::create_directory_symlink(m_Dir / "sys" / "block", m_Dir / "sys" / "class" / "block");
  m_Machine->AttachLoop(0, "/img/disk.img", 5);  // the source: Disk3, the loop devices newest first
  m_Machine->AttachLoop(1, "/img/disk.img", 6);
  m_Machine->AttachLoop(2, "/img/disk.img", 7);
  m_Machine->Write("/sys/block/loop2/loop/offset", std::to_string(75776 * 512) + "\n");
  ApplyModeButton(*ValuesOfModeButton(kIdCreateImageButton));
  Script script({
      OnSource([](DeletedFilesRecovery& p) {
        guitest::ClickSourceNode(p, Node(p, Node(p, Disks(p), "Disk3"), "Partition - 2 ( NTFS )"));
        EXPECT_EQ(p.m_StartEdit->GetValue(), "75776");
      }),
      MouseOn(SourceWindow, DeletedFilesRecovery::kIdNext),
      OnImaging([](CreateDiskImage& p) {
        std::vector<std::string> offered;
        for (unsigned i = 0; i < p.m_Target->GetCount(); ++i)
          offered.push_back(p.m_Target->GetString(i).utf8_string());
        EXPECT_EQ(offered, std::vector<std::string>{"Disk0"});
        guitest::SaveScreenshot("imaging-page-no-alias-of-the-source");
      }),
      // The source's loop device is detached and loop0 attached again to another image: a new
      // disk, which takes the free slot, so "Disk3" now names it.
      OnImaging([this](CreateDiskImage&) {
        fs::remove_all(m_Dir / "sys" / "block" / "loop0");
        fs::remove(m_Dir / "dev" / "loop0");
        m_Machine->AttachLoop(0, "/img/newcomer.img", 8);
      }),
      MouseOn(ImagingWindow, CreateDiskImage::kIdNext),
      BoxScreenshot("imaging-source-changed"),
      ToldByMouse(),
      OnSource([](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, "");
        EXPECT_NE(Node(p, Disks(p), "Disk3"), kNoItem);
        guitest::SaveScreenshot("source-page-listed-again-after-imaging");
      }),
      MouseOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, std::vector<std::string>{std::string(kChosenDiskChangedText)});
  EXPECT_TRUE(m_Asked.empty());
  EXPECT_TRUE(FileText(m_Dir / "dev" / "sda") == blank);
  EXPECT_TRUE(FileText(m_Dir / "img" / "disk.img") == FileText(kDisk));
}

// The user's disk image and another one are attached while the source page is open; then the
// other one is detached and a loop over random bytes attached in its place, which takes the slot
// it left. A click on a partition row of the disk that is gone is refused inside the read path:
// the page lists the machine again at once, the user's disk still under its name with its
// partitions, and the row now stands for the disk attached last, so no click repeats the notice.
TEST_F(ChosenDiskPagesTest, AClickRefusedInTheReadPathListsTheMachineAgainAtOnce) {
  Plug("sda", "Blank Disk", std::string(1 << 20, 'Z'));
  m_Machine->Write("/img/mine.img", FileText(kDisk));
  m_Machine->Write("/img/other.img", FileText(kDisk));
  m_Machine->Write("/img/newcomer.img", std::string(1 << 20, 'N'));
  fs::create_directories(m_Dir / "sys" / "class");
  fs::create_directory_symlink(m_Dir / "sys" / "block", m_Dir / "sys" / "class" / "block");
  m_Machine->AttachLoop(0, "/img/mine.img", 5);
  m_Machine->AttachLoop(1, "/img/other.img", 6);
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  const std::string fat = "Partition - 1 ( FAT32 )";
  // The disk whose node the listing holds for a loop device, by its number.
  auto diskOf = std::make_shared<std::map<std::string, std::string>>();
  const auto nameOf = [](const std::string& loop) {
    for (int n = 0; n < 10; ++n) {
      const auto node = ResolveDevicePath("\\\\.\\PhysicalDrive" + std::to_string(n));
      if (node && node->ends_with("/" + loop)) return "Disk" + std::to_string(n);
    }
    return std::string();
  };
  Script script({
      OnSource([&](DeletedFilesRecovery& p) {
        (*diskOf)["mine"] = nameOf("loop0");
        (*diskOf)["other"] = nameOf("loop1");
        ASSERT_NE((*diskOf)["mine"], "");
        ASSERT_NE((*diskOf)["other"], "");
        guitest::ClickSourceNode(p, Node(p, Node(p, Disks(p), (*diskOf)["mine"]), fat));
      }),
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, (*diskOf)["mine"]);
        // Another program detaches the other image and attaches random bytes on loop1.
        fs::remove_all(m_Dir / "sys" / "block" / "loop1");
        fs::remove(m_Dir / "dev" / "loop1");
        m_Machine->AttachLoop(1, "/img/newcomer.img", 9);
        // Clicked once this step is over: the notice it raises is answered by the next steps.
        const TreeItem row = Node(p, Node(p, Disks(p), (*diskOf)["other"]), fat);
        p.CallAfter([&p, row] { guitest::ClickSourceNode(p, row); });
      }),
      BoxScreenshot("source-page-click-refused"),
      ToldByMouse(),
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, "");
        EXPECT_EQ(nameOf("loop0"), (*diskOf)["mine"]);
        EXPECT_NE(Node(p, Node(p, Disks(p), (*diskOf)["mine"]), fat), kNoItem);
        // The row clicked stood for a disk that is gone: the place is kept as far as it still
        // holds, at the disks.
        const TreeItem newcomer = Node(p, Disks(p), nameOf("loop1"));
        ASSERT_NE(newcomer, kNoItem);
        EXPECT_EQ(Node(p, newcomer, fat), kNoItem);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), "Physical Disks");
        guitest::SaveScreenshot("source-page-listed-again-after-a-click");
        guitest::ClickSourceNode(p, Node(p, Node(p, Disks(p), (*diskOf)["mine"]), fat));
      }),
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, (*diskOf)["mine"]);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), fat);
      }),
      MouseOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, std::vector<std::string>{std::string(kChosenDiskChangedText)});
  EXPECT_TRUE(FileText(m_Dir / "img" / "mine.img") == FileText(kDisk));
}

// A log saved on the FAT32 volume of the user's disk while it was Disk1. Now two more disks of
// the same model are there: Disk1 is another disk, the user's disk is Disk2. Load Log with Disk1's
// partition chosen is refused; with Disk2's the log's files come up, and the disk read is Disk2.
TEST_F(ChosenDiskPagesTest, LoadLogReadsOnlyTheDiskClickedAfterANewDiskTookItsNumber) {
  const std::string fixture = FileText(kDisk);
  const std::string log = (m_Dir / "scan.kvsl").string();
  {
    MapDeviceToFile("\\\\.\\PhysicalDrive1", kDisk);
    g_SourceDiskModel = "Same Model";
    g_CurrentDevice = 1;
    g_SelectedDiskNumber = 1;
    g_SelectedPartitionIndex = 0;
    g_FileSystemName = FileSystemKind::Fat32;
    g_SourceNodeText = "Partition - 1 ( FAT32 )";
    g_SourceStartSector = 2048;
    g_SourceEndSector = 75776;
    ASSERT_EQ(DetectVolumeGeometry(), 1);
    g_ScanState.fileSystem = FileSystemKind::Fat32;
    AddFolderRecord({.wideName = u"Kept", .parentId = 2, .id = 40});
    AddFileRecord({.wideName = u"letter.txt", .size = 12, .parentId = 40, .id = 41});
    ASSERT_EQ(SaveScanLog(log, ScanLogStyle::Results, CurrentSourceChoice()), 1);
    ClearDeviceMappings();
    ResetProgramState();
  }
  // Disk1: the same disk once its FAT32 volume was formatted again with other reserved sectors.
  std::string other = fixture;
  for (const size_t boot : {2048, 2048 + 6}) other[boot * 512 + 14] = 40;
  Plug("sda", "Same Model", std::string(16 << 20, 'Z'));
  Plug("sdb", "Same Model", other);
  Plug("sdc", "Same Model", fixture);
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  auto lastBox = std::make_shared<ViewMsgBox*>(nullptr);
  std::vector<std::string> rows;
  const auto loadLog = [this, log](DeletedFilesRecovery& p) {
    p.m_ChooseLogFile = [log](std::string& path) {
      path = log;
      return true;
    };
    p.CallAfter([&p] { guitest::ClickMiddle(p.m_Tools[1]); });
    (void)this;
  };
  Script script({
      OnSource([](DeletedFilesRecovery& p) {
        guitest::ClickSourceNode(p, Node(p, Node(p, Disks(p), "Disk1"), "Partition - 1 ( FAT32 )"));
      }),
      OnSource(loadLog),
      BoxScreenshot("source-page-log-of-another-disk"),
      ToldByMouse(),
      OnSource([](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_LogLoaded.load(), 0);
        guitest::ClickSourceNode(p, Node(p, Node(p, Disks(p), "Disk2"), "Partition - 1 ( FAT32 )"));
      }),
      OnSource(loadLog),
      // The loaded log's pages: any notice on the way is kept and closed, up to the results.
      [this, lastBox, &rows] {
        if (ViewMsgBox* box = guitest::FindShownDialog<ViewMsgBox>()) {
          if (box != *lastBox) {
            *lastBox = box;
            m_Told.push_back(box->m_Message.utf8_string());
            guitest::ClickMiddle(box->FindWindow(wxID_OK));
          }
          return false;
        }
        ViewDataInControls* page = guitest::RunningResultsPage();
        if (!page || page->Busy()) return false;
        EXPECT_EQ(CurrentDevicePath(), "\\\\.\\PhysicalDrive2");
        for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next)
          rows.emplace_back(Utf16ToUtf8(f->wideName.View()));
        guitest::SaveScreenshot("results-page-of-the-loaded-log");
        page->CallAfter([page] { page->OnBack(); });
        return true;
      },
      Answer(wxID_OK),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  ASSERT_FALSE(m_Told.empty());
  EXPECT_EQ(m_Told[0], std::string(kLogWrongDeviceText));
  EXPECT_EQ(rows, std::vector<std::string>{"letter.txt"});
  EXPECT_TRUE(FileText(m_Dir / "dev" / "sdc") == fixture);
}

TEST_F(ChosenDiskPagesTest, ADiskThatMayNotBeOpenedSaysWhyOnceAndAtNext) {
  OverrideRunsAsAdministrator(false);
  Plug("sda", "Locked Disk", std::string(1 << 20, '\0'));
  MapDeviceToFactory("\\\\.\\PhysicalDrive0", [](DeviceAccess) -> std::unique_ptr<RawDevice> {
    errno = EACCES;
    return nullptr;
  });
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  Script script({
      BoxScreenshot("source-page-needs-rights"),
      Told(),
      OnSource([](DeletedFilesRecovery& p) {
        const TreeItem disk = Node(p, Disks(p), "Disk0");
        ASSERT_NE(Node(p, disk, std::string(kNeedsRightsNodeText)), kNoItem);
        guitest::ClickSourceNode(p, disk);
      }),
      guitest::ScreenshotStep("source-page-disk-needs-rights"),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdNext),
      Told(),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, (std::vector<std::string>{std::string(kNeedsRightsText),
                                              std::string(kNeedsRightsText)}));
}

// The disk chosen is unplugged before Next: Next says so, and the page lists the machine as it is
// now, with nothing chosen, so choosing again does not repeat the same notice.
TEST_F(ChosenDiskPagesTest, NextOnADiskThatChangedListsTheMachineAgain) {
  Plug("sda", "First Disk", std::string(1 << 20, 'A'));
  Plug("sdb", "Second Disk", std::string(1 << 20, 'B'));
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  Script script({
      OnSource([](DeletedFilesRecovery& p) {
        ASSERT_NE(Node(p, Disks(p), "Disk1"), kNoItem);
        guitest::ClickSourceNode(p, Node(p, Disks(p), "Disk1"));
      }),
      // sdb is unplugged: "Disk1" names no disk any more; sda keeps Disk0.
      OnSource([this](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, "Disk1");
        Unplug("sdb");
        (void)p;
      }),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdNext),
      BoxScreenshot("source-page-disk-changed"),
      Told(),
      OnSource([](DeletedFilesRecovery& p) {
        EXPECT_EQ(Node(p, Disks(p), "Disk1"), kNoItem);
        EXPECT_NE(Node(p, Disks(p), "Disk0"), kNoItem);
        EXPECT_EQ(g_SourceName, "");
        guitest::SaveScreenshot("source-page-listed-again");
        guitest::ClickSourceNode(p, Node(p, Disks(p), "Disk0"));
      }),
      OnSource([](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, "Disk0");
        const std::vector<std::string> panel = p.PanelTexts();
        EXPECT_NE(std::find(panel.begin(), panel.end(), "Model   : First Disk"), panel.end())
            << testing::PrintToString(panel);
      }),
      ClickOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, std::vector<std::string>{std::string(kChosenDiskChangedText)});
}

// The drive chosen is unmounted elsewhere before Next (the next volume then takes its letter): Next
// says the disk changed, and the page reads the machine's drives again, so the volume that is gone
// is no longer offered and the one left can be chosen.
TEST_F(ChosenDiskPagesTest, NextOnADriveUnmountedElsewhereListsTheDrivesAgain) {
  // Three volumes of the fixture disk, each mounted from a device node of its own.
  const auto volume = [](uint64_t start, uint64_t sectors) {
    std::ifstream in(kDisk, std::ios::binary);
    std::string bytes(sectors * 512, '\0');
    in.seekg(static_cast<std::streamoff>(start * 512));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  };
  m_Machine->Write("/dev/sda1", volume(2048, 73728));   // MBR-FAT32
  m_Machine->Write("/dev/sdb1", volume(94208, 8192));   // MBR-LOG5
  m_Machine->Write("/dev/sdc1", volume(104448, 4096));  // MBR-LOG6
  for (const char* folder : {"/media/me/two", "/media/me/zthree"})
    fs::create_directories(m_Dir.string() + folder);
  const std::string root = "22 1 8:1 / / rw - vfat /dev/sda1 rw\n";
  const std::string two = "31 22 8:17 / /media/me/two rw - vfat /dev/sdb1 rw\n";
  const std::string three = "32 22 8:33 / /media/me/zthree rw - vfat /dev/sdc1 rw\n";
  m_Machine->Write("/proc/self/mountinfo", root + two + three);
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  const auto drives = [](DeletedFilesRecovery& p) {
    std::vector<std::string> texts;
    const FolderTreeModel& m = p.m_Tree->Model();
    const TreeItem group = Node(p, Node(p, kNoItem, "This PC"), "Logical Drives");
    for (TreeItem c = m.FirstChild(group); c != kNoItem; c = m.NextSibling(c))
      texts.push_back(m.Text(c));
    return texts;
  };
  const auto drive = [](DeletedFilesRecovery& p, const std::string& text) {
    return Node(p, Node(p, Node(p, kNoItem, "This PC"), "Logical Drives"), text);
  };
  Script script({
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_EQ(drives(p),
                  (std::vector<std::string>{"MBR-FAT32 (C:)", "MBR-LOG5 (D:)", "MBR-LOG6 (E:)"}));
        guitest::ClickSourceNode(p, drive(p, "MBR-LOG5 (D:)"));
      }),
      OnSource([&](DeletedFilesRecovery&) {
        EXPECT_EQ(g_SourceName, "MBR-LOG5 (D:)");
        // Unmounted by another program: MBR-LOG6 is D: now.
        m_Machine->Write("/proc/self/mountinfo", root + three);
      }),
      MouseOn(SourceWindow, DeletedFilesRecovery::kIdNext),
      ToldByMouse(),
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_EQ(drives(p), (std::vector<std::string>{"MBR-FAT32 (C:)", "MBR-LOG6 (D:)"}));
        EXPECT_EQ(g_SourceName, "");
        guitest::ClickSourceNode(p, drive(p, "MBR-LOG6 (D:)"));
      }),
      OnSource([](DeletedFilesRecovery& p) {
        EXPECT_EQ(g_SourceName, "MBR-LOG6 (D:)");
        const std::vector<std::string> panel = p.PanelTexts();
        EXPECT_NE(std::find(panel.begin(), panel.end(), "Volume Name : MBR-LOG6"), panel.end())
            << testing::PrintToString(panel);
      }),
      MouseOn(SourceWindow, DeletedFilesRecovery::kIdBack),
  });
  DeletedFilesRecovery page(SystemDriveCatalogue());
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, std::vector<std::string>{std::string(kChosenDiskChangedText)});
}

// Run as the administrator where the system refuses the disk: the first visit of the source page
// names it, a second visit says nothing again, and Next on it names it; no advice to start the
// program with rights it has.
TEST_F(ChosenDiskPagesTest, ADiskTheSystemRefusesTheAdministratorIsNamedOnceInARun) {
  OverrideRunsAsAdministrator(true);
  Plug("sda", "Locked Disk", std::string(1 << 20, '\0'));
  MapDeviceToFactory("\\\\.\\PhysicalDrive0", [](DeviceAccess) -> std::unique_ptr<RawDevice> {
    errno = EPERM;
    return nullptr;
  });
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  const std::string told =
      "The system does not allow reading Disk0, although the program runs with administrator "
      "rights.";
  for (int visit = 0; visit < 2; ++visit) {
    std::vector<Script::Step> steps;
    if (visit == 0) steps.push_back(BoxScreenshot("source-page-refused-as-administrator"));
    if (visit == 0) steps.push_back(Told());
    steps.push_back(OnSource([](DeletedFilesRecovery& p) {
      const TreeItem disk = Node(p, Disks(p), "Disk0");
      ASSERT_NE(Node(p, disk, std::string(kNotAllowedNodeText)), kNoItem);
      guitest::ClickSourceNode(p, disk);
    }));
    steps.push_back(ClickOn(SourceWindow, DeletedFilesRecovery::kIdNext));
    steps.push_back(Told());
    steps.push_back(ClickOn(SourceWindow, DeletedFilesRecovery::kIdBack));
    Script script(std::move(steps));
    DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
    page.DoModal();
    EXPECT_TRUE(script.Finished())
        << "visit " << visit << " stopped at step " << script.StepReached();
  }
  EXPECT_EQ(m_Told, (std::vector<std::string>{told, told, told}));
}

}  // namespace
