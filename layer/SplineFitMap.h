// The shape records (spline fits) of a layer's arcs, keyed by arc ID. A fit
// carries its own time stamp; one older than its arc's TM is stale.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxArray.h"
#include "util/HxRecords.h"

class CFile;
class KvtLayer;

struct SplineFit {
  std::vector<_FPOINT> points;
  int arc = 0;
  int type = 0;
  int32_t TM = 0;
  bool reversed = false;

  // The stored record: a 32-byte head (tag, arc, type, time, point count,
  // reversed flag, 8 zero bytes) and the points.
  static constexpr int32_t kTag = 0x024B19BF;
  int64_t GetImageSize() const { return 32 + 24 * static_cast<int64_t>(points.size()); }

  int GetCount() const { return static_cast<int>(points.size()); }
  // Stamps are seconds held unsigned: a record is current for an arc whose
  // stamp is not later than its own (a stamp past 2038 is later, not older).
  bool IsCurrentFor(int32_t arcTime) const { return static_cast<uint32_t>(TM) >= static_cast<uint32_t>(arcTime); }
  // The point at i; null outside 0..count - 1.
  _FPOINT* GetPoint(int i);
  BOOL GetPointCopy(int i, _FPOINT& out) const;
  BOOL SetPoint(int i, const _FPOINT& p);
  // Enough points for the shape type: 4 for free curves (1, 2, 3), 2 for a
  // circle by centre (10), 3 through three points (11, 13), 4 for an arc
  // about a centre (12) and an ellipse (20), 6 for an elliptic arc (21).
  BOOL IsValid() const;
  BOOL IsFreeCurve() const { return type >= 1 && type <= 3; }
  // The record image into a buffer of GetImageSize bytes; its size.
  int64_t ToImage(BYTE* buffer) const;
  // 0 and the record unchanged for a short or wrong image.
  BOOL FromImage(const BYTE* buffer, int64_t size);
  std::unique_ptr<SplineFit> Clone() const;
  // For an arc whose direction was reversed: the points reordered by shape
  // type, figures (10 and up) flip their sense. time 0 stamps the current
  // time. 0, nothing changed, for a shape type without a rule.
  BOOL Reverse(uint32_t time);
  BOOL Translate(double dx, double dy, uint32_t time);
  // ---- figures from control points and their curves (layer/SplineFitShapes.cpp) ----
  // Each sets the type and the points in order (arc and time stay); the
  // reversed flag is set from `reversedFlag` where one is given.
  void MakeCircle(const _FPOINT& centre, const _FPOINT& on, int reversedFlag);
  void MakeCircle3P(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, int reversedFlag);
  void MakeArcCentre(const _FPOINT& centre, const _FPOINT& start, const _FPOINT& end, const _FPOINT& on);
  void MakeArc3P(const _FPOINT& start, const _FPOINT& between, const _FPOINT& end, int reversedFlag);
  void MakeEllipse(const _FPOINT& centre, const _FPOINT& axis1, const _FPOINT& axis2, const _FPOINT& start,
                   int reversedFlag);
  void MakeEllipseArc(const _FPOINT& centre, const _FPOINT& axis1, const _FPOINT& axis2, const _FPOINT& start,
                      const _FPOINT& end, const _FPOINT& on);
  // Brings the points into their layout (type 12: on the circle; 20 and 21:
  // axes at right angles); 0 for an invalid record.
  BOOL Normalize();
  // Mode 0 moves every point but the centre by p - centre; modes 1 and 2 set
  // the second (first) axis at right angles to the other, keeping its length,
  // and put points 3 on onto the ellipse (rotated by the first axis's
  // direction before the move). 0 for other modes.
  BOOL AdjustAxes(int mode, const _FPOINT& p);
  // Points 1 to 3 moved along their rays from the centre to point k's distance.
  BOOL EqualizeRadii(int k);
  // The figure as a polyline (counter-clockwise for figures, clockwise with
  // the reversed flag); the number of points, 0 for a type without a figure.
  int GetCurve(HxArray<_FPOINT>& out, double spacing, int segments, int options) const;
  int64_t Write(CFile* file) const;
  // Reads one record; fails on a short head, a wrong tag, a negative point
  // count or points beyond `room` bytes after the head (nothing allocated).
  bool Read(CFile* file, int64_t room);
};

