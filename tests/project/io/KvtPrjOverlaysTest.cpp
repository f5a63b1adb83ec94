#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "draw/KvtScreenOverlay.h"
#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/io/KvtPrjFile.h"

using namespace prjtest;

namespace {

class PrjOverlays : public PinnedTest {};

KvtScreenOverlay* NewOverlay(const char16_t* title, uint8_t shade) {
  auto* o = new KvtScreenOverlay;
  std::vector<uint8_t> dib(40 + 4 * 2 * 4, shade);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  std::memset(h, 0, 40);
  h->biSize = 40;
  h->biWidth = 2;
  h->biHeight = 4;
  h->biPlanes = 1;
  h->biBitCount = 24;
  o->SetReady(1);
  o->SetImage(h, 0, 0, dib.size());
  o->SetTitle(title);
  return o;
}

}  // namespace

// An imported project's overlays are written and read back in their order,
// and a loaded project gives back its overlay section byte for byte, also
// a slot no overlay could be read from.
TEST_F(PrjOverlays, WrittenReadAndGivenBack) {
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(NewLayer(u"Roads"));
  project.SetScreenOverlays({NewOverlay(u"Legend", 0x20), NewOverlay(u"Logo", 0x40)});
  const ImageBytes first = Write(project);
  KvtMgr back(nullptr, 1);
  ASSERT_EQ(Read(back, first), 1);
  std::vector<KvtScreenOverlay*> overlays;
  ASSERT_EQ(back.GetScreenOverlays(overlays), 2);
  EXPECT_EQ(overlays[0]->GetTitle(), u"Legend");
  EXPECT_EQ(overlays[1]->GetTitle(), u"Logo");
  EXPECT_TRUE(overlays[1]->IsReady());
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(overlays[1]->GetImage())[40], 0x40);

  // Spoil the second overlay's size word in the stored section: it is not
  // read, and the save still holds it.
  ImageBytes spoilt = first;
  const _MGRHEADER head = Header(spoilt);
  const _FILEPTR section = head.fp[kPrjOverlays];
  _FILEPTR member;
  std::memcpy(&member, spoilt.data() + section.offset + sizeof member, sizeof member);
  ASSERT_GT(section.offset, 0) << section.count;
  ASSERT_LT(static_cast<size_t>(member.offset), spoilt.size());
  spoilt[member.offset] = 1;
  KvtMgr third(nullptr, 1);
  ASSERT_EQ(Read(third, spoilt), 1);
  overlays.clear();
  ASSERT_EQ(third.GetScreenOverlays(overlays), 1);
  const ImageBytes again = Write(third);
  const _FILEPTR kept = Header(again).fp[kPrjOverlays];
  ASSERT_EQ(kept.length, section.length);
  EXPECT_EQ(std::memcmp(again.data() + kept.offset + 2 * sizeof member,
                        spoilt.data() + section.offset + 2 * sizeof member,
                        static_cast<size_t>(section.length) - 2 * sizeof member),
            0);
}

// An empty slot of the overlay list keeps its place as an all-zero member
// entry between the written ones.
TEST_F(PrjOverlays, EmptySlotIsAZeroEntry) {
  KvtMgr project(nullptr, 1);
  project.GetLayerFolder()->Add(NewLayer(u"Roads"));
  project.SetScreenOverlays({NewOverlay(u"Legend", 0x20), nullptr, NewOverlay(u"Logo", 0x40)});
  const ImageBytes bytes = Write(project);
  ASSERT_FALSE(bytes.empty());
  const _FILEPTR section = Header(bytes).fp[kPrjOverlays];
  ASSERT_EQ(section.count, 3);
  _FILEPTR members[3];
  ASSERT_LE(static_cast<size_t>(section.offset) + sizeof members, bytes.size());
  std::memcpy(members, bytes.data() + section.offset, sizeof members);
  for (int i : {0, 2}) {
    EXPECT_EQ(members[i].count, 1) << i;
    EXPECT_GT(members[i].length, 0) << i;
    EXPECT_GT(members[i].offset, section.offset) << i;
  }
  EXPECT_TRUE(FilePtrIsEmpty(members[1]));
  EXPECT_EQ(members[2].offset, members[0].offset + members[0].length);
  // Read back, the empty slot is no overlay.
  KvtMgr back(nullptr, 1);
  ASSERT_EQ(Read(back, bytes), 1);
  std::vector<KvtScreenOverlay*> overlays;
  back.GetScreenOverlays(overlays);
  std::vector<std::u16string> titles;
  for (const KvtScreenOverlay* o : overlays) titles.push_back(o->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Legend", u"Logo"}));
}
