// The 3D views' camera, faces, extent and shading.
#include "render/export/KvtRaster3D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/QuadCornerMap.h"

// Carries map points through one 4x4 matrix into view space, builds wall and top faces from
// polygon rings, measures and shades them, and scan-fills a face into an array that keeps a depth
// for every pixel. SetView has to come first, since projection, extent and shading read the camera
// it sets. FillTile keeps its work arrays and the face's depth range in members, the range being
// read by FillSpan, so one object can fill only one face at a time.
void MatMul4(double out[4][4], const double a[4][4], const double b[4][4]) {
  // The product is built apart from out, so out may be one of the operands.
  double r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = r[i][j];
}

float FloatAbs(float v) { return static_cast<float>(std::fabs(static_cast<double>(v))); }

void MakeTile3D(_TILE3D& face, const _FPOINT* projected, int count, COLORREF colour) {
  face = _TILE3D();
  // Vertices lie flat as x, y, z, so vertex 2 is at 6 to 8. The intensity of 1 set below holds
  // until Shade replaces it.
  face.vertices.resize(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    face.vertices[3 * static_cast<size_t>(i)] = static_cast<float>(projected[i].x);
    face.vertices[3 * static_cast<size_t>(i) + 1] = static_cast<float>(projected[i].y);
    face.vertices[3 * static_cast<size_t>(i) + 2] = static_cast<float>(projected[i].z);
  }
  face.count = count;
  face.visible = 1;
  face.colour = colour;
  face.intensity = 1.0f;
}

void KvtRaster3D::SetView(double distance, double tilt, double azimuth, const _FPOINT& look, double fovX,
                          double fovY, double zScale, double heightFactor) {
  const double limit = kMaxTiltDeg / 180.0 * std::numbers::pi;
  m_dDistance = distance;
  // The tilt is in radians and is kept within kMaxTiltDeg either way, because BuildMatrix divides
  // by its cosine.
  m_dTilt = std::clamp(tilt, -limit, limit);
  m_dAzimuth = azimuth;
  m_ptLook = look;
  m_dFovX = fovX, m_dFovY = fovY;
  m_dZScale = zScale, m_dHeightFactor = heightFactor;
  BuildMatrix();
}

void KvtRaster3D::SetLight(double elevation, double azimuth, double diffuse, double specular, double depthCue) {
  m_dLightElev = elevation, m_dLightAzimuth = azimuth;
  m_dDiffuse = diffuse, m_dSpecular = specular, m_dDepthCue = depthCue;
}

void KvtRaster3D::BuildMatrix() {
  const double a = m_dTilt, b = m_dAzimuth, s = m_dZScale;
  m_bPerspective = m_dDistance > 0 ? 1 : 0;
  // A distance of 0 or less means parallel projection with no eye. Otherwise a distance of 100 at
  // tilt 0 puts the eye at 99, and at 60 degrees at 199.
  m_dEye = m_bPerspective && std::cos(-a) != 0 ? std::fabs(m_dDistance / std::cos(-a)) - 1 : 0;
  const double e = m_dEye;
  double m1[4][4] = {}, m2[4][4] = {}, m3[4][4] = {}, m4[4][4] = {};
  m1[0][0] = 1, m1[1][1] = -1, m1[2][2] = s;
  // Points are row vectors, so the translation sits in the last row. The look height is taken off
  // after the z scale: with s = 2, z = 10 and a look height of 5 the result is 15.
  m1[3][0] = -m_ptLook.x, m1[3][1] = m_ptLook.y, m1[3][2] = -m_ptLook.z, m1[3][3] = 1;
  m2[0][0] = std::cos(b), m2[0][1] = -std::sin(b), m2[1][0] = std::sin(b), m2[1][1] = std::cos(b);
  m2[2][2] = 1, m2[3][3] = 1;
  // At a tilt of 90 degrees this leaves y and z as they are, a view straight down; at 0 the height
  // becomes -y and y becomes the depth.
  m3[0][0] = 1, m3[1][1] = std::sin(a), m3[1][2] = std::cos(a), m3[2][1] = -std::cos(a), m3[2][2] = std::sin(a);
  m3[3][3] = 1;
  m4[0][0] = m4[1][1] = m4[2][2] = m4[3][3] = 1;
  // Makes w = 1 - z / e, so w falls to 0 at the eye.
  m4[2][3] = m_bPerspective && e != 0 ? -1.0 / e : 0.0;
  double m23[4][4], m123[4][4];
  MatMul4(m23, m2, m3);
  MatMul4(m123, m1, m23);
  MatMul4(m_mView, m123, m4);
  m_dNear = m_bPerspective ? e + 10 : 0;
}

