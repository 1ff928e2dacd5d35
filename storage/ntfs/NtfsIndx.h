// The header and the directory entries of an NTFS INDX block (one block of a directory's
// $INDEX_ALLOCATION "$I30"), as the signature scan meets them on disk. Offsets: 16 the block's
// VCN (low 32 bits used), 24 the offset of the first index entry relative to offset 24, 32 the
// allocated size of the index. An entry's key (a $FILE_NAME value, whose first field is the
// parent directory's reference) begins 16 bytes into the entry. The "INDX" signature itself is
// the caller's test (IsNtfsIndxBlock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/ByteOrder.h"

inline constexpr uint32_t kNtfsMaxIndxBytes = 65536;

// Checks that the block is plausible: allocated size + 24 at most 65,536; first entry offset + 44
// at most allocated size + 24; the first entry's key (its parent reference) within the first 512
// bytes and the span; that parent reference at least 5 and not 0xFFFFFFFF. vcn is stored as soon
// as the first test has passed, whatever the later outcome; parentRef when the key was read.
// Returns 1 plausible, 0 not.
int NtfsCheckIndxHeader(bo::Bytes block, uint32_t& parentRef, uint32_t& vcn);

// An index entry whose key is the $FILE_NAME of a directory. Entry offsets: 0 the MFT reference,
// 8 the entry's length, 16 the key: 16 the parent's reference, 24 the creation time, 72 the file
// attributes (directory: 0x10000000), 80 the name's length in UTF-16 units, 82 the name.
struct NtfsIndexDirectoryEntry {
  uint32_t mftNumber = 0;  // low 32 bits of the entry's reference
  uint32_t parentRef = 0;  // low 32 bits of the key's parent reference
  uint64_t created = 0;    // the key's creation time, a FILETIME
  bo::Bytes name;          // the name as stored, little-endian UTF-16
  // Whether the name is exactly `other`, unit for unit.
  bool NameIs(std::u16string_view other) const;
};

// Calls fn, in block order, for each entry of an INDX block (fixed up, and cut to its allocated
// size + 24) whose key names a directory. The entries start at 24 + the first entry's offset and
// follow one another by their lengths while an entry's first 16 bytes fit; an entry of length 0
// or one that runs past the block ends them. An entry shorter than 82 bytes, one whose key is no
// directory's and one whose name runs past its end are stepped over.
void NtfsForEachIndexDirectoryEntry(bo::Bytes block,
                                    const std::function<void(const NtfsIndexDirectoryEntry&)>& fn);
