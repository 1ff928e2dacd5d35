#include "storage/SectorIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/DeviceNamespace.h"
#include "prompts/UserPrompts.h"
#include "storage/BadSectorPolicy.h"
#include "storage/DiskImageFolder.h"
#include "storage/SourceRead.h"
#include "storage/vdisk/VirtualDiskReader.h"

namespace {

constexpr uint32_t kRunSectors = 40;
// A healthy device is read in calls of about this size: a system call per 40-sector run costs a
// scan of a whole volume more time than its own work.
constexpr uint64_t kLargeReadBytes = uint64_t{1} << 21;
constexpr uint64_t kVirtualSectorBytes = 512;

// The read handle of the last device named, kept so that the many small reads of a scan do not
// reopen it. A failed open is not kept: the next call tries again.
struct DeviceHandleCache {
  std::mutex mutex;
  std::string path;
  std::shared_ptr<RawDevice> device;
  std::optional<uint64_t> sizeBytes;  // taken at open: asking the kernel on every read costs
  // Names refused because they no longer name the chosen disk: never opened again until the
  // next choice, so a scan that reads on does not open the newcomer once per sector.
  std::set<std::string, std::less<>> refused;
};

struct CachedDevice {
  std::shared_ptr<RawDevice> device;
  std::optional<uint64_t> sizeBytes;
};

DeviceHandleCache& Cache() {
  static DeviceHandleCache cache;
  return cache;
}

// A scan reads thousands of runs: the user hears once that the chosen disk is gone.
std::atomic<bool> g_ChangeTold{false};
// Some name was refused since the last reset; read at every checkpoint of a worker, so kept apart
// from the cache's lock.
std::atomic<bool> g_AnyRefused{false};

// Notes a refusal of path (with the cache locked) and says it the first time.
void TellIfChanged(DeviceHandleCache& c, std::string_view path, DeviceOpenError error) {
  if (error != DeviceOpenError::Changed) return;
  c.refused.emplace(path);
  g_AnyRefused.store(true, std::memory_order_release);
  if (!g_ChangeTold.exchange(true)) Prompts().ViewMsgBox(kChosenDiskChangedText);
}

bool Refused(DeviceHandleCache& c, std::string_view path) {
  return c.refused.find(path) != c.refused.end();
}

// The cached device for path, opening it (and closing a device of another name) when needed.
// Returned as a shared handle so that a read in progress survives another thread switching
// devices, and so that the lock is not held while the user answers a question.
CachedDevice DeviceFor(std::string_view path) {
  auto& c = Cache();
  std::lock_guard lock(c.mutex);
  if (c.device && c.path == path) return {c.device, c.sizeBytes};
  if (Refused(c, path)) return {};
  c.device.reset();
  c.path.assign(path);
  DeviceOpenError error = DeviceOpenError::None;
  std::unique_ptr<RawDevice> opened = OpenDevice(path, DeviceAccess::Read, &error);
  if (!opened) {
    c.path.clear();
    TellIfChanged(c, path, error);
    return {};
  }
  c.sizeBytes = opened->SizeBytes();
  c.device = std::move(opened);
  return {c.device, c.sizeBytes};
}

// Sectors of one large read of a healthy device: a whole number of 40-sector runs, so that a
// large read that fails is gone over in the very runs a read of 40 sectors at a time makes.
uint32_t LargeReadSectors(uint64_t bps) {
  return static_cast<uint32_t>(std::max<uint64_t>(1, kLargeReadBytes / (kRunSectors * bps))) *
         kRunSectors;
}

// count sectors at first in runs of at most 40 sectors, the bad-sector policy per run: the path
// of a device that failed a large read, and of every read of 40 sectors or fewer.
bool ReadRuns(RawDevice& device, uint64_t bps, uint64_t deviceSectors, uint64_t first,
              uint32_t count, std::span<std::byte> bytes) {
  bool ok = true;
  for (uint32_t done = 0; done < count; done += std::min(kRunSectors, count - done)) {
    const uint32_t run = std::min(kRunSectors, count - done);
    auto runBytes = bytes.subspan(done * bps, run * bps);
    const uint64_t at = first + done;
    const uint64_t present = at >= deviceSectors ? 0 : std::min<uint64_t>(run, deviceSectors - at);
    if (present < run) {
      ZeroFillSectors(runBytes.subspan(present * bps), run - present);
      ok = false;
      if (present == 0) continue;
    }
    auto readable = runBytes.first(present * bps);
    if (device.ReadAt(at * bps, readable) == static_cast<int64_t>(readable.size())) continue;

    ok = false;
    // Retry and skip alike read the run again sector by sector: zeroing the whole run on a skip
    // would cost a file 40 sectors for one bad one. The answer still counts (the "all" answers
    // stop the question).
    BadSectorChoiceAfterFailure();
    for (uint64_t i = 0; i < present; ++i) {
      auto one = readable.subspan(i * bps, bps);
      if (device.ReadAt((at + i) * bps, one) != static_cast<int64_t>(bps)) ZeroFillSectors(one, 1);
    }
  }
  return ok;
}

// One read of count sectors that all lie on the device; false when it failed or came back short.
bool ReadWhole(RawDevice& device, uint64_t bps, uint64_t deviceSectors, uint64_t first,
               uint32_t count, std::span<std::byte> bytes) {
  if (first >= deviceSectors || count > deviceSectors - first) return false;
  return device.ReadAt(first * bps, bytes) == static_cast<int64_t>(bytes.size());
}

// The device branch: large reads while the device reads well; a large read that fails or comes
// back short is gone over in runs of 40 sectors with the bad-sector policy, so a failing disk
// asks the same questions and zero-fills the same sectors as when it is read 40 at a time.
int ReadDeviceSectors(std::string_view path, uint64_t bps, int64_t startSector, uint32_t count,
                      std::span<std::byte> buffer) {
  auto [device, size] = DeviceFor(path);
  if (!device) {
    ZeroFillSectors(buffer, count);
    return 0;
  }
  // Sectors the device really has; reads past them are zeroed without a question.
  const uint64_t deviceSectors = size ? *size / bps : UINT64_MAX;
  const uint64_t start = static_cast<uint64_t>(startSector);
  const uint32_t large = LargeReadSectors(bps);

  bool ok = true;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(large, count - done);
    auto part = buffer.subspan(done * bps, n * bps);
    const uint64_t first = start + done;
    if (n <= kRunSectors || !ReadWhole(*device, bps, deviceSectors, first, n, part))
      ok = ReadRuns(*device, bps, deviceSectors, first, n, part) && ok;
    done += n;
  }
  return ok ? 1 : 0;
}

