// The per-feature chart: built from a chart definition in millimetres,
// drawn in device pixels with its text box's frame, leader and arrow.
#include "render/paint/drawers/PaintFeatureChart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "db/KvtChartDef.h"
#include "db/KvtDbValueRecords.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleTextFrame.h"
#include "render/paint/ArcArrow.h"
#include "util/HxRecords.h"

namespace {
// Place refuses a record whose Size differs from this, which protects the later reads of its
// offsets and the copy of its leading bytes.
constexpr int kTextBoxBytes = 104;
constexpr int kMaxBoxPoints = 4;  // the record holds four offsets
constexpr int kNoLine = 5;

int BoxPoints(const KvtTextBoxRecord& box) { return std::clamp(static_cast<int>(box.PointCount), 0, kMaxBoxPoints); }
// Point 0 is the shift of the chart from its anchor. When it is (0, 0) the chart stands on the
// anchor and Draw makes no leader.
bool HasFrameOffset(const KvtTextBoxRecord& box) {
  return BoxPoints(box) > 0 && !(box.X[0] == 0 && box.Y[0] == 0);
}
POINT Mid(POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; }
}  // namespace

PaintFeatureChart::PaintFeatureChart() = default;
PaintFeatureChart::~PaintFeatureChart() = default;

int PaintFeatureChart::Build(const KvtChartDef* def, int dpi, double sizeScale, double offsetScale,
                             double rotationDeg, const RECT* keep) {
  // The old chart goes first, so after a failed build m_chart is null: SetValue then does nothing
  // and Place returns false.
  m_chart.reset();
  if (!def) return 0;
  m_dpi = dpi > 0 ? dpi : 96;
  m_sizeScale = sizeScale, m_offsetScale = offsetScale;
  // At 96 dpi and sizeScale 1 this is about 3.78. The lengths given to the chart below are
  // multiplied by it, so they reach the chart in pixels.
  const double d = sizeScale / 25.4 * m_dpi;  // pixels per millimetre
  LOGPEN pen{};
  // Style 5 is PS_NULL in GDI: without Option1 the chart gets no outline.
  pen.lopnStyle = def->Option1 ? 0 : 5;
  pen.lopnWidth.x = HxChartPixels(def->FrameLength * d, false);
  pen.lopnColor = static_cast<COLORREF>(def->Option2);
  const int n = static_cast<int>(def->m_strFieldName.GetSize());
  if (def->ChartKind == KvtChartDef::kPie) {
    auto pie = std::make_unique<HxPieChart>();
    pie->SetFixedRadius(def->PieOption);
    pie->SetCount(n);
    pie->SetPen(&pen);
    pie->SetStartAngle(def->StartAngle);
    pie->SetShape(def->Size * d, def->TiltAngle, def->SizeRatio);
    m_chart = std::move(pie);
  } else if (def->ChartKind == KvtChartDef::kBar) {
    auto bar = std::make_unique<HxBarChart>();
    bar->SetCount(n);
    bar->SetPen(&pen);
    bar->SetDepth(def->Size * d / std::numbers::sqrt2, def->SizeRatio);
    bar->SetBarSize(def->BarWidth * d, def->BarSpacing * d);
    bar->SetHorizontal(def->BarOption1);
    bar->SetIncludeNegative(1);
    bar->SetCylinder(def->BarOption2);
    bar->SetStacked(def->BarOption4);
    m_chart = std::move(bar);
  } else {
    return 0;
  }
  // The loop ends at the shorter of the field list and the colour list; items beyond the colours
  // get none set here.
  for (int i = 0; i < n && i < static_cast<int>(def->m_Colors.GetSize()); ++i)
    m_chart->SetColor(i, static_cast<int>(def->m_Colors[i]));
  m_chart->SetFactor(def->ValueFactor * d);
  m_chart->SetScaleMode(def->TransMode, def->TransOffset);
  const double r = rotationDeg * std::numbers::pi / 180;
  // Offset needs the rotation for every box point, so its sine and cosine are worked out once per
  // build.
  m_sinRot = std::sin(r), m_cosRot = std::cos(r);
  m_keepInside = keep ? 1 : 0;
  if (keep) m_keep = *keep;
  return 1;
}

