// The analysis page on a real FAT16 image: the scan runs on its worker and hands over to the
// results page; Pause holds it; Stop in deleted-data recovery shows what was found; Back throws
// the lists away; the close box asks to exit; imaging through the page copies the range.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/stattext.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PageTestUtil.h"
#include "dialogs/wx/DialogPrompts.h"
#include "dialogs/wx/ViewMsgBox.h"
#include "dialogs/wx/ViewQuestionMsg.h"
#include "engine/records/ScanState.h"
#include "pages/SizeText.h"
#include "pages/analysis/AnalysisTexts.h"
#include "pages/analysis/wx/RecoveryAnalysis.h"
#include "platform/DeviceNamespace.h"
#include "platform/ExitProcess.h"
#include "platform/TextCodec.h"
#include "saving/ProgramState.h"
#include "saving/imaging/ImageGlobals.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "widgets/AppGlobals.h"
#include "widgets/wx/GradientProgressCtrl.h"
#include "widgets/wx/HoverButton.h"
#include "widgets/wx/Label.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

const std::string kImage = std::string(MERROWIND_FIXTURE_DIR) + "/fat/fat16-s8.img";

// Each test runs on the FAT16 fixture chosen as device 0. It records every exit code in m_Exits
// instead of ending the process, and keeps each question's text in m_Asked so the tests can
// compare them after DoModal returns.
class AnalysisPageTest : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP here ends SetUp early, so no globals are touched and TearDown only restores
    // defaults.
    if (!fs::exists(kImage)) GTEST_SKIP() << "fixture " << kImage << " not built";
    guitest::UseBuildBitmaps();
    InitAppGlobals(MERROWIND_BUILD_BITMAP_DIR);
    ResetProgramState();
    InstallDialogPrompts(nullptr);
    // The hook returned is the one in place before, and TearDown puts it back; without the
    // capture, the close-box test's Yes would end the test binary.
    m_PreviousExit = SetExitHook([this](int code) { m_Exits.push_back(code); });
    // The FAT16 volume of the fixture as the source page chooses it for deleted-data recovery.
    MapDeviceToFile("\\\\.\\PhysicalDrive0", kImage);
    g_CurrentDevice = 0;
    g_BytesPerSector = 512;
    g_SourceStartSector = 0;
    // The end sector is inclusive: a file of 1,048,576 bytes holds 2048 sectors, so the range is 0
    // to 2047.
    g_SourceEndSector = static_cast<int64_t>(fs::file_size(kImage) / 512) - 1;
    g_FileSystemName = FileSystemKind::Fat16;
    g_ScanState.recoveryMode = 1;
    // This must follow the globals above, since it reads the device, sector size and range they
    // set; ASSERT_EQ in SetUp stops the test before its body runs if detection fails.
    ASSERT_EQ(DetectVolumeGeometry(), 1);
  }
  // Undoes SetUp in reverse so the next test starts from clean globals and no leftover device
  // mapping or prompt hook.
  void TearDown() override {
    SetExitHook(m_PreviousExit);
    ShutdownDialogPrompts();
    SetUserPrompts(nullptr);
    ClearDeviceMappings();
    ResetProgramState();
    ResetAppGlobals();
  }

  static RecoveryAnalysis* Page() { return guitest::FindRunningPage<RecoveryAnalysis>(); }
  static ViewQuestionMsg* Question() { return guitest::FindShownDialog<ViewQuestionMsg>(); }
  static ViewMsgBox* Notice() { return guitest::FindShownDialog<ViewMsgBox>(); }

  // Answers the next question with button (wxID_OK is Yes), keeping its text.
  Script::Step Answer(int button) {
    // The text is stored before the click, because clicking closes the box and its message is no
    // longer reachable afterwards.
    return WhenShown<ViewQuestionMsg>(Question, [this, button](ViewQuestionMsg& box) {
      m_Asked.push_back(box.m_Message.utf8_string());
      guitest::ClickButton(box, button);
    });
  }
  // The action is queued with CallAfter, so it runs from the page's own event loop once this
  // script step has returned, not inside the step's check.
  static Script::Step OnPage(std::function<void(RecoveryAnalysis&)> what) {
    return WhenShown<RecoveryAnalysis>(
        Page, [what](RecoveryAnalysis& p) { p.CallAfter([&p, what] { what(p); }); });
  }

  // Matches a record whose ANSI name equals name, or whose wide name does once converted to UTF-8;
  // an empty list gives false.
  static bool FileListHas(std::string_view name) {
    for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next)
      if (f->ansiName.View() == name || Utf16ToUtf8(f->wideName.View()) == name) return true;
    return false;
  }

  std::vector<std::string> m_Asked;
  std::vector<int> m_Exits;
  std::function<void(int)> m_PreviousExit;
};