// The virtual-disk branch: 512-byte sectors through the reader of the source's format.
int ReadVirtualDiskSectors(VirtualDiskFormat format, int64_t startSector, uint32_t count,
                           std::span<std::byte> buffer) {
  VirtualDiskReader* reader = VirtualDiskReaderFor(format);
  if (!reader) {
    ZeroFillSectors(buffer, count);
    return 0;
  }
  const uint64_t start = static_cast<uint64_t>(startSector);
  const VirtualDiskAddressing addressing = AddressingOf(format);
  if (addressing == VirtualDiskAddressing::SectorWholeRun) {
    if (reader->Read(start, buffer) == 1) return 1;
    // A run that fails is read again sector by sector, so only the sectors that fail are lost.
    for (uint32_t i = 0; i < count; ++i) {
      auto one = buffer.subspan(i * kVirtualSectorBytes, kVirtualSectorBytes);
      if (reader->Read(start + i, one) != 1) ZeroFillSectors(one, 1);
    }
    return 0;
  }
  if (count == 0) return 0;
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    auto one = buffer.subspan(i * kVirtualSectorBytes, kVirtualSectorBytes);
    const uint64_t position = addressing == VirtualDiskAddressing::ByteOffsetPerSector
                                  ? (start + i) * kVirtualSectorBytes
                                  : start + i;
    if (reader->Read(position, one) != 1) {
      ZeroFillSectors(one, 1);
      ok = false;
    }
  }
  return ok ? 1 : 0;
}

