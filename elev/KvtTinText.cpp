// The text exchange: one triangle per line (three corners, northing first
// unless options bit 0), with the ESRI well-known text of the frame in a
// ".prj" file beside it. Numbers are read and written in the C locale.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "coord/PlaneRect.h"
#include "doc/BlockFile.h"
#include "elev/KvtTin.h"
#include "elev/PrjText.h"
#include "elev/TinPredicates.h"
#include "util/HxCLocale.h"
#include "util/HxEncoding.h"
#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxOpenFile.h"
#include "util/HxProgress.h"
#include "util/HxXmlFile.h"
#include "util/HxWideText.h"

std::u16string TinPathWithExtension(const std::u16string& path, const char16_t* ext);

namespace {

constexpr size_t kMaxLine = 8191;

bool IsCsv(const std::u16string& path) { return HxEndsWithNoCase(path, u".csv"); }

// uselocale changes the locale of the calling thread alone, and the old one is restored before
// returning. The decimal sign is therefore a point whatever the user's settings. Text beyond 1023
// characters is cut.
std::string FormatC(const char* format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  locale_t old = uselocale(HxCLocale());
  std::vsnprintf(buffer, sizeof buffer, format, ap);
  uselocale(old);
  va_end(ap);
  return buffer;
}

// Leaves two bytes for each UTF-16 unit. A failed conversion gives an empty string, and the result
// ends at the first zero byte.
std::string Narrow(const std::u16string& text) {
  std::string out(text.size() * 2 + 2, '\0');
  const int n = HxToNarrow(text.c_str(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The well-known text of the frame, empty for frames without one.
std::string ProjectionText(const CoordInfo& frame) {
  if (frame.IsPaper() || frame.IsRectNoKei()) return {};
  const bool jgd = frame.IsJgd();
  const char* gcs = jgd ? "GCS_JGD_2000" : "GCS_Tokyo";
  const char* datum = jgd ? "D_JGD_2000" : "D_Tokyo";
  const char* spheroid = jgd ? "GRS_1980" : "Bessel_1841";
  const char* axis = jgd ? "6378137.0" : "6377397.155";
  const char* flattening = jgd ? "298.257222101" : "299.1528128";
  if (frame.IsDeg())
    return HxFormatA("GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],"
                     "UNIT[\"Degree\",0.0174532925199433]]",
                     gcs, datum, spheroid, axis, flattening);
  if (!frame.IsType(1)) return {};
  const int zone = frame.GetRectKei();
  double origin[2] = {0, 0};
  if (!PlaneRectOrigin(zone, origin)) return {};
  // PlaneRectOrigin gives the longitude first and the latitude second, in radians, while the
  // well-known text wants degrees.
  const std::string lon = Narrow(HxFormatNumber(origin[0] * 180.0 / std::numbers::pi, 13));
  const std::string lat = Narrow(HxFormatNumber(origin[1] * 180.0 / std::numbers::pi, 1));
  return HxFormatA("PROJCS[\"%s_%d\",GEOGCS[\"%s\",DATUM[\"%s\",SPHEROID[\"%s\",%s,%s]],PRIMEM[\"Greenwich\",0.0],"
                   "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                   "PARAMETER[\"False_Easting\",0.0],PARAMETER[\"False_Northing\",0.0],"
                   "PARAMETER[\"Central_Meridian\",%s],PARAMETER[\"Scale_Factor\",0.9999],"
                   "PARAMETER[\"Latitude_Of_Origin\",%s],UNIT[\"Meter\",1.0]]",
                   jgd ? "JGD2000_Japan_Zone" : "Japan_Zone", zone, gcs, datum, spheroid, axis, flattening,
                   lon.c_str(), lat.c_str());
}

// Commit is reached only after all bytes are written; a file exception returns false before it.
bool WriteWhole(const std::u16string& path, const std::string& bytes) {
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return false;
  try {
    DocWriteBytes(file.get(), bytes.data(), bytes.size(), 0, {});
  } catch (const CFileException&) {
    return false;
  }
  return file->Commit() != 0;
}

// At most `cap` bytes of the file; false when it does not open.
bool ReadCapped(const std::u16string& path, size_t cap, std::string& out, bool wholeFile) {
  out.clear();
  std::unique_ptr<CFile> file;
  try {
    // Local paths, and web and FTP addresses through the URL opener.
    file.reset(HxOpenReadFile(path.c_str()));
    if (!file) return false;
    const uint64_t size = file->GetLength();
    // With wholeFile set, cap is ignored, which is why ImportText can pass 0.
    const size_t take = wholeFile ? static_cast<size_t>(std::min<uint64_t>(size, SIZE_MAX / 2)) : std::min<size_t>(size, cap);
    out.resize(take);
    // A read that falls short leaves out empty but still returns true. The import then fails
    // because it finds no triangle line.
    if (take > 0 && !DocReadExact(file.get(), out.data(), take)) out.resize(0);
    return true;
  } catch (const CFileException&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

double ReadNumber(const std::string& token) { return strtod_l(token.c_str(), nullptr, HxCLocale()); }

// Rounds x to thousandths and keeps the low 13 bits: 12.3456 becomes 12346, then 4154. Values
// 8.192 apart share a key, which costs some extra comparisons but merges nothing, since Find tests
// the actual points. NaN and values too large for the integer type get key 0.
int64_t MergeKey(double x) {
  const double r = x * 1000.0;
  const double rounded = r >= 0 ? std::floor(r + 0.5) : std::ceil(r - 0.5);
  if (!(std::fabs(rounded) < 9.2e18)) return 0;
  return static_cast<int64_t>(rounded) & 0x1FFF;
}


}  // namespace

// The whole text is built in memory first, so a cancel returns before any file is written.
// Triangles whose key is zero or negative are left out.
BOOL KvtTin::ExportText(const std::u16string& path, int options, HxProgress* progress) {
  if (m_nTri <= 0) return FALSE;
  const bool csv = IsCsv(path);
  const char* format = csv ? "%15.8f,%15.8f,%10.3f,%15.8f,%15.8f,%10.3f,%15.8f,%15.8f,%10.3f\r\n"
                           : "%15.8f %15.8f %10.3f %15.8f %15.8f %10.3f %15.8f %15.8f %10.3f\r\n";
  const unsigned mask = progress ? HxProgress::GetStepMask(m_nTri) : 0;
  std::string text;
  for (int i = 1; i <= m_nTri; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, m_nTri)) return FALSE;
    const _TINTRI& t = m_pTri[i];
    if (t.key <= 0) continue;
    double v[9];
    for (int k = 0; k < 3; ++k) {
      const _FPOINT& p = m_pPoint[t.corner[k]];
      v[3 * k] = (options & 1) ? p.x : p.y;
      v[3 * k + 1] = (options & 1) ? p.y : p.x;
      v[3 * k + 2] = p.z;
    }
    text += FormatC(format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  }
  if (!WriteWhole(path, text)) return FALSE;
  const std::string prj = ProjectionText(*this);
  // The projection file is an extra: the export still succeeds when it cannot be written.
  if (!prj.empty()) WriteWhole(TinPathWithExtension(path, u".prj"), prj);
  return TRUE;
}

BOOL KvtTin::ImportText(const std::u16string& path, int options, HxProgress* progress) {
  std::string bytes;
  if (!ReadCapped(path, 0, bytes, true) || !ImportTextData(bytes, options, progress)) return FALSE;
  // This must follow the import, because ApplyProjectionText uses the box that ImportTextData
  // stores. A missing projection file does not make the import fail.
  ReadProjection(TinPathWithExtension(path, u".prj"));
  return TRUE;
}

namespace {

// The points read so far, filed by their merge key and a band of y twice the
// frame's tolerance high, so that a point looks only at the few points of
// its key near its y (many points on one x once made the import quadratic).
// The point it merges with is the earliest one within the tolerance, as a
// scan of its key in the order of reading would find.
class TextPointFile {
public:
  explicit TextPointFile(double tolerance)
      : m_band(tolerance > 0 && tolerance < 1e12 ? 2 * tolerance : 1.0) {}

  // The earliest filed point that `same` accepts, 0 when none.
  template <class Same>
  int Find(const _FPOINT& p, Same same) const {
    const int64_t x = MergeKey(p.x), y = Band(p.y);
    int found = 0;
    // Points within the tolerance are at most one band apart, though they may lie on either side
    // of a border. With tolerance 0.01 a band is 0.02 high, so y values 0.019 and 0.021 fall in
    // bands 0 and 1.
    for (int64_t b = y - 1; b <= y + 1; ++b) {
      const auto it = m_points.find(Key{x, b});
      if (it == m_points.end()) continue;
      for (int candidate : it->second) {
        // The numbers in a band ascend, so nothing after this one can be earlier than the point
        // already found. This holds as long as Add is called with growing numbers.
        if (found && candidate > found) break;
        if (same(candidate)) {
          found = candidate;
          break;
        }
      }
    }
    return found;
  }
  void Add(const _FPOINT& p, int index) { m_points[Key{MergeKey(p.x), Band(p.y)}].push_back(index); }

private:
  struct Key {
    int64_t x, y;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      // x is below 8192, so multiplying y by the larger 8209 keeps different keys apart before the
      // 64-bit product wraps.
      return std::hash<uint64_t>()(static_cast<uint64_t>(k.y) * 8209u + static_cast<uint64_t>(k.x));
    }
  };
  int64_t Band(double y) const {
    const double b = std::floor(y / m_band);
    // NaN and huge values go to band 0, which keeps the cast defined and leaves room for the y - 1
    // and y + 1 in Find.
    return std::fabs(b) < 4e18 ? static_cast<int64_t>(b) : 0;
  }

  double m_band;
  std::unordered_map<Key, std::vector<int>, KeyHash> m_points;
};

}  // namespace

// Reads each line with nine numbers as a triangle and merges corners that coincide. Boxes,
// neighbours and orientation are worked out once all lines are in. Returns FALSE when no line gave
// a triangle.
BOOL KvtTin::ImportTextData(const std::string& bytes, int options, HxProgress* progress) {
  // Starts empty, so corners merge with points of this text and not with points the network held
  // before.
  TextPointFile filed(Info().Epsilon);
  int lines = 0, added = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(pos, std::min(end - pos, kMaxLine));
    pos = end + 1;
    ++lines;
    // Progress is reported every 256 lines, in bytes. A cancel ends the reading, but the triangles
    // read so far are completed and kept.
    if (progress && (lines & 255) == 1 && progress->Step(static_cast<int>(std::min<size_t>(pos, INT32_MAX)),
                                                         static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX))))
      break;
    std::vector<std::string> tokens;
    size_t at = 0;
    // Spaces, commas, tabs and carriage returns all separate, and a run of them counts as one, so
    // an empty field between two commas is not seen. Anything after the ninth number is ignored.
    while (tokens.size() < 9) {
      at = line.find_first_not_of(" ,\t\r\n", at);
      if (at == std::string::npos) break;
      const size_t stop = line.find_first_of(" ,\t\r\n", at);
      tokens.push_back(line.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
      if (stop == std::string::npos) break;
      at = stop;
    }
    if (tokens.size() < 9) continue;
    // Room is made before t is bound, so that the reference does not point into an array that is
    // then moved. If there is none, the triangles already read are kept.
    if (!ReservePoints(3) || !ReserveTriangles(1)) break;
    _TINTRI& t = m_pTri[++m_nTri];
    t = _TINTRI{};
    t.key = m_nTri;
    t.nb[0] = t.nb[1] = t.nb[2] = -1;
    for (int k = 0; k < 3; ++k) {
      const double first = ReadNumber(tokens[3 * k]), second = ReadNumber(tokens[3 * k + 1]);
      // Without options bit 0 the first number is y and the second x, matching ExportText, so the
      // same options value reads back what it wrote.
      const _FPOINT corner((options & 1) ? first : second, (options & 1) ? second : first, ReadNumber(tokens[3 * k + 2]));
      int index = filed.Find(corner, [&](int candidate) { return IsSamePoint(m_pPoint[candidate], corner); });
      if (index == 0) {
        index = AddPoint(corner);
        filed.Add(corner, index);
      }
      t.corner[k] = index;
    }
    ++added;
  }
  if (added == 0) return FALSE;
  // The box starts inside out, so the first point added sets all four sides.
  _FRECT box(INFINITY, INFINITY, -INFINITY, -INFINITY);
  for (int i = 1; i <= m_nTri; ++i) {
    // Must come before the box is extended, which reads the x1 to y2 set here.
    SetTriangleGeometry(m_pTri[i]);
    TinExtendBox(box, _FPOINT(m_pTri[i].x1, m_pTri[i].y1, 0));
    TinExtendBox(box, _FPOINT(m_pTri[i].x2, m_pTri[i].y2, 0));
  }
  UpdateNeighbours();
  OrientTriangles();
  SetRotRect(HxRotRect(box));
  m_rcTextBox = box;
  return TRUE;
}

void KvtTin::ReadProjection(const std::u16string& path) {
  std::string prj;
  if (ReadPrjFile(path, prj)) ApplyProjectionText(std::move(prj));
}

void KvtTin::ApplyProjectionText(std::string prj) {
  const _FRECT box = m_rcTextBox;
  prj.resize(std::strlen(prj.c_str()));
  if (prj.empty()) return;
  // The text is applied to a copy of the current frame, so whatever it does not set keeps its
  // present value. An empty text returned above without touching the frame.
  _COORDINFO block = GetCoordInfo();
  ApplyPrjText(std::move(prj), block);
  SetData(block);
  // The rectangle is set again under the new frame, from the box of the imported triangles.
  SetRotRect(HxRotRect(box));
}
