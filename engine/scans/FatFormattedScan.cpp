#include "engine/scans/FatFormattedScan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scans/FatContinuations.h"
#include "engine/scans/FatDirectoryWalk.h"
#include "engine/scans/FatEntryRecords.h"
#include "engine/scans/FatFolderGeometry.h"
#include "engine/scans/FileSystemDump.h"
#include "engine/scans/LostFolders.h"
#include "engine/scans/ScanEvidence.h"
#include "engine/worker/ScanBar.h"
#include "platform/ByteOrder.h"
#include "platform/TextCodec.h"
#include "prompts/UserPrompts.h"
#include "storage/SectorIo.h"
#include "storage/SectorStream.h"
#include "storage/fat/FatChain.h"
#include "storage/fat/FatDirEntry.h"
#include "storage/fat/FatLongName.h"
#include "storage/fat/FatVolume.h"

namespace {

// Clusters up to this size are searched by reading the data area whole in large chunks; the
// first sector of a larger cluster is read alone, as reading the rest would cost more than the
// calls it saves.
constexpr uint64_t kWholeReadClusterBytes = 16 * 1024;
// Folders kept for judging the layout: far more than it needs, few enough to hold in memory.
constexpr size_t kMostDots = size_t{1} << 22;
// The search for folders sector by sector reads this many sectors between two looks at the bar
// and the flags.
constexpr uint32_t kProbeReadSectors = 40;

// Highest cluster number + 1 each FAT width can name.
uint64_t FatClusterCap(int bits) {
  return bits == 32 ? 0x0FFFFFF7 : (bits == 16 ? 0xFFF7 : 0xFF7);
}

// The volume as the formatted scan sees it: the geometry places the clusters, and the clusters
// end where the scanned range ends. The FAT and the boot sector of a formatted or lost volume
// tell nothing about where its old folders lay, so they do not bound the clusters here.
FatVolume FormattedVolume(const ScanSource& source) {
  FatVolume v = DescribeFatVolume(source.fileSystem, source.geometry,
                                  FatSource{source.device, source.sectorBytes, source.endSector});
  if (v.bits == 0 || v.sectorsPerCluster == 0) return v;
  uint64_t limit = FatClusterCap(v.bits);
  if (const uint64_t rangeEnd = source.rangeEnd; rangeEnd > 0) {
    const int64_t end = static_cast<int64_t>(rangeEnd);
    const uint64_t before =
        end <= v.clusterBase ? 0 : static_cast<uint64_t>(end - v.clusterBase) / v.sectorsPerCluster;
    limit = std::min(limit, before);
  } else {
    limit = std::min<uint64_t>(limit, v.clusterLimit);
  }
  v.clusterLimit = static_cast<uint32_t>(limit);
  return v;
}

class FatFormattedScanner {
 public:
  FatFormattedScanner(ScanJob& job, const ScanSource& source, bool partitionMode)
      : m_Job(job),
        m_Ui(job.observer),
        m_Source(source),
        m_PartitionMode(partitionMode),
        m_Partition(partitionMode ? static_cast<int16_t>(g_ScanState.chosenFileSystem.load())
                                  : int16_t{0}),
        m_Volume(FormattedVolume(source)),
        m_Table(m_Volume, m_Volume.fat1Start),
        m_Present{m_Volume.sectorsPerCluster, m_Volume.clusterBase},
        m_Bar(job.observer) {
    m_Reader.emplace(m_Source.device, m_Volume, m_Table);
    m_Reader->LeaveOutIncredibleEntries();
    if (!partitionMode) {
      if (m_Volume.fat1Start != 0) m_PresentTables[0].emplace(m_Volume, m_Volume.fat1Start);
      if (m_Volume.fat2Start != 0 && m_Volume.fat2Start != m_Volume.fat1Start)
        m_PresentTables[1].emplace(m_Volume, m_Volume.fat2Start);
      const uint64_t dataStart = m_Volume.bits == 32
                                     ? m_Volume.fat2Start + m_Volume.fatSectors
                                     : m_Volume.rootStart + uint64_t{m_Volume.rootSectors};
      if (m_Volume.fat1Start != 0 && dataStart > m_Volume.fat1Start)
        m_PresentAreas = {m_Volume.fat1Start, dataStart};
    }
  }

