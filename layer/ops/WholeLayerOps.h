// Whole-layer operations: frame border arcs, extraction and clipping by a
// rectangle or an area, clearing outside a rectangle, tiling, rectification
// by corners, triangles and control-point fits, turning and mirroring, and
// the small coordinate and measure routines they share. Free functions over
// a KvtLayer, one source file per family in this folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "layer/edit/EditSteps.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class HitList;
class KvtLayer;
class SegmentBoxGrid;
struct LayerSearchMode;
class HxProgress;

// ---- coordinate and measure routines (SmallOps.cpp) -------------------------------
// Toward east: x below -90 gains 360; toward west: x above 90 loses 360. 1 when changed.
int ShiftPointLongitude(_FPOINT& p, int towardEast);
// x above 180 loses 360, below -180 gains 360 (one step). 1 when changed.
int WrapPointLongitude(_FPOINT& p);
// |u.v| / (|u| |v|) of u = b - a and v = d - c (x and y); 0 when either has no length.
double DirectionCosine(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d);
// Follows id through the merge map to the end of its chain (a bounded walk).
int FollowMergeChain(int id, const std::map<int, int>& merged);
// p before q by their share of the arc length (x).
inline bool BreakpointBefore(const _FPOINT& p, const _FPOINT& q) { return p.x < q.x; }
// The point at `distance` metres along the arc (x and y written, z not): 1,
// or 0 when the distance lies beyond the arc's length or the arc is not live.
// Segments of no length are stepped over.
int PointAtArcDistance(const KvtLayer& layer, int arc, double distance, _FPOINT& out);

// ---- small whole-layer operations (SmallOps.cpp) ----------------------------------
// Every live polygon's outer ring as a closed arc with a polygon of its own,
// its holes as excluded polygons under it; a new layer owned by the caller.
std::unique_ptr<KvtLayer> SeparatePolygons(KvtLayer& layer, int unused, HxProgress* progress);
// Mode -1 chooses the direction by the majority of the coordinates; bit 0
// clear moves west longitudes east, set east longitudes west. Degree layers
// only; the number of coordinates changed.
int ShiftLongitudes(KvtLayer& layer, int mode);
// Brings longitudes beyond +-180 back by 360; the number changed.
int NormalizeLongitudes(KvtLayer& layer, int on);
// KvtLayer::SearchAtPoint with p and the list's tolerances given in the
// frame of the owner project's base layer: the point and the tolerances go
// into the layer's frame, the new hits' positions come back into the base's
// frame and the tolerances are restored. Without a project, base layer or
// frame difference it is the plain search; 0 for no layer.
int SearchAtPointInBaseFrame(const KvtLayer* layer, const _FPOINT& p, int kind, HitList& hits, int options,
                             double scale, const LayerSearchMode* mode);
// The crossing check of a layer's arcs (the crossing grid's check): the
// crossing points to `points`, the number of crossing records to `count`,
// flag 4 on every crossing arc. 1 when the check ran, 0 when it failed or
// was stopped.
int FindLayerCrossings(KvtLayer& layer, HxArray<_FPOINT>& points, int& count, HxProgress* progress);

// The polygon table made from the arc table: its fields, and for every live
// polygon the row of its first boundary arc. The number of rows copied.
int MakePolTableFromArcs(KvtLayer& layer);

// ---- frame border arcs (FrameBorder.cpp) ------------------------------------------
// Closes the layer along the four edges of its frame. 1, or for a layer
// without live arcs what AddArc answers for the closed frame arc.
int AddFrameBorder(KvtLayer& layer, int unused);
// A node at q: an existing one within the frame's tolerance, one made by
// splitting an arc at a near inner vertex, or a new one.
int MakeNodeAt(KvtLayer& layer, const _FPOINT& q);
// 1 when p lies on segment a-b within the tolerance (p moved onto it, s its fraction).
int SnapPointToSegment(const _FRECT& box, const _FPOINT& a, const _FPOINT& b, _FPOINT& p, double& s, double tol);
// Joins consecutive nodes of the list by two-vertex arcs not already there; 1 when one was made.
int ConnectNodeChain(KvtLayer& layer, const std::vector<int>& nodes, int srcRow);

// ---- control-point transforms (ControlPointTransform.cpp) -------------------------
// A control-point pair: source P, target R, weight W.
struct ControlPair {
  _FPOINT P;
  _FPOINT R;
  double W = 1.0;
};
struct FitParam;
enum : int {
  TRANSFORM_WEIGHTED = 0x1,
  TRANSFORM_UNIT_SCALE = 0x2,
  TRANSFORM_NO_ROTATION = 0x4,
  TRANSFORM_WORLD_TARGETS = 0x1000,
};
int TransformAffine(KvtLayer& layer, const std::vector<ControlPair>& pairs, const _COORDINFO& target, int options,
                    FitParam* fit, HxProgress* progress);