int KvtRaster3D::Project(const _FPOINT& p, _FPOINT& out) const {
  const double(&m)[4][4] = m_mView;
  double x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
  double y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
  const double z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
  if (m_bPerspective) {
    const double w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    // Only x and y are divided; z stays the plain view depth, growing towards the eye. With the
    // eye at 99 and z = 49.5, w is 0.5 and x and y double.
    if (w != 0) x /= w, y /= w;
    out = _FPOINT(x, y, z);
    return z < m_dNear && w > 0 ? 1 : 0;
  }
  out = _FPOINT(x, y, z);
  return 1;
}

void KvtRaster3D::AddWalls(const _FPOINT* pts, int count, const double* ground, int sideImage, COLORREF colour,
                           std::vector<_TILE3D>& faces) const {
  const double h = m_dHeightFactor;
  auto same = [&](int a, int b) { return pts[a].x == pts[b].x && pts[a].y == pts[b].y; };
  for (int i = 0, j = 1; j < count; ++i, ++j) {
    if (i >= 1 && same(i, 0)) break;  // the ring is closed: what follows (holes) makes no walls
    bool twice = false;
    // From the second edge on, an edge that appears elsewhere in the list, in either direction,
    // gets no wall, as where a path runs to a hole and back. Each edge searches the whole list, so
    // the cost grows with the square of count.
    for (int k = 0; i >= 1 && k + 1 < count && !twice; ++k)
      if (k != i && ((same(k, i) && same(k + 1, j)) || (same(k, j) && same(k + 1, i)))) twice = true;
    if (twice) continue;
    if (pts[i].z == 0 && pts[j].z == 0) continue;
    // Base i, top i, top j, base j: FillTile matches the texture's corners to four-vertex faces by
    // this order.
    const _FPOINT q[4] = {{pts[i].x, pts[i].y, ground[i]},
                          {pts[i].x, pts[i].y, (pts[i].z + ground[i]) * h},
                          {pts[j].x, pts[j].y, (pts[j].z + ground[j]) * h},
                          {pts[j].x, pts[j].y, ground[j]}};
    _FPOINT pq[4];
    bool all = true;
    for (int c = 0; c < 4 && all; ++c) all = Project(q[c], pq[c]) != 0;
    // Walls are not clipped: one corner that fails to project drops the whole wall.
    if (!all) continue;
    _TILE3D face;
    MakeTile3D(face, pq, 4, colour);
    face.sideImage = sideImage;
    face.topImage = -1;
    float n[3];
    FaceNormal(q, 4, n);
    face.nx = n[0], face.ny = n[1], face.nz = n[2];
    faces.push_back(std::move(face));
  }
}

