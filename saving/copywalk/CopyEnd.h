// Whether the copy must end before its walk is through, and why: the one question the copy walk
// asks, fed by the three things that end a copy. Every cause ends the copy alike and its end texts
// (saving/copywalk/SaveData.h) say only that it stopped; the cause tells a file that the refused
// disk left unread, which is not saved at all, from one cut short.
#pragma once

class ScanControl;

enum class CopyEnd {
  None,         // the copy goes on
  DiskRefused,  // the chosen disk's name now names another disk (storage/SectorIo.h)
  Aborted,      // the copy-error question was answered Abort (prompts/CopyGlobals.h)
  Cancelled,    // the page went away (ScanControl::Cancel)
  Stopped,      // the copy page's Stop (ScanControl::RequestStop)
};

// The first cause in force, in the order above; control may be null (no worker's control).
CopyEnd CopyEndCause(const ScanControl* control);
