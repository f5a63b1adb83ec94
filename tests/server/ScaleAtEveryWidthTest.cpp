// The scale denominator of a degree view is its width measured along the
// frame's middle parallel, at every width: past half the globe, at the whole
// globe and beyond it, for "KvtSv1.Auto" ScaleDenomi (read and set) and
// "KvtSv1.AutoRv" CalcScaleDenomi, against the arithmetic of the parallel's
// length on the GRS80 ellipsoid.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "AutoExTestKit.h"
#include "AutoTestKit.h"
#include "layer/KvtLayer.h"

using namespace autotest;
using namespace extest;

namespace {

constexpr int kPictureWidth = 800;
constexpr double kPaperMetres = kPictureWidth / 96.0 * 0.0254;

// GRS80: the JGD2000 frames' ellipsoid.
constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257222101;

// Metres along the parallel of latitude `lat` over `degrees` of longitude.
double ParallelMetres(double lat, double degrees) {
  const double e2 = kF * (2 - kF);
  const double phi = lat * std::numbers::pi / 180;
  const double radius = kA * std::cos(phi) / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  return degrees * std::numbers::pi / 180 * radius;
}

// A JGD2000 degree project whose frame is centred on the latitude.
std::string DegreeProject(const std::string& dir, double lat) {
  KvtLayer probe;
  probe.SetCoordType(2);
  probe.SetJgd(1);
  return WriteFrameProject(dir, "lat" + std::to_string(static_cast<int>(lat)) + ".kvt", probe.GetCoordInfo(),
                           _FRECT(-180, lat - 10, 180, lat + 10));
}

class ScaleAtEveryWidth : public ::testing::Test {
protected:
  void SetUp() override { dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  LogCapture log;
  std::string dir;
};

const double kWidths[] = {0.5, 10, 90, 179, 180, 181, 270, 359, 360, 400, 720};
const double kLatitudes[] = {0, 60};

}  // namespace

TEST_F(ScaleAtEveryWidth, AutoScaleDenomiReadAndSet) {
  for (double lat : kLatitudes) {
    const std::string path = DegreeProject(dir, lat);
    AutoObject page;
    page.Put(u"DataPath", Text(U16(dir).c_str()));
    page.Put(u"DataFileName", Text(U16(path.substr(path.rfind('/') + 1)).c_str()));
    page.Put(u"width", Int(kPictureWidth));
    page.Put(u"height", Int(kPictureWidth / 2));
    for (double width : kWidths) {
      SCOPED_TRACE(testing::Message() << width << " degrees at " << lat);
      page.Put(u"cx", Num(0));
      page.Put(u"cy", Num(lat));
      page.Put(u"dx", Num(width));
      page.Put(u"dy", Num(width / 2));
      const double want = ParallelMetres(lat, width) / kPaperMetres;
      const double got = page.Get(u"ScaleDenomi").dblVal;
      EXPECT_NEAR(got, want, want * 1e-5);
      // Setting that scale from another width gives the width back.
      page.Put(u"dx", Num(width / 3));
      page.Put(u"ScaleDenomi", Num(want));
      EXPECT_NEAR(page.Get(u"dx").dblVal, width, width * 1e-5);
    }
  }
}

TEST_F(ScaleAtEveryWidth, AutoRvCalcScaleDenomi) {
  for (double lat : kLatitudes) {
    ExObject page{u"KvtSv1.AutoRv"};
    ASSERT_TRUE(page.Int(u"LoadKvtMgr", {Text(U16(DegreeProject(dir, lat)).c_str()), Int(0)}));
    for (double width : kWidths) {
      SCOPED_TRACE(testing::Message() << width << " degrees at " << lat);
      const double want = ParallelMetres(lat, width) / kPaperMetres;
      const double got = page.Num(u"CalcScaleDenomi",
                                  {Num(-width / 2), Num(lat), Num(width / 2), Num(lat), Int(kPictureWidth), Int(0)});
      EXPECT_NEAR(got, want, want * 1e-5);
    }
  }
}