void KvtRaster3D::AddTopFace(const _FPOINT* pts, int count, const double* ground, int topImage, COLORREF colour,
                             std::vector<_TILE3D>& faces) const {
  if (count <= 0) return;
  std::vector<_FPOINT> projected(static_cast<size_t>(count));
  bool closed = false;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && pts[i].x == pts[0].x && pts[i].y == pts[0].y) closed = true;
    // From the vertex that closes the ring, the first point's height is used for the rest, so hole
    // vertices lie on the top whatever their own z.
    const double z = closed ? pts[0].z : pts[i].z;
    if (!Project(_FPOINT(pts[i].x, pts[i].y, (z + ground[i]) * m_dHeightFactor), projected[static_cast<size_t>(i)]))
      return;
  }
  _TILE3D face;
  MakeTile3D(face, projected.data(), count, colour);
  face.sideImage = -1;
  face.topImage = topImage;
  float n[3];
  FaceNormal(pts, count, n);
  face.nx = n[0], face.ny = n[1], face.nz = n[2];
  faces.push_back(std::move(face));
}

void KvtRaster3D::FaceNormal(const _FPOINT* p, int count, float normal[3]) const {
  double nx = 0, ny = 0, nz = 0;
  for (int i = 0; i < count; ++i) {
    const _FPOINT& a = p[i];
    const _FPOINT& b = p[(i + 1) % count];
    const _FPOINT& c = p[(i + 2) % count];
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    nx += e1[1] * e2[2] - e1[2] * e2[1];
    ny += e1[2] * e2[0] - e1[0] * e2[2];
    nz += e1[0] * e2[1] - e1[1] * e2[0];
  }
  // x and y hold one height difference per product and z holds none, so scaling these two equals
  // scaling the heights beforehand.
  nx *= m_dZScale * m_dHeightFactor, ny *= m_dZScale * m_dHeightFactor;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 0) || !std::isfinite(len)) {
    normal[0] = normal[1] = normal[2] = 0.0f;  // points on one line: no direction
    return;
  }
  // The sign is turned: a flat square through (0,0), (1,0), (1,1), (0,1) sums to z = 4 and yields
  // a normal of (0, 0, -1).
  normal[0] = static_cast<float>(-nx / len);
  normal[1] = static_cast<float>(-ny / len);
  normal[2] = static_cast<float>(-nz / len);
}

int KvtRaster3D::CalcExtent(std::vector<_TILE3D>& faces, _FRECT& ext, int cull) const {
  ext = _FRECT();
  bool fixed[2] = {false, false};
  const double fov[2] = {m_dFovX, m_dFovY};
  for (int axis = 0; axis < 2; ++axis) {
    if (!m_bPerspective || !(fov[axis] > 0) || !(fov[axis] < std::numbers::pi / 2 - 0.0001)) continue;
    // The angle runs from the middle of the view to its edge: distance 100 and 45 degrees give
    // -100 to 100.
    const double b = m_dDistance * std::tan(fov[axis]);
    (axis ? ext.y1 : ext.x1) = -b, (axis ? ext.y2 : ext.x2) = b;
    fixed[axis] = true;
    if (!cull) continue;
    for (_TILE3D& f : faces) {
      if (!f.visible) continue;
      bool inside = false;
      for (int v = 0; v < f.count && !inside; ++v) inside = FloatAbs(f.vertices[3 * static_cast<size_t>(v) + axis]) <= b;
      if (!inside) f.visible = 0;
    }
  }
  // Runs after the culling of both axes, so faces hidden there do not widen a measured extent.
  // With no visible face it stays 0 to 0 and the result is 0.
  for (int axis = 0; axis < 2; ++axis) {
    if (fixed[axis]) continue;
    bool first = true;
    double lo = 0, hi = 0;
    for (const _TILE3D& f : faces) {
      if (!f.visible) continue;
      for (int v = 0; v < f.count; ++v) {
        const double c = f.vertices[3 * static_cast<size_t>(v) + axis];
        if (first) lo = hi = c, first = false;
        lo = std::min(lo, c), hi = std::max(hi, c);
      }
    }
    (axis ? ext.y1 : ext.x1) = lo, (axis ? ext.y2 : ext.x2) = hi;
  }
  return ext.x2 > ext.x1 && ext.y2 > ext.y1 ? 1 : 0;
}

