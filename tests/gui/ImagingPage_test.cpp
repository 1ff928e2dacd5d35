// The disk-imaging page through its controls: a partition of the fixture disk imaged into a
// folder in pieces equals the source range; imaged onto a "disk" (a file standing in for one) it
// lands there from sector 0 after the data-loss question; the source's own disk is never offered;
// a missing target says so.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "dialogs/wx/CopyQuestions.h"
#include "dialogs/wx/DialogPrompts.h"
#include "dialogs/wx/ErrorCopying.h"
#include "dialogs/wx/ViewMsgBox.h"
#include "dialogs/wx/ViewQuestionMsg.h"
#include "engine/records/ScanState.h"
#include "pages/DriveChartPieces.h"
#include "pages/analysis/wx/RecoveryAnalysis.h"
#include "pages/imaging/wx/CreateDiskImage.h"
#include "platform/DeviceNamespace.h"
#include "platform/ExitProcess.h"
#include "platform/FakeDevices.h"
#include "platform/RegistryStore.h"
#include "saving/ProgramState.h"
#include "saving/imaging/ImageGlobals.h"
#include "storage/DiskImageFolder.h"
#include "storage/SourceGlobals.h"
#include "storage/partitions/DiskPartitions.h"
#include "storage/partitions/PartitionEnum.h"
#include "widgets/AppGlobals.h"
#include "widgets/wx/GradientProgressCtrl.h"
#include "widgets/wx/Label.h"
#include "widgets/wx/PieChartWnd.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

const std::string kImage = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";
constexpr int64_t kStart = 94208;  // the FAT16 logical partition
constexpr int64_t kEnd = 94208 + 8192;

std::string ReadRange(const fs::path& file, int64_t start, int64_t end) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(start * 512);
  std::string bytes(static_cast<size_t>((end - start) * 512), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void Choose(wxChoice* choice, const wxString& text) {
  choice->SetStringSelection(text);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetEventObject(choice);
  event.SetInt(choice->GetSelection());
  choice->ProcessWindowEvent(event);
}

class ImagingPageTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kImage)) GTEST_SKIP() << "fixture " << kImage << " not built";
    StartPageEnvironment();
    // No disk but those the test puts there, and a geometry store of the test's own.
    m_Machine.emplace("imaging-page");
    m_Dir = m_Machine->Dir();
    fs::create_directories(m_Dir / "out");
    MapDeviceToFile("\\\\.\\PhysicalDrive0", kImage);
    // The FAT16 partition of disk 0 as the source page chooses it for Create Disk Image.
    g_CurrentDevice = 0;
    g_SelectedDiskNumber = 0;
    g_SelectedPartitionIndex = 2;
    g_BytesPerSector = 512;
    g_SourceStartSector = kStart;
    g_SourceEndSector = kEnd;
    g_CreateImageMode = 1;
    g_ScanState.recoveryMode = 5;
  }
  void TearDown() override {
    SetImagePieceBytesForTest(0);
    m_Machine.reset();
    PageTest::TearDown();
  }

  static CreateDiskImage* Running() { return guitest::FindRunningPage<CreateDiskImage>(); }
  static Script::Step OnPage(std::function<void(CreateDiskImage&)> what) {
    return WhenShown<CreateDiskImage>(Running, [what](CreateDiskImage& p) { what(p); });
  }
  static Script::Step Next() {
    return OnPage([](CreateDiskImage& p) {
      p.CallAfter([&p] { guitest::ClickButton(p, CreateDiskImage::kIdNext); });
    });
  }
  static Script::Step Back() {
    return OnPage([](CreateDiskImage& p) { guitest::ClickButton(p, CreateDiskImage::kIdBack); });
  }

  static std::vector<std::string> ChartLabels(CreateDiskImage& p) {
    std::vector<std::string> labels;
    for (const auto& [key, piece] : p.m_Chart->Chart().Pieces()) labels.push_back(piece->label);
    return labels;
  }
  // The analysis page's Size Copied as it stands when the end of the image is told.
  Script::Step ToldOverTheAnalysisPage(std::string& sizeCopied) {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [this, &sizeCopied](ViewMsgBox& box) {
                                   if (auto* a = guitest::FindRunningPage<RecoveryAnalysis>())
                                     sizeCopied = a->m_Values[2]->GetLabel().utf8_string();
                                   m_Told.push_back(box.m_Message.utf8_string());
                                   guitest::ClickButton(box, wxID_OK);
                                 });
  }

  // The next notice, its text kept and its OK button clicked with the mouse.
  Script::Step ToldByMouse() {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [this](ViewMsgBox& box) {
                                   m_Told.push_back(box.m_Message.utf8_string());
                                   guitest::ClickMiddle(box.FindWindow(wxID_OK));
                                 });
  }
  // The next question, its text kept and the button clicked with the mouse (wxID_OK is Yes).
  Script::Step AnsweredByMouse(int button) {
    return WhenShown<ViewQuestionMsg>([] { return guitest::FindShownDialog<ViewQuestionMsg>(); },
                                      [this, button](ViewQuestionMsg& box) {
                                        m_Asked.push_back(box.m_Message.utf8_string());
                                        guitest::ClickMiddle(box.FindWindow(button));
                                      });
  }

  std::optional<guitest::MadeUpMachine> m_Machine;
  fs::path m_Dir;
};

