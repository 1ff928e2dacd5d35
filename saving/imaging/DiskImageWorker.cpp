#include "saving/imaging/DiskImageWorker.h"

#include "platform/TextCodec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/worker/ScanBar.h"
#include "platform/DeviceNamespace.h"
#include "prompts/CopyErrorPrompt.h"
#include "prompts/CopyGlobals.h"
#include "prompts/UserPrompts.h"
#include "saving/imaging/ImageGlobals.h"
#include "saving/imaging/ImageSectorWrite.h"
#include "storage/BadSectorPolicy.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"
#include "storage/SourceStorage.h"

namespace {

// Pieces are written in runs of at least this many bytes of consecutive blocks.
constexpr size_t kGatherBytes = size_t{4} << 20;
// A source that reads well is read in calls of about this many bytes, and a disk target's
// write-back started once for them: two system calls per block cost the copy more than copying.
constexpr size_t kLargeReadBytes = size_t{2} << 20;
// A disk target is written in intervals of this many bytes: the disk writes one while the next is
// read, and the worker waits until the disk has taken the one before, so that the system's cache
// never holds more than two of them and what the page shows as copied is never more than two
// ahead of what the disk has taken. One sync at the end empties the disk's own cache.
constexpr size_t kDiskSyncBytes = size_t{32} << 20;

std::string ErrnoText(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes the sector-size file, or removes an older one when sectors are 512 bytes.
bool WriteSectorSizeFile(const std::string& folder, int32_t bps, std::string& failure) {
  const std::string path = folder + "/" + std::string(kSectorSizeFileName);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    failure = ErrnoText("cannot remove", path);
    return false;
  }
  if (bps <= 512) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = ErrnoText("cannot create", path);
    return false;
  }
  std::array<unsigned char, 4> le{};
  for (int i = 0; i < 4; ++i)
    le[i] = static_cast<unsigned char>(static_cast<uint32_t>(bps) >> (8 * i));
  bool ok =
      ::write(fd, le.data(), le.size()) == static_cast<ssize_t>(le.size()) && ::fsync(fd) == 0;
  if (!ok) failure = ErrnoText("cannot write", path);
  if (::close(fd) != 0 && ok) {
    failure = ErrnoText("cannot close", path);
    ok = false;
  }
  return ok;
}

// Removes every piece of this name numbered above last, so that no piece of an older, longer
// image stays beside the new one. Returns false when one could not be removed.
bool RemoveStalePieces(const std::string& stem, int64_t last,
                       const std::optional<struct stat>& source, std::string& failure) {
  const std::string folder = FolderOf(stem);
  const std::string prefix =
      stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return true;  // nothing could have been written there either
  bool ok = true;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir)) {
    auto n = ImagePieceNumber(e->d_name, prefix);
    if (n && *n > last) stale.emplace_back(e->d_name);
  }
  const int dfd = ::dirfd(dir);
  for (const auto& name : stale) {
    struct stat st {};
    // The source itself is never removed, whatever it is called.
    if (source && ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(st, *source))
      continue;
    if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      failure = ErrnoText("cannot remove", folder + "/" + name);
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

// Syncs, closes and checks one finished piece; false (with failure set) when any step failed. A
// piece that received nothing (its first write failed) would only stand for data it does not
// hold, so it is removed.
bool FinishPiece(std::FILE* stream, const std::string& path, std::string* failure) {
  bool ok = std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
  if (!ok && failure) *failure = ErrnoText("cannot sync", path);
  struct stat st {};
  const bool empty = ::fstat(::fileno(stream), &st) == 0 && st.st_size == 0;
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    if (failure) *failure = ErrnoText("cannot close", path);
  }
  if (empty) ::unlink(path.c_str());
  return ok;
}

