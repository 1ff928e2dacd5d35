// Saving from the results page after a real deleted-data scan of the NTFS fixture, through the
// target-path dialog, its size evaluation and the copy page: an empty path is refused, a typed
// path whose folders do not exist yet is made, a file already at the target asks the replace
// question, and the copy ends with the end text; the files written hold the fixture's bytes and
// their times. Pause holds the copy and Stop ends it with "Saving aborted.". A log saved on the
// results page loads back to the same tree, and its copy gives the same files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "ResultsPageSteps.h"
#include "SavedFiles.h"
#include "dialogs/wx/CopyQuestions.h"
#include "dialogs/wx/DialogPrompts.h"
#include "dialogs/wx/ErrorCopying.h"
#include "dialogs/wx/FileReplaceOptions.h"
#include "dialogs/wx/SectorsBadStatusAction.h"
#include "engine/records/ScanState.h"
#include "pages/analysis/wx/RecoveryAnalysis.h"
#include "pages/copy/CopyTexts.h"
#include "pages/copy/wx/DataCopyPath.h"
#include "pages/copy/wx/DataCopyProgress.h"
#include "pages/results/wx/ViewDataInControls.h"
#include "pages/source/wx/LoadScanLog.h"
#include "pages/wx/SaveScanLogThread.h"
#include "platform/DeviceNamespace.h"
#include "platform/FakeDevices.h"
#include "results/ResultRows.h"
#include "saving/ProgramState.h"
#include "saving/copywalk/FolderWalk.h"
#include "saving/extract/CopyCounters.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "widgets/FolderTreeModel.h"
#include "widgets/wx/ColoredListCtrl.h"
#include "widgets/wx/FolderTreeCtrl.h"
#include "widgets/wx/HoverButton.h"

#include <wx/anybutton.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

namespace fs = std::filesystem;
using guitest::FindShownDialog;
using guitest::Script;
using guitest::WhenShown;
using Results = ViewDataInControls;

const std::string kImage = std::string(MERROWIND_FIXTURE_DIR) + "/ntfs/ntfs-c4096.img";

using guitest::FixtureContents;
using guitest::ReadAll;

class CopyPagesTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kImage)) GTEST_SKIP() << "fixture " << kImage << " not built";
    StartPageEnvironment();
    InstallCopyQuestions();
    UseImageAsVolume(kImage, FileSystemKind::Ntfs);
    ASSERT_EQ(DetectVolumeGeometry(), 1);
    m_Dir = fs::temp_directory_path() /
            ("merrowind-copy-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir);
  }
  void TearDown() override {
    UninstallCopyQuestions();
    guitest::PageTest::TearDown();
    if (!m_Dir.empty()) fs::remove_all(m_Dir);
  }

  static Results* RunningResults() { return guitest::RunningResultsPage(); }
  static Script::Step WhenSettled(std::function<void(Results&)> what) {
    return guitest::WhenResultsSettled(std::move(what));
  }
  // Checks the root of the found tree and presses Save.
  static Script::Step CheckAllAndSave() {
    return WhenSettled([](Results& p) {
      FolderTreeModel& m = p.m_Tree->Model();
      m.Click(m.RootItem(), FolderTreeModel::ClickPart::StateIcon);
      p.CallAfter([&p] { p.OnSave(); });
    });
  }
  template <class T>
  static Script::Step Shot(const std::string& name) {
    auto ticks = std::make_shared<int>(0);
    return [name, ticks] {
      if (!FindShownDialog<T>()) return false;
      if (++*ticks < 10) return false;
      guitest::SaveScreenshot(name);
      return true;
    };
  }
  // Types path into the path dialog and presses OK once the step has returned.
  static Script::Step TypePathAndOk(const std::string& path) {
    return WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); },
                                   [path](DataCopyPath& d) {
                                     d.m_PathEdit->SetValue(wxString::FromUTF8(path));
                                     d.CallAfter([&d] { d.OnOK(); });
                                   });
  }
  Script::Step BackToAnalysis() {
    return WhenSettled([](Results& p) { p.CallAfter([&p] { p.OnBack(); }); });
  }
  void RunScan(Script& script) {
    RecoveryAnalysis analysis;
    analysis.DoModal();
    EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  }

  fs::path m_Dir;
};