int TransformHelmert(KvtLayer& layer, const std::vector<ControlPair>& pairs, const _COORDINFO& target, int options,
                     FitParam* fit, HxProgress* progress);
int TransformBilinear(KvtLayer& layer, const std::vector<ControlPair>& pairs, const _COORDINFO& target,
                      HxProgress* progress);

// ---- four-corner rectification (Rectify.cpp) ---------------------------------------
// The four corners (W of -1..-4 as nearest integers, else picked by their
// P positions: nearest the box's lower left, upper left, upper right, lower
// right), then the other points. 0 with fewer than two points and no four marked.
int PickCornerControlPoints(const std::vector<ControlPair>& live, std::vector<ControlPair>& out);
int PickCornerNrmPnts(const KvtLayer& layer, std::vector<ControlPair>& out);
// Every coordinate moved by the bilinear map of the first four pairs (P to
// R, sheet millimetres on a paper frame); the layer takes the frame and the
// pairs' P are moved too. 0, nothing changed, for fewer than four pairs or
// (the aligned form) corners that give no usable map.
int RectifyFourCorner(KvtLayer& layer, std::vector<ControlPair>& points, const _COORDINFO& frame,
                      HxProgress* progress, int* failures);
// Without the usability test; option bit 0 takes R as world coordinates on a paper frame.
int RectifyFourCornerEx(KvtLayer& layer, std::vector<ControlPair>& points, const _COORDINFO& frame,
                        HxProgress* progress, int* failures, int options);

// ---- turning and mirroring (TurnMirror.cpp) ----------------------------------------
enum : int {
  TURN_IMAGE = 0x1,
  TURN_IMAGE_SAVE = 0x2,
  TURN_FRAME_TO_IMAGE = 0x4,
};
// Modes 0 (quarter clockwise), 1 (quarter counter-clockwise), 2 (half), 3
// (mirror top to bottom), 4 (mirror left to right). 1, or 0 for another mode.
int TurnByMode(KvtLayer& layer, int mode, int options, HxProgress* progress);
// Counter-clockwise by the angle (radians) about the extent's centre; 0
// when the angle is a whole number of turns.
int TurnByAngle(KvtLayer& layer, double angle, int options, HxProgress* progress);

// ---- clipping a layer to a rectangle (ClipLayer.cpp) --------------------------------
// A new layer with what lies inside the rectangle; polygons become closed
// arcs of their own (option bit 0: their outline pieces). Null when nothing is inside.
std::unique_ptr<KvtLayer> ClipLayerToRect(const KvtLayer& layer, const _FRECT& rect, int options,
                                          HxProgress* progress);

// ---- clipped extraction by a rectangle (ExtractRect.cpp) --------------------------
// A new layer (the caller owns it) with the part inside the rectangle:
// arcs cut, polygons rebuilt and, in modes 2 and 3 (0 means 2), closed along
// the rectangle (mode 2 drops border arcs between areas of no source
// polygon; mode 1 adds the border after building). Null when no empty copy
// could be made. The source is only read.
KvtLayer* ExtractRect(KvtLayer& layer, const _FRECT& rect, int setFrame, int mode, HxProgress* progress);
// The segment's part inside the rectangle onto the piece lists: a start
// entry (index + 1, negative when the segment's end was cut) where a piece
// opens. 1 when something was appended.
int ClipSegmentToRect(const KvtLayer& layer, const _FPOINT& a, const _FPOINT& b, const _FRECT& rect,
                      std::vector<int>& starts, std::vector<_FPOINT>& points);

