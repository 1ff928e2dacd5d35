#include "pages/imaging/ImagingTargets.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/DeviceNamespace.h"
#include "saving/imaging/ImageGlobals.h"
#include "storage/DiskImageFolder.h"
#include "storage/GeometryStore.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"

bool DiskOpenElsewhere(int number) {
  auto device = OpenDevice(DiskDevicePath(number), DeviceAccess::ReadExclusive);
  if (!device) return true;
  device->Close();
  return false;
}

TargetDiskList ImagingTargetDisks(const DiskInUseFn& inUse) {
  TargetDiskList list;
  if (PublishDiskGeometry() != 1) return list;
  list.storeRead = true;
  // The source is known by what was chosen, never by a device name: another disk may have taken
  // its name since, and another name may show its bytes.
  const SourceChoice source = CurrentSourceChoice();
  const SourceStorage storage = ChosenSourceStorage();
  for (int n = 0; n < kDevicePathCount; ++n) {
    const std::optional<StoredDiskGeometry> stored = ReadDiskGeometry(n);
    if (!stored || stored->kind == "Image") continue;
    // The image is written through the device name of entry N: an entry the source page has
    // taken for a logical drive no longer names disk N.
    if (DevicePathAt(n) != DiskDevicePath(n)) continue;
    // The source's own name is never offered either, whatever it names now.
    const bool deviceSource = !source.image && !source.virtualFile;
    if (deviceSource && DiskDevicePath(n) == CurrentDevicePath()) continue;
    ListedDevice listed = ListDevice(DiskDevicePath(n));
    if (deviceSource && source.identity && listed.identity == source.identity) continue;
    if (JudgeTargetDisk(DiskDevicePath(n), storage).place == TargetPlace::OnSource) continue;
    if (inUse && inUse(n)) continue;
    TargetDisk disk;
    disk.number = n;
    disk.name = "Disk" + std::to_string(n);
    disk.model = stored->model;
    disk.sizeBytes = stored->sizeBytes;
    disk.node = listed.storage.node;
    disk.identity = listed.identity;
    list.disks.push_back(std::move(disk));
  }
  return list;
}

namespace {

// The first line of a refusal, the judgement's reason below it.
std::string RefusalText(const TargetJudgement& judgement, const std::string& what) {
  std::string first =
      judgement.place == TargetPlace::OnSource
          ? what + " lies on the source: the image would be written over the data it copies."
          : "It cannot be told whether " + what + " lies on the source, so the image is not " +
                "written there.";
  first.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(first.front())));
  return judgement.reason.empty() ? first : first + "\r\n\r\n" + judgement.reason;
}

}  // namespace

std::optional<std::string> TargetDiskRefusal(const TargetDisk& target) {
  const TargetJudgement judgement =
      JudgeTargetDisk(DiskDevicePath(target.number), ChosenSourceStorage());
  if (judgement.place != TargetPlace::Apart) return RefusalText(judgement, target.name);
  if (TargetDiskReadOnly(DiskDevicePath(target.number)))
    return target.name + " is read-only: the system lets nothing be written to it.";
  return std::nullopt;
}

std::optional<std::string> ImageFolderRefusal(std::string_view imagePath) {
  const TargetJudgement judgement =
      JudgeTargetFolder(ImageFolderOf(imagePath), ChosenSourceStorage());
  if (judgement.place == TargetPlace::Apart) return std::nullopt;
  return RefusalText(judgement, "the image folder");
}

bool TargetStillListed(const TargetDisk& target) {
  return IdentifyDevice(DiskDevicePath(target.number)) == target.identity;
}

namespace {

// The device name held to the target last chosen.
std::string& HeldTarget() {
  static std::string held;
  return held;
}

}  // namespace

void ForgetImagingTarget() {
  // The source keeps its own name's hold; only the earlier target's is let go.
  std::string& held = HeldTarget();
  if (!held.empty() && held != CurrentDevicePath()) ForgetExpectedDevice(held);
  held.clear();
}

void ChooseImagingTarget(const TargetDisk& target) {
  g_ImageToDisk = 1;
  g_ImageTargetDisk = target.number;
  g_ImageTargetLabel = TargetDiskLabel(target);
  ForgetImagingTarget();
  std::string& held = HeldTarget();
  // The source's own name stays held to the source: the worker refuses that target by its name,
  // and holding it to another disk would let the source's reads go there.
  if (!target.identity || DiskDevicePath(target.number) == CurrentDevicePath()) return;
  held = DiskDevicePath(target.number);
  ExpectDevice(held, *target.identity);
}

std::string TargetDiskSizeText(uint64_t bytes) {
  if (bytes == 0) return "0";
  struct Unit {
    int shift;
    const char* suffix;
  } const units[] = {{40, " TB"}, {30, " GB"}, {20, " MB"}, {10, " KB"}};
  for (const Unit& u : units) {
    if (u.shift == 10 || bytes >= (uint64_t{1} << u.shift)) {
      char text[48];
      std::snprintf(text, sizeof text, "%.1f%s",
                    static_cast<double>(bytes) / static_cast<double>(uint64_t{1} << u.shift),
                    u.suffix);
      return text;
    }
  }
  return "0";
}

std::string DataLossQuestion(const TargetDisk& target) {
  std::string facts = target.sizeBytes ? TargetDiskSizeText(target.sizeBytes) : std::string();
  if (!target.node.empty()) facts += (facts.empty() ? "" : ", ") + target.node;
  const std::string disk = TargetDiskLabel(target) + (facts.empty() ? "" : " (" + facts + ")");
  return "All data will be lost in Target Disk -\r\n" + disk +
         "\r\n\r\nAre you sure you want to continue ?\r\n";
}

std::optional<std::string> ImageReplaceQuestion(std::string_view imagePath) {
  const std::string first = ImagePiecePath(imagePath, 0);
  std::error_code error;
  // Whatever holds the name counts, a link or a file that cannot be read included.
  if (!std::filesystem::exists(std::filesystem::symlink_status(first, error))) return std::nullopt;
  // The file's own name: the folder is in view in the path field, and a long path would be cut.
  const std::string name = std::filesystem::path(first).filename().string();
  return "The target folder already holds " + name + ".\r\n\r\nDo you want to replace it ?\r\n";
}

std::string TargetDiskLabel(const TargetDisk& target) {
  return target.name + " - " + target.model;
}

std::string BrowsedImagePath(std::string_view folder) {
  return ImageFileInFolder(folder);
}

std::optional<std::string> ImageFileOfTarget(std::string_view typed) {
  if (typed.empty()) return std::nullopt;
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(typed), error))
    return BrowsedImagePath(typed);
  if (ImagePieceBase(typed) == typed) return std::nullopt;
  return std::string(typed);
}

std::string ImageFolderOf(std::string_view path) {
  if (ImagePieceBase(path) != path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) return std::string(path.substr(0, slash == 0 ? 1 : slash));
  }
  return std::string(path);
}

uint64_t ImagingSourceBytes(int64_t startSector, int64_t endSector, int32_t bytesPerSector) {
  if (endSector <= startSector || bytesPerSector <= 0) return 0;
  return static_cast<uint64_t>(endSector - startSector) * static_cast<uint64_t>(bytesPerSector);
}

uint64_t FreeBytesAt(std::string_view path) {
  std::error_code error;
  const std::filesystem::space_info space =
      std::filesystem::space(std::filesystem::path(ImageFolderOf(path)), error);
  return error ? 0 : static_cast<uint64_t>(space.available);
}
