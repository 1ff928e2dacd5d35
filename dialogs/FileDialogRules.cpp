/*
 * Helpers for the file and folder dialogs that need no window. They check a path's length against
 * the dialog buffer in UTF-16 units, build a wildcard string from filters, split a path into
 * folder, name and extension, return the chosen path, and pick the folder a chooser opens in.
 */
#include "dialogs/FileDialogRules.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Utf16Length.h"

// The length is counted in UTF-16 units, and the test is strict, so a path of exactly
// kFileBufferChars units does not fit.
bool FitsFileBuffer(std::string_view path) {
  return Utf16Length(path) < kFileBufferChars;
}

// Example: filters {"Images", "*.png"} and {"All", "*"} give "Images|*.png|All|*".
std::string WildcardFromFilters(const std::vector<FileFilter>& filters) {
  std::string wildcard;
  for (const FileFilter& f : filters) {
    if (!wildcard.empty()) wildcard += '|';
    wildcard += f.description + '|' + f.pattern;
  }
  return wildcard;
}

FilePathParts SplitFilePath(std::string_view path) {
  FilePathParts parts;
  const size_t slash = path.rfind('/');
  std::string_view file = path;
  if (slash != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, slash + 1));
    file = path.substr(slash + 1);
  }
  const size_t dot = file.rfind('.');
  // A dot at index 0 does not split, so ".bashrc" stays a name with no extension. Example:
  // "/a/b.tar.gz" gives dir "/a/", name "b.tar" and ext ".gz".
  if (dot != std::string_view::npos && dot > 0) {
    parts.name = std::string(file.substr(0, dot));
    parts.ext = std::string(file.substr(dot));
  } else {
    parts.name = std::string(file);
  }
  return parts;
}

// Returns the whole selection once, when pos is 0, and sets pos to npos, so any later call returns
// an empty string.
std::string NextPathName(std::string_view selection, size_t& pos) {
  if (pos != 0) {
    pos = std::string::npos;
    return {};
  }
  pos = std::string::npos;
  return std::string(selection);
}

std::string FolderChooserStart(std::string_view given, std::string_view lastChosen) {
  if (!given.empty()) return std::string(given);
  // Filesystem errors are written to the error code instead of thrown, so an unreadable path
  // counts as not a folder and the next choice is tried.
  std::error_code error;
  if (!lastChosen.empty() && std::filesystem::is_directory(std::filesystem::path(lastChosen), error))
    return std::string(lastChosen);
  const char* home = std::getenv("HOME");
  if (home && *home && std::filesystem::is_directory(std::filesystem::path(home), error))
    return home;
  return std::string();
}
