// The image's own rectification: function warps, the triangle warp, the
// rectification by mode, the similarity resampling and the degree-sheet
// tilings with their per-call context.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "image/KvtImageRectify.h"

#include "SheetTestKit.h"

using namespace sheettest;

namespace {

// Truncation drops the fraction, so 3.9 and 3.0 both give source pixel 3. It returns 1 for every
// position, also for those outside the source, so it is left to the warp to fill them.
int RectifyIdentity(SheetRectifyContext*, double x, double y, int* sx, int* sy) {
  *sx = static_cast<int>(x);
  *sy = static_cast<int>(y);
  return 1;
}

int RectifyCentredIdentity(SheetRectifyContext*, double x, double y, int* sx, int* sy) {
  *sx = HxRound(x - 0.5);
  *sy = HxRound(y - 0.5);
  return 1;
}

}  // namespace

TEST(KvtImageRectify, FunctionWarpsCopyThroughTheIdentity) {
  ImagePtr img = PatternImage(17, 9, 24);
  SheetRectifyContext context;
  ImagePtr a(img->WarpByFunction(&context, 17, 9, 0, RectifyIdentity, nullptr, nullptr, nullptr));
  ImagePtr b(img->WarpByFunctionCentred(&context, 17, 9, 0, RectifyCentredIdentity, nullptr, nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SamePixels(a.get(), img.get()), 1.0);
  EXPECT_EQ(SamePixels(b.get(), img.get()), 1.0);
  int err = 0;
  // The same call with 1 in place of 0 as the fourth argument must return no image and put 87 into
  // the error slot.
  EXPECT_EQ(img->WarpByFunction(&context, 17, 9, 1, RectifyIdentity, nullptr, &err, nullptr), nullptr);
  EXPECT_EQ(err, 87);
  // Margins continue the map around the inner area.
  const int margins[4] = {2, 1, 0, 0};
  // Two columns on the left and one row on top make 17 + 2 = 19 columns. Output pixel (5, 4) then
  // shows source (3, 3), while (0, 0) asks for (-2, -1), which lies outside the source and stays
  // white.
  ImagePtr m(img->WarpByFunction(&context, 17, 9, 0, RectifyIdentity, margins, nullptr, nullptr));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetWidth(), 19);
  EXPECT_EQ(Pixel(m.get(), 5, 4), Pixel(img.get(), 3, 3));
  EXPECT_EQ(Pixel(m.get(), 0, 0), 0xFFFFFFu);
}

TEST(KvtImageRectify, TrianglesFromCornerPoints) {
  ImagePtr img = PatternImage(40, 30, 24);
  const _FRECT box(500, 600, 580, 660);
  SetControlPoints(img.get(), CornerPoints(40, 30, box));
  const _COORDINFO frame = PlaneFrame(box);
  SheetRectifyContext context;
  // The box is 80 x 60 map units and the output has as many pixels, so each source pixel covers
  // two by two. That is why the loop below expects source (x / 2, y / 2), for example (41, 33)
  // from (20, 16).
  ImagePtr r(img->WarpByTriangles(&context, 80, 60, &frame, 0x10, nullptr, nullptr, nullptr));
  ASSERT_NE(r, nullptr);
  // Four corner points split the rectangle into two triangles, which the call leaves in the
  // caller's context.
  EXPECT_EQ(context.triangles.size(), 2u);
  for (auto [x, y] : {std::pair{3, 3}, std::pair{70, 10}, std::pair{41, 33}, std::pair{10, 55}})
    EXPECT_EQ(Pixel(r.get(), x, y), Pixel(img.get(), x / 2, y / 2)) << x << "," << y;
  // A frame twice as wide leaves the right half outside every triangle.
  const _COORDINFO wide = PlaneFrame(_FRECT(500, 600, 660, 660));
  // Here one pixel is two map units wide. Column 60 lies near x = 500 + 120 = 620, past the box's
  // right edge at 580, so it must be white.
  ImagePtr w(img->WarpByTriangles(&context, 80, 30, &wide, 0x10, nullptr, nullptr, nullptr));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Pixel(w.get(), 60, 15), 0xFFFFFFu);
  std::vector<Cp> three = CornerPoints(40, 30, box);
  three.pop_back();
  SetControlPoints(img.get(), three, false);
  // With one corner missing the warp returns no image.
  EXPECT_EQ(img->WarpByTriangles(&context, 80, 60, &frame, 0x10, nullptr, nullptr, nullptr), nullptr);
}

