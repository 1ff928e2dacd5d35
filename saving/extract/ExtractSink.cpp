#include "saving/extract/ExtractSink.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/worker/ScanBar.h"
#include "prompts/CopyErrorPrompt.h"
#include "prompts/CopyGlobals.h"
#include "saving/extract/CopyCounters.h"
#include "saving/extract/CopyInterrupt.h"
#include "storage/BadSectorPolicy.h"
#include "storage/SectorIo.h"

ExtractSink::ExtractSink(const ExtractTarget& target, CopyObserver& observer)
    : m_Target(target), m_Observer(observer) {}

void ExtractSink::ReportError(int cause) const {
  if (m_Target.saving && g_CopySkipAll.load() == 0) AskCopyError(cause);
}

std::optional<ExtractEnd> ExtractSink::Create() {
  if (!m_Target.folder) return ExtractEnd::CreateFailed;
  // Nothing read since the chosen disk was refused is the file: no file is made of it.
  if (ChosenDiskRefused()) return ExtractEnd::Aborted;
  m_SafeName = SafeFileName(m_Target.name);
  static const NumberedNameRule kAnyName;
  // What the system says when the file cannot be made: the question names that cause.
  errno = 0;
  m_File = m_Target.folder->CreateFile(m_SafeName, m_Target.whenTaken,
                                       m_Target.numberedNames ? *m_Target.numberedNames : kAnyName);
  const int cause = errno;
  if (m_File.IsOpen()) {
    // The copy reads the file's data only from here on: a sector zero-filled later is its own.
    m_ZeroFilledAtCreate = ZeroFilledSectorsOnThisThread();
    if (m_Target.saving) m_Observer.OnFileCreated(m_SafeName);
    return std::nullopt;
  }
  if (m_File.Skipped()) return ExtractEnd::Refused;
  ReportError(cause);
  return ExtractEnd::CreateFailed;
}

std::optional<ExtractEnd> ExtractSink::Interrupted() {
  const CopyInterrupt stop = CheckCopyInterrupt(m_Target.control);
  if (stop == CopyInterrupt::None) return std::nullopt;
  const ExtractEnd end = End(stop == CopyInterrupt::Abort ? ExtractEnd::Aborted : ExtractEnd::Skipped);
  g_CopySkipOnce = 0;
  return end;
}

std::optional<ExtractEnd> ExtractSink::Write(std::span<std::byte> data) {
  // What a disk that took the chosen disk's name would have given is zeros, not the file: the
  // copy ends before they are written.
  if (ChosenDiskRefused()) return End(ExtractEnd::Aborted);
  const uint64_t take = std::min<uint64_t>(data.size(), Remaining());
  const uint64_t valid = m_Target.validBytes;
  const uint64_t at = Written();
  // Bytes at or past the valid length are zeros on the source's file system whatever its clusters
  // hold: it never wrote them.
  if (at + take > valid) {
    const uint64_t from = valid > at ? valid - at : 0;
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(from),
              data.begin() + static_cast<std::ptrdiff_t>(take), std::byte{0});
  }
  const auto bytes = std::span<const std::byte>(data).first(static_cast<size_t>(take));
  // The copies read in small runs; a write each cost a large file a third of its time. A large
  // file's runs are gathered and go out in pieces of kGatherBytes (a piece as large at once); a
  // smaller file's go out as they come, its progress and Stop run by run.
  if (m_Gather && bytes.data() == m_Gather.get() + m_GatheredBytes) {
    // Read where it is gathered (ReadArea).
    m_GatheredBytes += bytes.size();
  } else if (m_Target.size < kLargeFileBytes || !HasGatherBuffer()) {
    // A small file's runs, and every run without the memory to gather in, go out on their own.
    if (auto end = WriteOut(bytes)) return end;
    return PreviewStopped();
  } else {
    std::span<const std::byte> rest = bytes;
    if (m_GatheredBytes > 0 && rest.size() > kGatherCapacity - m_GatheredBytes) {
      // The bytes gathered go out topped up with the start of these, as one piece.
      const size_t top = kGatherCapacity - m_GatheredBytes;
      std::copy_n(rest.begin(), top, m_Gather.get() + m_GatheredBytes);
      m_GatheredBytes += top;
      rest = rest.subspan(top);
      if (auto end = WriteGathered()) return end;
    }
    if (m_GatheredBytes == 0 && rest.size() >= kGatherBytes) {
      if (auto end = WriteOut(rest)) return end;
      return PreviewStopped();
    }
    std::copy(rest.begin(), rest.end(), m_Gather.get() + m_GatheredBytes);
    m_GatheredBytes += rest.size();
  }
  if (m_GatheredBytes >= kGatherBytes) {
    if (auto end = WriteGathered()) return end;
  }
  return PreviewStopped();
}

