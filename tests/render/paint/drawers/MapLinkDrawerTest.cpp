// Layer background images and the map-link image layer: the request of the
// view (sizes, keys, optional texts) as nginx on loopback logs it, the
// answer drawn over the view, failures drawing nothing; the layer's own
// image drawn at the code its level chooses, cropped and enlarged when
// magnified.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WebPaintFixture.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "layer/KvtLayerServices.h"
#include "render/paint/drawers/ImageEnlarge.h"
#include "render/paint/drawers/MapLinkDrawer.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {
constexpr COLORREF kAnswerColour = RGB(200, 30, 90);
constexpr COLORREF kLayerColour = RGB(20, 160, 60);
constexpr int kWidth = 160, kHeight = 120;

// A background image object over a DIB of the test's.
class TestBkImage : public LayerBkImageObject {
public:
  explicit TestBkImage(BITMAPINFOHEADER* dib) : m_dib(dib) {}
  ~TestBkImage() override { std::free(m_dib); }
  int LoadFile(const std::u16string&) override { return 0; }
  int HasPixels() const override { return m_dib ? 1 : 0; }
  void SetFrame(const _COORDINFO&) override {}
  void ClearModified() override {}
  const BITMAPINFOHEADER* GetDib() const override { return m_dib; }

private:
  BITMAPINFOHEADER* m_dib;
};

// A PNG file of w x h pixels of one colour, with `tail` bytes appended.
void WriteSolidPng(const std::string& path, int w, int h, COLORREF colour, size_t tail = 0) {
  BITMAPINFOHEADER* dib = webtest::MakeDib(w, h, 24, 0, [&](int, int, BYTE* p, RGBQUAD*) {
    p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
  });
  EXPECT_EQ(SavePngToFile(webtest::W(path).c_str(), dib, nullptr, 0, 0), 0);
  std::free(dib);
  if (tail) std::ofstream(path, std::ios::binary | std::ios::app) << std::string(tail, 'x');
}

std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

class MapLinkDrawing : public WebPaintFixture {
protected:
  void SetUp() override {
    root = settings.Dir().Path("www");
    std::filesystem::create_directories(root + "/ml");
    StartUp();
    RegisterMapLinkDrawers(painter.Drawers());
    HxConfWriteString(u"MapLink", u"Host", nginx->Url("ml").c_str());
    LayerBkImage record = layer->GetBkImageInfo();
    record.Disp = 1;
    layer->SetBkImageInfo(record);
  }
  void Keys(const char16_t* k1, const char16_t* k2) {
    layer->SetKey(u"@MappleK1", k1);
    layer->SetKey(u"@MappleK2", k2);
  }
  // Runs the map-link entry for one code with the layer-image switch on.
  void Run(int code) {
    BYTE group[4] = {0, 1, 0, 0};
    PaintDrawArgs args = painter.MakeDrawArgs();
    args.group = group;
    args.elementCode = code;
    args.other = 1;
    painter.Drawers().Entry(PaintOp::kMapLinkLayer)(args);
  }
  // The request line nginx logged last for the map-link path ("" when none).
  std::string LastRequest(int count) {
    const std::string log = nginx->LogWith("/ml/", count);
    const size_t at = log.rfind("/ml/");
    if (at == std::string::npos) return "";
    return log.substr(at + 4, log.find('\n', at) - at - 4);
  }
  int CountColour(COLORREF colour) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += picture->Pixel(x, y) == colour;
    return n;
  }
};
}  // namespace

