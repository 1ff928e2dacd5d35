// The one path by which the program reads sectors, and the sector writer a disk-to-disk image uses.
//
// ReadSectors serves three kinds of source behind one call, through the reader that the SourceRead
// in force on the calling thread chose for its kind when it was built (storage/SourceRead.h): the
// one a worker installed when it started, else the globals in storage/SourceGlobals.h as they are
// at the call:
//   - a virtual-disk file (g_VirtualDiskMode): the reader registered for g_VirtualDiskType;
//     sectors are always 512 bytes there, whatever g_BytesPerSector holds; a reader that takes
//     a run whole and fails it is asked again sector by sector;
//   - the program's disk image (g_DiskImageSource): the pieces in g_SourceImageFolder;
//   - otherwise a physical disk or logical drive named like "\\.\PhysicalDrive0" or "\\.\C:",
//     opened once and kept open until another name is read (the device handle cache).
//
// Guarantees every caller can rely on:
//   - buffer must hold at least ReadSizeBytes(count) bytes; a smaller buffer reads nothing, is
//     zeroed, and the call returns 0.
//   - Every sector that was not delivered is zero-filled: never stale bytes. This holds for a start
//     past g_SourceEndSector, for sectors past the real end of the device or image, for a device
//     or piece that cannot be opened, for bad sectors that stayed unreadable or were skipped.
//   - The result is 1 only when every sector of the call was read; otherwise 0.
//   - Only the start is checked against g_SourceEndSector (when it is above 0): a run that begins
//     at or before the last sector and reaches past it is read in full.
//   - A device that reads well is read in calls of about 2 MiB. When such a call fails or comes
//     back short, its sectors are read again in runs of 40 sectors from the call's start, and when
//     a run fails the user is asked the bad-sector question through Prompts().AskBadSector()
//     unless retry all (2) or skip all (3) is already in force in g_BadSectorChoice; whatever
//     the answer, the run is read again sector by sector and only the sectors that stay
//     unreadable are zeroed. A start past the device's real end is zeroed without asking.
//   - A missing image piece or an offset at or past a piece's end asks the same question and
//     retries once on retry; what is still missing is zeroed.
//   - Nothing here ever writes to the source.
//
// Reads may come from any thread; the device handle cache is safe to share. Sector numbers are
// 64-bit and relative to the start of the device or image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/DeviceNamespace.h"

// Said when a device name no longer names the disk the user chose (platform/DeviceNamespace.h):
// nothing is read from or written to the disk that took its name.
inline constexpr std::string_view kChosenDiskChangedText =
    "The selected disk has changed since it was chosen. Please select it again.";

// Bytes one call of count sectors moves in the current mode (count × 512 for a virtual disk,
// count × g_BytesPerSector otherwise); 0 when g_BytesPerSector is not a valid sector size. Like
// the reads, it goes by the SourceRead this thread installed, when there is one.
uint64_t ReadSizeBytes(uint32_t count);

// Reads count sectors from startSector of devicePath into buffer. Returns 1 when every sector was
// read, 0 otherwise (see above). A count of 0 reads nothing; it gives 1 on a device or disk image
// and 0 on a virtual disk, as it always has.
int ReadSectors(std::string_view devicePath, int64_t startSector, uint32_t count,
                std::span<std::byte> buffer);

// Reads count sectors of a device or disk image in as few calls as it can, asking nothing: 1 when
// every sector was read, else 0, and then nothing in buffer may be used: the caller reads the
// range again with ReadSectors, which applies the bad-sector policy. Never zero-fills, never
// counts a sector as unread and never changes g_BadSectorChoice, so a large range can be tried
// with it first and read again in runs only where it fails. A virtual disk is not read here (0).
int ReadSectorsQuietly(std::string_view devicePath, int64_t startSector, uint32_t count,
                       std::span<std::byte> buffer);

