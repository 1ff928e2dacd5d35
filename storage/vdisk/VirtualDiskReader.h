// The contract every virtual-disk reader (QCOW, QED, Parallels, VDI, VHD, VHDX, VMDK) fulfils,
// and the table through which the sector path finds the reader of the opened file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// What opening a file as a virtual disk of one format found. The numbers are the answers the
// readers have always given (the header parsers still give them).
enum class VirtualDiskOpen {
  NotOfThisFormat = 0,  // the file is not of this format
  Opened = 1,
  Damaged = 2,     // of this format, but damaged or of a kind the reader does not read
  CannotOpen = 3,  // the file cannot be opened (in use or missing)
};

class VirtualDiskReader {
 public:
  virtual ~VirtualDiskReader() = default;

  // Opens path as a disk of this format. Only the VMDK reader fills typeText (its disk type).
  virtual VirtualDiskOpen Open(const std::string& path, std::string* typeText) = 0;

  // Fills destination from the guest disk; 1 success, 0 failure. position is a byte offset for
  // QCOW, QED, Parallels and VDI, and a 512-byte sector number for VHD, VHDX
  // and VMDK. The sector path calls it once per 512-byte sector,
  // except for VMDK, which gets a whole run in one call.
  virtual int Read(uint64_t position, std::span<std::byte> destination) = 0;

  // Closes the file and frees the tables; harmless when nothing is open.
  virtual void Close() = 0;

  // Size of the guest disk in bytes while a file is open, 0 otherwise.
  virtual uint64_t DiskSizeBytes() const = 0;
};

// The virtual-disk formats. Each has the letter the program has always known it by; the letter
// exists only where it is converted.
enum class VirtualDiskFormat : char {
  Qcow = 'C',
  Qed = 'Q',
  Parallels = 'E',
  Vdi = 'D',
  Vhd = 'H',
  Vhdx = 'X',
  Vmdk = 'N',
};

// The format of a letter; any letter that is not one of the others is VMDK.
VirtualDiskFormat VirtualDiskFormatFromLetter(char letter);

// How ReadSectors addresses the reader of a format.
enum class VirtualDiskAddressing { ByteOffsetPerSector, SectorPerSector, SectorWholeRun };
VirtualDiskAddressing AddressingOf(VirtualDiskFormat format);

// Registers the reader that serves a format. The caller keeps ownership; nullptr removes it.
void SetVirtualDiskReader(VirtualDiskFormat format, VirtualDiskReader* reader);
VirtualDiskReader* VirtualDiskReaderFor(VirtualDiskFormat format);
