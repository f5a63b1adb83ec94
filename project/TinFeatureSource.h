// TinFeatureSource: a triangulated network (KvtTin) read as a feature
// source: its triangles (kSourceTriangle) and points (kSourcePoint) inside a
// box, in the network's own frame. A triangle counts when it is not removed
// and its three corners are points of the network; its box is the stored
// one, its corners its geometry, and its flags say whether it is flat and
// which of its edges it draws. A point's row holds its height, which is
// also its label text. It holds only the network it reads (not owned) and
// reads only const members.
#pragma once

#include <cstdint>
#include <string>

#include "draw/FeatureSource.h"

class CoordInfo;
class KvtTin;
struct _TINTRI;

// A triangle's flags (FeatureView::flags of kSourceTriangle).
enum TinTriangleFlags : uint32_t {
  // Its three corners lie at one height (FlatCorners).
  kTinTriangleFlat = 1,
  // Edge k (across corners k and k + 1) is drawn by this triangle, at bit
  // kTinTriangleEdge << k: the triangle has no neighbour there, or the
  // neighbour's ID is higher, so that an edge two triangles share is drawn
  // once, by the lower-numbered one.
  kTinTriangleEdge = 2,
};

class TinFeatureSource final : public FeatureSource, private FeatureRowReader {
public:
  TinFeatureSource() = default;
  explicit TinFeatureSource(const KvtTin* tin) : m_tin(tin) {}

  // The drawings asked for: edges 1, flat triangles 2, heights 4; 0 when
  // there is no network, or no point table, or no drawing is asked for.
  int Display() const;
  // The frame the network's coordinates are in (null without a network),
  // and shown when a drawing is asked for.
  SourceInfo Describe() const override;
  // Triangles and points by ID (1 up); the live triangles those that count.
  int Count(int kind, FeatureCount what) const override;
  // The triangles that count (their corners the geometry, their flags
  // TinTriangleFlags) and the points (with kFeatureLabelText their rows).
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override;
  const CoordInfo* Frame() const { return Describe().frame; }
  // The highest ID of the kind.
  int StoredCount(int kind) const;

  // Whether three heights count as one: each within 1e-10 of the next.
  static bool FlatCorners(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2);

private:
  // A point's row: field 0 its height (a number; as text with two
  // decimals), its label text that text. Triangles have no rows.
  bool LabelText(int kind, int id, const FeatureLabelAsk& ask, std::u16string& out, int* html) const override;
  bool FieldValue(int kind, int id, int field, FeatureFieldForm form, const char16_t* separator,
                  FeatureFieldValue& out) const override;
  FeatureFieldInfo FieldInfo(int kind, int field) const override;
  int FieldNamed(int kind, const char16_t* name) const override;
  int TableSetting(int kind, const char16_t* key, int defaultValue) const override;
  std::u16string TableSettingText(int kind, const char16_t* key, const char16_t* defaultValue) const override;

  int ElementBox(int kind, int id, _FRECT& box) const;
  // A triangle that counts (see above); null otherwise.
  const _TINTRI* Triangle(int id) const;
  // A point of the network (1 to StoredCount(kSourcePoint)); null otherwise.
  const _FPOINT* NetPoint(int id) const;
  // Its flags (TinTriangleFlags) and corners.
  uint32_t TriangleFlags(int id, const _TINTRI& t, const _FPOINT c[3]) const;
  const KvtTin* m_tin = nullptr;
};