TEST(KvtImageRectify, ByModeMethods) {
  ImagePtr img = PatternImage(40, 30, 24);
  const _FRECT box(500, 600, 540, 630);
  SetControlPoints(img.get(), CornerPoints(40, 30, box));
  const _COORDINFO frame = PlaneFrame(box);
  SheetRectifyContext context;
  // Box, frame and image all measure 40 x 30, so each method has to come out as the identity. The
  // flag 0x10 goes along with method 4 only, since the comparison is 0 for the others.
  for (int method : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    ImagePtr r(img->RectifyByMode(&context, frame, 40, 30, method, 0x10 * (method == 4), nullptr, nullptr, nullptr));
    ASSERT_NE(r, nullptr) << method;
    // Placed at the frame's own origin (not at x2, y2 alone).
    EXPECT_EQ(Pixel(r.get(), 25, 12), Pixel(img.get(), 25, 12)) << method;
  }
  EXPECT_EQ(img->RectifyByMode(&context, frame, 40, 30, 9, 0, nullptr, nullptr, nullptr), nullptr);
  std::vector<Cp> three = CornerPoints(40, 30, box);
  three.pop_back();
  SetControlPoints(img.get(), three, false);
  EXPECT_EQ(img->RectifyByMode(&context, frame, 40, 30, 6, 0, nullptr, nullptr, nullptr), nullptr);
}

TEST(KvtImageRectify, SimilarityFromOwnPoints) {
  ImagePtr img = PatternImage(40, 30, 24);
  // The frame has to be set for this test because the map positions below are read against it.
  // Pixel (5, 5) is map (5, 30 - 5) = (5, 25).
  img->SetData(PlaneFrame(_FRECT(0, 0, 40, 30)));
  // Map positions that are the points' own pixel positions in the present frame.
  SetControlPoints(img.get(), {{{5, 5}, {5, 25}}, {{30, 20}, {30, 10}}});
  ImagePtr r(img->ResampleByOwnPoints(80, 60, PlaneFrame(_FRECT(0, 0, 40, 30)), nullptr));
  ASSERT_NE(r, nullptr);
  // The output is twice the source size. Column 51 takes source column 25, rounding down, but row
  // 23 takes row 11 + 1 = 12, as an odd row falls to the later source row.
  EXPECT_EQ(Pixel(r.get(), 51, 23), Pixel(img.get(), 51 / 2, 23 / 2 + (23 % 2)));
  SetControlPoints(img.get(), {{{5, 5}, {5, 25}}});
  // A single point fixes neither scale nor turn, so no similarity can be fitted.
  EXPECT_EQ(img->ResampleByOwnPoints(80, 60, PlaneFrame(_FRECT(0, 0, 40, 30)), nullptr), nullptr);
}

TEST(KvtImageRectify, DegreeSheetGridsPerContext) {
  const _FRECT deg(139.0, 35.0, 140.0, 35.0 + 2.0 / 3.0);
  ImagePtr img = PatternImage(200, 150, 8);
  SetControlPoints(img.get(), CornerPoints(200, 150, deg));
  const _COORDINFO frame = DegreeFrame(deg);
  auto run = [&](SheetRectifyContext& context) {
    // Method 1 is combined with 0x4000. The requested 403 x 302 is not the size that comes back:
    // the checks below expect 400 x 300 or 600 x 450, depending on the context's grid.
    return ImagePtr(img->RectifyByMode(&context, frame, 403, 302, 1 | 0x4000, 0, nullptr, nullptr, nullptr));
  };
  SheetRectifyContext fresh, reset, wide;
  ResetSheetNeighbourGrid(reset);
  uint8_t grid[36] = {};
  for (int i = 0; i < 36; ++i) grid[i] = 1;
  SetSheetNeighbourGrid(wide, grid);
  // Image, frame and mode are the same for the three runs, so any difference between the results
  // comes from the context.
  ImagePtr none = run(fresh), inner = run(reset), all = run(wide);
  ASSERT_NE(none, nullptr);
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(all, nullptr);
  // A fresh context draws no tile.
  EXPECT_EQ(none->GetWidth(), 400);
  EXPECT_EQ(KvtImage::GetHeight(none.get()), 300);
  EXPECT_EQ(Pixel(none.get(), 210, 150), 255u);
  EXPECT_EQ(inner->GetWidth(), 400);
  // The 200 pixel source fills 400 columns, so (210, 150) shows source pixel (105, 75).
  EXPECT_EQ(Pixel(inner.get(), 210, 150), Pixel(img.get(), 105, 75));
  EXPECT_EQ(all->GetWidth(), 600);
  EXPECT_EQ(KvtImage::GetHeight(all.get()), 450);
  // Two contexts on two threads give the one-thread results.
  std::vector<ImagePtr> got(8);
  std::vector<std::thread> threads;
  // Image, frame and grid are shared and only read here. Each thread has its own context and
  // writes only its own slot of a vector sized beforehand, so no lock is needed.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      SheetRectifyContext context;
      if (i % 2) SetSheetNeighbourGrid(context, grid); else ResetSheetNeighbourGrid(context);
      got[static_cast<size_t>(i)] = run(context);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SamePixels(got[static_cast<size_t>(i)].get(), i % 2 ? all.get() : inner.get()), 1.0);
}

