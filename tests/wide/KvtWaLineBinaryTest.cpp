// The binary forms of slots and slot sets: round trips, the older forms
// built byte by byte, and damaged blocks.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/StringPool.h"
#include "doc/FilePtr.h"
#include "doc/LegacyFileHeader.h"
#include "layer/KvtLayer.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "WaiTestIo.h"

using waitest::Bytes;

namespace {

std::unique_ptr<KvtLayer> NamedLayer(const std::u16string& title, const std::u16string& path) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetTitle(title);
  layer->SetPathName(path);
  return layer;
}

// A set of `slots` slots, the entries given by (slot, title, path).
std::unique_ptr<KvtWaLine> SetWith(int slots, const std::vector<std::tuple<int, std::u16string, std::u16string>>& rows) {
  auto set = std::make_unique<KvtWaLine>();
  while (set->GetSlotCount() > slots) set->RemoveSlot(set->GetSlotCount() - 1, TRUE);
  for (const auto& [slot, title, path] : rows) {
    auto layer = NamedLayer(title, path);
    EXPECT_GE(set->GetSlot(slot)->AddLayer(layer.get(), 0), 0);
  }
  return set;
}

template <class T>
void Put(Bytes& b, size_t at, T value) {
  if (b.size() < at + sizeof value) b.resize(at + sizeof value);
  std::memcpy(b.data() + at, &value, sizeof value);
}

void PutS(Bytes& b, size_t at, int32_t length, int32_t count, int64_t offset) {
  _FILEPTR_S e{length, count, offset};
  Put(b, at, e);
}

// A 564-byte slot with one entry whose texts lie in a raw pool, narrow
// (textKind 0) or UTF-16.
Bytes Slot564(int32_t textKind, int32_t titleOffset = -1) {
  Bytes b(564, 0);
  Put<int32_t>(b, 0, 564);
  Put<int32_t>(b, 4, 1);
  Put<int32_t>(b, 8, 1);  // NoAttrInq
  Put<int32_t>(b, 12, 7);
  Put<int32_t>(b, 16, textKind);
  b[34] = 1;  // LayerSlave
  Bytes pool(4, 0);
  auto add = [&](const std::string& ascii) {
    const size_t at = pool.size();
    for (char c : ascii) {
      pool.push_back(static_cast<uint8_t>(c));
      if (textKind) pool.push_back(0);
    }
    pool.push_back(0);
    if (textKind) pool.push_back(0);
    return static_cast<int32_t>(at);
  };
  const int32_t path = add("roads/a.nav");
  const int32_t title = add("a");
  _KvtLayerInfoSt entry{};
  entry.Status = 1;
  entry.Path = path;
  entry.Title = titleOffset >= 0 ? titleOffset : title;
  entry.ArcCount = 3;
  const size_t entryAt = b.size();
  b.resize(entryAt + sizeof entry);
  std::memcpy(b.data() + entryAt, &entry, sizeof entry);
  PutS(b, 68, static_cast<int32_t>(sizeof entry), 1, static_cast<int64_t>(entryAt));
  const size_t poolAt = b.size();
  b.insert(b.end(), pool.begin(), pool.end());
  PutS(b, 84, static_cast<int32_t>(pool.size()), 2, static_cast<int64_t>(poolAt));
  return b;
}

}  // namespace

TEST(KvtWaLineBinary, CurrentFormRoundTripsByteForByte) {
  auto set = SetWith(4, {{0, u"a", u"@a"}, {2, u"b", u"@b"}, {2, u"c", u"d/c.nav"}});
  set->GetSlot(2)->SetOrder(3);
  set->GetSlot(2)->SetLayerSlave(1);
  set->GetSlot(2)->SetFlag(kWvecNoAttrInq);
  set->GetSlot(2)->SetScaleCtrl(ScaleDispControl{1, 50000.0f, 1000.0f});
  set->SetLayerOrder(1);
  const Bytes first = waitest::Written(*set);
  ASSERT_GE(first.size(), 544u + 4 * 24);
  int32_t head[8];
  std::memcpy(head, first.data(), sizeof head);
  EXPECT_EQ(head[0], 544);
  EXPECT_EQ(head[1], 700);
  EXPECT_EQ(head[4], 3);  // entries of all slots
  EXPECT_EQ(head[6], 4);
  EXPECT_EQ(head[7], 1);

  KvtWaLine back;
  ASSERT_TRUE(waitest::ReadInto(back, first));
  EXPECT_EQ(back.GetSlotCount(), 32);  // filled by position
  KvtWvecSlot* slot = back.GetSlot(2);
  ASSERT_EQ(slot->GetCount(), 2);
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(1))), u"d/c.nav");
  EXPECT_EQ(std::u16string(slot->GetEntryTitle(slot->GetLayerInfo(1))), u"c");
  EXPECT_EQ(slot->GetOrder(), 3);
  EXPECT_EQ(slot->GetLayerSlave(), 1);
  EXPECT_EQ(slot->GetFlag(), kWvecNoAttrInq);
  EXPECT_EQ(slot->GetScaleCtrl().MinDenomi, 50000.0f);
  EXPECT_FALSE(slot->IsModified());
  EXPECT_EQ(back.GetLayerOrder(), 1);

  // Only the four slots written: the rest are the default ones, so compare
  // a set of the same slot count.
  auto again = SetWith(4, {});
  ASSERT_TRUE(waitest::ReadInto(*again, first));
  EXPECT_EQ(waitest::Written(*again), first);
}

