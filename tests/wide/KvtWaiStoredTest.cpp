// A catalogue block goes back as its file held it while nothing changed,
// and what the catalogue writes reads back to the same writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/wide/WaiTestIo.h"
#include "util/HxMemFile.h"
#include "wide/KvtWai.h"

namespace {

using Block = waitest::Bytes;


Block Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Block(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path Seeds() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "fuzz" / "corpus" / "wai_block";
}

// One catalogue with two levels, entries in the first.
Block SmallCatalogue() {
  KvtWai wai;
  while (wai.GetLayerCount() > 2) wai.RemoveLayer(wai.GetLayerCount() - 1, TRUE);
  KvtWaiLayer* level = wai.GetLayer(0);
  level->SetTitle(u"Aerial");
  for (int i = 0; i < 2; ++i) {
    _KvtWaiImage e;
    std::memset(&e, 0, sizeof e);
    e.WE = i;
    e.Header.biSize = 40;
    e.Header.biWidth = 256;
    e.Frame.CoordType = 1;
    level->SetImagePath(&e, i ? u"b.wnai" : u"a.tif");
    level->AppendEntry(e);
  }
  return waitest::Written(wai);
}

}  // namespace

// The block harness's seeds, damaged ones too: a block read whole is written
// as it came, and a level's writing reads back to the same writing.
TEST(KvtWaiStored, EverySeedWritesStablyFromTheFirstWriting) {
  ASSERT_TRUE(std::filesystem::is_directory(Seeds())) << Seeds();
  int read = 0;
  for (const auto& seed : std::filesystem::directory_iterator(Seeds())) {
    const Block bytes = Load(seed.path());
    SCOPED_TRACE(seed.path().filename().string());
    KvtWai wai;
    uint64_t end = 0;
    if (waitest::ReadInto(wai, bytes, &end)) {
      ++read;
      const Block first = waitest::Written(wai);
      EXPECT_EQ(first, Block(bytes.begin(), bytes.begin() + static_cast<long>(end)));
      KvtWai back;
      ASSERT_TRUE(waitest::ReadInto(back, first));
      EXPECT_EQ(waitest::Written(back), first);
    }
    for (int legacy = 0; legacy < 2; ++legacy) {
      KvtWaiLayer level;
      Block copy = bytes;
      HxMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<unsigned>(copy.size()), 0, FALSE);
      if (!(legacy ? level.ReadBinaryV5(&file, nullptr, nullptr) : level.ReadBinary(&file, nullptr, nullptr))) continue;
      const Block first = waitest::Written(level);
      KvtWaiLayer back;
      ASSERT_TRUE(waitest::ReadInto(back, first));
      EXPECT_EQ(waitest::Written(back), first) << legacy;
    }
  }
  EXPECT_GE(read, 3);
}

// A damaged string list whose path holds a terminator: the path is the text
// before it, and the pool offsets the first writing names read back the same.
TEST(KvtWaiStored, PathWithATerminatorIsCutThere) {
  const Block good = SmallCatalogue();
  KvtWai wai;
  ASSERT_TRUE(waitest::ReadInto(wai, good));
  const KvtWaiLayer* level = wai.GetLayer(0);
  // "a.tif" becomes "a\0tif" in the stored list.
  Block bad = good;
  const char16_t want[] = u"a.tif";
  const auto at = std::search(bad.begin(), bad.end(), reinterpret_cast<const uint8_t*>(want),
                              reinterpret_cast<const uint8_t*>(want) + 10);
  ASSERT_NE(at, bad.end());
  at[2] = 0;
  KvtWai damaged;
  ASSERT_TRUE(waitest::ReadInto(damaged, bad));
  EXPECT_EQ(std::u16string(damaged.GetLayer(0)->GetImagePath(damaged.GetLayer(0)->GetImage(0))), u"a");
  EXPECT_EQ(std::u16string(damaged.GetLayer(0)->GetImagePath(damaged.GetLayer(0)->GetImage(1))), u"b.wnai");
  EXPECT_EQ(waitest::Written(damaged), bad);  // unchanged: given back as it came
  damaged.SetCacheSize(7);           // changed: written anew
  const Block first = waitest::Written(damaged);
  EXPECT_NE(first, bad);
  KvtWai back;
  ASSERT_TRUE(waitest::ReadInto(back, first));
  EXPECT_EQ(waitest::Written(back), first);
  EXPECT_EQ(back.GetCacheSize(), 7);
  EXPECT_EQ(level->GetImageCount(), 2);
}

