// The map of $MFT itself (which record lies at which sector), the reading of FILE records through
// it, attribute lists, and the data runs of a file as the copy needs them.
//
// Record n of the MFT occupies the virtual sectors [n x R, n x R + R) of the concatenated $MFT
// runs, R being the sectors per FILE record. A record may straddle two runs (clusters smaller
// than a record); NtfsReadMftRecord reads it piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "storage/ntfs/NtfsRunList.h"

// The $MFT runs (absolute start sectors and lengths in sectors) and the sectors per record they
// were built with. Written by NtfsReadMftRunsWithAttrList before an NTFS scan, read by the scans
// and the copy.
extern constinit NtfsRunArrays g_MftRuns;
inline constinit std::vector<uint64_t>& g_MftRunStarts = g_MftRuns.starts;
inline constinit std::vector<uint64_t>& g_MftRunLengths = g_MftRuns.lengths;
extern constinit uint32_t g_MftSectorsPerRecord;
// Empties the map and the cluster sizes a scan noted (g_NtfsWrittenClusterSizes).
void ResetMftMap();

// Most attribute-list references one file's runs follow, and most runs of a non-resident
// attribute list.
inline constexpr size_t kNtfsAttributeListRefCapacity = 100;
inline constexpr size_t kNtfsAttributeListRunCapacity = 300;
// An attribute list longer than this is read only this far.
inline constexpr size_t kNtfsAttributeListMaxBytes = 256 * 1024;

// The first sector of record `record` in runs with R sectors per record; 0 when it lies beyond the
// runs or in a sparse run.
uint64_t NtfsVcnToSectorInRuns(uint64_t record, const NtfsRunArrays& runs, uint32_t R);
// The same through g_MftRuns and g_MftSectorsPerRecord.
uint64_t NtfsVcnToSector(uint64_t record);

// Reads record `record` (R sectors, buffer of at least R sectors' bytes) through runs. What lies
// beyond the runs or in a sparse run is zeroed. Returns 1 when every sector was read.
int NtfsReadMftRecord(std::string_view device, const NtfsRunArrays& runs, uint32_t R,
                      uint64_t record, std::span<std::byte> buffer);

// Reads R sectors at `sector` into buffer and applies the fix-up. Returns 1 when the buffer then
// holds a FILE record whose fix-up succeeded, else 0.
int NtfsReadFileRecordAt(std::string_view device, uint64_t sector, uint32_t R,
                         std::span<std::byte> buffer);

// One entry of an $ATTRIBUTE_LIST: which record holds (part of) which attribute.
struct NtfsAttributeListEntry {
  uint32_t type = 0;
  uint8_t nameLength = 0;
  uint64_t startingVcn = 0;
  uint32_t recordNumber =
      0;                  // the MFT reference's record number (entries past 32 bits are left out)
  uint16_t sequence = 0;  // the reference's sequence number
};

// The bytes of the record's first $ATTRIBUTE_LIST: its resident value, or a non-resident one read
// through its runs (at most kNtfsAttributeListRunCapacity runs and kNtfsAttributeListMaxBytes)
// into `storage`, which the result then views. Empty when the record has none.
bo::Bytes NtfsReadAttributeList(std::string_view device, bo::Bytes record, const NtfsVolume& volume,
                                std::vector<std::byte>& storage);

// The entries of type `type` of attribute-list bytes, in list order, at most
// kNtfsAttributeListRefCapacity; an entry whose 48-bit record number needs more than 32 bits is
// left out.
std::vector<NtfsAttributeListEntry> NtfsAttributeListEntriesOf(bo::Bytes list, uint32_t type);

// The entries of type `type` of the record's first $ATTRIBUTE_LIST (resident, or non-resident read
// through its runs, at most kNtfsAttributeListRunCapacity runs and kNtfsAttributeListMaxBytes),
// in list order, at most kNtfsAttributeListRefCapacity. `record` is a fixed-up FILE record.
std::vector<NtfsAttributeListEntry> NtfsCollectAttributeListEntries(std::string_view device,
                                                                    bo::Bytes record,
                                                                    const NtfsVolume& volume,
                                                                    uint32_t type);

// The runs of the unnamed $DATA of the file whose FILE record lies at recordSector, in VCN order,
// following its $ATTRIBUTE_LIST into extension records (located through g_MftRuns; an extension
// record counts only when its base reference names this record). runs is cleared first. R is the
// sectors per FILE record. For the copy (with g_MftRuns built by the scan).
NtfsRunListEnd NtfsReadMftRuns(std::string_view device, uint64_t recordSector, uint32_t R,
                               const NtfsVolume& volume, NtfsRunArrays& runs);