void PaintFeatureChart::SetValue(int item, double value) {
  if (m_chart) m_chart->SetValue(item, value);
}

void PaintFeatureChart::Free() { m_chart.reset(); }

// The point is turned in millimetres with y up, then scaled to pixels, and y is negated because
// device y runs down. With x = 10, y = 0, a rotation of 90 degrees, 96 dpi and offset scale 1, the
// result is about 38 pixels straight up.
POINT PaintFeatureChart::Offset(const KvtTextBoxRecord& box, int i) const {
  const double x = box.X[i], y = box.Y[i];
  const double rx = x * m_cosRot - y * m_sinRot, ry = x * m_sinRot + y * m_cosRot;
  // Only the low byte of NotScaled counts; when it is nonzero the offset keeps its size in
  // millimetres whatever the offset scale.
  const double s = (box.NotScaled & 0xFF) ? 1.0 : m_offsetScale;
  return POINT{HxChartPixels(rx / 25.4 * m_dpi * s), -HxChartPixels(ry / 25.4 * m_dpi * s)};
}

bool PaintFeatureChart::Place(POINT anchor, const KvtTextBoxRecord* box, unsigned flags, bool upperLimit,
                              SIZE& size, POINT& origin) const {
  // The checks run in this order because Measure needs a chart, and size holds nothing usable
  // until Measure has succeeded.
  if (!box || box->Size != kTextBoxBytes || !m_chart || !m_chart->Measure(&size)) return false;
  if (size.cx <= 3 || size.cy <= 3) return false;
  // Only Draw asks for the upper limit; CalcRect still reports the rectangle of a chart too large
  // to draw.
  if (upperLimit && (size.cx >= 30000 || size.cy >= 30000)) return false;
  POINT o = anchor;
  if (HasFrameOffset(*box)) {
    const POINT off = Offset(*box, 0);
    o.x += off.x, o.y += off.y;
  }
  origin = HxChartOrigin(o, size, flags);
  return true;
}

int PaintFeatureChart::CalcRect(POINT anchor, const KvtTextBoxRecord* box, RECT& out) {
  SIZE size;
  POINT o;
  // CalcRect places by the box's own Placement, whereas Draw places by its argument; the two agree
  // only when the caller passes the same value.
  if (!Place(anchor, box, box ? box->Placement : 0, false, size, o)) return 0;
  out = RECT{o.x, o.y, o.x + size.cx, o.y + size.cy};
  return 1;
}

