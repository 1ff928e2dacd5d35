/*
 * Turns the current scan's global state into a scan log file and saves it. SaveScanLog runs the
 * value and sector checks (ScanLogUnfitValue, ScanLogUnfitRecord) and settles the file name,
 * asking first if it would replace a file. It then opens a FileSink and calls WriteScanLog.
 * WriteScanLog builds the header from the source choice and globals and writes it field by field
 * in kScanLogHeader order. Each list section follows as a count and then fixed-layout entries with
 * their names. All bytes pass through LogWriter, which batches them and keeps the first failure,
 * so the entry writers never check errors; Finish and the sink's Commit decide the result.
 */
#include "engine/scanlog/ScanLogWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogHeader.h"
#include "engine/scanlog/WitnessedClusterSizes.h"
#include "platform/ByteOrder.h"
#include "platform/TextCodec.h"
#include "prompts/UserPrompts.h"
#include "storage/DiskImageFolder.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"

namespace {

// Collects small writes into large ones and remembers the first failure.
class LogWriter {
 public:
  // Reserving the whole buffer up front keeps Put's inserts from reallocating, since Put flushes
  // before the size could pass kBufferBytes.
  explicit LogWriter(FileSink& sink) : m_Sink(sink) { m_Buffer.reserve(kBufferBytes); }

  // After a failure every later Put is dropped, so the sink sees nothing past its first failed
  // write. Bytes that would overflow the buffer flush it first, which keeps their order. For
  // example, with 60000 bytes buffered, a 10000-byte entry flushes the 60000 and is then buffered
  // alone. A piece of a whole buffer or more goes straight to the sink after that flush.
  void Put(std::span<const std::byte> bytes) {
    if (!m_Ok) return;
    if (m_Buffer.size() + bytes.size() > kBufferBytes) Flush();
    if (bytes.size() >= kBufferBytes) {
      // If the flush just failed, m_Ok is already false and the large piece is not written.
      m_Ok = m_Ok && m_Sink.Write(bytes);
      return;
    }
    m_Buffer.insert(m_Buffer.end(), bytes.begin(), bytes.end());
  }
  // Stores any integer little-endian, whatever the host order, through a stack array of exactly
  // sizeof(T) bytes.
  template <class T>
  void Le(T value) {
    std::array<std::byte, sizeof(T)> b{};
    bo::StoreLe<T>(b, 0, value);
    Put(b);
  }
  void U8(uint8_t v) { Le<uint8_t>(v); }
  // Writes each UTF-16 code unit as two little-endian bytes, with no count or terminator; callers
  // write a count first where the format needs one.
  void Units(std::u16string_view text) {
    for (char16_t u : text) Le<uint16_t>(static_cast<uint16_t>(u));
  }
  // A short string keeps the first 255 units so that its count and its units agree.
  void ShortWide(std::u16string_view text) {
    // The one-byte count is taken after the cut, so a 300-unit name is written as count 255
    // followed by 255 units.
    text = text.substr(0, std::min(text.size(), kMaxShortUnits));
    U8(static_cast<uint8_t>(text.size()));
    Units(text);
  }
  // The narrow form of ShortWide: a one-byte count after the same cap, then the raw bytes, one per
  // unit.
  void ShortAnsi(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kMaxShortUnits));
    U8(static_cast<uint8_t>(text.size()));
    Put(std::as_bytes(std::span(text.data(), text.size())));
  }
  void Fail() { m_Ok = false; }
  // Must come last: the buffered tail reaches the sink only here. The result is false if any write
  // since construction failed.
  bool Finish() {
    Flush();
    return m_Ok;
  }

 private:
  static constexpr size_t kBufferBytes = 1 << 16;
  // The buffer is emptied even when its write fails or is skipped, so failed bytes are never
  // retried.
  void Flush() {
    if (m_Ok && !m_Buffer.empty()) m_Ok = m_Sink.Write(m_Buffer);
    m_Buffer.clear();
  }
  FileSink& m_Sink;
  std::vector<std::byte> m_Buffer;
  bool m_Ok = true;
};

