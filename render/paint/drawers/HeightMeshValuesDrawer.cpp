// Cell labels of the elevation project. The cells are those of the
// project's elevation buffer over the view's map rectangle (in the project's
// frame), counted from the bottom row; the drawing objects are made for the
// call and released at its end.
#include "render/paint/drawers/HeightMeshValuesDrawer.h"

#include <memory>

#include "db/KvtDb.h"
#include "draw/FeatureSource.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "draw/PaintCanvas.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/FrameLayerScope.h"
#include "util/HxFormat.h"

namespace {

// Red and blue are both 0x80, so the colour is purple whichever end the bytes are read from.
constexpr COLORREF kCellSquare = 0x800080;
const _FRECT kUnitSquare(0, 0, 1000, 1000);

void TextAt(PaintCanvas& canvas, const LOGFONTW& font, COLORREF colour, CanvasTextAnchor::Down down, int x, int y,
            const std::u16string& text) {
  if (!text.empty()) canvas.DrawAlignedTextRun(FaceOf(font), colour, {CanvasTextAnchor::kCentre, down}, x, y, text);
}

}  // namespace

// Bit 0 selects no field: label byte 1 gives an empty list, while 0x0A (bits 1 and 3) gives fields
// 0 and 2. The list is in ascending order, and the labels are written in that order.
std::vector<int> HeightMeshLabelFields(uint8_t labelByte) {
  std::vector<int> fields;
  for (int i = 0; i < 7; ++i)
    if (labelByte & (1u << (i + 1))) fields.push_back(i);
  return fields;
}

std::u16string HeightMeshValueText(int32_t value, double heightFactor, bool withTable) {
  if (value == kHMeshAbsent) return withTable ? u"none" : u"";
  if (value == kHMeshNoData) return withTable ? u"water" : u"";
  return HxFormat(u"%.2f", value * heightFactor);
}

std::u16string HeightMeshRecordText(KvtDb& table, int record, const std::vector<int>& fields) {
  if (fields.empty()) return HxFormat(u"[%d]", table.GetInt(0, record));
  std::u16string text;
  // The brackets are the only separators, so two fields with the texts 7 and clay read [7][clay].
  for (int f : fields) {
    text += u'[';
    text += table.GetTextString(f, record);
    text += u']';
  }
  return text;
}

