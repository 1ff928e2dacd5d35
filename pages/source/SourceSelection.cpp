#include "pages/source/SourceSelection.h"

#include <filesystem>

#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "platform/DeviceNamespace.h"
#include "platform/ProcessRights.h"
#include "prompts/UserPrompts.h"
#include "storage/DiskImageFolder.h"
#include "storage/GeometryStore.h"
#include "storage/SourceGlobals.h"
#include "storage/partitions/DiskListing.h"
#include "storage/partitions/DiskPartitions.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVirtualFilePrefix = "Virtual File";
// The pieces of one image: far more than any disk needs (2 GiB each), few enough to count fast.
constexpr int kMaxImagePieces = 1 << 16;

std::string DiskName(int number) {
  return "Disk" + std::to_string(number);
}

// Entry 0 as a disk reads it: reads then go to entry g_CurrentDevice.
const std::string kFirstDiskEntry = DiskDevicePath(0);

// What every choice of a disk image holds besides its range.
SourceChoice ImageChoice(const SourceNode& node) {
  SourceChoice choice;
  choice.kind = ChosenSource::Image;
  choice.image = true;
  choice.imageFolder = node.imageFolder;
  choice.multiFile = node.multiFile;
  choice.bytesPerSector = node.bytesPerSector;
  choice.driveLetter = 0;
  choice.storage = node.storage;
  return choice;
}

// A physical disk read through entry N of the device names in its own sector size, from the
// click on: Next no longer finds the disk again from the node's text. An image is entry N too, the
// entry its geometry was stored under.
SourceChoice DiskChoice(const SourceNode& node) {
  SourceChoice choice = node.kind == SourceNodeKind::Image ? ImageChoice(node) : SourceChoice{};
  choice.device = static_cast<int16_t>(node.number);
  choice.driveLetter = 0;
  choice.firstEntry = kFirstDiskEntry;
  if (node.kind == SourceNodeKind::Image) return choice;
  choice.kind = ChosenSource::Disk;
  choice.bytesPerSector = node.bytesPerSector;
  choice.deviceName = DiskDevicePath(node.number);
  choice.identity = node.identity;
  choice.storage = node.storage;
  return choice;
}

int32_t UsableSectorSize(int64_t bytes) {
  return IsValidSectorSize(bytes) ? static_cast<int32_t>(bytes) : 512;
}

bool IsVirtualFileMedia(int number) {
  const auto stored = ReadDiskGeometry(number);
  return stored && stored->mediaType.starts_with(kVirtualFilePrefix);
}

}  // namespace

int64_t WholeDiskStartSector(int recoveryMode) {
  return recoveryMode == kCreateDiskImage ? 0 : 63;
}

SourceSelection::SourceSelection(FolderTreeModel& tree, SourcePageView& view,
                                 DriveCatalogue& drives)
    : m_Tree(tree), m_View(view), m_Drives(drives) {}

const SourceNode* SourceSelection::NodeOf(TreeItem item) const {
  auto it = m_Nodes.find(item);
  return it == m_Nodes.end() ? nullptr : &it->second;
}

const SourceNode* SourceSelection::DiskNode(int number) const {
  for (const auto& [item, node] : m_Nodes)
    if ((node.kind == SourceNodeKind::Disk || node.kind == SourceNodeKind::Image) &&
        node.number == number)
      return &node;
  return nullptr;
}

SourceNode* SourceSelection::Find(TreeItem item) {
  auto it = m_Nodes.find(item);
  return it == m_Nodes.end() ? nullptr : &it->second;
}

void SourceSelection::RecordPartitionNodes(int disk) {
  const DiskPartitions& block = g_DiskPartitions[static_cast<size_t>(disk)];
  for (int k = 0; k < block.count && k < kMaxListedPartitions; ++k) {
    const TreeItem item = block.entries[static_cast<size_t>(k)].treeItem;
    if (item == kNoItem || !m_Tree.IsValid(item)) continue;
    SourceNode node;
    node.kind = SourceNodeKind::Partition;
    node.number = disk;
    node.partition = k;
    m_Nodes[item] = node;
  }
}

