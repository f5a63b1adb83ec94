// The candidates of a search at a point: the pick tolerance the searcher
// uses and one record per element hit, with its distance and hit point.
// Filled either keeping every element's nearest hit (Add) or only the hits
// nearest of all (AddNearest); sorted by distance, stable.
#pragma once

#include <cstdint>
#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxRecords.h"

// Half-width in x and half-height in y of the search window, in map units.
struct HitPair {
  double x = 3.0;
  double y = 3.0;
  void Set(double tx, double ty) {
    x = tx;
    y = ty;
  }
};

struct _HITITEM {
  int32_t ID = 0;
  int32_t LayerID = 0;
  int32_t Kind = 0;
  int32_t Source = 0;    // 0 for an element of a project layer
  int32_t Sequence = 0;  // records held when it was appended
  double Dist = 0;
  _FPOINT Pos;
};

class HitList {
public:
  HitPair Tolerance;

  // Collecting mode: a hit on the same element as the last record keeps the
  // nearer of the two distances (with its point).
  void Add(const _ITEMID& item, double dist, const _FPOINT& pos, int source);
  // Nearest-only mode: hits within 0.1 % of the first record's distance are
  // kept, a clearly nearer one starts the list again; 1 when appended.
  int AddNearest(const _ITEMID& item, double dist, const _FPOINT& pos, int source);
  void Sort();
  // 1 and the record's fields (each output optional but the first); 0 and
  // outputs untouched for a position outside the records.
  int GetHit(int index, _ITEMID& item, double* dist, _FPOINT* pos, int* source) const;
  int CopyTo(std::vector<_HITITEM>& out) const;
  // The references of the leading records within 0.1 % of the first one's
  // distance (all records when all is set), appended; their number.
  int CopyItems(std::vector<_ITEMID>& out, int all) const;

  // Moves the position of record i (a caller that searched in another frame).
  void SetPos(int i, const _FPOINT& pos) { m_Hits[static_cast<size_t>(i)].Pos = pos; }
  void RemoveAll() { m_Hits.clear(); }
  int GetCount() const { return static_cast<int>(m_Hits.size()); }
  const _HITITEM& operator[](int i) const { return m_Hits[static_cast<size_t>(i)]; }

private:
  void Append(const _ITEMID& item, double dist, const _FPOINT& pos, int source);
  std::vector<_HITITEM> m_Hits;
};
