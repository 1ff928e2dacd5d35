#include "storage/ntfs/NtfsFolderIndex.h"

#include <gtest/gtest.h>

#include "tests/core/storage/ntfs/NtfsTestRecords.h"

namespace {

using ntfs_test::Bytes;
using ntfs_test::Put16;
using ntfs_test::Put32;
using ntfs_test::Put64;
using ntfs_test::RecordBuilder;

constexpr uint32_t kFolder = 64;

Bytes FileNameValue(std::u16string_view name, uint64_t created) {
  Bytes v(66 + 2 * name.size());
  Put64(v, 0, kFolder | (uint64_t{1} << 48));
  Put64(v, 8, created);
  v[64] = std::byte(name.size());
  v[65] = std::byte{1};
  for (size_t i = 0; i < name.size(); ++i) Put16(v, 66 + 2 * i, name[i]);
  return v;
}

struct Entry {
  uint64_t reference;
  Bytes key;
};

// An $INDEX_ROOT value of a small index: its entries, then the last entry.
Bytes RootValue(const std::vector<Entry>& entries) {
  Bytes node(16);
  for (const Entry& e : entries) {
    Bytes entry(ntfs_test::Align8(16 + e.key.size()));
    Put64(entry, 0, e.reference);
    Put16(entry, 8, static_cast<uint16_t>(entry.size()));
    Put16(entry, 10, static_cast<uint16_t>(e.key.size()));
    std::copy(e.key.begin(), e.key.end(), entry.begin() + 16);
    node.insert(node.end(), entry.begin(), entry.end());
  }
  Bytes last(16);
  Put16(last, 8, 16);
  Put16(last, 12, 2);
  node.insert(node.end(), last.begin(), last.end());
  Put32(node, 0, 16);
  Put32(node, 4, static_cast<uint32_t>(node.size()));
  Put32(node, 8, static_cast<uint32_t>(node.size()));
  Bytes value(16);
  Put32(value, 0, 0x30);
  Put32(value, 4, 1);
  Put32(value, 8, 4096);
  value[12] = std::byte{8};
  value.insert(value.end(), node.begin(), node.end());
  return value;
}

Bytes FolderRecord(const Bytes& rootValue) {
  RecordBuilder r(1024, 3, kFolder);
  r.StandardInformation(1, 2, 3);
  r.Resident(0x90, rootValue, u"$I30");
  return r.Raw();
}

Bytes FileRecord(uint32_t number, uint16_t sequence, const Bytes& fileName) {
  RecordBuilder r(1024, 1, number);
  Put16(r.Raw(), 16, sequence);
  r.StandardInformation(1, 2, 3);
  if (!fileName.empty()) r.Resident(0x30, fileName);
  return r.Raw();
}

constexpr uint64_t kCreated = 0x01D7'0000'1234'5678;

// Two names of eight units whose keys with one reference share their 64-bit string hash (the
// second's blocks of four units are the first's, each turned so that its mixed value differs in
// the top bit only, which the next multiplication carries and the next block cancels).
constexpr char16_t kHashTwin[] = {0x6d, 0xe6ac, 0x1ad2, 0x71cd, 0x74, 0x1a22, 0xe60e, 0x8ed8};

TEST(NtfsFolderIndex, ARecordIsListedOnlyByItsNumberSequenceAndNameTogether) {
  const Bytes listed = FileNameValue(u"minutes.doc", kCreated);
  const Bytes folder =
      FolderRecord(RootValue({{70 | (uint64_t{1} << 48), listed},
                              {72 | (uint64_t{1} << 48), FileNameValue(u"minutes1", kCreated)}}));
  const auto entries = NtfsReadFolderIndex("", folder, NtfsVolume{0, 0, 1});
  ASSERT_TRUE(entries);
  // A format numbers records from the same place with sequence 1 again: a record of another
  // life may have the listed one's number and sequence, but not its name. The times of an entry
  // are a copy the volume brings up to date, so another time there changes nothing.
  struct Case {
    const char* what;
    Bytes record;
    std::optional<bool> expected;
  } cases[] = {
      {"the listed record", FileRecord(70, 1, listed), true},
      {"another sequence", FileRecord(70, 2, listed), false},
      {"another number", FileRecord(71, 1, listed), false},
      {"another name", FileRecord(70, 1, FileNameValue(u"minutes.dot", kCreated)), false},
      {"times the entry's copy has since changed",
       FileRecord(70, 1, FileNameValue(u"minutes.doc", kCreated + 1)), true},
      {"no name to ask by", FileRecord(70, 1, {}), std::nullopt},
      {"another listed record", FileRecord(72, 1, FileNameValue(u"minutes1", kCreated)), true},
      {"a name whose key shares a listed one's hash",
       FileRecord(72, 1, FileNameValue(std::u16string_view(kHashTwin, 8), kCreated)), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NtfsIndexListsRecord(*entries, c.record), c.expected) << c.what;
}

TEST(NtfsFolderIndex, AnIndexNotReadWholeTellsNothing) {
  const Entry one{70 | (uint64_t{1} << 48), FileNameValue(u"a.txt", kCreated)};
  struct Case {
    const char* what;
    void (*damage)(Bytes& value);
  } cases[] = {
      // The node's end reaches past the value.
      {"node past its value", [](Bytes& v) { Put32(v, 16 + 4, 4096); }},
      // The first entry's length runs past the node's end.
      {"entry past the node", [](Bytes& v) { Put16(v, 32 + 8, 0x400); }},
      // An entry of no length, which would never reach the last entry.
      {"entry of no length", [](Bytes& v) { Put16(v, 32 + 8, 0); }},
      // The key is longer than its entry.
      {"key past its entry", [](Bytes& v) { Put16(v, 32 + 10, 0x200); }},
      // No last entry ends the node: the last entry's flag cleared.
      {"no last entry", [](Bytes& v) { Put16(v, v.size() - 16 + 12, 0); }},
  };
  for (const Case& c : cases) {
    Bytes value = RootValue({one});
    c.damage(value);
    EXPECT_FALSE(NtfsReadFolderIndex("", FolderRecord(value), NtfsVolume{0, 0, 1})) << c.what;
  }
  // A large index whose blocks the record does not map.
  Bytes large = RootValue({one});
  large[16 + 12] = std::byte{1};
  EXPECT_FALSE(NtfsReadFolderIndex("", FolderRecord(large), NtfsVolume{0, 0, 1}));
  // No index at all.
  RecordBuilder plain(1024, 3, kFolder);
  plain.StandardInformation(1, 2, 3);
  EXPECT_FALSE(NtfsReadFolderIndex("", plain.Raw(), NtfsVolume{0, 0, 1}));
}

}  // namespace
