/*
 * Turns each drawable arc or polygon of a layer into one record of a growing byte buffer, which is
 * then copied to an exactly sized block for the caller. An element passes through three steps: its
 * pen or brush is found by the value of its render-key field, its points are taken from the
 * element or reduced to a circle, and AppendRecord writes both. An element that fails a step is
 * skipped and leaves no partial record. Polygons are sorted by area first, so that large ones do
 * not cover the small ones when the records are drawn in order.
 */
#include "layer/measure/Areas.h"
#include "layer/ops/DrawRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "db/KvtDb.h"
#include "geom/ArcPolyline.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/LayerDisp.h"
#include "layer/SplineFitMap.h"
#include "layer/search/RenderKey.h"
#include "layer/topology/Rings.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"

namespace {

constexpr int kStyleArea = 108;
constexpr int kDefaultArcKey = 100;

// The circle of a current shape record of type 10 or 11 as centre and a point on it.
bool CircleOf(const KvtLayer& layer, int arc, std::vector<_FPOINT>& points) {
  const _ARC* a = layer.GetArc(arc);
  const SplineFitMap* fits = layer.GetSplineFits();
  // The fit is looked up with the arc's TM; without a fit of type 10 or 11 the result is false and
  // the callers use the element's own points.
  const SplineFit* fit = a && fits ? fits->LookupCurrent(arc, static_cast<uint32_t>(a->TM)) : nullptr;
  if (!fit || (fit->type != 10 && fit->type != 11)) return false;
  // The first two points of type 10 are taken as they stand, while type 11 needs the circle
  // computed through its three points: (1,0), (0,1), (-1,0) give centre (0,0), radius 1 and the
  // second point (1,0).
  if (fit->type == 10) {
    if (fit->points.size() < 2) return false;
    points.assign(fit->points.begin(), fit->points.begin() + 2);
    return true;
  }
  if (fit->points.size() < 3) return false;
  _FPOINT centre;
  double radius = 0;
  if (!CircleCentre3P(fit->points[0], fit->points[1], fit->points[2], centre, radius)) return false;
  points = {centre, _FPOINT(centre.x + radius, centre.y, centre.z)};
  return true;
}

// Grows the buffer by 116 + 24 bytes per point, so a circle with its two points takes 164 bytes. A
// reader finds the next record from the point count alone, as nothing stands between records.
void AppendRecord(std::vector<uint8_t>& buffer, const KvtLayer& layer, int32_t flags, const uint8_t* style,
                  int styleBytes, const std::vector<_FPOINT>& points) {
  const size_t at = buffer.size();
  // The zero fill leaves defined bytes behind a style shorter than the 108-byte area. The record
  // pointer is taken after this call because resizing may move the buffer.
  buffer.resize(at + kDrawRecordHead + 24 * points.size(), 0);
  uint8_t* r = buffer.data() + at;
  const int32_t n = static_cast<int32_t>(points.size());
  std::memcpy(r, &flags, 4);
  std::memcpy(r + 4, &n, 4);
  std::memcpy(r + 8, style, static_cast<size_t>(std::min(styleBytes, kStyleArea)));
  double* xyz = reinterpret_cast<double*>(r + kDrawRecordHead);
  for (const _FPOINT& p : points) {
    // Starting from p keeps the source value of any coordinate the conversion does not write.
    _FPOINT mm = p;
    layer.WorldToMm(p, mm);
    double v[3] = {mm.x, mm.y, mm.z};
    // Copied bytewise because the head of 116 bytes is no multiple of 8, so the doubles need not
    // be aligned.
    std::memcpy(xyz, v, sizeof v);
    xyz += 3;
  }
}

int32_t SizeFreeFlag(KvtLayer& layer, int kind) {
  const LayerDisp* disp = std::as_const(layer).GetLayerDisp(kind, 0);
  return disp && !disp->SizeFix ? kDrawRecordSizeFree : 0;
}

}  // namespace

int ComparePolAreaDesc(const KvtLayer& layer, int a, int b) {
  double areaA = 0, areaB = 0;
  if (!GetPolArea(layer, a, areaA, 0, 0) || !GetPolArea(layer, b, areaB, 0, 0)) return 0;
  return areaA > areaB ? -1 : areaA < areaB ? 1 : 0;
}

