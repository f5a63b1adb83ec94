// The shape records (spline fits) of a layer's arcs, keyed by arc ID. A fit
// carries its own time stamp; one older than its arc's TM is stale.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "util/HxRecords.h"

class KvtLayer;

struct SplineFit {
  std::vector<_FPOINT> points;
  int arc = 0;
  int type = 0;
  int32_t TM = 0;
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

private:
  KvtLayer* m_pOwner;
  std::map<int, std::unique_ptr<SplineFit>> m_map;
};