// The angle test of the shape figures: 1 when b lies outside the sweep from
// a to c (a < c: b not strictly between them; a >= c: c <= b <= a).
int AngleOutsideSweep(double a, double b, double c);

class SplineFitMap {
public:
  explicit SplineFitMap(KvtLayer* owner) : m_pOwner(owner) {}

  // The fit of the arc, null when there is none.
  SplineFit* Lookup(int arc) const;
  // Takes the fit, replacing the arc's previous one.
  void Set(int arc, std::unique_ptr<SplineFit> fit);
  // Stores a valid record under its own arc ID; an invalid one is dropped (0).
  BOOL Set(std::unique_ptr<SplineFit> fit);
  BOOL Remove(int arc);
  // The arc's record made or replaced from the points; 0 (and no record)
  // when they do not make a valid shape. time 0 stamps the current time.
  BOOL SetShape(int arc, const std::vector<_FPOINT>& points, int type, uint32_t time);
  BOOL Translate(int arc, double dx, double dy, uint32_t time);
  BOOL Reverse(int arc, uint32_t time);
  BOOL SetTime(int arc, uint32_t time);
  // The record when it is at least as new as time; null otherwise.
  SplineFit* LookupCurrent(int arc, uint32_t time) const;
  // 1 when the record is current for time; an older one is deleted.
  BOOL DropIfOlder(int arc, uint32_t time);
  // The curve of the arc's record; 0 when the arc has none.
  int GetCurve(int arc, HxArray<_FPOINT>& out, double spacing, int segments, int options) const;

  // The points whenever there is a record; its shape type when current, else 0.
  int GetPoints(int arc, std::vector<_FPOINT>& out, uint32_t time) const;
  BOOL CopyOut(int arc, SplineFit& dest, uint32_t time) const;
  // Re-keys the records after the arcs were renumbered: newId by old arc ID
  // (0 or less for a dropped arc); records beyond the old table go.
  void Renumber(const std::vector<int>& newId);
  // A detached copy (no layer) through the stored block form.
  std::unique_ptr<SplineFitMap> Dup() const;
  void SetLayer(KvtLayer* owner) { m_pOwner = owner; }
  void RemoveAll() { m_map.clear(); }
  int GetCount() const { return static_cast<int>(m_map.size()); }
  void SetAllTimes(int32_t time);
  // Deletes the fits whose arc is gone or that are older than their arc.
  void PurgeStale();
  const std::map<int, std::unique_ptr<SplineFit>>& Fits() const { return m_map; }
  // Iteration over every record (in no order that means anything): the
  // start position is 0 when the map is empty; GetNext hands out the arc ID
  // and record at the position and moves it on (0 after the last). A
  // position outlives the removal of any record.
  int64_t GetStartPosition() const;
  void GetNext(int64_t& position, int& arc, SplineFit*& fit) const;

  // The shape-record block of layer images: a 96-byte head (96, 3 zero
  // ints, record count, first-record offset 96) and the records.
  static constexpr int32_t kBlockHead = 96;
  BOOL Write(CFile* file) const;
  // Writes the listed fits, fit i stored under ids[i] (its own arc ID when
  // ids is shorter); the fits keep their IDs.
  static BOOL WriteRenumbered(CFile* file, const std::vector<const SplineFit*>& fits, const std::vector<int>& ids);
  // Replaces the map with the block at the file position; `length` bounds
  // what the block may use (records beyond it are not read). 0 with the map
  // empty when the head is short or wrong.
  BOOL Read(CFile* file, int64_t length);
  // Read for the older images, whose fit points are in the layer's integer
  // steps: each point is rounded to a step and taken through the layer's frame.
  BOOL ReadOld(CFile* file, int64_t length, const KvtLayer& layer);

private:
  KvtLayer* m_pOwner;
  std::map<int, std::unique_ptr<SplineFit>> m_map;
};
