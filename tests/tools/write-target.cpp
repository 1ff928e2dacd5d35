// Test driver: the program's every write target judged and used as the pages use them, on a
// system root the test lays out (its sysfs, mount table and /proc holding only the test's own
// devices, mounts and FUSE drivers). The source is the disk of the root whose node is SOURCE
// ("/dev/loop3"), chosen as the source page chooses it; sectors S to E of it (the whole disk when
// omitted) are imaged.
//
//   write-target --root DIR --source NODE [--start S --end E] ACTION...
//
// Each action prints one line, with "\r\n" in texts shown as " | ":
//   --copy-into DIR    copy<TAB>asked<TAB>QUESTION, or copy<TAB>not asked<TAB>WHAT, WHAT being
//                      "ready" or why the folder cannot take the copy; the question is answered
//                      No, as the path dialog then stays and makes nothing
//   --targets          target<TAB>NODE<TAB>offered, or target<TAB>NODE<TAB>refused<TAB>TEXT (what
//                      Next says), for every disk the imaging page lists
//   --image-into DIR   Next of type Image: image-into<TAB>refused<TAB>TEXT, or the worker run
//                      after it: image-into<TAB>notice<TAB>TEXT
//   --image-onto NODE  Next of type Disk for the listed disk of node NODE: image-onto<TAB>not
//                      offered, image-onto<TAB>refused<TAB>TEXT, or image-onto<TAB>notice<TAB>TEXT
//   --worker-into DIR, --worker-onto NODE
//                      the disk-image worker alone, as if the page had let the target through:
//                      worker<TAB>notice<TAB>TEXT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pages/copy/CopyTexts.h"
#include "pages/copy/TargetFolderCheck.h"
#include "pages/imaging/ImagingTargets.h"
#include "platform/DeviceNamespace.h"
#include "platform/RegistryStore.h"
#include "prompts/CopyErrorPrompt.h"
#include "prompts/UserPrompts.h"
#include "saving/ProgramState.h"
#include "saving/imaging/DiskImageWorker.h"
#include "saving/imaging/ImageGlobals.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceStorage.h"

namespace {

class ToolPrompts final : public UserPrompts {
 public:
  void ViewMsgBox(std::string_view text) override { notices.emplace_back(text); }
  int ViewQuestionMsg(std::string_view) override { return 2; }
  int AskBadSector() override { return 1; }
  void FatalBox(std::string_view, std::string_view) override {}
  std::vector<std::string> notices;
};

std::string Shown(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " | ");
  return text;
}

// The disk number whose device name names node of the root now; -1 when none does.
int DiskOfNode(const std::string& node) {
  const std::string want = SystemPath(node);
  for (int n = 0; n < kDevicePathCount; ++n)
    if (ResolveDevicePath(DiskDevicePath(n)) == want) return n;
  return -1;
}

std::string NodeOfDisk(int n) {
  const std::optional<std::string> path = ResolveDevicePath(DiskDevicePath(n));
  if (!path) return "?";
  const std::string root = SystemRoot();
  return path->starts_with(root) ? path->substr(root.size()) : *path;
}

std::string RunWorker(ToolPrompts& prompts) {
  prompts.notices.clear();
  ScanControl control;
  ScanObserver observer;
  ScanJob job{control, observer};
  DiskImageThread(job);
  ForgetImagingTarget();
  std::string told;
  for (const std::string& n : prompts.notices) told += (told.empty() ? "" : " / ") + Shown(n);
  return told;
}

