#include "pages/copy/TargetFolderCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Refusal(const std::string& folder, const char* what, int error) {
  return "The folder \"" + folder + "\" " + what + ": " + std::strerror(error) +
         ". Please choose another Data Recovery path.";
}

}  // namespace

std::string PrepareTargetFolder(const std::string& folder) {
  if (folder.empty()) return Refusal(folder, "cannot be made", ENOENT);
  // Each missing level is made in turn; the last refusal is the reason the folder is missing.
  int madeError = 0;
  for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
    const std::string prefix = folder.substr(0, cut);
    if (!prefix.empty() && prefix.back() != '/') {
      if (::mkdir(prefix.c_str(), 0755) == 0)
        madeError = 0;
      else if (errno != EEXIST)
        madeError = errno;
    }
    if (cut == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return Refusal(folder, "cannot be made", madeError != 0 ? madeError : errno);
  if (!S_ISDIR(st.st_mode)) return Refusal(folder, "cannot be made", ENOTDIR);
  // The system's own judgement of the rights, read-only file systems included.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Refusal(folder, "cannot be written to", errno);
  return {};
}
