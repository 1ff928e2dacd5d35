/*
 * Turns a ScanUnread into the words the results page shows. With failed sectors, the
 * folder-cluster and record counts follow in brackets; without them, they are joined by "and", as
 * in "1 folder cluster and 2 file records". All zeros give an empty string.
 */
#include "engine/records/ScanUnread.h"

namespace {

// "1 sector", "56 sectors".
std::string Counted(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string ScanUnreadText(const ScanUnread& unread) {
  std::vector<std::string> parts;
  if (unread.folderClusters != 0)
    parts.push_back(Counted(unread.folderClusters, "folder cluster", "folder clusters"));
  if (unread.records != 0) parts.push_back(Counted(unread.records, "file record", "file records"));
  std::string text;
  if (unread.sectors != 0) {
    text = Counted(unread.sectors, "sector", "sectors");
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? " (" : ", ") + parts[i];
    if (!parts.empty()) text += ")";
  } else {
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : " and ") + parts[i];
  }
  return text;
}
