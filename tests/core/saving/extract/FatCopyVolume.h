// A small FAT16 volume in memory for the copy tests, with a folder to save into.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/records/ScanState.h"
#include "saving/ProgramState.h"
#include "saving/extract/FatFileCopy.h"
#include "storage/VolumeGeometry.h"
#include "tests/core/storage/fat/FatTestImage.h"

namespace fat_test {

// A FAT16 volume of spc sectors per cluster: FATs at 1 and 9 (8 sectors each), a root of no
// sectors at 17, cluster 2 at 17.
// Every byte of cluster c holds c, so the source of each written byte shows.
class CopyVolume {
 public:
  static constexpr uint32_t kFatSectors = 8;
  static constexpr uint64_t kFat1 = 1, kFat2 = 9, kData = 17;

  explicit CopyVolume(uint32_t spc) : m_Spc(spc), disk(kData + 100 * uint64_t{spc}) {
    ResetProgramState();
    g_ScanState.fileSystem = FileSystemKind::Fat16;
    g_VolumeGeometry = {0,           0,     0, 0, spc,
                        kFatSectors, kData, 0, 1, static_cast<uint32_t>(kData - 2 * spc),
                        kFat1,       kFat2};
    for (uint32_t c = 2; c < 100; ++c)
      std::fill_n(disk.Sector(kData + (c - 2) * uint64_t{spc}), 512 * spc, std::byte(c));
    char pattern[] = "/tmp/merrowind-fatcopy-XXXXXX";
    m_Dir = ::mkdtemp(pattern);
    folder = TargetFolder::Open(m_Dir);
  }
  ~CopyVolume() {
    std::filesystem::remove_all(m_Dir);
    ResetProgramState();
  }
  void Chain(uint64_t table, const std::vector<uint32_t>& clusters, uint32_t end = 0xFFFF) {
    for (size_t i = 0; i < clusters.size(); ++i)
      disk.Put16At(table * 512 + clusters[i] * 2, i + 1 < clusters.size() ? clusters[i + 1] : end);
  }
  // The bytes expected from these clusters, cut to size.
  std::vector<std::byte> From(const std::vector<uint32_t>& clusters, size_t size) const {
    std::vector<std::byte> out;
    for (uint32_t c : clusters) out.insert(out.end(), 512 * m_Spc, std::byte(c));
    out.resize(size);
    return out;
  }
  std::vector<std::byte> Written(const char* name) const {
    std::ifstream in(m_Dir / name, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::byte> out(chars.size());
    std::transform(chars.begin(), chars.end(), out.begin(), [](char c) { return std::byte(c); });
    return out;
  }
  bool Exists(const char* name) const { return std::filesystem::exists(m_Dir / name); }
  std::filesystem::path Path(const char* name) const { return m_Dir / name; }
  FatCopyRequest Request(const char16_t* name, uint32_t size, uint32_t first) const {
    FatCopyRequest r;
    r.folder = &folder;
    r.name = name;
    r.size = size;
    r.firstCluster = first;
    r.dosDate = (2021 - 1980) << 9 | 3 << 5 | 4;
    r.dosTime = 5 << 11 | 6 << 5 | 4;
    return r;
  }

 private:
  uint32_t m_Spc;
  std::filesystem::path m_Dir;

 public:
  MemoryVolume disk;
  TargetFolder folder;
};

}  // namespace fat_test
