// The image catalogue of a network-linked project: its whole images come
// from the project's file service on loopback through the engine's HTTP
// client, once per path, then from the catalogue's cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "net/NetTestKit.h"
#include "net/filesvc/NetConnectParams.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtPrjTestKit.h"
#include "project/io/NetRemoteFiles.h"
#include "util/HxFileTemp.h"
#include "util/HxWideText.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

using namespace prjtest;

namespace {

// Serves a small generated PNG from a loopback service and loads it through level 0 of a linked
// project's catalogue. PngBytes makes the content the service hands out, and AddEntry registers a
// path and returns the index that LoadImageEntry and GetImage take. The connect parameters are
// filled in before the catalogue is asked for the image. The request count after the first load is
// the baseline that the second load must not raise.
class PrjNetWai : public PinnedTest {};

// A 4 x 2 PNG of one colour.
ImageBytes PngBytes() {
  KvtImage image;
  EXPECT_TRUE(KvtImage::Create(&image, 4, 2, 24, 0, nullptr, 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image.SetPixel(x, y, static_cast<int>(RGB(10, 150, 220)));
  // Save takes a path, so the PNG passes through a temporary file, which is removed once its bytes
  // are in memory.
  const std::u16string path = HxMakeTempFile(u"net-wai-", u".png");
  EXPECT_TRUE(image.Save(path));
  const std::string file = HxUtf8FromU16(path);
  std::ifstream in(file, std::ios::binary);
  ImageBytes bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(file.c_str());
  return bytes;
}

int AddEntry(KvtWaiLayer& level, const char16_t* path) {
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(_FRECT(0, 0, 4, 2));
  BITMAPINFOHEADER header{};
  header.biSize = 40, header.biWidth = 4, header.biHeight = 2, header.biPlanes = 1, header.biBitCount = 24;
  // AddImage's result is one above the entry's index: a result of 1 stands for entry 0.
  return level.AddImage(path, frame.GetCoordInfo(), header, 0) - 1;
}

}  // namespace

TEST_F(PrjNetWai, CatalogueImagesComeFromTheServiceOnce) {
  nettest::SettingsScope settings;
  NetRemote remote;
  // The service is keyed by the entry's path with its slash percent-encoded, so maps/photo.png is
  // asked for as maps%2Fphoto.png.
  remote.Put("maps%2Fphoto.png", PngBytes());
  KvtMgr project(nullptr, 1);
  NetConnectParams& p = *project.GetNetConnectParams(1);
  p.m_strUrl = remote.Url();
  p.m_strOrgPath = u"maps/remote project.kvt";
  p.m_strUserName = u"hanako";
  p.m_strPasswd = u"s3cret";
  p.m_nConnectionFlags = 0x1003;
  ASSERT_TRUE(project.IsNetLinked());
  KvtWai* wai = project.GetWai();
  ASSERT_NE(wai, nullptr);
  KvtWaiLayer* level = wai->GetLayer(0);
  ASSERT_NE(level, nullptr);
  const int photo = AddEntry(*level, u"maps/photo.png");
  ASSERT_EQ(level->LoadImageEntry(photo), 1);
  const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(level->GetImage(photo)->Image);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 4);
  // A top-down DIB has a negative biHeight, so only the magnitude is compared.
  EXPECT_EQ(std::abs(dib->biHeight), 2);
  // The pixels start after the 40-byte header and a colour table of 4 bytes per used colour. The
  // image has one colour, so row order does not matter.
  const BYTE* px = reinterpret_cast<const BYTE*>(dib) + 40 + 4 * dib->biClrUsed;
  // DIB pixels lie in the order blue, green, red, so RGB(10, 150, 220) reads back as 220, 150, 10.
  EXPECT_EQ(px[0], 220);
  EXPECT_EQ(px[1], 150);
  EXPECT_EQ(px[2], 10);
  const size_t asked = remote.Requests().size();
  EXPECT_GE(asked, 1u);
  ASSERT_EQ(level->LoadImageEntry(photo), 1);
  EXPECT_EQ(remote.Requests().size(), asked);  // from the cache
  // A file the service does not have: nothing, and nothing cached.
  const int missing = AddEntry(*level, u"maps/none.png");
  EXPECT_EQ(level->LoadImageEntry(missing), 0);
  EXPECT_EQ(wai->Cache().Count(), 1u);
}
