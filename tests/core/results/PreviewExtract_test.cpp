// The preview writes a file by the copy's own rules: what the volume shows is not the file's own
// is no more shown than it is saved.
#include "results/PreviewExtract.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scans/ScanEvidence.h"
#include "tests/core/saving/extract/FatCopyVolume.h"

namespace {

using fat_test::CopyVolume;

// A deleted file of five clusters from 10 on, listed by a deleted-data scan, while the present
// FAT gives some of its clusters to a live file; each case says which clusters the preview may
// show (of 10, 11, ... in turn).
TEST(PreviewExtract, ShowsOnlyWhatTheVolumeShowsIsTheFilesOwn) {
  struct Case {
    const char* what;
    std::function<void(CopyVolume&)> write;
    std::vector<uint32_t> shown;
  } cases[] = {
      {"nothing written since", [](CopyVolume&) {}, {10, 11, 12, 13, 14}},
      {"a live file took 12 and 13",
       [](CopyVolume& v) {
         v.Chain(CopyVolume::kFat1, {12, 13});
         v.Chain(CopyVolume::kFat2, {12, 13});
         AddFileRecord({.ansiName = "B.BIN", .size = 1024, .id = 12});
       },
       {10, 11}},
      // Read along the live file's chain, the deleted one would show the live file as its own.
      {"a live file took its first cluster and goes on elsewhere",
       [](CopyVolume& v) {
         v.Chain(CopyVolume::kFat1, {10, 30, 31, 32, 33});
         v.Chain(CopyVolume::kFat2, {10, 30, 31, 32, 33});
         AddFileRecord({.ansiName = "C.BIN", .size = 2560, .id = 10});
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyVolume v(1);
    FileRecord* gone =
        AddFileRecord({.ansiName = "_A.BIN", .deleted = 'y', .size = 2560, .id = 10});
    c.write(v);
    PreviewRequest request;
    request.file = gone;
    request.fileSystem = FileSystemKind::Fat16;
    request.evidence = &EvidenceOfScan();
    CopyObserver quiet;
    const auto out = ExtractForPreview(request, v.folder, quiet);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->stopped);
    const char* name = out->safeName.c_str();
    if (c.shown.empty()) {
      EXPECT_TRUE(!v.Exists(name) || v.Written(name).empty());
    } else {
      EXPECT_EQ(v.Written(name), v.From(c.shown, 512 * c.shown.size()));
    }
  }
}

}  // namespace
