// KvtRaster3D: the camera, projection, faces and lighting of the 3D side and
// top views. Polygon outlines become walls and top faces (_TILE3D) projected
// through a 4 x 4 view matrix (row vectors), each with a unit normal and a
// light intensity; the extent the faces cover is measured here too.
#pragma once

#include <vector>

#include "util/HxRecords.h"
#include "platform/win/WinTypes.h"

// One projected face.
struct _TILE3D {
  int sideImage = -1;
  int topImage = -1;
  COLORREF colour = 0;
  BYTE visible = 0;
  std::vector<float> vertices;  // x, y, depth z of each vertex
  int count = 0;
  float intensity = 1.0f;
  float nx = 0, ny = 0, nz = 0;
};

// A screen vertex, an active edge, a crossing of an edge with a row, and
// one entry of the depth buffer (row 0 at the top of the picture).
struct _SCANPT {
  int x = 0, y = 0;
  float depth = 0;
};
struct _SCANEDGE {
  int vertex = -1, other = -1;
  double x = 0, dx = 0, depth = 0, ddepth = 0;
};
struct _SCANCROSS {
  double x = 0, depth = 0;
};
struct _PIXEL3D {
  BYTE red = 0, green = 0, blue = 0;
  float depth = 0;
};

class QuadCornerMap;

class KvtRaster3D {
public:
  // Tilts are kept inside +-89.9 degrees: a view straight along the ground
  // has no eye distance.
  static constexpr double kMaxTiltDeg = 89.9;

  KvtRaster3D() = default;

  void SetView(double distance, double tilt, double azimuth, const _FPOINT& look, double fovX, double fovY,
               double zScale, double heightFactor);
  void SetLight(double elevation, double azimuth, double diffuse, double specular, double depthCue);
  // 1 when the point lies before the near limit (always in a parallel view).
  int Project(const _FPOINT& in, _FPOINT& out) const;
  void AddWalls(const _FPOINT* pts, int count, const double* ground, int sideImage, COLORREF colour,
                std::vector<_TILE3D>& faces) const;
  void AddTopFace(const _FPOINT* pts, int count, const double* ground, int topImage, COLORREF colour,
                  std::vector<_TILE3D>& faces) const;
  // The unit normal, negated; (0, 0, 0) for points on one line.
  void FaceNormal(const _FPOINT* pts, int count, float normal[3]) const;
  int CalcExtent(std::vector<_TILE3D>& faces, _FRECT& extent, int cull) const;
  void Shade(std::vector<_TILE3D>& faces) const;

  // ---- scan fill into the depth buffer -----------------------------------------------------
  void SetScreen(double scaleX, double scaleY, double offsetX, double offsetY) {
    m_dScaleX = scaleX, m_dScaleY = scaleY, m_dOffsetX = offsetX, m_dOffsetY = offsetY;
  }
  _SCANPT ToScreen(const float* vertex) const;
  // One face into the w x h buffer, nearer pixels winning (a larger depth is
  // nearer; on equal depth the face drawn first keeps the pixel); with a
  // texture (a packed 24-bit DIB) mapped onto its corners.
  void FillTile(const _TILE3D& face, const _PIXEL3D& colour, int w, int h, const BITMAPINFOHEADER* texture,
                _PIXEL3D* buffer);
  double ZRange() const { return m_dZRange; }

  const double (&Matrix() const)[4][4] { return m_mView; }
  double Eye() const { return m_dEye; }
  double Near() const { return m_dNear; }
  double Tilt() const { return m_dTilt; }
  int IsPerspective() const { return m_bPerspective; }
  double DepthCue() const { return m_dDepthCue; }

private:
  void BuildMatrix();
  void FillSpan(const _SCANCROSS& left, const _SCANCROSS& right, int w, const _PIXEL3D& colour, _PIXEL3D* row,
                const BITMAPINFOHEADER* texture, QuadCornerMap* map, int y) const;

  double m_mView[4][4] = {};
  int m_bPerspective = 0;
  double m_dDistance = 0, m_dEye = 0, m_dNear = 0;
  double m_dTilt = 0, m_dAzimuth = 0;
  double m_dFovX = 0, m_dFovY = 0;
  double m_dZScale = 1, m_dHeightFactor = 1;
  _FPOINT m_ptLook;
  double m_dLightElev = 0, m_dLightAzimuth = 0;
  double m_dDiffuse = 0, m_dSpecular = 0;
  double m_dDepthCue = 0.2;
  double m_dScaleX = 1, m_dScaleY = 1, m_dOffsetX = 0, m_dOffsetY = 0;
  double m_dZMax = 0, m_dZMin = 0, m_dZRange = 0;
  // Work arrays of the scan fill, kept from face to face (they only grow).
  std::vector<int> m_order;
  std::vector<_SCANEDGE> m_edges;
  std::vector<_SCANCROSS> m_cross;
  std::vector<_SCANPT> m_screen;
};

// Half the sum of x[i+1] y[i] - x[i] y[i+1]: positive for a ring running
// clockwise with y up; 0 for fewer than 3 points.
double PolygonSignedAreaPt(const std::vector<POINT>& points);

// out = a x b for 4 x 4 matrices.
void MatMul4(double out[4][4], const double a[4][4], const double b[4][4]);
// The absolute value, taken in double precision.
float FloatAbs(float v);
// A face record from projected points: visible, intensity 1.
void MakeTile3D(_TILE3D& face, const _FPOINT* projected, int count, COLORREF colour);
