/*
 * Recognises FILE records and INDX blocks by their first four bytes, sanitises a record's own
 * allocated size, and undoes the update-sequence fix-up in place. ApplyUpdateSequenceFixup
 * restores whatever strides it can reach, while ApplyCheckedUpdateSequenceFixup refuses a block
 * whose stride tails do not all match the sequence number or whose array does not cover it
 * exactly.
 */
#include "storage/ntfs/NtfsRecord.h"

#include <algorithm>

namespace {

bool HasSignature(bo::Bytes b, const char (&sig)[5]) {
  // Fewer than four bytes cannot hold a signature; sig's fifth char, its terminator, is never
  // compared.
  if (b.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if (std::to_integer<char>(b[i]) != sig[i]) return false;
  return true;
}

}  // namespace

bool IsNtfsFileRecord(bo::Bytes record) {
  return HasSignature(record, "FILE");
}
bool IsNtfsIndxBlock(bo::Bytes block) {
  return HasSignature(block, "INDX");
}

size_t NtfsOwnRecordSize(bo::Bytes record) {
  const auto size = static_cast<int16_t>(bo::LoadLe16(record, kNtfsAllocatedSizeField));
  // The field is read signed, so 0x8000 and above count as negative and give 1,024; 0x1000 gives
  // 4,096.
  if (size < 512 || size > 0x4000 || size % 512 != 0) return 1024;
  return static_cast<size_t>(size);
}

size_t NtfsOwnBound(bo::Bytes record) {
  return std::min(NtfsOwnRecordSize(record), record.size());
}

int ApplyUpdateSequenceFixup(std::span<std::byte> record, size_t length) {
  const bo::Bytes view(record);
  const size_t bound =
      IsNtfsFileRecord(view) ? NtfsOwnBound(view) : std::min(length, record.size());
  const size_t usa = bo::LoadLe16(view, kNtfsUsaOffsetField);
  const size_t count = bo::LoadLe16(view, kNtfsUsaCountField);
  if (count == 0 || usa < 8 || usa % 2 != 0 || usa + 2 * count > bound) return 0;
  // Entry k + 1 belongs to stride k; a stride that does not end within the bound is left alone.
  const size_t strides = std::min(count - 1, bound / kNtfsFixupStride);
  for (size_t k = 0; k < strides; ++k) {
    // Example: a 1,024-byte record with count 3 restores bytes 510-511 and 1,022-1,023 from the
    // entries at usa + 2 and usa + 4.
    const size_t tail = kNtfsFixupStride * k + kNtfsFixupStride - 2;
    const size_t entry = usa + 2 + 2 * k;
    record[tail] = record[entry];
    record[tail + 1] = record[entry + 1];
  }
  return 1;
}

bool ApplyCheckedUpdateSequenceFixup(std::span<std::byte> block) {
  const bo::Bytes view(block);
  const size_t usa = bo::LoadLe16(view, kNtfsUsaOffsetField);
  const size_t count = bo::LoadLe16(view, kNtfsUsaCountField);
  // A 4,096-byte block needs count 9: the sequence number and one entry for each 512-byte stride.
  if (count < 2 || usa < 8 || usa % 2 != 0 || !bo::Fits(view, usa, 2 * count) ||
      (count - 1) * kNtfsFixupStride != block.size())
    return false;
  for (size_t k = 0; k + 1 < count; ++k) {
    const size_t tail = kNtfsFixupStride * k + kNtfsFixupStride - 2;
    if (block[tail] != block[usa] || block[tail + 1] != block[usa + 1]) return false;
    block[tail] = block[usa + 2 + 2 * k];
    block[tail + 1] = block[usa + 3 + 2 * k];
  }
  return true;
}
