#include "platform/DiskSlots.h"

#include <algorithm>

std::array<std::string, kDiskSlotCount> DiskSlots::Assign(const std::vector<WholeDisk>& found) {
  const auto slotOf = [this](const WholeDisk& disk) -> std::optional<size_t> {
    for (size_t s = 0; s < kDiskSlotCount; ++s)
      if (m_Held[s] && m_Held[s]->name == disk.name && m_Held[s]->medium == disk.medium) return s;
    return std::nullopt;
  };
  // Who is listed: the best ranks, and within a rank those that hold a slot, then the others in
  // the order they were found. The sort is stable, so that order stays within each group.
  std::vector<const WholeDisk*> order;
  for (const WholeDisk& disk : found) order.push_back(&disk);
  std::stable_sort(order.begin(), order.end(), [&](const WholeDisk* a, const WholeDisk* b) {
    if (a->rank != b->rank) return a->rank < b->rank;
    return slotOf(*a).has_value() && !slotOf(*b).has_value();
  });
  if (order.size() > kDiskSlotCount) order.resize(kDiskSlotCount);

  std::array<std::optional<Held>, kDiskSlotCount> kept;
  std::vector<const WholeDisk*> newcomers;
  for (const WholeDisk* disk : order) {
    if (const auto slot = slotOf(*disk))
      kept[*slot] = m_Held[*slot];
    else
      newcomers.push_back(disk);
  }
  // The slots of disks that went away, or were pushed out, are free again.
  m_Held = kept;
  size_t next = 0;
  for (const WholeDisk* disk : newcomers) {
    while (m_Held[next]) ++next;  // a free slot is left for each newcomer: at most ten are listed
    m_Held[next] = Held{disk->name, disk->medium};
  }
  std::array<std::string, kDiskSlotCount> names;
  for (size_t s = 0; s < kDiskSlotCount; ++s)
    if (m_Held[s]) names[s] = m_Held[s]->name;
  return names;
}
