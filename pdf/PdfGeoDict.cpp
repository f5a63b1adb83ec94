// The geospatial objects of a georeferenced page: the GEO measure with its
// point lists and the WKT coordinate system (form 1), or the LGIDict (form 0).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

#include "coord/PlaneRect.h"
#include "coord/UtmZones.h"
#include "geom/FitParam.h"
#include "pdf/KvtPdfWriter.h"
#include "util/HxCodePage.h"
#include "util/HxWideText.h"

namespace {

// One row of WKT names and ellipsoid figures. The figures are text so that they reach the WKT
// digit for digit; the rows below are filled by position, so the field order matters.
struct DatumNames {
  const char* gcs;
  const char* datum;
  const char* spheroid;
  const char* axis;
  const char* flattening;
};

// Code 2 is JGD2011, 1 is JGD2000, and every other value falls back to Tokyo. The rows are static,
// so the returned reference stays valid.
const DatumNames& DatumOf(int datum) {
  static const DatumNames kJgd2011{"GCS_JGD_2011", "D_JGD_2011", "GRS_1980", "6378137.0", "298.257222101"};
  static const DatumNames kJgd2000{"GCS_JGD_2000", "D_JGD_2000", "GRS_1980", "6378137.0", "298.257222101"};
  static const DatumNames kTokyo{"GCS_Tokyo", "D_Tokyo", "Bessel_1841", "6377397.155", "299.1528128"};
  return datum == 2 ? kJgd2011 : (datum == 1 ? kJgd2000 : kTokyo);
}

// The zone's origin in degrees (x longitude, y latitude); zeros outside 1..19.
_FPOINT ZoneOriginDeg(int zone) {
  double rad[2] = {0.0, 0.0};
  if (!PlaneRectOrigin(zone, rad)) return _FPOINT(0.0, 0.0);
  return _FPOINT(rad[0] * 180.0 / std::numbers::pi, rad[1] * 180.0 / std::numbers::pi);
}

// "%.*f" without trailing zeros (and without a point for a whole number).
std::string Trimmed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Only a text with a point is trimmed, otherwise "100" would shrink to "1". The loop stops at
  // the point at the latest: "36.0" becomes "36." and then "36".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative value rounds to "-0.0" and is trimmed to "-0", so the sign is dropped here.
  return text == "-0" ? "0" : text;
}

// A text between the parentheses of a PDF string: backslashes and
// parentheses escaped so that a user's WKT cannot end the string early.
std::string EscapePdfString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so the count is limited to what the
  // buffer really holds; longer text is cut and a format error gives an empty string.
  return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

// Tests the frame in a fixed order: degrees give a bare GEOGCS, a frame for which IsRectNoKei
// holds gives a UTM PROJCS, and the rest a plane rectangular PROJCS around its zone origin.
std::string KvtPdfWriter::MakeWkt(const CoordInfo& frame) {
  const DatumNames& d = DatumOf(frame.GetDatum());
  if (frame.IsDeg())
    return Printf("GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],UNIT[\"%s\",%s]]",
                  d.gcs, d.datum, d.spheroid, d.axis, d.flattening, "Degree", "0.0174532925199433");
  if (frame.IsRectNoKei()) {
    const int zone = frame.GetUtmZone();
    _FRECT bounds{};
    frame.GetBounds(bounds);
    _FPOINT centre((bounds.x1 + bounds.x2) / 2.0, (bounds.y1 + bounds.y2) / 2.0), geo;
    // The hemisphere letter comes from the latitude of the centre of the bounds; the equator and a
    // failed conversion both count as north.
    const bool north = !frame.ToLonLat(centre, geo) || geo.y >= 0.0;
    const bool jgd = frame.IsJgd();
    const DatumNames& row = DatumOf(jgd ? 1 : 0);
    // The central meridian follows from the zone number: zone 54 gives 6 x 54 - 183 = 141 degrees
    // east.
    return Printf("PROJCS[\"%s_%d%c\",GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],"
                  "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                  "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
                  "PARAMETER[\"Central_Meridian\",%d.0],PARAMETER[\"Scale_Factor\",0.9996],"
                  "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"%s\",%s]]",
                  jgd ? "JGD_2000_UTM_Zone" : "Tokyo_UTM_Zone", zone, north ? 'N' : 'S', row.gcs, row.datum,
                  row.spheroid, row.axis, row.flattening, 6 * zone - 183, "Meter", "1.0");
  }
  const int zone = frame.GetRectKei();
  const _FPOINT origin = ZoneOriginDeg(zone);
  const char* name = frame.IsJgd2011() ? "JGD2011_Japan_Zone" : (frame.IsJgd() ? "JGD2000_Japan_Zone" : "Japan_Zone");
  // The origin comes back from radians, so rounding the latitude to one decimal removes conversion
  // noise: 35.9999999999 is written as 36.
  return Printf("PROJCS[\"%s_%d\",GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],"
                "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                "PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
                "PARAMETER[\"Central_Meridian\",%s],PARAMETER[\"Scale_Factor\",0.9999],"
                "PARAMETER[\"Latitude_Of_Origin\",%s],UNIT[\"%s\",%s]]",
                name, zone, d.gcs, d.datum, d.spheroid, d.axis, d.flattening, Trimmed(origin.x, 13).c_str(),
                Trimmed(origin.y, 1).c_str(), "Meter", "1.0");
}

