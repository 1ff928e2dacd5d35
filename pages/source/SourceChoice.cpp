/*
 * Applies the source the user chose to the source globals and keeps track of the device name the
 * choice is tied to. ApplySourceChoice copies each field and then calls HoldDevice. HoldDevice
 * drops the expectation registered for the previously held name, registers the new name with its
 * identity, and resets the device handle cache. ForgetSourceDevice releases the held name by
 * passing an empty one. The held name lives in a function-local static, which is the only state
 * shared between calls.
 */
#include "pages/source/SourceChoice.h"

#include "pages/source/SourceNames.h"
#include "platform/DeviceNamespace.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"

namespace {

// The name the last choice holds to its identity.
std::string& HeldDeviceName() {
  // Empty means no device is held. It is set only after ExpectDevice has registered a name.
  static std::string name;
  return name;
}

// Makes sure the folder ends in a slash so that image piece paths can be appended to it. For
// example, "/mnt/imgs" becomes "/mnt/imgs/", and an empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// When the same name comes in again, its expectation is neither forgotten nor registered twice. If
// it arrives without an identity, held is only cleared.
void HoldDevice(const std::string& name, const std::optional<DeviceIdentity>& identity) {
  std::string& held = HeldDeviceName();
  const bool same = !name.empty() && held == name;
  // The expectation of the previous name is removed before the new one is registered, so at most
  // the current name is expected at any time.
  if (!held.empty() && !same) ForgetExpectedDevice(held);
  held.clear();
  if (name.empty() || !identity) {
    // When the same name returns without an identity, the cache is kept as it is.
    if (!same) ResetDeviceHandleCache();
    return;
  }
  ExpectDevice(name, *identity);
  held = name;
  // A handle opened before the choice was not checked against it.
  ResetDeviceHandleCache();
}

}  // namespace

// Fields held in optionals overwrite their globals only when they are present, so a choice that
// leaves them empty keeps the earlier values. The range, partition index, file system and mode
// flags are always overwritten.
void ApplySourceChoice(const SourceChoice& choice) {
  g_SourceName = choice.name;
  g_SourceNodeText = choice.nodeText;
  g_DiskImageSource = choice.image ? 1 : 0;
  if (choice.image) {
    g_SourceImageFolder = WithSlash(choice.imageFolder);
    // The image path is always piece 0 of the folder, even for a multi-file image.
    g_DiskImagePath = ImagePieceInFolder(g_SourceImageFolder, 0);
    g_ImageMultiFile = choice.multiFile ? 1 : 0;
  }
  if (choice.bytesPerSector) g_BytesPerSector = *choice.bytesPerSector;
  if (choice.firstEntry) SetDevicePath(0, *choice.firstEntry);
  if (choice.device) g_CurrentDevice = *choice.device;
  if (choice.driveLetter) g_SourceDriveLetter = *choice.driveLetter;
  if (choice.diskNumber) g_SelectedDiskNumber = *choice.diskNumber;
  g_SelectedPartitionIndex = choice.partitionIndex;
  g_VirtualDiskMode = choice.virtualFile ? 1 : 0;
  g_SourceStartSector = choice.startSector;
  g_SourceEndSector = choice.endSector;
  g_FileSystemName = choice.fileSystem;
  // An image passes an empty name, which releases any device that an earlier choice held.
  HoldDevice(choice.image ? std::string() : choice.deviceName, choice.identity);
}

void ForgetSourceDevice() {
  HoldDevice({}, std::nullopt);
}