  ScanEnd Run() {
    // In deleted-data recovery a Stop shows the results at once.
    const bool quickStop = g_FormattedMode.load() == 0 && !m_PartitionMode;
    if (!m_PartitionMode) {
      FreeFolderList();
      FreeFileList();
      g_ScanState.totalSize.store(0, std::memory_order_relaxed);
      AddLostFolder(0, 0);
      if (m_Source.geometry.SectorsPerCluster == 0 || m_Volume.bits == 0) {
        Prompts().ViewMsgBox(kFatFormattedImpossibleNotice);
        return ScanEnd::Discard;
      }
      m_Ui.OnStepLinesVisible(true);
      if (!SearchFolders()) return ScanEnd::Cancelled;
      // Where the old folders agree on no layout, the lists are read with the present one: what
      // it finds of them is listed, and the copy names what nothing confirms (ScanEvidence.h).
      const std::optional<FolderPlacement> placement = SettlePlacement();
      if (!placement) return ScanEnd::Cancelled;
      // The folders were looked for where the boot sector puts the clusters: under the layout
      // they agree with instead, they are looked for again.
      if (*placement == FolderPlacement::Other && !SearchFolders()) return ScanEnd::Cancelled;
      if (quickStop && m_Stopped) return LostFoldersThenEnd();
      m_Job.control.ClearStop();
      m_Ui.OnStepText(kFatSearchingLostFoldersStep);
      m_Bar.Reset();
      if (!Lost()) return ScanEnd::Cancelled;
    }
    if (m_PartitionMode) {
      m_OtherLayoutSeen = OverlapsAnotherFileSystem();
      // The dump put folders without a parent under "Lost"; a loop of parents it left would
      // keep a reader going round for ever.
      m_Job.control.ClearStop();
      if (AssignFatLostFolders(m_Job, m_Partition) == ScanEnd::Cancelled) return ScanEnd::Cancelled;
    }
    m_Job.control.ClearStop();
    m_Ui.OnStepLinesVisible(true);
    // From here on the value field counts bytes of the files found, no longer sectors.
    m_Ui.OnSizeLabel(kTotalSizeLabel);
    m_Ui.OnStepText(kFatInsertingRootStep);
    m_Bar.Reset();
    if (!InsertRoot()) return ScanEnd::Cancelled;
    if (quickStop && m_Stopped) return ScanEnd::Stopped;
    m_Job.control.ClearStop();
    m_Ui.OnStepText(kFatInsertingSubDirectoriesStep);
    m_Bar.Reset();
    if (!InsertSubDirectories()) return ScanEnd::Cancelled;
    return m_Stopped ? ScanEnd::Stopped : ScanEnd::Finished;
  }

 private:
  ScanEnd LostFoldersThenEnd() {
    m_Job.control.ClearStop();
    const ScanEnd end = AssignFatLostFolders(m_Job, 0);
    return end == ScanEnd::Cancelled ? end : ScanEnd::Stopped;
  }

  bool Lost() {
    const ScanEnd end = AssignFatLostFolders(m_Job, 0);
    if (end == ScanEnd::Stopped) m_Stopped = true;
    return end != ScanEnd::Cancelled;
  }

  // Which layout the old folders were written with, judged by the folders the present volume does
  // not hold: those it holds (in use in its FATs: a quick format clears them, so only what was
  // written since is) lie where the present boot sector puts them whatever the old layout was,
  // and are never counted (m_Dots holds none). Those it made and deleted again are counted: their
  // files, like its root, are read only through its layout, which another would drop from the
  // lists; that they confirm nothing of the old layout the copy judges apart (ScanEvidence.h).
  // The first sectors of the clusters the boot sector places settle it when two folders lie where
  // it puts them; otherwise every sector of the volume is looked at for folders, wherever they
  // lie, and the layout the most of them agree with is taken. Nothing when cancelled.
  std::optional<FolderPlacement> SettlePlacement() {
    const ClusterPlacement present = m_Present;
    FolderGeometry judged = JudgeFolderGeometry(m_Dots, present);
    // Old folders the layout read with does not place are another format's (or copies of
    // folders in files): runs of later clusters found without their folders may be theirs too.
    const auto noteOthers = [&](const ClusterPlacement& reading) {
      m_OtherLayoutSeen = std::any_of(m_Dots.begin(), m_Dots.end(),
                                      [&](const DotSector& d) { return !reading.Places(d); });
    };
    if (judged.verdict == FolderPlacement::Present && judged.agreeing >= kFoldersThatSettle) {
      noteOthers(present);
      return judged.verdict;
    }
    // A user who stopped the search gets what it found, judged by the folders seen so far.
    if (!m_Stopped) {
      if (!ProbeFolders()) return std::nullopt;
      judged = JudgeFolderGeometry(m_Dots, present);
    }
    noteOthers(judged.verdict == FolderPlacement::Other ? judged.placement : present);
    if (judged.verdict == FolderPlacement::Other && !AdoptPlacement(judged.placement))
      return FolderPlacement::None;
    return judged.verdict;
  }