void KvtRaster3D::Shade(std::vector<_TILE3D>& faces) const {
  const double e = m_dLightElev, c = m_dLightAzimuth, t = m_dTilt, b = m_dAzimuth;
  const double L[3] = {std::cos(e) * std::sin(c), std::cos(e) * std::cos(c), std::sin(e)};
  const double V[3] = {std::cos(-t) * std::cos(b + std::numbers::pi / 2), std::cos(-t) * std::sin(b + std::numbers::pi / 2),
                       std::sin(-t)};
  for (_TILE3D& f : faces) {
    const double N[3] = {f.nx, f.ny, f.nz};
    const double d = L[0] * N[0] + L[1] * N[1] + L[2] * N[2];
    double spec = 0;
    for (int k = 0; k < 3; ++k) spec += V[k] * (2 * d * N[k] - L[k]);
    const double i = d * m_dDiffuse + spec * m_dSpecular;
    // A negative sum gives 0, but there is no upper limit, so the intensity can exceed 1.
    f.intensity = static_cast<float>(i > 0 ? i : 0.0);
  }
}

// ---- scan fill ---------------------------------------------------------------------------------

double PolygonSignedAreaPt(const std::vector<POINT>& p) {
  const size_t n = p.size();
  if (n < 3) return 0.0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const POINT& a = p[i];
    const POINT& b = p[(i + 1) % n];
    // Converted to double before multiplying, so large screen coordinates do not overflow. The
    // sign is the reverse of the usual formula: (0,0), (10,0), (10,10), (0,10) gives -100.
    sum += static_cast<double>(b.x) * a.y - static_cast<double>(a.x) * b.y;
  }
  return sum / 2;
}

_SCANPT KvtRaster3D::ToScreen(const float* v) const {
  _SCANPT s;
  s.x = HxRound(m_dScaleX * v[0] + m_dOffsetX);
  s.y = HxRound(m_dScaleY * v[1] + m_dOffsetY);
  s.depth = v[2];
  return s;
}

namespace {

// The edges from v to its previous and to its next vertex (cyclic).
void EdgesAtVertex(int n, const _SCANPT* s, int v, _SCANEDGE out[2]) {
  const int ends[2] = {v == 0 ? n - 1 : v - 1, v == n - 1 ? 0 : v + 1};
  for (int k = 0; k < 2; ++k) {
    const int o = ends[k];
    _SCANEDGE& e = out[k];
    e.vertex = v, e.other = o, e.x = s[v].x, e.depth = s[v].depth;
    const int dy = s[o].y - s[v].y;
    e.dx = dy ? static_cast<double>(s[o].x - s[v].x) / dy : 0.0;
    e.ddepth = dy ? (static_cast<double>(s[o].depth) - s[v].depth) / dy : 0.0;
  }
}

}  // namespace

