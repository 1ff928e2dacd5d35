// A machine of the test's own for the pages that list disks: a fresh folder (under the system's
// temporary folder, named after the test and the process) that is the system root, with sys/block
// and dev/ where a test puts the only disks that exist, and config/ as the disk geometry store;
// disks and loop devices are added as the kernel shows them. Its own files (the folders a test
// writes into, the files behind its loop devices) lie on a disk of its mount table that is no disk
// the program lists, so that where they are stored can be told.
// All of it is undone and removed when the object goes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DeviceNamespace.h"
#include "platform/RegistryStore.h"

namespace guitest {

class MadeUpMachine {
 public:
  explicit MadeUpMachine(const std::string& name)
      : m_Dir(std::filesystem::temp_directory_path() / ("mw-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_Dir);
    std::filesystem::create_directories(m_Dir / "sys" / "block");
    std::filesystem::create_directories(m_Dir / "dev");
    Write("/sys/block/mwhost/size", "1048576\n");
    Write("/proc/self/mountinfo", kHostMount);
    SetSystemRoot(m_Dir.string());
    SetRegistryFolder((m_Dir / "config").string());
  }
  ~MadeUpMachine() {
    SetRegistryFolder("");
    SetSystemRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(m_Dir, ignored);
  }
  MadeUpMachine(const MadeUpMachine&) = delete;
  MadeUpMachine& operator=(const MadeUpMachine&) = delete;

  const std::filesystem::path& Dir() const { return m_Dir; }

  // The mount table line of the machine's own files; a test that writes its own table starts
  // with it.
  static constexpr const char* kHostMount = "20 1 0:90000 / / rw - ext4 /dev/mwhost rw\n";

  // A file at absolutePath ("/dev/sda", "/home/me/a.img") of the machine, holding bytes.
  void Write(const std::string& absolutePath, const std::string& bytes) const {
    const std::filesystem::path path = m_Dir.string() + absolutePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A whole disk of the machine: its sysfs facts, and its device node as a copy of image.
  void AddDisk(const std::string& name, const std::string& image, const std::string& model) const {
    std::filesystem::copy_file(image, m_Dir / "dev" / name,
                               std::filesystem::copy_options::overwrite_existing);
    Write("/sys/block/" + name + "/size",
          std::to_string(std::filesystem::file_size(image) / 512) + "\n");
    Write("/sys/block/" + name + "/device/model", model + "\n");
  }
  // Loop device N attached to backingFile (absolute, in the machine) as the kernel's
  // diskSequence-th device: its sysfs facts, and its node a second name of the backing file.
  void AttachLoop(int number, const std::string& backingFile, uint64_t diskSequence) const {
    const std::string loop = "loop" + std::to_string(number);
    const std::filesystem::path backing = m_Dir.string() + backingFile;
    Write("/sys/block/" + loop + "/loop/backing_file", backingFile + "\n");
    Write("/sys/block/" + loop + "/diskseq", std::to_string(diskSequence) + "\n");
    Write("/sys/block/" + loop + "/size",
          std::to_string(std::filesystem::file_size(backing) / 512) + "\n");
    std::filesystem::create_hard_link(backing, m_Dir / "dev" / loop);
  }

 private:
  std::filesystem::path m_Dir;
};

}  // namespace guitest