  // Every sector from the volume's start to the range's end: each one that opens a folder, added
  // to those the search met. The search asked about the sectors it could not read; here a chunk
  // that does not read whole is read again sector by sector without a question, and a sector
  // that cannot be read is passed over. Returns false when cancelled; a stop ends the search with
  // what it found.
  bool ProbeFolders() {
    const uint64_t first =
        m_Source.startSector > 0 ? static_cast<uint64_t>(m_Source.startSector) : 0;
    const int64_t volumeEnd = m_Volume.ClusterSector(m_Volume.clusterLimit);
    const uint64_t end = m_Source.rangeEnd ? m_Source.rangeEnd
                                           : static_cast<uint64_t>(std::max<int64_t>(0, volumeEnd));
    const uint32_t bps = m_Volume.sectorBytes;
    if (end <= first || bps == 0) return true;
    SectorStream stream(m_Source.device, first, end, StreamChunkSectors(bps, kProbeReadSectors));
    if (!stream.HasBuffers()) return true;
    const auto look = [&](std::span<const std::byte> sector, uint64_t at) {
      if (!StartsWithDotEntries(sector) || m_Dots.size() >= kMostDots) return;
      const DotSector dot{at, FatDirEntry(sector).DotCluster()};
      if (!(m_Present.Places(dot) && IsPresentVolumeFolder(dot.cluster))) m_Dots.push_back(dot);
    };
    while (const auto chunk = stream.Next()) {
      for (uint32_t i = 0; i < chunk->count; ++i) {
        const auto sector = chunk->bytes.subspan(size_t{i} * bps, bps);
        if (!chunk->whole &&
            ReadSectorsQuietly(m_Source.device, static_cast<int64_t>(chunk->first + i), 1,
                               sector) != 1)
          continue;
        look(sector, chunk->first + i);
      }
      const uint64_t at = chunk->first + chunk->count;
      m_Bar.Set(at, end);
      m_Job.ReportCounts(ScanCounts::ListsAtSector, m_LastName, at);
      if (!m_Job.control.Checkpoint()) return false;
      if (m_Job.control.StopRequested()) {
        m_Stopped = true;
        break;
      }
    }
    // The search met some of them already, at the clusters' first sectors.
    std::sort(m_Dots.begin(), m_Dots.end(),
              [](const DotSector& a, const DotSector& b) { return a.sector < b.sector; });
    m_Dots.erase(
        std::unique(m_Dots.begin(), m_Dots.end(),
                    [](const DotSector& a, const DotSector& b) { return a.sector == b.sector; }),
        m_Dots.end());
    return true;
  }

  // Reads on with the clusters where placement puts them. The FATs and the root of the present
  // boot sector describe the new volume in its own cluster numbers, so none of them is used: no
  // chain is followed, and of the old root only its usual first cluster, 2, is read, when it still
  // holds directory entries and is not where the present root lies. The folders found so far go.
  // False when placement cannot be held by the volume geometry.
  bool AdoptPlacement(const ClusterPlacement& placement) {
    if (placement.clusterBase < 0 || placement.clusterBase > int64_t{UINT32_MAX}) return false;
    const int64_t presentRoot = m_Volume.bits == 32 && m_Volume.IsDataCluster(m_Volume.rootCluster)
                                    ? m_Volume.ClusterSector(m_Volume.rootCluster)
                                    : static_cast<int64_t>(m_Volume.rootStart);
    VolumeGeometry& g = m_Source.geometry;
    g.SectorsPerCluster = placement.sectorsPerCluster;
    g.ClusterBaseSector = static_cast<uint32_t>(placement.clusterBase);
    g.FatSizeSectors = 0;
    g.Fat1StartSector = 0;
    g.Fat2StartSector = 0;
    g.ReservedSectors = 0;
    g.RootDirectory = 0;
    g.RootDirectorySectors = 0;
    m_Volume = FormattedVolume(m_Source);
    if (m_Volume.bits == 32) {
      constexpr uint32_t kUsualRoot = 2;
      const int64_t at = m_Volume.ClusterSector(kUsualRoot);
      std::vector<std::byte> cluster(m_Volume.ClusterBytes());
      if (at != presentRoot && m_Volume.IsDataCluster(kUsualRoot) && !cluster.empty()) {
        ReadSectors(m_Source.device, at, m_Volume.sectorsPerCluster, cluster);
        if (HoldsFolderContinuation(cluster, &m_Volume)) g.RootDirectory = kUsualRoot;
      }
      m_Volume.rootCluster = g.RootDirectory;
    }
    // The copy reads the clusters through the same geometry; the volume's stays what its boot
    // sector gives, which the scan log keeps apart and Load Log checks the disk by.
    g_ScanState.readGeometry = g;
    m_Table = FatTable(m_Volume, 0);
    m_Reader.emplace(m_Source.device, m_Volume, m_Table);
    m_Reader->LeaveOutIncredibleEntries();

    FreeFolderList();
    AddLostFolder(0, 0);
    m_Continuations.clear();
    m_ToLookAt.clear();
    m_FirstClusterTails.clear();
    m_Dots.clear();
    m_Bar.Reset();
    return true;
  }

