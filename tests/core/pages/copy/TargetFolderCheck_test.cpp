// The copy's target folder: made with its missing parents, or refused with the folder named and
// the system's reason (a file in the way, a read-only file system, no rights to write there).
#include "pages/copy/TargetFolderCheck.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/core/storage/StorageTestUtil.h"

namespace {

namespace fs = std::filesystem;
using storage_test::TempDir;

std::string Refused(const std::string& folder, const char* what, const char* why) {
  return "The folder \"" + folder + "\" " + what + ": " + why +
         ". Please choose another Data Recovery path.";
}

TEST(TargetFolderCheck, MadeOrRefusedWithTheReason) {
  TempDir dir;
  const std::string deep = dir.path() + "/made/on the way/here";
  EXPECT_EQ(PrepareTargetFolder(deep), "");
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(PrepareTargetFolder(deep), "");  // already there

  const std::string file = dir.path() + "/a file";
  std::ofstream(file) << "kept";
  EXPECT_EQ(PrepareTargetFolder(file), Refused(file, "cannot be made", "Not a directory"));
  EXPECT_EQ(PrepareTargetFolder(file + "/below"),
            Refused(file + "/below", "cannot be made", "Not a directory"));
  std::ifstream in(file);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "kept");  // nothing of the user's is removed to make room
}

// A folder on a read-only file system the test mounts itself.
TEST(TargetFolderCheck, AReadOnlyFileSystemIsNamedAsTheReason) {
  TempDir dir;
  const std::string mountPoint = dir.path() + "/ro";
  fs::create_directories(mountPoint);
  if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
    GTEST_SKIP() << "mounting a tmpfs needs root";
  EXPECT_EQ(PrepareTargetFolder(mountPoint),
            Refused(mountPoint, "cannot be written to", "Read-only file system"));
  EXPECT_EQ(PrepareTargetFolder(mountPoint + "/new"),
            Refused(mountPoint + "/new", "cannot be made", "Read-only file system"));
  ::umount(mountPoint.c_str());
}

// An unprivileged user in a folder of root's: checked in a child process that gives up root.
TEST(TargetFolderCheck, AFolderOfAnotherUserIsRefusedForLackOfRights) {
  TempDir dir;
  const std::string folder = dir.path() + "/roots";
  fs::create_directories(folder);
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  if (::geteuid() != 0) GTEST_SKIP() << "giving up rights needs root";
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string text = PrepareTargetFolder(folder) + "|" + PrepareTargetFolder(folder + "/x");
    const ssize_t written = ::write(pipeEnds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, Refused(folder, "cannot be written to", "Permission denied") + "|" +
                      Refused(folder + "/x", "cannot be made", "Permission denied"));
}

}  // namespace
