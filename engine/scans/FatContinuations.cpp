#include "engine/scans/FatContinuations.h"

#include <algorithm>

#include "platform/ByteOrder.h"
#include "storage/fat/FatDirEntry.h"
#include "storage/fat/FatLongName.h"

namespace {

constexpr uint8_t kLastFragment = 0x40;
// Fragment numbers a long name of 255 characters can use.
constexpr uint8_t kMostFragments = 20;

bool IsPresentFragment(std::span<const std::byte> e) {
  const FatDirEntry d(e);
  const uint8_t order = d.FirstByte() & 0x1F;
  return d.IsLongName() && !d.IsDeleted() && (d.FirstByte() & 0xA0) == 0 && order >= 1 &&
         order <= kMostFragments;
}

bool IsPresentShortEntry(std::span<const std::byte> e) {
  const FatDirEntry d(e);
  return !d.IsLongName() && !d.IsEndMark() && !d.IsDeleted() && !d.IsDotEntry();
}

// A cut's key: checksum and the fragment number the other side must continue from.
uint32_t Key(uint8_t checksum, uint32_t order) { return (uint32_t{checksum} << 8) | order; }

}  // namespace

LongNameCut LongNameTail(std::span<const std::byte> cluster) {
  const size_t count = cluster.size() / kFatEntryBytes;
  if (count == 0) return {};
  for (size_t i = 0; i < count; ++i)
    if (FatDirEntry(cluster.subspan(i * kFatEntryBytes, kFatEntryBytes)).IsEndMark()) return {};
  // Step back over the fragments the cluster ends with.
  size_t first = count;
  while (first > 0 && IsPresentFragment(cluster.subspan((first - 1) * kFatEntryBytes, kFatEntryBytes)))
    --first;
  if (first == count) return {};
  const auto entry = [&](size_t i) { return cluster.subspan(i * kFatEntryBytes, kFatEntryBytes); };
  const uint8_t checksum = bo::Load8(entry(count - 1), 13);
  // Only the part from the last one marked last counts, unless the cluster is fragments
  // throughout (a name begun in the cluster before).
  size_t from = first;
  for (size_t i = count; i-- > first;)
    if (bo::Load8(entry(i), 0) & kLastFragment) {
      from = i;
      break;
    }
  if (from == first && first > 0 && !(bo::Load8(entry(first), 0) & kLastFragment)) return {};
  for (size_t i = from; i < count; ++i) {
    if (bo::Load8(entry(i), 13) != checksum) return {};
    if (i > from && (bo::Load8(entry(i), 0) & kLastFragment)) return {};
    if (i > from && (bo::Load8(entry(i), 0) & 0x1F) + 1 != (bo::Load8(entry(i - 1), 0) & 0x1F))
      return {};
  }
  const uint8_t order = bo::Load8(entry(count - 1), 0) & 0x1F;
  return {checksum, order, true};
}

LongNameCut LongNameHead(std::span<const std::byte> cluster) {
  const size_t count = cluster.size() / kFatEntryBytes;
  const auto entry = [&](size_t i) { return cluster.subspan(i * kFatEntryBytes, kFatEntryBytes); };
  if (count == 0) return {};
  if (IsPresentShortEntry(entry(0)))
    return {FatShortNameChecksum(entry(0).first(11)), 0, true};
  if (!IsPresentFragment(entry(0)) || (bo::Load8(entry(0), 0) & kLastFragment)) return {};
  const uint8_t order = bo::Load8(entry(0), 0) & 0x1F;
  const uint8_t checksum = bo::Load8(entry(0), 13);
  // Fragments order .. 1, then the short entry they name.
  for (size_t i = 0; i < order; ++i) {
    if (i >= count || !IsPresentFragment(entry(i))) return {};
    if ((bo::Load8(entry(i), 0) & (0x1F | kLastFragment)) != order - i) return {};
    if (bo::Load8(entry(i), 13) != checksum) return {};
  }
  if (order >= count || !IsPresentShortEntry(entry(order))) return {};
  if (FatShortNameChecksum(entry(order).first(11)) != checksum) return {};
  return {checksum, order, true};
}

ContinuationCluster DescribeContinuation(uint32_t cluster, std::span<const std::byte> bytes) {
  return {cluster, LongNameHead(bytes), LongNameTail(bytes)};
}