// The page is paused before DoModal. The script checks the held page, then resumes it, and the
// worker runs to the end and hands over to m_RunResultsPage, whose return value DoModal passes
// back.
TEST_F(AnalysisPageTest, PausedScanHoldsThenRunsToTheResultsPage) {
  int resultsShown = 0;
  uint32_t filesAtResults = 0;
  bool readmeFound = false;
  Script script({
      WhenShown<RecoveryAnalysis>(Page,
                                  [&](RecoveryAnalysis& page) {
                                    EXPECT_EQ(page.GetTitle(),
                                              "Software Dovrane Merrowind - Deleted Data Recovery");
                                    EXPECT_EQ(page.m_Heading->GetLabel(),
                                              "Software Dovrane analysing. Please wait...");
                                    EXPECT_EQ(page.m_InfoLines[0]->GetLabel(),
                                              "Mode     :  Deleted Data Recovery");
                                    EXPECT_EQ(page.m_InfoLines[1]->GetLabel(),
                                              "Device   :  PhysicalDrive0");
                                    EXPECT_EQ(page.m_Labels[1]->GetLabel().Trim(), "Total Size");
                                    // While paused, the button offers to resume.
                                    EXPECT_EQ(page.m_PauseButton->GetLabel(), "&Resume");
                                    EXPECT_EQ(page.m_Hint->GetLabel().utf8_string(),
                                              kHideDetailsHint);
                                    // Held at the gate: nothing found yet.
                                    EXPECT_TRUE(page.WorkerRunning());
                                    EXPECT_EQ(g_ScanState.fileCount.load(), 0u);
                                    guitest::SaveScreenshot("analysis-page-paused");
                                    page.OnPauseResume();
                                  }),
  });
  RecoveryAnalysis page;
  // Replaces the real results page: it counts how often the handover happens and samples the file
  // list at that moment, while the scan's lists still hold the results.
  page.m_RunResultsPage = [&] {
    ++resultsShown;
    filesAtResults = g_ScanState.fileCount.load();
    readmeFound = FileListHas("README.TXT");
    return 2;
  };
  page.OnPauseResume();  // paused before the worker starts
  EXPECT_EQ(page.DoModal(), 2);
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(resultsShown, 1);
  EXPECT_EQ(page.WorkerEnd(), ScanEnd::Finished);
  // The fixture yields more than 20 file records once the scan finishes.
  EXPECT_GT(filesAtResults, 20u);
  EXPECT_TRUE(readmeFound);
  EXPECT_TRUE(m_Exits.empty());
}

TEST_F(AnalysisPageTest, StopInDeletedRecoveryShowsWhatWasFound) {
  int resultsShown = 0;
  Script script({
      OnPage([](RecoveryAnalysis& p) { p.OnStop(); }),
      Answer(wxID_OK),
  });
  RecoveryAnalysis page;
  page.m_RunResultsPage = [&] {
    ++resultsShown;
    return 2;
  };
  page.OnPauseResume();
  const int result = page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  ASSERT_EQ(m_Asked.size(), 1u);
  EXPECT_EQ(m_Asked[0],
            "Do you want to stop Recovery analysis. This may show incomplete data && you may need "
            "to run this step again.");
  EXPECT_EQ(resultsShown, 1);
  EXPECT_EQ(page.WorkerEnd(), ScanEnd::Stopped);
  EXPECT_EQ(result, 1);
}