int64_t ExportDrawRecords(KvtLayer& layer, int kind, DrawRecordBuffer& out) {
  // Cleared before any check, so every early return leaves an empty result and not that of an
  // earlier call.
  out = DrawRecordBuffer{};
  const int frame = layer.CoordInfo::GetType();
  if ((frame != 1 && frame != 3) || (kind != 1 && kind != 2)) return 0;
  std::vector<uint8_t> buffer;
  int records = 0;
  if (kind == 1) {
    int fields[4];
    GetRenderKeyFields(layer, KIND_ARC, fields);
    KvtDb* table = layer.GetDb(KIND_ARC);
    RenderParams* rp = GetRenderParams(layer, KIND_ARC);
    KvtMgr* project = layer.GetMgr();
    RenderParams* fallback = project ? KvtLayerGetServices().GetProjectRenderParams(project) : nullptr;
    const int32_t sizeFree = SizeFreeFlag(layer, KIND_ARC);
    for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) {
      const _ARC* a = layer.GetArc(id);
      if (!a || !a->AP || a->nAP < 1) continue;
      _ARCPEN* pen = nullptr;
      if (rp && fields[0] >= 0 && table) pen = RenderParams::FindArcPen(rp, table->GetInt(fields[0], id), 1);
      // Arcs whose row gives no pen fall back to the project's pen with key 100; polygons have no
      // such fallback and are skipped without a brush of their own.
      if (!pen && fallback) pen = RenderParams::FindArcPen(fallback, kDefaultArcKey, 1);
      if (!pen || (pen->Style & kPenStyleMask) == kPenNull) continue;
      _VPATPEN style{};
      ArcPenToVPatPen(*pen, style);
      // The row's colour and width replace those of the pen; a negative field index means that the
      // layer has no such field and the pen's value stays.
      if (table && fields[2] >= 0) style.Color = table->GetColor(fields[2], id);
      if (table && fields[1] >= 0) style.Width = static_cast<float>(table->GetDouble(fields[1], id));
      std::vector<_FPOINT> points;
      int32_t flags = kDrawRecordArc | sizeFree;
      if (CircleOf(layer, id, points))
        flags |= kDrawRecordCircle;
      else
        points.assign(a->AP, a->AP + a->nAP);
      AppendRecord(buffer, layer, flags, reinterpret_cast<const uint8_t*>(&style), sizeof style, points);
      ++records;
    }
  } else {
    int fields[4];
    GetRenderKeyFields(layer, KIND_POL, fields);
    KvtDb* table = layer.GetDb(KIND_POL);
    RenderParams* rp = GetRenderParams(layer, KIND_POL);
    const int32_t sizeFree = SizeFreeFlag(layer, KIND_POL);
    std::vector<int> order;
    for (int id = 0; id <= layer.GetTableCount(KIND_POL); ++id) order.push_back(id);
    // The stable sort leaves polygons of equal area in ascending id order, which keeps the output
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ComparePolAreaDesc(layer, a, b) < 0; });
    for (const int id : order) {
      const _POL* pol = layer.GetPol(id);
      if (!pol || (pol->Flag & ELEM_EXCLUDED)) continue;
      if (!rp || fields[0] < 0 || !table) continue;
      _POLBRUSH* brush = RenderParams::FindPolBrush(rp, table->GetInt(fields[0], id), 1);
      if (!brush) continue;
      _VPATBRUSH style{};
      PolBrushToVPatBrush(*brush, style);
      if (fields[2] >= 0) style.Color = table->GetColor(fields[2], id);
      std::vector<_FPOINT> points;
      int32_t flags = kDrawRecordPolygon | sizeFree;
      bool circle = false;
      // Only a polygon bounded by a single arc can become a circle. An excluded child rules it
      // out, since a centre and one point could not carry the hole.
      if (pol->nPBA == 1 && pol->PBA) {
        bool childExcluded = false;
        for (int c = 0; c < pol->nPCH && pol->PCH; ++c) {
          const _POL* child = layer.GetPol(pol->PCH[c]);
          if (child && (child->Flag & ELEM_EXCLUDED)) childExcluded = true;
        }
        circle = !childExcluded && CircleOf(layer, ArcNumber(pol->PBA[0]), points);
      }
      if (circle) {
        flags |= kDrawRecordCircle;
      } else {
        HxArray<_FPOINT> outline;
        if (!GetPolPoints(layer, id, outline, 1, 0) || outline.GetSize() < 1) continue;
        points.assign(outline.GetData(), outline.GetData() + outline.GetSize());
      }
      AppendRecord(buffer, layer, flags, reinterpret_cast<const uint8_t*>(&style), sizeof style, points);
      ++records;
    }
  }
  // Nothing was drawable: out stays as cleared above, with null bytes and zero counts.
  if (buffer.empty()) return 0;
  out.bytes = std::make_unique<uint8_t[]>(buffer.size());
  std::memcpy(out.bytes.get(), buffer.data(), buffer.size());
  // The length covers heads and points: a circle of 164 bytes and an arc of three points with 188
  // give 352.
  out.length = static_cast<int64_t>(buffer.size());
  out.count = records;
  return out.length;
}
