// Turning and mirroring a whole layer in its own plane: quarter turns onto
// the extent's lower-left corner, a half turn and mirrors about its centre,
// or any angle about the centre; the background image can turn with it.
#include <cmath>
#include <numbers>

#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/ops/BkImageOps.h"
#include "layer/ops/WholeLayerOps.h"
#include "layer/KvtLayerServices.h"
#include "layer/topology/TopologySteps.h"

namespace {

// The turn of one call: the extent before the turn, the mode, the centre
// and, for mode 9, the angle's cosine and sine.
struct LayerTurn {
  _FRECT e{0, 0, 0, 0};
  int mode = 0;
  double cx = 0, cy = 0, angle = 0, c = 1, s = 0;

  // x and y are read first because p is overwritten in place. Mode 0 turns clockwise and mode 1
  // counterclockwise: in an extent from (0,0) to (4,2), mode 0 takes (4,2) to (2,0) and mode 1
  // takes (4,0) to (2,4). Both keep the lower-left corner of the extent, whose width and height
  // change places. z is left alone.
  void Apply(_FPOINT& p) const {
    const double x = p.x, y = p.y;
    switch (mode) {
      case 0:
        p.x = e.x1 + (y - e.y1);
        p.y = e.y1 + (e.x2 - e.x1) - (x - e.x1);
        break;
      case 1:
        p.x = e.x1 + (e.y2 - e.y1) - (y - e.y1);
        p.y = e.y1 + (x - e.x1);
        break;
      case 2:
        p.x = 2 * cx - x;
        p.y = 2 * cy - y;
        break;
      case 3: p.y = 2 * cy - y; break;
      case 4: p.x = 2 * cx - x; break;
      case 9:
        p.x = cx + (x - cx) * c - (y - cy) * s;
        p.y = cy + (x - cx) * s + (y - cy) * c;
        break;
      default: break;
    }
  }
};

// The extent and centre are taken once, before any element moves; every point of the call must be
// turned with the same values.
LayerTurn StartTurn(const KvtLayer& layer, int mode) {
  LayerTurn t;
  layer.GetBounds(t.e);
  t.mode = mode;
  t.cx = (t.e.x1 + t.e.x2) / 2;
  t.cy = (t.e.y1 + t.e.y2) / 2;
  return t;
}

// The turned background image, or null when none could be made.
std::unique_ptr<KvtImage> TurnImage(KvtImage& image, const LayerTurn& t, const KvtLayer& layer,
                                    HxProgress* progress) {
  int error = 0;
  // Modes 0 to 4 have their own image operation; what follows serves the free angle of mode 9.
  if (t.mode >= 0 && t.mode <= 4) return std::unique_ptr<KvtImage>(image.TurnByMode(t.mode, &error, progress));
  _FRECT b(0, 0, 0, 0);
  layer.GetBounds(b);
  const double W = b.x2 - b.x1, H = b.y2 - b.y1;
  const int iw = image.GetWidth(), ih = KvtImage::GetHeight(&image);
  if (!(W > 0) || !(H > 0) || iw <= 0 || ih <= 0) return nullptr;
  // The image is first brought to the proportions of the layer's bounds, since turning unequal
  // pixels by an angle would skew the picture. A 100 by 100 image over bounds of 200 by 100
  // becomes 200 by 100.
  int ww = iw, wh = ih;
  if (W > H)
    ww = HxRound(ih * W / H);
  else
    wh = HxRound(iw * H / W);
  const double degrees = t.angle * 180 / std::numbers::pi;
  // Differences up to a thousandth are let through, sparing a resampling for mere rounding: 1999
  // pixels against a wanted 2000 stay as they are.
  if (std::fabs(ww - iw) > 0.001 * ww || std::fabs(wh - ih) > 0.001 * wh) {
    std::unique_ptr<KvtImage> sized(image.Resize(ww, wh, 1, progress));
    if (!sized) return nullptr;
    return std::unique_ptr<KvtImage>(sized->Rotate(degrees, &error, progress));
  }
  return std::unique_ptr<KvtImage>(image.Rotate(degrees, &error, progress));
}

int ApplyTurn(KvtLayer& layer, const LayerTurn& t, int options, HxProgress* progress) {
  KvtMgr* project = layer.GetMgr();
  KvtLayerServices& services = KvtLayerGetServices();
  // Project undo is off while the elements are changed directly; the state found here is put back
  // at the end.
  const int undoWas = project ? services.IsProjectUndoEnabled(project) : 0;
  if (project) services.EnableProjectUndo(project, 0);
  for (int i = 1; i <= layer.GetTableCount(KIND_NODE); ++i)
    if (_NODE* n = layer.GetNode(i, 0)) t.Apply(n->P);
  SplineFitMap* fits = layer.GetSplineFits();
  // Stale fits go before the lookups below, so that only fits still in use are turned with their
  // arcs.
  if (fits) fits->PurgeStale();
  for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
    _ARC* a = layer.GetArc(i, 0);
    if (!a) continue;
    for (int k = 0; k < a->nAP && a->AP; ++k) t.Apply(a->AP[k]);
    // A label point is turned only when its z is above 0; the same test is used for polygons
    // below.
    if (a->CP.z > 0) t.Apply(a->CP);
    layer.UpdateArcBounds(a);
    if (SplineFit* fit = fits ? fits->Lookup(i) : nullptr)
      for (_FPOINT& p : fit->points) t.Apply(p);
  }
  for (int i = 1; i <= layer.GetTableCount(KIND_PNT); ++i) {
    if (_PNT* p = layer.GetPnt(i, 0)) {
      _FPOINT q = p->GetP();
      t.Apply(q);
      p->SetP(q);
    }
  }
  for (int i = 1; i <= layer.GetTableCount(KIND_NRMPNT); ++i) {
    if (_NRMPNT* p = layer.GetNrmPnt(i, 0)) {
      _FPOINT q = p->GetP();
      t.Apply(q);
      p->SetP(q);
    }
  }
  for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
    _POL* p = layer.GetPol(i, 0);
    if (!p) continue;
    if (p->CP.z > 0) t.Apply(p->CP);
    if ((t.mode == 3 || t.mode == 4) && p->PBA) {
      // A mirror reverses the ring's sense: the list runs backwards, negated.
      for (int a = 0, b = p->nPBA - 1; a <= b; ++a, --b) {
        // Both ends are read before either is written: [3, -5, 7] becomes [-7, 5, -3]. The loop
        // includes a == b so that the middle entry of an odd list is negated too.
        const int32_t u = p->PBA[a], v = p->PBA[b];
        p->PBA[a] = -v;
        p->PBA[b] = -u;
      }
    }
    layer.UpdatePolBounds(p);
  }
  layer.SetAllTimes(0);
  // Has to follow the loop above: a mirror has just changed the signs in the polygons' arc lists,
  // and with them the side on which each arc has its polygon.
  LayerTopologySteps::UpdateArcSides(layer, 0);
  if (t.mode == 0 || t.mode == 1) layer.Rotate90(t.mode);
  if (options & TURN_IMAGE) {
    if (KvtImage* image = LoadBkImageDocument(layer)) {
      // The image gets the layer's current frame before it is turned, after Rotate90 has run for a
      // quarter turn.
      image->SetData(layer.Info());
      if (std::unique_ptr<KvtImage> made = TurnImage(*image, t, layer, progress)) {
        // Path and frame are copied out now, because `made` is moved away on adoption and is null
        // afterwards.
        const std::u16string path = image->GetPathName();
        const _COORDINFO madeFrame = made->Info();
        if ((options & TURN_IMAGE_SAVE) && !path.empty()) {
          // Saved beside and renamed over: a failed save keeps the old file.
          if (SaveImageReplacing(*made, path)) AdoptBkImage(layer, std::move(made), path, 0);
        } else {
          AdoptBkImage(layer, std::move(made), path, 1);
        }
        if (t.mode == 9 && (options & TURN_FRAME_TO_IMAGE)) LayerEditSteps::SetCoordInfo(layer, madeFrame);
      }
    }
  }
  // The project's undo as it was found (not always on).
  if (project) services.EnableProjectUndo(project, undoWas);
  layer.SetModified(TRUE);
  return 1;
}

}  // namespace

