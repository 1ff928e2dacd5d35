/*
 * Formats the copy page's sizes and times, builds the free-space and same-drive questions, and
 * measures free space for a target folder. Scaled picks the unit for both CopySizeText and
 * FreeSpaceQuestion. FreeBytesForFolder climbs to the nearest folder that exists before asking its
 * volume, because the target may not have been made yet.
 */
#include "pages/copy/CopyTexts.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/FreeSpace.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kTiB = uint64_t{1} << 40;

std::string Scaled(uint64_t bytes, const char* suffix) {
  const auto b = static_cast<double>(bytes);
  char text[64];
  // The bounds are inclusive, so exactly 2^30 bytes reads "1024.000 MB" rather than GB.
  if (bytes <= kGiB)
    std::snprintf(text, sizeof text, "%.3f MB%s", b / (1024.0 * 1024.0), suffix);
  else if (bytes <= kTiB)
    std::snprintf(text, sizeof text, "%.3f GB%s", b / static_cast<double>(kGiB), suffix);
  else
    std::snprintf(text, sizeof text, "%.3f TB%s", b / static_cast<double>(kTiB), suffix);
  return text;
}

}  // namespace

std::string CopySizeText(uint64_t bytes) {
  return Scaled(bytes, " size in");
}

std::string CopyTimeText(int64_t seconds) {
  return std::to_string(seconds / 60) + " Min " + std::to_string(seconds % 60) + " Sec";
}

std::string FreeSpaceQuestion(uint64_t bytes) {
  return "Insufficient free space on destination drive. Selected file/folder requires " +
         Scaled(bytes, "") + " of free space. Press Yes if you want continue with it.";
}

std::optional<CopyTimes> CopyTimeTexts(int64_t elapsed, uint64_t copied, uint64_t total) {
  if (elapsed <= 0) return CopyTimes{std::string(kZeroTime), std::string(kZeroTime)};
  // Whole bytes per second, averaged over all of elapsed. For example, 600 bytes in 4 s gives 150,
  // so 900 bytes still to copy leave 6 s. Fewer bytes than seconds gives 0, and then nothing is
  // returned.
  const uint64_t rate = copied / static_cast<uint64_t>(elapsed);
  if (rate == 0) return std::nullopt;
  // Testing copied against total first keeps the unsigned subtraction from wrapping.
  const uint64_t left = copied >= total ? 0 : (total - copied) / rate;
  return CopyTimes{CopyTimeText(elapsed), CopyTimeText(static_cast<int64_t>(left))};
}

uint64_t GetDiskFreeBytes(const std::string& path) {
  const std::optional<VolumeSpace> space = QueryVolumeSpace(path);
  return space ? space->freeBytes : 0;
}

namespace {

// The nearest existing folder of path (itself when it exists): where a folder still to be made
// will lie.
std::optional<std::string> ExistingParent(const std::string& path, struct stat& st) {
  std::string probe = path;
  // Each failed stat drops the last component: "/a/b/c" tries "/a/b", then "/a", then "/". A path
  // with no slash, or a failing "/", yields nothing.
  while (::stat(probe.c_str(), &st) != 0) {
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || probe == "/") return std::nullopt;
    probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
  }
  return probe;
}

}  // namespace

uint64_t FreeBytesForFolder(const std::string& folder) {
  struct stat st {};
  const std::optional<std::string> existing = ExistingParent(folder, st);
  return existing ? GetDiskFreeBytes(*existing) : 0;
}

std::optional<std::string> SameDriveQuestion(const TargetJudgement& judgement) {
  if (judgement.place == TargetPlace::Apart) return std::nullopt;
  const std::string_view first =
      judgement.place == TargetPlace::OnSource ? kSameDriveQuestion : kMaybeSameDriveQuestion;
  std::string question(first);
  // Blank CRLF lines separate the first line, the optional reason and the closing question.
  if (!judgement.reason.empty()) question += "\r\n\r\n" + judgement.reason;
  return question + "\r\n\r\n" + std::string(kSameDriveQuestionEnd);
}