// The same for FILE record `recordNumber`, which the caller has read and fixed up already (a
// record found by the deleted-file scan is read by its number: NtfsReadMftRecord(device,
// g_MftRuns, R, id, buffer), then ApplyUpdateSequenceFixup; one found by the signature scan lies
// at its locator sector).
NtfsRunListEnd NtfsReadDataRuns(std::string_view device, bo::Bytes record, uint32_t recordNumber,
                                uint32_t R, const NtfsVolume& volume, NtfsRunArrays& runs);

// The same for FILE record `recordNumber` found at recordSector by a search for records (the MFT
// map may be another volume's then, or none): an extension record is looked for first beside it,
// as far away as their numbers are apart, where a record that numbers itself so lies in the same
// run of the MFT; then through g_MftRuns. Either way it counts only when it names this record.
NtfsRunListEnd NtfsReadDataRunsAt(std::string_view device, bo::Bytes record, uint32_t recordNumber,
                                  uint64_t recordSector, uint32_t R, const NtfsVolume& volume,
                                  NtfsRunArrays& runs);

// What a record's own sizes say of the cluster size its runs count: its data's allocated size
// over the clusters its pieces map (storage/ntfs/NtfsWrittenLayout.h).
enum class NtfsRunsPlaced {
  Placed,     // the size they were read with
  OtherSize,  // another one, that nothing confirms: the runs cannot be placed without a guess
  Untold,     // they tell no size: the piece that starts the data, or one its attribute list
              // names, was not read, or the sizes agree on none (a damaged record)
};

// The same, decoded with the cluster size the record's data was written with: its own sizes must
// give the cluster size of `volume`, or one the volume's records told the signature scan
// (NtfsWrittenClusterSizesOf); the result is `volume` with that size, which the runs' sectors and
// their copy then follow. Nothing, with runs empty, when none fits (why: OtherSize) or they tell
// none (why: Untold); the number the record carries, when it carries one, is taken for
// recordNumber.
std::optional<NtfsVolume> NtfsReadDataRunsAsWritten(std::string_view device, bo::Bytes record,
                                                    uint32_t recordNumber, uint64_t recordSector,
                                                    uint32_t R, const NtfsVolume& volume,
                                                    NtfsRunArrays& runs,
                                                    NtfsRunsPlaced* why = nullptr);

// NtfsReadDataRuns, and whether the record's own sizes give the cluster size of `volume`: a
// record of an older format of the volume, read by its number through the present $MFT, counts
// clusters of the size it was written with (OtherSize).
NtfsRunsPlaced NtfsReadDataRunsOfVolume(std::string_view device, bo::Bytes record,
                                        uint32_t recordNumber, uint32_t R, const NtfsVolume& volume,
                                        NtfsRunArrays& runs);

// The same through the $MFT runs given (another volume's, or the present one's) instead of
// g_MftRuns.
NtfsRunListEnd NtfsReadDataRunsThrough(std::string_view device, bo::Bytes record,
                                       uint32_t recordNumber, uint32_t R, const NtfsVolume& volume,
                                       const NtfsRunArrays& mftRuns, NtfsRunArrays& runs);

// The runs of the unnamed, non-resident attribute of `type` of FILE record `recordNumber` (read and
// fixed up), in VCN order, following its attribute list into extension records located through
// mftRuns (a large $MFT's own $BITMAP lies in pieces so). The size of the value, from the piece
// of VCN 0; nothing, with runs empty, when that piece or any other the list names was not read.
std::optional<uint64_t> NtfsReadAttributeRunsThrough(std::string_view device, bo::Bytes record,
                                                     uint32_t recordNumber, uint32_t type,
                                                     uint32_t R, const NtfsVolume& volume,
                                                     const NtfsRunArrays& mftRuns,
                                                     NtfsRunArrays& runs);

// The runs of $MFT from its record 0 at mftStartSector, following record 0's attribute list into
// extension records (found through the runs known so far), cut to those within the volume.
// Nothing when record 0 cannot be read or has no $DATA; otherwise whether the runs are whole:
// every piece read, and together as long as the allocated size of its first piece says.
std::optional<bool> NtfsReadMftRunsFrom(std::string_view device, const NtfsVolume& volume,
                                        uint64_t mftStartSector, uint32_t R, NtfsRunArrays& runs);

// Builds g_MftRuns for the volume whose record 0 lies at mftStartSector:
//   1. from record 5 (the root), when it is a FILE record, the runs of its $INDEX_ALLOCATION;
//   2. from record 0, when it is a FILE record, the runs of its unnamed $DATA, which replace them,
//      following record 0's attribute list through the runs known so far.
// A damaged record 5 does not stop step 2. Runs of step 2 that together claim more sectors than
// the volume holds are left out from the first that does. mftStartSector 0 (no $MFT found) leaves
// the map empty. Returns the run count.
size_t NtfsReadMftRunsWithAttrList(std::string_view device, const NtfsVolume& volume,
                                   uint64_t mftStartSector, uint32_t R);