TEST(KvtWaLineBinary, SlotWithoutEntriesHasNoEntryOrPoolBlocks) {
  KvtWvecSlot slot;
  slot.SetTitle(u"empty");
  const Bytes bytes = waitest::Written(slot);
  _FILEPTR entries{}, pool{};
  std::memcpy(&entries, bytes.data() + 76, sizeof entries);
  std::memcpy(&pool, bytes.data() + 100, sizeof pool);
  EXPECT_EQ(entries.count, 0);
  EXPECT_EQ(entries.length, 0);
  EXPECT_EQ(entries.offset, 0);
  EXPECT_EQ(pool.count, 0);
  EXPECT_EQ(pool.offset, 0);
  KvtWvecSlot back;
  ASSERT_TRUE(waitest::ReadInto(back, bytes));
  EXPECT_EQ(back.GetCount(), 0);
  EXPECT_EQ(back.GetTitle(), u"empty");
  EXPECT_EQ(back.Pool().GetUsed(), slot.Pool().GetUsed());
}

TEST(KvtWaLineBinary, OlderSlotFormConvertsNarrowTexts) {
  for (int32_t kind : {0, 1}) {
    KvtWvecSlot slot;
    ASSERT_TRUE(waitest::ReadInto(slot, Slot564(kind))) << kind;
    ASSERT_EQ(slot.GetCount(), 1);
    EXPECT_EQ(std::u16string(slot.GetEntryPath(slot.GetLayerInfo(0))), u"roads/a.nav");
    EXPECT_EQ(std::u16string(slot.GetEntryTitle(slot.GetLayerInfo(0))), u"a");
    EXPECT_EQ(slot.GetLayerInfo(0)->ArcCount, 3);
    EXPECT_EQ(slot.GetFlag(), 1);
    EXPECT_EQ(slot.GetDispFlag(), 7);
    EXPECT_EQ(slot.GetLayerSlave(), 1);
    EXPECT_EQ(slot.GetFormatVersion(), 600);
    EXPECT_EQ(slot.IsModified() ? 1 : 0, kind == 0 ? 1 : 0) << kind;
  }
  // A title offset outside the pool reads as an empty title.
  KvtWvecSlot slot;
  ASSERT_TRUE(waitest::ReadInto(slot, Slot564(1, 100000)));
  EXPECT_EQ(std::u16string(slot.GetEntryTitle(slot.GetLayerInfo(0))), u"");
}

TEST(KvtWaLineBinary, SetVersionsChooseTheirSlotTables) {
  // Version 699: a table of 16-byte entries; the slot in the 564-byte form.
  const Bytes slot = Slot564(1);
  Bytes set(544, 0);
  Put<int32_t>(set, 0, 544);
  Put<int32_t>(set, 4, 699);
  Put<int32_t>(set, 20, 8);
  Put<int32_t>(set, 24, 1);
  PutS(set, 544, static_cast<int32_t>(slot.size()), 1, 560);
  set.insert(set.end(), slot.begin(), slot.end());
  KvtWaLine read;
  int error = -1;
  HxMemFile file(set.data(), static_cast<unsigned>(set.size()), 0, FALSE);
  ASSERT_TRUE(read.ReadBinary(&file, &error, nullptr));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(read.GetCacheSize(), 8);
  EXPECT_EQ(read.GetFormatVersion(), 600);
  ASSERT_EQ(read.GetSlot(0)->GetCount(), 1);
  EXPECT_EQ(std::u16string(read.GetSlot(0)->GetEntryTitle(read.GetSlot(0)->GetLayerInfo(0))), u"a");

  // The same bytes called version 700 are read with 24-byte entries: the
  // slot offset then lies elsewhere and nothing is found.
  Put<int32_t>(set, 4, 700);
  KvtWaLine as700;
  HxMemFile file700(set.data(), static_cast<unsigned>(set.size()), 0, FALSE);
  as700.ReadBinary(&file700, nullptr, nullptr);
  EXPECT_EQ(as700.GetSlot(0)->GetCount(), 0);
}

