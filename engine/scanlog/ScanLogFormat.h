// The scan log file (".kvsl"): a saved scan that Load Log restores instead of scanning again.
//
// Little-endian, no magic, no version, no checksum. A short string is a count byte n and n
// UTF-16 units; a short 8-bit string is a count byte m and m bytes.
//
// Header: the fields of kScanLogHeader below, in that order.
// Sections:
//   partition mode only:             count, 76-byte partition entries
//   partition mode and style 1 only: count, found-directory entries; count, found-file entries
//   always:                          count, folder entries; count, file entries
// Every record entry is its fixed part, then the UTF-16 name as a short string, then the 8-bit
// name as a short 8-bit string (count 0 for a name the record does not hold).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/VolumeGeometry.h"

inline constexpr std::string_view kScanLogExtension = ".kvsl";

// Item 1: the product title as 31 units; the readers skip it. Shorter titles are zero-padded.
inline constexpr size_t kScanLogTitleUnits = 31;
inline constexpr std::u16string_view kScanLogTitle = u"Software Dovrane Merrowind";

// The header's fields, each named after the ScanLogHeader member that holds it
// (engine/scanlog/ScanLogHeader.h), and how each is stored.
enum class HeaderField : uint8_t {
  Title,
  Style,
  DiskModel,
  Device,
  DriveLetter,
  SectorSize,
  DiskNumber,
  PartitionIndex,
  FileSystem,
  NodeText,
  StartSector,
  EndSector,
  VolumeGeometry,
  ScanGeometry,
  ScanFileSystem,
  FormattedMode,
  PartitionMode,
  PartitionPass,
  ChosenFileSystem,
};
enum class HeaderEncoding : uint8_t {
  Title,        // kScanLogTitleUnits UTF-16 units, no count; written, never read back
  U8,           // 1 byte
  Le16,         // 2 bytes
  Le32,         // 4 bytes
  Le64,         // 8 bytes
  CountedWide,  // 4-byte count n (at most kMaxModelUnits), n UTF-16 units
  ShortWide,    // a short string
  Geometry,     // 12 x 4 bytes of a VolumeGeometry in the log's order (kGeometryLogOrder)
};
struct HeaderFieldLayout {
  HeaderField field;
  HeaderEncoding encoding;
  std::string_view name;  // what the field is, in the words a refusal uses
};

// The header in file order: the writer writes and the reader reads these, one after the other.
inline constexpr std::array<HeaderFieldLayout, 19> kScanLogHeader = {{
    {HeaderField::Title, HeaderEncoding::Title, "title"},
    // 0 saved from the results page, 1 from the found-file-systems page
    {HeaderField::Style, HeaderEncoding::Le16, "style"},
    {HeaderField::DiskModel, HeaderEncoding::CountedWide, "disk model"},
    {HeaderField::Device, HeaderEncoding::U8, "device number"},      // low byte of the device entry
    {HeaderField::DriveLetter, HeaderEncoding::U8, "drive letter"},  // 0 for a physical disk
    {HeaderField::SectorSize, HeaderEncoding::Le32, "sector size"},
    {HeaderField::DiskNumber, HeaderEncoding::U8, "disk number"},          // low byte
    {HeaderField::PartitionIndex, HeaderEncoding::U8, "partition index"},  // low byte
    {HeaderField::FileSystem, HeaderEncoding::ShortWide, "file system"},
    {HeaderField::NodeText, HeaderEncoding::ShortWide, "source name"},
    {HeaderField::StartSector, HeaderEncoding::Le64, "start sector"},
    {HeaderField::EndSector, HeaderEncoding::Le64, "end sector"},
    {HeaderField::VolumeGeometry, HeaderEncoding::Geometry, "volume geometry"},
    // the geometry the scan ran with
    {HeaderField::ScanGeometry, HeaderEncoding::Geometry, "scan geometry"},
    {HeaderField::ScanFileSystem, HeaderEncoding::ShortWide, "scanned file system"},
    {HeaderField::FormattedMode, HeaderEncoding::Le32, "formatted mode flag"},
    {HeaderField::PartitionMode, HeaderEncoding::Le32, "partition mode flag"},
    {HeaderField::PartitionPass, HeaderEncoding::Le32, "partition pass"},
    {HeaderField::ChosenFileSystem, HeaderEncoding::Le32, "chosen file system"},
}};

// Longest disk model text written or accepted; real model texts are a few dozen characters.
inline constexpr uint32_t kMaxModelUnits = 1024;
// Longest short string.
inline constexpr size_t kMaxShortUnits = 255;

// The fixed part of each entry: where each field starts, in bytes from the entry's start, and
// the part's length (`bytes`). The writer and the readers place and take every field through
// these. A time is 8 bytes, its two 4-byte halves in order; a sector or locator slot is 8 bytes
// of which only the low 4 are read; bytes no field names are written as zeros.
struct PartitionEntryLayout {
  size_t endSector = 0;     // 8 bytes
  size_t startSector = 8;   // 8 bytes
  size_t clusterSize = 16;  // 4 bytes each, up to the name
  size_t clusterBase = 20;
  size_t fat1Start = 24;
  size_t reservedSectors = 28;
  size_t rootDirSectors = 32;
  size_t rootStart = 36;
  size_t fat2Start = 40;
  size_t fatSize = 44;
  size_t name = 48;                // kPartitionNameUnits UTF-16 units, zero-padded
  size_t fileRecordSectors = 68;   // 4 bytes
  size_t indexRecordSectors = 72;  // 4 bytes
  size_t bytes = 76;
};
inline constexpr size_t kPartitionNameUnits = 10;

