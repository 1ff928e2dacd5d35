// The one place a source choice is applied. Each way a source gets chosen (a click on a disk, a
// partition, a logical drive, a disk image or a group node, the reads the listing makes, the range
// the user types at Next, a loaded scan log, a found file system, a virtual-disk file) describes
// what it chose as a SourceChoice, and ApplySourceChoice writes the source globals
// (storage/SourceGlobals.h) from it. Nothing else writes the globals a SourceChoice holds but
// their reset.
//
// A choice that is read from a device also names that device's identity as it was when the user
// saw it listed: from then on the device name opens only while it still names that very device
// (platform/DeviceNamespace.h), so a scan, a copy, a preview or an image never reads another disk
// that has taken the name since, after disks were plugged in or out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/RawDevice.h"
#include "storage/FileSystemKind.h"
#include "storage/SourceStorage.h"

// What a choice is, as the click made it. Next goes on only with a source that can be read; a
// group node, the note under a disk that cannot be read, an image folder that cannot be read and a
// name no click makes choose nothing.
enum class ChosenSource : uint8_t {
  None,
  Disk,   // a physical disk or one of its partitions, read through "\\.\PhysicalDriveN"
  Drive,  // a logical drive, read through "\\.\X:"
  Image,  // the program's disk image, or one of its partitions
};

struct SourceChoice {
  ChosenSource kind = ChosenSource::None;
  std::string name;      // g_SourceName: "DiskN", a logical drive's or a group node's text
  std::string nodeText;  // g_SourceNodeText: the chosen partition node's text, or empty

  // A disk image: its folder (holding DiskImage0.dmg, ...) and whether it is in pieces.
  bool image = false;
  std::string imageFolder;
  bool multiFile = false;

  // Fields left empty keep what the globals hold.
  std::optional<int32_t> bytesPerSector;  // g_BytesPerSector
  std::optional<int16_t> device;          // g_CurrentDevice
  std::optional<std::string> firstEntry;  // g_DevicePaths[0]: "\\.\PhysicalDrive0" or "\\.\X:"
  std::optional<char> driveLetter;        // g_SourceDriveLetter
  std::optional<int16_t> diskNumber;      // g_SelectedDiskNumber
  // g_SourceDiskModel: the model of the disk that holds the choice, whichever of its rows was
  // clicked; a scan log records it and Load Log checks it.
  std::optional<std::string> model;

  int16_t partitionIndex = -1;  // g_SelectedPartitionIndex
  bool virtualFile = false;     // g_VirtualDiskMode
  int64_t startSector = 0;      // g_SourceStartSector
  int64_t endSector = 0;        // g_SourceEndSector
  FileSystemKind fileSystem = FileSystemKind::None;

  // The device name the source is read through ("\\.\PhysicalDriveN", "\\.\X:") and the identity
  // it had when listed; empty for a disk image or while nothing readable is chosen.
  std::string deviceName;
  std::optional<DeviceIdentity> identity;
  // Where the chosen bytes lie, as listed (a disk image: its pieces). Every write target is held
  // against it (JudgeTargetFolder, JudgeTargetDisk), never against what the device name names by
  // then.
  SourceStorage storage;
  // The choice goes on reading the device already held (a part of the chosen source changed, or
  // a saved choice is put back): its handle stays open and a refusal of it stays said.
  bool keepsDevice = false;
};

// Writes the globals from choice and, unless it keeps the device, holds its device name to its
// identity (releasing the device of the choice before).
void ApplySourceChoice(const SourceChoice& choice);

// The choice the globals hold now, every field given, keeping the device held: applied as it
// is, it changes nothing. A saved choice, and the start of a change to one part of the source.
SourceChoice CurrentSourceChoice();

// Applies the current choice with change made to it (a callable taking SourceChoice&).
template <typename Change>
void ChangeSourceChoice(Change&& change) {
  SourceChoice choice = CurrentSourceChoice();
  change(choice);
  ApplySourceChoice(choice);
}

// Releases the device of the last choice: the next listing starts afresh.
void ForgetSourceDevice();

// Where the bytes of the source chosen last lie, as held since that choice. A program that set
// the source globals without choosing (a test driver) holds none: its device name is looked at
// as it is now, so that no write target is ever taken for safe for want of a choice.
SourceStorage ChosenSourceStorage();

// What the last choice is; None after a new listing, until a row that can be read is clicked.
ChosenSource ChosenSourceKind();

// Whether the device name of the chosen source now names another device than the one chosen (or
// none): the source page must be shown again for the user to choose anew. False for a disk image
// and while no device is chosen.
bool ChosenSourceChanged();
