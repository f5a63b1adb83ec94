/*
 * Searches the raw bytes of a PDF for its map frame and turns it into four corner positions, a
 * zone and optional control points. PdfReadGeoInfo loads the bytes under a size limit and hands
 * them to PdfReadGeoInfoBytes, which finds the WKT, takes the zone from it, reads the GPTS and
 * LPTS lists and brings both into one corner order. QuadCornerMap then carries the corners of the
 * unit square over to map positions. Results are written step by step, so a return of 0 can leave
 * some of them changed.
 */
#include "pdf/PdfGeoImport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>

#include "coord/PlaneRect.h"
#include "geom/QuadCornerMap.h"
#include "platform/win/WinAsciiCase.h"
#include "doc/BlockFile.h"
#include "util/HxConf.h"
#include "util/HxOpenFile.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"

namespace {

constexpr size_t kScanBytes = 4095;
constexpr size_t kNpos = std::string_view::npos;

// The first place of `needle` at or after `from`; npos when none.
size_t Find(std::string_view data, std::string_view needle, size_t from = 0) {
  if (from > data.size()) return kNpos;
  return data.find(needle, from);
}

// At most 4095 bytes of the text, to its first zero byte, in upper case.
std::string UpperScan(std::string_view text) {
  std::string out(text.substr(0, std::min(text.size(), kScanBytes)));
  if (const size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
  WinAsciiMakeUpper(out);
  return out;
}

// A decimal number at the start of `text` in the C locale; false when none.
bool ReadNumber(std::string_view text, double& value) {
  // from_chars takes a minus sign but no plus, so a plus is skipped by hand. Reading stops at the
  // first character that does not belong: "36]" gives 36.
  size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr != text.data() + i;
}

// Unlike ReadNumber this takes no plus sign; a number too large for int counts as none.
bool ReadInt(std::string_view text, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr != text.data();
}

// The numbers of a list, split at any of `separators`; at most `most`.
std::vector<double> SplitNumbers(std::string_view text, const char* separators, size_t most) {
  std::vector<double> out;
  size_t i = 0;
  // strchr also matches the zero that ends `separators`, so a zero byte in the text separates as
  // well. Pieces that do not start with a number are dropped.
  while (i < text.size() && out.size() < most) {
    while (i < text.size() && std::strchr(separators, text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !std::strchr(separators, text[j])) ++j;
    if (j > i) {
      double v = 0;
      if (ReadNumber(text.substr(i, j - i), v)) out.push_back(v);
    }
    i = j;
  }
  return out;
}

// The number that starts one character after `key`.
bool WktValueAfter(std::string_view text, std::string_view key, double& value) {
  const size_t at = text.find(key);
  // The one character skipped is the comma in `"CENTRAL_MERIDIAN",139`; a blank after it makes the
  // read fail. The length test keeps substr from throwing when the text ends at the key.
  if (at == kNpos || at + key.size() + 1 > text.size()) return false;
  return ReadNumber(text.substr(at + key.size() + 1), value);
}

}  // namespace

void WktDetectZone(std::string_view text, int* zone) {
  // `*zone` is written only when a plane-rectangular zone is found, so the caller must set its
  // default first.
  const std::string t = UpperScan(text);
  // The number after the first of the two spellings found; 0 when none.
  auto numberAfter = [&t](const char* underscored, const char* spaced) {
    for (const char* key : {underscored, spaced}) {
      const size_t at = t.find(key);
      if (at == std::string::npos) continue;
      int z = 0;
      // The first spelling present decides, even when no number follows it.
      return ReadInt(std::string_view(t).substr(at + std::strlen(key)), z) ? z : 0;
    }
    return 0;
  };
  // A named zone out of its range names nothing: the origin decides.
  if (const int z = numberAfter("JAPAN_ZONE_", "JAPAN ZONE "); z >= 1 && z <= 19) {
    *zone = z;
    return;
  }
  // A UTM name ends the search with `*zone` untouched; otherwise its origin and meridian would go
  // on to the zone selection below.
  if (const int z = numberAfter("UTM_ZONE_", "UTM ZONE "); z >= 1 && z <= 60) return;
  double lat = 0, lon = 0;
  if (WktValueAfter(t, "\"LATITUDE_OF_ORIGIN\"", lat) && WktValueAfter(t, "\"CENTRAL_MERIDIAN\"", lon)) {
    const int z = PlaneRectSelectKei(_FPOINT(lon, lat), nullptr, 0);
    if (z > 0) *zone = z;
  }
}

int PdfParsePointArray(std::string_view text, const char* key, std::vector<_FPOINT>& points, int latFirst) {
  points.clear();
  const std::string t = UpperScan(text);
  // The text is in upper case by now, so `key` must be too.
  const size_t at = t.find(key);
  if (at == std::string::npos) return 0;
  // The extra one steps over the character behind the key: "/GPTS[35 139" is read from 35 on. If
  // that character is a blank, the bracket after it is dropped as a separator.
  const size_t from = at + std::strlen(key) + 1;
  if (from > t.size()) return 0;
  const size_t end = t.find(']', from);
  const std::string_view list = std::string_view(t).substr(from, end == std::string::npos ? kNpos : end - from);
  const std::vector<double> n = SplitNumbers(list, "[ \r\n\t,", 32);
  if (n.size() <= 3) return 0;
  // With latFirst, "35 139" becomes x 139, y 35. An odd last number has no partner and is left
  // out.
  for (size_t i = 0; i + 1 < n.size() && points.size() < 16; i += 2)
    points.push_back(latFirst ? _FPOINT(n[i + 1], n[i]) : _FPOINT(n[i], n[i + 1]));
  return static_cast<int>(points.size());
}

int PdfParseBBox(std::string_view text, double box[4]) {
  const size_t key = Find(text, "BBox");
  if (key == kNpos) return 0;
  const size_t open = Find(text, "[", key);
  if (open == kNpos) return 0;
  const size_t close = Find(text, "]", open);
  if (close == kNpos) return 0;
  const std::string_view inside = text.substr(open + 1, std::min(close - open - 1, kScanBytes));
  const std::vector<double> n = SplitNumbers(inside, " ,\r\n\t", 4);
  // What was found is stored even when fewer than four numbers make the result 0.
  for (size_t i = 0; i < n.size(); ++i) box[i] = n[i];
  return n.size() == 4 ? 1 : 0;
}

int SortQuadCorners(std::vector<_FPOINT>& gpts, std::vector<_FPOINT>& lpts, int latFirst) {
  if (gpts.size() < 4 || lpts.size() < 4) return 0;
  double cx = 0, cy = 0;
  for (int i = 0; i < 4; ++i) cx += gpts[i].x / 4, cy += gpts[i].y / 4;
  // The quadrant of each slot: x left (-1) or right (+1), y below (-1) or above (+1).
  static const int kLatFirst[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  // These slots run upper left, lower left, lower right, upper right; those of the table above run
  // lower left, upper left, upper right, lower right.
  static const int kOther[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
  const int(*slots)[2] = latFirst ? kLatFirst : kOther;
  std::vector<_FPOINT> g(gpts.begin(), gpts.begin() + 4), l(lpts.begin(), lpts.begin() + 4), sg(4), sl(4);
  bool used[4] = {};
  for (int s = 0; s < 4; ++s) {
    int found = -1;
    for (int i = 0; i < 4 && found < 0; ++i) {
      if (used[i]) continue;
      // The comparisons are strict, so a point level with the mean fits no slot. A diamond (0,1),
      // (1,0), (2,1), (1,2) has its mean at (1,1) and cannot be sorted.
      const bool xs = slots[s][0] < 0 ? g[i].x < cx : g[i].x > cx;
      const bool ys = slots[s][1] < 0 ? g[i].y < cy : g[i].y > cy;
      if (xs && ys) found = i;
    }
    if (found < 0) return 0;
    used[found] = true;
    sg[s] = g[found];
    sl[s] = l[found];
  }
  std::copy(sg.begin(), sg.end(), gpts.begin());
  std::copy(sl.begin(), sl.end(), lpts.begin());
  return 1;
}

int FindNumberAfter(std::string_view text, const char* name, double* value) {
  const size_t at = text.find(name);
  if (at == kNpos) return 0;
  size_t i = at + std::strlen(name);
  // For `Standard_Parallel_1",33.5` this passes the quote and the comma and stops at 33.5.
  while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '+' && text[i] != '-')
    ++i;
  if (i >= text.size()) return 0;
  double v = 0;
  if (!ReadNumber(text.substr(i, std::min<size_t>(64, text.size() - i)), v)) return 0;
  *value = v;
  return 1;
}

int PdfReadGeoInfoBytes(std::string_view data, _FPOINT corners[4], int* zone, std::vector<_BPOS>* controlPoints,
                        std::vector<double>* parameters) {
  int kind = 1;
  if (parameters) {
    const size_t projcs = Find(data, "(PROJCS[");
    if (projcs != kNpos && projcs > 0) {
      const std::string_view rest = data.substr(projcs);
      double p1 = 0, p2 = 0, cm = 0;
      if (Find(rest, "Lambert_Conformal_Conic") != kNpos) {
        // The kind rises above 1 only when each value it promises was read; a missing one leaves
        // it at 1.
        if (FindNumberAfter(rest, "Standard_Parallel_1", &p1) && FindNumberAfter(rest, "Standard_Parallel_2", &p2) &&
            FindNumberAfter(rest, "Central_Meridian", &cm)) {
          kind = 2;
          parameters->insert(parameters->end(), {p1, p2, cm});
        }
      } else if (Find(rest, "Transverse_Mercator") != kNpos && FindNumberAfter(rest, "Central_Meridian", &cm)) {
        kind = 3;
        parameters->push_back(cm);
      }
    }
  }
  if (zone) *zone = 0;
  // The parenthesis that opens a PDF string is part of the key, so a GEOGCS nested inside a PROJCS
  // text does not match.
  size_t w = Find(data, "(GEOGCS");
  if (w == kNpos) w = Find(data, "(PROJCS");
  if (w == kNpos || w == 0) return 0;
  double box[4] = {0, 0, 0, 0};
  const size_t viewport = Find(data, "/Viewport");
  if (viewport != kNpos && viewport > 0) PdfParseBBox(data.substr(viewport), box);
  int detected = 0;
  WktDetectZone(data.substr(w), &detected);
  if (zone) *zone = detected;
  // The point lists may stand before the WKT, so the search starts up to 4000 bytes ahead of it:
  // from 6000 for a WKT at 10000, from 0 for one at 2500.
  const size_t s = w > 4000 ? w - 4000 : 0;
  const size_t g = Find(data, "/GPTS", s);
  if (g == kNpos) return 0;
  std::vector<_FPOINT> gpts, lpts;
  PdfParsePointArray(data.substr(g), "/GPTS", gpts, 1);
  const size_t l = Find(data, "/LPTS", s);
  if (l != kNpos) PdfParsePointArray(data.substr(l), "/LPTS", lpts, 0);
  if (gpts.size() < 2) return 0;
  // A box [0 792 612 0] has its top edge first, [0 0 612 792] its bottom edge. Without a viewport
  // box the zeros count as top first.
  const bool topFirst = !(box[3] > box[1]);
  // Without four point pairs there is nothing to map, so the corners are the upright bounds of the
  // GPTS points, and no control points are appended.
  if (gpts.size() != 4 || lpts.size() < gpts.size()) {
    double x1 = gpts[0].x, y1 = gpts[0].y, x2 = x1, y2 = y1;
    for (const _FPOINT& p : gpts) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
    corners[0] = _FPOINT(x1, y1);
    corners[1] = _FPOINT(x1, y2);
    corners[2] = _FPOINT(x2, y2);
    corners[3] = _FPOINT(x2, y1);
    return kind;
  }
  const bool sorted = SortQuadCorners(gpts, lpts, 1) != 0;
  // After sorting, index 0 is the lower left and 1 the upper left. A larger y at the upper left
  // means LPTS counts upward, so y is turned to count downward: 0.9 becomes 0.1.
  if (topFirst && lpts[1].y > lpts[0].y)
    for (_FPOINT& p : lpts) p.y = 1 - p.y;
  _FPOINT lq[4] = {lpts[0], lpts[1], lpts[2], lpts[3]}, gq[4] = {gpts[0], gpts[1], gpts[2], gpts[3]};
  QuadCornerMap map;
  // Unsorted lists have no known corner order, so the map is given the GPTS positions too.
  if (sorted) map.SetCorners(lq);
  else map.SetCornersAligned(lq, gq);
  const _FPOINT unit[4] = {_FPOINT(0, 1), _FPOINT(0, 0), _FPOINT(1, 0), _FPOINT(1, 1)};
  for (int i = 0; i < 4; ++i) {
    _FPOINT out;
    map.MapPoint(unit[i], gq, out);
    corners[i].x = out.x;
    corners[i].y = out.y;
  }
  // With y counting downward, the unit points above give lower left, upper left, upper right,
  // lower right. With y counting upward they give upper left, lower left, lower right, upper
  // right, and the two swaps restore the promised order.
  if (!topFirst) {
    std::swap(corners[0], corners[1]);
    std::swap(corners[2], corners[3]);
  }
  // Image positions are handed out with y counting downward in both cases, so a bottom-first y of
  // 0.9 becomes 0.1.
  if (controlPoints)
    for (int j = 0; j < 4; ++j) {
      _BPOS b{};
      b.Used = 1;
      b.P.x = lpts[j].x;
      b.P.y = topFirst ? lpts[j].y : 1 - lpts[j].y;
      b.R.x = gpts[j].x;
      b.R.y = gpts[j].y;
      controlPoints->push_back(b);
    }
  return kind;
}

int PdfReadGeoInfo(const std::u16string& path, _FPOINT corners[4], int* zone, std::vector<_BPOS>* controlPoints,
                   std::vector<double>* parameters) {
  const std::string os = HxOsPath(path);
  // Widening before the multiplication matters: 4096 megabytes would overflow an int. A negative
  // setting becomes 0, which reads nothing.
  const int64_t cap = static_cast<int64_t>(std::max(HxConfGetInt(u"PDFImport", u"PdfConvMaxMB", 256), 0)) * 1048576;
  std::string data;
  try {
    // This and the other early returns here leave `corners` and `*zone` unwritten, so callers need
    // their own starting values.
    if (cap <= 1) return 0;
    if (HxIsUrl(path.c_str())) {
      // An address is downloaded whole by the URL opener, then scanned as a file is.
      std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
      if (!file) return 0;
      const uint64_t length = file->GetLength();
      if (length >= static_cast<uint64_t>(cap)) return 0;
      data.resize(static_cast<size_t>(length));
      file->SeekToBegin();
      if (length && !DocReadExact(file.get(), data.data(), length)) return 0;
    } else if (os.empty() || !HxRoadReadName(os, data, static_cast<uint64_t>(cap - 1))) {
      // A road name is read beneath its folder, never through a link planted there.
      return 0;
    }
    data.append(256, '\0');
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const size_t length = data.size() - 256;
  // The zero bytes behind the file keep every scan inside the buffer.
  return PdfReadGeoInfoBytes(std::string_view(data.data(), length), corners, zone,
                             controlPoints, parameters);
}

int PdfGetGeoInfo(const std::u16string& path, _FPOINT corners[4], int* zone, std::vector<_BPOS>* controlPoints) {
  return PdfReadGeoInfo(path, corners, zone, controlPoints, nullptr) > 0 ? 1 : 0;
}
