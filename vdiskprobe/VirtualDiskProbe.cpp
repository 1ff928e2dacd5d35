/*
 * Picks the reader for a virtual-disk file and judges whether that file may become the source.
 * ChooseVirtualDiskPath sets g_VirtualDiskPath, following a .vbox machine file to the disk it
 * names, and ProbeVirtualDisk tries the readers in kProbeOrder, leaving the claiming format in
 * g_VirtualDiskType. CheckVirtualDiskChoice then turns that format and the probe's result into a
 * refusal message, or registers the reader. Every function here uses the one set of reader objects
 * from TheVirtualDiskReaders, so the reader the probe left open is the one that is checked and
 * registered. OpenVirtualDiskSource runs the whole sequence and then sets the source's sector
 * range.
 */
#include "vdiskprobe/VirtualDiskProbe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/vdisk/VboxLocation.h"
#include "storage/vdisk/vhd/VhdParents.h"

namespace {

// Compares the tail of text with suffix after tolower on each character. A text shorter than the
// suffix never matches, so "Disk.VBOX" ends with ".vbox" but ".vbo" does not.
bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The formats the probe tries, in its order.
constexpr std::array kProbeOrder = {VirtualDiskFormat::Qcow,      VirtualDiskFormat::Qed,
                                    VirtualDiskFormat::Parallels, VirtualDiskFormat::Vdi,
                                    VirtualDiskFormat::Vhd,       VirtualDiskFormat::Vhdx};

// The VMDK reader's create types that the program reads.
constexpr std::array<std::string_view, 6> kReadableVmdkTypes = {"twoGbMaxExtentSparse",
                                                                "twoGbMaxExtentFlat",
                                                                "monolithicSparse",
                                                                "monolithicFlat",
                                                                "vmfs",
                                                                "flat"};

// Opens the parents of the VHD the probe left open into the two spare VHD readers and maps the
// outcome to a parent message; an empty string means the chain opened. A value outside the four
// cases falls through to the corrupted-parent message.
std::string CheckVhdChain() {
  VirtualDiskReaders& r = TheVirtualDiskReaders();
  switch (OpenVhdParents(r.vhd, g_VirtualDiskPath, r.vhdParent, r.vhdGrandparent)) {
    case VhdParentResult::Opened:
      return {};
    case VhdParentResult::NotFound:
      return kParentFileNotFound;
    case VhdParentResult::InUse:
      return kParentFileShared;
    case VhdParentResult::Damaged:
      return kParentFileCorrupted;
  }
  return kParentFileCorrupted;
}

// Opens the VMDK reader here, since the probe never tries it, and reads the create type the reader
// reports. A file that opens but reports the type "Damaged", or a type not in kReadableVmdkTypes,
// is refused. A damaged open is refused as needing a parent only when the type equals
// kVmdkNeedsParentType. A missing reader counts as a damaged open.
std::string CheckVmdk() {
  VirtualDiskReader* vmdk = ReaderObjectOf(VirtualDiskFormat::Vmdk);
  std::string type;
  const VirtualDiskOpen opened =
      vmdk ? vmdk->Open(g_VirtualDiskPath, &type) : VirtualDiskOpen::Damaged;
  switch (opened) {
    case VirtualDiskOpen::CannotOpen:
      return kVirtualFileShared;
    case VirtualDiskOpen::Damaged:
      return type == kVmdkNeedsParentType ? kVirtualFileNeedsParent : kSelectValidFile;
    case VirtualDiskOpen::Opened:
      if (type == "Damaged") return kVirtualFileCorrupted;
      if (std::find(kReadableVmdkTypes.begin(), kReadableVmdkTypes.end(), type) ==
          kReadableVmdkTypes.end())
        return kChooseCorrectFile;
      return {};
    case VirtualDiskOpen::NotOfThisFormat:
      break;
  }
  return kVirtualFileCorrupted;
}

}  // namespace

// One object is shared by every function here. As a function-local static it is built on the first
// call and lives until program exit, so a reader opened by the probe is still open for the check.
VirtualDiskReaders& TheVirtualDiskReaders() {
  static VirtualDiskReaders readers;
  return readers;
}

// For Vhd this returns only the disk's own reader; the parent and grandparent readers are reached
// through TheVirtualDiskReaders. The final nullptr covers a format value that none of the cases
// names.
VirtualDiskReader* ReaderObjectOf(VirtualDiskFormat format) {
  VirtualDiskReaders& r = TheVirtualDiskReaders();
  switch (format) {
    case VirtualDiskFormat::Qcow:
      return &r.qcow;
    case VirtualDiskFormat::Qed:
      return &r.qed;
    case VirtualDiskFormat::Vhd:
      return &r.vhd;
    case VirtualDiskFormat::Parallels:
      return &r.parallels;
    case VirtualDiskFormat::Vdi:
      return &r.vdi;
    case VirtualDiskFormat::Vhdx:
      return &r.vhdx;
    case VirtualDiskFormat::Vmdk:
      return &r.vmdk;
  }
  return nullptr;
}