TEST(MapLinkQuery, SizesAndTexts) {
  struct Size {
    int w, h, max, ew, eh;
  } sizes[] = {{1600, 1200, 1024, 1024, 768}, {800, 1200, 600, 400, 600}, {300, 200, 1024, 300, 200}};
  for (const Size& s : sizes) {
    int w = 0, h = 0;
    MapLinkImageSize(s.w, s.h, s.max, &w, &h);
    EXPECT_EQ(w, s.ew) << s.w << " x " << s.h;
    EXPECT_EQ(h, s.eh) << s.w << " x " << s.h;
  }
  MapLinkQuery q;
  q.k1 = u"key1", q.k2 = u"a&b", q.centreLon = 140, q.centreLat = 36, q.deviceWidth = 1600, q.deviceHeight = 1200;
  q.widthMeters = 12345.6, q.jgd = 1, q.rotation = 5e-5;
  EXPECT_EQ(HxUtf8FromU16(MapLinkQueryText(q)),
            "MK1=key1&K2=a%26b&D=PC&X=504000.00000000&Y=129600.00000000&W=1024&H=768&SCL=12346&CS=1&ROT=0.000");
  q.tab = u"t 1", q.cmp = u"c", q.rotation = 0.5, q.jgd = 0;
  const std::string text = HxUtf8FromU16(MapLinkQueryText(q));
  EXPECT_NE(text.find("&CS=0&ROT=-28.648&TAB=t%201&CMP=c"), std::string::npos) << text;
}

TEST(ImageEnlarge, FactorsCropsAndCorners) {
  struct Case {
    double r;
    int f;
  } cases[] = {{10.5, 10}, {1000, 256}, {2, 0}, {2.01, 2}, {0.3, 0}};
  for (const Case& c : cases) EXPECT_EQ(ImageEnlargeFactor(c.r), c.f) << c.r;
  const RECT crop = ImageCropRect(_FRECT(-3, 1.2, 2.5, 9), 4, 4);
  EXPECT_EQ(crop.left, 0);
  EXPECT_EQ(crop.top, 1);
  EXPECT_EQ(crop.right, 3);
  EXPECT_EQ(crop.bottom, 3);
  // A 2 x 2 crop of a 4 x 4 image of distinct pixels enlarged three times.
  BITMAPINFOHEADER* dib = webtest::MakeDib(4, 4, 24, 0, [](int x, int y, BYTE* p, RGBQUAD*) {
    p[0] = static_cast<BYTE>(x), p[1] = static_cast<BYTE>(y), p[2] = 9;
  });
  OwnedDib big = CropEnlargeDib(dib, RECT{1, 2, 2, 3}, 3);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->biWidth, 6);
  EXPECT_EQ(big->biHeight, 6);
  const BYTE* bits = reinterpret_cast<const BYTE*>(big.get()) + 40;
  const uint32_t row = DibRowBytes(6 * 24);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const BYTE* p = bits + row * (5 - y) + 3 * x;
      EXPECT_EQ(p[0], 1 + x / 3) << x << "," << y;
      EXPECT_EQ(p[1], 2 + y / 3) << x << "," << y;
    }
  EXPECT_FALSE(CropEnlargeDib(dib, RECT{3, 0, 4, 1}, 2));  // outside the image
  std::free(dib);
  const _FPOINT quad[4] = {_FPOINT(0, 0), _FPOINT(0, 40), _FPOINT(40, 40), _FPOINT(40, 0)};
  _FPOINT out[4];
  CropCorners(quad, 4, 4, RECT{1, 2, 2, 3}, nullptr, out);
  EXPECT_DOUBLE_EQ(out[0].x, 10);  // lower left: column 1, below row 3
  EXPECT_DOUBLE_EQ(out[0].y, 0);
  EXPECT_DOUBLE_EQ(out[1].y, 20);  // upper left: above row 2
  EXPECT_DOUBLE_EQ(out[2].x, 30);
}