void KvtRaster3D::FillTile(const _TILE3D& face, const _PIXEL3D& colour, int w, int h,
                           const BITMAPINFOHEADER* texture, _PIXEL3D* buffer) {
  const int n = face.count;
  // The face's visibility, colour and intensity are not read here: the caller has to leave out
  // hidden faces and pass the colour to be painted.
  if (n < 1 || !buffer || w <= 0 || h <= 0 || face.vertices.size() < static_cast<size_t>(n) * 3) return;
  if (m_screen.size() <= static_cast<size_t>(n) + 100) {
    const size_t cap = static_cast<size_t>(n) + 1000;
    m_order.resize(cap), m_edges.resize(cap), m_cross.resize(cap), m_screen.resize(cap);
  }
  std::vector<POINT> points;
  points.reserve(static_cast<size_t>(n));
  int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  for (int k = 0; k < n; ++k) {
    const _SCANPT s = ToScreen(&face.vertices[3 * static_cast<size_t>(k)]);
    m_screen[static_cast<size_t>(k)] = s;
    points.push_back(POINT{s.x, s.y});
    if (k == 0) {
      m_dZMax = m_dZMin = s.depth;
      bx1 = bx2 = s.x, by1 = by2 = s.y;
    } else {
      if (s.depth > m_dZMax) m_dZMax = s.depth;
      else if (s.depth < m_dZMin) m_dZMin = s.depth;
      bx1 = std::min(bx1, s.x), bx2 = std::max(bx2, s.x), by1 = std::min(by1, s.y), by2 = std::max(by2, s.y);
    }
  }
  // Depth cueing needs a face more than 10 pixels wide and high and at least 100 in area; for a
  // smaller one the range of 0 switches it off in FillSpan.
  m_dZRange = (bx2 - bx1 > 10 && by2 - by1 > 10 && std::fabs(PolygonSignedAreaPt(points)) >= 100) ? m_dZMax - m_dZMin : 0;
  for (int i = 0; i < n; ++i) m_order[static_cast<size_t>(i)] = i;
  // The vertices by screen y: a sort over this call's own arrays.
  std::sort(m_order.begin(), m_order.begin() + n,
            [&](int a, int b) { return m_screen[static_cast<size_t>(a)].y < m_screen[static_cast<size_t>(b)].y; });
  QuadCornerMap map;
  QuadCornerMap* mapPtr = nullptr;
  if (texture) {
    _FPOINT c[4];
    if (n == 4) {
      const int idx[4] = {2, 3, 0, 1};
      for (int k = 0; k < 4; ++k) c[k] = _FPOINT(m_screen[static_cast<size_t>(idx[k])].x, m_screen[static_cast<size_t>(idx[k])].y);
    } else {
      c[0] = _FPOINT(bx1, by1), c[1] = _FPOINT(bx1, by2), c[2] = _FPOINT(bx2, by2), c[3] = _FPOINT(bx2, by1);
    }
    map.SetCorners(c);
    mapPtr = &map;
  }
  int active = 0;
  const _SCANPT* s = m_screen.data();
  for (int i = 0; i + 1 < n; ++i) {
    const int v = m_order[static_cast<size_t>(i)];
    _SCANEDGE two[2];
    EdgesAtVertex(n, s, v, two);
    // Each edge turns up twice, once from either end: the upper vertex puts it on the active list
    // and the lower one takes it off. The last vertex needs no turn, as no rows lie below it.
    for (const _SCANEDGE& e : two) {
      int found = -1;
      for (int k = 0; k < active && found < 0; ++k) {
        const _SCANEDGE& a = m_edges[static_cast<size_t>(k)];
        if ((a.vertex == e.vertex && a.other == e.other) || (a.vertex == e.other && a.other == e.vertex)) found = k;
      }
      if (found >= 0) {
        for (int k = found; k + 1 < active; ++k) m_edges[static_cast<size_t>(k)] = m_edges[static_cast<size_t>(k) + 1];
        m_edges[static_cast<size_t>(active) - 1].vertex = m_edges[static_cast<size_t>(active) - 1].other = -1;
        --active;
      } else if (static_cast<size_t>(active) < m_edges.size()) {
        m_edges[static_cast<size_t>(active++)] = e;
      }
    }
    const int yEnd = s[m_order[static_cast<size_t>(i) + 1]].y;
    // The row of the next vertex is left to that vertex: from y 10 to 20 the rows are 10 to 19.
    for (int y = s[v].y; y < yEnd; ++y) {
      if (y >= h) break;
      int crossings = 0;
      for (int k = 0; k < active; ++k) {
        _SCANEDGE& e = m_edges[static_cast<size_t>(k)];
        if (y >= 0) m_cross[static_cast<size_t>(crossings++)] = _SCANCROSS{e.x, e.depth};
        // Edges are stepped on rows above the screen too, otherwise they would enter row 0 at the
        // wrong x and depth.
        e.x += e.dx, e.depth += e.ddepth;
      }
      if (y < 0) continue;
      std::sort(m_cross.begin(), m_cross.begin() + crossings,
                [](const _SCANCROSS& a, const _SCANCROSS& b) { return a.x < b.x; });
      // Crossings are paired left to right: with 4 of them, 1 to 2 and 3 to 4 are filled and the
      // gap between stays open as a hole.
      for (int k = 0; k + 1 < crossings; k += 2) {
        const _SCANCROSS& l = m_cross[static_cast<size_t>(k)];
        const _SCANCROSS& r = m_cross[static_cast<size_t>(k) + 1];
        if (l.x >= w) break;
        if (r.x < 0) continue;
        FillSpan(l, r, w, colour, buffer + static_cast<size_t>(y) * static_cast<size_t>(w), texture, mapPtr, y);
      }
    }
  }
}

