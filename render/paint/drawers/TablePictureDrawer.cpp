#include <cmath>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "print/KvtPicture.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/ViewPictureDrawers.h"

namespace {

// Longest cell text drawn.
constexpr int kCellTextMax = 1000;

struct TableColumn {
  int field;
  double width;  // 0: the field is not shown
};

void FillTable(HDC dc, const RECT& b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour & 0xFFFFFF);
  SelectObject(dc, brush);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, b.left, b.top, b.right, b.bottom);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  DeleteObject(brush);
}

int PenWidth(float mm, int dpi) { return HxRound(mm / 25.4 * dpi); }

struct TableGrid {
  KvtDb& table;
  KvtPicture& picture;
  RECT box;
  std::vector<TableColumn> columns;
  int count = 0;  // records shown
  int rows = 0;   // with the header row
  bool header = false;

  double RowTop(int h) const {
    return box.top + static_cast<double>(static_cast<long long>(box.bottom - box.top) * h) / rows;
  }
  int Record(int i) const {
    if (!picture.GetSelectedRec()) return i;
    int record = 0;
    return table.GetSelectedRecord(i - 1, &record) ? record : 0;
  }

  void DrawRow(HDC dc, double top, double bottom, double f, int record) const {
    double x = box.left;
    std::vector<char16_t> buffer(kCellTextMax + 1);
    for (const TableColumn& c : columns) {
      if (c.width <= 0) continue;
      KvtDbField* field = table.GetField(c.field);
      RECT cell{HxRound(x + f), HxRound(top + f), HxRound(x + c.width - f) - 1, HxRound(bottom - f) - 1};
      std::u16string text;
      if (record == 0) {
        text = field->Name;
      } else {
        buffer[0] = 0;
        table.GetDispText(c.field, record, buffer.data(), kCellTextMax + 1, 0);
        buffer[kCellTextMax] = 0;
        text = buffer.data();
      }
      const UINT align = field->Align == 1 ? DT_CENTER : field->Align == 2 ? DT_RIGHT : DT_LEFT;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &cell,
                align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      x += c.width;
    }
  }

  void DrawTexts(HDC dc, const LOGFONTW& lf, double f) const {
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, picture.GetTextColor());
    SetTextAlign(dc, TA_LEFT);
    if (header) DrawRow(dc, box.top, box.top + static_cast<double>(box.bottom - box.top) / rows, f, 0);
    for (int i = 1; i <= count; ++i) {
      const int h = header ? i + 1 : i;
      const int record = Record(i);
      if (record > 0) DrawRow(dc, RowTop(h - 1), RowTop(h), f, record);
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }

  void DrawLines(HDC dc, int dpi) const {
    HPEN pen = CreatePen(PS_SOLID, PenWidth(picture.GetLineWidth(), dpi), picture.GetLineColor());
    SelectObject(dc, pen);
    for (int j = 1; j < rows; ++j) {
      const int y = static_cast<int>(RowTop(j) + 0.5);
      MoveToEx(dc, box.left, y, nullptr);
      LineTo(dc, box.right, y);
    }
    double x = box.left;
    bool first = true;
    for (const TableColumn& c : columns) {
      if (c.width <= 0) continue;
      if (!first) {
        const int lx = static_cast<int>(x + 0.5);
        MoveToEx(dc, lx, box.top, nullptr);
        LineTo(dc, lx, box.bottom);
      }
      first = false;
      x += c.width;
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
};

void DrawTableFrame(HDC dc, const RECT& b, const KvtPicture& p, int dpi) {
  HPEN pen = CreatePen(PS_SOLID, PenWidth(p.GetFrameWidth(), dpi), p.GetFrameColor());
  SelectObject(dc, pen);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, b.left, b.top, b.right, b.bottom);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

void DrawTableIn(KvtPaint& painter, KvtPicture& p, KvtDb& table, const RECT& b, double frameScale) {
  HDC dc = painter.GetDC();
  const int dpi = painter.View().Dpi();
  if (p.GetFill()) FillTable(dc, b, p.GetFillColor());

  LOGFONTW lf = p.GetFont();
  lf.lfHeight = -HxRound(std::abs(static_cast<double>(lf.lfHeight)) * dpi / 96);
  lf.lfWidth = 0;
  double f = 1;
  const double current = painter.GetScaleDenomi();
  if (!p.GetSizeFix() && current > 0 && frameScale > 0) {
    f = frameScale / current;
    lf.lfHeight = HxRound(lf.lfHeight * f);
  }

  TableGrid grid{table, p, b, {}, 0, 0, p.GetFieldName() != 0};
  grid.count = p.GetSelectedRec() ? table.GetSelectedCount() : table.GetInfo(0);
  grid.rows = grid.count + (grid.header ? 1 : 0);
  long long total = 0;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* field = table.GetField(i);
    if (field && !field->Hide[0]) total += field->FieldSize;
  }
  if (total < 1 || grid.rows < 1) return;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* field = table.GetField(i);
    const bool shown = field && !field->Hide[0];
    grid.columns.push_back({i, shown ? static_cast<double>(b.right - b.left) * field->FieldSize / total : 0.0});
  }
  if (std::abs(lf.lfHeight) > 3) grid.DrawTexts(dc, lf, f);
  if (p.GetLine()) grid.DrawLines(dc, dpi);
  if (p.GetFrame()) DrawTableFrame(dc, b, p, dpi);
}

}  // namespace

void DrawTablePicture(KvtPaint& painter, KvtPicture& picture) {
  if (painter.IsCancelled()) return;
  KvtDb* table = picture.GetType() == kPicDb2 ? picture.GetDb2() : picture.GetDb();
  if (!table || table->GetInfo(0) <= 0) return;
  CoordInfo frame;
  PictureFrameOf(picture, frame);
  HxRotRect extent;
  _FPOINT corners[4];
  if (!painter.ConvertLayerCoords(&frame, extent, corners)) return;
  const PicturePlacement place = PlacePicture(painter, extent, picture.IsRotationSuspended() != 0, true);
  if (place.visible) {
    const RECT b{static_cast<LONG>(place.box.x1), static_cast<LONG>(place.box.y1), static_cast<LONG>(place.box.x2),
                 static_cast<LONG>(place.box.y2)};
    DrawTableIn(painter, picture, *table, b, frame.GetScaleDenomi());
  }
  EndPicturePlacement(painter, place);
}
