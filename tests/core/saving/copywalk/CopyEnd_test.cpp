#include "saving/copywalk/CopyEnd.h"

#include <gtest/gtest.h>

#include "engine/worker/ScanJob.h"
#include "prompts/CopyGlobals.h"
#include "saving/ProgramState.h"
#include "storage/SectorIo.h"
#include "tests/core/TestPrompts.h"

namespace {

// Each thing that ends a copy is heard through the one question, and when several are in force
// the refused disk is named first: a file it left unread counts as not saved whatever else ended
// the copy.
TEST(CopyEnd, TheQuestionNamesWhatEndsTheCopy) {
  struct Case {
    const char* what;
    bool refused, abort, cancel, stop, control;
    CopyEnd cause;
  } cases[] = {
      {"nothing", false, false, false, false, true, CopyEnd::None},
      {"nothing, no control", false, false, false, false, false, CopyEnd::None},
      {"the page's Stop", false, false, false, true, true, CopyEnd::Stopped},
      {"the page going away", false, false, true, false, true, CopyEnd::Cancelled},
      {"an Abort answer", false, true, false, false, true, CopyEnd::Aborted},
      {"an Abort answer, no control", false, true, false, false, false, CopyEnd::Aborted},
      {"a refused disk", true, false, false, false, true, CopyEnd::DiskRefused},
      {"a refused disk, no control", true, false, false, false, false, CopyEnd::DiskRefused},
      {"Stop, then an Abort answer", false, true, false, true, true, CopyEnd::Aborted},
      {"everything", true, true, true, true, true, CopyEnd::DiskRefused},
  };
  test_support::RecordingPrompts prompts;
  test_support::ScopedPrompts installed(prompts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgramState();
    ScanControl control;
    if (c.refused) RefuseChangedDisk("\\\\.\\PhysicalDrive0");
    if (c.abort) g_CopyAbort = 1;
    if (c.cancel) control.Cancel();
    if (c.stop) control.RequestStop();
    EXPECT_EQ(CopyEndCause(c.control ? &control : nullptr), c.cause);
  }
  ResetProgramState();
}

}  // namespace