  // Step 1: the first sector of every cluster, from cluster 2 to the end of the range. A
  // directory cluster whose "." entry names the cluster it lies in becomes a folder; a copy of a
  // directory found elsewhere names another cluster and is passed over.
  bool SearchFolders() {
    m_Ui.OnStepText(kFatSearchingFoldersStep);
    const uint64_t rangeEnd = m_Source.rangeEnd;
    const uint64_t barEnd = rangeEnd ? rangeEnd : m_Volume.ClusterSector(m_Volume.clusterLimit - 1);
    const uint32_t spc = m_Volume.sectorsPerCluster;
    if (spc == 0) return true;
    // Clusters whose sector lies before the disk's start are passed over.
    uint64_t c = 2;
    if (m_Volume.clusterBase < 0)
      c = std::max<uint64_t>(c, (static_cast<uint64_t>(-m_Volume.clusterBase) + spc - 1) / spc);
    if (c >= m_Volume.clusterLimit) return true;

    std::vector<std::byte> single(m_Volume.sectorBytes);
    std::optional<SectorStream> stream;
    if (m_Volume.ClusterBytes() <= kWholeReadClusterBytes)
      stream.emplace(m_Source.device, static_cast<uint64_t>(m_Volume.ClusterSector(c)),
                     static_cast<uint64_t>(m_Volume.ClusterSector(m_Volume.clusterLimit)),
                     StreamChunkSectors(m_Volume.sectorBytes, spc));
    if (stream && !stream->HasBuffers()) stream.reset();
    std::optional<SectorStream::Chunk> chunk;
    uint32_t inChunk = 0;  // clusters of the chunk already looked at
    for (; c < m_Volume.clusterLimit; ++c) {
      const uint64_t at = static_cast<uint64_t>(m_Volume.ClusterSector(static_cast<uint32_t>(c)));
      std::span<const std::byte> sector;
      if (stream && (!chunk || inChunk == chunk->count / spc)) {
        chunk = stream->Next();
        inChunk = 0;
      }
      std::span<const std::byte> whole;
      if (chunk && chunk->whole) {
        whole = chunk->bytes.subspan(size_t{inChunk} * spc * m_Volume.sectorBytes,
                                     size_t{spc} * m_Volume.sectorBytes);
        sector = whole.first(m_Volume.sectorBytes);
      } else {
        // Only the cluster's first sector is read again: a bad sector elsewhere in it is never
        // asked about, as the search never needed it.
        std::fill(single.begin(), single.end(), std::byte{0});
        ReadSectors(m_Source.device, static_cast<int64_t>(at), 1, single);
        sector = single;
      }
      ++inChunk;
      LookAtCluster(sector, whole, static_cast<uint32_t>(c));
      m_Bar.Set(at, barEnd);
      m_Job.ReportCounts(ScanCounts::ListsAtSector, m_LastName, at);
      if (!m_Job.control.Checkpoint()) return false;
      if (m_Job.control.StopRequested()) {
        m_Stopped = true;
        break;
      }
    }
    return true;
  }

