// Why a file the copy wrote is not whole, in the words its end text groups such files under. A
// file is written whole, with its source's time, only when its record was read whole, every sector
// it needs was read, every cluster it reads is its own by the evidence of the volume
// (engine/scans/ScanEvidence.h), and the layout it was read through is one the volume confirms;
// otherwise it ends before the first cluster that fails, keeps no source time, and is named under
// one of these.
#pragma once

#include <string_view>

#include "storage/ClusterMap.h"

enum class CutReason {
  Stopped,       // anything else: Skip, a stop, a full target, data that ran out: "Cut short or not
                 // saved"
  ZeroFilled,    // written to its size with zeros for sectors that could not be read
  Overwritten,   // a cluster the volume now gives to another file or to itself, or one inside
                 // another volume found over it
  Claimed,       // a cluster another found file claims too, and nothing tells whose it is
  Unreadable,    // a sector its record or its compressed data needs could not be read
  Layout,        // read through a layout nothing on the volume confirms
  NotChecked,    // the part of the volume's allocation that would tell could not be read
  RecordDamaged, // its record breaks off before its data
};

// The end text's heading of a group, without its colon.
constexpr std::string_view CutReasonHeading(CutReason why) {
  switch (why) {
    case CutReason::Stopped: return "Cut short or not saved";
    case CutReason::ZeroFilled: return "Saved with zeros where sectors could not be read";
    case CutReason::Overwritten: return "Overwritten by other data";
    case CutReason::Claimed: return "Also claimed by another file found";
    case CutReason::Unreadable: return "Sectors could not be read";
    case CutReason::Layout: return "Layout of the old volume not confirmed";
    case CutReason::NotChecked: return "Not checked: the volume's allocation could not be read";
    case CutReason::RecordDamaged: return "Its record is damaged";
  }
  return "Cut short or not saved";
}

// The groups in the order the end text shows them.
inline constexpr CutReason kCutReasons[] = {
    CutReason::Stopped,    CutReason::Overwritten,   CutReason::Claimed,
    CutReason::NotChecked, CutReason::Layout,        CutReason::Unreadable,
    CutReason::RecordDamaged, CutReason::ZeroFilled,
};

// The reason a sector the map refuses gives a file.
constexpr CutReason CutReasonOf(NotOwn why) {
  switch (why) {
    case NotOwn::Overwritten: return CutReason::Overwritten;
    case NotOwn::Claimed: return CutReason::Claimed;
    case NotOwn::Unknown: return CutReason::NotChecked;
    case NotOwn::None: break;
  }
  return CutReason::Stopped;
}