// Escape and the Back button raise the same question. The first No leaves the paused worker
// running with no end set; the second question, answered Yes, ends the page without a results page
// and empties the folder list, the file list and the file count.
TEST_F(AnalysisPageTest, BackWhilePausedAsksThenFreesTheLists) {
  int resultsShown = 0;
  Script script({
      OnPage([](RecoveryAnalysis& p) { guitest::PressKey(p, WXK_ESCAPE); }),
      Answer(wxID_CANCEL),  // No: the page stays, still paused
      OnPage([](RecoveryAnalysis& p) {
        EXPECT_TRUE(p.WorkerRunning());
        EXPECT_FALSE(p.WorkerEnd());
        guitest::ClickButton(p, RecoveryAnalysis::kIdBack);
      }),
      Answer(wxID_OK),
  });
  g_LogLoaded = 0;
  RecoveryAnalysis page;
  page.m_RunResultsPage = [&] {
    ++resultsShown;
    return 2;
  };
  page.OnPauseResume();
  EXPECT_EQ(page.DoModal(), 2);
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Asked, std::vector<std::string>(2, "Do you want to go back to Previous Step."));
  EXPECT_EQ(resultsShown, 0);
  EXPECT_FALSE(page.WorkerRunning());
  EXPECT_EQ(g_ScanState.folderList.head, nullptr);
  EXPECT_EQ(g_ScanState.fileList.head, nullptr);
  EXPECT_EQ(g_ScanState.fileCount.load(), 0u);
}

// The close box asks twice: No keeps the page open, and Yes calls the exit hook with code 0.
// Because the hook only records the code, the page is still open and the last step ends it with
// EndDialog(2).
TEST_F(AnalysisPageTest, CloseBoxAsksToExitTheProduct) {
  Script script({
      OnPage([](RecoveryAnalysis& p) { p.Close(); }),
      Answer(wxID_CANCEL),
      OnPage([](RecoveryAnalysis& p) { p.Close(); }),
      Answer(wxID_OK),
      OnPage([](RecoveryAnalysis& p) { p.EndDialog(2); }),
  });
  RecoveryAnalysis page;
  page.m_RunResultsPage = [] { return 2; };
  page.OnPauseResume();
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Asked, std::vector<std::string>(2, "Do you want to exit from Merrowind."));
  EXPECT_EQ(m_Exits, std::vector<int>{0});
}

// The disk chosen is no longer the one under its name when the scan opens it (here: the disk
// chosen was 8 sectors larger): the scan ends as failed after the one notice, the page says why
// where its steps were shown, and no results page follows.
TEST_F(AnalysisPageTest, AScanOfADiskThatChangedEndsAsFailedAndSaysSo) {
  DeviceIdentity chosen = *IdentifyDevice("\\\\.\\PhysicalDrive0");
  // Eight sectors of 512 bytes make the expected identity 4096 bytes larger than the mapped image,
  // so the identity check fails when the worker opens the device.
  chosen.sizeBytes += 8 * 512;
  ExpectDevice("\\\\.\\PhysicalDrive0", chosen);
  // As a choice does: what was opened before it is opened again, against it.
  ResetDeviceHandleCache();
  int resultsShown = 0;
  std::string told;
  Script script({
      WhenShown<ViewMsgBox>(Notice,
                            [&](ViewMsgBox& box) {
                              told = box.m_Message.utf8_string();
                              guitest::ClickMiddle(box.FindWindow(wxID_OK));
                            }),
      // Once the worker's end has reached the page.
      [] {
        RecoveryAnalysis* p = Page();
        if (!p || !p->WorkerEnd()) return false;
        EXPECT_EQ(p->WorkerEnd(), ScanEnd::Failed);
        EXPECT_TRUE(p->m_StepLine->IsShown());
        EXPECT_EQ(p->m_StepLine->GetLabel().utf8_string(), kAnalysisDiskChangedText);
        return true;
      },
      guitest::ScreenshotStep("analysis-page-disk-changed"),
      OnPage([](RecoveryAnalysis& p) {
        guitest::ClickMiddle(p.FindWindow(RecoveryAnalysis::kIdBack));
      }),
      WhenShown<ViewQuestionMsg>(Question,
                                 [this](ViewQuestionMsg& box) {
                                   m_Asked.push_back(box.m_Message.utf8_string());
                                   guitest::ClickMiddle(box.FindWindow(wxID_OK));
                                 }),
  });
  RecoveryAnalysis page;
  page.m_RunResultsPage = [&] {
    ++resultsShown;
    return 2;
  };
  // No pause is set here, so the worker starts as soon as the page runs and meets the changed disk
  // at once.
  EXPECT_EQ(page.DoModal(), 2);
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(told, kChosenDiskChangedText);
  EXPECT_EQ(m_Asked, std::vector<std::string>{"Do you want to go back to Previous Step."});
  EXPECT_EQ(resultsShown, 0);
  EXPECT_EQ(g_ScanState.fileCount.load(), 0u);
}