TEST(KvtWaLineBinary, DamagedBlocksReadSafelyAndLeaveTheFormsAlone) {
  auto set = SetWith(3, {{1, u"t", u"@t"}, {1, u"u", u"x/u.nav"}});
  const Bytes whole = waitest::Written(*set);
  // Every cut of the block, and bytes flipped through it, read without harm.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    KvtWaLine read;
    waitest::ReadInto(read, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_GE(read.GetSlotCount(), 1);
  }
  for (size_t at = 0; at < whole.size(); at += 13) {
    Bytes damaged = whole;
    damaged[at] ^= 0xA5;
    KvtWaLine read;
    waitest::ReadInto(read, damaged);
  }
  // Neither form: the error of the oldest reader reached.
  KvtWaLine none;
  int error = 0;
  Bytes junk(600, 0x11);
  HxMemFile file(junk.data(), static_cast<unsigned>(junk.size()), 0, FALSE);
  EXPECT_FALSE(none.ReadBinary(&file, &error, nullptr));
  EXPECT_EQ(error, 1002);
  EXPECT_EQ(file.GetPosition(), 0u);
}

TEST(KvtWaLineBinary, DuplicateCopiesSlotsAndSet) {
  auto set = SetWith(2, {{1, u"t", u"@t"}});
  auto copy = set->Duplicate();
  ASSERT_EQ(copy->GetSlot(1)->GetCount(), 1);
  auto slot = set->GetSlot(1)->Duplicate();
  EXPECT_EQ(slot->GetOwner(), nullptr);
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(0))), u"@t");
}

TEST(KvtWaLineXml, WritesSlotsUpToTheLastWithEntries) {
  KvtWaLine empty;
  EXPECT_EQ(waitest::XmlText(empty), u"");  // not even the cache limit

  KvtWaLine set;
  auto layer = NamedLayer(u"t", u"/nowhere/t&u.nav");
  ASSERT_EQ(set.GetSlot(5)->AddLayer(layer.get(), 0), 0);
  set.GetSlot(5)->SetLayerSlave(1);
  set.GetSlot(5)->SetScaleCtrl(ScaleDispControl{4, 25000.0f, 500.0f});
  set.GetSlot(5)->GetLayerInfo(0)->Status = 3;
  const std::u16string text = waitest::XmlText(set);
  EXPECT_TRUE(waitest::Contains(text, u"<Cache Num=\"16\" />"));
  EXPECT_TRUE(waitest::Contains(text, u"<Title>SLOT-1</Title>"));
  EXPECT_TRUE(waitest::Contains(text, u"<Title>SLOT-6</Title>"));
  EXPECT_FALSE(waitest::Contains(text, u"SLOT-7"));
  EXPECT_TRUE(waitest::Contains(text, u"TextInScreen=\"0\"  LayerSlave=\"1\"/>"));
  EXPECT_TRUE(waitest::Contains(text, u"<Flags ScaleCtrl=\"1\" ScaleMinDenomi=\"25000\""));
  EXPECT_TRUE(waitest::Contains(text, u"<WvecLayerInfo Status=\"3\" Path=\"/nowhere/t&amp;u.nav\""));
  EXPECT_TRUE(waitest::Contains(text, u"</KvtWaLine>\r\n"));

  // Read into a set with its default slots: six slots appended after them;
  // a file that cannot be read keeps what the XML says.
  KvtWaLine back;
  ASSERT_TRUE(waitest::ReadXml(back, text));
  ASSERT_EQ(back.GetSlotCount(), 38);
  KvtWvecSlot* slot = back.GetSlot(37);
  EXPECT_EQ(slot->GetTitle(), u"SLOT-6");
  ASSERT_EQ(slot->GetCount(), 1);
  EXPECT_EQ(slot->GetLayerInfo(0)->Status, 3);
  EXPECT_EQ(slot->GetLayerSlave(), 1);
  EXPECT_EQ(slot->GetScaleCtrl().MinDenomi, 25000.0f);
  EXPECT_EQ(std::u16string(slot->GetEntryPath(slot->GetLayerInfo(0))), u"/nowhere/t&u.nav");
  EXPECT_EQ(slot->GetOwner(), &back);
  EXPECT_FALSE(back.IsModified());
  EXPECT_FALSE(slot->IsModified());
}

