// Changes to a level's entries: entries built from a tiled store, a tiled
// TIFF pyramid (made by GDAL) and a plain image; entries of loaded images;
// paths replaced; entries removed with the files held open for them;
// headers read again; copies of levels and catalogues; 16-bit images
// reduced to 8 bits a sample when an entry is loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/WImageTestStore.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {

CoordInfo PlaneFrame(double w, double h) {
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(0, 0, w, h));
  return frame;
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(HxUtf8FromU16(path), std::ios::binary);
  out << bytes;
}

// A binary PGM of 8 or 16 bits a sample (16-bit samples big-endian, as the format stores them).
std::string Pgm(int w, int h, int maxValue, const std::vector<int>& samples) {
  std::string s = "P5 " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(maxValue) + "\n";
  for (int v : samples) {
    if (maxValue > 255) s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  }
  return s;
}

// gdal_translate of a PGM into a TIFF with the creation options given.
std::u16string GdalTiff(const std::string& pgm, const std::vector<std::string>& options) {
  const std::u16string source = HxMakeTempFile(u"wai-entry-", u".pgm");
  const std::u16string target = HxMakeTempFile(u"wai-entry-", u".tif");
  WriteBytes(source, pgm);
  std::vector<std::string> argv{"gdal_translate", "-q", "-of", "GTiff"};
  for (const std::string& o : options) argv.push_back(o);
  argv.push_back(HxUtf8FromU16(source));
  argv.push_back(HxUtf8FromU16(target));
  bool ok = false;
  RunTool(argv, "", ok, true);
  std::remove(HxUtf8FromU16(source).c_str());
  EXPECT_TRUE(ok) << "gdal_translate failed";
  return target;
}

class WaiEntries : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    if (!ToolAvailable("gdal_translate") || !ToolAvailable("gdaladdo")) GTEST_FAIL() << "gdal-bin is not installed";
    level = new KvtWaiLayer;
    wai.AddLayer(level);
  }
  void TearDown() override {
    for (const std::u16string& f : files) std::remove(HxUtf8FromU16(f).c_str());
  }
  std::u16string Keep(std::u16string path) {
    files.push_back(path);
    return path;
  }
  KvtWai wai;
  KvtWaiLayer* level = nullptr;
  std::vector<std::u16string> files;
};

}  // namespace