int Usage(const char* argv0) {
  std::fprintf(stderr,
               "usage: %s --root DIR --source NODE [--start S --end E] (--copy-into DIR | "
               "--targets | --image-into DIR | --image-onto NODE | --worker-into DIR | "
               "--worker-onto NODE)...\n",
               argv0);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, sourceNode;
  int64_t start = -1, end = -1;
  std::vector<std::pair<std::string, std::string>> actions;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--root")
      root = value();
    else if (arg == "--source")
      sourceNode = value();
    else if (arg == "--start")
      start = std::strtoll(value().c_str(), nullptr, 10);
    else if (arg == "--end")
      end = std::strtoll(value().c_str(), nullptr, 10);
    else if (arg == "--targets")
      actions.emplace_back(arg, "");
    else if (arg == "--copy-into" || arg == "--image-into" || arg == "--image-onto" ||
             arg == "--worker-into" || arg == "--worker-onto")
      actions.emplace_back(arg, value());
    else
      return Usage(argv[0]);
  }
  if (root.empty() || sourceNode.empty() || actions.empty()) return Usage(argv[0]);

  ResetProgramState();
  ToolPrompts prompts;
  SetUserPrompts(&prompts);
  SetCopyErrorPrompt(nullptr);  // with nobody to ask, a failed block ends the run
  SetSystemRoot(root);
  SetRegistryFolder(root + "/config");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const int source = DiskOfNode(sourceNode);
  if (source < 0) {
    std::fprintf(stderr, "no disk of the root has the node %s\n", sourceNode.c_str());
    return 2;
  }
  // The source as the source page chooses a disk: read through its name, held to what was listed.
  g_BytesPerSector = 512;
  const ListedDevice listed = ListDevice(DiskDevicePath(source));
  SourceChoice choice = CurrentSourceChoice();
  choice.kind = ChosenSource::Disk;
  choice.name = "Disk" + std::to_string(source);
  choice.device = static_cast<int16_t>(source);
  choice.diskNumber = static_cast<int16_t>(source);
  choice.deviceName = DiskDevicePath(source);
  choice.identity = listed.identity;
  choice.storage = listed.storage;
  choice.bytesPerSector = 512;
  choice.startSector = start >= 0 ? start : 0;
  choice.endSector = end >= 0 ? end : static_cast<int64_t>(listed.identity ? listed.identity->sizeBytes / 512 : 0);
  choice.keepsDevice = false;
  ApplySourceChoice(choice);

  for (const auto& [action, value] : actions) {
    if (action == "--copy-into") {
      const auto question = SameDriveQuestion(JudgeTargetFolder(value, ChosenSourceStorage()));
      if (question)
        std::printf("copy\tasked\t%s\n", Shown(*question).c_str());
      else if (const std::string problem = PrepareTargetFolder(value); !problem.empty())
        std::printf("copy\tnot asked\t%s\n", problem.c_str());
      else
        std::printf("copy\tnot asked\tready\n");
    } else if (action == "--targets") {
      for (const TargetDisk& disk : ImagingTargetDisks(DiskOpenElsewhere).disks) {
        const auto refusal = TargetDiskRefusal(disk);
        std::printf("target\t%s\t%s%s\n", NodeOfDisk(disk.number).c_str(),
                    refusal ? "refused\t" : "offered",
                    refusal ? Shown(*refusal).c_str() : "");
      }
    } else if (action == "--image-into" || action == "--worker-into") {
      g_ImageToDisk = 0;
      g_ImageTargetMultiFile = 0;
      g_ImagePath = BrowsedImagePath(value);
      const auto refusal =
          action == "--image-into" ? ImageFolderRefusal(g_ImagePath) : std::nullopt;
      if (refusal)
        std::printf("image-into\trefused\t%s\n", Shown(*refusal).c_str());
      else
        std::printf("%s\tnotice\t%s\n", action == "--image-into" ? "image-into" : "worker",
                    RunWorker(prompts).c_str());
    } else {
      const int disk = DiskOfNode(value);
      if (action == "--worker-onto") {
        g_ImageToDisk = 1;
        g_ImageTargetDisk = disk;
        g_ImageTargetLabel = "Disk" + std::to_string(disk) + " - test target";
        std::printf("worker\tnotice\t%s\n", RunWorker(prompts).c_str());
        continue;
      }
      const TargetDiskList list = ImagingTargetDisks(DiskOpenElsewhere);
      const TargetDisk* target = nullptr;
      for (const TargetDisk& d : list.disks)
        if (d.number == disk) target = &d;
      if (!target) {
        std::printf("image-onto\tnot offered\n");
      } else if (const auto refusal = TargetDiskRefusal(*target)) {
        std::printf("image-onto\trefused\t%s\n", Shown(*refusal).c_str());
      } else {
        ChooseImagingTarget(*target);
        std::printf("image-onto\tnotice\t%s\n", RunWorker(prompts).c_str());
      }
    }
  }
  SetUserPrompts(nullptr);
  return 0;
}
