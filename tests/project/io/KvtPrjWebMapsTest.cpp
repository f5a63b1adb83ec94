// The background map and the WMTS clients inside a project file.
#include <gtest/gtest.h>

#include <memory>

#include "project/KvtPrjTestKit.h"

using namespace prjtest;

// Writes a project with a background map and two WMTS clients, reads it into a second project and
// compares the fields, then writes that second project and compares both sections with the first
// save. The header entries give the place and size of each section in either save.
TEST(KvtPrjWebMaps, BackgroundMapAndWmtsClientsLoadBackEqual) {
  KvtMgr project;
  project.GetLayerFolder()->Add(NewLayer(u"Good"));
  KvtCJBK* map = project.GetCJBK();
  map->SetKindAndSeries(20, 0x1234, 0x410, 2);
  map->m_nFade = 25;
  map->m_strLocalFolder = u"D:\\tiles\\";
  CJMapSet set;
  set.MakeStandard();
  map->m_MapSets = {set};
  for (int i = 0; i < 2; ++i) {
    auto client = std::make_unique<KvtWMTSclient>();
    // Distinct titles let the check on the second client show that the order is kept.
    client->m_strTitle = i ? u"second" : u"first";
    client->m_strBaseUrl = u"https://tiles.example/wmts";
    WmtsLayer layer;
    layer.id = u"base";
    layer.formats = {u"image/png"};
    client->m_layers = {layer};
    client->m_strPass = u"secret";
    project.GetWmtsClients().push_back(std::move(client));
  }
  const ImageBytes bytes = Write(project);
  ASSERT_FALSE(bytes.empty());
  const _MGRHEADER head = Header(bytes);
  EXPECT_EQ(head.fp[kPrjCjbk].count, 1);
  EXPECT_EQ(head.fp[kPrjWmts].count, 2);
  KvtMgr back;
  ASSERT_EQ(Read(back, bytes), 1);
  KvtCJBK* got = back.GetCJBK();
  EXPECT_EQ(got->m_nKind, 20);
  EXPECT_EQ(got->m_nLevelSeries, 0x1234);
  EXPECT_EQ(got->m_nFade, 25);
  EXPECT_EQ(got->m_strLocalFolder, u"D:\\tiles\\");
  ASSERT_EQ(got->m_MapSets.size(), 1u);
  EXPECT_EQ(got->m_MapSets[0], set);
  ASSERT_EQ(back.GetWmtsClients().size(), 2u);
  EXPECT_EQ(back.GetWmtsClients()[1]->m_strTitle, u"second");
  EXPECT_EQ(back.GetWmtsClients()[0]->m_strPass, u"secret");
  EXPECT_EQ(back.GetWmtsClients()[0]->m_layers.size(), 1u);
  // Filling the project from a file must not count as a change to it.
  EXPECT_EQ(back.IsModified(), 0);
  // Saved again: the same bytes in both sections (the project's own header
  // carries its save time).
  const ImageBytes again = Write(back);
  const _MGRHEADER head2 = Header(again);
  for (int entry : {kPrjCjbk, kPrjWmts}) {
    const _FILEPTR& a = head.fp[entry];
    const _FILEPTR& b = head2.fp[entry];
    ASSERT_EQ(a.length, b.length) << entry;
    // Two empty sections would compare equal, so a length above zero is required.
    ASSERT_GT(a.length, 0) << entry;
    // For the WMTS section the comparison skips the table of two 24-byte member entries, 2 * 24 *
    // 1 = 48 bytes. For the background map the factor is 0, and the section is compared from its
    // first byte.
    EXPECT_EQ(ImageBytes(bytes.begin() + a.offset + 2 * 24 * (entry == kPrjWmts), bytes.begin() + a.offset + a.length),
              ImageBytes(again.begin() + b.offset + 2 * 24 * (entry == kPrjWmts), again.begin() + b.offset + b.length))
        << entry;
  }
}