struct FoundDirEntryLayout {
  size_t accessed = 0;
  size_t created = 8;
  size_t assignedPartition = 16;  // 4 bytes
  size_t modified = 20;
  size_t indexLcn = 28;          // 4 bytes
  size_t parentId = 32;          // 4 bytes
  size_t recordSector = 36;      // low half of the slot
  size_t recordSectorHigh = 40;  // written as indexLcn again; never read
  size_t directoryId = 44;       // 4 bytes
  size_t deleted = 48;           // 1 byte
  size_t bytes = 49;
};

struct FoundFileEntryLayout {
  size_t accessed = 0;
  size_t created = 8;
  size_t foundSequence = 16;  // 4 bytes; the reader's builder numbers the files again
  size_t modified = 20;
  size_t size = 28;          // 8 bytes
  size_t parentId = 36;      // 4 bytes
  size_t recordSector = 40;  // low half of the slot; the high half is zero
  size_t recordNumber = 48;  // 4 bytes
  size_t deleted = 52;       // 1 byte
  size_t bytes = 53;
};

struct FolderEntryLayout {
  size_t treeItem = 0;  // 4 bytes; means nothing in another run, never read
  size_t accessed = 4;
  size_t created = 12;
  size_t partition = 20;  // 2 bytes
  size_t selected = 22;   // 1 byte; never read
  size_t modified = 24;
  size_t parentId = 32;     // 4 bytes
  size_t locator = 36;      // low half of the slot
  size_t locatorHigh = 40;  // the 4 bytes at `partition` again; never read
  size_t id = 44;           // 4 bytes
  size_t kind = 48;         // 1 byte; never read
  size_t deleted = 49;      // 1 byte
  size_t bytes = 50;
};

struct FileEntryLayout {
  size_t accessed = 0;
  size_t created = 8;
  size_t sequence = 16;  // 4 bytes; the reader's builder gives it again
  size_t modified = 20;
  size_t size = 28;      // 8 bytes
  size_t parentId = 36;  // 4 bytes
  size_t locator = 40;   // 4 bytes
  size_t selected = 44;  // 1 byte, then 3 zero bytes; given again by the builder
  size_t id = 48;        // 4 bytes
  size_t kind = 52;      // 1 byte; given again by the builder
  size_t deleted = 53;   // 1 byte
  size_t bytes = 54;
};

inline constexpr PartitionEntryLayout kPartitionEntry{};
inline constexpr FoundDirEntryLayout kFoundDirEntry{};
inline constexpr FoundFileEntryLayout kFoundFileEntry{};
inline constexpr FolderEntryLayout kFolderEntry{};
inline constexpr FileEntryLayout kFileEntry{};

// Each fixed part ends with its last field.
static_assert(kPartitionEntry.indexRecordSectors + 4 == kPartitionEntry.bytes);
static_assert(kPartitionEntry.name + 2 * kPartitionNameUnits == kPartitionEntry.fileRecordSectors);
static_assert(kFoundDirEntry.deleted + 1 == kFoundDirEntry.bytes);
static_assert(kFoundFileEntry.deleted + 1 == kFoundFileEntry.bytes);
static_assert(kFolderEntry.deleted + 1 == kFolderEntry.bytes);
static_assert(kFileEntry.deleted + 1 == kFileEntry.bytes);

// The log's geometry order, as indexes of the twelve VolumeGeometry fields in declaration order:
// FatSizeSectors, SectorsPerCluster, RootDirectorySectors, RootDirectory, ReservedSectors,
// ClusterBaseSector, Fat1StartSector, Fat2StartSector, MftStartSector, MftMirrorStartSector,
// SectorsPerMftRecord, SectorsPerIndexRecord.
inline constexpr std::array<size_t, 12> kGeometryLogOrder = {5, 4, 7, 6, 8, 9, 10, 11, 2, 3, 0, 1};

inline std::array<uint32_t, 12> GeometryAsArray(const VolumeGeometry& v) {
  return {v.SectorsPerMftRecord, v.SectorsPerIndexRecord, v.MftStartSector,  v.MftMirrorStartSector,
          v.SectorsPerCluster,   v.FatSizeSectors,        v.RootDirectory,   v.RootDirectorySectors,
          v.ReservedSectors,     v.ClusterBaseSector,     v.Fat1StartSector, v.Fat2StartSector};
}

inline VolumeGeometry GeometryFromArray(const std::array<uint32_t, 12>& a) {
  return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]};
}

// The texts the log's writer and readers show.
inline constexpr std::string_view kLogNoPathText =
    "You have not selected any path. Please try again.";
inline constexpr std::string_view kLogCreateErrorText =
    "Error found while creating log file. Please try again.";
inline constexpr std::string_view kLogOpenErrorText =
    "Error found while opening log file. Please try again.";
inline constexpr std::string_view kLogWrongDeviceText = "Please select proper device.";
inline constexpr std::string_view kLogInvalidText = "Log file is not valid. Invalid seeking. .";
inline constexpr std::string_view kLogUnableToOpenText = "Unable to open file.";

// What a log may hold, checked by the writer before it creates anything and by the reader:
// a drive letter of 0 (physical disk) or A to Z, a chosen file system from 0 to the partition
// count (at least 1: the signature scans work on file system 1 where no partition list is kept).
inline bool IsLogDriveLetter(unsigned letter) {
  return letter == 0 || (letter >= 'A' && letter <= 'Z');
}
inline bool IsLogChosenFileSystem(int64_t chosen, uint64_t partitionCount) {
  return chosen >= 0 && static_cast<uint64_t>(chosen) <= (partitionCount > 1 ? partitionCount : 1);
}

// The file-system names a log may name.
inline bool IsKnownLogFileSystem(std::u16string_view name) {
  return name == u"NTFS" || name == u"FAT12" || name == u"FAT16" || name == u"FAT32";
}
