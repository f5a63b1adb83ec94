// KvtView3D: a project's polygons as solids. Every polygon of the visible
// layers is raised to the heights of its vertices (walls along its raised
// outline edges, the outline as the top face) in its brush's colour, seen by
// the camera of KvtRaster3D, lit by one light, hidden surfaces removed by a
// depth buffer; the picture is a packed 24-bit DIB.
#pragma once

#include <cstdint>
#include <string>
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
  // Ground heights under the vertices from the project's TIN or elevation project.
  int m_bGroundHeight = 1;
  // Textures are at most this many pixels a side.
  static constexpr int kMaxTextureSide = 4096;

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
  // The file a texture name of the attribute data names: a relative path
  // inside the project file's folder tree that leads to a file (links
  // followed only while they stay inside), else empty.
  static std::u16string ResolveTextureName(const std::u16string& name, const std::u16string& projectPath);
  // The ground height at a map point: the TIN's, else the elevation
  // project's, else 0; a project with neither turns the lookups off.
  double GroundHeightAt(const _FPOINT& point);
  // The textures loaded so far (each once, by its folded path).
  int SideTextureCount() const { return static_cast<int>(m_sides.names.size()); }
  int TopTextureCount() const { return static_cast<int>(m_tops.names.size()); }

private:
  struct TextureCache {
    std::vector<std::u16string> names;          // resolved paths, folded
    std::vector<std::vector<uint8_t>> dibs;     // 24-bit packed DIBs
  };
  // The cache index of a named texture, loaded on first use; -1 when it does not load.
  int TextureIndex(const std::u16string& name, TextureCache& cache);
  const BITMAPINFOHEADER* TextureOf(const _TILE3D& face) const;

  KvtMgr* m_pMgr = nullptr;
  TextureCache m_sides, m_tops;
  HxRotRect m_rcArea;
  _FRECT m_rcExtent;
  KvtRaster3D m_raster;
  std::vector<_PIXEL3D> m_depth;
  std::vector<_TILE3D> m_aTiles;
  int m_bBuilt = 0;
};