void DrawHeightMeshValues(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  const PaintDispMode* mode = a.session.DispMode();
  const uint8_t labelByte = mode ? mode->HMeshLabelMask : 0;
  if (!labelByte || painter.IsCancelled()) return;
  KvtMgr* project = a.session.Mgr();
  KvtHMeshMgr* mgr = project ? project->GetHMeshMgr() : nullptr;
  if (!mgr || !mgr->HasContent() || !a.canvas.HasDevice()) return;
  _FRECT extent;
  if (!mgr->GetExtent(&extent) || !(extent.x2 > extent.x1) || !(extent.y2 > extent.y1)) return;
  {
    // The extent is placed in a copy of the project's frame, so this visibility test leaves the
    // manager as it was.
    CoordInfo frame;
    frame = static_cast<const CoordInfo&>(*mgr);
    HxRotRect whole;
    _FPOINT corners[4];
    _FRECT seen;
    if (!frame.SetRotRect(HxRotRect(extent)) || !painter.ConvertLayerCoords(&frame, whole, corners) ||
        !(whole.width > 0) || !(whole.height > 0) ||
        !painter.GetProjectedBounds(whole, 0, 0.0, kUnitSquare, seen, nullptr))
      return;
  }

  // Font and colour of the base layer's point display, read before the frame changes the current layer.
  LOGFONTW lf{};
  COLORREF textColor = 0;
  bool haveFont = false;
  if (KvtLayer* base = KvtPaint::BaseLayerOf(project))
    if (const LayerDisp* disp = painter.GetLayerDisp(base, KIND_PNT, 0)) {
      lf = disp->Font, textColor = static_cast<COLORREF>(disp->FontColor) & 0xFFFFFF, haveFont = true;
    }

  // The map clip has to be read after this line, so that it is in the project's frame and fits the
  // cell grid.
  FrameLayerScope scope(painter, *mgr);
  _FRECT rect = painter.GetMapClip();
  int cols = 0, rows = 0;
  // This asks just for the size of the grid, so a view with too many cells is turned away before
  // the buffer is fetched.
  if (!mgr->GetBufferRange(&rect, 0, &cols, &rows) || cols < 1 || rows < 1) return;
  const _FRECT& device = painter.View().DeviceClip();
  const double dw = device.x2 - device.x1, dh = device.y2 - device.y1;
  // A setting of zero or less counts as one pixel, which also keeps the limits below from dividing
  // by zero.
  const int px = painter.m_nHMeshTextPX > 0 ? painter.m_nHMeshTextPX : 1;
  const int py = painter.m_nHMeshTextPY > 0 ? painter.m_nHMeshTextPY : 1;
  // On a device 1000 pixels wide a setting of 50 allows 20 columns and stops at 21. The row test
  // stops on equality too: 600 pixels at 20 per row allow 29 rows, not 30.
  if (cols > dw / px || rows >= dh / py) return;
  std::unique_ptr<KvtHMeshBuffer> buffer = mgr->GetBuffer(&rect, 0, nullptr);
  if (!buffer || !buffer->m_pCells || buffer->m_nWidth < 1 || buffer->m_nHeight < 1) return;
  const int W = buffer->m_nWidth, H = buffer->m_nHeight;
  // Cells are placed by the area the buffer reports, not by the rectangle asked for.
  const _FRECT& area = buffer->m_Area;
  const double cw = (area.x2 - area.x1) / W, ch = (area.y2 - area.y1) / H;
  KvtDb* table = buffer->m_pDb.get();
  // Label byte 1 asks for heights alone, even where the buffer has a table.
  const bool withTable = table && labelByte != 1;
  const std::vector<int> fields = HeightMeshLabelFields(labelByte);

  // On the device whatever the paint draws with; the texts in the point
  // display's font, else the one the device has.
  PaintCanvas& onDevice = a.canvas.Aliased();
  const LOGFONTW font = haveFont ? lf : onDevice.TextFont();
  PaintCanvas::SolidFigureStyle square;
  square.colour = kCellSquare;
  for (int row = 0; row < H; ++row) {
    for (int col = 0; col < W; ++col) {
      const int32_t v = buffer->m_pCells[static_cast<size_t>(row) * W + col];
      // Unset cells get neither square nor text; absent and no-data cells still get their square.
      if (v == kHMeshNotSet) continue;
      int x, y;
      // Half a cell is added to reach the centre: with area.x1 = 100 and cw = 10, column 2 lies at
      // 125.
      painter.MapToView(_FPOINT(area.x1 + (col + 0.5) * cw, area.y1 + (row + 0.5) * ch), &x, &y);
      PaintCanvas::Figure box;
      box.kind = PaintCanvas::Figure::kRect;
      box.x = x - 2, box.y = y - 2, box.w = 5, box.h = 5;
      box.gdiBox = RECT{x - 2, y - 2, x + 3, y + 3};
      onDevice.DrawSolidFigure(box, square);
      TextAt(onDevice, font, textColor, CanvasTextAnchor::kTop, x, y + 4,
             HeightMeshValueText(v, buffer->m_fHeightFactor, withTable));
      // Records count from 1 in the order of the cells: with W = 4, row 2 and column 1 belong to
      // record 10.
      if (withTable)
        TextAt(onDevice, font, textColor, CanvasTextAnchor::kBottom, x, y - 4,
               HeightMeshRecordText(*table, row * W + col + 1, fields));
    }
  }
  // The device keeps a transparent background and a black text colour
  // afterwards, as the drawing after it has always found them.
  onDevice.SetBackgroundMode(TRANSPARENT);
  onDevice.SetTextColour(0);
}

void RegisterHeightMeshValuesDrawer(PaintDrawers& table) {
  table.Register(PaintOp::kHeightMeshValues, DrawHeightMeshValues);
}
