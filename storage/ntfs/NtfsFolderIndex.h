// What a folder's "$I30" index lists: an entry for each name of each record it holds, with the
// record's reference (MFT number in the low 48 bits, sequence in the high 16) and a copy of that
// $FILE_NAME, read from the folder's own record ($INDEX_ROOT, and the $BITMAP and
// $INDEX_ALLOCATION of a large index) and from every index block the bitmap marks in use. A
// folder's index lists every record in use in it, so a record in use whose names an index read
// whole does not list was not in that folder when the folder's record was last written. Numbers
// and sequences start again with every format, so an entry stands for a record only with its
// name; the times an entry holds are a copy the volume may bring up to date, and are not asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ByteOrder.h"
#include "storage/ntfs/NtfsRunList.h"

// The entries by what stands for each (NtfsIndexEntryKey), kept whole, so that two keys that
// share a hash are still told apart. A large folder's index is held while its records are placed:
// the keys lie one after another in one buffer, found by their hash.
class NtfsIndexEntries {
 public:
  // False when the buffer cannot hold another key (an index of more than 4 GiB of names).
  bool Add(std::string_view key);
  bool Holds(std::string_view key) const;
  size_t Count() const { return m_ByHash.size(); }

 private:
  std::string_view KeyAt(uint32_t at) const;

  std::string m_Keys;                                    // each key after its length in two bytes
  std::unordered_multimap<uint64_t, uint32_t> m_ByHash;  // a key's hash -> its place in m_Keys
};

// What stands for one entry: the reference, then the $FILE_NAME value's name. Empty when the
// value is too short for its name.
std::string NtfsIndexEntryKey(uint64_t reference, bo::Bytes fileName);

// The entries of one node (an $INDEX_ROOT value's node, or an index block's, both from their
// node header on), added to `entries`. False when an entry does not lie within the node or no
// last entry ends it.
bool NtfsCollectIndexNodeEntries(bo::Bytes node, NtfsIndexEntries& entries);

// The entries the index of `record` (a fixed-up FILE record of a folder, whose attributes all lie
// in it) lists, its blocks read from `device` through `volume` with the sectors' own size.
// Nothing when any part cannot be read or checked: no $INDEX_ROOT "$I30"; a small index beside
// an $INDEX_ALLOCATION; a large index without a resident $BITMAP or a non-resident
// $INDEX_ALLOCATION in the record; index blocks of a cluster
// size other than the volume's; a block the bitmap marks in use that cannot be read, is torn, is
// not an "INDX" block of its own VCN, or whose entries run out of it. An index that cannot be
// read whole tells nothing of what it does not list.
std::optional<NtfsIndexEntries> NtfsReadFolderIndex(std::string_view device, bo::Bytes record,
                                                    const NtfsVolume& volume);

// Whether `entries` list a name of `record` (a fixed-up FILE record) with its reference; nothing
// when the record has no resident $FILE_NAME or no number of its own in its header (or 0 there).
std::optional<bool> NtfsIndexListsRecord(const NtfsIndexEntries& entries, bo::Bytes record);
