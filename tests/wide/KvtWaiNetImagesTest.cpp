// Whole images of a network-linked project's catalogue: the project's data
// source (a stand-in answering bytes by path) gives PNG, JPEG, ".nai" and
// BMP files; each is decoded once and then comes from the cache, a path the
// source does not have or bytes that do not decode give nothing, and
// memory-layer names are never asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "support/EngineServiceAbsent.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {

std::map<std::u16string, std::string>& Remote() {
  static std::map<std::u16string, std::string> files;
  return files;
}

std::vector<std::u16string>& Asked() {
  static std::vector<std::u16string> asked;
  return asked;
}

CFile* OpenRemote(KvtMgr*, const char16_t* path) {
  Asked().push_back(path);
  const auto it = Remote().find(path);
  if (it == Remote().end()) return nullptr;
  auto* file = new HxMemFile;
  file->Write(it->second.data(), static_cast<UINT>(it->second.size()));
  file->SeekToBegin();
  return file;
}

// A 5 x 3 24-bit image whose pixel (x, y) is (40x, 60y, 200) as red, green, blue.
void Paint(KvtImage& image) {
  EXPECT_TRUE(KvtImage::Create(&image, 5, 3, 24, 0, nullptr, 0));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.SetPixel(x, y, static_cast<int>(RGB(40 * x, 60 * y, 200)));
}

std::string FileBytes(const std::u16string& path) {
  std::ifstream in(HxUtf8FromU16(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Saved(KvtImage& image, const char16_t* ext) {
  const std::u16string path = HxMakeTempFile(u"wai-net-", ext);
  EXPECT_TRUE(image.Save(path));
  std::string bytes = FileBytes(path);
  std::remove(HxUtf8FromU16(path).c_str());
  return bytes;
}

class WaiNetImages : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    hooks = KvtWaLine::GetProjectHooks();
    hooks.openNetFile = &OpenRemote;
    services.Set(&EngineServices::WideSlots, &hooks);
    services.Set(&EngineServices::TiffNetLinked, [](const KvtMgr*) { return 1; });
    services.Set(&EngineServices::MgrPath, [](const KvtMgr*) { return std::u16string(); });
    // The project's own answers are replaced by the hooks above.
    wai.SetMgr(&project);
    level = new KvtWaiLayer;
    wai.AddLayer(level);
    Remote().clear();
    Asked().clear();
  }
  // An entry of the remote path; its index.
  int Entry(const char16_t* path) {
    CoordInfo frame;
    frame.SetCoordType(1);
    frame.SetBounds(_FRECT(0, 0, 5, 3));
    BITMAPINFOHEADER header{};
    header.biSize = 40, header.biWidth = 5, header.biHeight = 3, header.biPlanes = 1, header.biBitCount = 24;
    return level->AddImage(path, frame.GetCoordInfo(), header, 0) - 1;
  }
  EngineServicesScope services;
  WvecProjectHooks hooks;
  KvtMgr project{1};
  KvtWai wai;
  KvtWaiLayer* level = nullptr;
};

}  // namespace

TEST_F(WaiNetImages, EachKindComesFromTheSourceOnceAndThenFromTheCache) {
  KvtImage image;
  Paint(image);
  HxMemFile nai;
  ASSERT_TRUE(image.WriteBinary(&nai, nullptr, nullptr));
  std::string naiBytes(static_cast<size_t>(nai.GetLength()), '\0');
  nai.SeekToBegin();
  nai.Read(naiBytes.data(), static_cast<UINT>(naiBytes.size()));
  Remote()[u"maps/a.png"] = Saved(image, u".png");
  Remote()[u"maps/b.jpg"] = Saved(image, u".jpg");
  Remote()[u"maps/c.nai"] = naiBytes;
  Remote()[u"maps/d.bmp"] = Saved(image, u".bmp");
  struct Case {
    const char16_t* path;
    bool lossy;
  } cases[] = {{u"maps/a.png", false}, {u"maps/b.jpg", true}, {u"maps/c.nai", false}, {u"maps/d.bmp", false}};
  for (const Case& c : cases) {
    const int i = Entry(c.path);
    ASSERT_EQ(level->LoadImageEntry(i), 1) << HxUtf8FromU16(c.path);
    const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(level->GetImage(i)->Image);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biWidth, 5);
    EXPECT_EQ(std::abs(dib->biHeight), 3);
    // Pixel (4, 2) of the picture: the top row is stored last.
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + 40 + 4 * dib->biClrUsed;
    const int row = ((5 * dib->biBitCount + 31) / 32) * 4;
    const BYTE* px = bits + (dib->biHeight > 0 ? 0 : 2 * row) + 4 * (dib->biBitCount / 8);
    const int tolerance = c.lossy ? 40 : 0;
    EXPECT_NEAR(px[2], 160, tolerance) << HxUtf8FromU16(c.path);
    EXPECT_NEAR(px[1], 120, tolerance) << HxUtf8FromU16(c.path);
    EXPECT_NEAR(px[0], 200, tolerance) << HxUtf8FromU16(c.path);
    // Loaded again: from the cache, the source not asked.
    const size_t asked = Asked().size();
    ASSERT_EQ(level->LoadImageEntry(i), 1);
    EXPECT_EQ(Asked().size(), asked);
  }
  // The stored paths go to the source as they stand.
  EXPECT_EQ(HxUtf8FromU16(Asked().front()), "maps/a.png");
}

TEST_F(WaiNetImages, MissingOrUndecodableImagesAndMemoryNames) {
  Remote()[u"maps/broken.png"] = "\x89PNG\r\n\x1a\n not a picture";
  Remote()[u"maps/broken.tif"] = "II*\0garbage";
  for (const char16_t* path : {u"maps/none.png", u"maps/broken.png", u"maps/broken.tif"}) {
    const int i = Entry(path);
    EXPECT_EQ(level->LoadImageEntry(i), 0) << HxUtf8FromU16(path);
    EXPECT_EQ(level->GetImage(i)->Image, nullptr);
  }
  EXPECT_EQ(wai.Cache().Count(), 0u);
  Asked().clear();
  EXPECT_EQ(level->LoadImageEntry(Entry(u"@memory")), 0);
  EXPECT_TRUE(Asked().empty());
  // A tiled store of a network-linked project is read by region, not opened as a local store.
  EXPECT_EQ(level->GetImageKind(Entry(u"maps/big.wnai")), 2);
}

// What the wide-area documents ask of their project is a member of the
// service record: used while unset, nothing is fetched and the missing
// service is reported.
TEST(WaiNetImagesWithoutTheProject, NothingIsFetchedAndTheServiceIsReported) {
  const EngineServiceAbsent<const WvecProjectHooks*> absent(&EngineServices::WideSlots, "WideSlots");
  KvtMgr project{1};
  EXPECT_FALSE(WaiLoadNetImage(&project, u"photo.png"));
  EXPECT_FALSE(WaiLoadNetImage(nullptr, u"photo.png"));  // no project: nothing is asked
  EXPECT_EQ(absent.Reports(), 1);
}
