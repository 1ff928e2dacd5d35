/*
 * Packs up to three noted NTFS cluster sizes into one 32-bit FAT-size slot behind a tag byte, and
 * unpacks them again.
 */
#include "engine/scanlog/WitnessedClusterSizes.h"

#include <bit>

#include "storage/ntfs/NtfsWrittenLayout.h"

namespace {

constexpr uint32_t kTag = 0x57u << 24;
constexpr uint32_t kTagMask = 0xFFu << 24;
constexpr int kMostSizes = 3;

}  // namespace

uint32_t WitnessedClusterSizesSlot(uint64_t firstSector) {
  uint32_t slot = 0;
  int n = 0;
  for (const uint32_t spc : NtfsWrittenClusterSizesOf(firstSector)) {
    // Only cluster sizes a boot sector can name are ever noted.
    if (n == kMostSizes || spc == 0 || spc > 128 || !std::has_single_bit(spc)) continue;
    // The first size goes in bits 16 to 23 and the next two lower. 8 sectors gives code 4, so
    // sizes 8 then 1 give tag | 0x040100.
    slot |= (static_cast<uint32_t>(std::countr_zero(spc)) + 1) << (8 * (2 - n));
    ++n;
  }
  return n == 0 ? 0 : kTag | slot;
}

bool NoteWitnessedClusterSizes(uint64_t firstSector, uint32_t slot) {
  if ((slot & kTagMask) != kTag) return false;
  for (int n = 0; n < kMostSizes; ++n) {
    const uint32_t code = (slot >> (8 * (2 - n))) & 0xFF;
    if (code >= 1 && code <= 8) NoteNtfsWrittenClusterSize(firstSector, uint32_t{1} << (code - 1));
  }
  return true;
}
