/*
 * Feeds hand-made version-1538 sections to the blob, named blob, string and key list readers. Each
 * test writes a table with empty offsets, appends the data while noting where it lands, then
 * patches the offsets in. Offsets count from a base inside the file, and the _FILEPTR_S given to a
 * reader carries the entry count and the table's offset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/KvtKeyList.h"
#include "doc/KvtValueStores.h"
#include "util/HxMemFile.h"

namespace {

// Builds a version-1538 section image by hand: a 16-byte-entry table at
// offset 4 from the base, the data after it.
struct V6Image {
  V6Image() {
    // Three bytes before the base make base-relative and absolute offsets differ, so a reader that
    // forgets to add the base fails.
    file.Write("pre", 3);
    base = file.GetPosition();
    file.Write("head", 4);
  }
  int64_t Pos() const { return static_cast<int64_t>(file.GetPosition() - base); }
  void Entry(int32_t a, int32_t b, int64_t offset) {
    file.Write(&a, 4);
    file.Write(&b, 4);
    file.Write(&offset, 8);
  }
  // Overwrites bytes at an offset from the base and then returns to the old position, so that
  // writing can go on at the end.
  void Patch(int64_t at, const void* bytes, size_t n) {
    const uint64_t end = file.GetPosition();
    file.Seek(static_cast<int64_t>(base) + at, CFile::begin);
    file.Write(bytes, static_cast<unsigned>(n));
    file.Seek(static_cast<int64_t>(end), CFile::begin);
  }
  HxMemFile file;
  uint64_t base = 0;
};

// An absent blob yields a text of its own, so a failed lookup shows up as a mismatch and not as a
// null access.
std::string Content(HxMemFile* m) {
  return m ? std::string(reinterpret_cast<const char*>(m->GetBufferPtr()), m->GetLength()) : "<null>";
}

}  // namespace

TEST(KvtSectionsV6, NumberKeyedBlobs) {
  V6Image img;
  // The first word is the data length and the second the key, which may be negative.
  img.Entry(3, 7, 0);
  img.Entry(2, -4, 0);
  const int64_t a = img.Pos();
  img.file.Write("abc", 3);
  const int64_t b = img.Pos();
  img.file.Write("xy", 2);
  // The table starts at 4 and the offset field lies 8 bytes into an entry, so the two fields are
  // at 12 and 28.
  img.Patch(4 + 8, &a, 8);
  img.Patch(4 + 16 + 8, &b, 8);

  _FILEPTR_S entry{0, 2, 4};
  KvtBlobStore store;
  EXPECT_EQ(store.ReadBlobSectionV6(&img.file, &entry, img.base), 2);
  EXPECT_EQ(Content(store.GetBlob(7)), "abc");
  EXPECT_EQ(Content(store.GetBlob(-4)), "xy");

  _FILEPTR_S none{0, 0, 4};  // an offset, but count 0
  KvtBlobStore empty;
  EXPECT_EQ(empty.ReadBlobSectionV6(&img.file, &none, img.base), 0);
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST(KvtSectionsV6, NamedBlobsOfTheSameNameKeepTheSecond) {
  V6Image img;
  // The length counts only the data after the name, not the name string that the offset points to.
  img.Entry(3, 0, 0);
  img.Entry(4, 0, 0);
  const int64_t a = img.Pos();
  WriteFileString(&img.file, u"same", 0);
  img.file.Write("one", 3);
  const int64_t b = img.Pos();
  WriteFileString(&img.file, u"same", 0);
  img.file.Write("four", 4);
  img.Patch(4 + 8, &a, 8);
  img.Patch(4 + 16 + 8, &b, 8);

  _FILEPTR_S entry{0, 2, 4};
  KvtNamedBlobStore store;
  // The result counts the entries read, not the names kept: two are read and one remains in the
  // store.
  EXPECT_EQ(store.ReadNamedBlobSectionV6(&img.file, &entry, img.base), 2);
  EXPECT_EQ(store.GetCount(), 1);
  EXPECT_EQ(Content(store.GetNamedBlob(u"same")), "four");
}

TEST(KvtSectionsV6, StringPropertiesReadOnlyTheOffset) {
  V6Image img;
  img.Entry(-1, 12345, 0);  // the first two words are not read
  const int64_t a = img.Pos();
  WriteFileString(&img.file, u"key", 0);
  WriteFileString(&img.file, u"値", 0);
  img.Patch(4 + 8, &a, 8);
  _FILEPTR_S entry{0, 1, 4};
  KvtStringStore store;
  EXPECT_EQ(store.ReadStringMapSectionV6(&img.file, &entry, img.base), 1);
  std::u16string v;
  EXPECT_EQ(store.GetStringProperty(u"key", v), 1);
  EXPECT_EQ(v, u"値");
}

TEST(KvtSectionsV6, KeyListWithAZeroValueEntry) {
  V6Image img;
  _FILEPTR_S table[6] = {};
  img.file.Write(table, sizeof table);
  // Each key takes two table entries, one for the key and one for its value, so three keys need
  // six. The null leaves the value entry of k2 all zero.
  const char16_t* texts[6] = {u"k1", u"v1", u"k2", nullptr, u"k3", u"v3"};
  for (int i = 0; i < 6; ++i)
    if (texts[i]) WriteFilePtrSString(&img.file, &table[i], texts[i], img.base, 0);
  // Written a second time because the offsets are known only once the strings are in the file.
  img.Patch(4, table, sizeof table);

  _FILEPTR_S entry{0, 3, 4};
  KvtKeyList list;
  EXPECT_EQ(list.ReadKeyListSectionV6(&img.file, &entry, img.base), 1);
  ASSERT_EQ(list.GetCount(), 3);
  // The key exists with an empty value, so the empty string comes back and not the default.
  EXPECT_EQ(list.GetKeyString(u"k2", u"d"), u"");
  EXPECT_EQ(list.GetKeyString(u"k3"), u"v3");

  // At 32 bytes a key, 1 << 30 keys would need 2^35 bytes, a product that wraps to 0 in 32 bits.
  // The count must be refused against the size of the file before anything is allocated or read.
  _FILEPTR_S huge{0, 1 << 30, 4};
  KvtKeyList none;
  EXPECT_EQ(none.ReadKeyListSectionV6(&img.file, &huge, img.base), 0);
  EXPECT_EQ(none.ReadKeyListSectionV6(&img.file, nullptr, img.base), 0);
}
