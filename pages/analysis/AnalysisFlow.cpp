/*
 * Maps how a worker ended to what the analysis page does next and to the page's result. It also
 * picks the worker the page starts: the disk-image worker while imaging, otherwise the scan for
 * the current file system.
 */
#include "pages/analysis/AnalysisFlow.h"

#include "engine/records/ScanState.h"
#include "pages/analysis/AnalysisTexts.h"
#include "saving/imaging/DiskImageWorker.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"

AfterWorker AfterWorkerEnds(ScanEnd end) {
  switch (end) {
    case ScanEnd::Finished:
    case ScanEnd::Stopped:
      return AfterWorker::ShowResults;
    case ScanEnd::PassDone:
    case ScanEnd::ImageDone:
    case ScanEnd::Cancelled:
      return AfterWorker::EndPage;
    case ScanEnd::Discard:
      return AfterWorker::DiscardAndEnd;
    case ScanEnd::Failed:
      // Failed falls through to StayOpen, so the page waits for Back or the close box.
      break;
  }
  return AfterWorker::StayOpen;
}

int ResultAfterResultsPage(ScanEnd end, const AnalysisModes& modes) {
  // A deleted-data scan has none of the three mode flags set, and only its stopped end gives 1.
  const bool deletedMode = !modes.formatted && !modes.partition && !modes.createImage;
  return end == ScanEnd::Stopped && deletedMode ? 1 : 2;
}

std::string_view FailedWorkerText() {
  return ChosenDiskRefused() ? kAnalysisDiskChangedText : std::string_view();
}

namespace {

// The disk-image worker as the page runs it: what it could not do goes to the detail line.
ScanEnd RunDiskImage(ScanJob& job) {
  const DiskImageResult result = DiskImageThread(job);
  const std::string note = DiskImageRunNote(result);
  if (!note.empty()) job.observer.OnDetailText(note);
  return result.end;
}

}  // namespace

ScanThreadFn SelectAnalysisWorker(const AnalysisModes& modes) {
  if (modes.createImage) return RunDiskImage;
  return SelectScanThread(g_FileSystemName);
}

void PrepareScanState() {
  // While a log is loaded, the file system already in the scan state is kept.
  if (g_LogLoaded.load() == 0) g_ScanState.fileSystem = g_FileSystemName;
}
