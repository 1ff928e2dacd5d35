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

namespace {

// Whether a write may go to devicePath for the source read in force: a valid sector size, a
// sector range that can be addressed, and never the device the source (the one the calling worker
// started with, else the one chosen now) is read through. Gives the sector size, 0 when refused.
uint64_t WritableSectorBytes(const SourceRead& source, std::string_view devicePath) {
  if (!IsValidSectorSize(source.bytesPerSector)) return 0;
  if (source.kind == SourceKind::Device && devicePath == source.device) return 0;
  return static_cast<uint64_t>(source.bytesPerSector);
}

bool WritableRange(int64_t startSector, uint32_t count, uint64_t bps,
                   std::span<const std::byte> data) {
  return startSector >= 0 && data.size() >= count * bps &&
         static_cast<uint64_t>(startSector) + count <= (uint64_t{1} << 62) / bps;
}

// A device held read-only refuses every sector as it refused the run: trying them one by one
// would only make the failure slow.
bool RefusesEverySector(int cause) {
  return cause == EROFS || cause == EPERM || cause == EACCES;
}

// Writes count sectors at start in runs of 40; a failed run gets a second attempt sector by
// sector, and what still fails is lost. False when any sector was not written, with the errno of
// the first failure in cause (when cause holds none yet).
bool WriteRuns(RawDevice& device, uint64_t bps, uint64_t start, uint32_t count,
               std::span<const std::byte> data, int& cause) {
  bool ok = true;
  const auto failed = [&] {
    ok = false;
    if (cause == 0) cause = errno;
  };
  for (uint32_t done = 0; done < count; done += std::min(kRunSectors, count - done)) {
    const uint32_t run = std::min(kRunSectors, count - done);
    auto runData = data.subspan(done * bps, run * bps);
    errno = 0;
    if (device.WriteAt((start + done) * bps, runData) == static_cast<int64_t>(runData.size()))
      continue;
    if (RefusesEverySector(errno)) {
      failed();
      break;
    }
    for (uint64_t i = 0; i < run; ++i) {
      errno = 0;
      if (device.WriteAt((start + done + i) * bps, runData.subspan(i * bps, bps)) !=
          static_cast<int64_t>(bps))
        failed();
    }
  }
  return ok;
}

// Opens devicePath for exclusive writing, unless it was refused as no longer the disk chosen;
// a refusal found now is noted and said.
std::unique_ptr<RawDevice> OpenWriteTarget(std::string_view devicePath) {
  auto& c = Cache();
  DeviceOpenError error = DeviceOpenError::None;
  std::lock_guard lock(c.mutex);
  if (Refused(c, devicePath)) return nullptr;
  std::unique_ptr<RawDevice> device = OpenDevice(devicePath, DeviceAccess::WriteExclusive, &error);
  if (!device) TellIfChanged(c, devicePath, error);
  return device;
}

}  // namespace

int WriteSectors(std::string_view devicePath, int64_t startSector, uint32_t count,
                 std::span<const std::byte> data) {
  // The target takes the source's sector size, as the image is copied sector for sector.
  const uint64_t bps = WritableSectorBytes(CurrentSourceRead(), devicePath);
  if (bps == 0 || !WritableRange(startSector, count, bps, data)) return 0;
  std::unique_ptr<RawDevice> device = OpenWriteTarget(devicePath);
  if (!device) return 0;
  int cause = 0;  // errno of the first write, sync or close that failed
  bool ok = WriteRuns(*device, bps, static_cast<uint64_t>(startSector), count, data, cause);
  const auto failed = [&] {
    ok = false;
    if (cause == 0) cause = errno;
  };
  errno = 0;
  if (!device->Sync()) failed();
  errno = 0;
  if (!device->Close()) failed();
  // The caller asks the user with the cause.
  errno = cause;
  return ok ? 1 : 0;
}

std::unique_ptr<TargetDiskWriter> TargetDiskWriter::Open(std::string_view devicePath,
                                                         DeviceOpenError* error) {
  if (error) *error = DeviceOpenError::Failed;
  const uint64_t bps = WritableSectorBytes(CurrentSourceRead(), devicePath);
  if (bps == 0) return nullptr;
  std::unique_ptr<RawDevice> device;
  {
    auto& c = Cache();
    std::lock_guard lock(c.mutex);
    if (Refused(c, devicePath)) {
      if (error) *error = DeviceOpenError::Changed;
      return nullptr;
    }
    device = OpenDevice(devicePath, DeviceAccess::WriteExclusive, error);
  }
  if (!device) return nullptr;
  return std::unique_ptr<TargetDiskWriter>(new TargetDiskWriter(std::move(device), bps));
}

TargetDiskWriter::TargetDiskWriter(std::unique_ptr<RawDevice> device, uint64_t bps)
    : m_Device(std::move(device)), m_Bps(bps) {}

TargetDiskWriter::~TargetDiskWriter() {
  Close();
}

int TargetDiskWriter::Write(int64_t startSector, uint32_t count, std::span<const std::byte> data) {
  if (!m_Device || !WritableRange(startSector, count, m_Bps, data)) return 0;
  const uint64_t start = static_cast<uint64_t>(startSector);
  const auto bytes = data.first(count * m_Bps);
  errno = 0;
  if (m_Device->WriteAt(start * m_Bps, bytes) == static_cast<int64_t>(bytes.size())) return 1;
  int cause = errno;
  // Gone over in runs of 40 and sector by sector, as a write of 40 at a time would have been.
  if (!RefusesEverySector(cause)) {
    cause = 0;
    if (WriteRuns(*m_Device, m_Bps, start, count, data, cause)) return 1;
  }
  errno = cause;
  return 0;
}

void TargetDiskWriter::StartWriteBack(int64_t startSector, int64_t count) {
  if (!m_Device || startSector < 0 || count <= 0 ||
      static_cast<uint64_t>(startSector) + static_cast<uint64_t>(count) >
          (uint64_t{1} << 62) / m_Bps)
    return;
  m_Device->StartWriteBack(static_cast<uint64_t>(startSector) * m_Bps,
                           static_cast<uint64_t>(count) * m_Bps);
}

bool TargetDiskWriter::Sync() {
  errno = 0;
  return m_Device && m_Device->Sync();
}

WriteBackWait TargetDiskWriter::WaitWritten(int64_t startSector, int64_t count) {
  errno = 0;
  if (!m_Device || startSector < 0 || count < 0 ||
      static_cast<uint64_t>(startSector) + static_cast<uint64_t>(count) >
          (uint64_t{1} << 62) / m_Bps) {
    if (errno == 0) errno = EINVAL;
    return WriteBackWait::Failed;
  }
  return m_Device->WaitWriteBack(static_cast<uint64_t>(startSector) * m_Bps,
                                 static_cast<uint64_t>(count) * m_Bps);
}

bool TargetDiskWriter::Close() {
  if (!m_Device) return true;
  errno = 0;
  const bool ok = m_Device->Close();
  m_Device.reset();
  return ok;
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
