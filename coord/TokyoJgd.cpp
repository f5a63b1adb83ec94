/*
 * Shifts positions between the Tokyo datum and JGD2000, by a grid of corrections where it has data
 * and otherwise by a geocentric translation. Load reads the grid text into records sorted by mesh
 * code, with an index by first-level square. Shift finds the cell of a point, fetches its corner
 * records, blends them and caches the cell; InverseShift runs that lookup twice to go the other
 * way. TokyoToJgd2000 and Jgd2000ToTokyo try the grid first and fall back to the Helmert
 * functions. Grid state is guarded by m_lock: public methods take it, while those ending in Locked
 * expect it held.
 */
#include "coord/TokyoJgd.h"

#include "util/HxOpenFile.h"
#include "util/HxTextFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

using std::numbers::pi;
// Tokyo datum to JGD2000, geocentric metres.
constexpr double kDx = -146.414, kDy = 507.337, kDz = 680.507;
constexpr size_t kCacheSize = 2000;
constexpr size_t kMaxRecords = 4000000;  // far more than the national grid holds

// A decimal field of fixed columns: digits with an optional sign, up to the first other character.
double ReadField(const char* line, size_t length, size_t from, size_t width) {
  // A line that ends before the column gives 0.0 instead of a read past its end.
  if (from >= length) return 0.0;
  // The copy cuts the field to its own columns, since strtod would otherwise run on into a
  // neighbouring number that follows without a blank.
  std::string field(line + from, std::min(width, length - from));
  return std::strtod(field.c_str(), nullptr);
}

// Reads at most the first 8 columns, so the value fits an int. Characters before the first digit
// are skipped, with a minus noted, and the first non-digit after it ends the number. Without
// digits the result is 0, which Load drops as out of range.
int ReadCode(const char* line, size_t length) {
  int sign = 1;
  int64_t value = 0;
  bool digits = false;
  for (size_t i = 0; i < std::min<size_t>(8, length); ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
    } else if (digits) {
      break;
    } else if (c == '-') {
      sign = -1;
    }
  }
  return static_cast<int>(sign * value);
}

}  // namespace

TokyoJgdGrid& TokyoJgdGrid::Get() {
  static TokyoJgdGrid grid;
  return grid;
}

void TokyoJgdGrid::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_records.clear();
  std::fill(m_index.begin(), m_index.end(), 0);
  m_cache.clear();
  m_next = 0;
  ++m_generation;
}

int TokyoJgdGrid::RecordCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_records.size());
}

