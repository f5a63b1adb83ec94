/*
 * Tests the stores that keep a document's numbered blobs, named blobs, strings and XML tree, first
 * in memory and then as sections of a file image. A write fills a _FILEPTR with count, length and
 * offset, and the matching read needs that same entry and the same image base. StoreImage puts the
 * base at a nonzero file position, so an offset counted from the start of the file would fail.
 * Damaged entries are made by patching the written bytes or the _FILEPTR.
 */
#include "doc/KvtValueStores.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/HxMemFile.h"
#include "util/HxXmlObject.h"

namespace {

// The new file is handed over to the store it is set in, which deletes it, so callers do not free
// it.
HxMemFile* Mem(const std::string& bytes) {
  auto* m = new HxMemFile();
  if (!bytes.empty()) m->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  return m;
}

// Reads the buffer directly and leaves the file position alone. A missing blob gives a marker
// text, so it cannot be taken for an empty one.
std::string StoreContent(HxMemFile* m) {
  if (!m) return "<null>";
  return std::string(reinterpret_cast<const char*>(m->GetBufferPtr()), m->GetLength());
}

// A file with some bytes before the image base, as inside a document image.
struct StoreImage {
  // The base becomes 6 and the 4 bytes after it are already used, so the first section written
  // gets offset 4.
  StoreImage() {
    file.Write("prefix", 6);
    base = file.GetPosition();
    file.Write("head", 4);
  }
  HxMemFile file;
  uint64_t base = 0;
};

}  // namespace

TEST(KvtValueStores, NamesMustNotBeEmptyOrStartWithAControlCharacter) {
  EXPECT_TRUE(KvtIsValidStoreName(u"a"));
  EXPECT_TRUE(KvtIsValidStoreName(u" a"));
  EXPECT_FALSE(KvtIsValidStoreName(u""));
  EXPECT_FALSE(KvtIsValidStoreName(u"\tname"));
  EXPECT_FALSE(KvtIsValidStoreName(nullptr));
}

TEST(KvtValueStores, BlobStoreReplacesAndRewinds) {
  KvtBlobStore store;
  store.SetBlob(5, Mem("five"));
  store.SetBlob(-1, Mem("minus"));
  store.SetBlob(5, Mem("FIVE"));  // the old file is deleted (leak checker)
  HxMemFile* m = store.GetBlob(5);
  ASSERT_NE(m, nullptr);
  // Moves the position away from the start, so that the next GetBlob has to rewind it.
  m->Seek(2, CFile::begin);
  EXPECT_EQ(store.GetBlob(5)->GetPosition(), 0u);
  EXPECT_EQ(StoreContent(store.GetBlob(5)), "FIVE");
  EXPECT_EQ(store.GetBlob(6), nullptr);
  std::vector<int> ids;
  EXPECT_EQ(store.GetBlobIds(ids), 2);
  // Numbers come back in ascending order, with the negative one first, not in the order they were
  // set.
  EXPECT_EQ(ids, (std::vector<int>{-1, 5}));
}

TEST(KvtValueStores, NamedBlobsAndStringsIgnoreUnusableNames) {
  KvtNamedBlobStore blobs;
  blobs.SetNamedBlob(u"\tbad", Mem("x"));  // deleted at once
  blobs.SetNamedBlob(u"", Mem("y"));
  blobs.SetNamedBlob(u"good", Mem("z"));
  EXPECT_EQ(blobs.GetCount(), 1);
  EXPECT_EQ(StoreContent(blobs.GetNamedBlob(u"good")), "z");
  // Names are compared with case.
  EXPECT_EQ(blobs.GetNamedBlob(u"Good"), nullptr);

  KvtStringStore strings;
  strings.SetStringProperty(u"\x01key", u"v");
  strings.SetStringProperty(u"key", u"v1");
  strings.SetStringProperty(u"key", u"v2");
  strings.SetStringProperty(u"gone", u"x");
  // A null value removes the key, and does no harm for a key that was never set.
  strings.SetStringProperty(u"gone", nullptr);
  strings.SetStringProperty(u"never", nullptr);
  std::u16string value = u"untouched";
  EXPECT_EQ(strings.GetStringProperty(u"key", value), 1);
  EXPECT_EQ(value, u"v2");
  value = u"untouched";
  // A failed lookup returns 0 and leaves the caller's string as it was, which the check of value
  // below confirms for both misses.
  EXPECT_EQ(strings.GetStringProperty(u"gone", value), 0);
  EXPECT_EQ(strings.GetStringProperty(u"\x01key", value), 0);
  EXPECT_EQ(value, u"untouched");
  std::vector<std::u16string> keys;
  EXPECT_EQ(strings.GetStringPropertyKeys(keys), 1);
}

