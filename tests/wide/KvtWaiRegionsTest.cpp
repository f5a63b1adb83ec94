// Regions of the catalogue's large images: the quantised factors, a ".wnai"
// entry's region read through its level, stores opened once per path, the
// store tiles counted in the cache bytes, codec files without a plug-in and
// memory-layer names never opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "coord/CoordInfo.h"
#include "image/KvtWImage.h"
#include "util/HxConf.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "util/WImageTestStore.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"
#include "wide/WidePathGuard.h"

namespace {

// A 300 x 200 8-bit store whose pixel (x, y) holds (x + 2y) & 0xFF.
std::u16string MakeStore(const _COORDINFO& frame) {
  return WriteGreyTestStore(frame, 300, 200, [](int x, int y) { return uint8_t((x + 2 * y) & 0xFF); });
}

// The plane frame of the 300 x 200 store.
CoordInfo PlaneFrame() {
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(0, 0, 300, 200));
  return frame;
}

}  // namespace

TEST(WaiRegions, QuantisedFactors) {
  struct Case {
    double in, codec, tiff;
  } cases[] = {{1.5, 2.048, 1},  {0.7, 1, 1},    {0.3, 1, 0.25}, {0.2, 0.256, 0.125},
               {3, 4, 4},        {2, 2, 2},      {1, 1, 1},      {0.5, 1, 0.5}};
  for (const Case& c : cases) {
    EXPECT_NEAR(KvtWai::QuantiseCodecFactor(c.in), c.codec, 1e-12) << c.in;
    EXPECT_NEAR(KvtWai::QuantiseTiffFactor(c.in), c.tiff, 1e-12) << c.in;
  }
}

TEST(WaiRegions, AStoreEntrysRegionThroughItsLevel) {
  HxConfSetTarget(u"@None");
  const CoordInfo frame = PlaneFrame();
  const std::u16string path = MakeStore(frame.GetCoordInfo());
  KvtWai wai;
  KvtWaiLayer* level = new KvtWaiLayer;
  wai.AddLayer(level);
  BITMAPINFOHEADER header{};
  header.biSize = 40, header.biWidth = 300, header.biHeight = 200, header.biPlanes = 1, header.biBitCount = 8;
  ASSERT_GE(level->AddImage(path.c_str(), frame.GetCoordInfo(), header, 0), 0);
  EXPECT_EQ(level->GetImageKind(0), 3);
  WaiRect rect{10, 20, 99, 59};
  const auto dib = level->LoadImage(0, rect, 1.0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 90);
  EXPECT_EQ(std::abs(dib->biHeight), 40);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.bottom, 59);
  // Pixel (10, 20) of the store is the region's top left pixel.
  const BYTE* bits = reinterpret_cast<const BYTE*>(dib.get()) + 40 + 4 * dib->biClrUsed;
  const uint32_t row = (90 + 3) / 4 * 4;
  const BYTE* top = dib->biHeight > 0 ? bits + size_t(row) * (dib->biHeight - 1) : bits;
  EXPECT_EQ(top[0], (10 + 40) & 0xFF);
  EXPECT_EQ(top[5], (15 + 40) & 0xFF);
  EXPECT_NE(level->GetImage(0)->Status & kWaiImageRead, 0);
  // One open store per path, whatever the case of its letters; its tiles count in the cache bytes.
  KvtWImage* store = level->OpenWImage(0);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(wai.GetWImage(path.c_str()), store);
  std::u16string upper = path;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  EXPECT_EQ(wai.GetWImage(upper.c_str()), store);
  EXPECT_GT(wai.GetCacheBytes(), 0u);
  EXPECT_EQ(wai.CacheRemove(nullptr), 1);
  EXPECT_EQ(wai.GetCacheBytes(), 0u);
  std::remove(HxUtf8FromU16(path).c_str());
}

TEST(WaiRegions, NamesThatAreNeverOpened) {
  HxConfSetTarget(u"@None");
  KvtWai wai;
  WaiRect rect{0, 0, 9, 9};
  EXPECT_EQ(wai.LoadPlainImage(u"@memory"), nullptr);
  EXPECT_EQ(wai.GetWImage(u"@memory.wnai"), nullptr);
  EXPECT_EQ(wai.LoadTiffRegion(u"@memory.tif", rect, 1, 0), nullptr);
  EXPECT_EQ(wai.LoadCodecRegion(u"", rect, 1), nullptr);
  // Without a plug-in an ECW or MrSID region is not read, and nothing is cached.
  EXPECT_EQ(wai.LoadCodecRegion(u"/nowhere/a.ecw", rect, 1), nullptr);
  EXPECT_EQ(wai.LoadCodecRegion(u"/nowhere/a.sid", rect, 0.5), nullptr);
  EXPECT_EQ(wai.GetWImage(u"/nowhere/missing.wnai"), nullptr);
  EXPECT_EQ(wai.GetCacheBytes(), 0u);
}

namespace {
std::u16string g_allowedPrefix;
bool AllowUnderPrefix(const std::u16string& path, KvtMgr*) { return path.rfind(g_allowedPrefix, 0) == 0; }
}  // namespace

TEST(WaiRegions, TheGuardConfinesWhatEntriesOpen) {
  HxConfSetTarget(u"@None");
  const CoordInfo frame = PlaneFrame();
  const std::u16string path = MakeStore(frame.GetCoordInfo());
  SetWidePathGuard(&AllowUnderPrefix);
  g_allowedPrefix = u"/nowhere-allowed/";
  {
    KvtWai wai;
    WaiRect rect{0, 0, 9, 9};
    EXPECT_EQ(wai.GetWImage(path.c_str()), nullptr);
    EXPECT_EQ(wai.LoadWImageRegion(path.c_str(), rect, 1, 0), nullptr);
    EXPECT_EQ(wai.LoadPlainImage(path.c_str()), nullptr);
  }
  g_allowedPrefix = path.substr(0, path.rfind(u'/') + 1);
  {
    KvtWai wai;
    EXPECT_NE(wai.GetWImage(path.c_str()), nullptr);
    EXPECT_EQ(wai.GetWImage(u"@memory"), nullptr);  // never, whatever the guard says
  }
  SetWidePathGuard(nullptr);
  std::remove(HxUtf8FromU16(path).c_str());
}
