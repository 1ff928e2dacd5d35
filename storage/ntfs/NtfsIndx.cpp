/*
 * Implements the INDX header check and the walk that hands each directory entry's $FILE_NAME key
 * to a callback, reading only through bounds-checked loads.
 */
#include "storage/ntfs/NtfsIndx.h"

#include <algorithm>

int NtfsCheckIndxHeader(bo::Bytes block, uint32_t& parentRef, uint32_t& vcn) {
  if (!bo::Fits(block, 32, 4)) return 0;
  const uint64_t allocated = bo::LoadLe32(block, 32);
  if (allocated + 24 > kNtfsMaxIndxBytes) return 0;
  vcn = bo::LoadLe32(block, 16);
  const uint64_t first = bo::LoadLe32(block, 24);
  // The first key starts at 24 + first + 16, and its 4-byte parent reference must end within
  // allocated + 24, hence first + 44.
  if (first + 44 > allocated + 24) return 0;
  const uint64_t key = 24 + first + 16;
  if (key + 4 > std::min<uint64_t>(512, block.size())) return 0;
  parentRef = bo::LoadLe32(block, static_cast<size_t>(key));
  return parentRef >= 5 && parentRef != 0xFFFFFFFF ? 1 : 0;
}

bool NtfsIndexDirectoryEntry::NameIs(std::u16string_view other) const {
  // A length mismatch ends the test before any unit of the name is loaded.
  if (other.size() * 2 != name.size()) return false;
  for (size_t i = 0; i < other.size(); ++i)
    if (other[i] != static_cast<char16_t>(bo::LoadLe16(name, 2 * i))) return false;
  return true;
}

void NtfsForEachIndexDirectoryEntry(bo::Bytes block,
                                    const std::function<void(const NtfsIndexDirectoryEntry&)>& fn) {
  const size_t size = block.size();
  uint64_t at = 24 + uint64_t{bo::LoadLe32(block, 24)};
  while (at + 16 <= size) {
    const size_t length = bo::LoadLe16(block, static_cast<size_t>(at + 8));
    if (length == 0 || at + length > size) break;
    const auto e = static_cast<size_t>(at);
    // at moves on before the skip tests, so an entry that is stepped over still advances the walk.
    at += length;
    // The 16 bits at 74 are the upper half of the flags at 72, so 0x1000 there is the directory
    // flag 0x10000000.
    if (length < 82 || !(bo::LoadLe16(block, e + 74) & 0x1000)) continue;
    const size_t nameLength = bo::Load8(block, e + 80);
    if (82 + 2 * nameLength > length) continue;
    NtfsIndexDirectoryEntry entry;
    entry.mftNumber = bo::LoadLe32(block, e);
    entry.parentRef = bo::LoadLe32(block, e + 16);
    entry.created = bo::LoadLe64(block, e + 24);
    entry.name = block.subspan(e + 82, 2 * nameLength);
    fn(entry);
  }
}
