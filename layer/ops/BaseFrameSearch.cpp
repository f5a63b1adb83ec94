// A point search given in the frame of the project's base layer: the point
// and the tolerances go into the layer's frame, the hits come back.
#include <cmath>

#include "coord/ProjectionEntry.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"

namespace {

enum FrameKind { kKindPlaneZone = 1, kKindDeg = 2, kKindUtm = 4 };

// Has a meaning only for the two zoned kinds; the callers check the kind before asking.
int ZoneOf(const CoordInfo& f, int kind) {
  return static_cast<int>(kind == kKindUtm ? f.Info().UtmZone : f.Info().RectKei);
}

// p from frame `from` into frame `to` (back is set on the way from the layer
// to the base); a pair without a conversion keeps p.
_FPOINT ConvertBetween(const CoordInfo& from, const CoordInfo& to, const _FPOINT& p, bool back) {
  // UTM to UTM and plane to UTM go through longitude and latitude in geo; equal zones return p
  // untouched, which spares it the rounding of a round trip.
  const int a = from.GetCoordKind();
  const int b = to.GetCoordKind();
  _FPOINT geo = p, out = p;
  if (a == kKindUtm) {
    if (b == kKindUtm) {
      if (ZoneOf(from, a) == ZoneOf(to, b)) return p;
      from.UtmToLonLat(p, geo);
      to.LonLatToUtm(geo, out, nullptr);
      return out;
    }
    if (b == kKindDeg) {
      from.UtmToLonLat(p, out);
      return out;
    }
    if (b == kKindPlaneZone) {
      from.UtmToLonLat(p, geo);
      to.LonLatToRect(geo, out);
      return out;
    }
  } else if (a == kKindPlaneZone) {
    if (b == kKindUtm) {
      from.RectToLonLat(p, geo, nullptr);
      to.LonLatToUtm(geo, out, nullptr);
      return out;
    }
    if (b == kKindPlaneZone) {
      if (ZoneOf(from, a) == ZoneOf(to, b)) return p;
      from.RectToRect(p, ZoneOf(to, b), out);
      return out;
    }
    if (b == kKindDeg) {
      from.RectToLonLat(p, out, nullptr);
      return out;
    }
  } else if (a == kKindDeg) {
    if (b == kKindUtm) {
      // Forward, the layer's own projection is used. On the way back the meridian comes from the
      // base's zone number: zone 54 gives 54 * 6 - 183 = 141 degrees.
      if (!back) {
        to.LonLatToUtm(p, out, nullptr);
        return out;
      }
      // Into the base's own zone, at its central meridian.
      LonLatToUtmAt(p, out, ZoneOf(to, b) * 6.0 - 183.0, from.IsJgd(), nullptr);
      return out;
    }
    if (b == kKindPlaneZone) {
      int zone = ZoneOf(to, b);
      LonLatToPlaneRect(p, zone, out, from.IsJgd());
      return out;
    }
  }
  return p;
}

}  // namespace

int SearchAtPointInBaseFrame(const KvtLayer* layer, const _FPOINT& p, int kind, HitList& hits, int options,
                             double scale, const LayerSearchMode* mode) {
  if (!layer) return 0;
  KvtMgr* project = layer->GetMgr();
  const KvtLayer* base = project ? KvtLayerGetServices().GetProjectBaseLayer(project) : nullptr;
  const int baseKind = base ? base->GetCoordKind() : 0;
  const int ownKind = layer->GetCoordKind();
  // With no base, baseKind is 0, so a zoned layer fails the first comparison and an unzoned one
  // never reaches ZoneOf: the null base is not read.
  const bool sameFrame = baseKind == ownKind && ((ownKind != kKindPlaneZone && ownKind != kKindUtm) ||
                                                 ZoneOf(*base, baseKind) == ZoneOf(*layer, ownKind));
  if (!base || base == layer || sameFrame) return SearchAtPoint(*layer, p, kind, hits, options, scale, mode);

  const _FPOINT q = ConvertBetween(*base, *layer, p, false);
  const HitPair given = hits.Tolerance;
  // The tolerances are lengths, so they go through metres: measured in the base at p, then in the
  // layer at q. The place matters because a degree of longitude shrinks towards the poles, to
  // about half its equator length at 60 degrees of latitude; x and y are therefore converted
  // apart.
  double mx = given.x, my = given.y;
  base->DegLengthToMeters(given.x, &mx, nullptr, &p);
  base->DegLengthToMeters(given.y, nullptr, &my, &p);
  double lx = mx, ly = my;
  layer->MetersToDegLength(mx, &lx, nullptr, &q);
  layer->MetersToDegLength(my, nullptr, &ly, &q);
  hits.Tolerance.Set(lx, ly);

  // Entries already in hits are left alone; only those added by this search are in the layer's
  // frame and need converting back.
  const int before = hits.GetCount();
  const int answer = SearchAtPoint(*layer, q, kind, hits, options, scale, mode);
  for (int i = before; i < hits.GetCount(); ++i) hits.SetPos(i, ConvertBetween(*layer, *base, hits[i].Pos, true));
  // Restored so that the caller's list can go on to another search with its base-frame tolerances.
  hits.Tolerance = given;
  return answer;
}