TEST(KvtImageRectify, LayerFitsTakeTheirPoints) {
  ImagePtr img = PatternImage(40, 30, 24);
  const _FRECT box(500, 600, 540, 630);
  const _COORDINFO frame = PlaneFrame(box);
  // The fourth point should lie at (510, 610) but says (531, 612), and the fifth should lie at
  // (530, 620) but says (508, 619).
  img->SetData(frame);
  // Pixel (x, y) lies at (500 + x, 630 - y): three points say so, two more do not.
  const std::vector<Cp> five = {{{5, 5}, {505, 625}},
                                {{35, 5}, {535, 625}},
                                {{20, 25}, {520, 605}},
                                {{10, 20}, {531, 612}},
                                {{30, 10}, {508, 619}}};
  SheetRectifyContext context;
  SetControlPoints(img.get(), five, false);
  auto rectify = [&](const std::vector<Cp>& cps, int method) {
    // The points belong to the image and not to the call, so each run replaces those left by the
    // run before.
    SetControlPoints(img.get(), cps, false);
    return ImagePtr(img->RectifyByMode(&context, frame, 40, 30, method, 0, nullptr, nullptr, nullptr));
  };
  const std::vector<Cp> three(five.begin(), five.begin() + 3);
  // Method 2 fits the affine map from the first three points only; method 5 over all five.
  ImagePtr first3 = rectify(five, 2), only3 = rectify(three, 2), all = rectify(five, 5), all3 = rectify(three, 5);
  ASSERT_TRUE(first3 && only3 && all && all3);
  EXPECT_EQ(SamePixels(first3.get(), only3.get()), 1.0);
  // Three points determine an affine map exactly, so the fit over all points has nothing to
  // average and equals method 2.
  EXPECT_EQ(SamePixels(all3.get(), only3.get()), 1.0);
  EXPECT_LT(SamePixels(all.get(), only3.get()), 0.5);
  // The last call above left three points on the image, so the five are put back for the count
  // checked below.
  SetControlPoints(img.get(), five, false);
  // The fits add a memo to their result, beginning with a line break. The source image must keep
  // its empty memo.
  for (const KvtImage* r : {first3.get(), all.get()}) {
    const std::u16string memo = r->GetKeyString(u"Memo", u"");
    EXPECT_GT(memo.size(), 2u);
    EXPECT_EQ(memo.substr(0, 2), u"\r\n");
  }
  EXPECT_EQ(img->GetKeyString(u"Memo", u""), u"");
  EXPECT_EQ(img->CountUsedControlPoints(), 5);
  // Two points: method 2 fits a similarity (as method 3 does); method 5 wants three.
  const std::vector<Cp> two = {five[0], {{35, 25}, {535, 605}}};
  ImagePtr similar = rectify(two, 2), similar3 = rectify(two, 3);
  ASSERT_TRUE(similar && similar3);
  EXPECT_EQ(SamePixels(similar.get(), similar3.get()), 1.0);
  // The two points also obey (500 + x, 630 - y), so the similarity equals the affine map from the
  // three good points.
  EXPECT_EQ(SamePixels(similar.get(), only3.get()), 1.0);
  EXPECT_EQ(img->RectifyByMode(&context, frame, 40, 30, 5, 0, nullptr, nullptr, nullptr), nullptr);
}