TEST(KvtValueStores, SectionsRoundTripAtAnImageBase) {
  KvtBlobStore blobs;
  blobs.SetBlob(3, Mem("three"));
  // The length is given explicitly because the zero bytes at both ends would cut a C string short;
  // blobs have to keep them.
  blobs.SetBlob(1, Mem(std::string("\0one\0", 5)));
  blobs.SetBlob(9, Mem(""));
  blobs.SetBlob(0, nullptr);  // written as a zero entry, read as nothing
  KvtNamedBlobStore named;
  named.SetNamedBlob(u"画像", Mem("png bytes"));
  named.SetNamedBlob(u"b", Mem(""));
  KvtStringStore strings;
  strings.SetStringProperty(u"title", u"地図");
  strings.SetStringProperty(u"empty", u"");

  StoreImage image;
  _FILEPTR e1{}, e2{}, e3{};
  EXPECT_EQ(blobs.WriteBlobSection(&image.file, &e1, image.base), 1);
  EXPECT_EQ(named.WriteNamedBlobSection(&image.file, &e2, image.base), 1);
  EXPECT_EQ(strings.WriteStringMapSection(&image.file, &e3, image.base), 1);
  EXPECT_EQ(e1.count, 4);
  EXPECT_EQ(e1.offset, 4);
  EXPECT_EQ(e2.offset, e1.offset + e1.length);
  // The three sections follow each other without a gap, and the last one ends exactly at the end
  // of the file.
  EXPECT_EQ(e3.offset + e3.length, static_cast<int64_t>(image.file.GetLength() - image.base));
  // Number-keyed table in map order: number 1 first, its bytes right after the table.
  const BYTE* table = image.file.GetBufferPtr() + image.base + e1.offset;
  int32_t number;
  int64_t length, offset;
  std::memcpy(&number, table, 4);
  // A table entry takes 24 bytes: the number at 0, the length at 8 and the offset at 16.
  std::memcpy(&length, table + 8, 8);
  std::memcpy(&offset, table + 16, 8);
  // Number 0 sorts first and has a null blob, so its length and offset are both zero.
  EXPECT_EQ(number, 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(offset, 0);
  std::memcpy(&number, table + 24, 4);
  std::memcpy(&length, table + 24 + 8, 8);
  std::memcpy(&offset, table + 24 + 16, 8);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(length, 5);
  // The table has 4 entries of 24 bytes, so the first blob bytes lie 96 bytes after the section
  // start, at 4 + 96 = 100 from the base.
  EXPECT_EQ(offset, e1.offset + 4 * 24);

  KvtBlobStore blobs2;
  KvtNamedBlobStore named2;
  KvtStringStore strings2;
  // The result counts the table entries, including the zero one, while the store ends up with the
  // 3 real blobs.
  EXPECT_EQ(blobs2.ReadBlobSection(&image.file, &e1, image.base), 4);
  EXPECT_EQ(blobs2.GetCount(), 3);
  EXPECT_EQ(named2.ReadNamedBlobSection(&image.file, &e2, image.base), 2);
  EXPECT_EQ(strings2.ReadStringMapSection(&image.file, &e3, image.base), 2);
  EXPECT_EQ(StoreContent(blobs2.GetBlob(1)), std::string("\0one\0", 5));
  EXPECT_EQ(StoreContent(blobs2.GetBlob(3)), "three");
  EXPECT_EQ(StoreContent(blobs2.GetBlob(9)), "");
  EXPECT_EQ(StoreContent(named2.GetNamedBlob(u"画像")), "png bytes");
  EXPECT_EQ(StoreContent(named2.GetNamedBlob(u"b")), "");
  std::u16string v;
  EXPECT_EQ(strings2.GetStringProperty(u"title", v), 1);
  EXPECT_EQ(v, u"地図");
  // An empty string is still a stored value, so the lookup answers 1, unlike a missing key.
  EXPECT_EQ(strings2.GetStringProperty(u"empty", v), 1);
  EXPECT_EQ(v, u"");
}

TEST(KvtValueStores, EmptyStoresWriteNoSectionAndZeroEntriesReadNothing) {
  StoreImage image;
  const uint64_t length = image.file.GetLength();
  _FILEPTR e{};
  EXPECT_EQ(KvtBlobStore().WriteBlobSection(&image.file, &e, image.base), 0);
  EXPECT_EQ(KvtNamedBlobStore().WriteNamedBlobSection(&image.file, &e, image.base), 0);
  EXPECT_EQ(KvtStringStore().WriteStringMapSection(&image.file, &e, image.base), 0);
  // With nothing to store, the entry stays empty and the file does not grow, so a reader given
  // this entry finds no section.
  EXPECT_TRUE(FilePtrIsEmpty(e));
  EXPECT_EQ(image.file.GetLength(), length);
  KvtBlobStore blobs;
  EXPECT_EQ(blobs.ReadBlobSection(&image.file, &e, image.base), 0);
  EXPECT_EQ(blobs.GetCount(), 0);
}

TEST(KvtValueStores, EntriesPointingPastTheFileAreSkipped) {
  KvtBlobStore blobs;
  blobs.SetBlob(1, Mem("aaaa"));
  blobs.SetBlob(2, Mem("bbbb"));
  StoreImage image;
  _FILEPTR e{};
  blobs.WriteBlobSection(&image.file, &e, image.base);
  BYTE* table = const_cast<BYTE*>(image.file.GetBufferPtr()) + image.base + e.offset;
  const int64_t huge = int64_t{1} << 40;
  // Overwrites the length field at offset 8 of the first entry; the second entry stays intact and
  // must still be read.
  std::memcpy(table + 8, &huge, 8);  // first blob: 1 TB long

  KvtBlobStore back;
  EXPECT_EQ(back.ReadBlobSection(&image.file, &e, image.base), 2);
  EXPECT_EQ(back.GetBlob(1), nullptr);
  EXPECT_EQ(StoreContent(back.GetBlob(2)), "bbbb");

  _FILEPTR tooMany = e;
  // A table of 1 << 28 entries of 24 bytes would take 6 GiB, far more than the file holds, so the
  // whole section is refused.
  tooMany.count = 1 << 28;
  EXPECT_EQ(back.ReadBlobSection(&image.file, &tooMany, image.base), 0);
}

TEST(KvtValueStores, XmlObjectSection) {
  KvtXmlStore store;
  StoreImage image;
  _FILEPTR e{};
  // A leftover count that the write has to reset to 0 when no tree is attached.
  e.count = 5;
  EXPECT_EQ(store.WriteXmlObjectSection(&image.file, &e, image.base), 0);
  EXPECT_EQ(e.count, 0);

  auto* root = new HxXmlObject(u"Root");
  auto* child = new HxXmlObject(u"Child", u"text & <more>");
  child->AddAttr(HxXmlAttr(u"a", u"1"));
  root->AddChild(child);
  // The store takes over the tree, but root stays valid for the comparison below as long as the
  // store lives.
  store.SetXmlObject(root);
  EXPECT_EQ(store.WriteXmlObjectSection(&image.file, &e, image.base), 1);
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(e.offset, 4);
  EXPECT_EQ(e.length, static_cast<int64_t>(image.file.GetLength() - image.base - 4));

  KvtXmlStore back;
  EXPECT_EQ(back.ReadXmlObjectSection(&image.file, &e, image.base), 1);
  ASSERT_NE(back.GetXmlObject(), nullptr);
  EXPECT_EQ(back.GetXmlObject()->IsEqual(*root), 1);

  // A section that is no XML, or lies past the file, keeps the attached tree.
  _FILEPTR bad = e;
  // Offset 0 with length 4 covers the bytes of head, which are no XML.
  bad.offset = 0;
  bad.length = 4;
  EXPECT_EQ(back.ReadXmlObjectSection(&image.file, &bad, image.base), 0);
  bad = e;
  // One byte more than the file holds after the offset.
  bad.length = e.length + 1;
  EXPECT_EQ(back.ReadXmlObjectSection(&image.file, &bad, image.base), 0);
  EXPECT_NE(back.GetXmlObject(), nullptr);
}
