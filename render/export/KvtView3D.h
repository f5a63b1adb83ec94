// KvtView3D: a project's polygons as solids. Every polygon of the visible
// layers is raised to the heights of its vertices (walls along its raised
// outline edges, the outline as the top face) in its brush's colour, seen by
// the camera of KvtRaster3D, lit by one light, hidden surfaces removed by a
// depth buffer; the picture is a packed 24-bit DIB.
#pragma once

#include <cstdint>
#include <vector>

#include "render/export/KvtRaster3D.h"
#include "util/HxRecords.h"

class KvtMgr;

class KvtView3D {
public:
  // The largest picture rendered (the server's picture cap), pixels a side.
  static constexpr int64_t kMaxSide = 16000;

  // Settings: plain data, set by the view's owner (angles in radians).
  double m_dDistance = 0;
  double m_dTilt;
  double m_dAzimuth;
  double m_dFovX, m_dFovY;
  double m_dZScale = 3.0;
  double m_dLookRow = 0, m_dLookCol = 0, m_dLookZ = 0;
  double m_dLightElev, m_dLightAzimuth;
  double m_dDiffuse = 1.0, m_dSpecular = 1.0;
  double m_dAmbient = 0.3;
  double m_dDepthCue = 0.5;
  COLORREF m_crTop = 0xFFFF80, m_crBottom = 0xC0C040;
  int m_bCull = 0;

  KvtView3D();

  void Attach(KvtMgr* project);
  // The faces of the visible layers' polygons (the current layer last) and
  // their extent; 1 when the extent has a positive width and height, 0 (and
  // the extent untouched) without faces.
  int BuildTiles(_FRECT& extent);
  // The picture of the faces at w x h: a packed DIB (header and bottom-up
  // rows), empty when the size is out of range or nothing was built.
  std::vector<uint8_t> Render(int w, int h);

  const std::vector<_TILE3D>& Tiles() const { return m_aTiles; }

private:
  KvtMgr* m_pMgr = nullptr;
  HxRotRect m_rcArea;
  _FRECT m_rcExtent;
  KvtRaster3D m_raster;
  std::vector<_PIXEL3D> m_depth;
  std::vector<_TILE3D> m_aTiles;
  int m_bBuilt = 0;
};
