// Regions of the catalogue's large images: the quantised factors, a ".wnai"
// entry's region read through its level, stores opened once per path, the
// store tiles counted in the cache bytes, codec files without a plug-in and
// memory-layer names never opened, and a plug-in handed the file the road
// opened.
#include <gtest/gtest.h>

#include <cmath>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../util/HxTestDir.h"
#include "image/RasterPluginBridge.h"
#include "support/TestPaths.h"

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
               {3, 4, 4},        {2, 2, 2},      {1, 1, 1},      {0.5, 1, 0.5},
               {0.0001, 0.001, 0.5 / 8192}};
  for (const Case& c : cases) {
    EXPECT_NEAR(KvtWai::QuantiseCodecFactor(c.in), c.codec, 1e-12) << c.in;
    EXPECT_NEAR(KvtWai::QuantiseTiffFactor(c.in), c.tiff, 1e-12) << c.in;
  }
  // Values that are no factors end at once with a usable one.
  for (double odd : {-1.0, 0.0, std::nan(""), 1e300}) {
    EXPECT_GT(KvtWai::QuantiseCodecFactor(odd), 0) << odd;
    EXPECT_GT(KvtWai::QuantiseTiffFactor(odd), 0) << odd;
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

namespace {

std::string g_regionFolder, g_plantAt, g_plantTo;

HxRoadFile OpenInRegionFolder(const std::u16string& path, KvtMgr*) {
  return HxRoadOpenInside(HxUtf8FromU16(path), g_regionFolder, HxRoadPurpose::kReadPicture);
}

// Puts a link to the outside file under the checked file's name.
void PlantOutsideLink(const char*) {
  const std::string link = g_plantAt + ".planted";
  if (::symlink(g_plantTo.c_str(), link.c_str()) == 0) std::filesystem::rename(link, g_plantAt);
}

}  // namespace

// An ECW or MrSID plug-in opens the name it is handed by itself, following
// links. A link planted under the file's name inside the checked folder after
// the road opened the file, just before the plug-in opens it, leads it
// nowhere: the plug-in reads the file the road opened.
TEST(WaiRegions, APlugInReadsTheFileTheRoadOpenedWhateverItsNameLeadsTo) {
  HxTestDir dir, outside;
  dir.Write("s.ini", std::string("[RasterPlugins]\nEcw=") + kTestRasterPlugin + "\nEcw7=" + kTestRasterPlugin +
                         "\nMrSID=" + kTestRasterPlugin + "\n");
  HxConfSetTarget(dir.WPath("s.ini").c_str());
  ASSERT_EQ(EcwBind(), 3);
  ASSERT_EQ(MrSidBind(), 1);
  void* module = ::dlopen(kTestRasterPlugin, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  using Hook = void (*)(const char*);
  const auto beforeOpen = reinterpret_cast<void (*)(Hook)>(::dlsym(module, "FakePluginBeforeOpen"));
  const auto lastByte = reinterpret_cast<int (*)()>(::dlsym(module, "FakePluginLastByte"));
  ASSERT_TRUE(beforeOpen && lastByte);
  outside.Write("secret", "Z");
  g_regionFolder = std::filesystem::canonical(dir.Path()).string();
  g_plantTo = std::filesystem::canonical(outside.Path("secret")).string();
  SetWideFileOpener(&OpenInRegionFolder);
  for (const char* name : {"a.ecw", "a.sid"}) {
    dir.Write(name, "A");
    g_plantAt = g_regionFolder + "/" + name;
    beforeOpen(nullptr);
    {
      KvtWai wai;
      WaiRect rect{0, 0, 9, 9};
      ASSERT_NE(wai.LoadCodecRegion(HxU16FromUtf8(g_plantAt).c_str(), rect, 1), nullptr) << name;
      EXPECT_EQ(lastByte(), 'A') << name << ": the file as the road opened it";
    }
    std::filesystem::remove(g_plantAt);
    dir.Write(name, "A");
    beforeOpen(&PlantOutsideLink);
    {
      KvtWai wai;
      WaiRect rect{0, 0, 9, 9};
      ASSERT_NE(wai.LoadCodecRegion(HxU16FromUtf8(g_plantAt).c_str(), rect, 1), nullptr) << name;
      EXPECT_EQ(lastByte(), 'A') << name << ": the plug-in read what the planted link leads to";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(g_plantAt)) << name << ": the link was planted";
    std::filesystem::remove(g_plantAt);
  }
  beforeOpen(nullptr);
  ::dlclose(module);
  SetWideFileOpener(nullptr);
  EcwUnbind();
  MrSidUnbind();
  HxConfSetTarget(u"@None");
}