// Returns 0 with the layer untouched for a mode outside 0 to 4. Mode 9 needs an angle and is
// reached through TurnByAngle only.
int TurnByMode(KvtLayer& layer, int mode, int options, HxProgress* progress) {
  if (mode < 0 || mode > 4) return 0;
  return ApplyTurn(layer, StartTurn(layer, mode), options, progress);
}

// Radians, counterclockwise when positive. Zero, a multiple of the full turn and a value that is
// not finite return 0 and change nothing.
int TurnByAngle(KvtLayer& layer, double angle, int options, HxProgress* progress) {
  const double turn = 2 * std::numbers::pi;
  const double reduced = std::fmod(angle, turn);
  if (reduced == 0 || !std::isfinite(reduced)) return 0;
  HxRotRect rr;
  layer.GetRotRect(rr);
  LayerTurn t = StartTurn(layer, 9);
  // Kept between 0 and a full turn for the image: -π/2 becomes 3π/2.
  t.angle = reduced < 0 ? reduced + turn : reduced;
  t.c = std::cos(angle);
  t.s = std::sin(angle);
  // These exact values use the quarter and half turn formulas, which need no cosine or sine and so
  // add no rounding from them, and the image is then turned by mode too. Three quarters
  // counterclockwise is one quarter clockwise, hence mode 0.
  if (angle == std::numbers::pi / 2)
    t.mode = 1;
  else if (angle == std::numbers::pi)
    t.mode = 2;
  else if (angle == 3 * std::numbers::pi / 2)
    t.mode = 0;
  ApplyTurn(layer, t, options, progress);
  if (options & TURN_FRAME_TO_IMAGE) {
    rr.angle = -angle;
    layer.SetRotRect(rr);
  }
  return 1;
}
