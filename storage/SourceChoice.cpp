/*
 * Writes the source globals from a SourceChoice and keeps the device name, identity, storage and
 * kind of the last choice in one function-local static. ApplySourceChoice writes the globals,
 * then, unless the choice keeps the device, has HoldDevice release the name held before and hold
 * the new name to its identity, which resets the device handle cache. CurrentSourceChoice reads
 * the globals and the held fields back with keepsDevice set, so ChangeSourceChoice alters one part
 * without dropping the held device. ChosenSourceStorage and ChosenSourceChanged answer from the
 * held state.
 */
#include "storage/SourceChoice.h"

#include "platform/DeviceNamespace.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"

namespace {

// The name the last choice holds to its identity, and that identity.
struct HeldDevice {
  ChosenSource kind = ChosenSource::None;
  std::string name;
  std::optional<DeviceIdentity> identity;
  SourceStorage storage;
};

HeldDevice& Held() {
  static HeldDevice held;
  return held;
}

void HoldDevice(const std::string& name, const std::optional<DeviceIdentity>& identity) {
  HeldDevice& held = Held();
  // True only for a non-empty name equal to the held one; that name's expectation is then not
  // forgotten before being set again.
  const bool same = !name.empty() && held.name == name;
  if (!held.name.empty() && !same) ForgetExpectedDevice(held.name);
  // Clears every field, kind and storage included; ApplySourceChoice sets those again after this
  // returns.
  held = {};
  if (name.empty() || !identity) {
    // A name held again without an identity keeps its open handle; any other release drops the
    // cache.
    if (!same) ResetDeviceHandleCache();
    return;
  }
  ExpectDevice(name, *identity);
  held.name = name;
  held.identity = identity;
  // A handle opened before the choice was not checked against it.
  ResetDeviceHandleCache();
}

}  // namespace

// The image fields are written only for an image, and each optional field only when given, so the
// rest keep what the globals hold; the partition index, mode, range and file system are always
// written.
void ApplySourceChoice(const SourceChoice& choice) {
  g_SourceName = choice.name;
  g_SourceNodeText = choice.nodeText;
  g_DiskImageSource = choice.image ? 1 : 0;
  if (choice.image) {
    g_SourceImageFolder = ImageFolderPath(choice.imageFolder);
    g_DiskImagePath = ImagePieceInFolder(g_SourceImageFolder, 0);
    g_ImageMultiFile = choice.multiFile ? 1 : 0;
  }
  if (choice.bytesPerSector) g_BytesPerSector = *choice.bytesPerSector;
  if (choice.firstEntry) SetDevicePath(0, *choice.firstEntry);
  if (choice.device) g_CurrentDevice = *choice.device;
  if (choice.driveLetter) g_SourceDriveLetter = *choice.driveLetter;
  if (choice.diskNumber) g_SelectedDiskNumber = *choice.diskNumber;
  if (choice.model) g_SourceDiskModel = *choice.model;
  g_SelectedPartitionIndex = choice.partitionIndex;
  g_VirtualDiskMode = choice.virtualFile ? 1 : 0;
  g_SourceStartSector = choice.startSector;
  g_SourceEndSector = choice.endSector;
  g_FileSystemName = choice.fileSystem;
  if (!choice.keepsDevice) {
    // An image holds no device name, so choosing one releases the device held before.
    HoldDevice(choice.image ? std::string() : choice.deviceName, choice.identity);
    Held().storage = choice.storage;
  }
  Held().kind = choice.kind;
}

// Applying this back unchanged leaves the held device and its cached handle alone, since
// keepsDevice is set.
SourceChoice CurrentSourceChoice() {
  SourceChoice choice;
  choice.kind = Held().kind;
  choice.name = g_SourceName;
  choice.nodeText = g_SourceNodeText;
  choice.image = g_DiskImageSource != 0;
  choice.imageFolder = g_SourceImageFolder;
  choice.multiFile = g_ImageMultiFile != 0;
  choice.bytesPerSector = g_BytesPerSector;
  choice.device = g_CurrentDevice;
  choice.firstEntry = std::string(DevicePathAt(0));
  choice.driveLetter = g_SourceDriveLetter;
  choice.diskNumber = g_SelectedDiskNumber;
  choice.model = g_SourceDiskModel;
  choice.partitionIndex = g_SelectedPartitionIndex;
  choice.virtualFile = g_VirtualDiskMode != 0;
  choice.startSector = g_SourceStartSector;
  choice.endSector = g_SourceEndSector;
  choice.fileSystem = g_FileSystemName;
  choice.deviceName = Held().name;
  choice.identity = Held().identity;
  choice.storage = Held().storage;
  choice.keepsDevice = true;
  return choice;
}

void ForgetSourceDevice() {
  HoldDevice({}, std::nullopt);
  Held().storage = {};
  Held().kind = ChosenSource::None;
}

ChosenSource ChosenSourceKind() {
  return Held().kind;
}

// A test driver that set only the globals holds neither node nor name, so its storage is worked
// out now: the image's pieces, nothing for a virtual disk, else the listing of the current device
// name.
SourceStorage ChosenSourceStorage() {
  const HeldDevice& held = Held();
  if (!held.storage.node.empty() || !held.name.empty()) return held.storage;
  if (g_DiskImageSource) return ImageStorage(g_SourceImageFolder);
  if (g_VirtualDiskMode) return {};
  return ListDevice(CurrentDevicePath()).storage;
}

bool ChosenSourceChanged() {
  const HeldDevice& held = Held();
  if (held.name.empty() || !held.identity) return false;
  DeviceOpenError error = DeviceOpenError::None;
  auto device = OpenDevice(held.name, DeviceAccess::Read, &error);
  if (device) device->Close();
  // Only a refused open whose error is Changed counts; any other failure to open gives false.
  return !device && error == DeviceOpenError::Changed;
}
