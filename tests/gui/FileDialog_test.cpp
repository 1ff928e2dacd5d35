// The file dialog wrapper on a real display: Cancel returns 2 and keeps the path, a chosen file
// returns 1 with its full path, and the flags reach the toolkit dialog.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <cstdlib>
#include <dlfcn.h>

#include "FileDialogSteps.h"
#include "PageTestUtil.h"
#include "dialogs/wx/FileDialogST.h"

namespace {

using guitest::Script;

// Acts on the running toolkit dialog after it has been up for a few ticks.
Script::Step WithDialog(std::function<void(wxFileDialog&)> act) {
  auto ticks = std::make_shared<int>(0);
  return [act, ticks] {
    auto* dialog = dynamic_cast<wxFileDialog*>(CFileDialogST::RunningDialog());
    if (!dialog || !dialog->IsShown() || ++*ticks < 8) return false;
    act(*dialog);
    return true;
  };
}

TEST(FileDialogST, CancelReturnsTwoAndKeepsThePath) {
  long style = 0;
  Script script({WithDialog([&](wxFileDialog& d) {
    style = d.GetWindowStyle();
    d.EndModal(wxID_CANCEL);
  })});
  CFileDialogST dialog(false, nullptr, nullptr,
                       kOfnOverwritePrompt | kOfnPathMustExist | kOfnFileMustExist,
                       {{"*.kvsl", "*.kvsl"}}, nullptr);
  EXPECT_EQ(dialog.DoModal(), 2);
  EXPECT_EQ(dialog.GetPathName(), "");
  // A save dialog asks before overwriting and never demands that the file exist.
  EXPECT_TRUE(style & wxFD_SAVE);
  EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);
  EXPECT_FALSE(style & wxFD_FILE_MUST_EXIST);
  EXPECT_EQ(dialog.Flags(), 0x1802 | kOfnAlwaysAdded);
}

TEST(FileDialogST, AChosenFileGivesItsFullPath) {
  char pattern[] = "/tmp/merrowind-dialog-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string file = folder + "/DiskImage0.dmg";
  std::ofstream(file) << "x";

  long style = 0;
  Script script({WithDialog([&](wxFileDialog& d) {
                   style = d.GetWindowStyle();
                   d.SetPath(wxString::FromUTF8(file));
                 }),
                 WithDialog([&](wxFileDialog& d) {
                   if (d.GetPath().utf8_string() != file) return;
                   d.EndModal(wxID_OK);
                 })});
  CFileDialogST dialog(true, nullptr, nullptr, kOfnPathMustExist | kOfnAllowMultiSelect,
                       {{"*.dmg", "*.dmg"}}, nullptr);
  const int result = dialog.DoModal();
  EXPECT_TRUE(style & wxFD_OPEN);
  EXPECT_FALSE(style & wxFD_MULTIPLE);  // one file, even when several were allowed
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.GetPathName(), file);
  EXPECT_EQ(dialog.GetFileName(), "DiskImage0.dmg");
  EXPECT_EQ(dialog.GetFileTitle(), "DiskImage0");
  EXPECT_EQ(dialog.GetFileExt(), ".dmg");
  EXPECT_EQ(dialog.GetFileDir(), folder + "/");
  std::filesystem::remove_all(folder);
}