// Each entry is built in a zero-filled array of its layout's size, so any field not stored stays
// zero.
template <size_t N>
using Fixed = std::array<std::byte, N>;

// A TimeHalves takes 8 bytes from offset: first, then second, each a little-endian 32-bit word.
template <size_t N>
void PutTime(Fixed<N>& f, size_t offset, const TimeHalves& t) {
  bo::StoreLe<uint32_t>(f, offset, t.first);
  bo::StoreLe<uint32_t>(f, offset + 4, t.second);
}

// Writes the wide name and then the narrow name. A name that is not set is written as a single
// zero count byte.
template <class R>
void PutNames(LogWriter& w, const R& r) {
  w.ShortWide(r.wideName.IsSet() ? r.wideName.View() : std::u16string_view{});
  w.ShortAnsi(r.ansiName.IsSet() ? r.ansiName.View() : std::string_view{});
}

// Counts in 64 bits and clamps, so a list longer than UINT32_MAX gives UINT32_MAX rather than
// wrapping; a null head gives 0.
template <class R>
uint32_t CountOf(const R* head) {
  uint64_t n = 0;
  for (const R* r = head; r; r = r->next) ++n;
  return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

// The boot sectors of other volumes the FAT range search met inside a found FAT file system (not
// the start of any found one), at most the two the log carries for it, each as its field holds it.
std::array<uint32_t, 2> BootSectorsInside(const PartitionRecord& p) {
  // Non-FAT kinds return two zeros, and a zero slot also stands for no boot sector found.
  std::array<uint32_t, 2> out{};
  if (!IsFatKind(p.Kind())) return out;
  // A record with no start sector is bounded below by its cluster base. An end sector not past
  // that bound leaves the range open upward: start 2048 with end 0 takes every boot sector above
  // 2048.
  const uint64_t from = p.startSector ? p.startSector : p.clusterBase;
  const uint64_t to = p.endSector > from ? p.endSector : UINT64_MAX;
  size_t n = 0;
  for (const uint64_t s : g_ScanState.volumeBootSectors) {
    // Only boot sectors strictly inside the range and within 32 bits count, and once two are held
    // the rest are skipped.
    if (n == out.size() || s <= from || s >= to || s > UINT32_MAX) continue;
    bool starts = false;
    // A boot sector that begins any found file system is left out, since that volume has its own
    // entry in the partition list.
    for (const PartitionRecord* r = g_ScanState.partitionList.head; r && !starts; r = r->next)
      starts = r->startSector == s;
    if (!starts) out[n++] = static_cast<uint32_t>(s);
  }
  return out;
}

// Fields are placed at kPartitionEntry's offsets, so the order of these stores does not matter.
// The cluster base, FAT and root starts are cut to 32 bits, which ScanLogUnfitRecord checked
// beforehand; the start and end sectors keep 64 bits.
void WritePartition(LogWriter& w, const PartitionRecord& p) {
  constexpr const PartitionEntryLayout& at = kPartitionEntry;
  Fixed<at.bytes> f{};
  bo::StoreLe<uint64_t>(f, at.endSector, p.endSector);
  bo::StoreLe<uint64_t>(f, at.startSector, p.startSector);
  bo::StoreLe<uint32_t>(f, at.clusterSize, p.clusterSize);
  bo::StoreLe<uint32_t>(f, at.clusterBase, static_cast<uint32_t>(p.clusterBase));
  bo::StoreLe<uint32_t>(f, at.fat1Start, static_cast<uint32_t>(p.fat1Start));
  bo::StoreLe<uint32_t>(f, at.reservedSectors, p.reservedSectors);
  bo::StoreLe<uint32_t>(f, at.rootDirSectors, p.rootDirSectors);
  bo::StoreLe<uint32_t>(f, at.rootStart, static_cast<uint32_t>(p.rootStart));
  bo::StoreLe<uint32_t>(f, at.fat2Start, static_cast<uint32_t>(p.fat2Start));
  // A found NTFS file system's FAT size carries the cluster sizes its records witnessed.
  const uint32_t witnessed =
      p.Kind() == FileSystemKind::Ntfs ? WitnessedClusterSizesSlot(p.startSector) : 0;
  // A zero slot, for any non-NTFS kind or an NTFS one with nothing noted, keeps the real FAT size.
  bo::StoreLe<uint32_t>(f, at.fatSize, witnessed != 0 ? witnessed : p.fatSize);
  // Exactly kPartitionNameUnits units of p.name are written, whatever the name's length.
  for (size_t i = 0; i < kPartitionNameUnits; ++i)
    bo::StoreLe<uint16_t>(f, at.name + 2 * i, static_cast<uint16_t>(p.name[i]));
  // A found FAT file system leaves the FILE and index record sizes unused: they carry the boot
  // sectors of volumes made over it.
  const std::array<uint32_t, 2> inside = BootSectorsInside(p);
  const bool fat = IsFatKind(p.Kind());
  bo::StoreLe<uint32_t>(f, at.fileRecordSectors, fat ? inside[0] : p.fileRecordSectors);
  bo::StoreLe<uint32_t>(f, at.indexRecordSectors, fat ? inside[1] : p.indexRecordSectors);
  w.Put(f);
}

// The fixed part comes first, then the wide name and an empty narrow name, so every
// found-directory entry ends with a zero count byte.
void WriteFoundDirectory(LogWriter& w, const FoundDirectoryRecord& d) {
  constexpr const FoundDirEntryLayout& at = kFoundDirEntry;
  Fixed<at.bytes> f{};
  PutTime(f, at.accessed, d.accessed);
  PutTime(f, at.created, d.created);
  bo::StoreLe<uint32_t>(f, at.assignedPartition, d.assignedPartition);
  PutTime(f, at.modified, d.modified);
  bo::StoreLe<uint32_t>(f, at.indexLcn, d.indexLcn);
  bo::StoreLe<uint32_t>(f, at.parentId, d.parentId);
  // The record sector is cut to 32 bits. ScanLogUnfitRecord tests it in partition mode with style
  // FoundFileSystems, the only case in which this section is written.
  bo::StoreLe<uint32_t>(f, at.recordSector, static_cast<uint32_t>(d.recordSector));
  bo::StoreLe<uint32_t>(f, at.recordSectorHigh, d.indexLcn);
  bo::StoreLe<uint32_t>(f, at.directoryId, d.directoryId);
  f[at.deleted] = std::byte{d.deleted};
  w.Put(f);
  w.ShortWide(d.wideName.IsSet() ? d.wideName.View() : std::u16string_view{});
  w.ShortAnsi({});
}

// Same shape as a found directory: the fixed entry at kFoundFileEntry's offsets with a 64-bit
// size, then the wide name and an empty narrow name.
void WriteFoundFile(LogWriter& w, const FoundFileRecord& r) {
  constexpr const FoundFileEntryLayout& at = kFoundFileEntry;
  Fixed<at.bytes> f{};
  PutTime(f, at.accessed, r.accessed);
  PutTime(f, at.created, r.created);
  bo::StoreLe<uint32_t>(f, at.foundSequence, r.foundSequence);
  PutTime(f, at.modified, r.modified);
  bo::StoreLe<uint64_t>(f, at.size, r.size);
  bo::StoreLe<uint32_t>(f, at.parentId, r.parentId);
  bo::StoreLe<uint32_t>(f, at.recordSector, static_cast<uint32_t>(r.recordSector));
  bo::StoreLe<uint32_t>(f, at.recordNumber, r.recordNumber);
  f[at.deleted] = std::byte{r.deleted};
  w.Put(f);
  w.ShortWide(r.wideName.IsSet() ? r.wideName.View() : std::u16string_view{});
  w.ShortAnsi({});
}

// Unlike the found entries, folders and files carry both names through PutNames.
void WriteFolder(LogWriter& w, const FolderRecord& r) {
  constexpr const FolderEntryLayout& at = kFolderEntry;
  Fixed<at.bytes> f{};
  // The tree item handle means nothing in another run; readers skip it.
  bo::StoreLe<uint32_t>(f, at.treeItem, static_cast<uint32_t>(r.treeItem));
  PutTime(f, at.accessed, r.accessed);
  PutTime(f, at.created, r.created);
  // The partition number is kept by its low 16 bits.
  bo::StoreLe<uint16_t>(f, at.partition, static_cast<uint16_t>(r.partition));
  f[at.selected] = std::byte{r.selected};
  PutTime(f, at.modified, r.modified);
  bo::StoreLe<uint32_t>(f, at.parentId, r.parentId);
  // Cut to 32 bits; ScanLogUnfitRecord checks every folder's locator first.
  bo::StoreLe<uint32_t>(f, at.locator, static_cast<uint32_t>(r.locator));
  // The high half of the locator slot repeats the partition slot.
  for (size_t i = 0; i < 4; ++i) f[at.locatorHigh + i] = f[at.partition + i];
  bo::StoreLe<uint32_t>(f, at.id, r.id);
  f[at.kind] = std::byte{r.kind};
  f[at.deleted] = std::byte{r.deleted};
  w.Put(f);
  PutNames(w, r);
}

void WriteFile(LogWriter& w, const FileRecord& r) {
  constexpr const FileEntryLayout& at = kFileEntry;
  Fixed<at.bytes> f{};
  PutTime(f, at.accessed, r.accessed);
  PutTime(f, at.created, r.created);
  bo::StoreLe<uint32_t>(f, at.sequence, r.sequence);
  PutTime(f, at.modified, r.modified);
  bo::StoreLe<uint64_t>(f, at.size, r.size);
  bo::StoreLe<uint32_t>(f, at.parentId, r.parentId);
  // Cut to 32 bits, as checked for every file in ScanLogUnfitRecord.
  bo::StoreLe<uint32_t>(f, at.locator, static_cast<uint32_t>(r.locator));
  f[at.selected] = std::byte{r.selected};
  bo::StoreLe<uint32_t>(f, at.id, r.id);
  f[at.kind] = std::byte{r.kind};
  f[at.deleted] = std::byte{r.deleted};
  w.Put(f);
  PutNames(w, r);
}

// Returns the first record in list order whose sector, as the callback gives it, exceeds
// UINT32_MAX, or null. The message therefore names the earliest offender.
template <class R, class Sector>
const R* FirstUnfit(const R* head, Sector sector) {
  for (const R* r = head; r; r = r->next)
    if (sector(*r) > UINT32_MAX) return r;
  return nullptr;
}

// Prefers the wide name converted to UTF-8, then the narrow name as its bytes stand. Otherwise it
// returns empty, which BeyondText leaves out.
template <class R>
std::string NameOf(const R& r) {
  if (r.wideName.IsSet()) return Utf16ToUtf8(r.wideName.View());
  if (r.ansiName.IsSet()) return std::string(r.ansiName.View());
  return {};
}

// For example, ("file", "a.txt", 5000000000) gives: The file "a.txt" lies at sector 5000000000,
// beyond sector 4294967295, the last a log can hold.
std::string BeyondText(std::string_view what, const std::string& name, uint64_t sector) {
  return "The " + std::string(what) + (name.empty() ? "" : " \"" + name + "\"") +
         " lies at sector " + std::to_string(sector) + ", beyond sector " +
         std::to_string(UINT32_MAX) + ", the last a log can hold.";
}

// GeometryAsArray gives the twelve values in the volume's order. kGeometryLogOrder lists their
// indices in the log's order, and each is written as a 32-bit little-endian word.
void WriteGeometry(LogWriter& w, const VolumeGeometry& geometry) {
  const std::array<uint32_t, 12> inVolumeOrder = GeometryAsArray(geometry);
  for (size_t index : kGeometryLogOrder) w.Le<uint32_t>(inVolumeOrder[index]);
}

// Writes one header field from its slot, as kScanLogHeader stores it.
void WriteField(LogWriter& w, const HeaderFieldLayout& layout, ScanLogHeader& h) {
  // SlotOf returns a variant of pointers into h. std::get throws std::bad_variant_access when a
  // layout's encoding and its slot's type disagree, so kScanLogHeader and SlotOf must change
  // together.
  const HeaderSlot slot = SlotOf(h, layout.field);
  switch (layout.encoding) {
    case HeaderEncoding::Title: {
      // The title is cut or padded with zero units to exactly kScanLogTitleUnits, giving the field
      // a fixed width.
      std::u16string title(kScanLogTitle.substr(0, kScanLogTitleUnits));
      title.resize(kScanLogTitleUnits, u'\0');
      w.Units(title);
      return;
    }
    case HeaderEncoding::U8:
      w.U8(*std::get<uint8_t*>(slot));
      return;
    case HeaderEncoding::Le16:
      w.Le<uint16_t>(*std::get<uint16_t*>(slot));
      return;
    case HeaderEncoding::Le32:
      // A 32-bit field may be held signed or unsigned; a signed value is written as its
      // two's-complement bits, so -1 becomes FF FF FF FF.
      if (auto* u = std::get_if<uint32_t*>(&slot))
        w.Le<uint32_t>(**u);
      else
        w.Le<uint32_t>(static_cast<uint32_t>(*std::get<int32_t*>(slot)));
      return;
    case HeaderEncoding::Le64:
      w.Le<uint64_t>(*std::get<uint64_t*>(slot));
      return;
    case HeaderEncoding::CountedWide: {
      const std::u16string& text = *std::get<std::u16string*>(slot);
      // A counted string has a 32-bit unit count rather than the one-byte count of a short string,
      // so it is never cut.
      w.Le<uint32_t>(static_cast<uint32_t>(text.size()));
      w.Units(text);
      return;
    }
    case HeaderEncoding::ShortWide:
      w.ShortWide(*std::get<std::u16string*>(slot));
      return;
    case HeaderEncoding::Geometry:
      WriteGeometry(w, *std::get<VolumeGeometry*>(slot));
      return;
  }
}

// The header of the current scan from source: each value as its field keeps it (the device,
// disk and partition numbers by their low byte).
ScanLogHeader HeaderOf(ScanLogStyle style, const SourceChoice& source) {
  const ScanState& s = g_ScanState;
  ScanLogHeader h;
  // A missing model, device, drive letter, sector size or disk number becomes empty or 0.
  h.style = static_cast<uint16_t>(style);
  h.diskModel = Utf8ToUtf16(source.model.value_or(std::string()));
  h.currentDevice = static_cast<uint8_t>(source.device.value_or(0) & 0xFF);
  h.driveLetter = static_cast<uint8_t>(source.driveLetter.value_or(0));
  h.bytesPerSector = static_cast<uint32_t>(source.bytesPerSector.value_or(0));
  h.selectedDiskNumber = static_cast<uint8_t>(source.diskNumber.value_or(0) & 0xFF);
  h.selectedPartitionIndex = static_cast<uint8_t>(source.partitionIndex & 0xFF);
  h.fileSystemName = Utf8ToUtf16(FileSystemKindText(source.fileSystem));
  h.sourceNodeText = Utf8ToUtf16(source.nodeText);
  h.startSector = static_cast<uint64_t>(source.startSector);
  h.endSector = static_cast<uint64_t>(source.endSector);
  // The volume's geometry, by which Load Log knows the disk, and the one the lists were read with,
  // by which the copy reads them (another where a formatted volume's old folders were written
  // with another layout).
  h.volumeGeometry = g_VolumeGeometry;
  h.scanGeometry = ListsGeometry();
  // NTFS leaves the FAT size unused: it carries the cluster sizes the scan's records witnessed.
  if (s.fileSystem == FileSystemKind::Ntfs)
    if (const uint32_t sizes = WitnessedClusterSizesSlot(static_cast<uint64_t>(source.startSector)))
      h.scanGeometry.FatSizeSectors = sizes;
  h.scanFileSystemName = Utf8ToUtf16(FileSystemKindText(s.fileSystem));
  h.formattedMode = g_FormattedMode.load();
  h.partitionMode = g_PartitionMode.load();
  h.partitionPass = g_PartitionPass.load();
  h.chosenFileSystem = s.chosenFileSystem.load();
  return h;
}

// The cause of a failed step of the file, in plain words with the system's reason.
std::string FileFailureText(const FileFailure& failure) {
  // An error code of 0 gives a fixed reason in place of strerror's text.
  const std::string reason = failure.error != 0 ? std::string(std::strerror(failure.error))
                                                : std::string("nothing could be written");
  switch (failure.step) {
    case FileStep::Create:
      return "The file could not be created: " + reason + ".";
    case FileStep::Write:
      return "Writing the file failed: " + reason + ".";
    case FileStep::Sync:
      return "Writing the file to the disk failed: " + reason + ".";
    case FileStep::Close:
      return "Closing the file failed: " + reason + ".";
    case FileStep::Rename:
      return "The file could not take its name: " + reason + ".";
    case FileStep::None:
      break;
  }
  // FileStep::None, and any value outside the enum, falls through to this generic sentence.
  return "Writing the file failed.";
}

// Shows kLogCreateErrorText with the cause on a second line. It returns 0 so that callers can
// return its result directly as SaveScanLog's failure.
int CreateError(std::string_view cause) {
  Prompts().ViewMsgBox(std::string(kLogCreateErrorText) + "\n" + std::string(cause));
  return 0;
}

}  // namespace

