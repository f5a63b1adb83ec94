// The project's image catalogue section: read into the project's catalogue,
// written back from it, and given back byte for byte while it is unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "project/KvtPrjTestKit.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "wide/KvtWai.h"

using namespace prjtest;

namespace {

class PrjWai : public PinnedTest {};

std::unique_ptr<KvtMgr> ProjectWithCatalogue() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->AddLayer(NewLayer(u"Base"));
  KvtWai* wai = project->GetWai();
  wai->SetCacheSize(64);
  wai->SetDrawAllLayer(1);
  KvtWaiLayer* level = wai->GetLayer(1);
  level->SetTitle(u"Aerial 2024");
  level->m_TopLevel = 1;
  for (int i = 0; i < 2; ++i) {
    _KvtWaiImage e;
    std::memset(&e, 0, sizeof e);
    e.WE = 5 - i;
    e.Header.biSize = 40;
    e.Header.biWidth = 1000 + i;
    e.Header.biHeight = 800;
    e.Frame.CoordType = 1;
    level->SetImagePath(&e, i ? u"photos/b.wnai" : u"photos/a sheet.tif");
    level->AppendEntry(e);
  }
  return project;
}

std::vector<uint8_t> Section(const ImageBytes& image, int entry) {
  const _FILEPTR fp = Header(image).fp[entry];
  if (fp.offset <= 0 || fp.length <= 0 || static_cast<uint64_t>(fp.offset + fp.length) > image.size()) return {};
  return {image.begin() + fp.offset, image.begin() + fp.offset + fp.length};
}

}  // namespace

TEST_F(PrjWai, CatalogueComesBackWhole) {
  auto project = ProjectWithCatalogue();
  const ImageBytes image = Write(*project);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(Header(image).fp[kPrjWai].count, 1);

  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image));
  EXPECT_EQ(back.PrjStore().FindKept(kPrjWai), nullptr);
  const KvtWai* wai = back.GetWai();
  ASSERT_EQ(wai->GetLayerCount(), project->GetWai()->GetLayerCount());
  EXPECT_EQ(wai->GetCacheSize(), 64);
  EXPECT_EQ(wai->GetDrawAllLayer(), 1);
  const KvtWaiLayer* level = wai->GetLayer(1);
  EXPECT_EQ(level->GetTitle(), u"Aerial 2024");
  EXPECT_EQ(level->m_TopLevel, 1);
  EXPECT_EQ(level->GetMgr(), &back);
  ASSERT_EQ(level->GetImageCount(), 2);
  EXPECT_EQ(std::u16string(level->GetImagePath(level->GetImage(0))), u"photos/a sheet.tif");
  EXPECT_EQ(level->GetImage(1)->Header.biWidth, 1001);
  EXPECT_EQ(Section(Write(back), kPrjWai), Section(image, kPrjWai));
}

// A section the catalogue would write otherwise (a reserved byte set, a
// damaged level) goes back as it came until the catalogue changes.
TEST_F(PrjWai, SectionTheCatalogueWouldWriteOtherwiseComesBackAsItWas) {
  auto project = ProjectWithCatalogue();
  ImageBytes image = Write(*project);
  const _FILEPTR fp = Header(image).fp[kPrjWai];
  ASSERT_GT(fp.length, 292);
  image[static_cast<size_t>(fp.offset) + 100] = 0x5A;  // catalogue header, reserved
  {
    KvtMgr back(nullptr, 1);
    ASSERT_TRUE(Read(back, image));
    EXPECT_EQ(back.GetWai()->GetLayer(1)->GetImageCount(), 2);
    EXPECT_EQ(Section(Write(back), kPrjWai), Section(image, kPrjWai));
    back.GetWai()->GetLayer(1)->SetHide(1);
    const std::vector<uint8_t> changed = Section(Write(back), kPrjWai);
    ASSERT_GT(changed.size(), 100u);
    EXPECT_EQ(changed[100], 0);
    EXPECT_EQ(changed[16 + 0], static_cast<uint8_t>(back.GetWai()->GetLayerCount()));
  }
  // Level 1's table entry points past the section: the rest is read, and the
  // section's bytes come back whole.
  ImageBytes damaged = Write(*project);
  const size_t table1 = static_cast<size_t>(fp.offset) + 292 + 24 + 16;
  const int64_t far = 1 << 30;
  std::memcpy(damaged.data() + table1, &far, sizeof far);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, damaged));
  EXPECT_EQ(back.GetWai()->GetLayer(1)->GetImageCount(), 0);
  EXPECT_EQ(Section(Write(back), kPrjWai), Section(damaged, kPrjWai));
}

TEST_F(PrjWai, SectionLeftOutOfTheMaskIsNotRead) {
  auto project = ProjectWithCatalogue();
  const ImageBytes image = Write(*project);
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(Read(back, image, nullptr, static_cast<int>(~kPrjMaskWai & 0x7FFFFFFF)));
  EXPECT_EQ(back.GetWai()->GetLayer(1)->GetImageCount(), 0);
}

// The project's XML description carries the catalogue; read into the new
// project's catalogue, whose empty levels are already there, the levels keep
// their indices and a second save writes the same element.
TEST_F(PrjWai, CatalogueTravelsInTheXmlDescription) {
  const std::string dir = TempDir("wai-xml");
  auto project = ProjectWithCatalogue();
  const std::string path = dir + "/p.kvtex";
  ASSERT_TRUE(project->SaveXml(U16(path), nullptr, nullptr, 0));
  KvtMgr back(nullptr, 1);
  ASSERT_TRUE(back.ReadXml(U16(path), nullptr, nullptr));
  const KvtWai* wai = back.GetWai();
  EXPECT_EQ(wai->GetLayerCount(), project->GetWai()->GetLayerCount());
  EXPECT_EQ(wai->GetCacheSize(), 64);
  EXPECT_EQ(wai->GetDrawAllLayer(), 1);
  const KvtWaiLayer* level = wai->GetLayer(1);
  EXPECT_EQ(level->GetTitle(), u"Aerial 2024");
  ASSERT_EQ(level->GetImageCount(), 2);
  EXPECT_EQ(level->GetImage(1)->Header.biWidth, 1001);
  EXPECT_EQ(wai->GetLayer(0)->GetImageCount(), 0);
  const std::string again = dir + "/q.kvtex";
  ASSERT_TRUE(back.SaveXml(U16(again), nullptr, nullptr, 0));
  auto element = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = text.find("<KvtWai>"), to = text.find("</KvtWai>");
    return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
  };
  EXPECT_FALSE(element(path).empty());
  EXPECT_EQ(element(again), element(path));
}
