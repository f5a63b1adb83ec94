/*
 * Draws a picture that shows a database table, as a grid stretched over the picture's place on the
 * device. The fill goes down first, then the cell texts, the inner lines and the frame, each over
 * what came before. Shown fields share the width in proportion to their field sizes and rows share
 * the height equally; edges stay in floating point until they are drawn, so rounding does not add
 * up. Records count from 1, and record 0 stands for the header row. The canvas is shared with the
 * rest of the paint, so the pen, brush and text settings left on it matter to later drawing.
 */
#include <cmath>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "platform/text/TextTypes.h"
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

void FillTable(PaintCanvas& canvas, const RECT& b, COLORREF colour) {
  PlainStyle fill;
  fill.stroked = false;
  fill.filled = true;
  fill.fill = colour & 0xFFFFFF;
  PlainRect(canvas, fill, b);
}

// 0.5 mm at 96 dpi gives 2 pixels; a width under half a pixel, such as 0.1 mm, gives 0.
int PenWidth(float mm, int dpi) { return HxRound(mm / 25.4 * dpi); }

// Layout of one table for one drawing. It refers to the table and picture without owning them, and
// rows must be at least 1 before its methods run, because the row heights are divided by it.
struct TableGrid {
  KvtDb& table;
  KvtPicture& picture;
  RECT box;
  std::vector<TableColumn> columns;
  int count = 0;  // records shown
  int rows = 0;   // with the header row
  bool header = false;

  double RowTop(int h) const {
    // Multiplied in 64 bits before dividing, so a tall box with many records cannot overflow: a
    // height of 100 in 3 rows gives 0, 33.3, 66.7 and 100.
    return box.top + static_cast<double>(static_cast<long long>(box.bottom - box.top) * h) / rows;
  }
  int Record(int i) const {
    // With only selected records shown, row i is the selection's entry i - 1. A failed lookup
    // gives 0, which DrawTexts skips; passed on, it would print the field names in that row.
    if (!picture.GetSelectedRec()) return i;
    int record = 0;
    return table.GetSelectedRecord(i - 1, &record) ? record : 0;
  }

  void DrawRow(PaintCanvas& canvas, const LOGFONTW& lf, double top, double bottom, double f, int record) const {
    double x = box.left;
    std::vector<char16_t> buffer(kCellTextMax + 1);
    for (const TableColumn& c : columns) {
      if (c.width <= 0) continue;
      KvtDbField* field = table.GetField(c.field);
      // f is the margin inside the cell: a column at x = 10, 50 wide, with f = 1 takes its text
      // from 11 to 58.
      RECT cell{HxRound(x + f), HxRound(top + f), HxRound(x + c.width - f) - 1, HxRound(bottom - f) - 1};
      std::u16string text;
      // The field can be used without a null test because a missing field was given width 0 and
      // has been skipped above.
      if (record == 0) {
        text = field->Name;
      } else {
        // The buffer serves each cell in turn; clearing it keeps the previous cell's text from
        // showing where nothing is written, and the last element is forced to end the string.
        buffer[0] = 0;
        table.GetDispText(c.field, record, buffer.data(), kCellTextMax + 1, 0);
        buffer[kCellTextMax] = 0;
        text = buffer.data();
      }
      CanvasTextBox layout{.down = CanvasTextBox::kMiddle, .singleLine = true, .endEllipsis = true};
      layout.across = field->Align == 1 ? CanvasTextBox::kCentre : field->Align == 2 ? CanvasTextBox::kRight : CanvasTextBox::kLeft;
      canvas.DrawTextInBox(FaceOf(lf), picture.GetTextColor(), cell, text, layout);
      x += c.width;
    }
  }

  void DrawTexts(PaintCanvas& canvas, const LOGFONTW& lf, double f) const {
    if (header) DrawRow(canvas, lf, box.top, box.top + static_cast<double>(box.bottom - box.top) / rows, f, 0);
    for (int i = 1; i <= count; ++i) {
      // Under a header, record i takes row i + 1; the row lies between RowTop(h - 1) and
      // RowTop(h).
      const int h = header ? i + 1 : i;
      const int record = Record(i);
      if (record > 0) DrawRow(canvas, lf, RowTop(h - 1), RowTop(h), f, record);
    }
    // Later texts of the paint are drawn as the cells leave the device.
    canvas.SetBackgroundMode(TRANSPARENT);
    canvas.SetTextColour(picture.GetTextColor());
  }

