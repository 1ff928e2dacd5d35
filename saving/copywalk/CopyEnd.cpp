#include "saving/copywalk/CopyEnd.h"

#include "engine/worker/ScanJob.h"
#include "prompts/CopyGlobals.h"
#include "storage/SectorIo.h"

// The checks run in a fixed order: a refused disk outranks Abort, which outranks the page's
// cancel, then its stop.
CopyEnd CopyEndCause(const ScanControl* control) {
  if (ChosenDiskRefused()) return CopyEnd::DiskRefused;
  if (g_CopyAbort.load() == 1) return CopyEnd::Aborted;
  if (control && control->CancelledByPage()) return CopyEnd::Cancelled;
  if (control && control->StopRequested()) return CopyEnd::Stopped;
  return CopyEnd::None;
}