TEST_F(WaiEntries, EntriesFromFilesTakeWhatEachKindOfFileGives) {
  const CoordInfo storeFrame = PlaneFrame(300, 200);
  const std::u16string store = Keep(WriteGreyTestStore(storeFrame.GetCoordInfo(), 300, 200, [](int, int) { return 7; }));
  std::vector<int> grey(64 * 32);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<int>(i % 251);
  const std::u16string pyramid =
      Keep(GdalTiff(Pgm(64, 32, 255, grey), {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}));
  bool ok = false;
  RunTool({"gdaladdo", "-q", "-r", "nearest", HxUtf8FromU16(pyramid), "2"}, "", ok, true);
  ASSERT_TRUE(ok) << "gdaladdo failed";
  const std::u16string strips = Keep(GdalTiff(Pgm(64, 32, 255, grey), {}));
  const CoordInfo fallback = PlaneFrame(10, 10);
  const CoordInfo none;
  _COORDINFO noFrame = none.GetCoordInfo();
  noFrame.CoordType = 0;

  // The store's own header and frame, whatever the fallback.
  ASSERT_EQ(level->AddImageFile(store.c_str(), fallback.GetCoordInfo(), 3, 0), 1);
  const _KvtWaiImage* e = level->GetImage(0);
  EXPECT_EQ(e->Header.biSize, 40u);
  EXPECT_EQ(e->Header.biWidth, 300);
  EXPECT_EQ(std::abs(e->Header.biHeight), 200);
  EXPECT_DOUBLE_EQ(e->Frame.RectQP[2].x - e->Frame.RectQP[0].x, 300);
  EXPECT_EQ(e->WE, 3);
  EXPECT_EQ(level->GetImageKind(0), 3);
  // The tiled pyramid: its reader's header, marked for region reading.
  ASSERT_EQ(level->AddImageFile(pyramid.c_str(), fallback.GetCoordInfo(), 0, 0), 2);
  e = level->GetImage(1);
  EXPECT_NE(e->Status & kWaiImageTiledTiff, 0);
  EXPECT_EQ(e->Header.biWidth, 64);
  EXPECT_EQ(level->GetImageKind(1), 2);
  // A TIFF in strips is a plain image read whole; the fallback frame is taken when it has a type.
  ASSERT_EQ(level->AddImageFile(strips.c_str(), fallback.GetCoordInfo(), 0, 0), 3);
  e = level->GetImage(2);
  EXPECT_EQ(e->Status & kWaiImageTiledTiff, 0);
  EXPECT_NE(e->Status & kWaiImageRead, 0);
  EXPECT_EQ(e->Header.biWidth, 64);
  EXPECT_EQ(level->GetImageKind(2), 0);
  EXPECT_DOUBLE_EQ(e->Frame.RectQP[2].x, 10);
  // Without a fallback type the image's own frame stands.
  ASSERT_EQ(level->AddImageFile(strips.c_str(), noFrame, 0, 0), 4);
  EXPECT_NE(level->GetImage(3)->Frame.RectQP[2].x, 10);

  // Files that cannot be read: refused, or with `force` kept on the fallback frame without a header.
  struct Case {
    const char16_t* path;
    int force, count;
  } cases[] = {{u"", 1, -1}, {u"/nowhere/missing.wnai", 0, -1}, {u"/nowhere/missing.png", 0, -1},
               {u"/nowhere/missing.wnai", 1, 5}, {u"/nowhere/missing.png", 1, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(level->AddImageFile(c.path, fallback.GetCoordInfo(), 0, c.force), c.count) << HxUtf8FromU16(c.path);
    if (c.count > 0) {
      EXPECT_NE(level->GetImage(c.count - 1)->Header.biSize, 40u);
      EXPECT_DOUBLE_EQ(level->GetImage(c.count - 1)->Frame.RectQP[2].x, 10);
    }
  }
}

TEST_F(WaiEntries, LoadedImagesPathsAndRemoval) {
  EXPECT_EQ(level->AddLoadedImage(nullptr, u"a.png"), -1);
  KvtImage image;
  ASSERT_TRUE(KvtImage::Create(&image, 20, 10, 24, 0, nullptr, 0));
  image.SetData(PlaneFrame(20, 10).GetCoordInfo());
  EXPECT_EQ(level->AddLoadedImage(&image, u""), -1);
  ASSERT_EQ(level->AddLoadedImage(&image, u"mem.png"), 1);
  EXPECT_EQ(level->GetImage(0)->Header.biWidth, 20);
  EXPECT_EQ(level->GetImage(0)->Header.biSize, 40u);
  EXPECT_EQ(level->GetImage(0)->Frame.CoordType, 1);

  // A new path: appended to the pool, the image pointer dropped, the level modified.
  level->SetModified(FALSE);
  level->GetImage(0)->Image = reinterpret_cast<BYTE*>(&image);
  const int oldOffset = level->GetImage(0)->Path;
  EXPECT_EQ(level->ReplaceImagePath(0, u"moved/mem.png"), 1);
  EXPECT_EQ(HxUtf8FromU16(level->GetImagePath(level->GetImage(0))), "moved/mem.png");
  EXPECT_EQ(level->GetImage(0)->Image, nullptr);
  EXPECT_TRUE(level->IsModified());
  EXPECT_EQ(HxUtf8FromU16(level->GetPoolString(static_cast<uint32_t>(oldOffset))), "mem.png");
  EXPECT_EQ(level->ReplaceImagePath(0, u""), 0);
  EXPECT_EQ(level->ReplaceImagePath(1, u"x.png"), 0);

  // Removing a store's entry closes the store the catalogue holds open for it.
  const std::u16string store =
      Keep(WriteGreyTestStore(PlaneFrame(300, 200).GetCoordInfo(), 300, 200, [](int, int) { return 1; }));
  ASSERT_EQ(level->AddImageFile(store.c_str(), PlaneFrame(1, 1).GetCoordInfo(), 0, 0), 2);
  ASSERT_NE(level->OpenWImage(1), nullptr);
  EXPECT_EQ(level->RemoveImage(2), 0);
  EXPECT_EQ(level->RemoveImage(-1), 0);
  EXPECT_EQ(level->RemoveImage(1), 1);
  EXPECT_EQ(level->GetImageCount(), 1);
  EXPECT_EQ(wai.CloseOpenFiles(store.c_str()), 0);  // already closed
  // The last entry removed: the pool still holds its texts until it is rebuilt.
  const int offset = level->GetImage(0)->Path;
  EXPECT_EQ(level->RemoveImage(0), 1);
  EXPECT_EQ(level->GetImageCount(), 0);
  EXPECT_EQ(HxUtf8FromU16(level->GetPoolString(static_cast<uint32_t>(offset))), "moved/mem.png");
  // Removing every entry closes their files too.
  ASSERT_EQ(level->AddImageFile(store.c_str(), PlaneFrame(1, 1).GetCoordInfo(), 0, 0), 1);
  ASSERT_NE(level->OpenWImage(0), nullptr);
  level->RemoveAllImages();
  EXPECT_EQ(level->GetImageCount(), 0);
  EXPECT_EQ(wai.CloseOpenFiles(store.c_str()), 0);
}

TEST_F(WaiEntries, HeadersAreReadAgainWhenAnEntryHasNone) {
  const std::u16string tif = Keep(GdalTiff(Pgm(6, 4, 255, std::vector<int>(24, 9)), {}));
  ASSERT_EQ(level->AddImageFile(tif.c_str(), PlaneFrame(6, 4).GetCoordInfo(), 0, 0), 1);
  level->GetImage(0)->Header = BITMAPINFOHEADER{};
  const BITMAPINFOHEADER* header = level->GetImageHeader(0);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->biWidth, 6);
  EXPECT_EQ(std::abs(header->biHeight), 4);
  EXPECT_EQ(level->GetImageHeader(1), nullptr);
  ASSERT_EQ(level->AddImageFile(u"/nowhere/gone.png", PlaneFrame(6, 4).GetCoordInfo(), 0, 1), 2);
  EXPECT_EQ(level->GetImageHeader(1), nullptr);
}