// The measure form takes two object numbers and the LGIDict form one, so any numbering worked out
// ahead depends on this setting.
void KvtPdfWriter::WriteGeoDict(const CoordInfo& frame, const KvtPdfPage& page, int width, int height) {
  if (m_bGeospatial) WriteGeoMeasure(frame, page, width, height);
  else WriteLgiDict(frame, page);
}

void KvtPdfWriter::WriteGeoMeasure(const CoordInfo& frame, const KvtPdfPage& page, int width, int height) {
  const int m = NewObject();
  WriteFormat("%d 0 obj\r\n", m);
  WriteRaw("<<\r\n/Type /Measure\r\n/Subtype /GEO\r\n/Bounds [ 0 1 0 0 1 0 1 1 ]\r\n");
  // Refers ahead to the coordinate system object written below. This holds only while no other
  // object number is taken between the two NewObject calls.
  WriteFormat("/GCS %d 0 R\r\n", m + 1);
  WriteRaw("/PDU [ /M /SQM /DEG ]\r\n");
  const std::vector<_BPOS>& cp = page.aControlPoints;
  // A size of 0 or less becomes 1 so that the divisions below stay defined.
  const double w = width > 0 ? width : 1.0, h = height > 0 ? height : 1.0;
  // Four or more control points replace the frame corners. Each adds one pair to both lists, so
  // entry n of GPTS belongs to entry n of LPTS. GPTS takes latitude first, hence y before x; LPTS
  // holds fractions of the image, so P.x = 500 at width 2000 becomes 0.25.
  if (cp.size() >= 4) {
    std::string g = "/GPTS [", l = "/LPTS [";
    for (const _BPOS& p : cp) {
      g += Printf(" %.12f %.12f", p.R.y, p.R.x);
      l += Printf(" %.10f %.10f", p.P.x / w, p.P.y / h);
    }
    g += " ]\r\n";
    l += " ]\r\n";
    WriteBytes(g.data(), g.size());
    WriteBytes(l.data(), l.size());
  } else {
    // Converts a copy, because the original frame is still needed below to choose the WKT and its
    // type.
    CoordInfo deg(frame);
    if (!deg.IsDeg()) deg.ConvertToDeg();
    _FPOINT q[4];
    deg.GetCorners(q);
    // The corners must come in the order of the LPTS line below: (0,1), (0,0), (1,0), (1,1). A
    // different order would turn or mirror the page on the map.
    WriteFormat("/GPTS [ %.12f %.12f %.12f %.12f %.12f %.12f %.12f %.12f ]\r\n", q[0].y, q[0].x, q[1].y, q[1].x, q[2].y,
                q[2].x, q[3].y, q[3].x);
    WriteRaw("/LPTS [ 0 1 0 0 1 0 1 1  ]\r\n");
  }
  WriteRaw(">>\r\nendobj\r\n");

  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteRaw("<<\r\n");
  std::string wkt;
  if (!page.strWkt.empty()) {
    std::vector<char> narrow(8192);
    const int n = HxWideToMultiByte(HX_CP_ACP, page.strWkt.data(), page.strWkt.size(), narrow.data(), 8191);
    // A result outside 1..8191 leaves wkt empty, so text that fails to convert or is too long is
    // replaced by the WKT made from the frame.
    if (n > 0 && n <= 8191) wkt.assign(narrow.data(), static_cast<size_t>(n));
  }
  if (wkt.empty()) wkt = MakeWkt(frame);
  // A page in degrees may bring its own projected WKT, so the type is read from the text and not
  // from the frame alone.
  if (frame.IsDeg()) WriteRaw(wkt.find("PROJCS") != std::string::npos ? "/Type /PROJCS\r\n" : "/Type /GEOGCS\r\n");
  else WriteRaw("/Type /PROJCS\r\n");
  const std::string escaped = "/WKT (" + EscapePdfString(wkt) + ")\r\n";
  WriteBytes(escaped.data(), escaped.size());
  WriteRaw(">>\r\nendobj\r\n");
}

