// The editing-shape document's coordinate conversions between degrees,
// plane-rectangular zones and UTM.
#include <functional>

#include "coord/ProjectionEntry.h"
#include "coord/TmParams.h"
#include "coord/UtmZones.h"
#include "shape/KvtEShape.h"
#include "util/HxProgress.h"

// Moves the document's points from one coordinate system to another, then relabels the document to
// match. Each conversion first checks that the document is in the frame it starts from and gives 0
// if not. It reads datum and zone while they still describe the old positions, and hands
// ConvertEveryPoint a function that converts one point. The document's own frame or zone is
// changed after the loop for that reason.
int KvtEShape::ConvertEveryPoint(const std::function<void(_FPOINT&)>& convert, HxProgress* progress) {
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(m_nCount)) : 0;
  for (int i = 1; i <= m_nCount; ++i) {
    // With a mask of 255, Step runs at slots 1, 257, 513 and so on, which keeps progress calls
    // rare in a large document.
    if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, m_nCount)) break;
    KvtEShapeElm* elm = GetElm(i);
    if (!elm) continue;
    ForEachEShapePoint(*elm, convert);
    elm->Recalculate();
  }
  SetModified(TRUE);
  return progress && progress->IsCancelled() ? 0 : 1;
}

namespace {
// Only x and y change; a point that does not convert keeps its place.
void Take(_FPOINT& p, int ok, const _FPOINT& to) {
  if (!ok) return;
  p.x = to.x;
  p.y = to.y;
}
}  // namespace

int KvtEShape::DegToRect(int zone, HxProgress* progress) {
  if (!IsDeg()) return 0;
  const int datum = IsJgd();
  // The lambda holds z by reference and ConvertToRect reads it after the loop, so the document
  // gets the value z has once the points are done.
  int z = zone;
  const int result = ConvertEveryPoint(
      [&](_FPOINT& p) {
        _FPOINT out;
        const int ok = LonLatToPlaneRect(p, z, out, datum);
        Take(p, ok, out);
      },
      progress);
  ConvertToRect(z);
  return result;
}

int KvtEShape::RectToDeg(HxProgress* progress) {
  if (!IsRect(0)) return 0;
  const int datum = IsJgd(), zone = GetRectKei();
  const int result = ConvertEveryPoint(
      [&](_FPOINT& p) {
        _FPOINT geo;
        const int ok = PlaneRectToLonLat(zone, p, geo, datum, nullptr);
        Take(p, ok, geo);
      },
      progress);
  ConvertToDeg();
  return result;
}

int KvtEShape::DegToUtm(int zone, HxProgress* progress) {
  if (!IsDeg()) return 0;
  const int datum = IsJgd();
  TmParams tm;
  // The projection is picked by the zone's central meridian: UTM zone 54 gives 141 degrees east.
  tm.SetZoneFromLon(UtmCentralMeridian(zone));
  const int result = ConvertEveryPoint(
      [&](_FPOINT& p) {
        double e = 0, n = 0;
        const int ok = TmForward(tm, p.x, p.y, &e, &n, 0, datum);
        Take(p, ok, _FPOINT(e, n));
      },
      progress);
  ConvertToUtm(zone);
  return result;
}

int KvtEShape::UtmToDeg(HxProgress* progress) {
  if (!IsRectNoKei()) return 0;
  const int datum = IsJgd();
  TmParams tm;
  tm.SetZoneFromLon(UtmCentralMeridian(GetUtmZone()));
  const int result = ConvertEveryPoint(
      [&](_FPOINT& p) {
        double lon = 0, lat = 0;
        TmInverse(tm, p.x, p.y, &lon, &lat, datum);
        Take(p, 1, _FPOINT(lon, lat));
      },
      progress);
  ConvertToDeg();
  return result;
}

int KvtEShape::ChangeRectZone(int zone, HxProgress* progress) {
  if (!IsRect(0)) return 0;
  const int datum = IsJgd(), from = GetRectKei();
  int z = zone;
  const int result = ConvertEveryPoint(
      [&](_FPOINT& p) {
        _FPOINT geo, out;
        // Two zones have different origins, so a point goes through longitude and latitude; if
        // either leg fails it keeps its old position.
        if (!PlaneRectToLonLat(from, p, geo, datum, nullptr)) return;
        const int ok = LonLatToPlaneRect(geo, z, out, datum);
        Take(p, ok, out);
      },
      progress);
  InfoForEdit().RectKei = static_cast<decltype(InfoForEdit().RectKei)>(z);
  Update();
  return result;
}