bool SourceSelection::EnumerateSources(int recoveryMode) {
  m_RecoveryMode = recoveryMode;
  m_Nodes.clear();
  m_Tree.InitRoots(TreeMode::Sources, recoveryMode, {});
  for (TreeItem group : {m_Tree.ThisPcItem(), m_Tree.RootItem(), m_Tree.LogicalDrivesItem(),
                         m_Tree.DiskImageGroupItem()})
    if (group != kNoItem) m_Nodes[group] = SourceNode{};

  // A new listing: whatever was chosen before is chosen again from it.
  ForgetSourceDevice();
  for (const LogicalDrive& drive : m_Drives.LogicalDrives()) {
    if (drive.letter < 'C' || drive.letter > 'Z') continue;
    const TreeItem item =
        m_Tree.InsertItem(m_Tree.LogicalDrivesItem(), LogicalDriveNodeText(drive), kImageDisk);
    SourceNode node;
    node.kind = SourceNodeKind::Drive;
    node.letter = drive.letter;
    ListedDevice listed = ListDevice(DriveDevicePath(drive.letter));
    node.identity = listed.identity;
    node.storage = std::move(listed.storage);
    m_Nodes[item] = node;
  }

  // A store that cannot be written has been reported; the disks are then left out rather than
  // listed from what an earlier run left behind.
  const bool storeWritten = PublishDiskGeometry() == 1;
  const int32_t keptSectorSize = g_BytesPerSector;
  std::vector<int> numbers;
  std::vector<DiskToList> disks;
  for (int d = 0; storeWritten && d < kGeometryEntryCount; ++d) {
    const auto stored = ReadDiskGeometry(d);
    if (!stored) continue;
    numbers.push_back(d);
    // Each disk's table is read in its own sector size, the one its choice carries.
    disks.push_back({DiskDevicePath(d),
                     static_cast<uint32_t>(UsableSectorSize(stored->bytesPerSector)),
                     stored->sizeBytes});
  }
  const std::vector<std::optional<ListedDisk>> answers = ListDisks(disks);
  std::vector<std::string> refusedForRights;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int d = numbers[i];
    const TreeItem item = m_Tree.AddDiskNode(DiskName(d), 1);
    if (item == kNoItem) break;
    SourceNode node;
    node.kind = SourceNodeKind::Disk;
    node.number = d;
    node.bytesPerSector = static_cast<int32_t>(disks[i].bytesPerSector);
    node.sizeBytes = disks[i].sizeBytes;
    node.place = DiskPlaceOf(DiskDevicePath(d));
    const std::optional<ListedDisk>& answer = answers[i];
    if (!answer) {
      // Its table could not be read in time: the disk says so instead of looking empty, and a
      // click on it reads nothing.
      node.answering = false;
      m_Nodes[item] = node;
      m_Nodes[m_Tree.InsertItem(item, std::string(kNotAnsweringNodeText), kImageDisk)] =
          SourceNode{};
      m_Tree.Expand(item);
      continue;
    }
    node.identity = answer->listed.identity;
    node.storage = answer->listed.storage;
    m_Nodes[item] = node;
    if (answer->refusedForRights) {
      // Its table cannot be read: the disk says why instead of looking empty.
      refusedForRights.push_back(RefusedSourceName(DiskName(d), DiskDevicePath(d)));
      const std::string_view note =
          RunsAsAdministrator() ? kNotAllowedNodeText : kNeedsRightsNodeText;
      m_Nodes[m_Tree.InsertItem(item, std::string(note), kImageDisk)] = SourceNode{};
      m_Tree.Expand(item);
      continue;
    }
    m_Tree.ListPartitions(d, answer->partitions);
    RecordPartitionNodes(d);
    m_Tree.Expand(item);
  }
  // Past ten disks the others have no name to be read by: the page says how many, and how to
  // bring them in.
  if (const size_t leftOut = storeWritten ? DisksWithoutSlot() : 0; leftOut > 0)
    m_Nodes[m_Tree.InsertItem(m_Tree.RootItem(), DisksLeftOutNodeText(leftOut), kImageDisk)] =
        SourceNode{};
  SourceChoice nothing;
  nothing.bytesPerSector = keptSectorSize;
  ApplySourceChoice(nothing);
  m_RefusedForRights = refusedForRights;
  m_Tree.Expand(m_Tree.LogicalDrivesItem());
  m_Tree.Expand(m_Tree.RootItem());
  return storeWritten;
}

