/*
 * Exercises the NTFS record readers: choosing a file name by namespace, finding the data size,
 * collecting attribute-list references, reading the index root and allocation, checking INDX
 * headers and walking index entries. Records come from RecordBuilder, and damaged variants are
 * made by overwriting one field of a good record with a byte, Put16 or Put32. Truncated spans are
 * passed to the bounded finders to show that they stay within what they are given.
 * NtfsReadRecordFacts, which answers everything in one walk, is checked against each separate
 * finder over many whole, damaged and cut records.
 */
#include "storage/ntfs/NtfsAttributes.h"

#include <gtest/gtest.h>

#include "storage/ntfs/NtfsIndx.h"
#include "storage/ntfs/NtfsRecord.h"
#include "tests/core/storage/ntfs/NtfsTestRecords.h"

namespace {

using ntfs_test::Bytes;
using ntfs_test::Put16;
using ntfs_test::Put32;
using ntfs_test::Put64;
using ntfs_test::RecordBuilder;

// A $FILE_NAME namespace number paired with its text; the tests use 0 for POSIX, 1 for Win32, 2
// for DOS and 3 for both.
struct Name {
  uint8_t ns;
  std::u16string text;
};

// Writes standard-information times 0x1111, 0x2222 and 0x3333, then one $FILE_NAME per entry in
// the given order under the same parent, then 10 bytes of resident data.
Bytes WithNames(const std::vector<Name>& names, uint32_t parent = 40) {
  RecordBuilder r;
  r.StandardInformation(0x1111, 0x2222, 0x3333);
  for (const auto& n : names) r.FileName(parent, n.text, n.ns);
  r.ResidentData(10);
  return r.Raw();
}

// Names are written in the listed order, and the winner is chosen by rank, not by position: in the
// last case D, B, W, P the POSIX "P" is picked although it comes last.
TEST(NtfsNames, PreferredNamespaceOrderIsPosixWin32BothDos) {
  struct Case {
    std::vector<Name> names;
    std::u16string expected;
  } cases[] = {
      {{{2, u"DOSNAM~1.TXT"}}, u"DOSNAM~1.TXT"},
      {{{2, u"LONGNA~1.TXT"}, {1, u"long name.txt"}}, u"long name.txt"},
      {{{3, u"BOTH.TXT"}, {2, u"DOS.TXT"}}, u"BOTH.TXT"},
      {{{1, u"win32"}, {0, u"posix"}}, u"posix"},
      {{{3, u"both"}, {1, u"win32"}}, u"win32"},
      {{{2, u"D"}, {3, u"B"}, {1, u"W"}, {0, u"P"}}, u"P"},
  };
  for (const auto& c : cases) {
    Bytes rec = WithNames(c.names);
    NtfsFileName out;
    // A found name also carries its parent reference and the times from $STANDARD_INFORMATION,
    // which are checked next.
    ASSERT_EQ(NtfsFindPreferredFileName(rec, out), 1);
    EXPECT_EQ(std::u16string(out.View()), c.expected);
    EXPECT_EQ(out.parentRef, 40u);
    EXPECT_EQ(out.times.created, 0x1111u);
    EXPECT_EQ(out.times.modified, 0x2222u);
    EXPECT_EQ(out.times.accessed, 0x3333u);
    // The one-walk answer equals asking namespace by namespace.
    NtfsFileName single;
    // Asking for namespaces 0, 1, 3, 2 in turn and stopping at the first hit must give the same
    // name as the single walk.
    for (uint8_t ns : {0, 1, 3, 2}) {
      if (NtfsFindFileName(rec, single, ns)) break;
    }
    EXPECT_EQ(std::u16string(single.View()), c.expected);
  }
}

TEST(NtfsNames, RootEntryGivesZero) {
  // The record built with 5 as its last argument, named "." under parent 5, is treated as the root
  // and gives 0. The same name under parent 7 gives 1.
  RecordBuilder root(1024, 3, 5);
  root.StandardInformation(1, 2, 3);
  root.FileName(5, u".", 3);
  Bytes disk = root.Protected();
  NtfsFileName out;
  EXPECT_EQ(NtfsGetPreferredFileName(disk, out), 0);
  RecordBuilder other(1024, 3, 6);
  other.FileName(7, u".", 3);
  disk = other.Protected();
  EXPECT_EQ(NtfsGetPreferredFileName(disk, out), 1);
  // A record with no name still gives 1, but it leaves an empty name and a zero parent reference.
  RecordBuilder nameless(1024, 1, 8);
  disk = nameless.Protected();
  EXPECT_EQ(NtfsGetPreferredFileName(disk, out), 1);
  EXPECT_EQ(out.length, 0);
  EXPECT_EQ(out.parentRef, 0u);
}

// Only the unnamed $DATA counts: the resident stream named "stream" is passed over, and the
// non-resident one supplies 123456. NtfsFindDataAttribute reports 2 for that non-resident case.
TEST(NtfsSizes, DataSizeFromTheUnnamedDataOnly) {
  RecordBuilder r;
  r.FileName(5, u"f", 1);
  r.Resident(0x80, Bytes(7), u"stream");
  r.NonResident(0x80, ntfs_test::OneRun(3, 100), 123456);
  uint64_t size = 0;
  ASSERT_EQ(NtfsGetDataSize(r.Raw(), size), 1);
  EXPECT_EQ(size, 123456u);
  size_t offset = 0;
  EXPECT_EQ(NtfsFindDataAttribute(r.Raw(), offset), 2);

  RecordBuilder resident;
  // ResidentData returns the attribute's offset, and NtfsFindDataAttribute must report that same
  // offset together with kind 1.
  const size_t at = resident.ResidentData(700);
  ASSERT_EQ(NtfsGetDataSizeBounded(resident.Raw(), size), 1);
  EXPECT_EQ(size, 700u);
  EXPECT_EQ(NtfsFindDataAttribute(resident.Raw(), offset), 1);
  EXPECT_EQ(offset, at);

  RecordBuilder none;
  none.FileName(5, u"x", 1);
  EXPECT_EQ(NtfsGetDataSize(none.Raw(), size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(NtfsFindDataAttribute(none.Raw(), offset), 0);

  // A non-resident flag of 2 is neither kind.
  RecordBuilder odd;
  const size_t p = odd.ResidentData(4);
  // The byte 8 bytes into the attribute is its non-resident flag; only 0 and 1 are recognised.
  odd.Raw()[p + 8] = std::byte{2};
  EXPECT_EQ(NtfsFindDataAttribute(odd.Raw(), offset), 0);
}

// One field of a good record changed per case: every finder must say "not found" (or find what
// lies before the damage), never read outside the record.
TEST(NtfsAttributesNegative, OneFieldChanged) {
  // The offsets of the three attributes are kept so that each case can change a field relative to
  // the attribute it damages.
  RecordBuilder base;
  const size_t si = base.StandardInformation(1, 2, 3);
  const size_t fn = base.FileName(40, u"name.txt", 1);
  const size_t data = base.ResidentData(20);
  const Bytes good = base.Raw();
  // Each case writes value, width bytes wide (1, 2 or 4), at byte at, and states whether a name
  // and a size must still be found.
  struct Case {
    const char* what;
    size_t at;
    int width;
    uint32_t value;
    bool nameFound;
    bool sizeFound;
  } cases[] = {
      {"first attribute past the record", 20, 2, 2000, false, false},
      {"first attribute at the end", 20, 2, 1020, false, false},
      {"SI length 0", si + 4, 4, 0, false, false},
      {"SI length past the record", si + 4, 4, 5000, false, false},
      {"SI length 8", si + 4, 4, 8, false, false},
      {"name attribute length 0", fn + 4, 4, 0, false, false},
      {"name length past its value", fn + 24 + 64, 1, 200, false, true},
      {"name value offset past the attribute", fn + 20, 2, 400, false, true},
      {"name value length past the attribute", fn + 16, 4, 4000, false, true},
      {"name made non-resident", fn + 8, 1, 1, false, true},
      {"end marker gone", data + 32, 4, 0x30, true, true},
      {"data value past the attribute", data + 16, 4, 900, true, false},
      {"data type 0 ends the walk", data, 4, 0, true, false},
      {"SI type end marker", si, 4, 0xFFFFFFFF, false, false},
  };
  for (const auto& c : cases) {
    Bytes r = good;
    // Widths 1 and 2 truncate value; for example 2000 at offset 20 replaces the first-attribute
    // offset.
    if (c.width == 1)
      r[c.at] = std::byte(c.value);
    else if (c.width == 2)
      Put16(r, c.at, static_cast<uint16_t>(c.value));
    else
      Put32(r, c.at, c.value);
    NtfsFileName name;
    EXPECT_EQ(NtfsFindPreferredFileName(r, name) == 1, c.nameFound) << c.what;
    if (c.nameFound) {
      EXPECT_EQ(std::u16string(name.View()), u"name.txt") << c.what;
    }
    uint64_t size = 0;
    EXPECT_EQ(NtfsGetDataSize(r, size) == 1, c.sizeFound) << c.what;
    // Whatever the damage, a short span is never read past.
    for (size_t cut : {size_t{0}, size_t{30}, size_t{100}, size_t{300}}) {
      bo::Bytes shorter(r.data(), cut);
      NtfsFindPreferredFileNameBounded(shorter, name);
      NtfsGetDataSizeBounded(shorter, size);
      uint32_t refs[4];
      // The last argument is how many slots are already filled, so 0 here means the list starts
      // empty.
      NtfsCollectAttributeListRefs(shorter, refs, 0);
      NtfsGetIndexRootParentRef(shorter);
      NtfsGetIndexAllocationLcn(shorter, 1024);
    }
  }
}

// Each entry's record number is appended after the slots already filled, duplicates included. With
// refs[0] = 30 and a count of 1, the entries 30, 30, 31, 32 give a total of 5.
TEST(NtfsAttributeList, RefsInOrderUpToTheCapacity) {
  RecordBuilder r(1024, 1, 30);
  r.Resident(0x20,
             RecordBuilder::AttributeList({{0x10, 30}, {0x30, 30}, {0x80, 31}, {0x80, 32, 100}}));
  r.FileName(5, u"big", 1);
  std::array<uint32_t, 50> refs{};
  refs[0] = 30;
  EXPECT_EQ(NtfsCollectAttributeListRefs(r.Raw(), refs, 1), 5u);
  EXPECT_EQ((std::vector<uint32_t>(refs.begin(), refs.begin() + 5)),
            (std::vector<uint32_t>{30, 30, 30, 31, 32}));
  // Full: stops at the capacity.
  std::array<uint32_t, 3> small{};
  // With room for only 3, the count stops at 3 even though the list holds four more entries.
  EXPECT_EQ(NtfsCollectAttributeListRefs(r.Raw(), small, 1), 3u);
  // A non-resident list is stepped over.
  RecordBuilder nr;
  // A non-resident attribute list is stepped over, so nothing is added to an empty array.
  nr.NonResident(0x20, ntfs_test::OneRun(1, 50), 64);
  EXPECT_EQ(NtfsCollectAttributeListRefs(nr.Raw(), refs, 0), 0u);
}

// The one walk the deleted scan makes gives each finder's own answer, also where one finder's
// walk ends before another's (a list, a damaged name, data before the name, a cut record).
TEST(NtfsRecordFacts, OneWalkAnswersAsEachFinder) {
  std::vector<Bytes> records;
  {
    // An attribute list placed first, followed by the name and non-resident data, so the list's
    // references are met before the other answers.
    RecordBuilder r(1024, 1, 30);
    r.Resident(0x20, RecordBuilder::AttributeList({{0x10, 30}, {0x30, 31}, {0x80, 32}}));
    r.StandardInformation(7, 8, 9);
    r.FileName(5, u"listed.txt", 1);
    r.NonResident(0x80, ntfs_test::OneRun(4, 100), 12345);
    records.push_back(r.Raw());
  }
  {
    // Here data comes before the names and the list comes last. With slot 0 already holding 30,
    // the list's single entry 77 makes refCount 2.
    RecordBuilder r;
    r.StandardInformation(1, 2, 3);
    r.ResidentData(33);
    r.FileName(40, u"DATA~1.TXT", 2);
    r.FileName(40, u"data first.txt", 1);
    r.Resident(0x20, RecordBuilder::AttributeList({{0x80, 77}}));
    records.push_back(r.Raw());
  }
  {
    RecordBuilder r;
    r.StandardInformation(1, 2, 3);
    const size_t fn = r.FileName(40, u"posix", 0);
    r.FileName(40, u"after", 1);
    r.Resident(0x80, Bytes(5), u"stream");
    r.ResidentData(6);
    Bytes b = r.Raw();
    records.push_back(b);
    // This damaged copy becomes records[3]: it has no name, but it still has a size of 6 from the
    // unnamed data.
    b[fn + 8] = std::byte{1};  // the first name damaged: the name search ends, the size does not
    records.push_back(b);
  }
  records.push_back(WithNames({{2, u"SHORT~1"}, {3, u"both"}, {1, u"win32"}}));
  const Bytes named = WithNames({{1, u"name.txt"}});
  // Fifty copies, each with four bytes overwritten at offsets 0 through 196, and each with a
  // different value, so most header and attribute fields get corrupted in turn.
  for (size_t at = 0; at < 200; at += 4) {
    Bytes b = named;
    Put32(b, at, 0x12345 * static_cast<uint32_t>(at + 1));
    records.push_back(b);
  }
  // A record whose own size ends within or after its $STANDARD_INFORMATION: the times are looked
  // for within that size only, the name and the size in the whole span.
  const size_t late = records.size();
  // The 480-byte pad pushes $STANDARD_INFORMATION past byte 512. Writing 512 into the header field
  // at 28 leaves the times out, while writing 1024 keeps them.
  for (uint32_t own : {512u, 1024u}) {
    RecordBuilder r(2048);
    r.Resident(0x80, Bytes(480), u"pad");
    r.StandardInformation(4, 5, 6);
    r.FileName(40, u"late.txt", 1);
    r.ResidentData(7);
    Bytes b = r.Raw();
    Put32(b, 28, own);
    records.push_back(b);
  }
  // The bound n is fixed before appending, so only the original records get 0-, 60-, 150- and
  // 300-byte prefixes, not the new copies.
  for (size_t i = 0, n = records.size(); i < n; ++i)
    for (size_t cut : {size_t{0}, size_t{60}, size_t{150}, size_t{300}})
      records.push_back(Bytes(records[i].begin(), records[i].begin() + cut));

  for (size_t i = 0; i < records.size(); ++i) {
    const bo::Bytes r(records[i]);
    // Both arrays start with 99 in slot 0 and are given a count of 1, so comparing whole arrays
    // checks exactly the slots that each call wrote.
    std::array<uint32_t, 4> refs{99}, ownRefs{99};
    NtfsFileName name, ownName;
    uint64_t size = 0;
    const NtfsRecordFacts facts = NtfsReadRecordFacts(r, refs, 1, name);
    EXPECT_EQ(facts.refCount, NtfsCollectAttributeListRefs(r, ownRefs, 1)) << i;
    EXPECT_EQ(refs, ownRefs) << i;
    EXPECT_EQ(facts.named, NtfsFindPreferredFileName(r, ownName) == 1) << i;
    EXPECT_EQ(std::u16string(name.View()), std::u16string(ownName.View())) << i;
    EXPECT_EQ(name.parentRef, ownName.parentRef) << i;
    EXPECT_EQ(name.times.modified, ownName.times.modified) << i;
    EXPECT_EQ(name.times.accessed, ownName.times.accessed) << i;
    EXPECT_EQ(facts.sized, NtfsGetDataSize(r, size) == 1) << i;
    EXPECT_EQ(facts.size, size) << i;
  }
  // What the first records hold, so that the comparison above compares answers.
  std::array<uint32_t, 4> refs{30};
  NtfsFileName name;
  NtfsRecordFacts facts = NtfsReadRecordFacts(records[0], refs, 1, name);
  EXPECT_EQ(facts.refCount, 4u);
  EXPECT_EQ(refs, (std::array<uint32_t, 4>{30, 30, 31, 32}));
  EXPECT_EQ(std::u16string(name.View()), u"listed.txt");
  EXPECT_EQ(name.times.modified, 8u);
  EXPECT_TRUE(facts.sized);
  EXPECT_EQ(facts.size, 12345u);
  facts = NtfsReadRecordFacts(records[1], refs, 1, name);
  EXPECT_EQ(facts.refCount, 2u);
  EXPECT_EQ(std::u16string(name.View()), u"data first.txt");
  EXPECT_EQ(facts.size, 33u);
  facts = NtfsReadRecordFacts(records[3], refs, 1, name);
  EXPECT_FALSE(facts.named);
  EXPECT_EQ(facts.size, 6u);
  facts = NtfsReadRecordFacts(records[late], refs, 1, name);
  EXPECT_EQ(std::u16string(name.View()), u"late.txt");
  EXPECT_EQ(name.times.modified, 0u);  // past the record's own 512 bytes
  EXPECT_EQ(facts.size, 7u);
  NtfsReadRecordFacts(records[late + 1], refs, 1, name);
  EXPECT_EQ(name.times.modified, 5u);
}

// Builds a directory record for owner with an $INDEX_ROOT named $I30 (type 0x90). When
// allocationLcn is nonzero, it adds a one-run non-resident $INDEX_ALLOCATION (type 0xA0) starting
// at that cluster.
Bytes DirectoryRecord(uint32_t owner, uint32_t allocationLcn) {
  RecordBuilder r(1024, 3, owner);
  r.StandardInformation(1, 2, 3);
  r.FileName(5, u"dir", 1);
  // $INDEX_ROOT value: 16-byte root header, 16-byte node header, then the first entry whose key
  // begins 16 bytes in; the key's parent reference is the directory itself.
  Bytes value(32 + 16 + 66 + 6);
  // The key starts at 48 and its first field is the parent reference; setting it to owner makes
  // the directory its own entry's parent.
  Put32(value, 32 + 16, owner);
  value[32 + 16 + 64] = std::byte{3};  // name length of the first entry's key
  r.Resident(0x90, value, u"$I30");
  if (allocationLcn) r.NonResident(0xA0, ntfs_test::OneRun(1, allocationLcn), 4096, u"$I30");
  return r.Raw();
}

TEST(NtfsIndex, RootParentAndAllocationCluster) {
  Bytes dir = DirectoryRecord(77, 0x123456);
  EXPECT_EQ(NtfsGetIndexRootParentRef(dir), 77u);
  EXPECT_EQ(NtfsGetIndexAllocationLcn(dir, dir.size()), 0x123456u);
  // The $I30 root is found among the resident attributes, and a search of the non-resident ones
  // for type 0x90 finds nothing.
  EXPECT_NE(NtfsFindResidentI30(dir, 0x90, dir.size()), 0u);
  EXPECT_EQ(NtfsFindNonResidentI30(dir, 0x90, dir.size()), 0u);
  Bytes small = DirectoryRecord(78, 0);
  EXPECT_EQ(NtfsGetIndexAllocationLcn(small, small.size()), 0u);
  // A name other than $I30 is not the directory index.
  Bytes renamed = dir;
  const size_t at = NtfsFindResidentI30(renamed, 0x90, renamed.size());
  // Overwrites the second UTF-16 character of the attribute name, assumed to start 24 bytes into
  // the attribute, so the name no longer reads $I30.
  Put16(renamed, at + 24 + 2, u'X');
  EXPECT_EQ(NtfsGetIndexRootParentRef(renamed), 0u);
}

// The VCN (9) goes at 16, and the node header at 24 holds the first-entry offset and the allocated
// size, both counted from 24. The parent is the first entry's key reference at 24 + first + 16,
// which is 80 with the defaults.
Bytes IndxBlock(uint32_t parent, uint32_t allocated = 4072, uint32_t first = 40) {
  Bytes b(4096);
  std::memcpy(b.data(), "INDX", 4);
  Put32(b, 16, 9);
  Put32(b, 24, first);
  Put32(b, 32, allocated);
  Put32(b, 24 + first + 16, parent);
  return b;
}

TEST(NtfsIndex, IndxHeaderChecks) {
  uint32_t parent = 0, vcn = 0;
  EXPECT_EQ(NtfsCheckIndxHeader(IndxBlock(64), parent, vcn), 1);
  EXPECT_EQ(parent, 64u);
  EXPECT_EQ(vcn, 9u);
  struct Case {
    const char* what;
    Bytes block;
    bool vcnStored;
  } cases[] = {
      {"parent 3", IndxBlock(3), true},
      {"parent 0xFFFFFFFF", IndxBlock(0xFFFFFFFF), true},
      {"allocated too large", IndxBlock(64, 65520), false},
      {"first entry beyond the allocation", IndxBlock(64, 100, 90), true},
      {"key beyond 512 bytes", IndxBlock(64, 4072, 480), true},
  };
  // The VCN is stored in every case except "allocated too large", so that size is checked before
  // the VCN is written out. With first = 480, the parent would lie at 520, past 512 bytes.
  for (const auto& c : cases) {
    uint32_t p = 0, v = 0;
    EXPECT_EQ(NtfsCheckIndxHeader(c.block, p, v), 0) << c.what;
    EXPECT_EQ(v == 9, c.vcnStored) << c.what;
  }
}

// An index entry at `at`: its reference (sequence number 3 in the high word), its length, and a
// $FILE_NAME key for name under parent (sequence number 7), a directory's or a file's.
void PutIndexEntry(Bytes& b, size_t at, uint16_t length, uint32_t mft, uint32_t parent,
                   uint64_t created, bool directory, std::u16string_view name) {
  // The MFT number sits in the low bits, with sequence number 3 in bits 48 and up. The parent
  // reference below follows the same layout with sequence number 7.
  Put64(b, at, mft | (uint64_t{3} << 48));
  Put16(b, at + 8, length);
  Put64(b, at + 16, parent | (uint64_t{7} << 48));
  Put64(b, at + 24, created);
  // The key's file-attribute flags, 56 bytes into the key; only the directory value makes an entry
  // listable.
  Put32(b, at + 72, directory ? 0x10000000 : 0x20);
  // The name length is at 64 into the key, and the UTF-16 name follows at 66.
  b[at + 80] = std::byte(name.size());
  for (size_t i = 0; i < name.size(); ++i) Put16(b, at + 82 + 2 * i, name[i]);
}

TEST(NtfsIndex, DirectoryEntriesOfABlock) {
  struct Entry {
    const char* what;
    uint16_t length;
    bool directory;
    std::u16string name;
    bool listed;
  } const entries[] = {
      {"a directory", 96, true, u"Docs", true},
      {"a file", 96, false, u"a.txt", false},
      {"shorter than a key with a name", 80, true, u"", false},
      {"a name running past the entry", 96, true, u"Much longer name", false},
      {"another directory", 104, true, u"Pictures", true},
      {"running past the block", 120, true, u"Cut", false},
  };
  // The first entry 40 bytes after offset 24; entry i has MFT number 100 + i, created 1000 + i.
  // The block is cut inside the last entry.
  Bytes block(4096);
  Put32(block, 24, 40);
  size_t at = 64;
  // Entries start at 64, 160, 256, 336, 432 and 536. The last ends at 656, so the span cut at 648
  // ends inside it.
  for (uint32_t i = 0; i < std::size(entries); ++i) {
    const Entry& e = entries[i];
    PutIndexEntry(block, at, e.length, 100 + i, 50, 1000 + i, e.directory, e.name);
    at += e.length;
  }
  struct Listed {
    uint32_t mft, parent;
    uint64_t created;
    std::u16string name;
    bool operator==(const Listed&) const = default;
  };
  std::vector<Listed> listed;
  // Listing needs a directory entry whose key fits in it. An 80-byte entry is too short for the 82
  // bytes a key needs, and the 16-character name would need 114 bytes in an entry of 96.
  NtfsForEachIndexDirectoryEntry(bo::Bytes(block).first(at - 8),
                                 [&](const NtfsIndexDirectoryEntry& d) {
                                   // d.name holds the raw little-endian UTF-16 bytes, which are
                                   // decoded here so they can be compared.
                                   std::u16string name(d.name.size() / 2, u'\0');
                                   for (size_t k = 0; k < name.size(); ++k)
                                     name[k] = static_cast<char16_t>(bo::LoadLe16(d.name, 2 * k));
                                   EXPECT_TRUE(d.NameIs(name));
                                   listed.push_back({d.mftNumber, d.parentRef, d.created, name});
                                 });
  std::vector<Listed> expected;
  for (uint32_t i = 0; i < std::size(entries); ++i)
    if (entries[i].listed) expected.push_back({100 + i, 50, 1000 + i, entries[i].name});
  EXPECT_EQ(listed, expected);
  // An entry built directly over the 8 name bytes of "Docs"; NameIs requires an exact match, so a
  // shorter, longer, case-changed or empty name all fail.
  const NtfsIndexDirectoryEntry docs{0, 0, 0, bo::Bytes(block).subspan(64 + 82, 8)};
  for (const std::u16string_view other : {u"Doc", u"Docs!", u"docs", u""})
    EXPECT_FALSE(docs.NameIs(other)) << std::string(other.begin(), other.end());

  // An entry of length 0 ends the walk: nothing after it is met.
  Bytes stopped(4096);
  Put32(stopped, 24, 40);
  // The zero-length entry at 64 stops the walk before "After" at 160 is reached, even though
  // "After" is well formed.
  PutIndexEntry(stopped, 64, 0, 100, 50, 1, true, u"Zero");
  PutIndexEntry(stopped, 160, 96, 101, 50, 1, true, u"After");
  size_t met = 0;
  NtfsForEachIndexDirectoryEntry(stopped, [&](const NtfsIndexDirectoryEntry&) { ++met; });
  EXPECT_EQ(met, 0u);
}

}  // namespace