TEST_F(ImagingPageTest, APartitionImagedIntoPiecesEqualsTheSourceRange) {
  SetImagePieceBytesForTest(1 << 20);  // 4 MiB of partition: four pieces
  // The source page has read disk 0's table (reads are not bounded by the source's range then).
  g_SourceEndSector = 0;
  ASSERT_EQ(EnumDiskPartitions(0, 0, false, nullptr, 0), 1);
  g_SourceEndSector = kEnd;
  std::string sizeCopied;
  Script script({
      OnPage([this](CreateDiskImage& p) {
        EXPECT_EQ(p.GetTitle(), "Software Dovrane Merrowind - Create Disk Image");
        // The source's chart beside the rows, its partition picked out.
        ASSERT_NE(p.m_Chart, nullptr);
        EXPECT_TRUE(p.m_Chart->IsShown());
        EXPECT_EQ(ChartLabels(p),
                  (std::vector<std::string>{"Partition 1", "Partition 2", "Selected Partition 3",
                                            "Partition 4"}));
        EXPECT_LT(p.m_Chart->GetRect().GetRight(), p.m_TypeCaption->GetRect().GetLeft());
        EXPECT_EQ(p.m_Chart->Chart().m_Inclination, 45);
        Choose(p.m_Type, "Image");
        EXPECT_EQ(p.m_TargetCaption->GetLabel(), "Target Image :");
        EXPECT_TRUE(p.m_Path->IsShown());
        EXPECT_FALSE(p.m_Target->IsShown());
        // A folder that does not exist first.
        p.m_Path->SetValue((m_Dir / "missing" / "DiskImage.dmg").string());
        p.m_MultiFile->SetValue(true);
      }),
      OnPage([](CreateDiskImage&) { guitest::SaveScreenshot("imaging-page-image"); }),
      Next(),
      Told(),
      OnPage([this](CreateDiskImage& p) {
        p.m_Path->SetValue((m_Dir / "out" / "DiskImage.dmg").string());
      }),
      Next(),
      ToldOverTheAnalysisPage(sizeCopied),  // the analysis page's end of the image
      Back(),
  });
  CreateDiskImage page;
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  // Size Copied counts the whole image, over its four pieces.
  EXPECT_EQ(sizeCopied, "4.0 MB");
  ASSERT_EQ(m_Told.size(), 2u);
  EXPECT_EQ(m_Told[0], "Target path does not exist. Please choose correct path.");
  EXPECT_EQ(m_Told[1], "Disk Image created successfully.");
  EXPECT_EQ(g_ImageToDisk, 0);
  EXPECT_EQ(g_ImageTargetMultiFile, 1);
  std::string joined;
  int pieces = 0;
  for (;; ++pieces) {
    const fs::path piece = m_Dir / "out" / ("DiskImage" + std::to_string(pieces) + ".dmg");
    if (!fs::exists(piece)) break;
    std::ifstream in(piece, std::ios::binary);
    joined.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(pieces, 4);
  const std::string source = ReadRange(kImage, kStart, kEnd);
  EXPECT_EQ(joined.size(), source.size());
  EXPECT_TRUE(joined == source);
  EXPECT_TRUE(m_Exits.empty());
}

// Next pressed again with the same target: the one-file image made the first time is replaced
// only after the user says Yes; No leaves it as it is and images nothing.
TEST_F(ImagingPageTest, NextAgainAsksBeforeReplacingTheImageThatIsThere) {
  const fs::path first = m_Dir / "out" / "DiskImage0.dmg";
  const std::string mark = "the image the user keeps";
  Script script({
      OnPage([this](CreateDiskImage& p) {
        Choose(p.m_Type, "Image");
        p.m_Path->SetValue((m_Dir / "out" / "DiskImage.dmg").string());
      }),
      Next(),
      Told(),  // the first image is made without a question
      OnPage([&](CreateDiskImage&) {
        EXPECT_TRUE(m_Asked.empty());
        std::ofstream(first, std::ios::binary | std::ios::trunc) << mark;
      }),
      Next(),
      WhenShown<ViewQuestionMsg>([] { return guitest::FindShownDialog<ViewQuestionMsg>(); },
                                 [](ViewQuestionMsg&) {
                                   guitest::SaveScreenshot("imaging-replace-question");
                                 }),
      AnsweredByMouse(wxID_CANCEL),
      OnPage([&](CreateDiskImage&) {
        std::ifstream in(first, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mark);
      }),
      Next(),
      AnsweredByMouse(wxID_OK),
      Told(),
      Back(),
  });
  CreateDiskImage page;
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  const std::string question =
      "The target folder already holds DiskImage0.dmg.\r\n\r\nDo you want to replace it ?\r\n";
  EXPECT_EQ(m_Asked, (std::vector<std::string>{question, question}));
  EXPECT_EQ(m_Told, (std::vector<std::string>(2, "Disk Image created successfully.")));
  std::ifstream in(first, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == ReadRange(kImage, kStart, kEnd));
}

// Target Image typed as a person types it: an existing folder gets "DiskImage.dmg" inside it,
// which the "Disk Image" source then reads back; a name without ".dmg" is refused before anything
// is written.
TEST_F(ImagingPageTest, ATypedFolderGetsTheImageInsideItAndOtherNamesNeedDmg) {
  SetImagePieceBytesForTest(1 << 20);
  const fs::path folder = m_Dir / "imgdir";
  fs::create_directories(folder);
  auto typeTarget = [](CreateDiskImage& p, const std::string& text) {
    guitest::ClickMiddle(p.m_Path);
    wxUIActionSimulator keys;
    keys.Char('a', wxMOD_CONTROL);
    keys.Text(text.c_str());
    guitest::Pump(8);
  };
  Script script({
      OnPage([&](CreateDiskImage& p) {
        Choose(p.m_Type, "Image");
        guitest::ClickMiddle(p.m_MultiFile);
        EXPECT_TRUE(p.m_MultiFile->GetValue());
        typeTarget(p, (folder / "image").string());
        EXPECT_EQ(p.m_Path->GetValue().utf8_string(), (folder / "image").string());
      }),
      Next(),
      Told(),
      OnPage([&](CreateDiskImage& p) {
        EXPECT_TRUE(fs::is_empty(folder));
        typeTarget(p, folder.string());
        guitest::SaveScreenshot("imaging-page-typed-folder");
      }),
      Next(),
      Told(),  // the analysis page's end of the image
      Back(),
  });
  CreateDiskImage page;
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  ASSERT_EQ(m_Told.size(), 2u);
  EXPECT_EQ(m_Told[0], "Target image must be an existing folder or a file name ending in .dmg. "
                       "Please choose correct path.");
  EXPECT_EQ(m_Told[1], "Disk Image created successfully.");
  EXPECT_FALSE(fs::exists(m_Dir / "imgdir0.dmg"));
  EXPECT_EQ(g_ImagePath, (folder / "DiskImage.dmg").string());
  // The "Disk Image" source reads it back from the folder: its first piece, then every sector.
  EXPECT_TRUE(fs::is_regular_file(folder / "DiskImage0.dmg"));
  EXPECT_TRUE(fs::is_regular_file(folder / "DiskImage3.dmg"));
  g_DiskImageSource = 1;
  g_ImageMultiFile = 1;  // as the source page finds a folder of several pieces
  g_SourceImageFolder = folder.string() + "/";
  int32_t bytesPerSector = 0;
  ASSERT_EQ(ReadImageBytesPerSector(folder.string(), bytesPerSector), 1);
  g_BytesPerSector = bytesPerSector;
  std::string read(static_cast<size_t>((kEnd - kStart) * 512), '\0');
  ASSERT_EQ(ReadDiskImageSectors(0, static_cast<uint32_t>(kEnd - kStart),
                                 std::as_writable_bytes(std::span(read.data(), read.size()))),
            1);
  EXPECT_TRUE(read == ReadRange(kImage, kStart, kEnd));
}

TEST_F(ImagingPageTest, ADiskTargetGetsTheRangeFromSectorZeroAfterTheQuestion) {
  // Disk 1 is a file standing in for a disk; disk 0 is the source's own and is not offered.
  const fs::path target = m_Dir / "disk1.img";
  std::ofstream(target, std::ios::binary) << std::string(6 << 20, '\x5a');
  MapDeviceToFile("\\\\.\\PhysicalDrive1", target.string());
  Script script({
      OnPage([](CreateDiskImage& p) {
        EXPECT_EQ(p.m_TargetCaption->GetLabel(), "Target Disk :");
        ASSERT_EQ(p.m_Target->GetCount(), 1u);
        EXPECT_EQ(p.m_Target->GetString(0), "Disk1");
        // Nothing is chosen for the user.
        EXPECT_EQ(p.m_Target->GetSelection(), wxNOT_FOUND);
        Choose(p.m_Target, "Disk1");
        EXPECT_EQ(p.m_Size->GetLabel(), "6.0 MB");
        guitest::SaveScreenshot("imaging-page-disk");
        // Back from "Image" the caption reads as a type change sets it.
        Choose(p.m_Type, "Image");
        Choose(p.m_Type, "Disk");
        EXPECT_EQ(p.m_TargetCaption->GetLabel(), "Target Disk : ");
        EXPECT_TRUE(p.m_Target->IsShown());
      }),
      Next(),
      Answer(wxID_CANCEL),  // No: nothing is written
      Next(),
      Answer(wxID_OK),
      Told(),
      Back(),
  });
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  ASSERT_EQ(m_Asked.size(), 2u);
  EXPECT_EQ(m_Asked[0], "All data will be lost in Target Disk -\r\nDisk1 -  (6.0 MB, " +
                            target.string() + ")\r\n\r\nAre you sure you want to continue ?\r\n");
  ASSERT_EQ(m_Told.size(), 1u);
  EXPECT_EQ(m_Told[0], "Disk Image created successfully.");
  EXPECT_EQ(g_ImageToDisk, 1);
  EXPECT_EQ(g_ImageTargetDisk, 1);
  EXPECT_TRUE(ReadRange(target, 0, kEnd - kStart) == ReadRange(kImage, kStart, kEnd));
  // The rest of the stand-in disk is as it was.
  EXPECT_EQ(ReadRange(target, kEnd - kStart, kEnd - kStart + 1), std::string(512, '\x5a'));
}

// The steps of a person at the page, through the X server: the target list dropped down with a
// click and its entry taken with the keys, Next clicked, the boxes' buttons clicked.
Script::Step OnImagingPage(std::function<void(CreateDiskImage&)> what) {
  return WhenShown<CreateDiskImage>([] { return guitest::FindRunningPage<CreateDiskImage>(); },
                                    std::move(what));
}

std::vector<Script::Step> PickTarget(const wxString& text) {
  auto entry = std::make_shared<int>(wxNOT_FOUND);
  return {
      OnImagingPage([entry, text](CreateDiskImage& p) {
        *entry = p.m_Target->FindString(text);
        ASSERT_NE(*entry, wxNOT_FOUND) << text;
        // The list drops down and keeps the pointer's grab until an entry is taken.
        p.CallAfter([&p] { guitest::ClickMiddle(p.m_Target); });
      }),
      OnImagingPage([entry](CreateDiskImage&) {
        wxUIActionSimulator keys;
        keys.Char(WXK_HOME);
        for (int i = 0; i < *entry; ++i) keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
        guitest::Pump(8);
      }),
      OnImagingPage(
          [text](CreateDiskImage& p) { EXPECT_EQ(p.m_Target->GetStringSelection(), text); }),
  };
}

Script::Step ClickOn(int id) {
  return OnImagingPage([id](CreateDiskImage& p) {
    p.CallAfter([&p, id] { guitest::ClickMiddle(p.FindWindow(id)); });
  });
}
Script::Step ClickNext() {
  return ClickOn(CreateDiskImage::kIdNext);
}
Script::Step ClickBack() {
  return ClickOn(CreateDiskImage::kIdBack);
}

std::vector<Script::Step> Steps(std::initializer_list<std::vector<Script::Step>> parts) {
  std::vector<Script::Step> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The target's name taken by another disk between choosing and Next: the page says so at once
// and reads the disks again, and the question then names the disk that is there. A disk exactly
// as large as the source holds it without the space question.
TEST_F(ImagingPageTest, TheQuestionNamesTheDiskThatIsThere) {
  const auto standIn = [this](const char* name, size_t bytes) {
    const fs::path file = m_Dir / name;
    std::ofstream(file, std::ios::binary) << std::string(bytes, '\x5a');
    return file;
  };
  constexpr size_t kSourceBytes = (kEnd - kStart) * 512;
  const fs::path chosen = standIn("target.img", 6 << 20);
  const fs::path same = standIn("same-size.img", kSourceBytes);
  MapDeviceToFile("\\\\.\\PhysicalDrive1", chosen.string());
  const auto swapTo = [](const fs::path& file) {
    return std::vector<Script::Step>{OnImagingPage(
        [file](CreateDiskImage&) { MapDeviceToFile("\\\\.\\PhysicalDrive1", file.string()); })};
  };
  const auto sizeShown = [](const char* size) {
    return std::vector<Script::Step>{
        OnImagingPage([size](CreateDiskImage& p) { EXPECT_EQ(p.m_Size->GetLabel(), size); })};
  };
  Script script(Steps({
      PickTarget("Disk1"),
      sizeShown("6.0 MB"),
      swapTo(same),
      {ClickNext(), ToldByMouse()},
      {OnImagingPage([](CreateDiskImage& p) {
        // Read again, nothing chosen for the user, no details of a disk that is gone.
        EXPECT_EQ(p.m_Target->GetCount(), 1u);
        EXPECT_EQ(p.m_Target->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(p.m_Size->GetLabel(), "");
      })},
      PickTarget("Disk1"),
      sizeShown("4.0 MB"),
      {guitest::ScreenshotStep("imaging-page-disk-read-again")},
      // The data-loss question, about the disk that is there.
      {ClickNext(), AnsweredByMouse(wxID_CANCEL)},
      // Swapped again after the question (which held the name to that disk): the newcomer is
      // listed once the page said so, and is asked about.
      swapTo(chosen),
      {ClickNext(), ToldByMouse()},
      PickTarget("Disk1"),
      sizeShown("6.0 MB"),
      {ClickNext(), AnsweredByMouse(wxID_CANCEL), ClickBack()},
  }));
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  const std::string changed =
      "The selected disk has changed since it was chosen. Please select it again.";
  EXPECT_EQ(m_Told, (std::vector<std::string>{changed, changed}));
  const auto question = [](const char* size, const fs::path& file) {
    return "All data will be lost in Target Disk -\r\nDisk1 -  (" + std::string(size) + ", " +
           file.string() + ")\r\n\r\nAre you sure you want to continue ?\r\n";
  };
  // No space question for a disk exactly as large as the source.
  EXPECT_EQ(m_Asked,
            (std::vector<std::string>{question("4.0 MB", same), question("6.0 MB", chosen)}));
  for (const fs::path& file : {chosen, same})
    EXPECT_EQ(ReadRange(file, 0, 1), std::string(512, '\x5a')) << file;
}

TEST_F(ImagingPageTest, ADiskSmallerThanTheSourceIsAskedAbout) {
  const fs::path smaller = m_Dir / "smaller.img";
  std::ofstream(smaller, std::ios::binary) << std::string((kEnd - kStart) * 512 - 512, '\x5a');
  MapDeviceToFile("\\\\.\\PhysicalDrive1", smaller.string());
  Script script(
      Steps({PickTarget("Disk1"), {ClickNext(), AnsweredByMouse(wxID_CANCEL), ClickBack()}}));
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Asked, std::vector<std::string>{
                         "Destination does not contain adequate space. Do you want to continue."});
}

// Imaging onto a disk smaller than the range, as a person does it: both questions answered Yes,
// Skip All when the writes past the disk's end fail. The run reads on to the range's end and
// says it was aborted; the page then shows what the disk holds, not the range it read.
TEST_F(ImagingPageTest, ADiskSmallerThanTheRangeShowsWhatWasWritten) {
  constexpr uint64_t kTargetSectors = 6144;  // 3 MiB of a 4 MiB partition
  auto disk = std::make_shared<MemoryDisk>();
  disk->bytes.assign(kTargetSectors * 512, std::byte{0x5a});
  MapDeviceToFactory("\\\\.\\PhysicalDrive1", [disk](DeviceAccess) -> std::unique_ptr<RawDevice> {
    return std::make_unique<MemoryDevice>(disk);
  });
  std::string sizeLabel, sizeCopied, sectorLabel, sector;
  int bar = -1;
  const auto skipAllByMouse = WhenShown<ErrorCopying>(
      [] { return guitest::FindShownDialog<ErrorCopying>(); },
      [](ErrorCopying& d) { guitest::ClickMiddle(d.FindWindow(ErrorCopying::kIdSkipAll)); });
  const auto toldOverTheAnalysisPage =
      WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                            [&, this](ViewMsgBox& box) {
                              if (auto* a = guitest::FindRunningPage<RecoveryAnalysis>()) {
                                sectorLabel = a->m_Labels[1]->GetLabel().utf8_string();
                                sector = a->m_Values[1]->GetLabel().utf8_string();
                                sizeLabel = a->m_Labels[2]->GetLabel().utf8_string();
                                sizeCopied = a->m_Values[2]->GetLabel().utf8_string();
                                bar = a->m_Bar->GetPos();
                              }
                              guitest::SaveScreenshot("imaging-onto-a-smaller-disk");
                              m_Told.push_back(box.m_Message.utf8_string());
                              guitest::ClickMiddle(box.FindWindow(wxID_OK));
                            });
  Script script(Steps({PickTarget("Disk1"),
                       {ClickNext(), AnsweredByMouse(wxID_OK), AnsweredByMouse(wxID_OK),
                        skipAllByMouse, toldOverTheAnalysisPage, ClickBack()}}));
  InstallCopyQuestions();
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  UninstallCopyQuestions();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Asked.size(), 2u);
  EXPECT_EQ(m_Told, std::vector<std::string>{"Disk Image creation aborted."});
  // 6000 sectors in whole blocks of 400; the block across the disk's end is left out.
  EXPECT_EQ(sectorLabel.substr(0, 14), "Current Sector");
  EXPECT_EQ(sector, std::to_string(kStart + 6000) + "/" + std::to_string(kEnd));
  EXPECT_EQ(sizeLabel.substr(0, 11), "Size Copied");
  EXPECT_EQ(sizeCopied, "2.9 MB");
  EXPECT_EQ(bar, static_cast<int>((kStart + 6000) * 100 / kEnd));
  const std::string source = ReadRange(kImage, kStart, kStart + 6000);
  EXPECT_TRUE(std::memcmp(disk->bytes.data(), source.data(), source.size()) == 0);
}