// Parsing runs without the lock, and the new grid is moved in only at the end, so lookups go on
// meanwhile and a missing file or wrong header leaves the old grid in place. A return of 0 can
// also mean that the file held no usable record; in that case the old grid has been replaced.
int TokyoJgdGrid::Load(const char16_t* path, std::u16string* version) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path));
  if (!file) return 0;
  HxTextReader reader(file.release());
  std::vector<char> line(2000);
  if (!reader.ReadLine(line.data(), 2000)) return 0;
  static const char kHeader[] = "JGD2000-TokyoDatum";
  if (std::strncmp(line.data(), kHeader, sizeof(kHeader) - 1) != 0) return 0;
  if (version) {
    const size_t length = std::strlen(line.data());
    // sizeof counts the terminating zero, which is what skips the one separator. A line holding
    // the header alone gives an empty version.
    const size_t from = sizeof(kHeader);  // after the character that follows the header
    version->clear();
    for (size_t i = from; i < length; ++i) version->push_back(static_cast<unsigned char>(line[i]));
  }
  reader.ReadLine(line.data(), 2000);  // heading
  std::vector<TokyoJgdRecord> records;
  records.reserve(400000);
  while (reader.ReadLine(line.data(), 2000)) {
    const size_t length = std::strlen(line.data());
    // A lone 0x1A is the old DOS end-of-file mark.
    if (length == 1 && line[0] == 0x1A) break;
    if (length == 0) continue;
    TokyoJgdRecord r;
    r.code = ReadCode(line.data(), length);
    // Latitude correction in columns 8 to 17, longitude in 18 to 27, both in arc seconds and
    // stored in degrees: 12 becomes 0.00333.
    r.dLat = ReadField(line.data(), length, 8, 10) / 3600.0;
    r.dLon = ReadField(line.data(), length, 18, 10) / 3600.0;
    // Nodes outside first-level squares 3000..6999 cannot be indexed.
    if (r.code / 10000 < 3000 || r.code / 10000 > 6999) continue;
    if (records.size() >= kMaxRecords) break;
    records.push_back(r);
  }
  // The index below needs the records of a square side by side in ascending order.
  std::sort(records.begin(), records.end(),
            [](const TokyoJgdRecord& a, const TokyoJgdRecord& b) { return a.code < b.code; });
  records.shrink_to_fit();
  std::lock_guard<std::mutex> guard(m_lock);
  m_records = std::move(records);
  std::fill(m_index.begin(), m_index.end(), 0);
  // Entry k - 3000 becomes the position of the first record in square k or above. With 100 records
  // in 5339 and 50 in 5340, the entries up to 5339 are 0, 5340 gets 100, 5341 gets 150 as the end
  // mark, and the rest stay 0.
  if (!m_records.empty()) {
    const int highest = m_records.back().code / 10000;
    size_t pos = 0;
    for (int k = 3001; k <= highest; ++k) {
      while (pos < m_records.size() && m_records[pos].code / 10000 < k) ++pos;
      m_index[static_cast<size_t>(k - 3000)] = static_cast<int>(pos);
    }
    if (highest + 1 - 3000 < 4000) m_index[static_cast<size_t>(highest + 1 - 3000)] = static_cast<int>(m_records.size());
  }
  // Cached cells hold copies of the old records and must go with them.
  m_cache.clear();
  m_next = 0;
  ++m_generation;
  return static_cast<int>(m_records.size());
}

// The caller holds m_lock. Scans only the stretch of the code's own square and returns -1 when the
// node is absent.
int TokyoJgdGrid::FindIndexLocked(int code) const {
  const int k = code / 10000;
  if (m_records.empty() || k < 3000 || k > 6999) return -1;
  const int start = m_index[static_cast<size_t>(k - 3000)];
  int end = static_cast<int>(m_records.size());
  // The end is the next non-zero entry. A zero means either unset or that no record comes before
  // that square, so it can't close a range; with none left, the end of the records serves.
  for (int i = k - 2999; i < 4000; ++i) {
    if (m_index[static_cast<size_t>(i)] != 0) {
      end = m_index[static_cast<size_t>(i)];
      break;
    }
  }
  for (int i = start; i < end && i < static_cast<int>(m_records.size()); ++i)
    if (m_records[static_cast<size_t>(i)].code == code) return i;
  return -1;
}

// The position is valid only until the next Load or Clear; GetRecord copies the record under the
// lock and has no such limit.
int TokyoJgdGrid::FindIndex(int code) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return FindIndexLocked(code);
}

int TokyoJgdGrid::GetRecord(int code, TokyoJgdRecord& out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  const int i = FindIndexLocked(code);
  if (i < 0) return 0;
  out = m_records[static_cast<size_t>(i)];
  return 1;
}

