/*
 * Computes the results page's window rectangle from the desktop, picks which lists Back frees by
 * recovery mode, and builds the note shown under the tree. ResultsTreeNote builds on
 * ScanUnreadLine and appends the unconfirmed-layout sentence after it.
 */
#include "pages/results/ResultsPage.h"

#include "engine/scans/ScanEvidence.h"

PixelRect ResultsPageWindowRect(const DesktopRect& desktop, bool* large) {
  const bool isLarge = desktop.right >= 2561 && desktop.bottom >= 1601;
  if (large) *large = isLarge;
  int width = 1080, height = 668;
  if (isLarge) {
    width = 2360;
    height = 1500;
  } else if (desktop.right < 1025) {
    // On a narrow desktop the window is the desktop less 100 each way. For example, 0,0 to
    // 1024,768 gives a 924 x 668 window placed at 100,50.
    width = desktop.right - desktop.left - 100;
    height = desktop.bottom - desktop.top - 100;
  }
  return {desktop.left + 100, desktop.top + 50, width, height};
}

ListsToFree ResultsBackFrees(bool partitionMode, bool fatFileSystem) {
  if (!partitionMode) return {true, true};
  return {false, fatFileSystem};
}

std::string ResultsTreeNote(const ScanUnread& unread, bool layoutUnconfirmed) {
  std::string note = ScanUnreadLine(unread);
  if (layoutUnconfirmed) {
    if (!note.empty()) note += "\n";
    note += kFatLayoutUnconfirmedText;
  }
  return note;
}

std::string ScanUnreadLine(const ScanUnread& unread) {
  if (!unread.Any()) return {};
  return "The scan could not read " + ScanUnreadText(unread) +
         ": files and folders stored there are not listed.";
}