// Reserved bytes the reader passes over stay while nothing changes; a change
// of the catalogue or of one level writes the block anew.
TEST(KvtWaiStored, ReservedBytesStayUntilTheCatalogueChanges) {
  Block block = SmallCatalogue();
  block[100] = 0x5A;  // catalogue header, reserved
  KvtWai wai;
  ASSERT_TRUE(waitest::ReadInto(wai, block));
  EXPECT_FALSE(wai.GetStoredBlock().empty());
  EXPECT_EQ(waitest::Written(wai), block);

  KvtWai dup;
  ASSERT_TRUE(waitest::ReadInto(dup, waitest::Written(wai)));
  dup.GetLayer(1)->SetHide(1);
  const Block changed = waitest::Written(dup);
  EXPECT_EQ(changed[100], 0);
  KvtWai back;
  ASSERT_TRUE(waitest::ReadInto(back, changed));
  EXPECT_EQ(back.GetLayer(1)->m_Hide, 1);
  EXPECT_TRUE(back.GetStoredBlock().empty());  // our own writing is not kept twice

  // A block written byte for byte by the catalogue keeps nothing.
  KvtWai plain;
  ASSERT_TRUE(waitest::ReadInto(plain, SmallCatalogue()));
  EXPECT_TRUE(plain.GetStoredBlock().empty());
}

namespace {

void Store(Block& b, size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); }

// A block read whole gives its first level's one record back, in a writing that
// reads again to the same writing.
void ExpectOneRecordReadsBack(const Block& b) {
  KvtWai wai;
  EXPECT_TRUE(waitest::ReadInto(wai, b));
  EXPECT_GE(wai.GetLayerCount(), 1);
  if (wai.GetLayerCount() < 1) return;
  EXPECT_EQ(wai.GetLayer(0)->GetImageCount(), 1);
  const Block first = waitest::Written(wai);
  KvtWai back;
  EXPECT_TRUE(waitest::ReadInto(back, first));
  EXPECT_EQ(back.GetLayerCount(), wai.GetLayerCount());
  if (back.GetLayerCount() < 1) return;
  EXPECT_EQ(back.GetLayer(0)->GetImageCount(), 1);
  EXPECT_EQ(waitest::Written(back), first);
}

// A catalogue of one level holding one record at the given place, the
// directory giving the records the given length: the current form.
Block CurrentWithRecordsAt(int64_t length, int64_t offset) {
  constexpr size_t kLevel = 292 + 24;
  Block b(kLevel + static_cast<size_t>(std::max<int64_t>(offset + 756, 684)), 0);
  Store(b, 0, int32_t{292});
  Store(b, 4, int32_t{700});
  Store(b, 16, int32_t{1});                          // one level
  Store(b, 292, int32_t{1});                         // its table entry: no length,
  Store(b, 292 + 16, static_cast<int64_t>(kLevel));  // at the end of the table
  Store(b, kLevel, int32_t{684});
  Store(b, kLevel + 4, int32_t{700});
  Store(b, kLevel + 12, int32_t{1});
  Store(b, kLevel + 68, int32_t{1});                 // one record
  Store(b, kLevel + 76, length);
  Store(b, kLevel + 84, offset);
  Store(b, kLevel + 92 + 16, int64_t{1} << 40);      // no string list in the file
  return b;
}

// The same in version 6: records of 760 bytes, 16-byte directory entries.
Block Version6WithRecordsAt(int64_t length, int64_t offset) {
  constexpr size_t kLevel = 292 + 16;
  Block b(kLevel + static_cast<size_t>(std::max<int64_t>(offset + 760, 556)), 0);
  Store(b, 0, int32_t{292});
  Store(b, 4, int32_t{6});
  Store(b, 16, int32_t{1});
  Store(b, 292 + 4, int32_t{1});
  Store(b, 292 + 8, static_cast<int64_t>(kLevel));
  Store(b, kLevel, int32_t{556});
  Store(b, kLevel + 4, int32_t{6});
  Store(b, kLevel + 12, int32_t{1});  // wide paths
  Store(b, kLevel + 60, static_cast<int32_t>(length));
  Store(b, kLevel + 64, int32_t{1});
  Store(b, kLevel + 68, offset);
  return b;
}

}  // namespace

// A level's records read at a place its directory does not cover (no offset,
// or a length short of the records): the catalogue keeps those bytes with
// its block, so that what it gives back as it came reads again.
TEST(KvtWaiStored, RecordsOutsideTheirDirectoryLengthStayWithTheBlock) {
  struct Case {
    const char* name;
    Block block;
  };
  const Case cases[] = {
      {"at the block start", CurrentWithRecordsAt(232, 0)},
      {"length zero", CurrentWithRecordsAt(0, 684)},
      {"version 6 at the block start", Version6WithRecordsAt(100, 0)},
      {"version 6 length zero", Version6WithRecordsAt(0, 556)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOneRecordReadsBack(c.block);
  }
}
