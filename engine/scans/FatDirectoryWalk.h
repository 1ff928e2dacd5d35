// Reading FAT directories as the FAT scans do: the fixed root of FAT12/16, the root chain of
// FAT32 and the clusters of a folder, entry by entry, with long names that begin in the sector or
// cluster before. Each usable entry goes to the scan through one callback, after the entry rule
// every FAT scan shares: "." and ".." and long-name entries are passed over, the short name is
// built, a deleted entry's first byte shows as '_', an entry without a first cluster or with a
// short name that cannot be a file name is left out (and, where the folders were found by their
// contents, one that no directory holds: IsCredibleShortEntry), and a long name that can be one
// replaces the short one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/fat/FatChain.h"
#include "storage/fat/FatDirEntry.h"
#include "storage/fat/FatVolume.h"

// How a walk goes on after an entry or a block.
enum class FatWalk { GoOn, EndDirectory, EndSector, Stop, Cancel };

// One entry that passed the entry rule.
struct FatEntry {
  const FatDirEntry& raw;
  uint32_t cluster;
  // Exactly one is set: the short name (8-bit) when there is no long name, else the long name.
  std::string_view shortName;
  std::u16string_view longName;
  uint8_t deleted;      // 'y' when the entry or the folder it lies in is deleted
  int64_t sector = -1;  // the sector the entry lies in
  bool IsDirectory() const { return raw.IsDirectory(); }
  // The name as the progress display shows it.
  std::u16string DisplayName() const;
};

class FatDirectoryReader {
 public:
  using EntryFn = std::function<FatWalk(const FatEntry&)>;

  // Reads from device; volume bounds every cluster read; table serves the FAT32 root chain.
  FatDirectoryReader(std::string_view device, const FatVolume& volume, FatTable& table)
      : m_Device(device), m_Volume(volume), m_Table(table) {}

  // The root directory (FAT32: its cluster chain; FAT12/16: the fixed sectors). An end mark ends
  // only its sector. Returns kStop or kCancel when the callback asked for it, else kGoOn.
  FatWalk ReadRoot(const EntryFn& fn);

  // The folder at cluster id, unless its first sector no longer starts with "." and "..": its
  // chain (26 clusters at most when the folder is deleted) is read and an end mark ends it. Every
  // entry of a deleted folder is deleted. Returns kStop, kCancel or kGoOn.
  FatWalk ReadFolder(uint32_t id, bool deleted, const EntryFn& fn);

  // For a FAT that was cleared (formatted and partition recovery): the clusters known to carry a
  // folder on past the end of its chain (FatContinuations.h), by folder id. A folder whose chain
  // ends on a free FAT entry is read on into them; an end mark in them ends it. The map must
  // outlive the reads; null reads every folder's chain alone.
  void FollowWith(const std::unordered_map<uint32_t, std::vector<uint32_t>>* following) {
    m_Following = following;
  }

  // A run of directory clusters that no found folder owns, read as one folder from its first
  // cluster (which opens no folder): an end mark ends it. Returns kStop, kCancel or kGoOn.
  FatWalk ReadRun(const std::vector<uint32_t>& run, const EntryFn& fn);

  // Folder clusters (of the fixed root: sectors) read so far of which a sector could not be read.
  // Such a sector is passed over, never taken for the end of its folder, so the entries after it
  // are still read.
  uint64_t UnreadClusters() const { return m_UnreadClusters; }
  // For folders found by their contents (formatted and partition recovery): entries that no
  // directory holds (IsCredibleShortEntry) are left out.
  void LeaveOutIncredibleEntries() { m_JudgeEntries = true; }
  // Entries given to the callback, and entries left out as no directory's, so far.
  uint64_t TakenEntries() const { return m_TakenEntries; }
  uint64_t RejectedEntries() const { return m_RejectedEntries; }

 private:
  // firstRead: the chain's first cluster is in m_Buffer already.
  FatWalk ReadClusters(const ClusterList& chain, bool parentDeleted, bool rootRules,
                       const EntryFn& fn, bool firstRead = false);
  FatWalk ReadFollowingClusters(uint32_t id, const ClusterList& chain, bool parentDeleted,
                                const EntryFn& fn);
  FatWalk ReadRunClusters(const std::vector<uint32_t>& run, bool parentDeleted, const EntryFn& fn);
  // Reads count sectors from first into m_Buffer, noting in m_SectorOk which were read; returns
  // how many could not be read (zeros in m_Buffer).
  uint32_t Read(int64_t first, uint32_t count);
  void KeepLookback(size_t blockBytes);
  FatWalk ReadEntries(size_t from, size_t to, bool root, bool parentDeleted, const EntryFn& fn);
  FatWalk TakeEntry(const FatDirEntry& e, std::span<const std::byte> block, size_t at,
                    bool parentDeleted, const EntryFn& fn);

  std::string_view m_Device;
  FatVolume m_Volume;
  FatTable& m_Table;
  std::vector<std::byte> m_Buffer;
  int64_t m_BufferSector = 0;       // the sector m_Buffer starts with
  std::vector<uint8_t> m_SectorOk;  // per sector of m_Buffer: 1 read, 0 could not be read
  uint64_t m_UnreadClusters = 0;
  bool m_JudgeEntries = false;
  uint64_t m_TakenEntries = 0;
  uint64_t m_RejectedEntries = 0;
  std::vector<std::byte> m_Lookback;
  std::u16string m_LongName;
  const std::unordered_map<uint32_t, std::vector<uint32_t>>* m_Following = nullptr;
};

// True when a short directory entry could be one a directory holds: its 8.3 name is not one byte
// over and over (a file's line of dashes reads as "--------.---"), its base and extension each
// start with their name and end in blanks only, and, where the volume is known, its first cluster
// is 0 or one of the volume's and a file's size fits the clusters from there to the volume's end.
// Data that passed every other test fails this.
bool IsCredibleShortEntry(std::span<const std::byte> entry, const FatVolume* volume);

// True when a cluster (or its first sector) reads as more of a folder: it does not open a folder
// of its own ("." and ".."), its first entry is in use or deleted, every entry up to an end mark is
// a plausible long-name or credible 8.3 entry of the volume (when given), and nothing but zeros
// follows the end mark (file systems clear a folder's new cluster). Text, pictures, a cluster of
// one repeated byte and other file data fail this.
bool HoldsFolderContinuation(std::span<const std::byte> cluster, const FatVolume* volume = nullptr);