// Mode 5 with g_CreateImageMode set makes the page copy the source range into numbered files next
// to g_ImagePath instead of scanning; the success notice is the only dialog, and nothing is asked.
TEST_F(AnalysisPageTest, ImagingThroughThePageCopiesTheRangeIntoPieces) {
  // The process id in the folder name keeps test runs in parallel from sharing pieces.
  const fs::path dir = fs::temp_directory_path() / ("mw-analysis-image-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Pieces of 1 MiB so that the 20 MiB image makes several.
  SetImagePieceBytesForTest(1 << 20);
  g_CreateImageMode = 1;
  g_ScanState.recoveryMode = 5;
  g_ImageToDisk = 0;
  g_ImageTargetMultiFile = 1;
  g_ImagePath = (dir / "DiskImage.dmg").string();
  g_SourceStartSector = 0;
  g_SourceEndSector = static_cast<int64_t>(fs::file_size(kImage) / 512);
  std::string notice;
  std::string sizeCopied;
  Script script({
      WhenShown<ViewMsgBox>(Notice,
                            [&](ViewMsgBox& box) {
                              notice = box.m_Message.utf8_string();
                              if (auto* p = guitest::FindRunningPage<RecoveryAnalysis>()) {
                                // The value is sampled while the notice is up, after the copy,
                                // before the page ends and its labels are gone.
                                sizeCopied = p->m_Values[2]->GetLabel().utf8_string();
                                EXPECT_EQ(p->m_Hint->GetLabel().utf8_string(),
                                          "Selecting Hide Progress Details will improve "
                                          "performance.You may");
                              }
                              guitest::SaveScreenshot("analysis-page-imaged");
                              guitest::ClickButton(box, wxID_OK);
                            }),
  });
  RecoveryAnalysis page;
  page.m_RunResultsPage = [] { return 2; };
  EXPECT_EQ(page.DoModal(), 2);
  // Resets the piece size right after DoModal, before the checks, so a failed expectation cannot
  // leave 1 MiB pieces set for later tests.
  SetImagePieceBytesForTest(0);
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(notice, "Disk Image created successfully.");
  EXPECT_EQ(page.WorkerEnd(), ScanEnd::ImageDone);
  // Size Copied counts every piece, the whole image.
  EXPECT_EQ(sizeCopied, SizeTextOneDecimal(fs::file_size(kImage)));
  std::string joined;
  // Pieces are read as DiskImage0.dmg, DiskImage1.dmg and so on until the first name that does not
  // exist, and appended in that order, so a gap or a misnumbered piece makes the joined copy
  // differ from the source.
  for (int n = 0;; ++n) {
    const fs::path piece = dir / ("DiskImage" + std::to_string(n) + ".dmg");
    if (!fs::exists(piece)) break;
    std::ifstream in(piece, std::ios::binary);
    joined.append(std::istreambuf_iterator<char>(in), {});
  }
  std::ifstream source(kImage, std::ios::binary);
  const std::string original(std::istreambuf_iterator<char>(source), {});
  EXPECT_EQ(joined.size(), original.size());
  // Compared as a bool, so that a failure does not print both multi-megabyte strings.
  EXPECT_TRUE(joined == original);
  fs::remove_all(dir);
}

}  // namespace
