// The feature source of a vector layer: what it answers from an index of its
// own is what the layer's own search finds.
#include <gtest/gtest.h>

#include <random>

#include "layer/KvtLayer.h"
#include "project/LayerFeatureSource.h"
#include "tests/layer/LayerBuilder.h"
#include "layer/edit/EditSteps.h"

// The union a layer's element belongs to, asked through the source (which
// keeps an index of the members), is the one the layer's own search finds,
// pilot included: generated unions of points and polygons that share members,
// list members twice or outside the layer, with pilots, some deleted.
TEST(LayerFeatureSource, UnionsOfElementsAreTheLayersOwn) {
  std::mt19937 rng(97);
  for (int round = 0; round < 6; ++round) {
    KvtLayer layer;
    LayerBuilder b(layer);
    for (int i = 0; i < 40; ++i) b.Pnt(i, round);
    for (int u = 0; u < 12; ++u) {
      const int kind = u % 3 == 0 ? KIND_POL : KIND_PNT;
      HxArray<int> members;
      for (int m = 1 + static_cast<int>(rng() % 6); m > 0; --m) {
        const unsigned pick = rng() % 50;
        members.Add(pick < 44 ? static_cast<int>(pick) : pick < 47 ? 1000 + static_cast<int>(pick) : 7);
      }
      const int id = LayerEditSteps::AddUnionFromArray(layer, kind, members);
      ASSERT_GT(id, 0);
      layer.GetUnion(kind, id)->Pilot = static_cast<int>(rng() % (members.GetSize() + 1));
      if (rng() % 5 == 0) LayerEditSteps::DeleteUnion(layer, kind, id);
    }
    KvtLayer other;
    LayerBuilder(other).Pnt(0, 0);
    LayerFeatureSource source(&other);
    int ignored = 0;
    source.UnionOf(KIND_PNT, 3, &ignored);  // an index of another layer, dropped with it
    source.SetLayer(&layer);
    auto expectTheLayers = [&] {
      for (int kind = 0; kind <= 5; ++kind)
        for (int element = -2; element <= 1050; element += element < 50 ? 1 : 997) {
          int ours = -7, layers = -7;
          EXPECT_EQ(source.UnionOf(kind, element, &ours), layer.FindUnionOf(kind, element, &layers))
              << "kind " << kind << ", element " << element;
          EXPECT_EQ(ours, layers) << "kind " << kind << ", element " << element;
        }
    };
    expectTheLayers();
    // Unions changed between two paints: the next paint starts from no layer.
    LayerEditSteps::DeleteUnion(layer, KIND_PNT, 2);
    LayerEditSteps::DeleteUnion(layer, KIND_POL, 1);
    source.SetLayer(nullptr);
    source.SetLayer(&layer);
    expectTheLayers();
  }
}
