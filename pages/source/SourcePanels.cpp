/*
 * Builds the text lines of the source page's info panel for a physical disk, a volume, a partition
 * and a disk image file, with sizes through SizeTextOneDecimalFrom. An image's times come from
 * ReadFileTimes, which uses statx, and ImageFileTimesLines shows them in UTC with English day and
 * month names.
 */
#include "pages/source/SourcePanels.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "pages/SizeText.h"

namespace {

// Indexed by tm_wday, where 0 is Sunday.
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

// Converts with gmtime_r, so the date is the UTC day. When the conversion fails, or the day or
// month falls outside the tables, only the caption is returned.
std::string DateLine(const char* caption, time_t when) {
  struct tm t {};
  if (!gmtime_r(&when, &t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11)
    return std::string(caption);
  // The buffer holds the caption, the longest day and month names and the numbers. Longer text is
  // cut off by snprintf.
  char text[96];
  std::snprintf(text, sizeof text, "%s%s, %s %d, %d", caption, kWeekdays[t.tm_wday],
                kMonths[t.tm_mon], t.tm_mday, t.tm_year + 1900);
  return text;
}

}  // namespace

// The node and backing-file lines appear only when a place is given and that field is non-empty.
std::vector<std::string> DiskInfoLines(int number, const StoredDiskGeometry& disk,
                                       const std::optional<DiskPlace>& place) {
  std::vector<std::string> lines = {"Physical Disk Number : " + std::to_string(number),
                                    "Model   : " + disk.model, "Media Type   : " + disk.mediaType,
                                    "Disk Size  : " + SizeTextOneDecimalFrom(disk.sizeBytes)};
  if (place && !place->node.empty()) lines.push_back("Node   : " + place->node);
  if (place && !place->backingFile.empty())
    lines.push_back("Backing File   : " + place->backingFile);
  return lines;
}

std::vector<std::string> VolumeInfoLines(const LogicalDrive& drive, const std::string& fileSystem) {
  // Used space is reported as 0 when free bytes exceed capacity, instead of wrapping around.
  const uint64_t used =
      drive.capacityBytes > drive.freeBytes ? drive.capacityBytes - drive.freeBytes : 0;
  return {"Volume Name : " + drive.label, "File System : " + fileSystem,
          "Capacity : " + SizeTextOneDecimalFrom(drive.capacityBytes),
          "Used Space : " + SizeTextOneDecimalFrom(used),
          "Free Space : " + SizeTextOneDecimalFrom(drive.freeBytes)};
}

std::vector<std::string> PartitionInfoLines(FileSystemKind kind, uint64_t startSector,
                                            uint64_t endSector, uint32_t bytesPerSector) {
  // The size is 0 when end is at or before start. For example, sectors 2048 to 4096 at 512 bytes
  // give 1048576 bytes.
  const uint64_t sectors = endSector > startSector ? endSector - startSector : 0;
  return {"Partition Type   : " + std::string(FileSystemKindText(kind)),
          "Start Sector     : " + std::to_string(startSector),
          "End Sector       : " + std::to_string(endSector),
          "Partition Size   : " + SizeTextOneDecimalFrom(sectors * bytesPerSector)};
}

std::vector<std::string> ImageFileTimesLines(time_t created, time_t accessed, time_t modified) {
  return {DateLine("Created : ", created), DateLine("Accessed : ", accessed),
          DateLine("Modified : ", modified)};
}

// When the file system reports no birth time, created falls back to the status-change time. On
// failure, the outputs are left untouched and the function returns false.
bool ReadFileTimes(const std::string& path, time_t& created, time_t& accessed, time_t& modified) {
  struct statx s {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &s) != 0) return false;
  created = (s.stx_mask & STATX_BTIME) ? s.stx_btime.tv_sec : s.stx_ctime.tv_sec;
  accessed = s.stx_atime.tv_sec;
  modified = s.stx_mtime.tv_sec;
  return true;
}
