// Writes one FAT12/16/32 file of the result lists to a target folder: its clusters from the file
// allocation table when a copy of the table gives a chain of exactly the file's cluster count,
// otherwise the consecutive clusters from the first (right for an unfragmented deleted file),
// cut to the file's size, with its modification time. Either way, when the copy is judged by the
// volume's evidence (engine/scans/ScanEvidence.h), the file ends before the first cluster that is
// not its own (one the present FAT gives to another file, one another found file claims too, one
// whose allocation could not be read, one that holds a folder now and is not the present FAT's
// for this file), and a file read through a layout nothing on the volume
// confirms is not written unless the present FAT holds it: a file in pieces is then cut short and
// named as such, never written whole with another file's bytes.
//
// What it reads from is taken once, when the copy of the file starts: the source this thread reads
// (storage/SourceRead.h) and the volume described from the layout the lists were read with
// (ListsGeometry(), engine/records/ScanState.h) and g_ScanState.fileSystem. The target side
// (creation, writes, counting, progress, the preview's Stop, how the file is left) is
// saving/extract/ExtractSink.h. The copy flags (prompts/CopyGlobals.h) are polled before every
// read: g_CopySkipOnce leaves this file, g_CopyAbort the whole copy; either way the part written
// stays, without the entry's time.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scans/ScanEvidence.h"
#include "engine/worker/ScanJob.h"
#include "saving/extract/CopyObserver.h"
#include "saving/extract/TargetFiles.h"
#include "storage/fat/FatChain.h"
#include "storage/fat/FatVolume.h"

// Which table copy gives the chain: 0 the first, then the second when the first does not give
// the right length; 1 the first only; 2 the second only. The saving settings change it.
extern std::atomic<int32_t> g_FatCopySelector;
void ResetFatCopySelector();

// What a run of file copies keeps between its files (a copy walk holds one and names it in every
// request): the volume's description, whose boot sector is then read once, and the table copies,
// so that the chains of files that lie side by side in the table are read from memory: each
// window of the table is read once per walk. Both are made anew when the source, its range or
// the geometry differ from the last file's.
class FatCopyTables {
 public:
  // The volume on device as DescribeFatVolume gives it, kept when nothing it is made from changed.
  const FatVolume& Volume(const std::string& device, FileSystemKind kind,
                          const VolumeGeometry& geometry);
  // The table at tableStart of volume on device, kept from the last file when it is the same.
  FatTable& Table(const std::string& device, const FatVolume& volume, uint64_t tableStart);

 private:
  struct Described {
    std::string device;
    FileSystemKind kind{};
    VolumeGeometry geometry{};
    uint64_t sectorBytes = 0;
    int64_t endSector = 0;
    std::optional<FatVolume> volume;
  };
  Described m_Described;
  struct Kept {
    std::string device;
    FatVolume volume;
    std::optional<FatTable> table;
  };
  Kept m_Kept[2];  // the first and the second copy
};

struct FatCopyRequest {
  const TargetFolder* folder = nullptr;  // where the file is created
  std::u16string_view targetText;        // the target folder as the copy page shows it
  std::u16string_view name;              // the record's name; made safe for the target
  uint32_t size = 0;
  uint32_t firstCluster = 0;
  uint32_t parentId = 0;  // the folder the record lies in, whose layout the evidence judges
  bool saving = true;     // the copy walk (admission, counting, progress); false for a preview
  bool deleted = false;
  uint16_t dosTime = 0;  // modification time and date as the directory entry holds them
  uint16_t dosDate = 0;
  ScanControl* control = nullptr;  // the worker's pause gate and stop, checked at every read
  ExistingName whenTaken = ExistingName::Rename;  // a target name taken already (the replace rule)
  const NumberedNameRule* numberedNames = nullptr;  // which numbered names it may take; all: none
  FatCopyTables* tables = nullptr;  // the walk's kept tables; none: the chain is read afresh
  // What the volume shows of each cluster; none: nothing is judged (a preview).
  const ScanEvidence* evidence = nullptr;
};

enum class FatCopyResult {
  Written,       // the whole file, with its time
  Short,         // the clusters ran out before the size, or met one that is not the file's own
                 // (the observer is told why): written as far as they go, nothing when none is
  Refused,       // the admission step left it, or its name was taken and the rule said skip
  NotCopied,     // its first cluster does not lie in the data area: nothing written or counted
  CreateFailed,  // the target could not be created (the copy-error question was asked)
  WriteFailed,   // a write, time change or close failed (asked as well)
  Skipped,       // g_CopySkipOnce during the copy: partial file kept
  Aborted,       // g_CopyAbort during the copy: partial file kept
  PreviewStopped,
  ZeroFilled,  // written to its size, but sectors that could not be read are zeros: no time given
};

// Copies one file. Saving: admitted files add 1 to g_CopiedFileCount and g_CopiedBytes grows by
// the bytes that really reached the target (a file whose close or time change failed takes its
// bytes back); a failure asks the copy-error question. A preview counts nothing and asks nothing.
FatCopyResult CopyFatFile(const FatCopyRequest& request, CopyObserver& observer);

// Appends the chain of firstCluster from the table copy at tableStart, stopping once it holds
// more than expectedCount clusters.
void GetFileClusterChain(ClusterList& list, const FatVolume& volume, uint32_t firstCluster,
                         uint64_t tableStart, uint64_t expectedCount);