std::string ScanLogReplaceQuestion(std::string_view fileName) {
  return std::string(fileName) + " already exists.\nDo you want to replace it?";
}

// Only the part after the last '/' is checked, and only its ending, with ASCII capitals lowered
// first. "logs/SCAN.KVSL" is kept as given, while "logs.kvsl/scan" becomes "logs.kvsl/scan.kvsl".
std::string ScanLogFileName(std::string_view chosenPath) {
  std::string name(chosenPath);
  const size_t slash = name.rfind('/');
  const std::string_view base =
      std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
  bool hasExtension = base.size() >= kScanLogExtension.size();
  for (size_t i = 0; hasExtension && i < kScanLogExtension.size(); ++i) {
    char c = base[base.size() - kScanLogExtension.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hasExtension = c == kScanLogExtension[i];
  }
  if (!hasExtension) name += kScanLogExtension;
  return name;
}

// The checks run in a fixed order and the first one that fails is reported, so each message names
// one problem; empty means every check passed.
std::string ScanLogUnfitValue(const SourceChoice& source) {
  const ScanState& s = g_ScanState;
  const bool partitionMode = g_PartitionMode.load() != 0;
  // Outside partition mode the partition count is 0, and IsLogChosenFileSystem judges the chosen
  // file system against that.
  const uint64_t partitions = partitionMode ? CountOf(s.partitionList.head) : 0;
  const auto isFlag = [](int32_t v) { return v == 0 || v == 1; };
  const std::u16string model = Utf8ToUtf16(source.model.value_or(std::string()));
  const int16_t device = source.device.value_or(0);
  const char letter = source.driveLetter.value_or(0);
  const int32_t sectorBytes = source.bytesPerSector.value_or(0);
  if (model.size() > kMaxModelUnits)
    return "The disk model is " + std::to_string(model.size()) +
           " characters long, more than the " + std::to_string(kMaxModelUnits) + " a log holds.";
  if (device < 0) return "The device number " + std::to_string(device) + " cannot be stored.";
  if (!IsLogDriveLetter(static_cast<unsigned char>(letter)))
    return "The drive letter (code " + std::to_string(static_cast<unsigned char>(letter)) +
           ") is not a letter from A to Z.";
  if (!IsValidSectorSize(sectorBytes))
    return "The sector size " + std::to_string(sectorBytes) + " is not one the program reads.";
  if (!IsKnownLogFileSystem(Utf8ToUtf16(FileSystemKindText(source.fileSystem))))
    return "The source has no file system a log can name.";
  const std::u16string scanFileSystem = Utf8ToUtf16(FileSystemKindText(s.fileSystem));
  // An empty scan file-system name passes; only a non-empty one must be known.
  if (!scanFileSystem.empty() && !IsKnownLogFileSystem(scanFileSystem))
    return "The scan has no file system a log can name.";
  const auto geometryText = [](std::string_view whose, const GeometryValueFault& bad) {
    return "The " + std::string(whose) + " geometry gives " + std::to_string(bad.value) + " " +
           std::string(bad.field) + ", which no volume has.";
  };
  // The sector size is cast to unsigned only after IsValidSectorSize has accepted it.
  if (const auto bad = ImplausibleGeometryValue(source.fileSystem, g_VolumeGeometry,
                                                static_cast<uint32_t>(sectorBytes)))
    return geometryText("volume's", *bad);
  if (const auto bad = ImplausibleGeometryValue(s.fileSystem, ListsGeometry(),
                                                static_cast<uint32_t>(sectorBytes)))
    return geometryText("scan's", *bad);
  if (source.startSector < 0)
    return "The start sector " + std::to_string(source.startSector) + " is negative.";
  if (source.endSector < 0)
    return "The end sector " + std::to_string(source.endSector) + " is negative.";
  if (!isFlag(g_FormattedMode.load()) || !isFlag(g_PartitionMode.load()))
    return "The scan's mode flags are not 0 or 1.";
  if (!IsLogChosenFileSystem(s.chosenFileSystem.load(), partitions))
    return "The chosen file system " + std::to_string(s.chosenFileSystem.load()) +
           " is not one of the " + std::to_string(partitions) + " found.";
  return {};
}

// Covers the same sections WriteScanLog writes for this style and mode, in the same order, so each
// 32-bit cut the entry writers make has been tested.
std::string ScanLogUnfitRecord(ScanLogStyle style) {
  const ScanState& s = g_ScanState;
  const bool partitionMode = g_PartitionMode.load() != 0;
  if (partitionMode) {
    // All four of these are stored in 32 bits, so their largest decides.
    const auto sector = [](const PartitionRecord& p) {
      return std::max({p.clusterBase, p.fat1Start, p.fat2Start, p.rootStart});
    };
    if (const PartitionRecord* p = FirstUnfit(s.partitionList.head, sector))
      return BeyondText("found file system", Utf16ToUtf8(p->Name()), sector(*p));
  }
  if (partitionMode && style == ScanLogStyle::FoundFileSystems) {
    const auto dirSector = [](const FoundDirectoryRecord& d) { return d.recordSector; };
    if (const FoundDirectoryRecord* d = FirstUnfit(s.foundDirList.head, dirSector))
      return BeyondText("found folder",
                        d->wideName.IsSet() ? Utf16ToUtf8(d->wideName.View()) : std::string(),
                        d->recordSector);
    const auto fileSector = [](const FoundFileRecord& f) { return f.recordSector; };
    if (const FoundFileRecord* f = FirstUnfit(s.foundFileList.head, fileSector))
      return BeyondText("found file",
                        f->wideName.IsSet() ? Utf16ToUtf8(f->wideName.View()) : std::string(),
                        f->recordSector);
  }
  if (const FolderRecord* f =
          FirstUnfit(s.folderList.head, [](const FolderRecord& r) { return r.locator; }))
    return BeyondText("folder", NameOf(*f), f->locator);
  if (const FileRecord* f =
          FirstUnfit(s.fileList.head, [](const FileRecord& r) { return r.locator; }))
    return BeyondText("file", NameOf(*f), f->locator);
  return {};
}

// Repeats both fit checks so that a direct caller cannot write cut values. It then writes the
// header, partitions, found directories and files, folders, and files, in that fixed order.
bool WriteScanLog(FileSink& out, ScanLogStyle style, const SourceChoice& source) {
  if (!ScanLogValuesFit(source) || !ScanLogRecordsFit(style)) return false;
  const ScanState& s = g_ScanState;
  const bool partitionMode = g_PartitionMode.load() != 0;
  LogWriter w(out);

  ScanLogHeader header = HeaderOf(style, source);
  // HeaderOf only fills the values; the field order and the encodings come from kScanLogHeader.
  for (const HeaderFieldLayout& layout : kScanLogHeader) WriteField(w, layout, header);

  // Counts come from the lists themselves, so a count can never disagree with its entries.
  if (partitionMode) {
    w.Le<uint32_t>(CountOf(s.partitionList.head));
    for (const PartitionRecord* p = s.partitionList.head; p; p = p->next) WritePartition(w, *p);
  }
  if (partitionMode && style == ScanLogStyle::FoundFileSystems) {
    w.Le<uint32_t>(CountOf(s.foundDirList.head));
    for (const FoundDirectoryRecord* d = s.foundDirList.head; d; d = d->next)
      WriteFoundDirectory(w, *d);
    w.Le<uint32_t>(CountOf(s.foundFileList.head));
    for (const FoundFileRecord* f = s.foundFileList.head; f; f = f->next) WriteFoundFile(w, *f);
  }
  w.Le<uint32_t>(CountOf(s.folderList.head));
  for (const FolderRecord* f = s.folderList.head; f; f = f->next) WriteFolder(w, *f);
  w.Le<uint32_t>(CountOf(s.fileList.head));
  for (const FileRecord* f = s.fileList.head; f; f = f->next) WriteFile(w, *f);
  // Flushes the last buffered bytes; a failure in any write makes the whole save fail.
  return w.Finish();
}

// The checks and the question come before any file is created, so a refused or unfit save leaves
// the disk untouched.
int SaveScanLog(std::string_view chosenPath, ScanLogStyle style, const SourceChoice& source,
                const FileSinkOpener& open) {
  if (chosenPath.empty()) {
    Prompts().ViewMsgBox(kLogNoPathText);
    return 0;
  }
  if (std::string unfit = ScanLogUnfitValue(source); !unfit.empty()) return CreateError(unfit);
  if (std::string unfit = ScanLogUnfitRecord(style); !unfit.empty()) return CreateError(unfit);
  const std::string fileName = ScanLogFileName(chosenPath);
  // The save dialog asked about the name as typed; the file written may be another one.
  struct stat st {};
  // lstat runs only when the extension was appended. It does not follow a symbolic link, so a link
  // of that name also counts as existing. Any answer other than 1 cancels the save and returns 0
  // with no notice.
  if (fileName != chosenPath && ::lstat(fileName.c_str(), &st) == 0 &&
      Prompts().ViewQuestionMsg(ScanLogReplaceQuestion(fileName)) != 1)
    return 0;
  int error = 0;
  // A supplied opener replaces CreateReplacingFile; either reports errno through error, which
  // stays 0 if not set.
  std::unique_ptr<FileSink> out =
      open ? open(fileName, &error) : CreateReplacingFile(fileName, &error);
  if (!out) return CreateError(FileFailureText({FileStep::Create, error}));
  // Commit runs only after every byte was written. A failed write or commit reports the sink's own
  // recorded step and errno.
  if (!WriteScanLog(*out, style, source) || !out->Commit())
    return CreateError(FileFailureText(out->Failure()));
  return 1;
}