// The result tells how the shift was found: 1 from four corners, 2 from three, 3 from a single
// corner of one or two present, 4 from a node found by the outward search, 0 for none, with the
// outputs unwritten. Bit i of the mask stands for corner i.
int TokyoJgdGrid::Interpolate(const CacheEntry& e, double fx, double fy, double* dLon, double* dLat) const {
  const int mask = e.mask;
  if (mask == 0) return 0;
  if (mask == 0x8000) {
    *dLon = e.records[0].dLon;
    *dLat = e.records[0].dLat;
    return 4;
  }
  // Corners: 0 south-west, 1 north-west, 2 north-east, 3 south-east.
  TokyoJgdRecord r[4] = {e.records[0], e.records[1], e.records[2], e.records[3]};
  int result = 1;
  switch (mask) {
    case 15: break;
    // With three corners, the missing one takes the shift of a neighbour along an edge: mask 7
    // lacks the south-east, which is filled from the south-west.
    case 7: r[3] = r[0]; result = 2; break;
    case 11: r[2] = r[1]; result = 2; break;
    case 13: r[1] = r[0]; result = 2; break;
    case 14: r[0] = r[1]; result = 2; break;
    default:
      // One or two corners aren't blended; the lowest-numbered one present gives its shift, so
      // mask 10 uses the north-west.
      for (int i = 0; i < 4; ++i) {
        if (mask & (1 << i)) {
          *dLon = r[i].dLon;
          *dLat = r[i].dLat;
          return 3;
        }
      }
      return 0;
  }
  auto lerp = [](double t, double a, double b) { return (1 - t) * a + t * b; };
  // fx runs west to east and fy south to north. With sw 10, se 14, nw 12, ne 16, fx 0.25 and fy
  // 0.5, the south edge gives 11, the north 13 and the result is 12.
  auto bilinear = [&](double sw, double nw, double ne, double se) {
    return lerp(fy, lerp(fx, sw, se), lerp(fx, nw, ne));
  };
  *dLon = bilinear(r[0].dLon, r[1].dLon, r[2].dLon, r[3].dLon);
  *dLat = bilinear(r[0].dLat, r[1].dLat, r[2].dLat, r[3].dLat);
  return result;
}

// m_next also advances while the cache fills, so it is back at 0 when the last slot is taken and
// from then on the oldest entry is overwritten.
void TokyoJgdGrid::Remember(const CacheEntry& e) {
  if (m_cache.size() < kCacheSize) {
    m_cache.push_back(e);
  } else {
    m_cache[static_cast<size_t>(m_next)] = e;
  }
  m_next = (m_next + 1) % static_cast<int>(kCacheSize);
}

int TokyoJgdGrid::Shift(const _FPOINT& tokyo, double* dLon, double* dLat, int outwardSearch) {
  std::lock_guard<std::mutex> guard(m_lock);
  return ShiftLocked(tokyo, dLon, dLat, outwardSearch);
}

int TokyoJgdGrid::ShiftLocked(const _FPOINT& tokyo, double* dLon, double* dLat, int outwardSearch) {
  if (m_records.empty()) return 0;
  MeshCell cell;
  double fx = 0.0, fy = 0.0;
  if (!MeshCell::FromLonLat(tokyo.x, tokyo.y, &cell, &fx, &fy)) return 0;
  const int code = cell.Code();
  for (const CacheEntry& e : m_cache) {
    if (e.cellCode == code) return Interpolate(e, fx, fy, dLon, dLat);
  }
  CacheEntry e;
  e.cellCode = code;
  // The order must match the corner numbers in Interpolate. The moves change a cell in place,
  // hence the copies before each one.
  e.corners[0] = cell;
  e.corners[1] = cell;
  e.corners[1].North();
  e.corners[2] = e.corners[1];
  e.corners[2].East();
  e.corners[3] = cell;
  e.corners[3].East();
  for (int i = 0; i < 4; ++i) {
    const int at = FindIndexLocked(e.corners[i].Code());
    if (at >= 0) {
      e.records[i] = m_records[static_cast<size_t>(at)];
      e.mask |= 1 << i;
    }
  }
  if (e.mask != 0) {
    Remember(e);
    return Interpolate(e, fx, fy, dLon, dLat);
  }
  // Without the search a cell with no corners isn't cached, so the next call looks it up again.
  if (!outwardSearch) return 0;
  // Each ring runs round the block of four corner nodes already tried. Ring 0 starts one node
  // south-west of the cell and takes 3 steps per side, from -1 to 2 on both axes; each further
  // ring adds 2 steps. The first node met on the walk wins.
  for (int ring = 0; ring < 100; ++ring) {
    MeshCell node = cell;
    for (int k = 0; k <= ring; ++k) {
      node.South();
      node.West();
    }
    const int steps = 2 * ring + 3;
    auto check = [&]() {
      const int at = FindIndexLocked(node.Code());
      if (at < 0) return false;
      e.records[0] = m_records[static_cast<size_t>(at)];
      e.mask = 0x8000;
      return true;
    };
    if (check()) break;
    bool found = false;
    for (int side = 0; side < 4 && !found; ++side) {
      for (int s = 0; s < steps && !found; ++s) {
        if (side == 0) node.North();
        else if (side == 1) node.East();
        else if (side == 2) node.South();
        else node.West();
        found = check();
      }
    }
    if (found) break;
  }
  // A search that found nothing is cached too, with mask 0, so later points in this cell return 0
  // without walking the rings again.
  Remember(e);
  return Interpolate(e, fx, fy, dLon, dLat);
}