namespace {

// A 656-byte slot record with one 1828-byte legacy layer record (title
// "roads", a CP932 path, a display record whose font is "MS") behind it.
Bytes Slot656() {
  Bytes b(656, 0);
  Put<int32_t>(b, 0, 656);
  Put<int32_t>(b, 4, 1);
  Put<int32_t>(b, 8, 1);
  b[145] = 1;  // TextInScreen
  const std::string title = "old slot";
  Put<int32_t>(b, 16, static_cast<int32_t>(title.size()));
  Put<int32_t>(b, 20, static_cast<int32_t>(b.size()));
  b.insert(b.end(), title.begin(), title.end());
  Bytes layer(1828, 0);
  Put<int32_t>(layer, 0, 1);
  Put<int32_t>(layer, 8, 12);  // arcs
  std::memcpy(layer.data() + 20, "roads", 5);
  const uint8_t path[] = {'r', 0x82, 0xA0, '.', 'n', 'a', 'v'};  // "r" HIRAGANA A ".nav"
  std::memcpy(layer.data() + 276, path, sizeof path);
  Put<int32_t>(layer, 788, 1);
  Put<float>(layer, 792, 25000.0f);
  layer[800 + 152 + 16] = 9;  // the arc record's byte 16
  std::memcpy(layer.data() + 800 + 152 + 24 + 28, "MS", 2);
  Put<int32_t>(layer, 1408, 1);  // the legacy coordinate record's first word
  Put<int32_t>(b, 24, 1);
  Put<int32_t>(b, 28, static_cast<int32_t>(b.size()));
  b.insert(b.end(), layer.begin(), layer.end());
  return b;
}

// A set of the legacy form: the 496-byte file header, the 656-byte record
// with its slot offsets, two slots of the 656-byte form.
Bytes SetV5() {
  LegacyFileHeader head;
  head.nSize = 496;
  head.nClass = 11;
  std::memcpy(head.szName, "Ondrivelia Ver5", 15);
  head.nLevel = 5;
  head.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const uint8_t*>(&head) + LegacyFileHeader::kBodyOffset,
                                        LegacyFileHeader::kBodySize);
  Bytes b(sizeof head);
  std::memcpy(b.data(), &head, sizeof head);
  Bytes record(656, 0);
  Put<int32_t>(record, 0, 656);
  Put<int32_t>(record, 4, 5);
  Put<int32_t>(record, 12, 24);  // cache limit
  const size_t recordAt = b.size();
  b.insert(b.end(), record.begin(), record.end());
  const size_t offsetsAt = b.size();
  Put<int32_t>(b, recordAt + 16, 2);
  Put<int32_t>(b, recordAt + 20, static_cast<int32_t>(offsetsAt));
  b.resize(offsetsAt + 8);
  Bytes empty(656, 0);
  Put<int32_t>(empty, 0, 656);
  Put<int32_t>(b, offsetsAt, static_cast<int32_t>(b.size()));
  b.insert(b.end(), empty.begin(), empty.end());
  // The second slot: its own directory counts from its own start.
  const Bytes slot = Slot656();
  Put<int32_t>(b, offsetsAt + 4, static_cast<int32_t>(b.size()));
  b.insert(b.end(), slot.begin(), slot.end());
  return b;
}

}  // namespace

TEST(KvtWaLineBinary, LegacyFormsConvertTheirRecords) {
  KvtWvecSlot slot;
  ASSERT_TRUE(waitest::ReadInto(slot, Slot656()));
  EXPECT_EQ(slot.GetFormatVersion(), 500);
  EXPECT_EQ(slot.GetTitle(), u"old slot");
  EXPECT_EQ(slot.GetTextInScreen(), 1);
  ASSERT_EQ(slot.GetCount(), 1);
  const _KvtLayerInfoSt* e = slot.GetLayerInfo(0);
  EXPECT_EQ(std::u16string(slot.GetEntryTitle(e)), u"roads");
  EXPECT_EQ(std::u16string(slot.GetEntryPath(e)), u"r\u3042.nav");
  EXPECT_EQ(e->ArcCount, 12);
  EXPECT_EQ(e->Scale.MinDenomi, 25000.0f);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&e->Disp[1])[16], 9);
  EXPECT_EQ(std::u16string(e->Disp[1].Font.lfFaceName), u"MS");

  KvtWaLine set;
  int error = -1;
  const Bytes bytes = SetV5();
  HxMemFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  ASSERT_TRUE(set.ReadBinary(&file, &error, nullptr));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(set.GetFormatVersion(), 500);
  EXPECT_EQ(set.GetCacheSize(), 24);
  ASSERT_EQ(set.GetSlot(1)->GetCount(), 1);
  EXPECT_EQ(set.GetSlot(1)->GetTitle(), u"old slot");
  EXPECT_EQ(set.GetSlot(0)->GetCount(), 0);

  // A wrong checksum is no set header.
  Bytes damaged = bytes;
  damaged[8] ^= 1;
  KvtWaLine refused;
  HxMemFile bad(damaged.data(), static_cast<unsigned>(damaged.size()), 0, FALSE);
  EXPECT_FALSE(refused.ReadBinary(&bad, &error, nullptr));
  EXPECT_EQ(error, 1002);
  // Every cut of the legacy set reads without harm.
  for (size_t cut = 0; cut < bytes.size(); cut += 61) {
    KvtWaLine part;
    waitest::ReadInto(part, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
  }
}