// Writes one object whose CTM takes page points to frame coordinates, followed by two nearly equal
// dictionaries that describe the projection. The page size must be above zero, since the unrotated
// case divides by it.
void KvtPdfWriter::WriteLgiDict(const CoordInfo& frame, const KvtPdfPage& page) {
  const double w = KvtPdfPoints(page.dWidthMm), h = KvtPdfPoints(page.dHeightMm);
  WriteFormat("%d 0 obj\r\n", NewObject());
  WriteRaw("<<\r\n/Type /LGIDict\r\n/Version (2.1)\r\n");
  double m[6] = {0, 0, 0, 0, 0, 0};
  bool fitted = false;
  const _COORDINFO& info = frame.Info();
  // The rotation flag is kept in a separate field for each frame type; types other than 1 and 2
  // count as unrotated.
  const int rotated = info.CoordType == 1 ? info.RectRotated : (info.CoordType == 2 ? info.DegRotated : 0);
  _FPOINT q[4];
  frame.GetCorners(q);
  if (rotated) {
    // Page corners in points, listed in the same order as the frame corners in q, because the fit
    // pairs them by index.
    const std::vector<_FPOINT> from = {_FPOINT(0, h), _FPOINT(0, 0), _FPOINT(w, 0), _FPOINT(w, h)};
    const std::vector<_FPOINT> to(q, q + 4);
    FitParam fit;
    if (FitAffine(from, to, fit, nullptr, 0) && fit.type == 2) {
      const double* a = fit.coef;
      // The fit keeps the three x coefficients before the three y ones, while a PDF matrix
      // alternates x and y, hence the reordering.
      m[0] = a[0], m[1] = a[3], m[2] = a[1], m[3] = a[4], m[4] = a[2], m[5] = a[5];
      fitted = true;
    }
  }
  if (!fitted) {
    _FRECT b{};
    frame.GetBounds(b);
    // Used for an unrotated frame or after a failed fit: scale and offset only, with m[1] and m[2]
    // left at 0. A span of 1440 units over 720 points gives a scale of 2, and page point (0,0)
    // lands on (x1, y1).
    m[0] = (b.x2 - b.x1) / w, m[3] = (b.y2 - b.y1) / h, m[4] = b.x1, m[5] = b.y1;
  }
  WriteFormat("/CTM [(%.12f) (%.12f) (%.12f) (%.12f) (%.12f) (%.12f) ]\r\n", m[0], m[1], m[2], m[3], m[4], m[5]);
  // The first pass writes Projection and the second Display; they differ only in the type name of
  // a degree frame.
  for (int display = 0; display < 2; ++display) {
    WriteRaw(display ? "/Display <<\r\n" : "/Projection <<\r\n");
    WriteRaw(" /Type /Projection\r\n");
    if (frame.IsDeg()) {
      WriteRaw(display ? " /ProjectionType (GEOGRAPHIC)\r\n" : " /ProjectionType (GEODETIC)\r\n");
      WriteRaw(" /Datum (TOY-A)\r\n");
    } else if (frame.IsRectNoKei()) {
      WriteRaw(" /ProjectionType (UT)\r\n /Datum (TOY-A)\r\n /Units (M)\r\n");
      WriteFormat(" /Zone (%d)\r\n", frame.GetUtmZone());
    } else {
      const _FPOINT origin = ZoneOriginDeg(frame.GetRectKei());
      WriteRaw(" /ProjectionType (TC)\r\n /Datum (TOY-A)\r\n /Units (M)\r\n");
      WriteFormat(" /OriginLatitude (%.9f)\r\n", origin.y);
      WriteFormat(" /CentralMeridian (%.9f)\r\n", origin.x);
      WriteFormat(" /FalseNorthing (%.9f)\r\n", 0.0);
      WriteFormat(" /FalseEasting (%.9f)\r\n", 0.0);
      WriteFormat(" /ScaleFactor (%.9f)\r\n", 0.9999);
    }
    WriteRaw(" >>\r\n");
  }
  WriteRaw(">>\r\nendobj\r\n");
}