// ---- clipping by a rectangle and a polygon (ClipByArea.cpp) -----------------------
// The pieces of the arcs inside the rectangle, each with its arc's row; null
// when the layer has no live arc or nothing lies inside. A stop keeps what was taken.
std::unique_ptr<KvtLayer> ExtractArcsInRect(KvtLayer& layer, const _FRECT& rect, HxProgress* progress);
// The kinds a selection by a ring takes part with (non-zero: on).
struct ClipKinds {
  int arcs = 1, nodes = 0, polygons = 1, points_ = 1;
  // The elements found inside the ring (touching: those touching or
  // crossing it too), or with selectFound 0 the live ones not found, as the
  // pick of each kind switched on (a kind switched off: its selection);
  // arcs and polygons below the minimum share inside (when not negative)
  // are not found. The ring's box goes to `box`. 0 when nothing was found
  // and selectFound is set (the pick left empty), else 1. The layer is only read.
  int FindInPolygon(const KvtLayer& layer, const std::vector<_FPOINT>& ring, int touching, int selectFound,
                    double minShare, _FRECT& box, LayerEditSteps::CompactPick& pick) const;
};
// The share of the arc's length (polygon's area, holes excluded) inside
// the ring; 0 for a bad ID and for an arc or polygon of no size.
double ArcShareInside(const KvtLayer& layer, int arc, const std::vector<_FPOINT>& ring);
double PolygonShareInside(const KvtLayer& layer, int pol, const std::vector<_FPOINT>& ring);
// A new layer with what lies inside the ring, arcs cut at it and polygons
// closed along it, each taking the row of the source polygon it lies in.
// Flag bit 2 of the source is cleared.
std::unique_ptr<KvtLayer> CutByPolygon(KvtLayer& layer, const std::vector<_FPOINT>& ring, int selectedOnly,
                                       int addFrame);
// The clip extent as the layer's frame and the matching part of its
// background image (cut to the ring when given), the frame border when
// asked; then packed.
void ApplyClipFrame(KvtLayer& layer, const _FRECT& rect, int addFrame, const std::vector<_FPOINT>* ring);

// ---- extraction by an area ring (ExtractByArea.cpp) --------------------------------
// Mode 40: the rectangle of the first and third points, clipped (option bit
// 0 as the polygon mode); 0, 1, 3: the compact copy of the elements inside
// (1: touching counts), 2 and 3 of those outside, 5 as 1 with a minimum
// share `minSize`; fitted to the area's box (bit 0 adds the frame border).
// Mode 4: the copy of mode 1 clipped by the area; with option bit 1 set and
// bit 0 clear polygon-exactly: polygons cut at the border keep their rows,
// loose arcs are clipped and points outside dropped. Any other mode: null.
std::unique_ptr<KvtLayer> ExtractByArea(KvtLayer& layer, const std::vector<_FPOINT>& area, int mode, double minSize,
                                        int options);

// ---- whole-element extraction by a rectangle (ExtractWhole.cpp) --------------------
// Option bit 0 keeps the frame to the rectangle; bit 1 chooses by geometry
// (ring mode) instead of label points. Outside ring mode the source's
// polygons without a label point get one. Null when no empty copy could be made.
KvtLayer* ExtractRectWhole(KvtLayer& layer, const _FRECT& rect, int options, HxProgress* progress);
// Sets taken[arc] for the boundary arcs of the polygon and of every polygon nested in it.
void MarkPolygonArcs(const KvtLayer& layer, int pol, std::vector<uint8_t>& taken);

// ---- tiling (Tiling.cpp) ----------------------------------------------------------------
enum : int {
  TILE_MODE1 = 0x1,       // clipped in polygon mode 1 (border added after building)
  TILE_KEEP_EMPTY = 0x2,  // empty tiles are kept
  TILE_WHOLE = 0x4,       // whole elements instead of clipped ones
};
// Tile (c, r) of columns x rows over the extent; row 0 at the bottom; the
// last column and row end exactly on the extent.
_FRECT GetTile(const _FRECT& extent, int columns, int rows, int c, int r);
// "<drive><folder><name>-<r + 1>-<c + 1><ext>" of the path (empty stays empty).
std::u16string TilePath(const std::u16string& path, int r, int c);
std::unique_ptr<KvtLayer> ExtractTile(KvtLayer& layer, int columns, int rows, int c, int r, int options);
std::unique_ptr<KvtLayer> ExtractTileClipped(KvtLayer& layer, int columns, int rows, int c, int r, int mode,
                                             int keepEmpty);
// Rows outer, columns inner; dropped tiles leave no entry. 1 when any tile was made.
int SplitIntoTiles(KvtLayer& layer, int columns, int rows, int options, std::vector<std::unique_ptr<KvtLayer>>& out);
// A vertex wherever an arc with a vertex in a tile leaves it.
int AddTileBorderVertices(KvtLayer& layer, int columns, int rows);
// Copies of the whole layer cut down to each tile; an empty tile leaves a null entry.
// The border vertices go into the tiles only: the layer is read, never changed.
int CutIntoTiles(KvtLayer& layer, int columns, int rows, int rebuild, int keepEmpty,
                 std::vector<std::unique_ptr<KvtLayer>>& out);
int CountLiveElements(const KvtLayer& layer, int kind);

