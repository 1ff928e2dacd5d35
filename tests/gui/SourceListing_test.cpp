// The source page's listing as a person meets it: after the page lists the machine again while
// the tree is scrolled, a click made on the rows drawn before chooses nothing, Next says the
// disks were listed again, and a click on a row drawn now chooses it and is the disk Next reads;
// a loop device over a file whose storage stopped answering is listed as not answering while the
// page goes on answering the user, and its panel tells where it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MadeUpMachine.h"
#include "PageTestFixture.h"
#include "SourceTreeSteps.h"
#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "pages/source/wx/DeletedFilesRecovery.h"
#include "platform/DeviceNamespace.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"

namespace {

namespace fs = std::filesystem;
using guitest::Script;
using guitest::WhenShown;

const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class SourceListingTest : public guitest::PageTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
    StartPageEnvironment();
    ResetSourceNames();
    m_Machine.emplace("source-listing");
    m_Dir = m_Machine->Dir();
  }
  void TearDown() override {
    m_Machine.reset();
    ResetSourceNames();
    ResetDeviceHandleCache();
    PageTest::TearDown();
  }
  void Plug(const std::string& name, const std::string& model, const std::string& bytes) {
    const fs::path sys = m_Dir / "sys" / "block" / name;
    fs::create_directories(sys / "device");
    std::ofstream(sys / "size") << bytes.size() / 512 << "\n";
    std::ofstream(sys / "device" / "model") << model << "\n";
    std::ofstream(m_Dir / "dev" / name, std::ios::binary) << bytes;
  }
  static DeletedFilesRecovery* Source() { return guitest::FindRunningPage<DeletedFilesRecovery>(); }
  static Script::Step OnSource(std::function<void(DeletedFilesRecovery&)> what) {
    return WhenShown<DeletedFilesRecovery>(Source, what);
  }
  static TreeItem Node(DeletedFilesRecovery& p, TreeItem parent, const std::string& text) {
    return guitest::SourceNode(p, parent, text);
  }
  static TreeItem Disks(DeletedFilesRecovery& p) {
    return Node(p, Node(p, kNoItem, "This PC"), "Physical Disks");
  }
  // The next notice: its text kept and its OK button clicked with the mouse.
  Script::Step ToldByMouse() {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [this](ViewMsgBox& box) {
                                   m_Told.push_back(box.m_Message.utf8_string());
                                   guitest::ClickMiddle(box.FindWindow(wxID_OK));
                                 });
  }
  static Script::Step BoxScreenshot(const std::string& name) {
    return WhenShown<ViewMsgBox>([] { return guitest::FindShownDialog<ViewMsgBox>(); },
                                 [name](ViewMsgBox&) { guitest::SaveScreenshot(name); });
  }
  static Script::Step MouseOnNext() {
    return OnSource([](DeletedFilesRecovery& p) {
      p.CallAfter([&p] { guitest::ClickMiddle(p.FindWindow(DeletedFilesRecovery::kIdNext)); });
    });
  }

  std::optional<guitest::MadeUpMachine> m_Machine;
  fs::path m_Dir;
};

// No logical drive; on the next listing it first runs m_During, on the UI thread, as the listing
// begins.
class ListingHook : public FixedDriveCatalogue {
 public:
  ListingHook() : FixedDriveCatalogue({}) {}
  std::vector<LogicalDrive> LogicalDrives() override {
    if (auto during = std::exchange(m_During, nullptr)) during();
    return {};
  }
  std::function<void()> m_During;
};