// Syncs and closes finished pieces from a thread of its own, so that the next piece is written
// while the last one reaches the disk; the write-back of a piece being written is left to the
// kernel, which schedules it better than a start every few MiB did. Jobs run in the order they
// were given. Without a thread (none could be started) the jobs run inline.
class WriteBackStarter {
 public:
  WriteBackStarter() {
    try {
      m_Thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~WriteBackStarter() {
    {
      std::lock_guard lock(m_Mutex);
      m_Quit = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
  }
  WriteBackStarter(const WriteBackStarter&) = delete;
  WriteBackStarter& operator=(const WriteBackStarter&) = delete;

  // Takes over a finished piece: it is synced and closed there.
  void Finish(std::FILE* stream, std::string path) { Add(Job{stream, std::move(path)}); }

  // Returns once every job handed over has run; a file is closed only after this.
  void Drain() {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Jobs.empty() && !m_Busy; });
  }

  // The first failure of a finished piece's sync or close so far, or "".
  std::string Failure() {
    std::lock_guard lock(m_Mutex);
    return m_Failure;
  }

 private:
  struct Job {
    std::FILE* finish;  // the piece to sync and close
    std::string path;
  };
  void Add(Job job) {
    if (!m_Thread.joinable()) {
      RunJob(job);
      return;
    }
    {
      std::lock_guard lock(m_Mutex);
      m_Jobs.push_back(std::move(job));
    }
    m_Changed.notify_all();
  }
  void RunJob(const Job& job) {
    std::string failure;
    if (!FinishPiece(job.finish, job.path, &failure)) {
      std::lock_guard lock(m_Mutex);
      if (m_Failure.empty()) m_Failure = failure;
    }
  }
  void Run() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
      m_Changed.wait(lock, [this] { return m_Quit || !m_Jobs.empty(); });
      if (m_Jobs.empty()) return;
      const Job job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
      m_Busy = true;
      lock.unlock();
      RunJob(job);
      lock.lock();
      m_Busy = false;
      m_Changed.notify_all();
    }
  }

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<Job> m_Jobs;
  bool m_Busy = false;
  bool m_Quit = false;
  std::string m_Failure;
  std::thread m_Thread;
};

// The open piece file. Pieces are written unbuffered so that a failing write shows at the block
// that failed, and synced before they are closed (the last one here, the others on the write-back
// thread), so success is only reported for data on disk.
class PieceFile {
 public:
  PieceFile() = default;
  PieceFile(const PieceFile&) = delete;
  PieceFile& operator=(const PieceFile&) = delete;
  ~PieceFile() { Close(); }

  // Creates path as the next piece. An older file of that name is removed first, so the piece
  // starts as a new file; it must be a plain file, not a link and not the source.
  bool Open(const std::string& path, const std::optional<struct stat>& source,
            std::string& failure) {
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0) {
      if (!S_ISREG(old.st_mode) || (source && SameFile(old, *source))) {
        failure = "refused to write " + path + ": not a plain file apart from the source";
        return false;
      }
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        failure = ErrnoText("cannot remove", path);
        return false;
      }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      failure = ErrnoText("cannot create", path);
      return false;
    }
    m_Stream = ::fdopen(fd, "w+");
    if (!m_Stream) {
      failure = ErrnoText("cannot open", path);
      ::close(fd);
      return false;
    }
    std::setvbuf(m_Stream, nullptr, _IONBF, 0);
    m_Path = path;
    return true;
  }

  // Writes data at byte offset at of the piece, without a seek: false when any of it could not
  // be written. The disk is then told to start writing those bytes without anyone waiting for
  // it, so that they are on their way while the next ones are read: left to the kernel's own
  // write-back, they would start only when a tenth of memory is dirty, and the sync at the
  // piece's end would wait for all of that.
  bool Write(std::span<const std::byte> data, uint64_t at) {
    if (!m_Stream) return false;
    const int fd = ::fileno(m_Stream);
    const uint64_t start = at;
    while (!data.empty()) {
      const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data = data.subspan(static_cast<size_t>(n));
      at += static_cast<uint64_t>(n);
    }
    // Only a hint: the sync at the piece's end still says whether the bytes reached the disk.
    ::sync_file_range(fd, static_cast<off_t>(start), static_cast<off_t>(at - start),
                      SYNC_FILE_RANGE_WRITE);
    return true;
  }
  bool IsOpen() const { return m_Stream != nullptr; }

  // Flushes, syncs and closes; false (with failure set) when any of them failed.
  bool Close(std::string* failure = nullptr) {
    if (!m_Stream) return true;
    const bool ok = FinishPiece(m_Stream, m_Path, failure);
    m_Stream = nullptr;
    return ok;
  }

  // Hands the piece to the write-back thread, which syncs and closes it while the next piece is
  // written; its failure shows in starter.Failure().
  void HandOver(WriteBackStarter& starter) {
    if (!m_Stream) return;
    starter.Finish(m_Stream, m_Path);
    m_Stream = nullptr;
  }

 private:
  std::FILE* m_Stream = nullptr;
  std::string m_Path;
};

std::optional<struct stat> StatOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// The refusal of a target the judgement of write targets (storage/SourceStorage.h) did not find
// apart from the source: what is refused, with the judgement's reason.
std::string Refusal(const TargetJudgement& judgement, const std::string& what,
                    std::string& reason) {
  reason = judgement.reason;
  if (judgement.place == TargetPlace::OnSource) return what + " lies on the source";
  return "it cannot be told whether " + what + " lies on the source";
}