TEST_F(MapLinkDrawing, TheRequestOfTheViewAndItsAnswer) {
  Attach(HxRotRect(140, 36, 0.4, 0.3), 160, 120, 25000);
  layer->SetKeyInt(u"@MappleMAXSIZE", 100);
  Keys(u"k-one", u"a&b");
  Run(511);
  const std::string first = LastRequest(1);
  ASSERT_FALSE(first.empty()) << nginx->Log();
  EXPECT_EQ(first.rfind("404 ", 0), std::string::npos);
  EXPECT_NE(first.find("MK1=k-one&K2=a%26b&D=PC&X=504000.00000000&Y=129600.00000000&W=100&H=75&SCL="),
            std::string::npos)
      << first;
  EXPECT_EQ(first.find("TAB="), std::string::npos);
  EXPECT_EQ(first.find("CMP="), std::string::npos);
  EXPECT_EQ(CountColour(kAnswerColour), 0);  // 404: nothing drawn
  // The service's answer for exactly that request, then the view drawn over.
  WriteSolidPng(root + "/ml/" + PercentDecoded(first), 100, 75, kAnswerColour);
  Run(511);
  EXPECT_GT(CountColour(kAnswerColour), 160 * 120 * 9 / 10);
  // Level 0 draws at 511 only.
  picture = std::make_unique<PaintPicture>(160, 120);
  Attach(HxRotRect(140, 36, 0.4, 0.3), 160, 120, 25000);
  Run(512);
  EXPECT_EQ(CountColour(kAnswerColour), 0);
  // TAB and CMP go along when set.
  layer->SetKey(u"@MappleTAB", u"tab");
  Run(511);
  EXPECT_NE(LastRequest(3).find("&TAB=tab"), std::string::npos);
}

TEST_F(MapLinkDrawing, FailuresDrawNothing) {
  Attach(HxRotRect(140, 36, 0.4, 0.3), 160, 120, 25000);
  Keys(u"k", u"k2");
  Run(511);
  const std::string request = LastRequest(1);
  ASSERT_FALSE(request.empty());
  // An answer that is no PNG, then one above the body cap.
  std::ofstream(root + "/ml/" + PercentDecoded(request), std::ios::binary) << "not a picture";
  Run(511);
  EXPECT_EQ(CountColour(kAnswerColour), 0);
  WriteSolidPng(root + "/ml/" + PercentDecoded(request), 160, 120, kAnswerColour, 4096);
  HxConfWriteInt(u"CJBK", u"MaxTileKB", 1);
  Run(511);
  EXPECT_EQ(CountColour(kAnswerColour), 0);
  HxConfWriteInt(u"CJBK", u"MaxTileKB", 16384);
  // No host: nothing asked, nothing drawn.
  HxConfWriteString(u"MapLink", u"Host", u"");
  Run(511);
  EXPECT_EQ(CountColour(kAnswerColour), 0);
  // A service that never answers: the read time-out ends the wait.
  webtest::SilentPort silent;
  HxConfWriteInt(u"Inet", u"ReadTimeout", 300);
  HxConfWriteString(u"MapLink", u"Host", webtest::W("http://127.0.0.1:" + std::to_string(silent.Port()) + "/ml").c_str());
  Run(511);
  EXPECT_EQ(CountColour(kAnswerColour), 0);
}

TEST_F(MapLinkDrawing, TheLayersOwnImageAtTheCodeOfItsLevel) {
  // A 4 x 4 image over the layer's whole frame, the view a quarter of it: magnified and cropped.
  layer->SetBkImage(new TestBkImage(webtest::MakeDib(4, 4, 24, 0,
                                                     [](int, int, BYTE* p, RGBQUAD*) {
                                                       p[0] = GetBValue(kLayerColour), p[1] = GetGValue(kLayerColour),
                                                       p[2] = GetRValue(kLayerColour);
                                                     })),
                    u"", 0);
  Keys(u"k1", u"");  // only one key: the layer's own image
  LayerBkImage record = layer->GetBkImageInfo();
  record.Level = 1;
  layer->SetBkImageInfo(record);
  Attach(HxRotRect(140, 36, 1.0, 0.75), 160, 120, 25000);
  Run(511);
  EXPECT_EQ(CountColour(kLayerColour), 0);
  Run(512);
  EXPECT_EQ(CountColour(kLayerColour), 160 * 120);
  EXPECT_EQ(nginx->Log().find("/ml/"), std::string::npos);
  // The display switch off: nothing.
  record.Disp = 0;
  layer->SetBkImageInfo(record);
  picture = std::make_unique<PaintPicture>(160, 120);
  Attach(HxRotRect(140, 36, 1.0, 0.75), 160, 120, 25000);
  Run(512);
  EXPECT_EQ(CountColour(kLayerColour), 0);
}