// Byte offsets must stay inside 63 bits, and only the start is held against the source's end; a
// start that cannot be addressed lies past any end.
bool WithinSource(const SourceRead& source, int64_t startSector, uint32_t count,
                  uint64_t sectorBytes) {
  return startSector >= 0 &&
         static_cast<uint64_t>(startSector) + count <= (uint64_t{1} << 62) / sectorBytes &&
         !(source.endSector > 0 && startSector > source.endSector);
}

// A device and a disk image read sectors of the source's own size.
uint64_t SourceSectorBytes(const SourceRead& source) {
  return IsValidSectorSize(source.bytesPerSector) ? static_cast<uint64_t>(source.bytesPerSector)
                                                  : 0;
}

// A virtual disk is read in 512-byte sectors whatever the source's sector size holds.
uint64_t VirtualSectorBytes(const SourceRead& /*source*/) {
  return kVirtualSectorBytes;
}

int ReadDevice(const SourceRead& source, std::string_view devicePath, int64_t startSector,
               uint32_t count, std::span<std::byte> buffer) {
  return ReadDeviceSectors(devicePath, SourceSectorBytes(source), startSector, count, buffer);
}

int ReadDeviceQuietly(const SourceRead& source, std::string_view devicePath, int64_t startSector,
                      uint32_t count, std::span<std::byte> buffer) {
  auto [device, size] = DeviceFor(devicePath);
  if (!device) return 0;
  const uint64_t bps = SourceSectorBytes(source);
  const uint64_t deviceSectors = size ? *size / bps : UINT64_MAX;
  return ReadWhole(*device, bps, deviceSectors, static_cast<uint64_t>(startSector), count, buffer)
             ? 1
             : 0;
}

int ReadImage(const SourceRead& source, std::string_view /*devicePath*/, int64_t startSector,
              uint32_t count, std::span<std::byte> buffer) {
  return ReadDiskImageSectors(source, startSector, count, buffer);
}

int ReadImageQuietly(const SourceRead& source, std::string_view /*devicePath*/, int64_t startSector,
                     uint32_t count, std::span<std::byte> buffer) {
  return ReadDiskImageSectorsQuietly(source, startSector, count, buffer);
}

int ReadVirtualDisk(const SourceRead& source, std::string_view /*devicePath*/, int64_t startSector,
                    uint32_t count, std::span<std::byte> buffer) {
  return ReadVirtualDiskSectors(source.virtualDiskType, startSector, count, buffer);
}

constexpr SourceReader kDeviceReader{SourceSectorBytes, ReadDevice, ReadDeviceQuietly};
constexpr SourceReader kDiskImageReader{SourceSectorBytes, ReadImage, ReadImageQuietly};
constexpr SourceReader kVirtualDiskReader{VirtualSectorBytes, ReadVirtualDisk, nullptr};

// Bytes one call of count sectors moves from source; 0 when its sector size is not valid.
uint64_t ReadSizeBytes(const SourceRead& source, uint32_t count) {
  return count * source.reader->sectorBytes(source);
}

}  // namespace

const SourceReader& ReaderFor(SourceKind kind) {
  switch (kind) {
    case SourceKind::DiskImage:
      return kDiskImageReader;
    case SourceKind::VirtualDisk:
      return kVirtualDiskReader;
    case SourceKind::Device:
      break;
  }
  return kDeviceReader;
}

uint64_t ReadSizeBytes(uint32_t count) {
  return ReadSizeBytes(CurrentSourceRead(), count);
}

int ReadSectors(std::string_view devicePath, int64_t startSector, uint32_t count,
                std::span<std::byte> buffer) {
  const SourceRead source = CurrentSourceRead();
  const uint64_t sectorBytes = source.reader->sectorBytes(source);
  if (sectorBytes == 0 || buffer.size() < count * sectorBytes) {
    // A bad sector size or a buffer too small for the run: nothing can be read safely.
    ZeroFillSectors(buffer, count);
    return 0;
  }
  buffer = buffer.first(count * sectorBytes);
  if (!WithinSource(source, startSector, count, sectorBytes)) {
    ZeroFillSectors(buffer, count);
    return 0;
  }
  return source.reader->read(source, devicePath, startSector, count, buffer);
}