// Refuses targets that would write where the source lives, or that cannot be told apart from it;
// reason gets the judgement's why. Returns an empty text when the target may be written.
std::string CheckTarget(const SourceRead& reading, const std::string& imageFolder, bool& changed,
                        std::string& reason, std::unique_ptr<TargetDiskWriter>& disk) {
  // Where the source's bytes lie, as held since it was chosen: one judgement for every target.
  const SourceStorage source = ChosenSourceStorage();
  const bool image = reading.kind == SourceKind::DiskImage;
  if (g_ImageToDisk == 1) {
    if (g_ImageTargetDisk < 0 || g_ImageTargetDisk >= kDevicePathCount)
      return "no target disk chosen";
    const std::string_view name = DevicePathAt(g_ImageTargetDisk);
    if (reading.kind == SourceKind::Device && name == reading.device)
      return "the target disk is the source disk";
    // The disk the user confirmed, or none: a disk that took its name since is not even opened
    // for writing.
    DeviceOpenError error = DeviceOpenError::None;
    if (!OpenDevice(name, DeviceAccess::Read, &error) && error == DeviceOpenError::Changed) {
      changed = true;
      return "the target disk has changed since it was chosen";
    }
    const std::optional<DeviceIdentity> identity = IdentifyDevice(name);
    if (!identity) return "the target disk " + std::string(name) + " is not present";
    const SourceChoice chosen = CurrentSourceChoice();
    if (!chosen.image && !chosen.virtualFile && chosen.identity && identity == chosen.identity)
      return "the target disk is the source disk";
    if (const TargetJudgement judgement = JudgeTargetDisk(name, source);
        judgement.place != TargetPlace::Apart)
      return Refusal(judgement, "the target disk", reason);
    // Every write to a disk the system holds read-only fails: nothing would be imaged.
    if (TargetDiskReadOnly(name)) return "the target disk is read-only";
    // One exclusive open up front, held for the run: a mounted or busy disk is refused before
    // any block is read, and every block goes to the disk checked here.
    error = DeviceOpenError::None;
    disk = TargetDiskWriter::Open(name, &error);
    if (!disk && error == DeviceOpenError::Changed) {
      changed = true;
      return "the target disk has changed since it was chosen";
    }
    if (!disk) return "the target disk cannot be opened for exclusive writing (mounted or in use)";
    return {};
  }
  auto folder = StatOf(imageFolder);
  if (!folder || !S_ISDIR(folder->st_mode))
    return "the target folder " + imageFolder + " does not exist";
  if (image) {
    auto sourceFolder = StatOf(reading.imageFolder);
    if (sourceFolder && SameFile(*folder, *sourceFolder))
      return "the target folder holds the source image";
  }
  if (const TargetJudgement judgement = JudgeTargetFolder(imageFolder, source);
      judgement.place != TargetPlace::Apart)
    return Refusal(judgement, "the image folder", reason);
  return {};
}

int32_t BarOf(int64_t position, int64_t end) {
  if (end <= 0) return -1;
  return ScanBar::Position(static_cast<uint64_t>(position), static_cast<uint64_t>(end));
}

// Where the blocks go: the open piece and its numbering, or the target disk.
struct ImageTarget {
  std::string imagePath;
  std::string folder;  // where the pieces and "bps.dmg" go
  int32_t bps = 512;
  int64_t pieceSectors = INT64_MAX;
  std::optional<struct stat> sourceFile;
  WriteBackStarter writeBack;  // syncs and closes the pieces before the last
  PieceFile piece;
  std::unique_ptr<TargetDiskWriter> disk;  // the target disk, held open for the run
  int64_t pieceNumber = 0;                 // number of the next piece to create
  int64_t offset = 0;                      // sector within the current piece
  int piecesCreated = 0;
  std::string shownPath;  // the current piece
  std::string failure;
};