int PaintFeatureChart::Draw(PaintCanvas* canvas, POINT anchor, const KvtTextBoxRecord* box, int placement) {
  SIZE size;
  POINT o;
  if (!Place(anchor, box, static_cast<unsigned>(placement), true, size, o)) return 0;
  // The corners run bottom left, top left, top right, bottom right in device terms. The margin
  // step, the attach points and the order of quad all depend on this.
  POINT q[4] = {{o.x, o.y + size.cy}, {o.x, o.y}, {o.x + size.cx, o.y}, {o.x + size.cx, o.y + size.cy}};
  // The test uses the bare chart rectangle, before enlargement and margin, so the frame itself may
  // reach past m_keep.
  if (m_keepInside)
    for (const POINT& p : q)
      if (p.x < m_keep.left || p.x > m_keep.right || p.y < m_keep.top || p.y > m_keep.bottom) return 0;
  // The frame stands a little off the chart, and off by its margin.
  const double mx = (q[0].x + q[1].x + q[2].x + q[3].x) / 4.0, my = (q[0].y + q[1].y + q[2].y + q[3].y) / 4.0;
  // Corners move 5 percent away from the centre: a chart 100 pixels wide gets a frame of about
  // 105.
  for (POINT& p : q) p = POINT{HxRound(mx + (p.x - mx) * 1.05), HxRound(my + (p.y - my) * 1.05)};
  if (box->Margin > 0) {
    const double m = m_sizeScale * box->Margin / 25.4 * m_dpi;
    const double lx = q[3].x - q[0].x, ly = q[3].y - q[0].y, len = std::hypot(lx, ly);
    if (len > 0) {
      // The vector u runs along the bottom edge and v is u turned to point up, both as long as the
      // margin. For m = 4 on an upright box u is (4, 0) and v is (0, -4), so the bottom left
      // corner moves by (-4, 4), outwards on both sides.
      const double ux = lx / len * m, uy = ly / len * m, vx = uy, vy = -ux;
      auto move = [](POINT& p, double dx, double dy) { p.x += HxChartPixels(dx), p.y += HxChartPixels(dy); };
      move(q[0], -(ux + vx), -(uy + vy));
      move(q[1], vx - ux, vy - uy);
      move(q[2], ux + vx, uy + vy);
      move(q[3], ux - vx, uy - vy);
    }
  }
  const POINT quad[4] = {q[1], q[2], q[3], q[0]};
  TextFrameStyle style;
  // The style is read straight from the start of the record, so the two layouts must agree there;
  // a field added to one alone would shift the rest.
  std::memcpy(&style, box, sizeof style);
  TextFrame frame;
  frame.SetStyle(&style, nullptr);
  frame.SetScale(m_sizeScale);
  const int n = BoxPoints(*box);
  m_leaderCount = 0;
  if (HasFrameOffset(*box) && (box->LeaderStyle & 0xF) != kNoLine) {
    const double rawWidth = box->LeaderWidth / 25.4 * m_dpi * m_sizeScale;
    const int width = std::max(1, HxChartPixels(rawWidth));
    POINT p;
    // The low two bits choose left, middle or right and the next two top, middle or bottom: 6 is 4
    // + 2, the middle of the right edge. Values not listed, 8 among them, attach at the bottom
    // left.
    switch (box->Placement) {
      case 0: p = q[1]; break;
      case 1: p = Mid(q[1], q[2]); break;
      case 2: p = q[2]; break;
      case 4: p = Mid(q[0], q[1]); break;
      case 5: p = Mid(q[0], q[2]); break;
      case 6: p = Mid(q[2], q[3]); break;
      case 9: p = Mid(q[0], q[3]); break;
      case 10: p = q[3]; break;
      default: p = q[0]; break;
    }
    m_leader[m_leaderCount++] = p;
    // Point 0 was already spent on the frame's shift, so the bends start at 1. With at most four
    // box points the leader has at most 1 + 3 + 1 = 5 points, well inside m_leader.
    for (int i = 1; i < n; ++i) {
      const POINT off = Offset(*box, i);
      m_leader[m_leaderCount++] = POINT{anchor.x + off.x, anchor.y + off.y};
    }
    m_leader[m_leaderCount++] = anchor;
    if (canvas) {
      // The leader never crosses the frame: the frame's area leaves the clip
      // for the line, and the caller's clip comes back afterwards.
      frame.SetMode(1);
      frame.Draw(*canvas, quad, m_dpi);
      frame.SetMode(0);
      const CanvasArea area = frame.TakeArea();
      PaintCanvas::LeaderLine line;
      line.style = box->LeaderStyle;
      line.width = width;
      line.colour = box->LeaderColor & 0xFFFFFF;
      line.points = m_leader;
      line.count = m_leaderCount;
      line.outside = &area;
      canvas->StrokeLeaderLine(line);
      if (box->ArrowType != 0 && box->ArrowSize > 0) {
        ArcArrow arrow(box->ArrowType, box->LeaderColor, width);
        const double head = std::min(box->ArrowSize * m_dpi / 25.4 * m_sizeScale, 1e4);
        // The head sits on an end segment: the last one, pointing at the anchor, or the first one,
        // pointing back at the frame. There are always at least two points here, the attach point
        // and the anchor.
        const POINT a = box->ArrowAtAnchor ? m_leader[m_leaderCount - 2] : m_leader[1];
        const POINT b = box->ArrowAtAnchor ? m_leader[m_leaderCount - 1] : m_leader[0];
        // A segment of no length has no direction to give the head, so it gets none.
        if (a.x != b.x || a.y != b.y) arrow.Draw(*canvas, head, a.x, a.y, b.x, b.y, 2, -rawWidth);
      }
    }
  }
  if (!canvas) return 1;
  // The frame goes down before the chart, so a filled frame does not cover it.
  frame.Draw(*canvas, quad, m_dpi);
  m_chart->Draw(*canvas, Mid(q[0], q[2]), 5);
  return 1;
}