  // A directory cluster whose "." entry names the cluster it lies in becomes a folder; one of
  // directory entries without "." is kept as a folder's later cluster (read whole later when only
  // its first sector was read now). `whole` is the whole cluster, or empty.
  void LookAtCluster(std::span<const std::byte> sector, std::span<const std::byte> whole,
                     uint32_t c) {
    // Folders of a layout that puts clusters elsewhere open inside clusters of this one: where the
    // cluster was read whole they are seen as well, and count in judging the layouts.
    for (size_t at = m_Volume.sectorBytes; at + m_Volume.sectorBytes <= whole.size();
         at += m_Volume.sectorBytes) {
      const auto inside = whole.subspan(at, m_Volume.sectorBytes);
      if (StartsWithDotEntries(inside) && m_Dots.size() < kMostDots)
        m_Dots.push_back(
            {static_cast<uint64_t>(m_Volume.ClusterSector(c)) + at / m_Volume.sectorBytes,
             FatDirEntry(inside).DotCluster()});
    }
    if (!StartsWithDotEntries(sector)) {
      if (InPresentAreas(c) || InPresentAllocation(c)) return;
      if (!HoldsFolderContinuation(whole.empty() ? sector : whole, &m_Volume)) return;
      if (whole.empty())
        m_ToLookAt.push_back(c);
      else
        m_Continuations.push_back(DescribeContinuation(c, whole));
      return;
    }
    const uint32_t named = FatDirEntry(sector).DotCluster();
    // A folder of the present volume tells nothing of the old layout.
    const bool present = !m_PartitionMode && named == c &&
                         m_Volume.ClusterSector(c) ==
                             m_Present.clusterBase + int64_t{c} * m_Present.sectorsPerCluster &&
                         IsPresentVolumeFolder(c);
    if (!present && m_Dots.size() < kMostDots)
      m_Dots.push_back({static_cast<uint64_t>(m_Volume.ClusterSector(c)), named});
    if (named != c) return;
    if (!whole.empty()) m_FirstClusterTails.emplace(c, LongNameTail(whole));
    const FatDirEntry dot(sector.first(kFatEntryBytes));
    // Numbered by the folder count at its insertion: the names run in the order the search meets
    // the folders. Its own "." entry stands for the folder until its parent's entry names it.
    const std::string name =
        NamelessFolderName(g_ScanState.folderCount.load(std::memory_order_relaxed));
    const FatEntry self{
        .raw = dot, .cluster = c, .shortName = name, .longName = {}, .deleted = 'n'};
    AddFolderRecord(FatEntryFolder(self, FatDirEntry(sector.subspan(kFatEntryBytes)).DotCluster()));
    m_LastName = FatShortNameToUtf16(name);
  }

  // Step 3: the root's entries name the folders that sit at the top and add its files.
  bool InsertRoot() {
    const uint64_t unread = m_Reader->UnreadClusters();
    const FatWalk w = m_Reader->ReadRoot([this](const FatEntry& e) { return Take(e, 0); });
    g_ScanState.unread.folderClusters += static_cast<uint32_t>(m_Reader->UnreadClusters() - unread);
    if (w == FatWalk::Cancel) return false;
    if (w == FatWalk::Stop) m_Stopped = true;
    return true;
  }

  // Step 4: every folder's entries name its subfolders and add its files; the clusters that
  // carry a folder on are read after its own, and those no folder owns as folders under "Lost".
  bool InsertSubDirectories() {
    if (!PlaceContinuations()) return false;
    const uint64_t total = g_ScanState.folderCount.load(std::memory_order_relaxed);
    uint64_t done = 0;
    // Folders whose entries could all be no directory's: a cluster that merely looked like one.
    std::vector<FolderRecord*> noFolders;
    for (FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
      ++done;
      if (f->id == kLostFolderId || f->partition != m_Partition) continue;
      const uint32_t id = f->id;
      const auto take = [this, id](const FatEntry& e) { return Take(e, id); };
      const auto run = f->parentId == kLostFolderId ? m_LostRuns.find(id) : m_LostRuns.end();
      const uint64_t unread = m_Reader->UnreadClusters();
      const uint64_t taken = m_Reader->TakenEntries(), rejected = m_Reader->RejectedEntries();
      const FatWalk w = run != m_LostRuns.end() ? m_Reader->ReadRun(m_Plan.lost[run->second], take)
                                                : m_Reader->ReadFolder(id, f->deleted == 'y', take);
      g_ScanState.unread.folderClusters +=
          static_cast<uint32_t>(m_Reader->UnreadClusters() - unread);
      if (m_Reader->TakenEntries() == taken && m_Reader->RejectedEntries() != rejected)
        noFolders.push_back(f);
      if (w == FatWalk::Cancel) return false;
      m_Bar.Set(done, total);
      if (!m_Job.control.Checkpoint()) return false;
      if (w == FatWalk::Stop || m_Job.control.StopRequested()) {
        m_Stopped = true;
        break;
      }
    }
    if (noFolders.empty()) return true;
    // They are dropped; folders that named one their parent go under "Lost".
    for (FolderRecord* f : noFolders) UnlinkFolderRecord(*f);
    const bool stopped = m_Job.control.StopRequested();
    m_Job.control.ClearStop();
    const ScanEnd end = AssignFatLostFolders(m_Job, m_Partition);
    if (stopped) m_Job.control.RequestStop();
    return end != ScanEnd::Cancelled;
  }

