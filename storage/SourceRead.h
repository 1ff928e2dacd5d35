// How the sectors of the source are read: the facts ReadSectors, ReadSectorsQuietly and
// ReadSizeBytes go by, gathered in one value.
//
// A scan takes this value once when its worker starts (engine/scans/ScanSource.h) and installs it
// for its thread with a SourceReadScope. Its reads then keep the kind, sector size and end the scan
// started with, even where they go through the storage helpers (FAT chains, the MFT map, partition
// tables, volume geometry), which take only a device name; a scope is simpler to follow than a
// value passed through every one of those calls. A thread with no scope reads the source globals
// as they are at each call, as the pages and the one-off reads of the program always have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/FileSystemKind.h"
#include "storage/vdisk/VirtualDiskReader.h"

enum class SourceKind : uint8_t {
  Device,       // a physical disk or logical drive, by its device name
  DiskImage,    // the program's disk image: the pieces in imageFolder
  VirtualDisk,  // a virtual-disk file, read by the reader of virtualDiskType
};

struct SourceRead;

// How one kind of source is read: chosen once, when a SourceRead is built, so that the read path
// calls through it instead of asking the kind again at every sector (storage/SectorIo.cpp).
struct SourceReader {
  // Bytes in one sector of source as this kind reads it; 0 when its sector size is not valid.
  uint64_t (*sectorBytes)(const SourceRead& source);
  // ReadSectors for this kind: buffer holds exactly count sectors, and the start was already held
  // against the source's end. devicePath is the name the caller reads, used by the device reader.
  int (*read)(const SourceRead& source, std::string_view devicePath, int64_t startSector,
              uint32_t count, std::span<std::byte> buffer);
  // ReadSectorsQuietly for this kind, under the same checks; none for a kind that is not read
  // quietly (a virtual-disk reader is not shared between threads).
  int (*readQuietly)(const SourceRead& source, std::string_view devicePath, int64_t startSector,
                     uint32_t count, std::span<std::byte> buffer);
};

// The reader of kind, from the table in storage/SectorIo.cpp.
const SourceReader& ReaderFor(SourceKind kind);

struct SourceRead {
  SourceKind kind = SourceKind::Device;
  const SourceReader* reader = &ReaderFor(SourceKind::Device);  // ReaderFor(kind), set with it
  std::string device;            // the device name read through: g_DevicePaths[g_CurrentDevice]
  int64_t bytesPerSector = 512;  // g_BytesPerSector; a virtual disk reads 512 whatever this holds
  int64_t startSector = 0;       // g_SourceStartSector: the chosen volume's or range's first sector
  int64_t endSector = 0;         // g_SourceEndSector: a start past it reads zeros; 0 or below, none
  std::string imageFolder;       // g_SourceImageFolder: the pieces of a disk image
  bool imageMultiFile = false;   // g_ImageMultiFile: the image is split into pieces
  VirtualDiskFormat virtualDiskType{};  // g_VirtualDiskType: the reader of a virtual disk
  FileSystemKind fileSystem = FileSystemKind::None;  // g_FileSystemName: the chosen volume's
};

// The source globals as they are now.
SourceRead SourceReadFromGlobals();

// What reads on this thread go by: the innermost SourceReadScope's value, else the globals now.
SourceRead CurrentSourceRead();
// The device name of CurrentSourceRead(): what a storage helper reads the source through.
std::string CurrentSourceDevice();

// Installs a copy of read for the reads of this thread until the end of the scope, then restores
// what was in force before. Not copied or moved: it lives on the stack of the thread it serves.
class SourceReadScope {
 public:
  explicit SourceReadScope(const SourceRead& read);
  ~SourceReadScope();
  SourceReadScope(const SourceReadScope&) = delete;
  SourceReadScope& operator=(const SourceReadScope&) = delete;

 private:
  SourceRead m_Read;
  const SourceRead* m_Previous;
};
