// Devices held in memory, for tests and fuzz targets: a plain memory disk, a wrapper that fails
// chosen sectors (always, or only the first N times they are read), since real media errors
// cannot be made on demand, and one whose reads wait as reads of storage that stopped answering
// do.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/RawDevice.h"

// Bytes shared between the test and every device opened over them, so a test can look at what
// a write left behind after the handle is gone.
struct MemoryDisk {
  std::mutex mutex;
  std::vector<std::byte> bytes;
  uint32_t sectorSize = 0;  // what LogicalSectorSize reports (0 = like a plain file)
  bool readOnly = false;    // writes fail, with EPERM as the kernel's read-only devices do
};

class MemoryDevice : public RawDevice {
 public:
  explicit MemoryDevice(std::shared_ptr<MemoryDisk> disk) : m_Disk(std::move(disk)) {}
  int64_t ReadAt(uint64_t offset, std::span<std::byte> buffer) override;
  int64_t WriteAt(uint64_t offset, std::span<const std::byte> data) override;
  std::optional<uint64_t> SizeBytes() override;
  uint32_t LogicalSectorSize() override;
  bool Sync() override { return true; }
  bool Close() override { return true; }

 private:
  std::shared_ptr<MemoryDisk> m_Disk;
};

// Failure plan and a log of the calls, shared by every device opened over it.
struct FaultPlan {
  std::mutex mutex;
  uint32_t sectorSize = 512;
  std::set<uint64_t> badSectors;           // every read or write touching these fails
  std::map<uint64_t, int> failFirstTimes;  // sector -> failures left before it reads well
  struct Call {
    bool write;
    uint64_t offset;
    uint64_t length;
    bool failed;
  };
  std::vector<Call> calls;
  int opens = 0;
  int closes = 0;
  bool failSync = false;
  // The next this many syncs fail, and the writes made since the sync before are lost, as when a
  // disk could not write back its cache: they read back as 0xEE.
  int failSyncsLosingWrites = 0;
  // Whether the devices can wait for the write-back of a range, as a block device can. A wait
  // takes only the writes inside its range, and fails losing writes as a sync does
  // (failSyncsLosingWrites); failSync fails the syncs alone, as a disk that cannot empty its
  // cache.
  bool waitsForRanges = false;
};

// A failed read or write sets errno to EIO, as a media error does.
class FaultyDevice final : public RawDevice {
 public:
  FaultyDevice(std::unique_ptr<RawDevice> inner, std::shared_ptr<FaultPlan> plan);
  ~FaultyDevice() override;
  int64_t ReadAt(uint64_t offset, std::span<std::byte> buffer) override;
  int64_t WriteAt(uint64_t offset, std::span<const std::byte> data) override;
  std::optional<uint64_t> SizeBytes() override { return m_Inner->SizeBytes(); }
  uint32_t LogicalSectorSize() override { return m_Inner->LogicalSectorSize(); }
  bool Sync() override;
  WriteBackWait WaitWriteBack(uint64_t offset, uint64_t length) override;
  bool Close() override;

 private:
  bool Fails(uint64_t offset, uint64_t length);  // with the plan locked
  std::unique_ptr<RawDevice> m_Inner;
  std::vector<std::pair<uint64_t, uint64_t>> m_Unsynced;  // offset and length of each write
  std::shared_ptr<FaultPlan> m_Plan;
  bool m_Closed = false;
};

// Whether the reads of the devices opened over it wait, shared with the test, which lets them go
// (Release) before it ends: a thread caught in such a read is never joined by the program.
struct Stall {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int reads = 0;  // reads begun
  void Release();
};

class StalledDevice final : public RawDevice {
 public:
  StalledDevice(std::unique_ptr<RawDevice> inner, std::shared_ptr<Stall> stall)
      : m_Inner(std::move(inner)), m_Stall(std::move(stall)) {}
  int64_t ReadAt(uint64_t offset, std::span<std::byte> buffer) override;
  int64_t WriteAt(uint64_t offset, std::span<const std::byte> data) override {
    return m_Inner->WriteAt(offset, data);
  }
  std::optional<uint64_t> SizeBytes() override { return m_Inner->SizeBytes(); }
  uint32_t LogicalSectorSize() override { return m_Inner->LogicalSectorSize(); }
  bool Sync() override { return m_Inner->Sync(); }
  bool Close() override { return m_Inner->Close(); }

 private:
  std::unique_ptr<RawDevice> m_Inner;
  std::shared_ptr<Stall> m_Stall;
};
