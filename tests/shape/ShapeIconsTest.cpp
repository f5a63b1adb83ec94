// Icons of drawing-layer points: the decoders in their order, the folders a
// path may be read from, and downloads from nginx on a loopback port, each
// reference loaded once per layer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/NetServers.h"
#include "platform/gdi/GdiTypes.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "shape/ShapeIcons.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::u16string> g_loads;
void RecordLoad(std::u16string_view ref) { g_loads.emplace_back(ref); }

fs::path Data() { return fs::path(std::getenv("KVT_TEST_DATA")) / "shape" / "icons"; }

std::u16string U(const fs::path& p) { return HxU16FromUtf8(p.string()); }

int WidthOf(const StyleBlock& b) {
  if (b.Size() < sizeof(BITMAPINFOHEADER)) return -1;
  BITMAPINFOHEADER h;
  std::memcpy(&h, b.Data(), sizeof h);
  return h.biWidth;
}

// A PNG signature and IHDR chunk claiming 30000 x 30000 pixels.
std::string HugePngHeader() {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  const unsigned char size[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
  s.append(reinterpret_cast<const char*>(size), 8);
  s.append("\x08\x02\0\0\0\0\0\0\0", 9);
  return s;
}

class ShapeIcons : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    const char* tmp = std::getenv("KVT_TEST_TMP");
    m_dir = fs::path(tmp ? tmp : "/tmp") / ("shape_icons_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "project" / "icons");
    fs::create_directories(m_dir / "outside");
    for (const char* name : {"icon.bmp", "icon.png", "icon.jpg", "icon.gif"})
      fs::copy_file(Data() / name, m_dir / "project" / "icons" / name);
    // A PNG named as a BMP and a JPEG named as a PNG: the bytes decide.
    fs::copy_file(Data() / "icon.png", m_dir / "project" / "icons" / "png.bmp");
    fs::copy_file(Data() / "icon.jpg", m_dir / "project" / "icons" / "jpeg.png");
    nettest::WriteText(m_dir / "project" / "icons" / "huge.png", HugePngHeader());
    fs::copy_file(Data() / "icon.png", m_dir / "outside" / "icon.png");
    g_loads.clear();
    ShapeIconSetLoadHook(&RecordLoad);
  }
  void TearDown() override {
    ShapeIconSetLoadHook(nullptr);
    fs::remove_all(m_dir);
  }
  std::u16string Project() const { return U(m_dir / "project"); }
  fs::path m_dir;
};

