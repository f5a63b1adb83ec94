// A degree layer taken onto a Lambert sheet brings its background image
// along through the rectifier the start-up installs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerBkImageKvt.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/WholeLayerOps.h"
#include "util/HxTestDir.h"

namespace {

// Builds a frame from two opposite corners. The corners run (x1,y1), (x1,y2), (x2,y2), (x2,y1), so
// DegreeFrame(130, 30, 140, 40) gives (130,30), (130,40), (140,40), (140,30). Fields not set below
// stay zero from the memset; without it they would hold stack garbage.
_COORDINFO DegreeFrame(double x1, double y1, double x2, double y2) {
  _COORDINFO c;
  std::memset(&c, 0, sizeof c);
  c.CoordType = 2;
  c.JGD = 1;
  c.DegQP[0] = _FPOINT(x1, y1, 0);
  c.DegQP[1] = _FPOINT(x1, y2, 0);
  c.DegQP[2] = _FPOINT(x2, y2, 0);
  c.DegQP[3] = _FPOINT(x2, y1, 0);
  c.Epsilon = 1e-9;
  c.EpsilonFixed = 1;
  return c;
}

// One line across the degree frame, the layer in that frame.
void LineAcross(KvtLayer& layer, const _COORDINFO& deg) {
  layer.SetCoordInfo(deg);
  LayerBuilder(layer).Arc({{130, 35}, {140, 35}});
  layer.UpdateAllBounds();
}

}  // namespace

TEST(LayerPaperLambertImage, TheInstalledRectifierBringsTheImageOntoTheSheet) {
  HxTestDir dir;
  // A 48 x 40 picture of one colour over the layer's degree frame.
  KvtImage picture;
  ASSERT_TRUE(KvtImage::Create(&picture, 48, 40, 24, 0, nullptr, 0));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(picture.SetPixel(x, y, 0x336699), 1);
  const _COORDINFO deg = DegreeFrame(130, 30, 140, 40);
  picture.SetData(deg);
  ASSERT_TRUE(picture.Save(dir.WPath("bk.tif")));
  KvtLayer layer;
  LineAcross(layer, deg);
  std::unique_ptr<LayerBkImageObject> object = KvtLayerGetServices().NewBkImage();
  ASSERT_TRUE(object);
  ASSERT_EQ(object->LoadFile(dir.WPath("bk.tif")), 1);
  // release() hands the object to the layer, so from here the test reaches the image through the
  // layer and not through the emptied pointer.
  layer.SetBkImage(object.release(), dir.WPath("bk.tif"), 0);
  const KvtImage* before = LayerBkImageDocument(layer.GetBkImageObject());
  ASSERT_NE(before, nullptr);
  ASSERT_FALSE(before->IsPaper());

  ASSERT_EQ(DegToPaperLambert(layer, 5000000, 1, 33, 38, _FPOINT(135, 35, 0), 6378137.0, 6356752.314140356, 0,
                              nullptr),
            1);
  EXPECT_TRUE(layer.IsPaper());
  // The document is fetched again instead of reusing `before`, since the conversion may have put
  // another image in its place.
  const KvtImage* after = LayerBkImageDocument(layer.GetBkImageObject());
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->IsPaper());
  EXPECT_EQ(after->GetWidth(), 48);
  EXPECT_EQ(KvtImage::GetHeight(after), 40);
  int centre = 0;
  // Pixel (24, 20) is the middle of the 48 x 40 picture, so blank margins left by the rectifying
  // cannot reach it. The mask on the next check drops the top byte and compares the colour alone.
  ASSERT_EQ(after->GetPixel(24, 20, &centre), 1);
  EXPECT_EQ(centre & 0xFFFFFF, 0x336699);
}

TEST(LayerPaperLambertImage, ABackgroundImageWithoutABitmapIsKeptAsItWas) {
  HxTestDir dir;
  const _COORDINFO deg = DegreeFrame(130, 30, 140, 40);
  KvtLayer layer;
  LineAcross(layer, deg);
  std::unique_ptr<LayerBkImageObject> object = KvtLayerGetServices().NewBkImage();
  ASSERT_TRUE(object);
  ASSERT_FALSE(object->HasPixels());
  KvtImage* doc = LayerBkImageDocument(object.get());
  ASSERT_NE(doc, nullptr);
  doc->SetData(deg);
  // The raw pointer is taken before release() empties `object`. It serves to prove identity later:
  // the layer must still hold this very object.
  const LayerBkImageObject* kept = object.get();
  // The named file does not exist: loading it gives no bitmap either.
  layer.SetBkImage(object.release(), dir.WPath("absent.tif"), 0);

  ASSERT_EQ(DegToPaperLambert(layer, 5000000, 1, 33, 38, _FPOINT(135, 35, 0), 6378137.0, 6356752.314140356, 0,
                              nullptr),
            1);
  EXPECT_TRUE(layer.IsPaper());
  // This has to stop the test on failure, because `kept` is dereferenced next and would dangle if
  // the layer had replaced the object.
  ASSERT_EQ(layer.GetBkImageObject(), kept);
  EXPECT_FALSE(kept->HasPixels());
  const KvtImage* after = LayerBkImageDocument(layer.GetBkImageObject());
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->IsPaper());
  const _COORDINFO frame = after->Info();
  EXPECT_EQ(static_cast<int>(frame.CoordType), 2);
  for (int k = 0; k < 4; ++k) {
    // The corners are compared for exact equality: the frame must be left untouched, not converted
    // and converted back with rounding.
    const _FPOINT got = frame.DegQP[k], want = deg.DegQP[k];
    EXPECT_EQ(got.x, want.x) << k;
    EXPECT_EQ(got.y, want.y) << k;
  }
  EXPECT_EQ(layer.GetBkImageInfo().ImagePath, dir.WPath("absent.tif"));
}
