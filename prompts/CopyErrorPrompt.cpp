/*
 * Sends the copy-error question to the installed prompt, or to a built-in headless prompt that
 * always answers Abort, then records the answer in the three copy flags. The prompt pointer is
 * stored with release and loaded with acquire, so a worker that loads it sees the prompt as it was
 * before installation. CopyErrorText turns an errno value into the dialog's sentence.
 */
#include "prompts/CopyErrorPrompt.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "prompts/CopyGlobals.h"

namespace {

class HeadlessCopyErrorPrompt final : public CopyErrorPrompt {
 public:
  // Only the causeless question is overridden, so the base AskCopyErrorWithCause forwards here and
  // the cause is ignored.
  CopyErrorAnswer AskCopyError() override { return CopyErrorAnswer::Abort; }
};

HeadlessCopyErrorPrompt& Headless() {
  static HeadlessCopyErrorPrompt headless;
  return headless;
}

std::atomic<CopyErrorPrompt*> g_Installed{nullptr};

}  // namespace

void SetCopyErrorPrompt(CopyErrorPrompt* p) {
  g_Installed.store(p, std::memory_order_release);
}

CopyErrorAnswer AskCopyError(int cause) {
  CopyErrorPrompt* p = g_Installed.load(std::memory_order_acquire);
  const CopyErrorAnswer answer =
      (p ? *p : static_cast<CopyErrorPrompt&>(Headless())).AskCopyErrorWithCause(cause);
  switch (answer) {
    case CopyErrorAnswer::Skip:
      g_CopySkipOnce = 1;
      g_CopySkipAll = 0;
      g_CopyAbort = 0;
      break;
    case CopyErrorAnswer::SkipAll:
      g_CopySkipAll = 1;
      g_CopySkipOnce = 0;
      g_CopyAbort = 0;
      break;
    case CopyErrorAnswer::Abort:
      g_CopyAbort = 1;
      g_CopySkipOnce = 0;
      g_CopySkipAll = 0;
      break;
    // Closed keeps the flags from the previous answer: after SkipAll, g_CopySkipAll stays 1.
    case CopyErrorAnswer::Closed:
      break;
  }
  return answer;
}

std::string CopyErrorText(int cause) {
  constexpr const char* kStart = "Problem encountered while copying file. ";
  constexpr const char* kEnd = " Please take appropriate action.";
  const char* why = nullptr;
  switch (cause) {
    case 0:
    case ENOSPC:
    case EDQUOT:
      return std::string(kStart) + "This may be due to insufficient space in destination." + kEnd;
    case EROFS:
    case EPERM:  // what the kernel answers a write to a block device it holds read-only
      why = "The destination is read-only: nothing can be written to it.";
      break;
    case EACCES:
      why = "The destination does not allow this program to write to it.";
      break;
    case EIO:
      why = "The destination reported an input/output error: its disk may be failing.";
      break;
    case ENODEV:
    case ENXIO:
    case ENOENT:
      why = "The destination is no longer there.";
      break;
    case EFBIG:
      why = "The file is too large for the destination's file system.";
      break;
    default:
      // An unlisted cause gets a colon and the system's text, then "." and kEnd.
      return std::string("Problem encountered while copying file: ") + std::strerror(cause) + "." +
             kEnd;
  }
  return std::string(kStart) + why + kEnd;
}