  // The folders' later clusters: those only the first sector of which the search read (and, in
  // partition recovery, those the range search kept) are read whole; the ones in a folder's chain
  // (a FAT that still holds it) are the chain's; the rest are joined where a long name cut by a
  // cluster's end makes it certain (FatContinuations.h), and each run left over becomes a folder
  // "Dir<n>" under "Lost". Returns false when cancelled.
  bool PlaceContinuations() {
    if (m_PartitionMode) TakeSearchedSectors();
    const uint32_t spc = m_Volume.sectorsPerCluster;
    const size_t bytes = size_t{spc} * m_Volume.sectorBytes;
    if (bytes == 0) return true;
    std::vector<std::byte> cluster(bytes);
    const auto readCluster = [&](uint32_t c) {
      std::fill(cluster.begin(), cluster.end(), std::byte{0});
      ReadSectors(m_Source.device, m_Volume.ClusterSector(c), spc, cluster);
    };
    for (size_t i = 0; i < m_ToLookAt.size(); ++i) {
      readCluster(m_ToLookAt[i]);
      if (HoldsFolderContinuation(cluster, &m_Volume))
        m_Continuations.push_back(DescribeContinuation(m_ToLookAt[i], cluster));
      if (i % 256 == 0 && !m_Job.control.Checkpoint()) return false;
    }
    m_ToLookAt = {};
    std::sort(m_Continuations.begin(), m_Continuations.end(),
              [](const ContinuationCluster& a, const ContinuationCluster& b) {
                return a.cluster < b.cluster;
              });

    // The chains the FAT still holds, and the folders whose chain ends on a free entry, open.
    std::unordered_set<uint32_t> chained;
    std::vector<OpenFolderEnd> open;
    ClusterList chain;
    if (m_Volume.bits == 32 && m_Volume.IsDataCluster(m_Volume.rootCluster)) {
      FollowFatChain(m_Table, chain, m_Volume.rootCluster, 0);
      for (const uint32_t c : chain.Clusters()) chained.insert(c);
    }
    uint32_t looked = 0;
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
      if (f->id == kLostFolderId || f->partition != m_Partition) continue;
      if (!m_Volume.IsDataCluster(f->id)) continue;
      chain.Clear();
      FollowFatChain(m_Table, chain, f->id, f->deleted == 'y' ? kDeletedFolderCap : 0);
      for (const uint32_t c : chain.Clusters()) chained.insert(c);
      const uint32_t last = chain[chain.size() - 1];
      const std::optional<uint32_t> next = m_Table.Entry(last);
      if (next && *next != 0) continue;
      LongNameCut tail;
      if (const auto it = m_FirstClusterTails.find(last); it != m_FirstClusterTails.end()) {
        tail = it->second;
      } else {
        readCluster(last);
        tail = LongNameTail(cluster);
      }
      if (tail.set) open.push_back({f->id, last, tail});
      if (++looked % 256 == 0 && !m_Job.control.Checkpoint()) return false;
    }
    m_FirstClusterTails = {};
    std::erase_if(m_Continuations,
                  [&](const ContinuationCluster& c) { return chained.count(c.cluster) != 0; });

    m_Plan = PlanContinuations(m_Continuations, open);
    m_Continuations = {};
    m_Reader->FollowWith(&m_Plan.following);
    if (!m_Plan.lost.empty() && !FindFolderRecord(kLostFolderId, m_Partition))
      AddLostFolder(0, m_Partition);
    for (size_t i = 0; i < m_Plan.lost.size(); ++i) {
      const uint32_t id = m_Plan.lost[i].front();
      // Numbered by the folder count at its insertion, as the folders the search met.
      const std::string name =
          NamelessFolderName(g_ScanState.folderCount.load(std::memory_order_relaxed));
      NewFolder f;
      f.ansiName = name;
      f.parentId = kLostFolderId;
      f.id = id;
      // Where no folder of another layout was seen, the run is this layout's, and its locator says
      // where it was found (ScanEvidence.h ties its files to the layout by it); else it is 0.
      if (!m_OtherLayoutSeen) f.locator = static_cast<uint64_t>(m_Volume.ClusterSector(id));
      f.partition = m_Partition;
      if (AddFolderRecord(f)) m_LostRuns.emplace(id, i);
    }
    return m_Job.control.Checkpoint();
  }

