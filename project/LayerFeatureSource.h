// LayerFeatureSource: a vector layer (KvtLayer) read as a feature source,
// for the layers of a project and the layers of wide-area slots alike. It
// holds only the layer it reads (not owned) and reads only const members,
// and makes for itself, at the first question, the index of the layer's
// union members, kept while it reads that layer: a source belongs to one
// paint (so the index is its own), and a paint starts from no layer.
#pragma once

#include <vector>

#include "draw/FeatureSource.h"

class KvtLayer;

// The frame a layer's coordinates are in (the layer itself); null for none.
const CoordInfo* FrameOf(const KvtLayer* layer);

class LayerFeatureSource final : public FeatureSource {
public:
  LayerFeatureSource() = default;
  explicit LayerFeatureSource(const KvtLayer* layer) : m_layer(layer) {}

  const KvtLayer* Layer() const { return m_layer; }
  void SetLayer(const KvtLayer* layer) {
    if (layer != m_layer)
      for (auto& index : m_unionOf) index.clear();
    m_layer = layer;
  }

  int Bounds(_FRECT& out) const override;
  const CoordInfo* Frame() const override;
  int DocumentId() const override;
  int Shown() const override;
  const ScaleDispControl& ScaleControl() const override;
  int Any(int kind) const override;
  int PolygonFillLevel() const override;
  int NoTextAlign() const override;
  int TextInScreen() const override;
  bool Live() const override;
  std::u16string Title() const override;
  int SettingInt(const char16_t* key, int defaultValue) const override;
  std::u16string SettingString(const char16_t* key, const char16_t* defaultValue) const override;
  const LayerDisp* DisplayRecord(int kind, int bk) const override;
  RenderParams* OwnRenderParams(int kind, KvtMgr* project) const override;
  const LayerBkImage& BackgroundImageRecord() const override;
  FeatureSourceImage BackgroundImage(int flags) const override;
  int StoredCount(int kind) const override;
  int TableCount(int kind) const override;
  int ElementCount(int kind, int raw) const override;
  int AnyUnion(int kind) const override;
  int AnyPolygonFlagged(int mask) const override;

  const _ARC* Arc(int id, int raw) const override;
  const _NODE* Node(int id, int raw) const override;
  const _POL* Polygon(int id, int raw) const override;
  const _PNT* Point(int id, int raw) const override;
  const _NRMPNT* NormalPoint(int id, int raw) const override;
  const _UNION* Union(int kind, int id, int raw) const override;
  int UnionOf(int kind, int element, int* isPilot) const override;

  int MeshColumns() const override;
  int MeshRows() const override;
  int MeshCellCount() const override;
  const _MESHCELL* MeshCell(int id) const override;

  KvtDb* Table(int kind) const override;
  int FieldRoles(int kind, _FIELDROLES& roles, int* values, int capacity, int slot, const BYTE* enable,
                 int hideMask, int level) const override;

  int LabelText(int id, const _FPOINT& p, int showId, int showCoord, int showHeight, const double* area,
                const double* length, KvtDb* table, const int* values, int* html, const char16_t* separator,
                int hideMask, std::u16string& out) const override;
  int ArcLabelPoint(int id, _FPOINT* point, int* segment, double* angle, int type) const override;
  bool ArcAngle(int id, double* angle, int mode) const override;
  int ArcLength(int id, double& out) const override;
  int AppendArcPoints(int signedId, HxArray<_FPOINT>& points) const override;
  int PolygonArea(int id, double& out, int children, int mode) const override;
  int PolygonPerimeter(int id, double& out) const override;
  int PolygonPoints(int id, HxArray<_FPOINT>& points, int holes, int reversed) const override;
  int PolygonPointsWithHoles(int id, HxArray<_FPOINT>& points, int children, int option) const override;
  int PolygonContains(const _FPOINT& p, int id, int flags) const override;
  int ObliqueGrid(std::vector<_NRMPNT>& points,
                  std::vector<std::pair<_FPOINT, _FPOINT>>& segments) const override;

private:
  const KvtLayer* m_layer = nullptr;
  // For member kinds 1 to 4: the union of each element ID below the index's
  // size, negated for the union's pilot, 0 for none; empty until asked.
  mutable std::vector<int> m_unionOf[5];
};