void SourceSelection::TellDisksRefusedForRights() {
  if (m_RefusedForRights.empty()) return;
  const std::vector<std::string> refused = std::move(m_RefusedForRights);
  m_RefusedForRights.clear();
  // With the rights already there, starting again changes nothing: the refusal is said once in
  // a run, not on every visit of the page.
  if (RunsAsAdministrator()) {
    if (g_RightsRefusalTold) return;
    g_RightsRefusalTold = true;
  }
  Prompts().ViewMsgBox(RightsRefusalText(refused));
}

void SourceSelection::OnSourceItemClicked(TreeItem item) {
  if (!m_Tree.IsValid(item)) return;
  g_ListedAgainSinceChoice = false;
  if (item == m_Tree.DiskImageGroupItem()) {
    ImageGroupStep();
    return;
  }
  SelectNode(item);
}

void SourceSelection::SelectNode(TreeItem item) {
  const SourceNode* found = Find(item);
  if (!found || item == m_Tree.ThisPcItem()) return;
  const SourceNode node = *found;
  switch (node.kind) {
    case SourceNodeKind::Group:
      // A note the listing made is no source: Next asks for a disk.
      NoSource(IsNoteNode(item) ? std::string(kPhysicalDisksText) : m_Tree.Text(item));
      return;
    case SourceNodeKind::Disk:
    case SourceNodeKind::Image:
      WholeDiskStep(item, node);
      return;
    case SourceNodeKind::Drive:
      LogicalDriveStep(item, node);
      return;
    case SourceNodeKind::Partition:
      // The partition step follows (OnPartitionStep), for clicks and keys alike.
      return;
  }
}

bool SourceSelection::IsNoteNode(TreeItem item) const {
  // The notes are the group nodes below a disk, and the one after the disks.
  const TreeItem parent = m_Tree.Parent(item);
  const SourceNode* above = NodeOf(parent);
  return (above && above->kind == SourceNodeKind::Disk) ||
         (parent == m_Tree.RootItem() && !m_Tree.HasChildren(item));
}

void SourceSelection::NoSource(std::string_view name) {
  SourceChoice none;
  none.name = name;
  ApplySourceChoice(none);
  m_View.ShowDiskInfo(-1);
}

void SourceSelection::WholeDiskStep(TreeItem item, const SourceNode& node) {
  (void)item;
  if (node.kind == SourceNodeKind::Image && !node.ready) {
    // Next then asks for a disk image that can be read.
    NoSource(kDiskImageText);
    return;
  }
  SourceChoice choice = DiskChoice(node);
  choice.name = DiskName(node.number);
  choice.virtualFile = IsVirtualFileMedia(node.number);
  const auto stored = ReadDiskGeometry(node.number);
  const uint64_t size = stored ? stored->sizeBytes : 0;
  choice.endSector = static_cast<int64_t>(
      std::min<uint64_t>(size / static_cast<uint64_t>(node.bytesPerSector), kMaxSourceSector));
  choice.startSector = WholeDiskStartSector(m_RecoveryMode);
  choice.fileSystem = FileSystemKind::Unknown;
  choice.model = stored ? stored->model : std::string();
  ApplySourceChoice(choice);
  m_View.ShowDiskInfo(node.number);
}

