/*
 * Fits Helmert, affine and bilinear transformations to pairs of source and target points and
 * checks how they change a small layer. Each call rewrites the layer in place, so a test builds a
 * fresh sample for each fit and compares the moved vertices and points with values computed
 * separately. A return of 1 means the layer was moved and took the target frame; 0 means a
 * refusal, after which coordinates, times and frame must be as before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/FitParam.h"
#include "layer/LayerBuilder.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/WholeLayerOps.h"

namespace {

// Holds one live arc, one live point and one deleted point in a 100 by 100 frame. The three
// vertices carry different z values, so a lost or swapped z shows up. V takes a vertex index from
// 0; both V and P read the layer anew, so they give the position after a transformation.
struct TransformSample {
  KvtLayer layer;
  int arc = 0, pnt = 0, gone = 0;
  TransformSample() {
    layer.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
    LayerBuilder b(layer);
    arc = b.Arc({{10, 10, 5}, {20, 40, 6}, {60, 30, 7}});
    pnt = b.Pnt(50, 50);
    gone = b.Pnt(70, 70);
    b.Delete(KIND_PNT, gone);
    layer.UpdateAllBounds();
  }
  _FPOINT V(int k) const { return layer.GetArc(arc, 0)->AP[k]; }
  _FPOINT P() const { return layer.GetPnt(pnt, 0)->GetP(); }
};

// Target = 2 * rotate(30 deg) * source + (100, 200).
_FPOINT SimilarOf(const _FPOINT& p) {
  // The scale 2 is folded into c and s, giving c = 1.732 and s = 1. The vertex (20, 40) goes to
  // (34.64 - 40 + 100, 20 + 69.28 + 200) = (94.64, 289.28).
  const double a = std::numbers::pi / 6, c = 2 * std::cos(a), s = 2 * std::sin(a);
  return _FPOINT(c * p.x - s * p.y + 100, s * p.x + c * p.y + 200, 0);
}

// Gives every pair the weight 1. Since f is a plain function pointer, a lambda passed here must
// not capture anything.
std::vector<ControlPair> PairsBy(std::initializer_list<_FPOINT> src, _FPOINT (*f)(const _FPOINT&)) {
  std::vector<ControlPair> out;
  for (const _FPOINT& p : src) out.push_back({p, f(p), 1.0});
  return out;
}

}  // namespace

TEST(LayerTransform, HelmertAndAffineRecoverASimilarity) {
  for (int affine = 0; affine <= 1; ++affine) {
    TransformSample s;
    // The four targets follow the similarity exactly, so even an overdetermined fit leaves no
    // residual and 1e-9 is a fair tolerance for both methods.
    const auto pairs = PairsBy({{0, 0}, {100, 0}, {0, 100}, {100, 100}}, SimilarOf);
    FitParam fit;
    const _COORDINFO target = OpsPlaneFrame(0, 0, 500, 500);
    const int r = affine ? TransformAffine(s.layer, pairs, target, 0, &fit, nullptr)
                         : TransformHelmert(s.layer, pairs, target, 0, &fit, nullptr);
    ASSERT_EQ(r, 1);
    const _FPOINT want = SimilarOf({20, 40});
    EXPECT_NEAR(s.V(1).x, want.x, 1e-9);
    EXPECT_NEAR(s.V(1).y, want.y, 1e-9);
    EXPECT_EQ(s.V(1).z, 6);  // z is never changed
    EXPECT_NEAR(s.P().x, SimilarOf({50, 50}).x, 1e-9);
    // The second argument 1 also reaches deleted records; with 0 the tests read live ones.
    EXPECT_EQ(s.layer.GetPnt(s.gone, 1)->GetP().x, 70);  // deleted points keep their place
    _FRECT b;
    s.layer.GetBounds(b);
    EXPECT_EQ(b.x2, 500);
  }
}

TEST(LayerTransform, AffineMatchesRecordedGdalFit) {
  // gdaltransform -gcp 0 0 1000 2000 -gcp 10 0 1020 2001 -gcp 0 10 999 2030 -gcp 10 10 1018 2032 -order 1,
  // values recorded once: the point (5, 5) and (7, 3) go to
  static const struct {
    double x, y, X, Y;
  } golden[] = {{5, 5, 1009.25, 2015.75}, {7, 3, 1013.45, 2009.95}};
  // Four pairs for three unknowns per axis make this a true least-squares fit. For X the slopes
  // are 1.95 along x and -0.15 along y around the mean 1009.25 at (5, 5), so (7, 3) gives 1009.25
  // + 3.9 + 0.3 = 1013.45.
  TransformSample s;
  std::vector<ControlPair> pairs{{{0, 0}, {1000, 2000}, 1},
                                 {{10, 0}, {1020, 2001}, 1},
                                 {{0, 10}, {999, 2030}, 1},
                                 {{10, 10}, {1018, 2032}, 1}};
  LayerBuilder b(s.layer);
  const int p1 = b.Pnt(golden[0].x, golden[0].y);
  const int p2 = b.Pnt(golden[1].x, golden[1].y);
  // The points land far outside this 1 by 1 target frame; the frame must not limit or rescale the
  // fitted coordinates.
  ASSERT_EQ(TransformAffine(s.layer, pairs, OpsPlaneFrame(0, 0, 1, 1), 0, nullptr, nullptr), 1);
  EXPECT_NEAR(s.layer.GetPnt(p1, 0)->GetP().x, golden[0].X, 1e-9);
  EXPECT_NEAR(s.layer.GetPnt(p1, 0)->GetP().y, golden[0].Y, 1e-9);
  EXPECT_NEAR(s.layer.GetPnt(p2, 0)->GetP().x, golden[1].X, 1e-9);
  EXPECT_NEAR(s.layer.GetPnt(p2, 0)->GetP().y, golden[1].Y, 1e-9);
}

TEST(LayerTransform, CollinearAffineFallsBackToHelmert) {
  // Three collinear sources fail the affine fit; two pairs go to Helmert at once.
  for (const auto& pairs : {PairsBy({{0, 0}, {1, 1}, {2, 2}}, SimilarOf), PairsBy({{0, 0}, {10, 5}}, SimilarOf)}) {
    // Two equal samples, one per method: the affine call must give the same vertices as a direct
    // Helmert call, not merely report success.
    TransformSample a, h;
    const _COORDINFO target = OpsPlaneFrame(0, 0, 500, 500);
    ASSERT_EQ(TransformAffine(a.layer, pairs, target, 0, nullptr, nullptr), 1);
    ASSERT_EQ(TransformHelmert(h.layer, pairs, target, 0, nullptr, nullptr), 1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a.V(k).x, h.V(k).x, 1e-9);
      EXPECT_NEAR(a.V(k).y, h.V(k).y, 1e-9);
    }
  }
  // A layer without elements still takes the target frame.
  KvtLayer empty;
  empty.SetCoordInfo(OpsPlaneFrame(0, 0, 100, 100));
  // Cleared first, so that the flag seen at the end can only come from the transformation.
  empty.SetModified(FALSE);
  ASSERT_EQ(TransformAffine(empty, PairsBy({{0, 0}, {100, 0}, {0, 100}}, SimilarOf), OpsPlaneFrame(0, 0, 500, 500), 0,
                            nullptr, nullptr),
            1);
  _FRECT b;
  empty.GetBounds(b);
  EXPECT_EQ(b.x2, 500);
  EXPECT_TRUE(empty.IsModified());
}

TEST(LayerTransform, RefusalsLeaveTheLayerAlone) {
  TransformSample s;
  // A known time on all elements reveals a refused call that still touched a record.
  s.layer.SetAllTimes(12345);
  const _COORDINFO target = OpsPlaneFrame(0, 0, 500, 500);
  // One pair gives two equations for the four Helmert unknowns; three pairs are likewise one short
  // of the four that the bilinear form needs.
  EXPECT_EQ(TransformHelmert(s.layer, PairsBy({{0, 0}}, SimilarOf), target, 0, nullptr, nullptr), 0);
  EXPECT_EQ(TransformBilinear(s.layer, PairsBy({{0, 0}, {1, 0}, {0, 1}}, SimilarOf), target, nullptr), 0);
  // Every source point the same point: nothing to fit.
  EXPECT_EQ(TransformHelmert(s.layer, {{{3, 3}, {0, 0}, 1}, {{3, 3}, {5, 5}, 1}}, target, 0, nullptr, nullptr), 0);
  EXPECT_EQ(s.V(1).x, 20);
  EXPECT_EQ(s.layer.GetTime(KIND_ARC, s.arc), 12345);
  _FRECT b;
  s.layer.GetBounds(b);
  EXPECT_EQ(b.x2, 100);
}

TEST(LayerTransform, BilinearUsesTheFirstFourPairs) {
  TransformSample s;
  auto shift = [](const _FPOINT& p) { return _FPOINT(p.x + 1, p.y + 2, 0); };
  std::vector<ControlPair> pairs;
  for (const _FPOINT& p : {_FPOINT(0, 0, 0), _FPOINT(100, 0, 0), _FPOINT(100, 100, 0), _FPOINT(0, 100, 0)})
    pairs.push_back({p, shift(p), 1});
  pairs.push_back({{50, 50}, {999, 999}, 1});  // ignored
  // The first four pairs are the corners of the square in ring order, all shifted by (1, 2), so
  // (20, 40) must become (21, 42).
  ASSERT_EQ(TransformBilinear(s.layer, pairs, OpsPlaneFrame(0, 0, 200, 200), nullptr), 1);
  EXPECT_NEAR(s.V(1).x, 21, 1e-9);
  EXPECT_NEAR(s.V(1).y, 42, 1e-9);
}

TEST(LayerTransform, WeightsAndPaperTargets) {
  // With weights, a pair of weight 0 has no say; without, it pulls the fit.
  std::vector<ControlPair> pairs = PairsBy({{0, 0}, {100, 0}, {0, 100}, {100, 100}}, SimilarOf);
  // The true target of (50, 50) is about (136.6, 336.6). Counted like the others, this pair draws
  // the fitted x at the centre to 4 * 136.6 / 5 = 109.3, an error of some 27, well above the limit
  // of 1 below.
  pairs.push_back({{50, 50}, {0, 0}, 0.0});
  for (int weighted = 0; weighted <= 1; ++weighted) {
    TransformSample s;
    ASSERT_EQ(TransformAffine(s.layer, pairs, OpsPlaneFrame(0, 0, 1, 1), weighted ? TRANSFORM_WEIGHTED : 0, nullptr,
                              nullptr),
              1);
    const double err = std::fabs(s.P().x - SimilarOf({50, 50}).x);
    if (weighted)
      EXPECT_LT(err, 1e-9);
    else
      EXPECT_GT(err, 1);
  }
  // A paper target reads the targets as sheet millimetres unless told they are world values.
  _COORDINFO paper = OpsPlaneFrame(0, 0, 1000, 1000);
  paper.CoordType = 3;
  paper.PaperSize.x = 100;
  paper.PaperSize.y = 100;
  paper.PaperScaleDenomi = 10000;
  // Sources and targets are equal, so any movement of the sample comes from reading the targets as
  // millimetres. With world targets the point stays at 50.
  const auto same = PairsBy({{0, 0}, {10, 0}, {0, 10}}, [](const _FPOINT& p) { return p; });
  TransformSample mm, world;
  ASSERT_EQ(TransformAffine(mm.layer, same, paper, 0, nullptr, nullptr), 1);
  ASSERT_EQ(TransformAffine(world.layer, same, paper, TRANSFORM_WORLD_TARGETS, nullptr, nullptr), 1);
  EXPECT_NEAR(world.P().x, 50, 1e-9);
  CoordInfo sheet;
  sheet.SetData(paper);
  _FPOINT w;
  // The expected place comes from the frame's own conversion of (50, 50) millimetres, because the
  // fitted map extends the three converted targets linearly to that point.
  sheet.MmToWorld(_FPOINT(50, 50, 0), w);
  EXPECT_NEAR(mm.P().x, w.x, 1e-6);
}
