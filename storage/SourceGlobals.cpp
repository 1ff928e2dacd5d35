/*
 * Defines the source globals with the program's initial values and the helpers that compose device
 * names and keep them in fixed entries of 20 bytes. ResetSourceGlobals puts every global back to
 * those values, then releases the device held to the last choice and every expected identity.
 */
#include "storage/SourceGlobals.h"

#include <cstring>

#include "platform/DeviceNamespace.h"
#include "storage/SourceChoice.h"

// Each initial name is 18 characters plus its NUL, within the 20 bytes of an entry.
char g_DevicePaths[kDevicePathCount][kDevicePathBytes] = {
    "\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive1", "\\\\.\\PhysicalDrive2",
    "\\\\.\\PhysicalDrive3", "\\\\.\\PhysicalDrive4", "\\\\.\\PhysicalDrive5",
    "\\\\.\\PhysicalDrive6", "\\\\.\\PhysicalDrive7", "\\\\.\\PhysicalDrive8",
    "\\\\.\\PhysicalDrive9"};
int16_t g_CurrentDevice = 0;
int32_t g_BytesPerSector = 512;
int64_t g_SourceStartSector = 0;
int64_t g_SourceEndSector = 0;
FileSystemKind g_FileSystemName = FileSystemKind::None;
int32_t g_VirtualDiskMode = 0;
VirtualDiskFormat g_VirtualDiskType = VirtualDiskFormat::Vmdk;
std::string g_VirtualDiskPath;
std::string g_VirtualBoxFilePath;
int32_t g_DiskImageSource = 0;
int32_t g_ImageMultiFile = 0;
std::string g_SourceImageFolder;
std::atomic<int32_t> g_BadSectorChoice{0};
char g_SourceDriveLetter = 0;
int16_t g_SelectedDiskNumber = 0;
int16_t g_SelectedPartitionIndex = 0;
std::string g_SourceDiskModel;
std::string g_SourceNodeText;
std::string g_SourceName;
std::string g_DiskImagePath;

// Disk 12 gives 19 characters, which SetDevicePath still takes; disk 100 gives 20 and is refused.
std::string DiskDevicePath(int number) {
  return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

std::string DriveDevicePath(char letter) {
  return std::string("\\\\.\\") + letter + ":";
}

std::string_view DevicePathAt(int index) {
  if (index < 0 || index >= kDevicePathCount) return {};
  const char* p = g_DevicePaths[index];
  // strnlen stops at 20 bytes, so the view never reaches past its entry.
  return std::string_view(p, strnlen(p, kDevicePathBytes));
}

std::string_view CurrentDevicePath() {
  return DevicePathAt(g_CurrentDevice);
}

// The size must stay below 20 so a NUL ends the name; the memset clears the tail of a longer name
// written before.
bool SetDevicePath(int index, std::string_view path) {
  if (index < 0 || index >= kDevicePathCount || path.size() >= kDevicePathBytes) return false;
  std::memset(g_DevicePaths[index], 0, kDevicePathBytes);
  std::memcpy(g_DevicePaths[index], path.data(), path.size());
  return true;
}

void ResetSourceGlobals() {
  // Also undoes a logical drive name written into entry 0.
  for (int i = 0; i < kDevicePathCount; ++i) SetDevicePath(i, DiskDevicePath(i));
  g_CurrentDevice = 0;
  g_BytesPerSector = 512;
  g_SourceStartSector = 0;
  g_SourceEndSector = 0;
  g_FileSystemName = FileSystemKind::None;
  g_VirtualDiskMode = 0;
  g_VirtualDiskType = VirtualDiskFormat::Vmdk;
  g_VirtualDiskPath.clear();
  g_VirtualBoxFilePath.clear();
  g_DiskImageSource = 0;
  g_ImageMultiFile = 0;
  g_SourceImageFolder.clear();
  g_BadSectorChoice = 0;
  g_SourceDriveLetter = 0;
  g_SelectedDiskNumber = 0;
  g_SelectedPartitionIndex = 0;
  g_SourceDiskModel.clear();
  g_SourceNodeText.clear();
  g_SourceName.clear();
  g_DiskImagePath.clear();
  // No device is held to a choice any more.
  ForgetSourceDevice();
  ForgetExpectedDevices();
}