TEST_F(ImagingPageTest, NoTargetDiskSaysSo) {
  // A logical drive as the source: its chart is the drive's used and free space.
  g_SourceDriveLetter = 'C';
  constexpr uint64_t kGB = 1000ull * 1000 * 1000;
  g_ChosenDriveSizes = {100 * kGB, 60 * kGB};
  std::vector<double> shares;
  Script script(
      {OnPage([&](CreateDiskImage& p) {
         for (const auto& [key, piece] : p.m_Chart->Chart().Pieces())
           shares.push_back(piece->value);
         EXPECT_EQ(ChartLabels(p), (std::vector<std::string>{"Used Space", "Free Space"}));
         guitest::SaveScreenshot("imaging-page-drive-chart");
       }),
       Next(), Told(), Back()});
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, std::vector<std::string>{"Please choose target disk."});
  EXPECT_EQ(shares, (std::vector<double>{41, 60}));
  EXPECT_EQ(g_ImageToDisk, 0);
}

// The Data menu through the keyboard, as a person opens it: Exit asks the exit question, and No
// keeps the page.
TEST_F(ImagingPageTest, TheDataMenuExitAsksBeforeLeaving) {
  Script script({
      OnPage([](CreateDiskImage& p) {
        wxMenuBar* bar = p.GetMenuBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetMenuLabelText(0), "Data");
        EXPECT_TRUE(bar->IsEnabled(WxCommandId(CreateDiskImage::kMenuExit)));
        EXPECT_FALSE(bar->IsEnabled(WxCommandId(CreateDiskImage::kMenuLoadLog)));
        guitest::ExitThroughTheDataMenu(p, "imaging-page-data-menu");
      }),
      Answer(wxID_CANCEL),
      Back(),
  });
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Asked, std::vector<std::string>{"Do you want to exit."});
  EXPECT_TRUE(m_Exits.empty());
}

}  // namespace