// The grid is keyed by the Tokyo position, which is the unknown here. A shift read near the point
// gives the estimate q2, and the shift read at q2 gives the answer. The lock is held across both
// reads so they see the same grid; calling Shift would lock the mutex twice. tokyo is written only
// on success.
int TokyoJgdGrid::InverseShift(const _FPOINT& jgd, _FPOINT& tokyo, int noSearch) {
  std::lock_guard<std::mutex> guard(m_lock);
  double s1x = 0, s1y = 0, s2x = 0, s2y = 0;
  const _FPOINT q1(jgd.x - 1.0 / 300.0, jgd.y + 1.0 / 300.0);
  if (ShiftLocked(q1, &s1x, &s1y, !noSearch) <= 0) return 0;
  const _FPOINT q2(jgd.x - s1x, jgd.y - s1y);
  const int r = ShiftLocked(q2, &s2x, &s2y, !noSearch);
  if (r <= 0) return 0;
  tokyo = _FPOINT(jgd.x - s2x, jgd.y - s2y, jgd.z);
  return r;
}

int InTokyoJgdArea(const _FPOINT& p) { return (p.x >= 120.0 && p.x <= 150.0 && p.y >= 20.0 && p.y <= 50.0) ? 1 : 0; }

// jgd is written in every case: a result above 0 is the grid's own code, 0 means the Helmert shift
// was used. grid may be null, and the height passes through unchanged.
int TokyoToJgd2000(const _FPOINT& tokyo, _FPOINT& jgd, TokyoJgdGrid* grid, int noSearch) {
  if (grid && InTokyoJgdArea(tokyo)) {
    double dLon = 0, dLat = 0;
    const int r = grid->Shift(tokyo, &dLon, &dLat, !noSearch);
    if (r > 0) {
      jgd = _FPOINT(tokyo.x + dLon, tokyo.y + dLat, tokyo.z);
      return r;
    }
  }
  double lat, lon;
  TokyoToJgd2000Helmert(tokyo.y, tokyo.x, &lat, &lon);
  jgd = _FPOINT(lon, lat, tokyo.z);
  return 0;
}

int Jgd2000ToTokyo(const _FPOINT& jgd, _FPOINT& tokyo, TokyoJgdGrid* grid, int noSearch) {
  if (grid && InTokyoJgdArea(jgd)) {
    const int r = grid->InverseShift(jgd, tokyo, noSearch);
    if (r > 0) return r;
  }
  double lat, lon;
  Jgd2000ToTokyoHelmert(jgd.y, jgd.x, &lat, &lon);
  tokyo = _FPOINT(lon, lat, jgd.z);
  return 0;
}

// Angles in radians; h and the results are in the unit of e.a.
void GeodeticToGeocentric(double lat, double lon, double h, const EllipsoidDef& e, double* x, double* y, double* z) {
  const double s = std::sin(lat);
  const double n = e.a / std::sqrt(1.0 - e.e2 * s * s);
  *x = (n + h) * std::cos(lat) * std::cos(lon);
  *y = (n + h) * std::cos(lat) * std::sin(lon);
  *z = (n * (1.0 - e.e2) + h) * s;
}

