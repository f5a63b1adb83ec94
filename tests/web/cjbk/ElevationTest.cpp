// The elevation queries against a fake elevation API on loopback. The
// remembered answer and the failure pause are process-wide, so the cases run
// in one order.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include "coord/CoordInfo.h"
#include "platform/inet/InetTestServer.h"
#include "util/HxMemFile.h"
#include "web/WebTestKit.h"
#include "web/cjbk/Elevation.h"
#include "web/cjbk/KvtCJBK.h"

using webtest::W;

namespace {

class FakeApi {
public:
  FakeApi()
      : m_server([this](const InetTestRequest& r) {
          ++m_requests;
          InetTestReply reply;
          if (r.target.find("lon=139.900000") != std::string::npos) {
            reply.status = "500 Internal Server Error";
          } else if (r.target.find("lat=35.800000") != std::string::npos) {
            reply.body = R"({"elevation":"-----","hsrc":"-----"})";
          } else if (r.target.find("cocotile/") != std::string::npos) {
            reply.body = "std,pale,ort";
          } else if (r.target.find("layers_txt/layers2.txt") != std::string::npos) {
            reply.body = "\xE6\xA8\x99\xE6\xBA\x96";  // 標準
          } else {
            reply.body = R"({"elevation":12.5,"hsrc":"5m\uff08\u30ec\u30fc\u30b6\uff09"})";
          }
          return reply;
        }) {}
  std::u16string Url(const std::string& path) const { return W(m_server.Url(path)); }
  int Requests() const { return m_requests; }

private:
  std::atomic<int> m_requests{0};
  InetTestServer m_server;
};

}  // namespace

// Steps the profile cannot use give no profile, and one far below the line's
// length gives the largest number of samples asked for, never an overflowed count.
TEST(Elevation, ProfileStepsOutsideTheUsableRange) {
  webtest::SettingsScope settings;
  FakeApi api;
  HxConfWriteString(u"CJBK", u"UrlBaseH", api.Url("/getelevation.php").c_str());
  CoordInfo frame;
  frame.SetCoordType(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    double step;
    double endLatitude;
    int result;
    size_t samples;
  } cases[] = {
      {"a step far below the length", 1e-300, 35.709, 1, 4},
      {"the smallest positive step", std::numeric_limits<double>::denorm_min(), 35.709, 1, 4},
      {"a step that is no number", nan, 35.709, 0, 0},
      {"a zero step", 0.0, 35.709, 0, 0},
      {"a vertex that is no number", 100.0, nan, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const _FPOINT line[2] = {_FPOINT(139.70, 35.70), _FPOINT(139.70, c.endLatitude)};
    double step = c.step;
    std::vector<_FPOINT> profile;
    EXPECT_EQ(GetElevationProfile(frame, line, 2, &step, 4, profile, nullptr), c.result);
    EXPECT_EQ(profile.size(), c.samples);
    if (c.result) EXPECT_DOUBLE_EQ(profile.back().y, 35.709);
  }
}

TEST(Elevation, QueriesProfileAndBackgroundQuery) {
  webtest::SettingsScope settings;
  FakeApi api;
  HxConfWriteString(u"CJBK", u"UrlBaseH", api.Url("/getelevation.php").c_str());
  HxConfWriteString(u"CJBK", u"UrlBase43", api.Url("/xyz/").c_str());
  HxConfWriteString(u"CJBK", u"UrlBaseLayers", api.Url("/").c_str());

  double z = -1;
  EXPECT_EQ(QueryElevation(_FPOINT(100, 35.7), &z), 0);  // outside: no request
  EXPECT_EQ(z, 0);
  EXPECT_EQ(api.Requests(), 0);
  EXPECT_EQ(QueryElevation(_FPOINT(139.7, 35.7), &z), 1);
  EXPECT_DOUBLE_EQ(z, 12.5);
  EXPECT_EQ(QueryElevation(_FPOINT(139.7, 35.7), &z), 2);  // remembered, no request
  EXPECT_EQ(api.Requests(), 1);
  EXPECT_EQ(QueryElevation(_FPOINT(139.7, 35.8), &z), 0);  // a run of dashes: no data
  EXPECT_EQ(z, 0);

  // The profile: 5 samples at 0, 0.3, 0.6, 0.9 of the line and its end.
  CoordInfo frame;
  frame.SetCoordType(2);
  const _FPOINT line[2] = {_FPOINT(139.70, 35.70), _FPOINT(139.70, 35.709)};
  _FPOINT a, b;
  frame.DegToMetric(line[0], a, nullptr);
  frame.DegToMetric(line[1], b, nullptr);
  double step = std::hypot(b.x - a.x, b.y - a.y) * 0.3;
  std::vector<_FPOINT> profile;
  ASSERT_EQ(GetElevationProfile(frame, line, 2, &step, 1000, profile, nullptr), 1);
  ASSERT_EQ(profile.size(), 5u);
  EXPECT_DOUBLE_EQ(profile[4].y, 35.709);
  EXPECT_NEAR(profile[2].y, 35.70 + 0.6 * 0.009, 1e-9);
  EXPECT_DOUBLE_EQ(profile[1].z, 12.5);

  // The background query answers through its callback; a second start is
  // refused until the first is closed.
  std::mutex lock;
  std::condition_variable done;
  int result = -9;
  _FPOINT answered;
  auto callback = [&](int r, const _FPOINT& p) {
    std::lock_guard<std::mutex> guard(lock);
    result = r;
    answered = p;
    done.notify_all();
  };
  KvtCJBK doc;
  ASSERT_EQ(StartElevationQuery(&doc, callback, 139.71, 35.71, 0), 1);
  EXPECT_EQ(StartElevationQuery(&doc, callback, 139.72, 35.72, 0), 0);
  {
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return result != -9; });
  }
  CloseElevationQuery();
  EXPECT_EQ(result, 1);
  EXPECT_DOUBLE_EQ(answered.z, 12.5);
  EXPECT_EQ(GetElevationSource(), u"5m");  // up to the backslash of the escape
  // The remembered answer serves a point asked with z 0 only, as it does the
  // synchronous query: a point with another z is asked again.
  for (const double askedZ : {0.0, 5.0}) {
    SCOPED_TRACE(askedZ);
    const int before = api.Requests();
    {
      std::lock_guard<std::mutex> guard(lock);
      result = -9;
    }
    ASSERT_EQ(StartElevationQuery(&doc, callback, 139.71, 35.71, askedZ), 1);
    {
      std::unique_lock<std::mutex> guard(lock);
      done.wait(guard, [&] { return result != -9; });
    }
    CloseElevationQuery();
    EXPECT_EQ(result, 1);
    EXPECT_DOUBLE_EQ(answered.z, 12.5);
    EXPECT_EQ(api.Requests(), before + (askedZ == 0 ? 0 : 1));
  }

  // The layer lists of a place, and a layer-list text.
  std::map<int, std::vector<std::u16string>> coco;
  EXPECT_EQ(LoadCocoTiles(139.7, 35.7, 14, 15, 0, coco), 2);
  EXPECT_EQ(coco[15], (std::vector<std::u16string>{u"std", u"pale", u"ort"}));
  std::u16string list;
  EXPECT_EQ(DownloadLayerListText(2, list), 2);
  EXPECT_EQ(list, u"標準");

  // A failure: the next query within a second answers 0 without a request.
  const int before = api.Requests();
  EXPECT_EQ(QueryElevation(_FPOINT(139.9, 35.7), &z), 0);
  EXPECT_EQ(QueryElevation(_FPOINT(139.5, 35.5), &z), 0);
  EXPECT_EQ(api.Requests(), before + 1);
}

