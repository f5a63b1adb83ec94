// A layer display put of "KvtSv1.AutoEx" is drawn on a project whose display
// mode holds the layer (the world sample): each code of the page reference
// changes the next picture, its value reads back, and a put to the record the
// layer is not drawn with changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"

using namespace autotest;
using namespace extest;

namespace {

constexpr int kPolygons = 3;
constexpr int kArcs = 1;

// The picture of the view, decoded.
DecodedPicture Picture(ExObject& page) {
  HandleSink sink;
  DecodedPicture png;
  EXPECT_GT(page.Int(u"WriteImage", {sink.Arg()}), 0);
  EXPECT_TRUE(DecodePng(sink.bytes, png));
  return png;
}

// Pixels whose colour differs.
int DifferentPixels(const DecodedPicture& a, const DecodedPicture& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.Pixel(x, y) != b.Pixel(x, y);
  return n;
}

class LayerDispPut : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A copy of its own: the puts change the cached project every page shares.
    const std::string world = dir + "/world.kvt";
    std::filesystem::copy_file(WorldSample(), world, std::filesystem::copy_options::overwrite_existing);
    ASSERT_GT(page.Int(u"LoadKvtMgrEx", {Text(U16(world).c_str()), Text(u""), Int(0)}), 0);
    page.Put(u"width", Int(480));
    page.Put(u"height", Int(320));
    page.Put(u"viewCx", Num(15));
    page.Put(u"viewCy", Num(50));
    page.Put(u"viewDx", Num(60));
    page.Put(u"viewDy", Num(40));
  }
  std::vector<VARIANT> At(int kind, int bk, int code) { return {Text(u"World"), Int(kind), Int(bk), Int(code)}; }
  LogCapture log;
  std::string dir;
  ExObject page{u"KvtSv1.AutoEx"};
};

}  // namespace

TEST_F(LayerDispPut, EveryCodeIsDrawn) {
  struct Case {
    const char* what;
    int kind, code;
    int (*next)(int);  // the value put, from the value read
  };
  const Case cases[] = {
      {"polygon fill switch", kPolygons, 0, [](int v) { return v ? 0 : 1; }},
      {"polygon area label switch", kPolygons, 10, [](int v) { return v ? 0 : 1; }},
      {"label font height", kPolygons, 40, [](int v) { return v ? v * 2 : -24; }},
      {"label colour", kPolygons, 42, [](int v) { return v == 0x0000FF ? 0x00FF00 : 0x0000FF; }},
      {"label italic", kPolygons, 43, [](int v) { return v ? 0 : 1; }},
      {"label weight", kPolygons, 46, [](int v) { return v >= 700 ? 400 : 900; }},
      {"arc line switch", kArcs, 0, [](int v) { return v ? 0 : 1; }},
  };
  const DecodedPicture before = Picture(page);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int old = page.Int(u"layerDispModeLong", At(c.kind, 0, c.code));
    const int value = c.next(old);
    page.Put(u"layerDispModeLong", Int(value), At(c.kind, 0, c.code));
    EXPECT_EQ(page.Int(u"layerDispModeLong", At(c.kind, 0, c.code)), value);
    EXPECT_GT(DifferentPixels(Picture(page), before), 0);
    page.Put(u"layerDispModeLong", Int(old), At(c.kind, 0, c.code));
  }
  // The label face.
  const std::u16string face = page.Text(u"layerDispModeStr", At(kPolygons, 0, 0));
  const std::u16string other = face == u"IPAMincho" ? u"DejaVu Sans Mono" : u"IPAMincho";
  page.Put(u"layerDispModeStr", Text(other.c_str()), At(kPolygons, 0, 0));
  EXPECT_EQ(page.Text(u"layerDispModeStr", At(kPolygons, 0, 0)), other);
  EXPECT_GT(DifferentPixels(Picture(page), before), 0);
  page.Put(u"layerDispModeStr", Text(face.c_str()), At(kPolygons, 0, 0));
}

TEST_F(LayerDispPut, TheRecordNotDrawnWithChangesNothing) {
  // The only layer is the base layer: it is drawn with its foreground
  // records, so puts to its background ones read back and draw nothing new.
  const DecodedPicture before = Picture(page);
  page.Put(u"layerDispModeLong", Int(96), At(kPolygons, 1, 40));
  page.Put(u"layerDispModeLong", Int(0x0000FF), At(kPolygons, 1, 42));
  page.Put(u"layerDispModeStr", Text(u"IPAMincho"), At(kPolygons, 1, 0));
  EXPECT_EQ(page.Int(u"layerDispModeLong", At(kPolygons, 1, 40)), 96);
  EXPECT_EQ(DifferentPixels(Picture(page), before), 0);
}