// Ten disks of the same make, the tree scrolled down to Disk9, whose partition 2 is chosen. Disk9
// is swapped for another disk; Next says so and lists the machine again, and while it lists the
// user clicks where Disk9's partition 2 is still drawn. That click chooses nothing, not the row
// the new listing put there (Disk3's). Next says the disks were listed again; a click on the row
// drawn under the pointer now chooses that row, and Next reads its disk at its start.
TEST_F(SourceListingTest, AClickOnRowsDrawnBeforeARelistingChoosesNothing) {
  const std::string disk = FileText(kDisk);
  for (char c = 'a'; c <= 'j'; ++c) Plug(std::string("sd") + c, "Same Model", disk);
  ApplyModeButton(*ValuesOfModeButton(kIdDeletedButton));
  auto owned = std::make_unique<ListingHook>();
  ListingHook& hook = *owned;
  wxPoint point;
  std::string chosenRow;
  std::vector<std::string> read;
  Script script({
      OnSource([&](DeletedFilesRecovery& p) {
        const TreeItem row = Node(p, Node(p, Disks(p), "Disk9"), "Partition - 2 ( NTFS )");
        point = guitest::SourceNodePoint(p.m_Tree, row, false);
        ASSERT_NE(point, wxDefaultPosition);
        guitest::ClickAt(p.m_Tree, point);
        EXPECT_EQ(g_SourceName, "Disk9");
        guitest::SaveScreenshot("source-page-scrolled-to-disk9");
        // Another disk in sdj's place, one that is longer.
        Plug("sdj", "Same Model", disk + std::string(4096, 'X'));
        hook.m_During = [&p, &point] {
          wxUIActionSimulator mouse;
          mouse.MouseMove(p.m_Tree->ClientToScreen(point));
          mouse.MouseClick();
          // The click reaches the program's queue while it lists.
          wxMilliSleep(500);
        };
      }),
      MouseOnNext(),
      ToldByMouse(),
      OnSource([&](DeletedFilesRecovery&) {
        EXPECT_EQ(g_SourceName, "") << g_SourceNodeText;
        guitest::SaveScreenshot("source-page-listed-again-while-scrolled");
      }),
      MouseOnNext(),
      // A notice, or the next page when something was chosen after all.
      [&, told = ToldByMouse(), handedOver = read.size()]() mutable {
        return read.size() > handedOver || told();
      },
      OnSource([&](DeletedFilesRecovery& p) {
        int flags = 0;
        const TreeItem under = p.m_Tree->ModelItem(p.m_Tree->HitTest(point, flags));
        ASSERT_NE(under, kNoItem);
        const FolderTreeModel& m = p.m_Tree->Model();
        chosenRow = m.Text(m.Parent(under)) + " > " + m.Text(under);
        guitest::ClickAt(p.m_Tree, point);
        EXPECT_EQ(g_SourceName + " > " + g_SourceNodeText, chosenRow);
        EXPECT_EQ(guitest::HighlightedSourceNode(p), m.Text(under));
        guitest::SaveScreenshot("source-page-row-clicked-after-relisting");
      }),
      MouseOnNext(),
      OnSource([](DeletedFilesRecovery& p) {
        p.CallAfter([&p] { guitest::ClickButton(p, DeletedFilesRecovery::kIdBack); });
      }),
  });
  DeletedFilesRecovery page(std::move(owned));
  page.m_RunAnalysisPage = [&] {
    read.push_back(std::string(CurrentDevicePath()) + " " + std::to_string(g_SourceStartSector));
    return 2;
  };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(m_Told, (std::vector<std::string>{std::string(kChosenDiskChangedText),
                                              std::string(kListedAgainText)}));
  // The row under the pointer: "DiskN > Partition - 2 ( NTFS )", which starts at sector 75776.
  ASSERT_EQ(chosenRow.substr(0, 4), "Disk");
  const std::string number = chosenRow.substr(4, chosenRow.find(' ') - 4);
  EXPECT_EQ(read, std::vector<std::string>{"\\\\.\\PhysicalDrive" + number + " 75776"});
}

// A file on a FUSE file system of the test's own (ntfs-3g over an NTFS image), with a loop device
// over it; Stop() stops the file system's daemon, so that every read of the file, and of the loop
// device, waits as it does when the storage behind a disk stops answering. Resumed, detached and
// unmounted when it goes, and resumed at the latest after kLongest, so that a page that waits on
// it fails its test instead of waiting for ever.
class StalledStore {
 public:
  static constexpr auto kLongest = std::chrono::seconds(40);

