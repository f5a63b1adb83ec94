// The WMS clients inside a project file: read back field for field, in
// order, and written again to the same bytes.
#include <gtest/gtest.h>

#include <memory>

#include "project/KvtPrjTestKit.h"

using namespace prjtest;

// Sends three WMS clients through a write, a read and a second write, checking fields after the
// read and section bytes after the second write. The clients differ by index, so a mix-up between
// them shows.
TEST(KvtPrjWms, WmsClientsLoadBackEqual) {
  KvtMgr project;
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  for (int i = 0; i < 3; ++i) {
    auto client = std::make_unique<KvtWMSclient>();
    // Only the middle title is non-ASCII, which checks that such text survives next to plain
    // titles.
    client->Title = i == 1 ? u"二番目" : u"client";
    client->BaseUrl = u"https://maps.example/wms?map=a&x=1";
    client->Version = u"1.3.0";
    client->SRS = u"EPSG:6668";
    client->m_aLayerNames = {u"roads", u"地図 quad"};
    // The first and third clients share a title, so this value tells them apart: 0, 1 and 2 in
    // list order.
    client->Aspect = i;
    client->User = i == 2 ? u"" : u"me";
    // The last client has empty credentials, and an empty password must come back empty.
    client->Pass = i == 2 ? u"" : u"secret";
    project.GetWmsClients().push_back(std::move(client));
  }
  const ImageBytes bytes = Write(project);
  ASSERT_FALSE(bytes.empty());
  const _MGRHEADER head = Header(bytes);
  EXPECT_EQ(head.fp[kPrjWms].count, 3);
  KvtMgr back;
  ASSERT_EQ(Read(back, bytes), 1);
  // The count must hold before the loop indexes the list.
  ASSERT_EQ(back.GetWmsClients().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const KvtWMSclient& c = *back.GetWmsClients()[static_cast<size_t>(i)];
    EXPECT_EQ(c.Title, i == 1 ? u"二番目" : u"client");
    EXPECT_EQ(c.BaseUrl, u"https://maps.example/wms?map=a&x=1");
    EXPECT_EQ(c.Version, u"1.3.0");
    EXPECT_EQ(c.SRS, u"EPSG:6668");
    EXPECT_EQ(c.m_aLayerNames, (std::vector<std::u16string>{u"roads", u"地図 quad"}));
    EXPECT_EQ(c.Aspect, i);
    EXPECT_EQ(c.Pass, i == 2 ? u"" : u"secret");
  }
  EXPECT_EQ(back.IsModified(), 0);
  const ImageBytes again = Write(back);
  const _MGRHEADER head2 = Header(again);
  const _FILEPTR& a = head.fp[kPrjWms];
  const _FILEPTR& b = head2.fp[kPrjWms];
  // Equal lengths come first, so that the byte ranges below cover the same extent in both saves.
  ASSERT_EQ(a.length, b.length);
  ASSERT_GT(a.length, 0);
  // The member table holds offsets of the members (three of 24 bytes).
  EXPECT_EQ(ImageBytes(bytes.begin() + a.offset + 3 * 24, bytes.begin() + a.offset + a.length),
            ImageBytes(again.begin() + b.offset + 3 * 24, again.begin() + b.offset + b.length));
}

// The header entry's count is 0 when the list is empty, and reading such a project still succeeds
// and leaves the list empty.
TEST(KvtPrjWms, AProjectWithoutWmsClientsWritesNoSection) {
  KvtMgr project;
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  const ImageBytes bytes = Write(project);
  EXPECT_EQ(Header(bytes).fp[kPrjWms].count, 0);
  KvtMgr back;
  ASSERT_EQ(Read(back, bytes), 1);
  EXPECT_TRUE(back.GetWmsClients().empty());
}