TEST(Elevation, Dem10TilesAreCached) {
  webtest::SettingsScope settings;
  FakeApi api;
  CMemFile out;
  ASSERT_EQ(DownloadDem10Tile(api.Url("/dem/15/1/2.txt"), &out), 1);
  EXPECT_GT(out.GetLength(), 0u);
  CMemFile again;
  ASSERT_EQ(DownloadDem10Tile(api.Url("/dem/15/1/2.txt"), &again), 1);
  EXPECT_EQ(api.Requests(), 1);
  EXPECT_EQ(again.GetLength(), out.GetLength());
}

// The layer lists are asked for at zooms 0 to 26 and for places in the world
// only: a zoom range without end, or a place that is no number or lies off
// the world, asks for nothing beyond them.
TEST(Elevation, LayerListsOnlyForTilesThatExist) {
  webtest::SettingsScope settings;
  FakeApi api;
  HxConfWriteString(u"CJBK", u"UrlBase43", api.Url("/xyz/").c_str());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    double lon, lat;
    int zFirst, zLast;
    int entries;  // also the requests made
  } cases[] = {
      {"a longitude that is no number", nan, 35.7, 14, 15, 0},
      {"a latitude that is no number", 139.7, nan, 14, 15, 0},
      {"a longitude far off the world", 1e300, 35.7, 14, 15, 0},
      {"a longitude past 180", 200, 35.7, 14, 14, 0},
      {"zooms without end", 139.7, 35.7, 25, std::numeric_limits<int>::max(), 2},
      {"zooms from below 0", 139.7, 35.7, std::numeric_limits<int>::min(), 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = api.Requests();
    std::map<int, std::vector<std::u16string>> coco;
    EXPECT_EQ(LoadCocoTiles(c.lon, c.lat, c.zFirst, c.zLast, 0, coco), c.entries);
    EXPECT_EQ(api.Requests() - before, c.entries);
  }
}
