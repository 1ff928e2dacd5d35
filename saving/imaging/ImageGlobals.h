// The disk-image target the imaging page hands to the image worker, all of it: the worker and its
// block writer (saving/imaging/ImageSectorWrite.h) read it here.
#pragma once

#include <cstdint>
#include <string>

extern int32_t g_ImageToDisk;      // 0 into image files, 1 onto another disk
extern int32_t g_ImageTargetDisk;  // that disk's index into g_DevicePaths (storage/SourceGlobals.h)

// Path of the first image file, normally a folder followed by "/DiskImage.dmg": pieces are named
// from it less its ".dmg", then the piece number and ".dmg" (DiskImage0.dmg, DiskImage1.dmg, ...).
extern std::string g_ImagePath;
// The target disk's name ("Disk" and its number), " - " and its model; shown as the current name
// while copying onto another disk.
extern std::string g_ImageTargetLabel;
// The imaging page's multi-file option: the image is written in pieces of 2 GiB. Whether a
// disk-image source is in pieces is another fact, the source's (g_ImageMultiFile).
extern int32_t g_ImageTargetMultiFile;

void ResetImageGlobals();