// The oldest set form, version 1: a 1024-byte header and each layer's image
// behind a 16-byte prefix with its status (here the version-5 layer fixture
// with a path added); the layers become entries of the first slot, made
// when the set has none, and the walk ends where no prefix follows. Every
// reader of the chain reaches it.
TEST(KvtWaLineBinary, VersionOneSetsPutTheirLayersIntoTheFirstSlot) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_TRUE(data) << "run through ctest: KVT_TEST_DATA names the folder";
  std::ifstream in(std::string(data) + "/layer/v5.nav", std::ios::binary);
  Bytes layer((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(layer.size(), 496u + 2064u);
  // Entry 6 of the image's directory (at 1040 in its 2064-byte head) names its path.
  const std::string path = "roads/old.nav";
  const int32_t pathEntry[2] = {static_cast<int32_t>(path.size()), static_cast<int32_t>(layer.size())};
  std::memcpy(layer.data() + 496 + 1040 + 8 * 6, pathEntry, sizeof pathEntry);
  layer.insert(layer.end(), path.begin(), path.end());
  auto put32 = [](Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  Bytes image(1024, 0);
  put32(image, 0, 1024);
  put32(image, 4, 1);
  put32(image, 8, 3);  // three layers announced, one there
  put32(image, 12, 40);
  for (int32_t status : {5}) {
    Bytes prefix(16, 0);
    put32(prefix, 0, 16);
    put32(prefix, 4, status);
    image.insert(image.end(), prefix.begin(), prefix.end());
    image.insert(image.end(), layer.begin(), layer.end());
  }
  struct Reader {
    const char* what;
    BOOL (*read)(KvtWaLine&, CFile*, int*);
  } readers[] = {
      {"current", [](KvtWaLine& s, CFile* f, int* e) { return s.ReadBinary(f, e, nullptr); }},
      {"legacy", [](KvtWaLine& s, CFile* f, int* e) { return s.ReadBinaryV5(f, e); }},
      {"oldest", [](KvtWaLine& s, CFile* f, int* e) { return s.ReadBinaryV1(f, e); }},
  };
  for (const Reader& r : readers) {
    KvtWaLine set;
    while (set.GetSlotCount() > 0) set.RemoveSlot(0, TRUE);
    int error = -1;
    HxMemFile file(image.data(), static_cast<unsigned>(image.size()), 0, FALSE);
    ASSERT_TRUE(r.read(set, &file, &error)) << r.what;
    EXPECT_EQ(error, 0) << r.what;
    EXPECT_EQ(set.GetFormatVersion(), 400) << r.what;
    EXPECT_EQ(set.GetCacheSize(), 40) << r.what;
    ASSERT_EQ(set.GetSlotCount(), 1) << r.what;
    KvtWvecSlot* first = set.GetSlot(0);
    ASSERT_EQ(first->GetCount(), 1) << r.what;
    EXPECT_EQ(first->GetLayerInfo(0)->Status, 5);
    EXPECT_EQ(HxUtf8FromU16(first->GetEntryPath(first->GetLayerInfo(0))), path);
    EXPECT_EQ(HxUtf8FromU16(first->GetEntryTitle(first->GetLayerInfo(0))), "Old roads");
    EXPECT_EQ(set.GetCachedCount(), 0);
  }
  // Cut anywhere, the image reads without harm; the header alone reads as an empty set.
  for (size_t cut = 0; cut < image.size(); cut += 97) {
    KvtWaLine part;
    HxMemFile file(image.data(), static_cast<unsigned>(cut), 0, FALSE);
    part.ReadBinaryV1(&file, nullptr);
  }
  KvtWaLine head;
  HxMemFile file(image.data(), 1024, 0, FALSE);
  EXPECT_TRUE(head.ReadBinaryV1(&file, nullptr));
  EXPECT_EQ(head.GetSlot(0)->GetCount(), 0);
}