// Where the windows stand on the screen while the end message is up.
struct EndScreen {
  bool found = false;
  wxRect results, resultsHint, page, fileBar, overallBar, box;
  bool boxOverPage = false;          // the box's parent is the copy page
  std::vector<wxRect> pageButtons;  // the copy page's buttons, shown
};

void ButtonRects(const wxWindow* window, std::vector<wxRect>& out) {
  for (const wxWindow* child : window->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    if (dynamic_cast<const wxAnyButton*>(child) || dynamic_cast<const CHoverButton*>(child))
      out.push_back(child->GetScreenRect());
    ButtonRects(child, out);
  }
}

wxRect OnScreen(const wxWindow* w) {
  return w ? w->GetScreenRect() : wxRect();
}

EndScreen EndGeometry() {
  EndScreen e;
  const Results* results = guitest::RunningResultsPage();
  const DataCopyProgress* page = FindShownDialog<DataCopyProgress>();
  const ViewMsgBox* box = FindShownDialog<ViewMsgBox>();
  if (!results || !page || !box) return e;
  e.found = true;
  e.results = OnScreen(results);
  e.resultsHint = OnScreen(results->m_Hint);
  e.page = OnScreen(page);
  e.fileBar = OnScreen(page->FindWindow(DataCopyProgress::kIdFileBar));
  e.overallBar = OnScreen(page->FindWindow(DataCopyProgress::kIdOverallBar));
  e.box = OnScreen(box);
  e.boxOverPage = box->GetParent() == page;
  ButtonRects(page, e.pageButtons);
  return e;
}

TEST_F(CopyPagesTest, SavesTheCheckedTreeWithBytesAndTimesAfterRefusingAnEmptyPath) {
  EndScreen end;
  const fs::path target = m_Dir / "made" / "on the way";
  // A file of the copy's name is at the target already; skipping it must leave it as it is.
  fs::create_directories(target);
  { std::ofstream(target / "resident.txt") << "kept"; }
  Script script({
      Told(),
      CheckAllAndSave(),
      WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); },
                              [](DataCopyPath& d) { d.CallAfter([&d] { d.OnOK(); }); }),
      Told(),
      WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); },
                              [&](DataCopyPath& d) {
                                d.m_PathEdit->SetValue(wxString::FromUTF8(target.string()));
                              }),
      Shot<DataCopyPath>("copy-path-dialog"),
      TypePathAndOk(target.string()),
      Shot<FileReplaceOptions>("copy-page-replace-question"),
      WhenShown<FileReplaceOptions>([] { return FindShownDialog<FileReplaceOptions>(); },
                                    [](FileReplaceOptions& d) {
                                      guitest::ClickButton(d, FileReplaceOptions::kIdSkip);
                                    }),
      // The end message over the finished copy page, which stands over the results page.
      WhenShown<ViewMsgBox>([] { return FindShownDialog<ViewMsgBox>(); },
                            [&](ViewMsgBox&) {
                              guitest::SaveScreenshot("copy-page-end");
                              end = EndGeometry();
                            }),
      Told(),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  RunScan(script);

  // The copy page covers neither the results page's hint nor, under the end message, its bars.
  EXPECT_TRUE(end.found);
  EXPECT_FALSE(end.page.Intersects(end.resultsHint)) << "hint";
  EXPECT_FALSE(end.box.Intersects(end.fileBar)) << "file bar";
  EXPECT_FALSE(end.box.Intersects(end.overallBar)) << "overall bar";
  EXPECT_TRUE(end.results.Contains(end.page));
  // The end message stands over the copy page, its own window, and leaves its buttons free.
  EXPECT_TRUE(end.boxOverPage);
  EXPECT_TRUE(end.page.Intersects(end.box));
  EXPECT_FALSE(end.pageButtons.empty());
  for (const wxRect& button : end.pageButtons) EXPECT_FALSE(end.box.Intersects(button)) << "button";
  ASSERT_EQ(m_Told.size(), 3u);
  EXPECT_EQ(m_Told[1], "Please select Data Recovery path.");
  EXPECT_EQ(m_Told[2], "Saving completed successfully.");
  EXPECT_EQ(ReadAll(target / "resident.txt"), "kept");
  EXPECT_EQ(ReadAll(target / "nonresident.bin"), FixtureContents("nonres", 20000));
  const fs::path deep = target / "Docs" / "Level2" / "Level3" / "deep.txt";
  EXPECT_EQ(ReadAll(deep), FixtureContents("deep", 3000));
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  std::tm when{};
  when.tm_year = 2020 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 15;
  when.tm_hour = 12;
  when.tm_min = 34;
  when.tm_sec = 56;
  EXPECT_EQ(st.st_mtime, ::timegm(&when));
  // Deleted files come back too.
  EXPECT_EQ(ReadAll(target / "Docs" / "gone.txt"), FixtureContents("gone", 3000));
  EXPECT_EQ(ReadAll(target / "OldDir" / "old2.bin"), FixtureContents("old2", 9000));
}

