// The answers about one quick shape: its text line, its XML document and
// the display text of its memo.
#include <cmath>
#include <ctime>

#include "coord/Geodesic.h"
#include "coord/TmParams.h"
#include "geom/PolygonArea.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/HxFileBase.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlWriter.h"

namespace {

// Answers about one shape without changing it: a tab-separated text line, a small XML document,
// and the memo text with its keywords replaced by measured values. The line and the document both
// turn a pattern's key into its index when render parameters are given, so they agree on the
// number. The memo values depend on the set's coordinate type and on decimals asked from the
// project's services. Times are local, and one that cannot be converted gives empty text.
std::u16string TimeText(int64_t t) {
  std::tm local{};
  const std::time_t tt = static_cast<std::time_t>(t);
  if (static_cast<int64_t>(tt) != t || !localtime_r(&tt, &local)) return {};
  return HxFormat(u"%4d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min);
}

std::u16string PointText(const _FPOINT& p) { return HxFormat(u"%.9f %.9f", p.x, p.y); }

// Without render parameters there is no table to search, so the key itself is the number shown.
int PatternNumber(const QShapePat& p, RenderParams* params) {
  return params ? RenderParams::FindPntPatIndex(params, p.RenderID) : p.RenderID;
}

}  // namespace

int KvtQShape::DumpText(const QShapeElm* e, RenderParams* params, std::u16string& out) {
  // A null element leaves out as it was; otherwise the first format replaces its old content and
  // the fields of the class are appended.
  if (!e) return 0;
  out = HxFormat(u"%d\t%I64X\t%s\t%s", e->Type, e->uID, TimeText(e->uTm).c_str(), e->Memo.Text.c_str());
  if (e->IsV()) {
    const auto& v = static_cast<const QShapeV&>(*e);
    out += HxFormat(u"\t%d\t%.2f\t%06x\t%d\t%.2f\t%d\t%06x\t%d\t%.2f", v.LineType, static_cast<double>(v.Width), v.Color,
                    int{v.Fix}, static_cast<double>(v.Arrow), static_cast<int>(v.ArrowFlag), v.FillColor, v.FillType,
                    static_cast<double>(v.Alpha));
    out += u'\t';
    for (size_t k = 0; k < v.Points.size(); ++k) {
      if (k) out += u',';
      out += PointText(v.Points[k]);
    }
  } else if (e->IsS()) {
    const auto& s = static_cast<const QShapeS&>(*e);
    out += u'\t' + PointText(s.Pos);
    out += HxFormat(u"\t%06x\t%d\t%d\t%.2f", s.Color, int{s.Fix}, s.Open, static_cast<double>(s.Size));
  } else if (e->IsT()) {
    const auto& t = static_cast<const QShapeT&>(*e);
    out += u'\t' + PointText(t.Pos);
    out += HxFormat(u"\t%06x\t%d\t%.2f\t%d\t%s", t.Color, int{t.Fix}, static_cast<double>(t.Height), int{t.BkMode},
                    t.Text.c_str());
  } else if (e->IsPat()) {
    const auto& p = static_cast<const QShapePat&>(*e);
    out += u'\t' + PointText(p.Pos);
    out += HxFormat(u"\t%d\t%d\t%.2f", int{p.Fix}, PatternNumber(p, params), p.Size);
  }
  return 1;
}

int QShapeWriteXmlDocument(const QShapeElm* element, RenderParams* params, const _FRECT& box, CFile* file) {
  if (!element || !file) return 0;
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetEncoding(2);
  writer.WriteHeader();
  if (params && element->IsPat()) {
    // Written with its pattern index in place of the key, on a copy.
    std::unique_ptr<QShapeElm> copy = QShapeElm::Clone(element);
    if (!copy) return 0;
    auto& p = static_cast<QShapePat&>(*copy);
    p.RenderID = PatternNumber(p, params);
    copy->WriteXml(writer, 1, &box);
    return 1;
  }
  element->WriteXml(writer, 1, &box);
  return 1;
}

int KvtQShape::GetMemoText(int i, std::u16string& out) const {
  out.clear();
  const QShapeElm* e = GetEntry(i);
  // GetEntry is used rather than GetElm, so an entry that is not live but has a positive Type
  // still gets its memo text.
  if (!e || e->Type < 1) return 0;
  const std::u16string& memo = e->Memo.Text;
  int lengthDecimals = 0, areaDecimals = 0;
  const KvtQShapeServices& services = KvtQShapeGetServices();
  const bool numbers = GetMgr() && services.Decimals && services.Decimals(GetMgr(), lengthDecimals, areaDecimals);
  auto value = [&](const std::u16string& keyword) -> std::u16string {
    // A keyword without a value becomes one space: no decimals to be had, an element other than
    // QShapeV, or an unknown name.
    if (!numbers || !e->IsV()) return u" ";
    const auto& v = static_cast<const QShapeV&>(*e);
    if (HxCompareNoCase(keyword, u"LEN") == 0) {
      double length = 0;
      for (size_t k = 1; k < v.Points.size(); ++k) {
        const _FPOINT& a = v.Points[k - 1];
        const _FPOINT& b = v.Points[k];
        // With Type 2 the points are degrees, x being the longitude, so a plane distance would
        // mean nothing; y is passed before x.
        length += Type == 2 ? GeodesicDistance(a.y, a.x, b.y, b.x, Std == 1 ? 1 : 3) : std::hypot(b.x - a.x, b.y - a.y);
      }
      return HxFormatFixedText(length, lengthDecimals);
    }
    if (HxCompareNoCase(keyword, u"DIM") == 0) {
      std::vector<_FPOINT> ring = v.Points;
      // The area is taken in a plane, so degrees are projected first, on a copy. One zone, set
      // from the first point, serves the whole ring; a zone per point could put the corners on
      // different grids.
      if (Type == 2 && !ring.empty()) {
        TmParams tm;
        tm.SetZoneFromLon(ring[0].x);
        for (_FPOINT& p : ring) {
          double east = 0, north = 0;
          TmForward(tm, p.x, p.y, &east, &north, 0, Std == 1 ? 1 : 0);
          p = _FPOINT(east, north);
        }
      }
      return HxFormatFixedText(FPolygonSignedArea(ring), areaDecimals);
    }
    return u" ";
  };
  // A comma becomes a line break and @$NAME$ a value. For "A,@$LEN$m" the loop writes A and a
  // break, finds the mark at 2, reads LEN from 4 up to the $ at 7, and goes on with m at 8.
  for (size_t k = 0; k < memo.size(); ++k) {
    if (memo[k] == u'@' && k + 1 < memo.size() && memo[k + 1] == u'$') {
      const size_t start = k + 2;
      size_t end = memo.find(u'$', start);
      // An unclosed keyword runs to the end of the memo; k then equals the size and the loop ends.
      if (end == std::u16string::npos) end = memo.size();
      out += value(memo.substr(start, end - start));
      k = end;
      continue;
    }
    out += memo[k] == u',' ? u'\n' : memo[k];
  }
  return 1;
}
