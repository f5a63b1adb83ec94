// H3DLineBuffer: the vector lines of a map project draped over a bird's-eye
// picture of an elevation mesh. Every map point is placed through the
// projected sample grid of the bird's-eye renderer; lines are traced every
// two grid units through that grid; the parts the terrain hides are left
// out or, in hidden mode, drawn with a dotted pen; consecutive device points
// are gathered (flushed at 254) and thinned before they are drawn as one
// GDI polyline onto a memory DC over the picture. Layer points are not
// drawn but placed and collected as marks for the owner.
//
// The buffer reads the project through an H3DLineSource, which the project
// side fills (H3DLineBuffer::SetProject lives with the project code). One
// buffer belongs to one drawing thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draw/LayerElmDispFlags.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class KvtDb;
class KvtHMeshMgr;
class KvtLayer;
class KvtMgr;
class KvtQShape;
class RenderParams;

// One collected mark (124 bytes): the list selector (2 for marks of point
// render parameters), the element reference (kind 4 a layer point, 0x5C,
// 0x5D, 0x5E quick-shape marks), the picture position (x from the left, y
// the DIB row from the bottom), the mark description and the colour.
#pragma pack(push, 1)
struct _H3DMARK {
  int32_t list = 0;
  uint8_t kind = 0;
  uint8_t flag = 0;
  uint16_t subKind = 0;
  int32_t layer = 0;
  int32_t element = 0;
  int32_t vertex = 0;
  int32_t x = 0, y = 0;
  uint8_t description[92] = {};
  int32_t colour = 0;
};
#pragma pack(pop)
static_assert(sizeof(_H3DMARK) == 124, "a mark record is 124 bytes");

// What the buffer draws of a map project: its layers by index, its base
// layer, its default render parameters, its quick shapes, and the switches
// of its display mode (index 0 base layers, 1 background layers).
struct H3DLineSource {
  std::vector<KvtLayer*> layers;
  int baseLayerId = 0;
  KvtLayer* baseLayer = nullptr;
  RenderParams* renderParams = nullptr;
  KvtQShape* quickShapes = nullptr;
  uint8_t arcSwitch[2] = {};
  uint8_t pointRenderSwitch[2] = {};
  uint8_t pointSwitch[2] = {};
  uint8_t quickShapeSwitch = 0;
};

class H3DLineBuffer {
public:
  H3DLineBuffer();
  ~H3DLineBuffer();
  H3DLineBuffer(const H3DLineBuffer&) = delete;
  H3DLineBuffer& operator=(const H3DLineBuffer&) = delete;

  // The project to draw and the hidden mode (non-zero: hidden parts dotted).
  // Defined with the project code (project/ops/HMeshLineSource.cpp).
  void SetProject(KvtMgr* project, int hidden);
  void SetSource(const H3DLineSource& source, int hidden);
  void AddLayerFlags(const LayerElmDispFlags& flags) { m_LayerFlags.push_back(flags); }
  void AppendLayerFlags(const std::vector<LayerElmDispFlags>& flags) {
    m_LayerFlags.insert(m_LayerFlags.end(), flags.begin(), flags.end());
  }
  // The sample grid of the picture: cols x rows nodes, the quad-index buffer
  // of width x height pixels (the first sample of the quad seen at each
  // pixel, -1 none; may be null) and the projected node positions (pairs x,
  // y from the top-left; copied).
  void SetGrid(KvtHMeshMgr* project, int cols, int rows, const int32_t* quads, int width, int height,
               const int32_t* screen);
  // Draws the project's lines over the mesh extent (map units) into the
  // 24-bit packed DIB and collects its marks. Nothing without a project.
  void Draw(const _FRECT& extent, BITMAPINFOHEADER* picture);
  uint8_t GetMask(int x, int y) const;
  const std::vector<_H3DMARK>& GetMarks() const { return m_Marks; }
  const std::vector<_H3DMARK>& GetRenderMarks() const { return m_RenderMarks; }
  KvtHMeshMgr* GetElevationProject() const { return m_pHMeshMgr; }
  int GetCols() const { return m_nCols; }
  int GetRows() const { return m_nRows; }
  // The projected position of node (x, y), as SetGrid was given it.
  POINT GetScreen(int x, int y) const;

  // ---- the steps (map points through the grid transform) -------------------------------
  // Sets the grid transform from the mesh extent: its edges fall on the
  // nodes that the renderer places on them (1 and cols - 2, 1 and rows - 2),
  // which are also the clip box.
  void SetTransform(const _FRECT& extent);
  void MoveTo(const _FPOINT& p);
  void LineTo(const _FPOINT& p);
  // Shown unless the flags part names a field whose value's flag is 0; an
  // element ID of 0 or less is not shown once a field is named.
  static bool IsElementShown(const LayerElmDispFlags::Part* part, KvtDb* table, int id);
  // The segment (grid units) cut at the clip box; 1 when a part was added.
  int ClipSegment(_FPOINT a, _FPOINT b);
  void AddGridPoint(double gx, double gy);
  void DrawLine(const POINT& from, const POINT& to, int hidden);
  void FlushBuf();
  // The points thinned in place (first and last kept); the new count.
  static int _Filter(POINT* points, int count);
  // A copy of the mark placed at the map point (picture height H); 0 dropped.
  int AddMark(const _FPOINT& p, const _H3DMARK& mark, int H);
  // Every polyline as it is drawn (hidden 1 for the dotted pen), for the owner's checks.
  void SetPolylineObserver(std::function<void(const POINT*, int, int)> observer) { m_Observer = std::move(observer); }
  const _FRECT& GetClipBox() const { return m_Clip; }

private:
  struct Cell;
  bool CellOf(double gx, double gy, Cell* cell) const;
  bool HasHiddenPen() const;
  void MakePens(const void* pen);
  void DropPens();
  void DrawLayer(KvtLayer* layer, int bk, const _FRECT& extent);
  void MarkPoints(KvtLayer* layer, int bk, const LayerElmDispFlags* entry);
  void DrawQuickShapes(const _FRECT& extent);

  int m_nHidden = 0;
  std::vector<uint8_t> m_Mask;
  H3DLineSource m_Source;
  bool m_bHasSource = false;
  KvtHMeshMgr* m_pHMeshMgr = nullptr;
  std::vector<int32_t> m_Screen;
  std::vector<_H3DMARK> m_Marks;
  std::vector<_H3DMARK> m_RenderMarks;
  int m_nTrace = 0;
  POINT m_Run{0, 0};
  double m_PenX = 0, m_PenY = 0;
  double m_sx = 1, m_ox = 0, m_sy = 1, m_oy = 0;
  int m_nCols = 0, m_nRows = 0;
  int m_nPictureHeight = 0;
  _FRECT m_Clip;
  POINT m_Buf[256] = {};
  int m_nBuf = 0;
  int m_bBufHidden = 0;
  HDC m_dc = nullptr;
  HPEN m_HiddenPen = nullptr, m_VisiblePen = nullptr;
  std::vector<LayerElmDispFlags> m_LayerFlags;
  const LayerElmDispFlags::Part* m_pFlagsPart = nullptr;
  std::function<void(const POINT*, int, int)> m_Observer;
};
