// How a file extraction (FAT or NTFS) reaches its caller: the copy page's texts and progress, the
// admission step of the copy walk (filters and the existing-target question), and the preview's
// bar and Stop button. Every method has a default, so a caller overrides only what it shows.
#pragma once

#include <cstdint>
#include <string_view>

#include "saving/extract/CutReason.h"

// One file offered to the copy.
struct CopyCandidate {
  std::u16string_view name;  // the record's name
  uint64_t size = 0;
  bool deleted = false;
};

class CopyObserver {
 public:
  virtual ~CopyObserver() = default;
  // Saving only: the page's "Folder Name" and "Last Data Name" texts for the file now copied.
  virtual void OnFileStarted(std::u16string_view targetFolder, std::u16string_view name) {
    (void)targetFolder;
    (void)name;
  }
  // Saving only: the name the file was created under in its target folder (a numbered one when
  // its own was taken), once it is open.
  virtual void OnFileCreated(std::string_view savedName) { (void)savedName; }
  // Saving only: the admission step (deleted filter, extension list, existing target). false
  // leaves the file without writing anything.
  virtual bool Admit(const CopyCandidate& file) {
    (void)file;
    return true;
  }
  // Saving only: bytes of this file written so far (the page refreshes its texts on its own
  // period and when a file is complete).
  virtual void OnFileProgress(std::u16string_view name, uint64_t written, uint64_t size) {
    (void)name;
    (void)written;
    (void)size;
  }
  // Why the file being copied is not whole, told before its copy returns (a file cut short or left
  // unwritten for a reason of the volume's evidence); nothing told is CutReason::Stopped.
  virtual void OnFileCut(CutReason why) { (void)why; }
  // Preview only: the preview bar, 0 to 100.
  virtual void OnPreviewProgress(int percent) { (void)percent; }
  // Preview only: true once the results page's Stop was pressed.
  virtual bool PreviewStopRequested() { return false; }
};
