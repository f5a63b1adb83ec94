#include "draw/FeatureSource.h"

// What a document without the member holds: nothing.
int FeatureSource::Bounds(_FRECT&) const { return 0; }

const ScaleDispControl& FeatureSource::ScaleControl() const {
  static const ScaleDispControl kNone{};
  return kNone;
}

int FeatureSource::Any(int) const { return 0; }
int FeatureSource::SettingInt(const char16_t*, int defaultValue) const { return defaultValue; }
std::u16string FeatureSource::SettingString(const char16_t*, const char16_t* defaultValue) const {
  return defaultValue ? std::u16string(defaultValue) : std::u16string();
}

const LayerDisp* FeatureSource::DisplayRecord(int, int) const { return nullptr; }
RenderParams* FeatureSource::OwnRenderParams(int, KvtMgr*) const { return nullptr; }
const LayerBkImage& FeatureSource::BackgroundImageRecord() const {
  static const LayerBkImage kNone{};
  return kNone;
}
FeatureSourceImage FeatureSource::BackgroundImage(int) const { return {}; }
int FeatureSource::StoredCount(int) const { return 0; }
int FeatureSource::TableCount(int) const { return -1; }
int FeatureSource::ElementCount(int, int) const { return 0; }
int FeatureSource::AnyUnion(int) const { return 0; }
int FeatureSource::AnyPolygonFlagged(int) const { return 0; }

const _ARC* FeatureSource::Arc(int, int) const { return nullptr; }
const _NODE* FeatureSource::Node(int, int) const { return nullptr; }
const _POL* FeatureSource::Polygon(int, int) const { return nullptr; }
const _PNT* FeatureSource::Point(int, int) const { return nullptr; }
const _NRMPNT* FeatureSource::NormalPoint(int, int) const { return nullptr; }
const _UNION* FeatureSource::Union(int, int, int) const { return nullptr; }
int FeatureSource::UnionOf(int, int, int* isPilot) const {
  if (isPilot) *isPilot = 0;
  return 0;
}

const _MESHCELL* FeatureSource::MeshCell(int) const { return nullptr; }

KvtDb* FeatureSource::Table(int) const { return nullptr; }
int FeatureSource::FieldRoles(int, _FIELDROLES&, int*, int, int, const BYTE*, int, int) const { return 0; }

int FeatureSource::LabelText(int, const _FPOINT&, int, int, int, const double*, const double*, KvtDb*, const int*,
                             int*, const char16_t*, int, std::u16string& out) const {
  out.clear();
  return 0;
}
int FeatureSource::ArcLabelPoint(int, _FPOINT*, int*, double*, int) const { return 0; }
bool FeatureSource::ArcAngle(int, double*, int) const { return false; }
int FeatureSource::ArcLength(int, double&) const { return 0; }
int FeatureSource::AppendArcPoints(int, HxArray<_FPOINT>&) const { return 0; }
int FeatureSource::PolygonArea(int, double&, int, int) const { return 0; }
int FeatureSource::PolygonPerimeter(int, double&) const { return 0; }
int FeatureSource::PolygonPoints(int, HxArray<_FPOINT>&, int, int) const { return 0; }
int FeatureSource::PolygonPointsWithHoles(int, HxArray<_FPOINT>&, int, int) const { return 0; }
int FeatureSource::PolygonContains(const _FPOINT&, int, int) const { return 0; }
int FeatureSource::ObliqueGrid(std::vector<_NRMPNT>&, std::vector<std::pair<_FPOINT, _FPOINT>>&) const { return 0; }

int FeatureSource::ElementBox(int, int, _FRECT&) const { return 0; }