int ReadSectorsQuietly(std::string_view devicePath, int64_t startSector, uint32_t count,
                       std::span<std::byte> buffer) {
  const SourceRead source = CurrentSourceRead();
  if (!source.reader->readQuietly || count == 0) return 0;
  const uint64_t bps = source.reader->sectorBytes(source);
  if (bps == 0) return 0;
  if (buffer.size() < count * bps || !WithinSource(source, startSector, count, bps)) return 0;
  buffer = buffer.first(count * bps);
  return source.reader->readQuietly(source, devicePath, startSector, count, buffer);
}

int WriteSectors(std::string_view devicePath, int64_t startSector, uint32_t count,
                 std::span<const std::byte> data) {
  // The target takes the source's sector size, as the image is copied sector for sector.
  const SourceRead source = CurrentSourceRead();
  if (!IsValidSectorSize(source.bytesPerSector) || startSector < 0) return 0;
  const uint64_t bps = static_cast<uint64_t>(source.bytesPerSector);
  if (data.size() < count * bps) return 0;
  if (static_cast<uint64_t>(startSector) + count > (uint64_t{1} << 62) / bps) return 0;
  // The source is never written: refuse the device that the source in force on this thread (the
  // one its worker started with, else the one chosen now) is read through.
  if (source.kind == SourceKind::Device && devicePath == source.device) return 0;

  auto& c = Cache();
  DeviceOpenError error = DeviceOpenError::None;
  std::unique_ptr<RawDevice> device;
  {
    std::lock_guard lock(c.mutex);
    if (Refused(c, devicePath)) return 0;
    device = OpenDevice(devicePath, DeviceAccess::WriteExclusive, &error);
    if (!device) {
      TellIfChanged(c, devicePath, error);
      return 0;
    }
  }
  const uint64_t start = static_cast<uint64_t>(startSector);
  bool ok = true;
  int cause = 0;  // errno of the first write, sync or close that failed
  const auto failed = [&] {
    ok = false;
    if (cause == 0) cause = errno;
  };
  for (uint32_t done = 0; done < count; done += std::min(kRunSectors, count - done)) {
    const uint32_t run = std::min(kRunSectors, count - done);
    auto runData = data.subspan(done * bps, run * bps);
    errno = 0;
    if (device->WriteAt((start + done) * bps, runData) == static_cast<int64_t>(runData.size()))
      continue;
    // A device held read-only refuses every sector as it refused the run: trying them one by one
    // would only make the failure slow.
    if (errno == EROFS || errno == EPERM || errno == EACCES) {
      failed();
      break;
    }
    // A failed run gets a second attempt sector by sector; what still fails is lost.
    for (uint64_t i = 0; i < run; ++i) {
      errno = 0;
      if (device->WriteAt((start + done + i) * bps, runData.subspan(i * bps, bps)) !=
          static_cast<int64_t>(bps))
        failed();
    }
  }
  errno = 0;
  if (!device->Sync()) failed();
  errno = 0;
  if (!device->Close()) failed();
  // The caller asks the user with the cause.
  errno = cause;
  return ok ? 1 : 0;
}

int64_t SeekFile64(std::FILE* stream, int64_t distance, int method) {
  if (!stream || ::fseeko(stream, static_cast<off_t>(distance), method) != 0) return -1;
  return static_cast<int64_t>(::ftello(stream));
}

std::optional<uint64_t> DeviceSizeBytes(std::string_view devicePath) {
  const auto [device, size] = DeviceFor(devicePath);
  if (!device) return std::nullopt;
  return size;
}

void ResetDeviceHandleCache() {
  auto& c = Cache();
  std::lock_guard lock(c.mutex);
  c.device.reset();
  c.path.clear();
  c.refused.clear();
  g_AnyRefused = false;
  g_ChangeTold = false;
}

void RefuseChangedDisk(std::string_view devicePath) {
  auto& c = Cache();
  std::lock_guard lock(c.mutex);
  if (c.path == devicePath) {
    c.device.reset();
    c.path.clear();
    c.sizeBytes.reset();
  }
  TellIfChanged(c, devicePath, DeviceOpenError::Changed);
}

bool ChosenDiskRefused() {
  return g_AnyRefused.load(std::memory_order_acquire);
}
