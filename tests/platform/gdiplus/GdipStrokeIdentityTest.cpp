// The random strokes of GdipStrokeCases.h held to their pixels, on pictures
// of 24 and 32 bits: each entry of render/identity/stroke-cases.txt is the
// digest of a hundred cases' pictures, drawn as the case says and drawn as a
// drawer draws its device polylines (whole pixels, one figure a call, two
// points as a line).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/gdiplus/GdipStrokeCases.h"
#include "util/PictureDigest.h"

using namespace Gdiplus;
using namespace stroke_cases;

namespace {

constexpr uint32_t kCases = 4000;
constexpr uint32_t kPerEntry = 100;

// Every figure of the case by itself in whole pixels, as the drawers put
// their device points.
std::unique_ptr<GdipTestSurface> DrawCaseAsDevicePolylines(const Case& c) {
  return DrawOnCase(c, [&](Graphics& g) {
    for (const Stroke& k : c.strokes)
      for (const Polyline& f : k.figures) {
        const std::vector<Point> ints = IntegerPoints(f);
        if (ints.size() == 2)
          g.DrawLine(k.pen.get(), ints[0].X, ints[0].Y, ints[1].X, ints[1].Y);
        else
          g.DrawLines(k.pen.get(), ints.data(), INT(ints.size()));
      }
  });
}

template <class Draw>
void CheckTable(const char* road, Draw draw) {
  PictureDigestTable table("stroke-cases");
  for (uint32_t first = 0; first < kCases; first += kPerEntry) {
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t i = first; i < first + kPerEntry; ++i) {
      const Case c = MakeCase(i);
      const auto picture = draw(c);
      hash ^= Digest(*picture, c.width, c.height);
      hash *= 1099511628211ull;
    }
    char name[64], digest[32];
    std::snprintf(name, sizeof name, "%s-%04u", road, first);
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
    table.CheckDigest(name, digest);
  }
}

}  // namespace

TEST(GdipStrokeIdentity, CasesKeepTheirPixels) { CheckTable("case", [](const Case& c) { return DrawCase(c); }); }

TEST(GdipStrokeIdentity, DevicePolylinesKeepTheirPixels) {
  CheckTable("device", [](const Case& c) { return DrawCaseAsDevicePolylines(c); });
}
