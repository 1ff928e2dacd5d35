// The label a volume carries on itself, read from its own bytes, for the logical-drive panel's
// "Volume Name :": what the system shows for a FAT or NTFS volume even where no by-label link
// names it (loop devices, systems without udev).
#pragma once

#include <string>

#include "platform/RawDevice.h"

// FAT12/16/32: the volume entry of the root folder (the label Windows writes and shows), else the
// boot sector's label, "NO NAME" meaning none. NTFS: the $VOLUME_NAME of $Volume (record 3).
// Empty when the volume has no label, is of another kind or cannot be read; trailing blanks are
// dropped and characters that are not printable are left out.
std::string ReadVolumeLabel(RawDevice& device);
