/*
 * Saves a scan log on one worker at a time. SaveScanLogThread gets the path and hands it to
 * StartSaveScanLog. The writer then posts a callback to the page that joins it and runs ended.
 * While g_SaveLogThread is joinable, every further start returns false.
 */
#include "pages/wx/SaveScanLogThread.h"

#include <string>

#include <wx/window.h>

#include "dialogs/wx/FileDialogST.h"
#include "engine/scanlog/ScanLogWriter.h"
#include "storage/SourceChoice.h"

std::thread g_SaveLogThread;

bool SaveScanLogThread(wxWindow& page, ScanLogStyle style, std::function<void()> ended) {
  if (g_SaveLogThread.joinable()) return false;
  CFileDialogST dialog(false, nullptr, nullptr,
                       kOfnOverwritePrompt | kOfnPathMustExist | kOfnFileMustExist,
                       {{"*.kvsl", "*.kvsl"}}, &page);
  if (dialog.DoModal() != 1) return false;
  return StartSaveScanLog(page, dialog.GetPathName(), style, std::move(ended));
}

bool StartSaveScanLog(wxWindow& page, const std::string& path, ScanLogStyle style,
                      std::function<void()> ended) {
  if (g_SaveLogThread.joinable()) return false;
  g_SaveLogThread =
      std::thread([&page, path, style, source = CurrentSourceChoice(), ended = std::move(ended)] {
        SaveScanLog(path, style, source);
        // The page joins the writer before it goes, so it is still there to be told.
        page.CallAfter([ended] {
          // Joining here on the UI thread, after the writer's body has returned, leaves
          // g_SaveLogThread empty so that the next save can start.
          JoinSaveLogThread();
          if (ended) ended();
        });
      });
  return true;
}

void JoinSaveLogThread() {
  // A thread that joins itself throws std::system_error, so a call from the writer itself is
  // skipped.
  if (g_SaveLogThread.joinable() && g_SaveLogThread.get_id() != std::this_thread::get_id())
    g_SaveLogThread.join();
}