TEST_F(WaiEntries, CopiesKeepEntriesStatusesAndOwner) {
  const std::u16string tif = Keep(GdalTiff(Pgm(6, 4, 255, std::vector<int>(24, 9)), {}));
  ASSERT_EQ(level->AddImageFile(tif.c_str(), PlaneFrame(6, 4).GetCoordInfo(), 4, 0), 1);
  ASSERT_EQ(level->AddImageFile(u"/nowhere/b.png", PlaneFrame(1, 1).GetCoordInfo(), 2, 1), 2);
  level->SetTitle(u"photos");
  level->SetTransparent(1);
  level->SetColorTP(0x123456);
  const uint8_t status = level->GetImage(0)->Status;
  ASSERT_NE(status & kWaiImageRead, 0);
  std::unique_ptr<KvtWaiLayer> copy = level->Dup();
  ASSERT_EQ(copy->GetImageCount(), 2);
  EXPECT_EQ(copy->GetOwner(), &wai);
  EXPECT_EQ(copy->GetTitle(), u"photos");
  EXPECT_EQ(copy->m_Transparent, 1);
  EXPECT_EQ(copy->m_ColorTP, 0x123456u);
  EXPECT_EQ(copy->GetImage(0)->Status, status);
  EXPECT_EQ(copy->GetImage(1)->WE, 2);
  EXPECT_EQ(HxUtf8FromU16(copy->GetImagePath(copy->GetImage(0))), HxUtf8FromU16(tif));
  std::unique_ptr<KvtWai> whole = wai.Dup();
  ASSERT_GE(whole->GetLayerCount(), wai.GetLayerCount());
  const int last = wai.GetLayerCount() - 1;
  ASSERT_EQ(whole->GetLayer(last)->GetImageCount(), 2);
  EXPECT_EQ(whole->GetLayer(last)->GetImage(0)->Status, status);
  EXPECT_EQ(whole->GetLayer(last)->GetOwner(), whole.get());
}

