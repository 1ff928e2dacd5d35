/*
 * Traces where the bytes of the source and of each write target are stored, then compares the two
 * traces to say whether writing would land on the source. ListDevice and ImageStorage build a
 * SourceStorage once, when the source is chosen. JudgeTargetFolder and JudgeTargetDisk trace the
 * target fresh and hand both traces to Judge. Judge checks for overlaps first and reports unknowns
 * only after that, so any proven overlap wins over a partly unknown trace.
 */
#include "storage/SourceStorage.h"

#include <algorithm>
#include <filesystem>

#include "platform/DeviceNamespace.h"
#include "storage/DiskImageFolder.h"

namespace {

// The storage behind a device name: the file or node it resolves to, followed down; a device a
// test serves from memory is a store of its own.
StorageTrace TraceOfDevice(std::string_view deviceName, TraceFor purpose, std::string* node) {
  const std::optional<std::string> path = ResolveDevicePath(deviceName);
  StorageTrace trace;
  if (!path) {
    trace.unknown = std::string(deviceName) + ": it names no device";
  } else if (!path->starts_with('/')) {
    trace.bytes.push_back({"served:" + *path, 0, kToTheEnd, *path});
  } else {
    // Only real filesystem paths are recorded as the node; a device served from memory leaves node
    // untouched.
    if (node) *node = *path;
    trace = TracePath(*path, purpose);
  }
  return trace;
}

void Append(std::vector<BackingRange>& to, const std::vector<BackingRange>& from) {
  // This keeps the first occurrence of each range in order and skips exact duplicates, so pieces
  // stored on the same disk add its ranges once.
  for (const BackingRange& range : from)
    if (std::find(to.begin(), to.end(), range) == to.end()) to.push_back(range);
}

TargetJudgement Judge(const StorageTrace& target, const SourceStorage& source, bool raw) {
  const StorageTrace& s = source.trace;
  // The target's own bytes are checked first, then its free space, because a folder target writes
  // into free space where the source's deleted files may lie.
  if (const BackingRange* at = FirstOverlap(target.bytes, s.bytes))
    return {TargetPlace::OnSource, "Its storage is the source's: " + at->via + "."};
  if (const BackingRange* at = FirstOverlap(target.space, s.bytes))
    return {TargetPlace::OnSource,
            "Writing there takes free space of the source, where its deleted files lie: " +
                at->via + "."};
  // Only a raw, whole-device write destroys the files on the target, so only then does holding the
  // source's image file count as being on the source.
  if (raw) {
    if (const BackingRange* at = FirstOverlap(target.bytes, s.space))
      return {TargetPlace::OnSource, "It holds the file the source is read from: " + at->via + "."};
  }
  const auto unknown = [](const std::string& why) {
    return TargetJudgement{TargetPlace::Unknown, "Where it is stored cannot be told: " + why + "."};
  };
  // The target's reasons are reported before the source's, and the first non-empty reason in this
  // order is the one shown.
  if (!target.unknown.empty()) return unknown(target.unknown);
  if (!target.spaceUnknown.empty()) return unknown(target.spaceUnknown);
  if (target.bytes.empty()) return unknown("nothing was found behind it");
  const auto sourceUnknown = [](const std::string& why) {
    return TargetJudgement{TargetPlace::Unknown,
                           "Where the source is stored cannot be told: " + why + "."};
  };
  if (!s.unknown.empty()) return sourceUnknown(s.unknown);
  if (s.bytes.empty()) return sourceUnknown("nothing was found behind it");
  // The source's unknown space matters only for raw writes, matching the one check that reads
  // s.space.
  if (raw && !s.spaceUnknown.empty()) return sourceUnknown(s.spaceUnknown);
  return {TargetPlace::Apart, std::string()};
}

}  // namespace

ListedDevice ListDevice(std::string_view deviceName) {
  ListedDevice listed;
  listed.identity = IdentifyDevice(deviceName);
  listed.storage.trace = TraceOfDevice(deviceName, TraceFor::Reading, &listed.storage.node);
  return listed;
}

SourceStorage ImageStorage(const std::string& folder) {
  SourceStorage storage;
  storage.node = ImagePieceInFolder(ImageFolderPath(folder), 0);
  // As many pieces as the source page counts at most.
  for (int piece = 0; piece < (1 << 16); ++piece) {
    const std::string path = ImagePieceInFolder(ImageFolderPath(folder), piece);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) break;
    const StorageTrace trace = TracePath(path, TraceFor::Reading);
    Append(storage.trace.bytes, trace.bytes);
    Append(storage.trace.space, trace.space);
    // Only the first unknown reason from any piece is kept, while the ranges of all pieces are
    // still merged.
    if (storage.trace.unknown.empty()) storage.trace.unknown = trace.unknown;
    if (storage.trace.spaceUnknown.empty()) storage.trace.spaceUnknown = trace.spaceUnknown;
  }
  return storage;
}

TargetJudgement JudgeTargetFolder(const std::string& folder, const SourceStorage& source) {
  // A folder write is never raw, so the source's image file living on the same file system does
  // not by itself put it on the source.
  return Judge(TraceFolder(folder), source, false);
}

TargetJudgement JudgeTargetDisk(std::string_view deviceName, const SourceStorage& source) {
  return Judge(TraceOfDevice(deviceName, TraceFor::Writing, nullptr), source, true);
}

bool TargetDiskReadOnly(std::string_view deviceName) {
  const std::optional<std::string> path = ResolveDevicePath(deviceName);
  // A device served from memory, or a name that resolves to no device, is never reported
  // read-only.
  return path && path->starts_with('/') && BlockDeviceReadOnly(*path);
}