// Checks the files an imaging into a folder will create before the first byte is written: the
// folder must take new files, and no piece the range needs, nor "bps.dmg", may be the source
// or anything but a plain file. Returns an empty text when they may be written.
std::string CheckImageFiles(const ImageTarget& t, int64_t sectors) {
  if (::faccessat(AT_FDCWD, t.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return ErrnoText("cannot write into the target folder", t.folder);
  const int64_t pieces = sectors / t.pieceSectors + (sectors % t.pieceSectors != 0 ? 1 : 0);
  const std::string stem = ImagePieceBase(t.imagePath);
  const std::string prefix =
      stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
  DIR* dir = ::opendir(t.folder.c_str());
  if (!dir) return ErrnoText("cannot read the target folder", t.folder);
  std::string why;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    const auto n = ImagePieceNumber(name, prefix);
    if (name != kSectorSizeFileName && !(n && *n < pieces)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || (t.sourceFile && SameFile(st, *t.sourceFile))) {
      why = "refused to write " + t.folder + "/" + std::string(name) +
            ": not a plain file apart from the source";
      break;
    }
  }
  ::closedir(dir);
  return why;
}

struct WriteOutcome {
  uint32_t done = 0;           // sectors of the block dealt with, written or not
  uint32_t failedSectors = 0;  // the part that failed last; 0 when none did
  int cause = 0;               // errno of that failure, 0 when the system gave none
  bool pieceFailure = false;   // a piece could not be had: nothing more can be written
};

// Writes sectors from..n of data, read in blocks of unit sectors from its start. Stops after the
// first part that fails, so that the question is asked before anything after that part is
// written. Pieces take each part up to a piece's end in one write; when it fails, the part is
// written again block by block, so that the question and the count of sectors left out are the
// block's, as when every block was written on its own.
WriteOutcome WriteBlock(ImageTarget& t, std::span<const std::byte> data, uint32_t n, uint32_t from,
                        uint32_t unit) {
  WriteOutcome o{from, 0, 0, false};
  const auto bps = static_cast<size_t>(t.bps);
  while (o.done < n) {
    if (!t.piece.IsOpen() || t.offset == t.pieceSectors) {
      t.piece.HandOver(t.writeBack);
      if (std::string failed = t.writeBack.Failure(); !failed.empty()) {
        t.failure = std::move(failed);
        o.pieceFailure = true;
        return o;
      }
      const std::string path = ImagePiecePath(t.imagePath, t.pieceNumber);
      // The sector-size file of an older image stays until the new image starts replacing it.
      if (t.piecesCreated == 0 && !WriteSectorSizeFile(t.folder, t.bps, t.failure)) {
        o.pieceFailure = true;
        return o;
      }
      if (!t.piece.Open(path, t.sourceFile, t.failure)) {
        o.pieceFailure = true;
        return o;
      }
      ++t.pieceNumber;
      ++t.piecesCreated;
      t.offset = 0;
      t.shownPath = path;
    }
    const auto part =
        static_cast<uint32_t>(std::min<int64_t>(n - o.done, t.pieceSectors - t.offset));
    auto write = [&](uint32_t sectors) {
      errno = 0;
      const bool ok = t.piece.Write(data.subspan(o.done * bps, sectors * bps),
                                    static_cast<uint64_t>(t.offset) * bps);
      o.done += sectors;
      t.offset += sectors;
      if (!ok) {
        o.failedSectors = sectors;
        o.cause = errno;
      }
      return ok;
    };
    const uint32_t partEnd = o.done + part;
    if (part <= unit || (o.done / unit == (partEnd - 1) / unit)) {
      if (!write(part)) return o;
      continue;
    }
    const uint32_t partStart = o.done;
    const int64_t offsetBefore = t.offset;
    if (write(part)) continue;
    o.done = partStart;
    o.failedSectors = 0;
    t.offset = offsetBefore;
    while (o.done < partEnd) {
      const uint32_t blockEnd = std::min(partEnd, (o.done / unit + 1) * unit);
      if (!write(blockEnd - o.done)) return o;
    }
  }
  return o;
}

}  // namespace

uint32_t ImageBlockSectors(int32_t bps) {
  if (bps <= 512) return 400;
  return std::max<uint32_t>(1, 400 / static_cast<uint32_t>(bps / 512));
}

std::string DiskImageEndNotice(const DiskImageResult& r) {
  if (r.success) return kImageCreatedText;
  std::string notice = kImageAbortedText;
  if (r.failure.empty()) return notice;
  std::string why = r.failure;
  why.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(why.front())));
  notice += "\r\n\r\n" + why + ".";
  if (!r.reason.empty()) notice += " " + r.reason;
  return notice;
}

std::string DiskImageRunNote(const DiskImageResult& r) {
  std::string note;
  if (!r.failure.empty()) note = "Stopped: " + r.failure + ".";
  if (r.sectorsUnread != 0 || r.sectorsNotWritten != 0) {
    if (!note.empty()) note += " ";
    note += std::to_string(r.sectorsUnread) +
            " sectors could not be read and were imaged as zeros; " +
            std::to_string(r.sectorsNotWritten) + " sectors could not be written and are missing.";
  }
  return note;
}

