/*
 * Implements the pause gate, cancel and checkpoint of ScanControl, and builds a progress report
 * from the scan counters. Pause and Resume change m_Paused under the mutex, and Checkpoint waits
 * on the condition until resumed or cancelled.
 */
#include "engine/worker/ScanJob.h"

#include "engine/records/ScanState.h"

void ScanControl::Pause() {
  std::lock_guard lock(m_Mutex);
  m_Paused = true;
}

void ScanControl::Resume() {
  {
    std::lock_guard lock(m_Mutex);
    m_Paused = false;
  }
  // The notify comes after the lock is released, so a woken waiter can take it at once.
  m_Resumed.notify_all();
}

void ScanControl::Cancel() {
  m_Cancel.store(true, std::memory_order_release);
  m_PromptToken->Cancel();
  // Clearing the pause wakes a worker blocked in Checkpoint, which then returns false.
  Resume();
}

bool ScanControl::Paused() const {
  std::lock_guard lock(m_Mutex);
  return m_Paused;
}

bool ScanControl::Checkpoint() {
  // Scans call this for every record: while nobody paused, no lock is taken.
  if (!m_Paused.load(std::memory_order_acquire)) return !Cancelled();
  std::unique_lock lock(m_Mutex);
  m_Resumed.wait(lock, [this] { return !m_Paused || m_Cancel.load(std::memory_order_acquire); });
  return !Cancelled();
}

ScanProgress CountsProgress(ScanCounts counts, uint64_t sector, std::u16string_view name) {
  ScanProgress p;
  const bool found = counts == ScanCounts::FoundAtSector;
  p.folders = (found ? g_ScanState.foundDirCount : g_ScanState.folderCount)
                  .load(std::memory_order_relaxed);
  p.files = (found ? g_ScanState.foundFileCount : g_ScanState.fileCount)
                .load(std::memory_order_relaxed);
  // Only Lists shows the total size; both sector modes show the sector passed in.
  p.sizeOrSector =
      counts == ScanCounts::Lists ? g_ScanState.totalSize.load(std::memory_order_relaxed) : sector;
  p.mode = counts == ScanCounts::Lists ? 'n' : 'e';
  p.name.assign(name);
  return p;
}