// Writes count sectors of the source's sector size from data at startSector of devicePath, the
// target of a disk-to-disk image. The device is opened for exclusive writing on every call (the
// kernel refuses a mounted or held disk), written in runs of 40 sectors with a sector-by-sector
// second attempt for a failed run (none when the device refused the run as read-only: it refuses
// every sector), synced and closed. Returns 1 only when every sector was written and the sync and
// close succeeded; on 0 after a write, errno holds the cause of the first failure. Refuses (0) the
// device the source read in force on this thread (CurrentSourceRead()) is read through.
int WriteSectors(std::string_view devicePath, int64_t startSector, uint32_t count,
                 std::span<const std::byte> data);

// The target disk of a disk-to-disk image, held open for the whole run: opened once for exclusive
// writing (the kernel refuses a mounted or held disk, and a name that no longer names the disk
// chosen is refused before the open and checked again after it), so that every block of the run
// goes to the disk that was checked, without the open, sync and close of WriteSectors per block.
// Refuses (nothing opened) the device the source read in force on this thread is read through,
// as WriteSectors does. Writes are not synced one by one: Sync says whether everything written
// since the last Sync reached the disk.
class TargetDiskWriter {
 public:
  // Nothing when the target is refused or cannot be opened, with why in *error when error is
  // given (Changed for a name refused or no longer naming the disk chosen; nothing is said here).
  static std::unique_ptr<TargetDiskWriter> Open(std::string_view devicePath,
                                                DeviceOpenError* error = nullptr);
  ~TargetDiskWriter();
  TargetDiskWriter(const TargetDiskWriter&) = delete;
  TargetDiskWriter& operator=(const TargetDiskWriter&) = delete;

  // Writes count sectors of the source's sector size from data at startSector in one call. A
  // write that fails is gone over in runs of 40 sectors and a run that fails sector by sector, as
  // WriteSectors writes (not for a disk that refuses writes as read-only). Returns 1 when every
  // sector was written (not yet synced); 0 otherwise, with the errno of the first failure.
  int Write(int64_t startSector, uint32_t count, std::span<const std::byte> data);

  // Asks the system to start writing out the count sectors at startSector without waiting for
  // them: the caller asks once for what several writes put down, so that the disk is kept busy
  // while the next ones are read. Only a hint: Sync and WaitWritten still say what got there.
  void StartWriteBack(int64_t startSector, int64_t count);

  // Flushes what was written since the last Sync to the disk; false (errno set) when that failed,
  // and then some of it may not be on the disk.
  bool Sync();

  // Waits until the disk has taken the count sectors written at startSector (they may still be
  // in its own cache, which only Sync empties): Failed with errno when a write-back failed, which
  // may have been of sectors written elsewhere; Unsupported where the disk cannot wait for a
  // range, and then only Sync tells.
  WriteBackWait WaitWritten(int64_t startSector, int64_t count);

  // Closes the disk; false (errno set) when the close reported an error. Idempotent.
  bool Close();

 private:
  TargetDiskWriter(std::unique_ptr<RawDevice> device, uint64_t bps);
  std::unique_ptr<RawDevice> m_Device;
  uint64_t m_Bps;
};

// Moves the position of stream (method SEEK_SET, SEEK_CUR or SEEK_END) and returns the new
// position, or -1 on failure.
int64_t SeekFile64(std::FILE* stream, int64_t distance, int method);

// The size in bytes of the device devicePath names, through the same handle the reads use (and
// so the same refusal of a disk that is not the one chosen); nothing when it cannot be opened or
// tell its size.
std::optional<uint64_t> DeviceSizeBytes(std::string_view devicePath);

// Forgets the cached device handle (closing it) and the names refused, and lets the next refusal
// of a changed disk be said again. For a new choice, for tests and for the end of the program.
void ResetDeviceHandleCache();

// Refuses devicePath from now on as a read or write found to name another disk than the one
// chosen would (closing a handle kept open for it), saying so unless that was said already.
void RefuseChangedDisk(std::string_view devicePath);

// True once a read or write was refused since the last reset because its name no longer names
// the disk the user chose. That name is not opened again (its reads give zeros, its writes fail),
// and a worker ends at once as failed (engine/worker/ScanJob.h).
bool ChosenDiskRefused();