TEST_F(ShapeIcons, DecodersInOrderAndRefusedImages) {
  CJShape layer;
  layer.SetIconFolders({Project()});
  struct Case {
    const char16_t* ref;
    int width;  // -1: no image
  } cases[] = {
      {u"icons/icon.bmp", 8}, {u"icons/icon.png", 8}, {u"icons/icon.jpg", 8}, {u"icons/png.bmp", 8},
      {u"icons/jpeg.png", 8}, {u"icons/icon.gif", -1}, {u"icons/huge.png", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(WidthOf(layer.GetIconImage(c.ref)), c.width) << HxUtf8FromU16(c.ref);
  const std::string huge = HugePngHeader();
  EXPECT_FALSE(DecodeShapeIcon(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()));
  EXPECT_FALSE(DecodeShapeIcon(nullptr, 0));
  // A JPEG whose second frame header claims 8 x 8198 pixels (found by fuzzing).
  const std::string frames = nettest::ReadText(Data() / "two-frames.jpg");
  EXPECT_FALSE(DecodeShapeIcon(reinterpret_cast<const uint8_t*>(frames.data()), frames.size()));
}

TEST_F(ShapeIcons, PathsOnlyInsideTheFoldersAndEachLoadedOnce) {
  DKShape layer;
  layer.SetIconFolders({Project()});
  const std::u16string missing = Project() + u"/icons/none.png";
  EXPECT_FALSE(layer.GetIconImage(missing));
  EXPECT_FALSE(layer.GetIconImage(missing));
  EXPECT_EQ(g_loads, std::vector<std::u16string>{missing});  // opened once, null kept
  const std::u16string icon = Project() + u"/icons/icon.png";
  const StyleBlock a = layer.GetIconImage(icon), b = layer.GetIconImage(icon);
  EXPECT_EQ(WidthOf(a), 8);
  EXPECT_TRUE(a.Is(b));
  EXPECT_EQ(g_loads.size(), 2u);
  g_loads.clear();
  for (const std::u16string& refused :
       {U(m_dir / "outside" / "icon.png"), std::u16string(u"../outside/icon.png"), std::u16string(u"/etc/hostname"),
        std::u16string(u"icons/../../outside/icon.png"), std::u16string(u"ftp://127.0.0.1/icon.png"),
        std::u16string(u"file:///etc/hostname"), std::u16string(u"gopher://127.0.0.1/x")})
    EXPECT_FALSE(layer.GetIconImage(refused)) << HxUtf8FromU16(refused);
  EXPECT_TRUE(g_loads.empty());  // nothing opened, nothing requested
  // A pipe inside the folder is not opened (it would block the paint), nor a file over the cap.
  const fs::path pipe = m_dir / "project" / "icons" / "pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(layer.GetIconImage(U(pipe)));
  const fs::path big = m_dir / "project" / "icons" / "big.bmp";
  fs::copy_file(Data() / "icon.bmp", big);
  fs::resize_file(big, kShapeIconMaxBytes + 1);
  EXPECT_FALSE(layer.GetIconImage(U(big)));
  g_loads.clear();
  // A layer without folders reads no relative path.
  CJShape bare;
  EXPECT_FALSE(bare.GetIconImage(u"icons/icon.png"));
  EXPECT_TRUE(g_loads.empty());
}

TEST_F(ShapeIcons, DkNumbersTakeThePointPatternOfTheRenderKey) {
  RenderParams rp;
  _PNTPAT pat;
  pat.Range0 = pat.Range1 = 7;
  const std::string bmp = nettest::ReadText(Data() / "icon.bmp");
  const StyleBlock dib = DecodeShapeIcon(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
  ASSERT_TRUE(dib);
  pat.Image = dib;
  pat.ImageSize = static_cast<int32_t>(dib.Size());
  rp.AddPntPats(&pat, 1, 0);
  DKShape layer;
  layer.SetRenderParams(&rp);
  EXPECT_TRUE(layer.GetIconImage(u" 7").Is(dib));
  EXPECT_FALSE(layer.GetIconImage(u"8"));  // no entry: read as a path, outside every folder
  EXPECT_TRUE(g_loads.empty());
}

TEST_F(ShapeIcons, DownloadsOncePerLayerAndUrl) {
  ASSERT_EQ(access("/usr/sbin/nginx", X_OK), 0) << "nginx is missing: run scripts/install-deps.sh";
  fs::create_directories(m_dir / "www");
  fs::copy_file(Data() / "icon.png", m_dir / "www" / "icon.png");
  auto nginx = std::make_unique<nettest::Nginx>(m_dir / "nginx", m_dir / "www", nullptr, 0);
  ASSERT_TRUE(nginx->Up()) << nettest::ReadText(m_dir / "nginx" / "nginx.out");
  const std::string base = "http://127.0.0.1:" + std::to_string(nginx->StaticPort());
  const std::u16string url = HxU16FromUtf8(base + "/icon.png");
  const std::u16string gone = HxU16FromUtf8(base + "/gone.png");
  CJShape first, second;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(WidthOf(first.GetIconImage(url)), 8);
    EXPECT_FALSE(first.GetIconImage(gone));  // 404: null, kept
    EXPECT_EQ(WidthOf(second.GetIconImage(url)), 8);
  }
  nginx.reset();  // stops the server, so its log is complete
  const std::string log = nettest::ReadText(m_dir / "nginx" / "logs" / "access.log");
  EXPECT_EQ(nettest::CountOf(log, "GET /icon.png"), 2) << log;  // one per layer
  EXPECT_EQ(nettest::CountOf(log, "GET /gone.png"), 1) << log;
}

}  // namespace