// Bowring's method.
int GeocentricToGeodetic(double x, double y, double z, const EllipsoidDef& e, double* lat, double* lon, double* h) {
  const double p = std::sqrt(x * x + y * y);
  // On the polar axis the longitude is undefined and the next steps would divide by zero, so the
  // outputs stay unwritten.
  if (p <= 0.0) return 0;
  const double lam = std::atan2(y, x);
  const double r = std::sqrt(p * p + z * z);
  const double mu = std::atan(z / p * ((1.0 - e.f) + e.e2 * e.a / r));
  const double sm = std::sin(mu), cm = std::cos(mu);
  const double phi =
      std::atan((z * (1.0 - e.f) + e.e2 * e.a * sm * sm * sm) / ((1.0 - e.f) * (p - e.e2 * e.a * cm * cm * cm)));
  // This form of the height doesn't divide by the cosine of the latitude, so it holds up near the
  // poles.
  const double sp = std::sin(phi);
  *lat = phi;
  *lon = lam;
  *h = p * std::cos(phi) + z * sp - e.a * std::sqrt(1.0 - e.e2 * sp * sp);
  return 1;
}

int GeocentricToLonLatGrs80(double x, double y, double z, double* lon, double* lat, double* h) {
  double phi, lam;
  if (!GeocentricToGeodetic(x, y, z, PlaneRectEllipsoid(1), &phi, &lam, h)) return 0;
  *lon = lam * 180.0 / pi;
  *lat = phi * 180.0 / pi;
  return 1;
}

// Starts from height 0 on the Bessel ellipsoid and drops the height that results. Degrees in and
// out; a point on the polar axis comes back unchanged, and the return value is 1 either way.
int TokyoToJgd2000Helmert(double lat, double lon, double* latOut, double* lonOut) {
  double x, y, z, phi, lam, h;
  GeodeticToGeocentric(lat * pi / 180.0, lon * pi / 180.0, 0.0, PlaneRectEllipsoid(0), &x, &y, &z);
  if (!GeocentricToGeodetic(x + kDx, y + kDy, z + kDz, PlaneRectEllipsoid(1), &phi, &lam, &h)) {
    *latOut = lat;
    *lonOut = lon;
    return 1;
  }
  *latOut = phi * 180.0 / pi;
  *lonOut = lam * 180.0 / pi;
  return 1;
}

// The forward shift assumes height 0 on the Tokyo side, so going back has to end there as well. If
// the first pass arrives at a height of 30 m, the second starts from -30 m and arrives close to 0;
// only its latitude and longitude are returned.
int Jgd2000ToTokyoHelmert(double lat, double lon, double* latOut, double* lonOut) {
  double x, y, z, phi = 0, lam = 0, h1 = 0, h2 = 0;
  const EllipsoidDef grs = PlaneRectEllipsoid(1), bessel = PlaneRectEllipsoid(0);
  GeodeticToGeocentric(lat * pi / 180.0, lon * pi / 180.0, 0.0, grs, &x, &y, &z);
  if (!GeocentricToGeodetic(x - kDx, y - kDy, z - kDz, bessel, &phi, &lam, &h1)) {
    *latOut = lat;
    *lonOut = lon;
    return 1;
  }
  // Second pass from the height the first one reached, so the Tokyo point lands on its ellipsoid.
  GeodeticToGeocentric(lat * pi / 180.0, lon * pi / 180.0, -h1, grs, &x, &y, &z);
  if (!GeocentricToGeodetic(x - kDx, y - kDy, z - kDz, bessel, &phi, &lam, &h2)) {
    *latOut = lat;
    *lonOut = lon;
    return 1;
  }
  *latOut = phi * 180.0 / pi;
  *lonOut = lam * 180.0 / pi;
  return 1;
}