std::span<std::byte> ExtractSink::ReadArea(std::span<std::byte> own) {
  if (m_Target.size < kLargeFileBytes ||
      own.size() > kGatherCapacity - m_GatheredBytes || !HasGatherBuffer())
    return own;
  return {m_Gather.get() + m_GatheredBytes, own.size()};
}

bool ExtractSink::HasGatherBuffer() {
  if (!m_Gather) m_Gather.reset(new (std::nothrow) std::byte[kGatherCapacity]);
  return m_Gather != nullptr;
}

std::optional<ExtractEnd> ExtractSink::WriteHole(uint64_t bytes) {
  if (auto end = WriteGathered()) return end;
  const uint64_t take = std::min(bytes, Remaining());
  errno = 0;
  const bool ok = m_File.WriteHole(take);
  if (auto end = Wrote(ok, ok ? take : 0)) return end;
  return PreviewStopped();
}

std::optional<ExtractEnd> ExtractSink::WriteOut(std::span<const std::byte> bytes) {
  const uint64_t before = m_File.Position();
  errno = 0;
  const bool ok = m_File.Write(bytes);
  return Wrote(ok, ok ? bytes.size() : m_File.Position() - before);
}

std::optional<ExtractEnd> ExtractSink::WriteGathered() {
  if (m_GatheredBytes == 0) return std::nullopt;
  const auto end = WriteOut({m_Gather.get(), m_GatheredBytes});
  m_GatheredBytes = 0;
  return end;
}

std::optional<ExtractEnd> ExtractSink::Wrote(bool ok, uint64_t took) {
  if (!ok) {
    const int cause = errno;  // of the write that failed, 0 when it gave none
    m_GatheredBytes = 0;
    m_File.Close();
    // A write that failed part way (the disk filled up in the middle) may still have put the
    // start of its bytes into the file: the file keeps them, though they are not counted.
    if (m_Written == 0 && took == 0) m_Target.folder->Remove(m_SafeName);  // no byte reached it
    ReportError(cause);
    return ExtractEnd::WriteFailed;
  }
  m_Written += took;
  const uint64_t size = m_Target.size;
  if (m_Target.saving) {
    g_CopiedBytes.fetch_add(took);
    m_Counted += took;
    m_Observer.OnFileProgress(m_Target.name, m_Written, size);
    return std::nullopt;
  }
  // An empty file is whole as soon as it is created.
  m_Observer.OnPreviewProgress(size ? ScanBar::Position(m_Written, size) : 100);
  return std::nullopt;
}

std::optional<ExtractEnd> ExtractSink::PreviewStopped() {
  if (m_Target.saving || !m_Observer.PreviewStopRequested()) return std::nullopt;
  return End(ExtractEnd::PreviewStopped);
}

ExtractEnd ExtractSink::Finish(bool damaged) {
  if (Written() < m_Target.size || damaged) return End(ExtractEnd::Short);
  const bool lostSectors = ZeroFilledSectorsOnThisThread() != m_ZeroFilledAtCreate;
  return End(lostSectors ? ExtractEnd::ZeroFilled : ExtractEnd::Written);
}

ExtractEnd ExtractSink::CutAt(CutReason why) {
  m_Observer.OnFileCut(why);
  return End(ExtractEnd::Short);
}

ExtractEnd ExtractSink::End(ExtractEnd how) {
  // The bytes gathered are the file's as far as it goes, however it ends.
  if (m_File.IsOpen() && WriteGathered()) return ExtractEnd::WriteFailed;
  // The time is set before the close, on the open file: nothing can have replaced it by then.
  errno = 0;
  bool ok = how != ExtractEnd::Written || !m_Target.modified ||
            m_File.SetModifiedTime(*m_Target.modified, m_Target.accessTimeToo);
  ok = m_File.Close() && ok;
  const int cause = errno;
  // An empty file under the name would pass for a whole one of 0 bytes.
  if (ok && how == ExtractEnd::Short && m_Written == 0) m_Target.folder->Remove(m_SafeName);
  if (ok) return how;
  // Such a file is not copied (on a failed close its bytes may not even have reached the disk).
  if (m_Counted) g_CopiedBytes.fetch_sub(m_Counted);
  if (how == ExtractEnd::PreviewStopped) return how;
  ReportError(cause);
  return ExtractEnd::WriteFailed;
}
