#include "storage/fat/FatLongName.h"

#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"
#include "storage/SectorIo.h"
#include "storage/SourceRead.h"

namespace {

constexpr uint8_t kLongNameAttribute = 0x0F;
constexpr uint8_t kDeletedMark = 0xE5;
constexpr size_t kCharOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// A deleted name that fills its fragments exactly has no terminator, and neither has one whose
// first fragments on disk were taken by a later entry: the rest reads as a shorter name. The
// short name was made from the whole name, so its extension tells them apart: it is the first
// three characters after the long name's last dot, in upper case, or none without a dot. Without
// an extension nothing tells them apart (a folder "Holiday 615" cut to "Holiday" agrees as well
// as the whole name), so the name is taken only with one that agrees.
bool ExtensionsAgree(std::u16string_view name, std::span<const std::byte> shortEntry) {
  std::u16string ext;
  if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos)
    ext = name.substr(dot + 1, 3);
  size_t stored = 0;
  for (size_t i = 8; i < 11 && bo::Load8(shortEntry, i) != ' '; ++i) ++stored;
  if (stored == 0 || ext.size() != stored) return false;
  for (size_t i = 0; i < stored; ++i) {
    char16_t c = ext[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Characters an 8.3 name cannot hold were stored as another one.
    if (c < 0x80 && c != bo::Load8(shortEntry, 8 + i)) return false;
  }
  return true;
}

}  // namespace

uint8_t FatShortNameChecksum(std::span<const std::byte> name) {
  uint8_t sum = 0;
  for (size_t i = 0; i < 11 && i < name.size(); ++i)
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + std::to_integer<uint8_t>(name[i]));
  return sum;
}

int AssembleFatLongName(std::span<const std::byte> block, size_t entryOffset,
                        const PreviousDirectoryBlock& previous, std::u16string& nameOut) {
  nameOut.clear();
  if (entryOffset + kFatEntryBytes > block.size()) return 1;
  const auto shortEntry = block.subspan(entryOffset, kFatEntryBytes);
  const bool checkSum = bo::Load8(shortEntry, 0) != kDeletedMark;
  const uint8_t sum = FatShortNameChecksum(shortEntry.first(11));

  std::u16string name;
  size_t fragments = 0;
  uint8_t deletedSum = 0;  // the checksum a deleted name's fragments share
  size_t at = entryOffset - entryOffset % kFatEntryBytes;
  auto finish = [&](bool whole) {
    if (!whole || name.empty() || name.size() > kFatLongNameMax) return 1;
    nameOut = std::move(name);
    return 0;
  };
  for (;;) {
    // Step back one entry, into the block before when this one is used up. Fragments that reach
    // back to where nothing is known to come before are the end of a name whose beginning is not
    // at hand: no name.
    while (at < kFatEntryBytes) {
      std::span<const std::byte> before;
      if (!previous || !previous(before)) return finish(false);
      block = before;
      at = block.size() - block.size() % kFatEntryBytes;
    }
    at -= kFatEntryBytes;
    const auto e = block.subspan(at, kFatEntryBytes);
    // A present name ends only at its last fragment or its terminator, so an entry that is no
    // fragment of it comes too early; a deleted name's fragments lost their numbers and end at
    // the entry in front.
    if (bo::Load8(e, 11) != kLongNameAttribute)
      return finish(!checkSum && fragments > 0 && ExtensionsAgree(name, shortEntry));
    const uint8_t order = bo::Load8(e, 0);
    if (checkSum && (bo::Load8(e, 13) != sum || (order & 0x1F) != fragments + 1))
      return finish(false);
    // A deleted name's fragments all carry the checksum of its short name as it was: a fragment
    // with another one is another name's, in front of this one.
    if (!checkSum && fragments > 0 && bo::Load8(e, 13) != deletedSum)
      return finish(ExtensionsAgree(name, shortEntry));
    deletedSum = bo::Load8(e, 13);
    for (size_t off : kCharOffsets) {
      const char16_t c = bo::LoadLe16(e, off);
      if (c == 0) return finish(true);
      name.push_back(c);
    }
    ++fragments;
    if (order == 0x40 + fragments) return finish(true);
    // A name of 255 characters ends in its twentieth fragment.
    if (name.size() > kFatLongNameMax) return finish(false);
  }
}

int AssembleFatLongName(std::span<const std::byte> sector, std::u16string& nameOut,
                        size_t entryOffset, uint64_t sectorNumber) {
  const uint64_t bytes = ReadSizeBytes(1);
  std::vector<std::byte> copy(bytes ? bytes : 512);
  uint64_t current = sectorNumber;
  PreviousDirectoryBlock previous = [&](std::span<const std::byte>& block) {
    if (current == 0) return false;
    --current;
    std::fill(copy.begin(), copy.end(), std::byte{0});
    ReadSectors(CurrentSourceDevice(), static_cast<int64_t>(current), 1, copy);
    block = copy;
    return true;
  };
  return AssembleFatLongName(sector, entryOffset, previous, nameOut);
}

namespace {

template <class Char>
int IsValidName(std::basic_string_view<Char> name) {
  for (Char c : name) {
    const auto v = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    if (v <= 31) return 0;
    switch (v) {
      case '"':
      case '\\':
      case '/':
      case '?':
      case '*':
      case '<':
      case '>':
      case '|':
        return 0;
      default:
        break;
    }
  }
  return 1;
}

}  // namespace

int IsValidFileName(std::string_view name) {
  return IsValidName(name);
}
int IsValidFileName(std::u16string_view name) {
  return IsValidName(name);
}