ContinuationPlan PlanContinuations(const std::vector<ContinuationCluster>& clusters,
                                   const std::vector<OpenFolderEnd>& folders) {
  // Tails are folders' ends (index < folders.size()) and clusters (folders.size() + i); a tail
  // that stops at fragment n is continued by a head that starts at n - 1.
  const size_t nf = folders.size();
  std::unordered_map<uint32_t, std::vector<size_t>> tails, heads;
  for (size_t i = 0; i < nf; ++i)
    if (folders[i].tail.set && folders[i].tail.order >= 1)
      tails[Key(folders[i].tail.checksum, folders[i].tail.order - 1u)].push_back(i);
  for (size_t i = 0; i < clusters.size(); ++i) {
    const ContinuationCluster& c = clusters[i];
    if (c.tail.set && c.tail.order >= 1)
      tails[Key(c.tail.checksum, c.tail.order - 1u)].push_back(nf + i);
    if (c.head.set) heads[Key(c.head.checksum, c.head.order)].push_back(i);
  }
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> next(nf + clusters.size(), kNone);  // tail -> cluster index
  std::vector<bool> joined(clusters.size(), false);       // has a tail before it
  for (const auto& [key, from] : tails) {
    if (from.size() != 1) continue;
    const auto h = heads.find(key);
    if (h == heads.end() || h->second.size() != 1) continue;
    const size_t to = h->second.front();
    if (from.front() == nf + to) continue;  // a cluster cannot follow itself
    next[from.front()] = to;
    joined[to] = true;
  }

  // A cut that matched more than one cluster: the cluster right after it, when it is one of them.
  // Where more than one folder or cluster ends with a cut of the same name (folders that hold the
  // same names), the cluster after one of them may as well be another's: then each of them must
  // have its own match right after it, or none is joined.
  const auto at = [&](uint64_t cluster) -> size_t {
    const auto it = std::lower_bound(
        clusters.begin(), clusters.end(), cluster,
        [](const ContinuationCluster& c, uint64_t v) { return c.cluster < v; });
    return it != clusters.end() && it->cluster == cluster ? size_t(it - clusters.begin()) : kNone;
  };
  // The cluster right after tail t when it opens with the rest of the name t's cut is in, else
  // kNone.
  const auto matchAfter = [&](size_t t) -> size_t {
    const LongNameCut& cut = t < nf ? folders[t].tail : clusters[t - nf].tail;
    const uint64_t own = t < nf ? folders[t].lastCluster : clusters[t - nf].cluster;
    const size_t after = at(own + 1);
    if (after == kNone || joined[after]) return kNone;
    const LongNameCut& head = clusters[after].head;
    if (!head.set || head.checksum != cut.checksum || head.order + 1u != cut.order) return kNone;
    return after;
  };
  for (const auto& entry : tails) {
    const std::vector<size_t>& from = entry.second;
    if (std::any_of(from.begin(), from.end(), [&](size_t t) { return next[t] != kNone; })) continue;
    std::vector<size_t> to;
    for (const size_t t : from) {
      const size_t after = matchAfter(t);
      if (after == kNone) break;
      to.push_back(after);
    }
    if (to.size() != from.size()) continue;
    for (size_t i = 0; i < from.size(); ++i) {
      next[from[i]] = to[i];
      joined[to[i]] = true;
    }
  }

  ContinuationPlan plan;
  std::vector<bool> placed(clusters.size(), false);
  const auto follow = [&](size_t tail, std::vector<uint32_t>& out) {
    for (size_t c = next[tail]; c != kNone && !placed[c]; c = next[nf + c]) {
      placed[c] = true;
      out.push_back(clusters[c].cluster);
    }
  };
  for (size_t i = 0; i < nf; ++i) {
    if (next[i] == kNone) continue;
    follow(i, plan.following[folders[i].folderId]);
  }
  // Runs that start on their own, then whatever is left: clusters that follow one another round
  // a loop, which a chance match of cuts can make, each taken from its lowest cluster.
  for (const bool loose : {false, true}) {
    for (size_t i = 0; i < clusters.size(); ++i) {
      if (placed[i] || (joined[i] && !loose)) continue;
      std::vector<uint32_t> run{clusters[i].cluster};
      placed[i] = true;
      follow(nf + i, run);
      plan.lost.push_back(std::move(run));
    }
  }
  return plan;
}