// 16-bit grey samples (made by GDAL from a 16-bit PGM) come back as 8-bit
// grey stretched by the image's largest sample; the cache keeps the reduced image.
TEST_F(WaiEntries, SixteenBitImagesAreReducedWhenLoaded) {
  const std::u16string tif = Keep(GdalTiff(Pgm(3, 1, 65535, {1000, 500, 0}), {"-ot", "UInt16"}));
  ASSERT_EQ(level->AddImageFile(tif.c_str(), PlaneFrame(3, 1).GetCoordInfo(), 0, 0), 1);
  ASSERT_EQ(level->LoadImageEntry(0), 1);
  const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(level->GetImage(0)->Image);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biBitCount, 8);
  const BYTE* px = reinterpret_cast<const BYTE*>(dib) + 40 + 4 * dib->biClrUsed;
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 127);
  EXPECT_EQ(px[2], 0);
  // Loaded again: the cached image is the reduced one.
  ASSERT_EQ(level->LoadImageEntry(0), 1);
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(level->GetImage(0)->Image)->biBitCount, 8);
  EXPECT_EQ(wai.GetCacheBytes(), WaiImageCache::DibBytes(dib));
}

namespace {

std::u16string g_projectFile;

}  // namespace

// A path that does not exist as written is taken against the project's
// folder; relinking stores it relative to the project file and, when asked,
// reads each file's header again.
TEST_F(WaiEntries, RelinkAgainstTheProjectAndHeadersReadAgain) {
  std::string t = (std::filesystem::temp_directory_path() / "wai-relink-XXXXXX").string();
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  const std::filesystem::path dir = t;
  std::filesystem::create_directories(dir / "img");
  KvtImage image;
  ASSERT_TRUE(KvtImage::Create(&image, 8, 5, 24, 0, nullptr, 0));
  ASSERT_TRUE(image.Save(HxU16FromUtf8((dir / "img" / "a.png").string())));
  g_projectFile = HxU16FromUtf8((dir / "p.kvt").string());
  EngineServicesScope services;
  services.Set(&EngineServices::MgrPath, [](const KvtMgr*) { return g_projectFile; });
  KvtMgr project{1};
  level->SetMgr(&project);

  BITMAPINFOHEADER none{};
  EXPECT_EQ(level->AddImage(u"", PlaneFrame(16, 10).GetCoordInfo(), none, 0), -1);
  struct Case {
    const char16_t* path;
    std::string stored, relinked;
    int read;
  } cases[] = {
      {u"img/a.png", (dir / "img" / "a.png").string(), "img/a.png", 1},
      {u"img/gone.png", (dir / "img" / "gone.png").string(), "img/gone.png", 0},
  };
  for (const Case& c : cases) ASSERT_GT(level->AddImage(c.path, PlaneFrame(16, 10).GetCoordInfo(), none, 0), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(HxUtf8FromU16(level->GetImagePath(level->GetImage(i))), cases[i].stored) << i;
    level->GetImage(i)->Status = kWaiImageRead;
  }
  // Without the flag only the paths change.
  level->RelinkImages(0, nullptr, nullptr);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(HxUtf8FromU16(level->GetImagePath(level->GetImage(i))), cases[i].relinked) << i;
    EXPECT_EQ(level->GetImage(i)->Header.biSize, 0u) << i;
    EXPECT_EQ(level->GetImage(i)->Status & kWaiImageRead, kWaiImageRead) << i;
  }
  level->RelinkImages(1, nullptr, nullptr);
  for (int i = 0; i < 2; ++i) {
    const _KvtWaiImage* e = level->GetImage(i);
    EXPECT_EQ(HxUtf8FromU16(level->GetImagePath(e)), cases[i].relinked) << i;
    EXPECT_EQ(e->Status & kWaiImageRead, cases[i].read ? kWaiImageRead : 0) << i;
    EXPECT_EQ(e->Header.biWidth, cases[i].read ? 8 : 0) << i;
    EXPECT_DOUBLE_EQ(e->Resolution, cases[i].read ? 0.5 : 0.0) << i;
  }
  level->SetMgr(nullptr);
  std::filesystem::remove_all(dir);
}
