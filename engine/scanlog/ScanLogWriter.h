// Saving the current scan as a scan log (layout in engine/scanlog/ScanLogFormat.h). The Save Log
// page shows the file dialog and then calls SaveScanLog with the chosen path on its worker thread;
// the lists must not change while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ReplacingFile.h"
#include "storage/SourceChoice.h"

// The file a chosen path names: the path as given, with ".kvsl" appended unless its name already
// ends with it in any case.
std::string ScanLogFileName(std::string_view chosenPath);

// The question asked before a log replaces the existing file fileName.
std::string ScanLogReplaceQuestion(std::string_view fileName);

// The page a log is saved from, which decides what it holds (the header's style field).
enum class ScanLogStyle : uint16_t {
  Results = 0,           // the results page: the folder and file sections
  FoundFileSystems = 1,  // the found-file-systems page: in partition mode, the found sections too
};

// Why the current scan cannot be stored in a log, in a sentence for the line under
// kLogCreateErrorText; empty when every value the header stores fits its field and the log could
// be loaded again: a disk model of at most kMaxModelUnits units, a device entry 0 to 9, a drive
// letter 0 or A to Z, a sector size the program reads, known file-system names, geometries a
// volume can have (ImplausibleGeometryValue), sector numbers that are not negative, mode flags 0
// or 1, a chosen file system within the partition count. A log that Load Log would refuse is never
// written.
std::string ScanLogUnfitValue(const SourceChoice& source);
inline bool ScanLogValuesFit(const SourceChoice& source) {
  return ScanLogUnfitValue(source).empty();
}

// The same for the sector numbers the sections of this style hold, which must fit the log's
// 32-bit fields: the locators of the folders and files, the record sectors of the found lists
// (partition mode, style 1) and the cluster-0, FAT and root sectors of the found file systems
// (partition mode). The program keeps 64-bit sectors; a log that would cut one is never written.
std::string ScanLogUnfitRecord(ScanLogStyle style);
inline bool ScanLogRecordsFit(ScanLogStyle style) {
  return ScanLogUnfitRecord(style).empty();
}

// Writes the whole log of the current scan in the given style to out: the header from source
// (the choice as it was when the save started), g_VolumeGeometry, g_ScanState and the flags; the
// partition section in partition mode; the found sections in partition mode with style 1; the
// folder and file sections. Returns false when a write failed or a value does not fit (nothing
// is cut but names, which keep their first 255 units).
bool WriteScanLog(FileSink& out, ScanLogStyle style, const SourceChoice& source);

// Creates the file a log is written to; on failure nullptr, with the errno value in *error.
using FileSinkOpener =
    std::function<std::unique_ptr<FileSink>(const std::string& path, int* error)>;

// The work of SaveScanLogThread after its dialog, for a source taken when the save started. The
// log is written beside the target and replaces it only when complete, so a failure leaves an
// older log as it was. Notices: an empty path gives "You have not selected any path. Please try
// again."; a value that does not fit (a sector number too large for the log is such a value), a
// file that cannot be created or any failed write, sync or rename gives "Error found while
// creating log file. Please try again." with its cause on the next line (the value and why it
// does not fit, or the step that failed and the system's reason). When ".kvsl" had to be
// appended and that file exists, the dialog asked about another name: ScanLogReplaceQuestion is
// asked, and No leaves the file and writes nothing. Returns 1 when the log was saved (no notice
// then), else 0. `open` replaces the file creation (tests inject failures through it).
int SaveScanLog(std::string_view chosenPath, ScanLogStyle style, const SourceChoice& source,
                const FileSinkOpener& open = {});
