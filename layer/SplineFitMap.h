// The shape records (spline fits) of a layer's arcs, keyed by arc ID. A fit
// carries its own time stamp; one older than its arc's TM is stale.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/WinTypes.h"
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
  int64_t Write(CFile* file) const;
  // Reads one record; fails on a short head, a wrong tag, a negative point
  // count or points beyond `room` bytes after the head (nothing allocated).
  bool Read(CFile* file, int64_t room);
};

class SplineFitMap {
public:
  explicit SplineFitMap(KvtLayer* owner) : m_pOwner(owner) {}

  // The fit of the arc, null when there is none.
  SplineFit* Lookup(int arc) const;
  // Takes the fit, replacing the arc's previous one.
  void Set(int arc, std::unique_ptr<SplineFit> fit);
  void Remove(int arc);
  void RemoveAll() { m_map.clear(); }
  int GetCount() const { return static_cast<int>(m_map.size()); }
  void SetAllTimes(int32_t time);
  // Deletes the fits whose arc is gone or that are older than their arc.
  void PurgeStale();
  const std::map<int, std::unique_ptr<SplineFit>>& Fits() const { return m_map; }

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