DiskImageResult DiskImageThread(ScanJob& job) {
  // Every block is read from the source as it is now, whatever the pages set while it runs.
  const SourceRead read = CurrentSourceRead();
  const SourceReadScope reading(read);
  DiskImageResult result;
  const auto bps = static_cast<int32_t>(read.bytesPerSector);
  const int64_t start = read.startSector;
  const int64_t end = read.endSector;
  const bool toDisk = g_ImageToDisk == 1;
  const bool multi = g_ImageTargetMultiFile != 0;
  const std::string imagePath = g_ImagePath;
  const std::string stem = ImagePieceBase(imagePath);
  const std::string imageFolder = FolderOf(stem);
  const std::string& source = read.device;
  result.position = start;
  // The page refreshes its texts on the imaging period, whatever job it was handed.
  job.throttle = ProgressThrottle(ProgressThrottle::kImagePeriod);

  bool changed = false;              // the source or target disk is not the one chosen
  bool refusedWhileRunning = false;  // said by the sector path already
  auto finish = [&](bool cancelled) {
    result.end = cancelled ? ScanEnd::Cancelled : ScanEnd::ImageDone;
    // A refusal on the sector path has been said there already.
    if (!cancelled && !refusedWhileRunning)
      Prompts().ViewMsgBox(changed ? std::string(kChosenDiskChangedText)
                                   : DiskImageEndNotice(result));
    const std::string note = DiskImageRunNote(result);
    if (!note.empty()) job.observer.OnDetailText(note);
    return result;
  };

  if (!IsValidSectorSize(bps)) {
    result.failure = "the sector size " + std::to_string(bps) + " is not supported";
    return finish(false);
  }
  if (start < 0 || end <= start) {
    result.failure = "the sector range is empty";
    return finish(false);
  }
  if (!toDisk && (imagePath.empty() || imagePath.back() == '/')) {
    result.failure = "no image file chosen";
    return finish(false);
  }
  // A source that cannot be opened at all would give an image of nothing but zeros.
  DeviceOpenError sourceError = DeviceOpenError::None;
  if (read.kind != SourceKind::VirtualDisk &&
      (read.kind == SourceKind::DiskImage
           ? !StatOf(FirstImagePiecePath())
           : !OpenDevice(source, DeviceAccess::Read, &sourceError))) {
    changed = sourceError == DeviceOpenError::Changed;
    result.failure =
        changed ? "the source disk has changed since it was chosen" : "the source cannot be opened";
    return finish(false);
  }
  std::unique_ptr<TargetDiskWriter> heldDisk;
  if (std::string why = CheckTarget(read, imageFolder, changed, result.reason, heldDisk);
      !why.empty()) {
    result.failure = why;
    return finish(false);
  }

  // The block buffer: 400 sectors, or 8 when that much memory cannot be had.
  uint32_t block = ImageBlockSectors(bps);
  std::vector<std::byte> buffer;
  for (uint32_t want : {block, std::max<uint32_t>(1, 8 / std::max(1, bps / 512))}) {
    try {
      buffer.resize(static_cast<size_t>(want) * static_cast<size_t>(bps));
      block = want;
      break;
    } catch (const std::bad_alloc&) {
      std::vector<std::byte>().swap(buffer);
    }
  }
  if (buffer.empty()) {
    result.failure = "not enough memory for the block buffer";
    return finish(false);
  }
  // Pieces take consecutive blocks in writes of at least kGatherBytes: a write per block cost
  // the copy a third of its speed. A disk target is written block by block, so that nothing past
  // a block whose write failed reaches it before the question is answered, and the buffer keeps
  // two intervals (kDiskSyncBytes): the one the disk is taking, to be gone over should that fail,
  // and the one being written.
  uint32_t gatherBlocks = 1;
  size_t halfBytes = 0;  // a disk target: where the second interval starts in the buffer
  const size_t blockBytes = static_cast<size_t>(block) * static_cast<size_t>(bps);
  // Blocks of one large read, fewer where what is gathered has less room left.
  const auto readBlocks = static_cast<uint32_t>(std::max<size_t>(1, kLargeReadBytes / blockBytes));
  {
    const size_t gather = toDisk ? kDiskSyncBytes : kGatherBytes;
    const auto want = static_cast<uint32_t>((gather + blockBytes - 1) / blockBytes);
    try {
      buffer.resize(want * blockBytes);
      gatherBlocks = want;
      if (toDisk) {
        buffer.resize(2 * want * blockBytes);
        halfBytes = want * blockBytes;
      }
    } catch (const std::bad_alloc&) {
      // Without room for two intervals, each one is synced before the next is read.
    }
  }

  ImageTarget target;
  target.imagePath = imagePath;
  target.bps = bps;
  target.pieceSectors = multi ? ImagePieceSectors(bps) : INT64_MAX;
  // A source that is itself a plain file (an image file served as a disk) must never become a
  // piece of the image.
  if (read.kind == SourceKind::Device) {
    if (const std::string node = ChosenSourceStorage().node; !node.empty())
      target.sourceFile = StatOf(node);
  }

  target.folder = imageFolder;
  target.disk = std::move(heldDisk);
  if (!toDisk) {
    if (std::string why = CheckImageFiles(target, end - start); !why.empty()) {
      result.failure = why;
      return finish(false);
    }
  }

  std::u16string shownName = toDisk ? Utf8ToUtf16(g_ImageTargetLabel) : std::u16string();
  bool aborted = false;
  bool cancelled = false;
  int64_t position = start;    // next sector whose block has been written (or left out)
  int64_t sectorsWritten = 0;  // of the range, in blocks whose write succeeded
  int64_t writtenEnd = start;  // the sector after the last one written

  // Writes the gathered blocks and takes the outcome: a failed part asks the copy-error question
  // unless Skip All is in force (Abort ends the run where the failing block starts; any other
  // answer writes the rest), a piece that could not be had ends it. Returns false when the run
  // must end.
  uint32_t gathered = 0;  // sectors read into the buffer and not yet written (or synced)
  auto settlePieces = [&]() {
    const auto data = std::span<const std::byte>(buffer).first(static_cast<size_t>(gathered) * bps);
    const uint32_t n = gathered;
    gathered = 0;
    if (n == 0) return true;
    uint32_t from = 0;
    WriteOutcome o = WriteBlock(target, data, n, from, block);
    for (;;) {
      // Each call stops after the first part that failed: what it dealt with before is written.
      if (const uint32_t good = o.done - o.failedSectors; good > from) {
        sectorsWritten += good - from;
        writtenEnd = position + good;
      }
      if (o.failedSectors) {
        result.sectorsNotWritten += o.failedSectors;
        // A target refused gets no further block, and no question.
        if (ChosenDiskRefused()) {
          changed = refusedWhileRunning = true;
          result.failure = "the target disk has changed since it was chosen";
          return false;
        }
        if (!g_CopySkipAll && AskCopyError(o.cause) == CopyErrorAnswer::Abort) {
          g_CopySkipOnce = 0;
          g_CopySkipAll = 0;
          g_CopyAbort = 0;
          aborted = true;
          position += (o.done - o.failedSectors) / block * block;
          return false;
        }
      }
      if (o.pieceFailure) {
        result.failure = target.failure;
        position += o.done / block * block;
        return false;
      }
      if (o.done >= n) break;
      from = o.done;
      o = WriteBlock(target, data, n, from, block);
    }
    position += n;
    return true;
  };

  // Sectors that could not be written: counted, and the copy-error question asked unless Skip
  // All is in force; false when the answer (Abort) ends the run.
  auto leftOut = [&](uint32_t sectors, int cause) {
    result.sectorsNotWritten += sectors;
    if (g_CopySkipAll || AskCopyError(cause) != CopyErrorAnswer::Abort) return true;
    g_CopySkipOnce = 0;
    g_CopySkipAll = 0;
    g_CopyAbort = 0;
    aborted = true;
    return false;
  };
  // A disk target: the blocks of the interval handed over last, whose write-back runs while the
  // next ones are read and written (all of [position, waitEnd) but the blocks left out), and
  // those written since (all of [waitEnd, readPosition) but those left out), each with where the
  // buffer holds it. They count as written once the disk has taken them.
  struct WrittenBlock {
    int64_t sector;
    uint32_t sectors;
    size_t at;
  };
  std::vector<WrittenBlock> waiting;
  std::vector<WrittenBlock> unsynced;
  int64_t waitEnd = start;
  size_t half = 0;               // where in the buffer the blocks being read go
  int64_t readPosition = start;  // next sector to read
  // False where the disk cannot wait for a range (or there is no room for two intervals): each
  // interval is then synced before the next is read.
  bool rangeWaits = halfBytes != 0;
  bool unflushed = false;  // blocks the disk has taken are not synced yet
  // Takes the outcome for blocks. Where the disk did not take them, which ones are missing is not
  // known: each is written and synced again on its own, so that the question and the count are a
  // block's, as when every block was synced. False when the answer (Abort) ends the run; position
  // is then the failing block's.
  auto takeBlocks = [&](bool taken, int cause, const std::vector<WrittenBlock>& blocks) {
    for (const WrittenBlock& b : blocks) {
      const auto data = std::span<const std::byte>(buffer).subspan(
          b.at, static_cast<size_t>(b.sectors) * static_cast<size_t>(bps));
      errno = 0;
      const bool written = taken || (WriteImageSectors(data, b.sectors, b.sector - start, nullptr,
                                                       target.disk.get()) == 1 &&
                                     target.disk->Sync());
      if (!written) {
        if (leftOut(b.sectors, errno != 0 ? errno : cause)) continue;
        position = b.sector;
        return false;
      }
      sectorsWritten += b.sectors;
      writtenEnd = b.sector + b.sectors;
      // A sync that succeeded emptied the disk's cache of everything before it too.
      if (!taken) unflushed = false;
    }
    return true;
  };
  // Waits until the disk has taken the interval handed over last, and takes the outcome. A failed
  // write-back may be of a block written since (the disk keeps one error for all its writes):
  // those are gone over too. False when the run must end.
  auto takeWaiting = [&]() {
    const std::vector<WrittenBlock> blocks = std::move(waiting);
    waiting.clear();
    if (blocks.empty()) {
      position = std::max(position, waitEnd);
      return true;
    }
    const int64_t from = blocks.front().sector;
    const int64_t to = blocks.back().sector + blocks.back().sectors;
    WriteBackWait wait = target.disk->WaitWritten(from, to - from);
    if (wait == WriteBackWait::Unsupported) {
      rangeWaits = false;
      wait = target.disk->Sync() ? WriteBackWait::Done : WriteBackWait::Failed;
    }
    const int cause = errno;
    if (wait == WriteBackWait::Done) {
      unflushed = rangeWaits;
      if (!takeBlocks(true, 0, blocks)) return false;
      position = waitEnd;
      return true;
    }
    std::vector<WrittenBlock> again = blocks;
    again.insert(again.end(), unsynced.begin(), unsynced.end());
    unsynced.clear();
    if (!takeBlocks(false, cause, again)) return false;
    position = readPosition;
    return true;
  };
  // Syncs the disk and takes the outcome up to sector upTo; false when the run must end.
  auto syncDisk = [&](int64_t upTo) {
    gathered = 0;
    half = 0;
    if (!takeWaiting()) return false;
    errno = 0;
    const bool synced = (unsynced.empty() && !unflushed) || target.disk->Sync();
    const int cause = errno;
    // Blocks the disk took earlier are no longer in the buffer to be written again: a failed sync
    // may have lost them from the disk's cache, and the run cannot say it is whole.
    if (!synced && unflushed && result.failure.empty()) {
      errno = cause;
      result.failure = ErrnoText("cannot sync", std::string(DevicePathAt(g_ImageTargetDisk)));
    }
    unflushed = false;
    const std::vector<WrittenBlock> blocks = std::move(unsynced);
    unsynced.clear();
    if (!takeBlocks(synced, cause, blocks)) return false;
    position = upTo;
    return true;
  };
  // Where an interval of the buffer is full: the disk is waited for until it has taken the
  // interval before, and this one is handed over while the next is read into the buffer's other
  // half. False when the run must end.
  auto handOver = [&]() {
    if (!rangeWaits) return syncDisk(readPosition);
    gathered = 0;
    if (!takeWaiting()) return false;
    if (!rangeWaits) return syncDisk(readPosition);
    waiting = std::move(unsynced);
    unsynced.clear();
    waitEnd = readPosition;
    half = half == 0 ? halfBytes : 0;
    return true;
  };
  // Writes the block just read at sector, not waited for; false when the run must end.
  auto writeDisk = [&](int64_t sector, uint32_t sectors, std::span<const std::byte> data) {
    errno = 0;
    if (WriteImageSectors(data, sectors, sector - start, nullptr, target.disk.get()) == 1) {
      unsynced.push_back({sector, sectors, static_cast<size_t>(data.data() - buffer.data())});
      return true;
    }
    if (leftOut(sectors, errno)) return true;
    // Abort: the blocks before the failing one are still synced.
    syncDisk(sector);
    return false;
  };
  // Writes the blocks of a large read at sector, each on its own so that nothing past a block
  // whose write failed reaches the disk before the question is answered, and then asks the system
  // once to start writing them out. False when the run must end.
  auto writeDiskBlocks = [&](int64_t sector, uint32_t sectors, std::span<const std::byte> data) {
    for (uint32_t done = 0; done < sectors; done += block) {
      const uint32_t n = std::min(block, sectors - done);
      const auto part = data.subspan(static_cast<size_t>(done) * bps, static_cast<size_t>(n) * bps);
      if (!writeDisk(sector + done, n, part)) return false;
    }
    target.disk->StartWriteBack(sector - start, sectors);
    return true;
  };

  // Writes out (or syncs) what was read; false when the run must end.
  auto settle = [&]() { return toDisk ? syncDisk(readPosition) : settlePieces(); };
  int32_t shownBar = -1;
  // Reports the block of n sectors just read (and written or gathered).
  auto reportBlock = [&](uint32_t n) {
    gathered += n;
    readPosition += n;
    // The piece the block ends in, as the page names the piece being written.
    if (!toDisk)
      shownName =
          Utf8ToUtf16(ImagePiecePath(imagePath, (readPosition - 1 - start) / target.pieceSectors));
    // The size copied counts the whole range so far, not the sectors of the current piece, and
    // not the blocks left out because they could not be written.
    const auto copied = readPosition - start - static_cast<int64_t>(result.sectorsNotWritten);
    job.Report(ScanProgress{static_cast<uint64_t>(std::max<int64_t>(0, copied)),
                            static_cast<uint32_t>(readPosition), 0, shownName, 'e'});
    if (const int32_t bar = BarOf(readPosition, end); bar >= 0) {
      job.observer.OnBar(bar);
      shownBar = bar;
    }
  };
  bool ended = false;  // the gathered blocks' write ended the run
  // Takes the sectors just read at the position: a source refused is not imaged as zeros (the
  // blocks read before it still go out), and a disk target is written. False when the run ends.
  auto takeRead = [&](uint32_t sectors, std::span<const std::byte> data) {
    if (ChosenDiskRefused()) {
      changed = refusedWhileRunning = true;
      result.failure = "the source disk has changed since it was chosen";
      return false;
    }
    if (toDisk && !writeDiskBlocks(readPosition, sectors, data)) {
      ended = true;
      return false;
    }
    return true;
  };
  // Sectors before this one are read block by block: a large read over them failed, and a
  // failing disk is not made to go over its bad sectors once more for every block.
  int64_t blockReadsUntil = start;
  while (readPosition < end && !job.control.StopRequested()) {
    // What was read goes out before a pause holds the worker.
    if (job.control.Paused() && !settle()) {
      ended = true;
      break;
    }
    if (!job.control.Checkpoint()) {
      cancelled = true;
      break;
    }
    const auto n = static_cast<uint32_t>(std::min<int64_t>(block, end - readPosition));
    if (gathered + n > gatherBlocks * block && !(toDisk ? handOver() : settlePieces())) {
      ended = true;
      break;
    }
    // The blocks that fit are read in one call while the source reads well; the question, the
    // zeros and the counts of a read that fails are those of its blocks read one by one below.
    if (readPosition >= blockReadsUntil) {
      const auto many = static_cast<uint32_t>(
          std::min<int64_t>({int64_t{readBlocks} * block, int64_t{gatherBlocks} * block - gathered,
                             end - readPosition}));
      if (many > n) {
        auto data = std::span<std::byte>(buffer).subspan(half + static_cast<size_t>(gathered) * bps,
                                                         static_cast<size_t>(many) * bps);
        if (ReadSectorsQuietly(source, readPosition, many, data) == 1) {
          if (!takeRead(many, data)) break;
          // On a Stop or Cancel the blocks of the read not yet written into pieces are left;
          // those of a disk target are written already, and count.
          for (uint32_t done = 0; done < many; done += block) {
            reportBlock(std::min(block, many - done));
            if (!toDisk && (job.control.StopRequested() || job.control.Cancelled())) break;
          }
          continue;
        }
        blockReadsUntil = readPosition + many;
      }
    }
    auto data = std::span<std::byte>(buffer).subspan(half + static_cast<size_t>(gathered) * bps,
                                                     static_cast<size_t>(n) * bps);
    const uint64_t zeroedBefore = ZeroFilledSectorCount();
    ReadSectors(source, readPosition, n, data);
    result.sectorsUnread += ZeroFilledSectorCount() - zeroedBefore;
    if (!takeRead(n, data)) break;
    reportBlock(n);
  }
  // Blocks read before a Stop or Cancel are written, as they were when each went out at once.
  if (!ended) settle();
  // A run ended by an answer still syncs the blocks the disk took before.
  if (unflushed) {
    errno = 0;
    if (!target.disk->Sync() && result.failure.empty())
      result.failure = ErrnoText("cannot sync", std::string(DevicePathAt(g_ImageTargetDisk)));
    unflushed = false;
  }
  result.position = position;
  result.piecesCreated = target.piecesCreated;

  std::string closeFailure;
  if (!target.piece.Close(&closeFailure) && result.failure.empty()) result.failure = closeFailure;
  if (target.disk && !target.disk->Close() && result.failure.empty())
    result.failure = ErrnoText("cannot close", std::string(DevicePathAt(g_ImageTargetDisk)));
  // Earlier pieces were synced and closed on the write-back thread: success needs them on disk.
  target.writeBack.Drain();
  if (std::string failed = target.writeBack.Failure(); !failed.empty() && result.failure.empty())
    result.failure = std::move(failed);
  // Pieces of an older, longer image are removed only once the new image covers the whole range:
  // a run that was refused, stopped or cancelled leaves the older image's other pieces alone.
  if (!toDisk && !cancelled && !aborted && position == end && result.failure.empty() &&
      target.pieceNumber > 0) {
    std::string staleFailure;
    if (!RemoveStalePieces(stem, target.pieceNumber - 1, target.sourceFile, staleFailure))
      result.failure = staleFailure;
  }
  // Sectors that could not be read are in the image as zeros, as the user chose when asked: the
  // image is whole and says so, and the note counts them. Sectors not written are missing.
  result.success = !cancelled && !aborted && position == end && result.failure.empty() &&
                   result.sectorsNotWritten == 0;
  // The page is left showing what the target holds: the sectors written, the sector after the
  // last one written and the share up to it. A target smaller than the range, whose writes fail
  // from its end on, shows where it ends and not the range read past it.
  job.observer.OnProgress(ScanProgress{static_cast<uint64_t>(sectorsWritten),
                                       static_cast<uint32_t>(writtenEnd), 0, shownName, 'e'});
  if (const int32_t bar = BarOf(writtenEnd, end); bar >= 0 && bar != shownBar)
    job.observer.OnBar(bar);
  return finish(cancelled);
}