  // Partition recovery: whether another file system the search found shares sectors with the
  // chosen one (one found by its folders alone reaches from its cluster base to the range's end),
  // another volume's boot sector lies inside it, or a folder lies inside it where its layout does
  // not put the cluster the folder's "." names (a format of it with another layout left that
  // folder, and runs of later folder clusters may be that format's too).
  bool OverlapsAnotherFileSystem() const {
    const auto sectorsOf = [this](const PartitionRecord& r) {
      const uint64_t first = r.startSector ? r.startSector : r.clusterBase;
      const uint64_t end =
          r.endSector > first ? r.endSector : std::max(m_Source.rangeEnd, first + 1);
      return std::make_pair(first, end);
    };
    std::vector<std::pair<uint64_t, uint64_t>> all;
    for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next)
      all.push_back(sectorsOf(*r));
    if (m_Partition < 1 || static_cast<size_t>(m_Partition) > all.size()) return false;
    const uint64_t first = all[static_cast<size_t>(m_Partition) - 1].first;
    const uint64_t end = all[static_cast<size_t>(m_Partition) - 1].second;
    for (size_t i = 0; i < all.size(); ++i)
      if (i + 1 != static_cast<size_t>(m_Partition) && all[i].first < end && first < all[i].second)
        return true;
    for (const FoundDirectoryRecord* d = g_ScanState.foundDirList.head; d; d = d->next)
      if (d->assignedPartition != static_cast<uint32_t>(m_Partition) && d->recordSector >= first &&
          d->recordSector < end)
        return true;
    // A volume whose boot sector the search met inside the chosen one, though it tied no folder
    // to it (a volume of root files only), was made over it too.
    return std::any_of(g_ScanState.volumeBootSectors.begin(), g_ScanState.volumeBootSectors.end(),
                       [&](uint64_t s) {
                         return s > first && s < end &&
                                std::none_of(all.begin(), all.end(),
                                             [s](const auto& a) { return a.first == s; });
                       });
  }

  // Partition recovery: the sectors the range search kept that start a cluster of the chosen
  // file system and lie inside it, not inside another file system found with its boot sector.
  void TakeSearchedSectors() {
    uint64_t low = 0, high = UINT64_MAX;
    std::vector<std::pair<uint64_t, uint64_t>> others;
    int32_t n = 0;
    for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next) {
      ++n;
      if (n == m_Partition) {
        low = r->startSector ? r->startSector : r->clusterBase;
        if (r->endSector > low) high = r->endSector;
      } else if (r->startSector != 0 && r->endSector > r->startSector) {
        others.emplace_back(r->startSector, r->endSector);
      }
    }
    const uint32_t spc = m_Volume.sectorsPerCluster;
    if (spc == 0) return;
    for (const uint64_t t : g_ScanState.fatDirectorySectors) {
      if (t < low || t >= high) continue;
      const int64_t rel = static_cast<int64_t>(t) - m_Volume.clusterBase;
      if (rel < 0 || rel % spc != 0) continue;
      const uint64_t c = static_cast<uint64_t>(rel) / spc;
      if (!m_Volume.IsDataCluster(c)) continue;
      if (std::any_of(others.begin(), others.end(),
                      [t](const auto& o) { return t >= o.first && t < o.second; }))
        continue;
      m_ToLookAt.push_back(static_cast<uint32_t>(c));
    }
  }

  // True when cluster c, where the layout read with puts it, shares a sector with the present
  // volume's FATs or root folder. Its format and what was written since wrote there: entries found
  // there are the present root's, in its own cluster numbers, never an old folder's later cluster.
  bool InPresentAreas(uint32_t c) const {
    const auto [first, end] = m_PresentAreas;
    const int64_t at = m_Volume.ClusterSector(c);
    if (first >= end || at < 0) return false;
    const uint64_t from = static_cast<uint64_t>(at);
    return from < end && first < from + m_Volume.sectorsPerCluster;
  }

  // True when cluster c, read with a layout other than the present one, shares a sector with a
  // cluster the present FATs give away: what lies there was written since the format (the present
  // root's later clusters, a present folder's, a file's), and entries found there are the present
  // volume's, in its own cluster numbers, never an old folder's later cluster. With the present
  // layout the FATs' chains tell the present folders' clusters apart already.
  bool InPresentAllocation(uint32_t c) {
    const ClusterPlacement reading{m_Volume.sectorsPerCluster, m_Volume.clusterBase};
    const uint32_t spc = m_Present.sectorsPerCluster;
    if (m_PartitionMode || reading == m_Present || spc == 0) return false;
    const int64_t at = m_Volume.ClusterSector(c);
    const int64_t end = at + int64_t{m_Volume.sectorsPerCluster};
    const int64_t dataStart = m_Present.clusterBase + 2 * int64_t{spc};
    if (at < 0 || end <= dataStart) return false;
    const int64_t from = std::max(at, dataStart);
    for (int64_t p = (from - m_Present.clusterBase) / spc;
         m_Present.clusterBase + p * int64_t{spc} < end; ++p)
      if (p <= int64_t{UINT32_MAX} && IsPresentVolumeFolder(static_cast<uint32_t>(p))) return true;
    return false;
  }

  // True when the present FATs give cluster c (of the present layout) to the present volume: the
  // first FAT tells, the second where the first's sector could not be read.
  bool IsPresentVolumeFolder(uint32_t c) {
    for (std::optional<FatTable>& table : m_PresentTables) {
      if (!table) continue;
      if (const std::optional<uint32_t> entry = table->Entry(c)) return *entry != 0;
    }
    return false;
  }

  FatWalk Take(const FatEntry& e, uint32_t parent) {
    if (e.IsDirectory()) {
      // The folder this entry names is the one found at its cluster under this parent; an entry
      // that points elsewhere (a reused cluster, a stale entry) names nothing.
      // A renamed folder leaves the entry of its old name behind, deleted, beside the live one:
      // the live entry's name is the folder's, whichever comes first.
      FolderRecord* f = FindFolderRecord(e.cluster, m_Partition);
      const bool live = !e.raw.IsDeleted();
      if (f && f->parentId == parent && (live || !m_NamedByLiveEntry.count(f->id))) {
        NameFolderFromEntry(*f, e);
        if (live) m_NamedByLiveEntry.insert(f->id);
      }
    } else {
      AddFatFileRecord(e, parent, /*withLocator=*/true);
    }
    m_Job.ReportCounts(ScanCounts::Lists, [&] { return e.DisplayName(); });
    if (!m_Job.control.Checkpoint()) return FatWalk::Cancel;
    if (m_Job.control.StopRequested()) return FatWalk::Stop;
    return FatWalk::GoOn;
  }

  ScanJob& m_Job;
  ScanObserver& m_Ui;
  ScanSource m_Source;  // with the layout the folders agree with, once it is settled
  bool m_PartitionMode;
  int16_t m_Partition;
  FatVolume m_Volume;
  FatTable m_Table;
  // The layout and the FATs of the volume as its boot sector gives it now (outside partition
  // recovery), which tell the present volume's folders from the old ones.
  ClusterPlacement m_Present;
  std::optional<FatTable> m_PresentTables[2];
  // The sectors of its FATs and root folder (FAT12/16), first and end; empty when not known.
  std::pair<uint64_t, uint64_t> m_PresentAreas{0, 0};
  std::optional<FatDirectoryReader> m_Reader;  // made anew with the volume when the layout changes
  ScanBar m_Bar;
  std::u16string m_LastName;
  bool m_Stopped = false;
  // Old folders were found that the layout read with does not place (another format's), or, in
  // partition recovery, another found file system overlaps the chosen one.
  bool m_OtherLayoutSeen = false;
  // Later clusters of folders: described whole, or to be read whole (first sector seen only).
  std::vector<ContinuationCluster> m_Continuations;
  std::vector<uint32_t> m_ToLookAt;
  // The long-name cut each folder's first cluster ends with, where the search read it whole.
  std::unordered_map<uint32_t, LongNameCut> m_FirstClusterTails;
  ContinuationPlan m_Plan;
  std::unordered_map<uint32_t, size_t> m_LostRuns;  // folder id -> index in m_Plan.lost
  // Folders a live entry has named.
  std::unordered_set<uint32_t> m_NamedByLiveEntry;
  // The sectors met that open a folder, with the cluster each one's "." names.
  std::vector<DotSector> m_Dots;
};

}  // namespace

ScanEnd FatFormattedScanThread(ScanJob& job) {
  const ScanSource source = TakeScanSource();
  const SourceReadScope reading(source.read);
  return FatFormattedScan(job, source);
}

ScanEnd FatFormattedScan(ScanJob& job, const ScanSource& source) {
  const bool partitionMode = g_PartitionMode.load() != 0;
  const ScanEnd end = FatFormattedScanner(job, source, partitionMode).Run();
  if (end == ScanEnd::Finished || end == ScanEnd::Stopped)
    g_ScanState.fatLayoutUnconfirmed = JudgeFatListsLayout().Unconfirmed();
  return end;
}

ScanEnd AssignFatLostFolders(ScanJob& job, int16_t partition) {
  uint32_t moved = 0;
  return MoveLostFolders(job, 0, partition, moved, /*showDetail=*/false);
}