TEST_F(CopyPagesTest, PauseHoldsTheCopyAndStopEndsItWithSavingAborted) {
  const fs::path target = m_Dir / "out";
  fs::create_directories(target);
  { std::ofstream(target / "resident.txt") << "kept"; }
  uint64_t bytesWhenPaused = 0;
  auto pausedTicks = std::make_shared<int>(0);
  bool held = true;
  Script script({
      Told(),
      CheckAllAndSave(),
      TypePathAndOk(target.string()),
      // The worker waits on the replace question: pause the page, then let the worker go on.
      WhenShown<FileReplaceOptions>([] { return FindShownDialog<FileReplaceOptions>(); },
                                    [](FileReplaceOptions& d) {
                                      DataCopyProgress* page = FindShownDialog<DataCopyProgress>();
                                      ASSERT_NE(page, nullptr);
                                      page->OnPauseResume();
                                      guitest::ClickButton(d, FileReplaceOptions::kIdSkip);
                                    }),
      Shot<DataCopyProgress>("copy-page-paused"),
      [&] {
        DataCopyProgress* page = FindShownDialog<DataCopyProgress>();
        if (!page) return false;
        if ((*pausedTicks)++ == 0) bytesWhenPaused = g_CopiedBytes.load();
        if (*pausedTicks < 15) return false;
        held = page->Paused() && g_CopiedBytes.load() == bytesWhenPaused;
        page->CallAfter([page] { page->OnStop(); });
        return true;
      },
      Answer(wxID_OK),
      Told(),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  RunScan(script);

  EXPECT_TRUE(held);
  ASSERT_GE(m_Asked.size(), 1u);
  EXPECT_EQ(m_Asked[0], "Do you want to stop this process. This may give you incomplete data.");
  ASSERT_EQ(m_Told.size(), 2u);
  // The stop is said with how many checked files it never saved (deep.txt among them); a file it
  // cut short is counted and named after that.
  std::smatch said;
  ASSERT_TRUE(std::regex_search(
      m_Told[1], said,
      std::regex("^Saving aborted\\.\nSaving stopped: ([0-9]+) checked files? (was|were) not "
                 "saved at all\\.(\n1 file was not fully copied\\.\nCut short or not saved:\n" +
                 target.string() + "/.*)?$")))
      << m_Told[1];
  EXPECT_GE(std::stoi(said[1].str()), 1);
  EXPECT_FALSE(fs::exists(target / "Docs" / "Level2" / "Level3" / "deep.txt"));
}

// The names the results page shows for the root folder.
std::vector<std::string> RootRowNames(Results& p) {
  std::vector<std::string> names;
  for (const ResultRow& r : p.m_List->Rows()) names.push_back(RowName(r));
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(CopyPagesTest, ALogSavedOnTheResultsPageLoadsBackToTheSameTreeAndCopiesTheSameFiles) {
  const fs::path log = m_Dir / "scan";
  std::vector<std::string> scanned, loaded;
  Script first({
      Told(),
      WhenSettled([&](Results& p) {
        scanned = RootRowNames(p);
        p.m_StartSaveLog = [&log](Results& page) {
          return StartSaveScanLog(page, log.string(), ScanLogStyle::Results,
                                  [&page] { page.OnSaveLogEnded(); });
        };
        p.OnSaveLog();
      }),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  RunScan(first);
  JoinSaveLogThread();
  ASSERT_TRUE(fs::exists(log.string() + ".kvsl"));
  ResetProgramState();
  InstallDialogPrompts(nullptr);
  g_SourceEndSector = 0;  // the log brings its own source back

  const fs::path target = m_Dir / "from log";
  m_Told.clear();
  Script second({
      Told(),
      WhenSettled([&](Results& p) { loaded = RootRowNames(p); }),
      CheckAllAndSave(),
      TypePathAndOk(target.string()),
      Told(),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  LoadScanLog(nullptr, [&](std::string& path) {
    path = log.string() + ".kvsl";
    return true;
  });
  EXPECT_TRUE(second.Finished()) << "stopped at step " << second.StepReached();
  EXPECT_FALSE(scanned.empty());
  EXPECT_EQ(loaded, scanned);
  ASSERT_EQ(m_Told.size(), 2u);
  EXPECT_EQ(m_Told[1], "Saving completed successfully.");
  EXPECT_EQ(ReadAll(target / "Docs" / "Level2" / "Level3" / "deep.txt"),
            FixtureContents("deep", 3000));
  EXPECT_EQ(ReadAll(target / "Docs" / "gone.txt"), FixtureContents("gone", 3000));
  // The source page gets its own (here empty) choice back.
  EXPECT_EQ(g_SourceEndSector, 0);
  EXPECT_EQ(g_LogLoaded.load(), 0);
}

TEST_F(CopyPagesTest, ABrokenLogIsRefusedWithoutChangingTheSource) {
  const fs::path log = m_Dir / "broken.kvsl";
  { std::ofstream(log, std::ios::binary) << std::string(70, '\0'); }
  const int64_t end = g_SourceEndSector;
  Script script({Told()});
  LoadScanLog(nullptr, [&](std::string& path) {
    path = log.string();
    return true;
  });
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(m_Told.size(), 1u);
  EXPECT_EQ(m_Told[0],
            "Log file is not valid. Invalid seeking. .\nThe file is cut short: it ends inside the "
            "header's sector size.");
  EXPECT_EQ(g_SourceEndSector, end);
  EXPECT_EQ(g_LogLoaded.load(), 0);
}

TEST_F(CopyPagesTest, AFullTargetAsksTheCopyErrorQuestionAndSkipAllEndsNotCompleted) {
  const fs::path target = m_Dir / "small";
  fs::create_directories(target);
  const std::string mount = "mount -t tmpfs -o size=256k tmpfs '" + target.string() + "' 2>/dev/null";
  if (::geteuid() != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  int errorQuestions = 0;
  Script script({
      Told(),
      CheckAllAndSave(),
      TypePathAndOk(target.string()),
      Answer(wxID_OK),  // the free-space question: go on all the same
      Shot<ErrorCopying>("copy-error-question"),
      WhenShown<ErrorCopying>([] { return FindShownDialog<ErrorCopying>(); },
                              [&](ErrorCopying& d) {
                                ++errorQuestions;
                                guitest::ClickButton(d, ErrorCopying::kIdSkipAll);
                              }),
      Told(),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  RunScan(script);
  std::system(("umount '" + target.string() + "'").c_str());

  EXPECT_EQ(errorQuestions, 1);
  ASSERT_GE(m_Asked.size(), 1u);
  EXPECT_EQ(m_Asked[0].rfind("Insufficient free space on destination drive. ", 0), 0u);
  ASSERT_EQ(m_Told.size(), 2u);
  // The end text, then how many files the full target left incomplete, and which (the parts
  // written stay under their own names).
  EXPECT_EQ(m_Told[1].rfind("Saving not completed successfully.\n", 0), 0u) << m_Told[1];
  const std::string named = " files were not fully copied.\nCut short or not saved:\n" +
                            target.string() + "/";
  EXPECT_NE(m_Told[1].find(named), std::string::npos) << m_Told[1];
}

TEST_F(CopyPagesTest, StopAfterASkippedFileTellsThatItWasNotFullyCopied) {
  const fs::path target = m_Dir / "small";
  fs::create_directories(target);
  const std::string mount = "mount -t tmpfs -o size=256k tmpfs '" + target.string() + "' 2>/dev/null";
  if (::geteuid() != 0 || std::system(mount.c_str()) != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  Script script({
      Told(),
      CheckAllAndSave(),
      TypePathAndOk(target.string()),
      Answer(wxID_OK),  // the free-space question: go on all the same
      // The first file the full target cuts short is skipped with the copy held, then Stop.
      WhenShown<ErrorCopying>([] { return FindShownDialog<ErrorCopying>(); },
                              [](ErrorCopying& d) {
                                DataCopyProgress* page = FindShownDialog<DataCopyProgress>();
                                ASSERT_NE(page, nullptr);
                                page->OnPauseResume();
                                guitest::ClickButton(d, ErrorCopying::kIdSkip);
                                page->CallAfter([page] { page->OnStop(); });
                              }),
      Answer(wxID_OK),  // yes, stop
      WhenShown<ViewMsgBox>([] { return FindShownDialog<ViewMsgBox>(); },
                            [](ViewMsgBox&) { guitest::SaveScreenshot("copy-page-stopped-end"); }),
      Told(),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  RunScan(script);
  std::system(("umount '" + target.string() + "'").c_str());

  ASSERT_EQ(m_Told.size(), 2u);
  EXPECT_EQ(m_Told[1].rfind("Saving aborted.\n", 0), 0u) << m_Told[1];
  const std::string named = " not fully copied.\nCut short or not saved:\n" + target.string() + "/";
  EXPECT_NE(m_Told[1].find(named), std::string::npos) << m_Told[1];
}

// A sector of a file that cannot be read, inside the copy's read of 40 sectors: the bad-sector
// question is answered Skip with the mouse, the file comes out whole but for that one sector and
// without its time, and the end box names it by the path it was saved under.
TEST_F(CopyPagesTest, AnUnreadableSectorCostsItsFileOnlyThatSectorAndTheEndBoxNamesIt) {
  // The image in memory, served through a device that fails the sixth sector of nonresident.bin.
  const std::string image = ReadAll(kImage);
  const std::string contents = FixtureContents("nonres", 20000);
  size_t first = std::string::npos;
  for (size_t at = 0; at + 512 <= image.size() && first == std::string::npos; at += 512)
    if (image.compare(at, 512, contents, 0, 512) == 0) first = at;
  ASSERT_NE(first, std::string::npos);
  auto disk = std::make_shared<MemoryDisk>();
  disk->bytes.resize(image.size());
  std::memcpy(disk->bytes.data(), image.data(), image.size());
  auto plan = std::make_shared<FaultPlan>();
  plan->badSectors = {first / 512 + 5};
  MapDeviceToFactory("\\\\.\\PhysicalDrive0", [disk, plan](DeviceAccess) {
    return std::make_unique<FaultyDevice>(std::make_unique<MemoryDevice>(disk), plan);
  });
  ResetDeviceHandleCache();
  InstallDialogPrompts(&NewSectorsBadStatusAction);

  const fs::path target = m_Dir / "out";
  const std::time_t started = std::time(nullptr);
  int questions = 0;
  auto clickMiddle = [](wxWindow* w) {
    guitest::MouseClickAt(w, wxPoint(w->GetSize().x / 2, w->GetSize().y / 2));
  };
  Script script({
      Told(),
      CheckAllAndSave(),
      TypePathAndOk(target.string()),
      Shot<SectorsBadStatusAction>("copy-page-bad-sector"),
      WhenShown<SectorsBadStatusAction>([] { return FindShownDialog<SectorsBadStatusAction>(); },
                                        [&](SectorsBadStatusAction& d) {
                                          ++questions;
                                          clickMiddle(d.m_SkipButton);
                                        }),
      WhenShown<ViewMsgBox>([] { return FindShownDialog<ViewMsgBox>(); },
                            [&](ViewMsgBox& box) {
                              guitest::SaveScreenshot("copy-page-end-names");
                              m_Told.push_back(box.m_Message.utf8_string());
                              clickMiddle(box.m_OkButton);
                            }),
      BackToAnalysis(),
      Answer(wxID_OK),
  });
  RunScan(script);

  EXPECT_EQ(questions, 1);
  ASSERT_EQ(m_Told.size(), 2u);
  EXPECT_EQ(m_Told[1],
            "Saving not completed successfully.\n1 file was not fully copied.\n"
            "Saved with zeros where sectors could not be read:\n" +
                (target / "nonresident.bin").string());
  std::string want = contents;
  want.replace(5 * 512, 512, std::string(512, '\0'));
  EXPECT_EQ(ReadAll(target / "nonresident.bin"), want);
  struct stat st {};
  ASSERT_EQ(::stat((target / "nonresident.bin").c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, started - 1);  // the time it was written at, not the record's
  // The other files are whole, with their times.
  const fs::path deep = target / "Docs" / "Level2" / "Level3" / "deep.txt";
  EXPECT_EQ(ReadAll(deep), FixtureContents("deep", 3000));
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_LT(st.st_mtime, started - 1);
}

}  // namespace

namespace {

// The path dialog alone, its size evaluation answering more bytes than any volume holds.
class CopyPathQuestionsTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    StartPageEnvironment();
    m_Dir = fs::temp_directory_path() / ("merrowind-copy-path-" + std::to_string(::getpid()));
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir);
    // The source is a blank file of the test's own, never a disk of the machine.
    std::ofstream(m_Dir / "source.img", std::ios::binary) << std::string(1 << 20, '\0');
    MapDeviceToFile("\\\\.\\PhysicalDrive0", (m_Dir / "source.img").string());
  }
  void TearDown() override {
    ClearDeviceMappings();
    guitest::PageTest::TearDown();
    fs::remove_all(m_Dir);
  }
  fs::path m_Dir;
};

}  // namespace

// A Save given up at the free-space question leaves no new folder on the target; answered Yes,
// the folders are made and the copy goes ahead.
TEST_F(CopyPathQuestionsTest, AFolderIsMadeOnlyAfterTheFreeSpaceQuestionIsAnswered) {
  const fs::path target = m_Dir / "new" / "deeper";
  const FolderWalk walk;
  SizeTotals huge;
  huge.fileCount = 1;
  huge.byteTotal = uint64_t{1} << 62;
  const auto clickOk = [&](DataCopyPath& d) {
    d.m_PathEdit->SetValue(wxString::FromUTF8(target.string()));
    d.CallAfter([&d] { guitest::ClickMiddle(d.m_OkButton); });
  };
  bool madeWhileAsked = true;
  Script script({
      WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); }, clickOk),
      WhenShown<ViewQuestionMsg>([] { return FindShownDialog<ViewQuestionMsg>(); },
                                 [&](ViewQuestionMsg&) {
                                   madeWhileAsked = fs::exists(m_Dir / "new");
                                   guitest::SaveScreenshot("copy-path-free-space-question");
                                 }),
      Answer(wxID_CANCEL),
      WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); },
                              [&](DataCopyPath& d) {
                                EXPECT_FALSE(fs::exists(m_Dir / "new"));
                                clickOk(d);
                              }),
      Answer(wxID_OK),
  });
  DataCopyPath dialog(walk);
  dialog.m_EvaluateSize = [&](const FolderWalk&) { return huge; };
  dialog.ShowModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_FALSE(madeWhileAsked);
  ASSERT_EQ(m_Asked.size(), 2u);
  EXPECT_EQ(m_Asked[0], FreeSpaceQuestion(huge.byteTotal));
  ASSERT_NE(dialog.AcceptedRun(), nullptr);
  EXPECT_EQ(dialog.AcceptedRun()->targetPath, target.string());
  EXPECT_TRUE(fs::is_directory(target));
}

// A folder not made yet counts the space of the volume it will be made on: a small Save into it
// asks nothing.
TEST_F(CopyPathQuestionsTest, AFolderNotMadeYetHasTheSpaceOfItsVolume) {
  const fs::path target = m_Dir / "not" / "made" / "yet";
  const FolderWalk walk;
  Script script({
      WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); },
                              [&](DataCopyPath& d) {
                                d.m_PathEdit->SetValue(wxString::FromUTF8(target.string()));
                                d.CallAfter([&d] { guitest::ClickMiddle(d.m_OkButton); });
                              }),
  });
  DataCopyPath dialog(walk);
  dialog.m_EvaluateSize = [](const FolderWalk&) {
    return SizeTotals{.fileCount = 1, .byteTotal = 1};
  };
  dialog.ShowModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_TRUE(m_Asked.empty()) << testing::PrintToString(m_Asked);
  EXPECT_NE(dialog.AcceptedRun(), nullptr);
  EXPECT_TRUE(fs::is_directory(target));
}

namespace {

// The path dialog on a machine of the test's own: the source a loop device over an image file,
// that image served by a FUSE driver, and a network share.
class CopyTargetOnSourceTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    StartPageEnvironment();
    m_Machine.emplace("copy-target");
    const guitest::MadeUpMachine& m = *m_Machine;
    m.Write("/img/src.img", std::string(1 << 20, '\0'));
    m.AttachLoop(5, "/img/src.img", 7);
    for (const char* point : {"/media/fat", "/media/share", "/media/other"})
      fs::create_directories(m.Dir().string() + point);
    m.Write("/sys/block/sdb/size", "65536\n");
    m.Write("/proc/self/mountinfo", std::string(guitest::MadeUpMachine::kHostMount) +
                                        "41 20 0:90101 / /media/fat rw - fuse.fusefat fusefat rw\n"
                                        "42 20 0:90102 / /media/share rw - nfs4 server:/export rw\n"
                                        "43 20 8:16 / /media/other rw - ext4 /dev/sdb rw\n");
    // The FUSE driver: the image open, its /dev/fuse tied to the mount by the kernel.
    m.Write("/proc/4242/cmdline", std::string("fusefat\0src.img\0fat\0", 20));
    m.Write("/proc/4242/fdinfo/4", "pos:\t0\nflags:\t0100002\nfuse_connection:\t90101\n");
    fs::create_directories(m.Dir() / "proc/4242/fd");
    fs::create_symlink(m.Dir() / "img/src.img", m.Dir() / "proc/4242/fd/3");
    fs::create_symlink("/dev/fuse", m.Dir() / "proc/4242/fd/4");
    // The source chosen as the source page chooses a disk.
    MapDeviceToFile("\\\\.\\PhysicalDrive0", (m.Dir() / "dev/loop5").string());
    ChangeSourceChoice([](SourceChoice& c) {
      const ListedDevice listed = ListDevice("\\\\.\\PhysicalDrive0");
      c.kind = ChosenSource::Disk;
      c.device = 0;
      c.deviceName = "\\\\.\\PhysicalDrive0";
      c.identity = listed.identity;
      c.storage = listed.storage;
      c.keepsDevice = false;
    });
  }
  void TearDown() override {
    ClearDeviceMappings();
    m_Machine.reset();
    guitest::PageTest::TearDown();
  }
  std::optional<guitest::MadeUpMachine> m_Machine;
};

}  // namespace