// ---- coordinate system conversion (FrameConvert.cpp) ---------------------------------
// Each converts the layer in place into the target frame (the datum byte
// only chooses the ellipsoid) and answers 1, or 0 for a layer in another
// system. tol > 0 (sheet millimetres) densifies long segments first.
// DegToUtm writes the sheet reference keys; option bit 0 takes the
// rotation of a paper target from the upper edge.
int DegToUtm(KvtLayer& layer, const _COORDINFO& target, int options, double tol, HxProgress* progress);
int UtmToDeg(KvtLayer& layer, const _COORDINFO& target, int options, double tol, HxProgress* progress);
int DegToRect(KvtLayer& layer, const _COORDINFO& target, int options, HxProgress* progress);
int RectToDeg(KvtLayer& layer, const _COORDINFO& target, int options, HxProgress* progress);
int RectToRect(KvtLayer& layer, const _COORDINFO& target, int options, HxProgress* progress);
// A copy of the source brought into the target's frame; null when either is
// missing, or both are in degrees and option bit 0 is clear.
std::unique_ptr<KvtLayer> CopyInFrameOf(KvtLayer* source, KvtLayer* target, int options, HxProgress* progress);

// ---- paper projections (PaperProjection.cpp) ---------------------------------------
// A degree layer onto a Mercator sheet of scale 1:scale (corner 1 of its
// degree extent at (0, 0)), and a Mercator sheet back into the degree frame
// given (its origin onto that frame's corner 1). 0 for a layer in another system.
int DegToPaperMercator(KvtLayer& layer, double scale, double divisor, double stdLat, double a, double b,
                       HxProgress* progress);
int PaperMercatorToDeg(KvtLayer& layer, const _COORDINFO& deg, double a, double b, HxProgress* progress);
// A degree layer onto a Lambert conformal conic sheet (long segments
// densified to the tolerance in sheet millimetres). The background image is
// re-projected through the rectifier the raster side installs; without one
// it stays as it was and one log line says so.
int DegToPaperLambert(KvtLayer& layer, double scale, double divisor, double lat1, double lat2, const _FPOINT& origin,
                      double a, double b, double tol, HxProgress* progress);
// The grid steps of the image's control points along a side of `pixels`.
int LambertGridSteps(int pixels);
class KvtImage;
// Rectifies the image by the control points (P pixel, R sheet position) into
// the sheet frame; null on failure. The service record's
// EngineServices::LambertRectifier; used unset, it is reported and the
// image stays as it was.
using LambertImageRectifier = std::unique_ptr<KvtImage> (*)(KvtImage& image, const std::vector<ControlPair>& points,
                                                            const _COORDINFO& sheet);
// The rectifier the start-up sets (LambertImage.cpp): the points become
// the image's control points and the triangle method of the sheet
// normaliser resamples the image, of its own size, over their box; the
// result is in the sheet's paper frame. Null when it cannot be made.
std::unique_ptr<KvtImage> RectifyLambertSheetImage(KvtImage& image, const std::vector<ControlPair>& points,
                                                   const _COORDINFO& sheet);

// ---- clearing outside a rectangle (ClearOutside.cpp) ---------------------------------
int ClearOutsideRect(KvtLayer& layer, const _FRECT& rect, int logChanges, int unused, HxProgress* progress);
int ClearOutsideFrame(KvtLayer& layer, HxProgress* progress);
int ClipArcToRect(KvtLayer& layer, int arc, const _FRECT& rect);

// ---- arc split at a polyline and polygon depth (SplitAtPolyline.cpp) -----------------
int SplitArcAtPolyline(KvtLayer& layer, int arc, const _FPOINT* points, int count);
// The nearness of a crossing to a vertex: 0.1 mm, in degrees at the
// polyline's middle point in a degree frame.
double SplitTolerance(const KvtLayer& layer, const _FPOINT* points, int count);
// As above with the polyline's segment grid and SplitTolerance computed
// once by the caller (for many arcs split at one polyline).
int SplitArcAtPolyline(KvtLayer& layer, int arc, const _FPOINT* points, int count, const SegmentBoxGrid& grid,
                       double tol);
// 0 apart, 1 meeting at an end of A, -1 crossing inside A (see the source).
int SegmentCrossParams(const _FPOINT& a0, const _FPOINT& a1, const _FPOINT& b0, const _FPOINT& b1, _FPOINT* at,
                       double& tA, double& tB);
void SnapUnitParam(double& t, double eps);
// The nesting depth: polygons from the top down to the first excluded one
// on the way (not counted) or to the polygon itself. The walk is bounded by
// the polygon count, so a cyclic parent chain ends.
int GetPolDepth(const KvtLayer& layer, int id, int count);
