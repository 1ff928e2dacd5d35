/*
 * Holds the atomic counters and once-per-copy notice flags that the file extractions write on the
 * worker while the UI thread reads them.
 */
#include "saving/extract/CopyCounters.h"

std::atomic<uint64_t> g_CopiedBytes{0};
std::atomic<uint32_t> g_CopiedFileCount{0};
std::atomic<uint32_t> g_CopyUnsupportedFileCount{0};
std::atomic<bool> g_CopyNoLayoutNoticed{false};
std::atomic<bool> g_CopyEncryptedNoticed{false};
std::atomic<bool> g_CopyClusterSizeNoticed{false};

// Clearing the notice flags lets the next copy give each notice once again.
void ResetCopyCounters() {
  g_CopiedBytes = 0;
  g_CopiedFileCount = 0;
  g_CopyUnsupportedFileCount = 0;
  g_CopyNoLayoutNoticed = false;
  g_CopyEncryptedNoticed = false;
  g_CopyClusterSizeNoticed = false;
}