namespace {

// Every refusal on the way to an image says why: an image folder a FUSE driver serves from the
// source's image, a target disk the system holds read-only (both at Next, before anything is
// asked or written), and a run the worker refuses (the notice under its sentence). Clicked
// through with the mouse; nothing is written to the source.
TEST_F(ImagingPageTest, ARefusedTargetIsRefusedWithItsReason) {
  const std::string root = m_Dir.string();
  // A FUSE mount of the source's image file, its driver tied to it by the kernel.
  fs::create_directories(m_Dir / "media" / "fat");
  m_Machine->Write("/proc/self/mountinfo",
                   std::string(guitest::MadeUpMachine::kHostMount) +
                       "41 20 0:90101 / /media/fat rw - fuse.fusefat fusefat rw\n");
  m_Machine->Write("/proc/4242/cmdline", std::string("fusefat\0mbr.img\0/media/fat\0", 26));
  m_Machine->Write("/proc/4242/fdinfo/4", "pos:\t0\nflags:\t0100002\nfuse_connection:\t90101\n");
  fs::create_directories(m_Dir / "proc/4242/fd");
  fs::create_symlink(kImage, m_Dir / "proc/4242/fd/3");
  fs::create_symlink("/dev/fuse", m_Dir / "proc/4242/fd/4");
  // Disk 1, held read-only.
  const fs::path disk = m_Dir / "disk1.img";
  std::ofstream(disk, std::ios::binary) << std::string(6 << 20, '\x5a');
  m_Machine->AddDisk("sdb", disk.string(), "Write Protected");
  m_Machine->Write("/sys/block/sdb/ro", "1\n");
  MapDeviceToFile("\\\\.\\PhysicalDrive1", root + "/dev/sdb");
  // A folder whose first piece is a link: the page asks to replace it, the worker refuses it.
  fs::create_directories(m_Dir / "linked");
  fs::create_symlink(kImage, m_Dir / "linked" / "DiskImage0.dmg");
  const std::string sourceSha = ReadRange(kImage, 0, 128);

  auto shotOfNotice = [](const char* name) {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [name](ViewMsgBox&) { guitest::SaveScreenshot(name); });
  };
  Script script(Steps({
      {OnImagingPage([root](CreateDiskImage& p) {
        Choose(p.m_Type, "Image");
        p.m_Path->SetValue(root + "/media/fat");
      })},
      {ClickNext(), shotOfNotice("imaging-folder-on-source"), ToldByMouse()},
      {OnImagingPage([](CreateDiskImage& p) { Choose(p.m_Type, "Disk"); })},
      PickTarget("Disk1"),
      {ClickNext(), shotOfNotice("imaging-disk-read-only"), ToldByMouse()},
      {OnImagingPage([root](CreateDiskImage& p) {
        Choose(p.m_Type, "Image");
        p.m_Path->SetValue(root + "/linked");
      })},
      {ClickNext(), AnsweredByMouse(wxID_OK), shotOfNotice("imaging-refused-by-worker"),
       ToldByMouse(), ClickBack()},
  }));
  CreateDiskImage page;
  page.m_DiskInUse = [](int) { return false; };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  ASSERT_EQ(m_Told.size(), 3u);
  EXPECT_EQ(m_Told[0].rfind("The image folder lies on the source: the image would be written over "
                            "the data it copies.\r\n\r\nIts storage is the source's: ",
                            0),
            0u)
      << m_Told[0];
  EXPECT_NE(m_Told[0].find("/media/fat (fuse.fusefat) \xE2\x86\x92 " + kImage), std::string::npos)
      << m_Told[0];
  EXPECT_EQ(m_Told[1], "Disk1 is read-only: the system lets nothing be written to it.");
  EXPECT_EQ(m_Told[2], "Disk Image creation aborted.\r\n\r\nRefused to write " + root +
                           "/linked/DiskImage0.dmg: not a plain file apart from the source.");
  // No question about the disk's data was asked: the refusal came first.
  ASSERT_EQ(m_Asked.size(), 1u);
  EXPECT_EQ(m_Asked[0].rfind("The target folder already holds DiskImage0.dmg.", 0), 0u);
  EXPECT_TRUE(fs::is_empty(m_Dir / "media" / "fat"));
  EXPECT_EQ(ReadRange(disk, 0, 1), std::string(512, '\x5a'));
  EXPECT_TRUE(ReadRange(kImage, 0, 128) == sourceSha);
}

}  // namespace