  void DrawLines(PaintCanvas& canvas, int dpi) const {
    PlainStyle pen;
    pen.penWidth = PenWidth(picture.GetLineWidth(), dpi);
    pen.pen = picture.GetLineColor();
    std::vector<POINT> ends;
    // Only the inner lines are made, two points to a line; the outer edge is left to the frame,
    // which has its own switch.
    for (int j = 1; j < rows; ++j) {
      const int y = static_cast<int>(RowTop(j) + 0.5);
      ends.push_back({box.left, y});
      ends.push_back({box.right, y});
    }
    double x = box.left;
    bool first = true;
    for (const TableColumn& c : columns) {
      if (c.width <= 0) continue;
      if (!first) {
        const int lx = static_cast<int>(x + 0.5);
        ends.push_back({lx, box.top});
        ends.push_back({lx, box.bottom});
      }
      first = false;
      x += c.width;
    }
    PlainLines(canvas, pen, ends.data(), static_cast<int>(ends.size() / 2));
  }
};

void DrawTableFrame(PaintCanvas& canvas, const RECT& b, const KvtPicture& p, int dpi) {
  PlainStyle frame;
  frame.penWidth = PenWidth(p.GetFrameWidth(), dpi);
  frame.pen = p.GetFrameColor();
  PlainRect(canvas, frame, b);
}

void DrawTableIn(KvtPaint& painter, KvtPicture& p, KvtDb& table, const RECT& b, double frameScale) {
  PaintCanvas& canvas = painter.Canvas();
  const int dpi = painter.View().Dpi();
  if (p.GetFill()) FillTable(canvas, b, p.GetFillColor());

  LOGFONTW lf = p.GetFont();
  // The stored height is taken at 96 dpi, with either sign: 16 becomes -32 at 192 dpi. The
  // negative sign asks GDI for character height, and a width of 0 lets it choose the matching
  // width.
  lf.lfHeight = -HxRound(std::abs(static_cast<double>(lf.lfHeight)) * dpi / 96);
  lf.lfWidth = 0;
  double f = 1;
  const double current = painter.GetScaleDenomi();
  if (!p.GetSizeFix() && current > 0 && frameScale > 0) {
    // A table not fixed in size grows as the map is zoomed in: a frame made at 10000 and seen at
    // 5000 has f = 2, which doubles both the font and the cell margin.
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
  // Reached when no shown field has a size, or when the selection is empty and there is no header.
  // It guards the divisions by total and rows; the fill is already drawn, but no lines or frame
  // follow.
  if (total < 1 || grid.rows < 1) {
    if (p.GetFill()) {
      canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
      canvas.UseDeviceBrush(0);
    }
    return;
  }
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    const KvtDbField* field = table.GetField(i);
    const bool shown = field && !field->Hide[0];
    // Field sizes 10 and 30 in a box 400 wide give columns of 100 and 300.
    grid.columns.push_back({i, shown ? static_cast<double>(b.right - b.left) * field->FieldSize / total : 0.0});
  }
  // Text of 3 pixels or less is left out, while the lines and frame are still drawn.
  if (std::abs(lf.lfHeight) > 3) grid.DrawTexts(canvas, lf, f);
  if (p.GetLine()) grid.DrawLines(canvas, dpi);
  if (p.GetFrame()) DrawTableFrame(canvas, b, p, dpi);
  // The pen and brush the later drawing of the paint finds selected.
  if (p.GetLine() || p.GetFrame()) canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kBlack);
  else if (p.GetFill()) canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
  if (p.GetFill() || p.GetFrame()) canvas.UseDeviceBrush(0);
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
  // Leaving here is fine without EndPicturePlacement, as nothing is placed yet; once PlacePicture
  // has run, the end call must follow, for an invisible picture too.
  if (!painter.ConvertLayerCoords(&frame, extent, corners)) return;
  const PicturePlacement place = PlacePicture(painter, extent, picture.IsRotationSuspended() != 0, true);
  if (place.visible) {
    const RECT b{static_cast<LONG>(place.box.x1), static_cast<LONG>(place.box.y1), static_cast<LONG>(place.box.x2),
                 static_cast<LONG>(place.box.y2)};
    DrawTableIn(painter, picture, *table, b, frame.GetScaleDenomi());
  }
  EndPicturePlacement(painter, place);
}