void SourceSelection::LogicalDriveStep(TreeItem item, const SourceNode& node) {
  SourceChoice choice;
  choice.kind = ChosenSource::Drive;
  choice.name = m_Tree.Text(item);
  choice.driveLetter = node.letter;
  choice.firstEntry = DriveDevicePath(node.letter);
  choice.device = 0;
  choice.deviceName = DriveDevicePath(node.letter);
  choice.identity = node.identity;
  choice.storage = node.storage;
  // The drive's own sector size before its boot sector is read.
  DiskGeometry geometry;
  choice.bytesPerSector = g_BytesPerSector;
  if (QueryDriveGeometry(DriveDevicePath(node.letter), geometry) &&
      IsValidSectorSize(geometry.bytesPerSector))
    choice.bytesPerSector = static_cast<int32_t>(geometry.bytesPerSector);
  ApplySourceChoice(choice);
  const uint64_t sectors = geometry.sizeBytes / static_cast<uint64_t>(*choice.bytesPerSector);
  m_Tree.EnumDiskPartitions(0, 0, false, sectors);
  const DiskPartitions& block = g_DiskPartitions[0];
  if (block.count > 0) {
    choice.startSector =
        static_cast<int64_t>(std::min<uint64_t>(block.entries[0].startSector, kMaxSourceSector));
    choice.endSector =
        static_cast<int64_t>(std::min<uint64_t>(block.entries[0].endSector, kMaxSourceSector));
    choice.fileSystem = block.names[0];
    // Not a file system the program reads otherwise: Next asks for a partition type.
    ApplySourceChoice(choice);
  }
  if (const auto drive = m_Drives.Drive(node.letter)) {
    m_View.ShowVolumeInfo(*drive);
  } else {
    LogicalDrive gone;
    gone.letter = node.letter;
    m_View.ShowVolumeInfo(gone);
  }
}

void SourceSelection::OnPartitionStep(TreeItem item) {
  const SourceNode* found = Find(item);
  if (!found || found->kind != SourceNodeKind::Partition) return;
  const SourceNode partition = *found;
  const TreeItem parentItem = m_Tree.Parent(item);
  const SourceNode* parent = Find(parentItem);
  if (!parent) return;
  const SourceNode disk = *parent;
  const int n = partition.number;
  // The disk's table is read again through the chosen disk's name, held to its identity.
  SourceChoice choice = DiskChoice(disk);
  choice.nodeText = m_Tree.Text(item);
  choice.name = DiskName(n);
  choice.virtualFile = IsVirtualFileMedia(n);
  choice.firstEntry = kFirstDiskEntry;
  const auto stored = ReadDiskGeometry(n);
  choice.model = stored ? stored->model : std::string();
  ApplySourceChoice(choice);
  m_Tree.EnumDiskPartitions(n, 0, false,
                            disk.sizeBytes / static_cast<uint64_t>(disk.bytesPerSector));
  const DiskPartitions& block = g_DiskPartitions[static_cast<size_t>(n)];
  for (int k = 0; k < block.count && k < kMaxListedPartitions; ++k) {
    const PartitionEntry& e = block.entries[static_cast<size_t>(k)];
    if (e.treeItem != item) continue;
    choice.device = static_cast<int16_t>(n);
    choice.diskNumber = static_cast<int16_t>(n);
    choice.startSector = static_cast<int64_t>(std::min<uint64_t>(e.startSector, kMaxSourceSector));
    choice.endSector = static_cast<int64_t>(std::min<uint64_t>(e.endSector, kMaxSourceSector));
    choice.partitionIndex = static_cast<int16_t>(k);
    choice.fileSystem = block.names[static_cast<size_t>(k)];
    ApplySourceChoice(choice);
    m_View.ShowPartitionInfo();
    return;
  }
  // The table no longer lists this partition: nothing is chosen.
  m_View.ShowDiskInfo(-1);
}

void SourceSelection::ImageGroupStep() {
  const auto folder = m_View.ChooseImageFolder();
  // Cancelled: the source chosen before stays chosen.
  if (!folder) return;
  AddImageFolder(*folder);
}

TreeItem SourceSelection::AddImageFolder(const std::string& folder) {
  const std::string first = ImagePieceInFolder(folder, 0);
  // A folder without an image is told and then changes nothing, as a cancel: no node for a file
  // that is not there, and the earlier choice keeps its panel.
  std::error_code error;
  if (!fs::is_regular_file(first, error)) {
    Prompts().ViewMsgBox(kImagePathNotFoundText);
    return kNoItem;
  }
  NoSource(kDiskImageText);
  const TreeItem item = m_Tree.AddImageNode(first);
  if (item == kNoItem) return kNoItem;
  SourceNode node;
  node.kind = SourceNodeKind::Image;
  node.ready = false;
  m_Nodes[item] = node;
  if (SetUpImage(item, folder)) SelectNode(item);
  m_Tree.Expand(item);
  return item;
}