// Each reader that does not claim the file is closed before the next is tried, so at most one
// reader is left open: the one whose format lands in g_VirtualDiskType. When no reader claims the
// file, result keeps the last Open's value (VHDX's), and the OK check still reads it; a CannotOpen
// there gives the shared-file message.
VirtualDiskOpen ProbeVirtualDisk(const std::string& path) {
  VirtualDiskOpen result = VirtualDiskOpen::NotOfThisFormat;
  for (VirtualDiskFormat format : kProbeOrder) {
    VirtualDiskReader* reader = ReaderObjectOf(format);
    if (!reader) continue;
    result = reader->Open(path, nullptr);
    if (result == VirtualDiskOpen::Opened || result == VirtualDiskOpen::Damaged) {
      g_VirtualDiskType = format;
      return result;
    }
    reader->Close();
    // Only QCOW's CannotOpen stops the probe early; the same result from a later reader lets the
    // loop go on.
    if (result == VirtualDiskOpen::CannotOpen && format == VirtualDiskFormat::Qcow) return result;
  }
  // VMDK is only assumed here; its reader is first opened by CheckVmdk.
  g_VirtualDiskType = VirtualDiskFormat::Vmdk;
  return result;
}

VirtualDiskOpen ChooseVirtualDiskPath(const std::string& path) {
  g_VirtualDiskPath = path;
  g_VirtualBoxFilePath.clear();
  // A machine file stands for the disk it names. When no location can be read from it,
  // g_VirtualDiskPath stays the .vbox path itself, and that file is what gets probed.
  if (EndsWithNoCase(path, ".vbox")) {
    g_VirtualBoxFilePath = path;
    if (std::string disk = ReadVboxDiskLocation(path); !disk.empty())
      g_VirtualDiskPath = std::move(disk);
  }
  // An empty path probes nothing.
  if (g_VirtualDiskPath.empty()) return VirtualDiskOpen::NotOfThisFormat;
  return ProbeVirtualDisk(g_VirtualDiskPath);
}

std::string CheckVirtualDiskChoice(VirtualDiskOpen probeResult) {
  // The refusals that need no reader come first: no path at all, or a file a reader could not
  // open.
  if (g_VirtualDiskPath.empty()) return kVirtualPathMissing;
  if (probeResult == VirtualDiskOpen::CannotOpen) return kVirtualFileShared;
  std::string refusal;
  switch (g_VirtualDiskType) {
    case VirtualDiskFormat::Vmdk:
      refusal = CheckVmdk();
      break;
    case VirtualDiskFormat::Vhd:
      refusal = probeResult == VirtualDiskOpen::Damaged ? kVirtualFileCorrupted : CheckVhdChain();
      break;
    case VirtualDiskFormat::Qcow:
    case VirtualDiskFormat::Qed:
      if (probeResult == VirtualDiskOpen::Damaged) {
        // A damaged QCOW or QED is told apart by asking its reader, seen as a ClusteredImage,
        // whether it needs a backing file. An Opened one passes with no further check.
        const auto* image = static_cast<const ClusteredImage*>(ReaderObjectOf(g_VirtualDiskType));
        refusal = image->NeedsBackingFile() ? kVirtualFileNeedsBacking : kVirtualFileCorrupted;
      }
      break;
    // Parallels, VDI and VHDX are refused only when the probe found them damaged.
    default:
      if (probeResult == VirtualDiskOpen::Damaged) refusal = kVirtualFileCorrupted;
      break;
  }
  // Only an accepted file's reader is registered for the sector path.
  if (refusal.empty()) SetVirtualDiskReader(g_VirtualDiskType, ReaderObjectOf(g_VirtualDiskType));
  return refusal;
}

std::string OpenVirtualDiskSource(const std::string& path) {
  VirtualDiskOpen probe = VirtualDiskOpen::NotOfThisFormat;
  // A .vmdk name skips the probe, so probe stays NotOfThisFormat and the VMDK case opens the file
  // inside CheckVirtualDiskChoice.
  if (EndsWithNoCase(path, ".vmdk")) {
    g_VirtualDiskPath = path;
    g_VirtualBoxFilePath.clear();
    g_VirtualDiskType = VirtualDiskFormat::Vmdk;
  } else {
    probe = ChooseVirtualDiskPath(path);
  }
  std::string refusal = CheckVirtualDiskChoice(probe);
  if (!refusal.empty()) return refusal;
  VirtualDiskReader* reader = ReaderObjectOf(g_VirtualDiskType);
  // The size is cut to whole 512-byte sectors: 1,049,000 bytes give 2048 sectors, so endSector is
  // 2048. With no reader the count is 0.
  const uint64_t sectors = reader ? reader->DiskSizeBytes() / 512 : 0;
  ChangeSourceChoice([sectors](SourceChoice& source) {
    source.virtualFile = true;
    source.bytesPerSector = 512;
    source.startSector = 0;
    // One past the disk's last sector, as every source sets it.
    source.endSector = static_cast<int64_t>(sectors);
  });
  return {};
}
