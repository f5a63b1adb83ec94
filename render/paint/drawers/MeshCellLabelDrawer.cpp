// The labels of a vector layer's mesh cells (draw codes 523 and 1523): at
// the centre of every cell in view its column and row ("%d:%d") and the
// values of the label fields of the mesh-cell table, written when the view
// leaves every labelled cell at least "HMeshTextPX" by "HMeshTextPY" pixels.
// Selected cells get a circle, and a dot marks every labelled cell when the
// display record asks for one.
//
// The display record of the mesh cells: LDAttrib[0] the cell-code switch,
// LDAttrib[1] the dot switch, LDAttrib[2] the separator switch (the parts
// joined by the system environment's separator instead of line breaks).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "layer/mesh/MeshGrid.h"
#include "project/LayerFeatureSource.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "util/HxFormat.h"

namespace {

constexpr int kMaxLabelFields = 100;
constexpr COLORREF kSelectedPen = 0x800080;
// The most of one field's text a label shows, in UTF-16 units.
constexpr size_t kFieldTextUnits = 1023;

}  // namespace

std::u16string MeshCellLabelText(const FeatureLabelRow& labels, int column, int row, bool code, const int* fields,
                                 int count, const std::u16string* separator) {
  std::vector<std::u16string> parts;
  if (code) parts.push_back(HxFormat(u"%d:%d", column, row));
  if (count > 0 && labels.HasTable())
    for (int i = 0; i < count; ++i) parts.push_back(labels.Text(fields[i]).substr(0, kFieldTextUnits));
  std::u16string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator ? *separator : u"\n";
    text += parts[i];
  }
  return text;
}

int MeshCellLabelsFit(double across, int down, int deviceWidth, int deviceHeight, int minWidth, int minHeight) {
  if (across < 1 || down < 1) return 0;
  if (minWidth > 0 && across > static_cast<double>(deviceWidth) / minWidth) return 0;
  if (minHeight > 0 && down >= deviceHeight / minHeight) return 0;
  return 1;
}

void DrawMeshCellLabels(const PaintDrawArgs& a) {
  KvtPaint& p = a.painter;
  KvtLayer* layer = a.session.Layer();
  const LayerFeatureSource& source = a.session.Source();
  if (p.IsCancelled() || !layer || !a.group || !a.group[3]) return;
  // Only the element code 523 draws: the current layer's 1523 comes here as
  // 523 (with the display record of BK 0), and the layer-by-layer walk,
  // whose draw code stays 9001, hands each layer's code on as it stands.
  if (a.elementCode != draw_code::Value(DrawCode::kMeshCells)) return;
  const int columns = source.MeshColumns(), rows = source.MeshRows();
  if (!source.Count(KIND_MESH, FeatureCount::kAny) || columns <= 0 || rows <= 0) return;
  _FRECT extent;
  if (!source.Bounds(extent) || !(extent.x2 > extent.x1) || !(extent.y2 > extent.y1)) return;
  _FRECT seen;
  if (!p.GetProjectedBounds(HxRotRect(extent), 0, 0.0, _FRECT(0, 0, 1000, 1000), seen, nullptr)) return;
  const double across = columns * (seen.x2 - seen.x1) / 1000;
  const int down = static_cast<int>(rows * (seen.y2 - seen.y1) / 1000);
  const _FRECT& dev = p.View().DeviceView();
  if (!MeshCellLabelsFit(across, down, static_cast<int>(dev.x2 - dev.x1), static_cast<int>(dev.y2 - dev.y1),
                         p.m_nHMeshTextPX, p.m_nHMeshTextPY))
    return;
  const int bk = a.other ? 1 : 0;
  const LayerDisp* disp = p.GetLayerDisp(layer, KIND_MESH, bk);
  if (!disp) return;
  _FIELDROLES roles{};
  int fields[kMaxLabelFields] = {};
  const int nFields = std::clamp(p.GetFieldRoles(layer, KIND_MESH, roles, fields, kMaxLabelFields, bk), 0, kMaxLabelFields);
  const bool cellCode = disp->LDAttrib[0] != 0, dot = disp->LDAttrib[1] != 0;
  if (!cellCode && nFields == 0 && !dot) return;
  const std::u16string* separator = nullptr;
  if (disp->LDAttrib[2] && a.session.SysSettings().given) separator = &a.session.Separator();

  const LOGFONTW lf = disp->Font;
  const COLORREF colour = static_cast<COLORREF>(disp->FontColor);
  PlainStyle ring;
  ring.penWidth = 1, ring.pen = kSelectedPen;
  PlainStyle spot;
  spot.stroked = false, spot.filled = true, spot.fill = colour;

  const double cw = (extent.x2 - extent.x1) / columns, ch = (extent.y2 - extent.y1) / rows;
  _FRECT view;
  p.CalcClipRect(dev, view, nullptr);
  const int c0 = std::max(0, static_cast<int>(std::floor((view.x1 - extent.x1) / cw)));
  const int c1 = std::min(columns - 1, static_cast<int>(std::floor((view.x2 - extent.x1) / cw)));
  const int r0 = std::max(0, static_cast<int>(std::floor((view.y1 - extent.y1) / ch)));
  const int r1 = std::min(rows - 1, static_cast<int>(std::floor((view.y2 - extent.y1) / ch)));
  // The cells whose centres are in the columns and rows the view meets: the
  // query's box takes a cell more on each side, the range picks.
  const _FRECT near(view.x1 - cw, view.y1 - ch, view.x2 + cw, view.y2 + ch);
  FeatureCursor cells = source.Features(KIND_MESH, near, kFeatureLabelText);
  while (const FeatureView* f = cells.Next()) {
    if (p.IsCancelled()) break;
    int column = -1, row = -1;
    const _FPOINT middle((f->box.x1 + f->box.x2) / 2, (f->box.y1 + f->box.y2) / 2, 0);
    PointToCellIn(middle, extent, columns, rows, column, row);
    if (column < c0 || column > c1 || row < r0 || row > r1) continue;
    const _FPOINT centre(extent.x1 + cw * (column + 0.5), extent.y1 + ch * (row + 0.5), 0);
    const std::u16string text = MeshCellLabelText(f->labelRow, column, row, cellCode, fields, nFields, separator);
    if (text.empty()) continue;
    int x = 0, y = 0;
    p.MapToView(centre, &x, &y);
    if (f->flags & kMeshCellSelected) {
      const RECT box{x - 5, y - 5, x + 6, y + 6};
      PlainEllipses(a.canvas, ring, &box, 1);
    }
    if (dot) {
      const RECT box{x - 2, y - 2, x + 3, y + 3};
      PlainEllipses(a.canvas, spot, &box, 1);
    }
    // Centred on the point, line by line.
    std::vector<std::u16string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find(u'\n', from)) != std::u16string::npos; from = at + 1)
      lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    std::vector<SIZE> sizes(lines.size());
    int total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      sizes[i] = a.canvas.TextRunExtent(FaceOf(lf), lines[i]);
      total += sizes[i].cy;
    }
    int top = y - total / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
      a.canvas.DrawTextRun(FaceOf(lf), colour, x - sizes[i].cx / 2, top, lines[i]);
      top += sizes[i].cy;
    }
  }
}