bool SourceSelection::SetUpImage(TreeItem item, const std::string& folder) {
  SourceNode& node = m_Nodes[item];
  int32_t bytesPerSector = 512;
  if (ReadImageBytesPerSector(folder, bytesPerSector) != 1) {
    Prompts().ViewMsgBox(kImageSectorSizeText);
    NoSource("");
    return false;
  }
  uint64_t total = 0;
  int pieces = 0;
  for (; pieces < kMaxImagePieces; ++pieces) {
    const fs::path piece = fs::path(folder) / ImagePieceName(kImagePieceBase, pieces);
    std::error_code error;
    if (!fs::exists(piece, error)) break;
    const uintmax_t size = fs::file_size(piece, error);
    if (!error) total += size;
  }
  // The entry takes the first free number, so an image never shares a number with a disk.
  const int entry =
      AddDiskImageGeometry(kDiskImageText, total, static_cast<uint32_t>(bytesPerSector));
  if (entry < 0 || entry >= kPartitionDiskCount) {
    NoSource("");
    return false;
  }
  node.kind = SourceNodeKind::Image;
  node.number = entry;
  node.imageFolder = ImageFolderPath(folder);
  node.bytesPerSector = bytesPerSector;
  node.multiFile = pieces > 1;
  node.sizeBytes = total;
  node.storage = ImageStorage(folder);
  node.ready = true;
  SourceChoice reading = ImageChoice(node);
  reading.name = DiskName(entry);
  reading.firstEntry = kFirstDiskEntry;
  ApplySourceChoice(reading);
  m_Tree.EnumDiskPartitions(entry, 0, true, total / static_cast<uint64_t>(bytesPerSector));
  RecordPartitionNodes(entry);
  return true;
}

void SourceSelection::OnKeyNavigate(TreeItem item) {
  if (!m_Tree.IsValid(item) || item == m_Tree.ThisPcItem()) return;
  g_ListedAgainSinceChoice = false;
  if (item == m_Tree.DiskImageGroupItem()) {
    ImageFileByKey();
    return;
  }
  // The arrow keys choose what they move to, as a click on it would.
  SelectNode(item);
  OnPartitionStep(item);
}

void SourceSelection::ImageFileByKey() {
  const TreeItem group = m_Tree.DiskImageGroupItem();
  for (;;) {
    const auto path = m_View.ChooseImageFile();
    if (!path) return;
    bool listed = false;
    for (TreeItem c = m_Tree.FirstChild(group); c != kNoItem; c = m_Tree.NextSibling(c))
      if (m_Tree.Text(c) == *path) listed = true;
    if (listed) {
      Prompts().ViewMsgBox(kImageAlreadyListedText);
      continue;
    }
    const TreeItem item = m_Tree.AddImageNode(*path);
    if (item == kNoItem) return;
    SourceNode node;
    node.kind = SourceNodeKind::Image;
    node.ready = false;
    m_Nodes[item] = node;
    // A piece of one of the program's images is read through its folder, as the folder choice
    // does; any other file cannot be read as a disk and stays unusable.
    const fs::path chosen(*path);
    const std::string name = chosen.filename().string();
    const bool isPiece = ImagePieceNumber(name, kImagePieceBase).has_value();
    const std::string folder = chosen.parent_path().string();
    std::error_code error;
    if (isPiece &&
        fs::is_regular_file(fs::path(folder) / ImagePieceName(kImagePieceBase, 0), error) &&
        SetUpImage(item, folder)) {
      SelectNode(item);
      m_Tree.Expand(item);
    } else {
      NoSource(kDiskImageText);
    }
    m_View.ShowImageFileTimes(*path);
    return;
  }
}