// The folder dialog answered as a person answers it: moved to a folder and accepted with its own
// button; Cancel keeps what was chosen before.
TEST(FileDialogST, AFolderAcceptedInTheDialogIsChosen) {
  char pattern[] = "/tmp/merrowind-folder-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/images of a disk";
  std::filesystem::create_directories(folder);
  CFileDialogST dialog;
  {
    Script script({guitest::AcceptFolderDialog(folder)});
    EXPECT_EQ(dialog.BrowseForFolder("Select Disk Image Folder", std::string(), 0, nullptr), 1);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(dialog.GetSelectedFolder(), folder);
  {
    Script script({guitest::CancelFolderDialog()});
    EXPECT_EQ(dialog.BrowseForFolder("Select Disk Image Folder", folder, 0, nullptr), 2);
  }
  EXPECT_EQ(dialog.GetSelectedFolder(), folder);
  std::filesystem::remove_all(pattern);
}

// The folder the chooser shows when it comes up, asked of the toolkit's chooser itself (the
// folder chooser and the file dialogs are the same chooser).
std::string ChooserFolder(wxDialog& dialog) {
  using CurrentFolder = char* (*)(void*);
  using Free = void (*)(void*);
  static const auto current =
      reinterpret_cast<CurrentFolder>(::dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
  static const auto release = reinterpret_cast<Free>(::dlsym(RTLD_DEFAULT, "g_free"));
  if (!current || !release) return std::string();
  char* folder = current(dialog.GetHandle());
  const std::string text = folder ? folder : "";
  if (folder) release(folder);
  return text;
}

// The chooser opens at home the first time (never on "Recent"), and then on the folder chosen
// last, whichever page asks next.
TEST(FileDialogST, TheFolderChooserOpensAtHomeThenOnTheFolderChosenLast) {
  char pattern[] = "/tmp/merrowind-home-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string home = std::string(pattern) + "/home";
  const std::string chosen = std::string(pattern) + "/images";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(chosen);
  const char* before = std::getenv("HOME");
  const std::string saved = before ? before : "";
  ::setenv("HOME", home.c_str(), 1);
  std::vector<std::string> opened;
  auto seeOpened = [&opened] {
    auto ticks = std::make_shared<int>(0);
    return [&opened, ticks] {
      auto* dialog = dynamic_cast<wxDirDialog*>(CFileDialogST::RunningDialog());
      if (!dialog || !dialog->IsShown() || ++*ticks < 10) return false;
      opened.push_back(ChooserFolder(*dialog));
      if (opened.size() == 1) guitest::SaveScreenshot("folder-chooser-at-home");
      return true;
    };
  };
  {
    CFileDialogST dialog;
    Script script({seeOpened(), guitest::AcceptFolderDialog(chosen)});
    EXPECT_EQ(dialog.BrowseForFolder(std::string(), std::string(), 0, nullptr), 1);
    EXPECT_TRUE(script.Finished());
  }
  {
    CFileDialogST dialog;
    Script script({seeOpened(), guitest::CancelFolderDialog()});
    EXPECT_EQ(dialog.BrowseForFolder(std::string(), std::string(), 0, nullptr), 2);
    EXPECT_TRUE(script.Finished());
  }
  EXPECT_EQ(opened, (std::vector<std::string>{home, chosen}));
  if (before)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
  std::filesystem::remove_all(pattern);
}

// The Save Log and Load Log dialogs open where the folder chooser opens: at home first, never in
// the program's working folder, then in the folder the user chose last, be it in the folder
// chooser or as the folder of a chosen log.
TEST(FileDialogST, TheLogDialogsOpenWhereTheFolderChooserOpens) {
  char pattern[] = "/tmp/merrowind-logs-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string home = std::string(pattern) + "/home";
  const std::string target = std::string(pattern) + "/recovered";
  const std::string logs = std::string(pattern) + "/logs";
  for (const std::string& folder : {home, target, logs}) std::filesystem::create_directories(folder);
  const std::string log = logs + "/disk.kvsl";
  std::ofstream(log) << "x";
  const char* before = std::getenv("HOME");
  const std::string saved = before ? before : "";
  ::setenv("HOME", home.c_str(), 1);

  std::vector<std::string> opened;
  const auto seeOpened = [&opened](bool cancel) {
    auto ticks = std::make_shared<int>(0);
    return [&opened, ticks, cancel] {
      auto* dialog = dynamic_cast<wxFileDialog*>(CFileDialogST::RunningDialog());
      if (!dialog || !dialog->IsShown() || ++*ticks < 10) return false;
      opened.push_back(ChooserFolder(*dialog));
      if (opened.size() == 1) guitest::SaveScreenshot("save-log-dialog-at-home");
      if (cancel) dialog->EndModal(wxID_CANCEL);
      return true;
    };
  };
  const auto saveLog = [] {
    return CFileDialogST(false, nullptr, nullptr,
                         kOfnOverwritePrompt | kOfnPathMustExist | kOfnFileMustExist,
                         {{"*.kvsl", "*.kvsl"}}, nullptr);
  };
  const auto loadLog = [] {
    return CFileDialogST(true, nullptr, nullptr,
                         kOfnOverwritePrompt | kOfnHideReadOnly | kOfnAllowMultiSelect,
                         {{"*.kvsl", "*"}}, nullptr);
  };
  {
    CFileDialogST dialog = saveLog();
    Script script({seeOpened(true)});
    EXPECT_EQ(dialog.DoModal(), 2);
  }
  {
    CFileDialogST chooser;
    Script script({guitest::AcceptFolderDialog(target)});
    EXPECT_EQ(chooser.BrowseForFolder(std::string(), std::string(), 0, nullptr), 1);
  }
  {
    CFileDialogST dialog = loadLog();
    Script script({seeOpened(false), guitest::ChooseFileInDialog(log)});
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.GetPathName(), log);
  }
  {
    CFileDialogST dialog = saveLog();
    Script script({seeOpened(true)});
    EXPECT_EQ(dialog.DoModal(), 2);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{home, target, logs}));
  if (before)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
  std::filesystem::remove_all(pattern);
}

}  // namespace
