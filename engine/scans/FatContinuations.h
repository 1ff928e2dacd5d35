// The clusters that carry a FAT folder on past its first cluster, once the FAT that chained them
// is gone (formatted and partition recovery). Such a cluster holds directory entries but no "."
// and ".." ("a continuation cluster"); the folder search finds them in the pass that finds the
// folders' first clusters, and this decides which folder each one belongs to.
//
// A continuation cluster joins a folder only when that is certain, never by where it lies: a
// folder grows into whatever cluster is free when it fills, so the cluster after a full folder is
// as often another folder's (a subfolder made while it grew, whose entries fill its own clusters
// exactly and end without an end mark) or a file's. Nor does "the only folder left open" make it
// certain: the old root of a formatted FAT32 volume, and a folder whose first cluster was
// overwritten, leave continuation clusters that belong to no folder found.
//
// What is certain is a long name cut by the cluster boundary: the cluster before ends with the
// first fragments of a name (from the one marked last, counting down) and the cluster after
// begins with the fragments that count on down to 1 and the short entry whose checksum every
// fragment carries. Such a cut proves the folder goes on, and only a cluster that opens with the
// rest of a name of the same checksum and fragment number can hold it. Two clusters are joined
// when their cut matches and neither side matches any other cluster. Short names made from
// similar long names share checksums often, so a cut may match several clusters; then the
// cluster right after the cut's, when it is one of them, is taken (the name's continuity names
// the candidates, the position only picks among them), and otherwise the cut is left alone.
// Where several clusters end cut in one name (two folders holding the same names, filled in
// turn, so their clusters take turns), the cluster after one of them may as well be another's:
// they are joined only when each has a match of its own right after it, else none of them is.
// Whatever is joined to no folder's last cluster becomes a folder of its own under "Lost", so
// its files are still listed with their names.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// A long name cut by the end of a directory cluster: its short name's checksum and the number of
// the fragment nearest the cut on the side looked at (0 on the far side when the cluster opens
// with the short entry itself).
struct LongNameCut {
  uint8_t checksum = 0;
  uint8_t order = 0;
  bool set = false;
};

// What a continuation cluster shows of the clusters that come before and after it.
struct ContinuationCluster {
  uint32_t cluster = 0;
  LongNameCut head;  // it opens with the rest of a long name begun before it
  LongNameCut tail;  // it closes with the beginning of a long name that goes on after it
};

// The cut at the end of a directory cluster: the present long-name fragments it ends with, from
// one marked last (or from the cluster's start) down to fragment n without a gap, all with one
// checksum. Unset when it ends with a short entry, a deleted entry or an end mark.
LongNameCut LongNameTail(std::span<const std::byte> cluster);
// The cut at the start of a continuation cluster: present fragments n - 1 .. 1 without the
// last-fragment mark, then the short entry whose checksum they carry (order n - 1), or a present
// short entry first (order 0, its own checksum). Unset otherwise.
LongNameCut LongNameHead(std::span<const std::byte> cluster);
// Both cuts of a continuation cluster.
ContinuationCluster DescribeContinuation(uint32_t cluster, std::span<const std::byte> bytes);

struct ContinuationPlan {
  // By folder id, the clusters read after its chain, in order.
  std::unordered_map<uint32_t, std::vector<uint32_t>> following;
  // The runs joined to no folder, each in order; each becomes a folder under "Lost".
  std::vector<std::vector<uint32_t>> lost;
};

// The last cluster of a found folder's chain, when that chain ends on a free FAT entry without an
// end mark, and the cut it ends with.
struct OpenFolderEnd {
  uint32_t folderId = 0;
  uint32_t lastCluster = 0;
  LongNameCut tail;
};

// Joins the continuation clusters (ascending, none in any folder's chain) to the folders and to
// one another where a long-name cut makes it certain; each cluster lands in exactly one list.
ContinuationPlan PlanContinuations(const std::vector<ContinuationCluster>& clusters,
                                   const std::vector<OpenFolderEnd>& folders);
