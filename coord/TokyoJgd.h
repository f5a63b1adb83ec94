// Tokyo datum <-> JGD2000 for longitude/latitude: bilinear interpolation of a
// national shift grid (third-level grid-square nodes) where one is loaded,
// else the three-parameter geocentric shift.
#pragma once

#include "coord/MeshCode.h"
#include "coord/PlaneRect.h"
#include "util/HxRecords.h"

#include <mutex>
#include <string>
#include <vector>

struct TokyoJgdRecord {
  int code = 0;         // third-level code of the node (south-west corner of the cell)
  double dLat = 0.0;    // degrees
  double dLon = 0.0;    // degrees
};

// The process-wide grid with its index and a 2000-entry look-up cache, guarded by one lock.
class TokyoJgdGrid {
public:
  static TokyoJgdGrid& Get();

  // Number of records; 0 when the file cannot be opened or lacks the header.
  int Load(const char16_t* path, std::u16string* version);
  int FindIndex(int code) const;
  int GetRecord(int code, TokyoJgdRecord& out) const;
  // 1 bilinear, 2 three nodes, 3 one node, 4 nearest node by outward search, 0 none.
  int Shift(const _FPOINT& tokyo, double* dLon, double* dLat, int outwardSearch);
  int InverseShift(const _FPOINT& jgd, _FPOINT& tokyo, int noSearch);
  int RecordCount() const;
  void Clear();

private:
  struct CacheEntry {
    MeshCell corners[4];
    TokyoJgdRecord records[4];
    int mask = 0;
    int cellCode = 0;
  };
  int ShiftLocked(const _FPOINT& tokyo, double* dLon, double* dLat, int outwardSearch);
  int FindIndexLocked(int code) const;
  int Interpolate(const CacheEntry& e, double fx, double fy, double* dLon, double* dLat) const;
  void Remember(const CacheEntry& e);

  mutable std::mutex m_lock;
  std::vector<TokyoJgdRecord> m_records;
  std::vector<int> m_index = std::vector<int>(4000, 0);
  std::vector<CacheEntry> m_cache;
  int m_next = 0;
  uint64_t m_generation = 0;
};

int InTokyoJgdArea(const _FPOINT& p);
// The grid's result code, or 0 when the three-parameter shift was used.
int TokyoToJgd2000(const _FPOINT& tokyo, _FPOINT& jgd, TokyoJgdGrid* grid, int noSearch);
int Jgd2000ToTokyo(const _FPOINT& jgd, _FPOINT& tokyo, TokyoJgdGrid* grid, int noSearch);
int TokyoToJgd2000Helmert(double lat, double lon, double* latOut, double* lonOut);
int Jgd2000ToTokyoHelmert(double lat, double lon, double* latOut, double* lonOut);
void GeodeticToGeocentric(double lat, double lon, double h, const EllipsoidDef& e, double* x, double* y, double* z);
int GeocentricToGeodetic(double x, double y, double z, const EllipsoidDef& e, double* lat, double* lon, double* h);
int GeocentricToLonLatGrs80(double x, double y, double z, double* lon, double* lat, double* h);
