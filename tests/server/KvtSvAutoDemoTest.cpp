// The bundled world sample drawn through the automation object, as the demo
// page draws it: the picture libpng reads has the asked size, Australia is
// land and the Pacific is sea.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AutoTestKit.h"
#include "platform/com/OleCoerce.h"

using namespace autotest;

namespace {

std::string DemoPngBytes(AutoObject& page) {
  VARIANT v = page.Call(u"GetImage");
  std::vector<BYTE> bytes;
  EXPECT_EQ(VariantToBytes(v, bytes), S_OK);
  VariantClear(&v);
  return std::string(bytes.begin(), bytes.end());
}

// The pixel of a longitude and latitude on a plate carree picture of the world.
uint32_t WorldPixel(const DecodedPicture& picture, double lon, double lat) {
  const int x = static_cast<int>((lon + 180) / 360 * picture.width);
  const int y = static_cast<int>((90 - lat) / 180 * picture.height);
  return picture.Pixel(x, y);
}

// The commonest colour of the 5 x 5 pixels round a longitude and latitude.
uint32_t CommonColour(const DecodedPicture& picture, double lon, double lat) {
  const int cx = static_cast<int>((lon + 180) / 360 * picture.width);
  const int cy = static_cast<int>((90 - lat) / 180 * picture.height);
  std::map<uint32_t, int> counts;
  for (int y = cy - 2; y <= cy + 2; ++y)
    for (int x = cx - 2; x <= cx + 2; ++x) ++counts[picture.Pixel(x, y)];
  uint32_t best = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) best = colour, most = n;
  return best;
}

}  // namespace

TEST(KvtSvAutoDemo, WorldSampleShowsLandAndSea) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::string dir = std::string(data) + "/../../samples/world";
  LogCapture log;
  AutoObject page;
  OpenWorldPage(page, dir, 1024, 512);
  page.Call(u"SetViewRect", {Num(-180), Num(-90), Num(180), Num(90)});
  ASSERT_EQ(page.Call(u"MakePicture").boolVal, VARIANT_TRUE);
  DecodedPicture picture;
  ASSERT_TRUE(DecodePng(DemoPngBytes(page), picture));
  EXPECT_EQ(picture.width, 1024);
  EXPECT_EQ(picture.height, 512);
  const uint32_t sea = 0xAAD3DF;  // the sample's brush 200
  EXPECT_EQ(WorldPixel(picture, -150, 0), sea);    // the middle of the Pacific
  EXPECT_EQ(WorldPixel(picture, -30, 20), sea);    // the Atlantic
  EXPECT_NE(WorldPixel(picture, 134, -25), sea);   // the middle of Australia
  EXPECT_NE(WorldPixel(picture, 20, 5), sea);      // Africa
  EXPECT_NE(WorldPixel(picture, 100, 60), sea);    // Siberia, not a band across the map
  EXPECT_EQ(WorldPixel(picture, -100, 68), sea);   // no band of Russia's fill over Canada's north coast
  EXPECT_NE(WorldPixel(picture, -179, 66), sea);   // Chukotka, east of the antimeridian, at the left edge
  // Russia's pieces either side of the 180 degree meridian share one fill
  // (the commonest colour of a patch of each, clear of borders and labels).
  EXPECT_EQ(CommonColour(picture, -176, 67), CommonColour(picture, 100, 62));
}