  explicit StalledStore(const std::filesystem::path& dir) : m_Mount(dir / "store") {
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse")) {
      m_Why = "a FUSE mount and a loop device need root and /dev/fuse";
      return;
    }
    const std::string image = (dir / "store.ntfs").string();
    const std::string file = (dir / "disk.img").string();
    std::filesystem::create_directories(m_Mount);
    if (std::system(("truncate -s 16M '" + image + "' && mkntfs -F -Q -q '" + image +
                     "' >/dev/null 2>&1 && truncate -s 2M '" + file + "' && ntfscp '" + image +
                     "' '" + file + "' disk.img >/dev/null 2>&1")
                        .c_str()) != 0) {
      m_Why = "mkntfs or ntfscp failed";
      return;
    }
    const char* argv[] = {"ntfs-3g", "-o", "ro,no_detach", image.c_str(), m_Mount.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_Daemon, "ntfs-3g", &quiet, nullptr,
                                     const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
      m_Daemon = 0;
      m_Why = "ntfs-3g could not be started";
      return;
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(m_Mount / "disk.img"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (FILE* out = ::popen(("losetup -r -f --show '" + File() + "' 2>/dev/null").c_str(), "r")) {
      char line[128] = {};
      if (std::fgets(line, sizeof line, out)) m_Loop = line;
      ::pclose(out);
    }
    while (!m_Loop.empty() && (m_Loop.back() == '\n' || m_Loop.back() == ' ')) m_Loop.pop_back();
    if (m_Loop.empty()) m_Why = "losetup could not attach a loop device here";
  }
  ~StalledStore() {
    Resume();
    if (m_Watchdog.joinable()) {
      {
        std::lock_guard lock(m_Mutex);
        m_Ending = true;
      }
      m_Wake.notify_all();
      m_Watchdog.join();
    }
    if (!m_Loop.empty()) (void)std::system(("losetup -d " + m_Loop).c_str());
    for (int i = 0; i < 50 && m_Daemon != 0 &&
                    std::system(("umount '" + m_Mount.string() + "' 2>/dev/null").c_str()) != 0;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (m_Daemon != 0) {
      ::kill(m_Daemon, SIGTERM);
      ::waitpid(m_Daemon, nullptr, 0);
    }
  }
  StalledStore(const StalledStore&) = delete;
  StalledStore& operator=(const StalledStore&) = delete;

  // Why the store could not be made here; empty when it was.
  const std::string& Why() const { return m_Why; }
  const std::string& Loop() const { return m_Loop; }
  std::string File() const { return (m_Mount / "disk.img").string(); }

  void Stop() {
    // Nothing of the file may answer from the page cache: not its pages, not the loop device's.
    if (const int fd = ::open(File().c_str(), O_RDONLY); fd >= 0) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    ::kill(m_Daemon, SIGSTOP);
    m_Stopped = true;
    if (const int fd = ::open(m_Loop.c_str(), O_RDONLY); fd >= 0) {
      ::ioctl(fd, BLKFLSBUF, 0);
      ::close(fd);
    }
    m_Watchdog = std::thread([this] {
      std::unique_lock lock(m_Mutex);
      if (!m_Wake.wait_for(lock, kLongest, [this] { return m_Ending; })) Resume();
    });
  }
  // True while the daemon is stopped: a page that waited on the store until it was resumed
  // finds it answering again.
  bool Stopped() const { return m_Stopped; }

 private:
  void Resume() {
    if (m_Daemon != 0 && m_Stopped.exchange(false)) ::kill(m_Daemon, SIGCONT);
  }

  std::filesystem::path m_Mount;
  std::string m_Why;
  std::string m_Loop;
  pid_t m_Daemon = 0;
  std::atomic<bool> m_Stopped{false};
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  bool m_Ending = false;
  std::thread m_Watchdog;
};

// Someone else's disk image on storage that stops answering, attached as a loop device beside a
// disk of the machine. The page lists the machine's disk with its partitions and the loop device
// as not answering, while the store still hangs; a click on the loop device shows its node and
// backing file without reading it; Next on it says it does not answer; Back leaves the page.
// Before, the listing waited in read until the store answered again.
TEST_F(SourceListingTest, ADiskWhoseStorageStoppedAnsweringIsListedAsNotAnswering) {
  StalledStore store(m_Dir);
  if (!store.Why().empty()) GTEST_SKIP() << store.Why();
  const std::string loop = fs::path(store.Loop()).filename().string();
  Plug("sda", "Machine Disk", FileText(kDisk));
  // The loop device as the kernel shows it, and its backing file where the listing looks for it,
  // under the made-up root.
  fs::create_symlink("/sys/block/" + loop, m_Dir / "sys" / "block" / loop);
  fs::create_symlink(store.Loop(), m_Dir / "dev" / loop);
  const fs::path seen = m_Dir.string() + fs::path(store.File()).parent_path().string();
  fs::create_directories(seen.parent_path());
  fs::create_symlink(fs::path(store.File()).parent_path(), seen);
  store.Stop();
  ApplyModeButton(*ValuesOfModeButton(kIdCreateImageButton));
  const auto disk = [](DeletedFilesRecovery& p, const std::string& name) {
    return Node(p, Disks(p), name);
  };
  bool imaged = false;
  Script script({
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_TRUE(store.Stopped()) << "the page waited until the store answered again";
        ASSERT_NE(disk(p, "Disk0"), kNoItem);
        EXPECT_NE(Node(p, disk(p, "Disk0"), "Partition - 2 ( NTFS )"), kNoItem);
        ASSERT_NE(disk(p, "Disk1"), kNoItem);
        EXPECT_NE(Node(p, disk(p, "Disk1"), std::string(kNotAnsweringNodeText)), kNoItem);
        guitest::ClickSourceNode(p, disk(p, "Disk1"));
        EXPECT_TRUE(store.Stopped());
        EXPECT_EQ(g_SourceName, "Disk1");
        const std::vector<std::string> panel = p.PanelTexts();
        EXPECT_EQ(panel, (std::vector<std::string>{"Physical Disk Number : 1", "Model   : disk.img",
                                                   "Media Type   : Fixed hard disk media",
                                                   "Disk Size  : 2.0 MB", "Node   : /dev/" + loop,
                                                   "Backing File   : " + store.File()}));
        guitest::SaveScreenshot("source-page-disk-not-answering");
      }),
      MouseOnNext(),
      // The notice, or the imaging page when Next let the disk through.
      [&, told = ToldByMouse(), shot = BoxScreenshot("source-page-disk-not-answering-next"),
       shown = false]() mutable { return imaged || ((shown = shown || shot()) && told()); },
      OnSource([&](DeletedFilesRecovery& p) {
        EXPECT_TRUE(store.Stopped()) << "Next waited until the store answered again";
        p.CallAfter([&p] { guitest::ClickMiddle(p.FindWindow(DeletedFilesRecovery::kIdBack)); });
      }),
  });
  DeletedFilesRecovery page(std::make_unique<FixedDriveCatalogue>(std::vector<LogicalDrive>{}));
  page.m_RunImagingPage = [&] {
    imaged = true;
    return 2;
  };
  page.DoModal();
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_FALSE(imaged);
  EXPECT_TRUE(store.Stopped()) << "Back waited until the store answered again";
  EXPECT_EQ(m_Told, std::vector<std::string>{std::string(kSourceNotAnsweringText) +
                                             "\nReading sector 0 did not come back within 2 "
                                             "seconds: the storage behind it may have stopped "
                                             "responding."});
}

}  // namespace
