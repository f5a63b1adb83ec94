// A mesh into a vector layer by mode: elevation points, the grid's outline,
// or contour lines (crossing edges or joined lines).
#include <cmath>
#include <memory>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "elev/KvtHMesh.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

namespace {

// The contour level steps of the selected-level modes, metres.
constexpr double kSelectedLevelStep = 10.0;

// The outline's arc fields, in order.
struct OutlineField {
  int type;
  const char16_t* name;
};
constexpr OutlineField kOutlineFields[] = {
    {kFtInteger, u"ID"}, {kFtReal, u"X0"}, {kFtReal, u"X1"}, {kFtReal, u"Y0"}, {kFtReal, u"Y1"}};

}  // namespace

int KvtHMesh::ToElevationPoints(KvtLayer* target, HxProgress* progress) {
  if (!target || !HasCells()) return 0;
  for (int row = 0; row < m_nHeight; ++row) {
    if (progress && progress->Step(row, m_nHeight)) return 0;
    for (int col = 0; col < m_nWidth; ++col) {
      _FPOINT at;
      CellToWorld(_FPOINT(col + 0.5, row + 0.5, Cell(col, row)), &at);
      if (!target->NewPnt(1, &at, -1)) return 0;
    }
  }
  target->SetTitle(u"標高点");
  return 1;
}

int KvtHMesh::AddOutlineArc(KvtLayer* target) const {
  if (!target) return 0;
  KvtDb* db = target->GetDb(KIND_ARC);
  if (!db) {
    auto table = std::make_unique<KvtDb>();
    if (target->SetDb(KIND_ARC, table.get(), 0)) table.release();
    db = target->GetDb(KIND_ARC);
  }
  if (db && target->GetTableCount(KIND_ARC) == 0) {
    RemoveAllFields(*db);
    for (const OutlineField& f : kOutlineFields) db->AddFieldNamed(f.type, f.name, 0, 1);
  }
  const _FRECT& e = m_Extent;
  const _FPOINT ring[5] = {_FPOINT(e.x1, e.y1), _FPOINT(e.x2, e.y1), _FPOINT(e.x2, e.y2), _FPOINT(e.x1, e.y2),
                           _FPOINT(e.x1, e.y1)};
  const int id = target->AddArc(ring, 5, -1);
  if (!id) return 0;
  if (db) {
    db->SetInt(db->FindField(u"ID"), id, id - 1);
    db->SetDouble(db->FindField(u"X0"), id, e.x1);
    db->SetDouble(db->FindField(u"X1"), id, e.x2);
    db->SetDouble(db->FindField(u"Y0"), id, e.y1);
    db->SetDouble(db->FindField(u"Y1"), id, e.y2);
  }
  return 1;
}

int KvtHMesh::ToLayer(KvtLayer* target, double a, double b, double c, KvtHMesh* const* nine, HxProgress* progress) {
  if (!target) return 0;
  // A negative a chooses the mode; c then selects a level (and a band of
  // 10 m either side) or, when not positive, the range 0 ... |c|.
  int mode = -1;
  double level = -1, from = b, to = c;
  if (a < 0) {
    const double m = std::fabs(a);
    mode = m < 5 ? static_cast<int>(m) : -1;
    if (c > 0) {
      level = c;
      from = c - kSelectedLevelStep;
      to = c + kSelectedLevelStep;
    } else {
      from = 0;
      to = std::fabs(c);
    }
  }
  if (mode == 1) return ToElevationPoints(target, progress);
  if (mode == 2) return AddOutlineArc(target);
  SetContourNeighbours(nine);
  int result = 0;
  if (mode == 3 || mode == 4) {
    if (SetContourLevels(kSelectedLevelStep, from, to)) {
      TraceContourEdges(progress);
      result = mode == 3 ? ContourEdgesToLayer(target, static_cast<int>(level), progress)
                         : JoinContours(target, progress, static_cast<int>(level));
    }
  } else if (SetContourLevels(a, b, c)) {
    TraceContourEdges(progress);
    result = JoinContours(target, progress, -1);
  }
  ClearContourLevels();
  return result;
}