// A folder the FUSE driver serves from the source's image, and one on a network share nobody can
// follow, are asked about with the reason; No leaves the dialog and nothing made. A folder on
// another disk is not asked about.
TEST_F(CopyTargetOnSourceTest, AFolderOnTheSourceOrNotKnownApartIsAskedWithItsReason) {
  const FolderWalk walk;
  struct Case {
    const char* folder;
    const char* shot;
    const char* first;  // the question's first line; empty: not asked
    const char* reason;
  } const cases[] = {
      {"/media/fat/Recovered", "copy-target-on-source-question",
       "The target folder is on the drive being recovered.", "Its storage is the source's: "},
      {"/media/share/Recovered", "copy-target-unknown-question",
       "It cannot be told whether the target folder is on the drive being recovered.",
       "/media/share (nfs4): where such a file system keeps its files cannot be told."},
      {"/media/other/Recovered", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    m_Asked.clear();
    const fs::path target = m_Machine->Dir().string() + c.folder;
    const bool asked = *c.first != '\0';
    std::vector<Script::Step> steps = {
        WhenShown<DataCopyPath>([] { return FindShownDialog<DataCopyPath>(); },
                                [&](DataCopyPath& d) {
                                  d.m_PathEdit->SetValue(wxString::FromUTF8(target.string()));
                                  d.CallAfter([&d] { guitest::ClickMiddle(d.m_OkButton); });
                                })};
    if (asked) {
      steps.push_back(WhenShown<ViewQuestionMsg>([] { return FindShownDialog<ViewQuestionMsg>(); },
                                                 [&](ViewQuestionMsg& box) {
                                                   m_Asked.push_back(box.m_Message.utf8_string());
                                                   guitest::SaveScreenshot(c.shot);
                                                   guitest::ClickMiddle(
                                                       box.FindWindow(wxID_CANCEL));  // No
                                                 }));
      // No: the dialog stays, for another folder; it is closed here.
      steps.push_back(WhenShown<DataCopyPath>(
          [] { return FindShownDialog<DataCopyPath>(); },
          [](DataCopyPath& d) { d.CallAfter([&d] { d.EndModal(wxID_CANCEL); }); }));
    }
    Script script(steps);
    DataCopyPath dialog(walk);
    dialog.m_EvaluateSize = [](const FolderWalk&) {
      return SizeTotals{.fileCount = 1, .byteTotal = 1};
    };
    dialog.ShowModal();
    EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
    if (!asked) {
      EXPECT_TRUE(m_Asked.empty()) << testing::PrintToString(m_Asked);
      EXPECT_TRUE(fs::is_directory(target));
      continue;
    }
    ASSERT_EQ(m_Asked.size(), 1u);
    const std::string& q = m_Asked[0];
    EXPECT_EQ(q.rfind(std::string(c.first) + "\r\n\r\n", 0), 0u) << q;
    EXPECT_NE(q.find(c.reason), std::string::npos) << q;
    EXPECT_TRUE(q.ends_with("\r\n\r\n" + std::string(kSameDriveQuestionEnd))) << q;
    EXPECT_EQ(dialog.AcceptedRun(), nullptr);
    EXPECT_FALSE(fs::exists(target));
  }
}
