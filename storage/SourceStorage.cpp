#include "storage/SourceStorage.h"

#include <filesystem>

#include "platform/DeviceNamespace.h"
#include "storage/DiskImageFolder.h"

namespace {

SourceStorage StorageOfPath(const std::string& path) {
  SourceStorage storage;
  storage.node = path;
  storage.backing = BackingOfPath(path);
  storage.holders = HoldersOfFiles(storage.backing);
  return storage;
}

}  // namespace

ListedDevice ListDevice(std::string_view deviceName) {
  ListedDevice listed;
  listed.identity = IdentifyDevice(deviceName);
  if (const auto node = ResolveDevicePath(deviceName); node && node->starts_with('/'))
    listed.storage = StorageOfPath(*node);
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
    for (const BackingRange& range : BackingOfPath(path)) storage.backing.push_back(range);
  }
  storage.holders = HoldersOfFiles(storage.backing);
  return storage;
}

bool WritesOntoSource(const std::vector<BackingRange>& target, const SourceStorage& source,
                      bool rawDevice) {
  return RangesOverlap(target, source.backing) ||
         (rawDevice && RangesOverlap(target, source.holders));
}
