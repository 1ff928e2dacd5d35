/*
 * Test devices that keep their data in memory. MemoryDevice copies bytes to and from a shared
 * MemoryDisk under the disk's mutex. FaultyDevice wraps another device and checks a shared
 * FaultPlan before passing each call on. It logs every read and write in the plan and remembers
 * its own successful writes until a sync or range wait takes them. StalledDevice holds each read
 * until the test releases the shared Stall.
 */
#include "platform/FakeDevices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

int64_t MemoryDevice::ReadAt(uint64_t offset, std::span<std::byte> buffer) {
  std::lock_guard lock(m_Disk->mutex);
  const uint64_t size = m_Disk->bytes.size();
  // A read at or past the end returns 0, as at end of file; with size 1000, offset 900 and a
  // 512-byte buffer, 100 bytes are copied.
  if (offset >= size) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - offset));
  if (n) std::memcpy(buffer.data(), m_Disk->bytes.data() + offset, n);
  return static_cast<int64_t>(n);
}

int64_t MemoryDevice::WriteAt(uint64_t offset, std::span<const std::byte> data) {
  std::lock_guard lock(m_Disk->mutex);
  // As the kernel answers a write to a block device it holds read-only.
  if (m_Disk->readOnly) {
    errno = EPERM;
    return -1;
  }
  const uint64_t size = m_Disk->bytes.size();
  // A memory disk has a fixed size like a real one: writing past its end fails.
  if (offset > size || data.size() > size - offset) {
    errno = ENOSPC;
    return -1;
  }
  if (!data.empty()) std::memcpy(m_Disk->bytes.data() + offset, data.data(), data.size());
  return static_cast<int64_t>(data.size());
}

std::optional<uint64_t> MemoryDevice::SizeBytes() {
  std::lock_guard lock(m_Disk->mutex);
  return m_Disk->bytes.size();
}

uint32_t MemoryDevice::LogicalSectorSize() {
  std::lock_guard lock(m_Disk->mutex);
  return m_Disk->sectorSize;
}

FaultyDevice::FaultyDevice(std::unique_ptr<RawDevice> inner, std::shared_ptr<FaultPlan> plan)
    : m_Inner(std::move(inner)), m_Plan(std::move(plan)) {
  std::lock_guard lock(m_Plan->mutex);
  ++m_Plan->opens;
}

FaultyDevice::~FaultyDevice() {
  Close();
}

bool FaultyDevice::Fails(uint64_t offset, uint64_t length) {
  // A zero sector size in the plan falls back to 512.
  const uint64_t ss = m_Plan->sectorSize ? m_Plan->sectorSize : 512;
  if (length == 0) return false;
  // Example with 512-byte sectors: offset 1000 and length 100 end at byte 1099, so sectors 1 to 2.
  const uint64_t first = offset / ss, last = (offset + length - 1) / ss;
  bool fail = false;
  auto bad = m_Plan->badSectors.lower_bound(first);
  if (bad != m_Plan->badSectors.end() && *bad <= last) fail = true;
  // Every counted sector in the range spends one failure, even when a bad sector already fails the
  // call.
  for (auto it = m_Plan->failFirstTimes.lower_bound(first);
       it != m_Plan->failFirstTimes.end() && it->first <= last; ++it) {
    if (it->second > 0) {
      --it->second;
      fail = true;
    }
  }
  return fail;
}

int64_t FaultyDevice::ReadAt(uint64_t offset, std::span<std::byte> buffer) {
  {
    std::lock_guard lock(m_Plan->mutex);
    // The call is logged whether or not it fails.
    const bool fail = Fails(offset, buffer.size());
    m_Plan->calls.push_back({false, offset, buffer.size(), fail});
    if (fail) {
      // A failed read leaves garbage behind, as a real driver may: callers must not use it.
      std::fill(buffer.begin(), buffer.end(), std::byte{0xEE});
      errno = EIO;
      return -1;
    }
  }
  // The plan's lock is released first, so a read that waits in the inner device does not hold it.
  return m_Inner->ReadAt(offset, buffer);
}

int64_t FaultyDevice::WriteAt(uint64_t offset, std::span<const std::byte> data) {
  {
    std::lock_guard lock(m_Plan->mutex);
    const bool fail = Fails(offset, data.size());
    m_Plan->calls.push_back({true, offset, data.size(), fail});
    if (fail) {
      errno = EIO;  // as a sector that cannot be written fails
      return -1;
    }
  }
  const int64_t written = m_Inner->WriteAt(offset, data);
  // Only writes the inner device accepted are remembered, with the length it reported.
  if (written > 0) m_Unsynced.emplace_back(offset, static_cast<uint64_t>(written));
  return written;
}

bool FaultyDevice::Sync() {
  bool loses = false;
  {
    std::lock_guard lock(m_Plan->mutex);
    // This returns before the unsynced writes are touched, so a later sync can still take or lose
    // them.
    if (m_Plan->failSync) {
      errno = EIO;
      return false;
    }
    if (m_Plan->failSyncsLosingWrites > 0) {
      --m_Plan->failSyncsLosingWrites;
      loses = true;
    }
  }
  if (loses) {
    for (const auto& [offset, length] : m_Unsynced)
      m_Inner->WriteAt(offset, std::vector<std::byte>(length, std::byte{0xEE}));
    m_Unsynced.clear();
    errno = EIO;
    return false;
  }
  m_Unsynced.clear();
  return m_Inner->Sync();
}

WriteBackWait FaultyDevice::WaitWriteBack(uint64_t offset, uint64_t length) {
  bool loses = false;
  {
    std::lock_guard lock(m_Plan->mutex);
    // failSync does not apply to range waits.
    if (!m_Plan->waitsForRanges) return WriteBackWait::Unsupported;
    if (m_Plan->failSyncsLosingWrites > 0) {
      --m_Plan->failSyncsLosingWrites;
      loses = true;
    }
  }
  if (loses) {
    // The device keeps one error for all its writes: every write not yet taken is lost.
    for (const auto& [at, bytes] : m_Unsynced)
      m_Inner->WriteAt(at, std::vector<std::byte>(bytes, std::byte{0xEE}));
    m_Unsynced.clear();
    errno = EIO;
    return WriteBackWait::Failed;
  }
  // Only writes lying wholly inside the range are taken; a write at 4000 of 200 bytes stays when
  // waiting for 0 to 4096.
  std::erase_if(m_Unsynced, [&](const auto& write) {
    return write.first >= offset && write.first + write.second <= offset + length;
  });
  return WriteBackWait::Done;
}

bool FaultyDevice::Close() {
  // The destructor also calls Close, so closes counts each device once.
  if (m_Closed) return true;
  m_Closed = true;
  {
    std::lock_guard lock(m_Plan->mutex);
    ++m_Plan->closes;
  }
  return m_Inner->Close();
}

void Stall::Release() {
  std::lock_guard lock(mutex);
  released = true;
  changed.notify_all();
}

int64_t StalledDevice::ReadAt(uint64_t offset, std::span<std::byte> buffer) {
  {
    std::unique_lock lock(m_Stall->mutex);
    ++m_Stall->reads;
    m_Stall->changed.notify_all();
    // The read is counted and announced before waiting, so a test can wait on changed until a read
    // has begun.
    m_Stall->changed.wait(lock, [this] { return m_Stall->released; });
  }
  return m_Inner->ReadAt(offset, buffer);
}