void KvtRaster3D::FillSpan(const _SCANCROSS& l, const _SCANCROSS& r, int w, const _PIXEL3D& colour, _PIXEL3D* row,
                           const BITMAPINFOHEADER* texture, QuadCornerMap* map, int y) const {
  const double d = r.x - l.x;
  if (!(d > 0)) return;
  size_t rowBytes = 0;
  const uint8_t* bits = nullptr;
  int tw = 0, th = 0;
  if (texture && map && texture->biBitCount == 24 && texture->biWidth > 0 && texture->biHeight > 0) {
    tw = texture->biWidth, th = texture->biHeight;
    rowBytes = ((static_cast<size_t>(tw) * 24 + 31) & ~static_cast<size_t>(31)) / 8;
    bits = reinterpret_cast<const uint8_t*>(texture) + texture->biSize + 4 * static_cast<size_t>(texture->biClrUsed);
  }
  _PIXEL3D work = colour;
  // Starts at l.x cut to a whole pixel: from 3.6 to 7.2 it covers 3 to 7. At 3 the fraction t is
  // below 0, so the depth has to be clamped to the face's own range.
  for (int x = static_cast<int>(l.x); x <= r.x; ++x) {
    if (x < 0) continue;
    if (x >= w) break;
    const double t = (x - l.x) / d;
    double depth = (1 - t) * l.depth + t * r.depth;
    depth = std::clamp(depth, m_dZMin, m_dZMax);
    if (m_dEye > 0 && depth >= m_dEye) continue;  // behind the eye
    if (bits) {
      double u = 0, v = 0;
      // Where the lookup fails, work keeps the last texel read in this span, or the plain colour
      // if there was none yet.
      if (map->ToUnit(_FPOINT(x, y), u, v)) {
        const int c = HxRound(u * (tw - 1)), rr = HxRound(v * (th - 1));
        if (c >= 0 && c < tw && rr >= 0 && rr < th) {
          const uint8_t* texel = bits + rowBytes * static_cast<size_t>(th - 1 - rr) + 3 * static_cast<size_t>(c);
          work.blue = texel[0], work.green = texel[1], work.red = texel[2];
        }
      }
    }
    _PIXEL3D& px = row[x];
    // Larger depth is nearer. On a tie the pixel drawn first stays, and the buffer must start with
    // depths below those of the faces.
    if (depth > px.depth) {
      _PIXEL3D out = work;
      if (m_dZRange > 0) {
        // The nearest depth keeps its colour and the farthest loses the full cue: with a range of
        // 10 to 50, depth 30 and a cue of 0.4, s is 0.8 and 200 becomes 160.
        const double f = std::fabs((m_dZMax - depth) / m_dZRange * m_dDepthCue), s = 1 - f;
        if (s < 1) {
          out.red = static_cast<BYTE>(work.red * s), out.green = static_cast<BYTE>(work.green * s);
          out.blue = static_cast<BYTE>(work.blue * s);
        }
      }
      px.red = out.red, px.green = out.green, px.blue = out.blue;
      px.depth = static_cast<float>(depth);
    }
  }
}
