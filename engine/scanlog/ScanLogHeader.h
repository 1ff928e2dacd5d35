// Reading a scan log's header and partition section back (the parsing and checks of Load Log;
// the page shows the file dialog and then runs the pages of the saved mode).
//
// A log is accepted only whole: every read lies inside the file, every count is bounded by the
// bytes that remain, the style is 0 or 1, the file-system names are known, the sector size is a
// power of two the program reads, the drive letter is a letter, the chosen file system lies
// within the partition count, every geometry it holds (the volume's, the scan's, each found file
// system's) is one a volume of its file system can have, and every record section parses to its
// end. Nothing is stored in
// any global until all of that holds.
//
// The disk read after a load is always the one the user chose on the source page: the log's
// device number, drive letter and disk number only say where the disk was listed when the log
// was saved, and are never used to find a disk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/records/ResultRecords.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogSource.h"
#include "storage/VolumeGeometry.h"

struct ScanLogHeader {
  uint16_t style = 0;  // ScanState::partitionStyle
  std::u16string diskModel;
  uint8_t currentDevice = 0;
  uint8_t driveLetter = 0;
  uint32_t bytesPerSector = 0;
  uint8_t selectedDiskNumber = 0;
  uint8_t selectedPartitionIndex = 0;
  std::u16string fileSystemName;
  std::u16string sourceNodeText;
  uint64_t startSector = 0;
  uint64_t endSector = 0;
  VolumeGeometry volumeGeometry{};
  VolumeGeometry scanGeometry{};  // the geometry the saved scan ran with
  std::u16string scanFileSystemName;
  int32_t formattedMode = 0;
  int32_t partitionMode = 0;
  int32_t partitionPass = 0;
  int32_t chosenFileSystem = 0;
  std::vector<PartitionRecord> partitions;  // the partition section (partition mode only)
  uint64_t recordOffset = 0;                // first byte after the partition section

  // Whether the record section starts with the found-directory and found-file sections.
  bool HasFoundSections() const { return partitionMode != 0 && style == 1; }
};

// The member of a header that holds a field of kScanLogHeader (none for the title). The writer
// and the reader reach every field through it, in the table's order.
using HeaderSlot = std::variant<std::monostate, uint8_t*, uint16_t*, uint32_t*, int32_t*, uint64_t*,
                                std::u16string*, VolumeGeometry*>;
HeaderSlot SlotOf(ScanLogHeader& header, HeaderField field);

enum class ScanLogCheck {
  Valid,
  Invalid,      // "Log file is not valid. Invalid seeking. ."
  WrongDevice,  // "Please select proper device."
};

// Why a log is not valid: the check that refused it, the field it refused (a header field) and
// the value found there.
enum class ScanLogFault {
  None,
  Cut,                  // the file ends inside the header's field
  BadStyle,             // value: neither 0 nor 1
  ModelTooLong,         // value: the model's count of units, above kMaxModelUnits
  BadDriveLetter,       // value: neither 0 nor A to Z
  BadSectorSize,        // value: not a sector size the program reads
  UnknownFileSystem,    // field: FileSystem or ScanFileSystem; text: the name found
  SectorBeyondLimit,    // field: StartSector or EndSector; value: above kMaxSourceSector
  BadFlag,              // field: FormattedMode or PartitionMode; value: neither 0 nor 1
  PartitionsCut,        // the file ends inside the found file systems' section
  TooManyPartitions,    // value: a count of found file systems larger than the file can hold
  BadChosenFileSystem,  // value: outside 0 to limit
  BadGeometry,          // field: VolumeGeometry or ScanGeometry (Title: the found file system
                        // numbered limit); text: the value's name (ImplausibleGeometryValue)
  BadRecords,           // the record sections do not parse to the file's end
};
struct ScanLogProblem {
  ScanLogFault fault = ScanLogFault::None;
  HeaderField field = HeaderField::Title;
  uint64_t value = 0;
  uint64_t limit = 0;
  std::string text;
};

// The cause of an invalid log, in a sentence for the line under kLogInvalidText.
std::string ScanLogProblemText(const ScanLogProblem& problem);

// Parses the header and the partition section. The disk model must equal diskModel exactly (an
// empty model only an empty one). The record section is not looked at. An invalid log's cause
// goes to *problem when given.
ScanLogCheck ParseScanLogHeader(ScanLogSource& source, std::u16string_view diskModel,
                                ScanLogHeader& out, ScanLogProblem* problem = nullptr);

// Parses the header (as above) and walks every record section to the end without building
// anything.
ScanLogCheck CheckScanLog(ScanLogSource& source, std::u16string_view diskModel, ScanLogHeader& out,
                          ScanLogProblem* problem = nullptr);

// Stores a checked header into the choice the user made: ScanState's partitionStyle, geometry,
// file-system name, chosenFileSystem, recoveryMode (3 partition, 2 formatted, 1 deleted) and, in
// partition mode, its partition list and count (replacing what they held); g_BytesPerSector,
// g_SelectedPartitionIndex (-1 comes back as -1), g_FileSystemName, g_SourceNodeText, the sector
// range, g_VolumeGeometry (the log's volume geometry) and, where a FAT formatted scan read with
// another layout, g_ScanState.readGeometry (its scan geometry), g_FormattedMode, g_PartitionMode,
// g_PartitionPass := 0, g_LogRecordOffset and g_LogPath. The device read, g_CurrentDevice,
// g_DevicePaths, g_SourceDriveLetter and g_SelectedDiskNumber stay as the choice set them. The $MFT
// map of the source chosen before is dropped, with the cluster sizes noted for it; those the log
// carries for its NTFS volume and found NTFS file systems are noted instead
// (engine/scanlog/WitnessedClusterSizes.h), and the boot sectors of volumes made over a found FAT
// file system, which its entry's record sizes carry, go back to g_ScanState.volumeBootSectors.
void ApplyScanLogHeader(const ScanLogHeader& header, const std::string& path);

// Whether the chosen source is the one a checked log was saved from, beyond its model text: the
// same sector size and, where the log's mode scanned a volume (not a range search), that volume
// at the log's start sector with the file system and geometry the log holds (a FAT12 volume,
// whose geometry is not detected, by its boot sector's kind and sector size). Reads the chosen
// source; changes no global.
bool LogFitsChosenSource(const ScanLogHeader& header);
using LogSourceCheck = std::function<bool(const ScanLogHeader&)>;

// Load Log after its dialog, up to the pages: checks the log at path against g_SourceDiskModel
// and the chosen source (fitsSource, LogFitsChosenSource when empty) and stores its header.
// Notices: "You have not selected any path. Please try again." for an empty path, "Error found
// while opening log file. Please try again." when the file cannot be opened, "Please select
// proper device." for another disk's log, "Log file is not valid. Invalid seeking. ." for
// anything else wrong, with its cause (ScanLogProblemText) on the next line. On every failure
// g_LogLoaded := 0 and no other global changes. Returns 1 when the header was stored.
int LoadScanLogHeader(const std::string& path, const LogSourceCheck& fitsSource = {});
