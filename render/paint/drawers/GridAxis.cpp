// Grid axis labels: texts, thinning, the fitted font, edge anchors and the
// boxes that keep labels apart.
#include "render/paint/drawers/GridAxis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/SegmentCross.h"
#include "draw/PaintCanvas.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "util/HxAngle.h"
#include "util/HxAngleWrap.h"
#include "util/HxConf.h"
#include "util/HxNumber.h"

namespace {
// The axis settings, in the session's ten slots.
enum AxisSlot { kAxItalic, kAyItalic, kAxRot, kAyRot, kAxColor, kAyColor, kAxHeight, kAyHeight, kCrossCheck, kRelocate };

// Reads the settings once: the flag is set last, and while it stands a setting changed meanwhile
// is not seen.
void LoadAxisSettings(const PaintDrawArgs& a) {
  if (a.session.HasGridAxisCfg()) return;
  std::array<int, 10>& s = a.session.GridAxisCfg();
  const char16_t* env = u"SystemEnvMgr";
  // Taken before DrawGridAxis sets its own text colour, so the default is the colour DrawGrid gave
  // the canvas.
  const COLORREF text = a.canvas.TextColour();
  const int height = PaintCanvas::GuiFont().lfHeight;
  s[kAxItalic] = HxConfGetInt(env, u"AX-Italic", 0);
  s[kAyItalic] = HxConfGetInt(env, u"AY-Italic", 0);
  s[kAxRot] = HxConfGetInt(env, u"AX-Rot", 0);
  s[kAyRot] = HxConfGetInt(env, u"AY-Rot", 0);
  s[kAxColor] = static_cast<int>(HxConfGetColor(env, u"AX-Color", text));
  s[kAyColor] = static_cast<int>(HxConfGetColor(env, u"AY-Color", text));
  s[kAxHeight] = HxConfGetInt(env, u"AX-Height", height);
  s[kAyHeight] = HxConfGetInt(env, u"AY-Height", height);
  s[kCrossCheck] = HxConfGetInt(env, u"A-CrossCheck", 1);
  s[kRelocate] = HxConfGetInt(env, u"A-Relocate", 0);
  a.session.SetHasGridAxisCfg(1);
}

int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }
}  // namespace

// The decimals follow the step, not the value, so the labels of one family have equally many: step
// 0.25 fails at 0.25 and 2.5, passes at 25, and gives two decimals.
std::u16string GridLabelText(int kind, double value, double step, bool across, bool linesOfX) {
  step = std::fabs(step);
  if (kind == kAxisPlane || kind == kAxisUtm || kind == kAxisPaper) {
    int p = 0;
    const int most = kind == kAxisPaper ? 3 : 8;
    while (p < most) {
      const double scaled = step * std::pow(10.0, p);
      if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, std::fabs(scaled))) break;
      ++p;
    }
    return HxFormatFixedText(value, p);
  }
  if (kind != kAxisDegrees) return std::u16string();
  const double v = linesOfX ? NormalizeLongitude(value) : NormalizeLatitude(value);
  std::u16string text;
  if (across) text = linesOfX ? HxLonDmsText(v, 0) : HxLatDmsText(v, 0);
  else text = HxDmsText(std::fabs(v), 0);
  // A step of a minute or more cuts three characters and one of a degree or more a further three,
  // so step 1 loses six. The size tests keep the unsigned size() - 3 from wrapping on a short
  // text.
  if (step >= 1.0 / 60 && text.size() >= 3) text.resize(text.size() - 3);
  if (step >= 1 && text.size() >= 3) text.resize(text.size() - 3);
  return text;
}

// A value's level counts the table entries from 10 upwards that divide its step count without a
// gap: 60 passes 10 and 20 and stops at 50, level 2, while 50 already stops at 20, level 1.
GridLabelCut GridLabelLevels(const std::vector<double>& values, double step) {
  GridLabelCut cut;
  step = std::fabs(step);
  // Empty values, step 0 and NaN leave with stride 1, so a loop that advances by the stride still
  // moves on.
  if (values.empty() || !(step > 0)) return cut;
  static const double* table = [] {
    static double t[27];
    const double series[3] = {1, 2, 5};
    for (int k = 0; k < 27; ++k) t[k] = series[k % 3] * std::pow(10.0, 1 + k / 3);
    return t;
  }();
  const double u = step >= 1 ? 1 : 10;
  int cnt[28] = {};
  cut.levels.reserve(values.size());
  for (double v : values) {
    const double q = std::round(v * u / step);
    int k = 0;
    while (k < 27 && std::floor(q / table[k]) * table[k] == q) ++k;
    cut.levels.push_back(k);
    for (int j = 0; j <= k; ++j) ++cnt[j];
  }
  // cnt[j] counts the values of level j or higher. The values 0 to 29 at step 1 hold three
  // multiples of 10, too few for level 1, so L ends at 0; cnt[0] is 30, above 10, and the stride
  // becomes 30 / 10 = 3.
  int L = 26;
  while (L > 0 && cnt[L] < 4) --L;
  if (L > 0 && cnt[L - 1] <= 6) --L;
  cut.threshold = L;
  cut.stride = cnt[L] > 10 ? std::max(1, static_cast<int>(values.size()) / 10) : 1;
  return cut;
}

int GridLabelStride(const std::vector<GridTick>& ticks, double step) {
  std::vector<double> values;
  values.reserve(ticks.size());
  for (const GridTick& t : ticks) values.push_back(t.value);
  return GridLabelLevels(values, step).stride;
}

// Measures the text once and divides the height by the overshoot: height 20, length 100 and a
// measured width of 150 in size mode 0 give r = 1.8 and a height of -11. On failure `fitted` is
// left alone.
bool FitLabelFont(PaintCanvas& canvas, int height, int length, const std::u16string& text, int sizeMode,
                  LOGFONTW& fitted) {
  if (length <= 0) return false;
  const double f = sizeMode == 1 ? 0.7 : 1.0;
  const int h0 = std::abs(height);
  LOGFONTW lf = PaintCanvas::GuiFont();
  lf.lfHeight = -static_cast<int>(h0 * f);
  lf.lfWidth = 0;
  lf.lfWeight = 800;
  const double w = canvas.TextRunExtent(FaceOf(lf), text).cx;
  const double r = w / length * 1.2 / f;
  if (r >= 1) {
    lf.lfHeight = static_cast<int>(lf.lfHeight / r);
    if (std::abs(static_cast<int>(lf.lfHeight)) < 7) return false;
  }
  fitted = lf;
  return true;
}

// An end closer than 4 * offset to an edge moves inwards by offset; near a corner this happens on
// both axes. Bit 2 puts the anchor at the right of the text box, bit 8 at its bottom. The sign of
// e adds a bit so that a turned box stays inside: at x1 with e negative, the corner x + l of a
// top-left anchored box would fall outside, as l is negative.
POINT EdgeLabelAnchor(POINT pt, const _FRECT& dev, int* flags, int offset, int e) {
  const int m = 4 * offset;
  int f = 0;
  bool matched = false;
  POINT out = pt;
  if (std::fabs(pt.x - dev.x1) < m) {
    out.x = pt.x + offset, f |= 0x8000 | (e < 0 ? 8 : 0), matched = true;
  } else if (std::fabs(pt.x - dev.x2) < m) {
    out.x = pt.x - offset, f |= 0x4000 | 2 | (e > 0 ? 8 : 0), matched = true;
  }
  if (std::fabs(pt.y - dev.y1) < m) {
    out.y = pt.y + offset, f |= 0x2000 | (e > 0 ? 2 : 0), matched = true;
  } else if (std::fabs(pt.y - dev.y2) < m) {
    out.y = pt.y - offset, f |= 0x1000 | 8 | (e < 0 ? 2 : 0), matched = true;
  }
  *flags = matched ? f : -1;
  return out;
}

// Gives a second alignment for the same anchor: a box hanging below its anchor at x1 goes above
// it. With 0x1000 set at an x edge the box is already bottom-aligned, so there is no other place
// and the answer is -1.
int RelocateLabelAlign(int flags) {
  if (flags & 0x8000) return (flags & 0x1000) ? -1 : 8;
  if (flags & 0x4000) return (flags & 0x1000) ? -1 : 10;
  if (flags & 0x2000) return 2;
  if (flags & 0x1000) return 10;
  return -1;
}

// (f, g) runs along the text and (l, m) down its height, with y downwards: escapement 900 and size
// 40 by 10 give (0, -40) and (10, 0), a text running up. The corners go round from the text's top
// left, so neighbours share a side, which LabelBoxCollides needs.
void LabelBoxCorners(POINT p, SIZE sz, int flags, int escapement, POINT c[4]) {
  const double t = escapement / 1800.0 * std::numbers::pi;
  const int f = static_cast<int>(sz.cx * std::cos(t)), g = static_cast<int>(-sz.cx * std::sin(t));
  const int l = static_cast<int>(sz.cy * std::sin(t)), m = static_cast<int>(sz.cy * std::cos(t));
  const int x = p.x, y = p.y;
  switch (flags & 10) {
    case 2:
      c[0] = {x - f, y - g}, c[1] = {x, y}, c[2] = {x + l, y + m}, c[3] = {x - f + l, y - g + m};
      break;
    case 8:
      c[0] = {x - l, y - m}, c[1] = {x + f - l, y + g - m}, c[2] = {x + f, y + g}, c[3] = {x, y};
      break;
    case 10:
      c[0] = {x - f - l, y - g - m}, c[1] = {x - l, y - m}, c[2] = {x, y}, c[3] = {x - f, y - g};
      break;
    default:
      c[0] = {x, y}, c[1] = {x + f, y + g}, c[2] = {x + f + l, y + g + m}, c[3] = {x + l, y + m};
      break;
  }
}

bool LabelBoxCollides(const std::vector<GridLabelBox>& placed, POINT anchor, SIZE size, int flags, int escapement) {
  POINT c[4];
  LabelBoxCorners(anchor, size, flags, escapement, c);
  auto pt = [](POINT p) { return _FPOINT(p.x, p.y, 0); };
  for (const GridLabelBox& b : placed)
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j)
        if (SegmentCrossPoint(pt(c[k]), pt(c[(k + 1) % 4]), pt(b[j]), pt(b[(j + 1) % 4]))) return true;
  return false;
}

void RememberLabelBox(std::vector<GridLabelBox>& placed, POINT anchor, SIZE size, int flags, int escapement) {
  GridLabelBox b;
  LabelBoxCorners(anchor, size, flags, escapement, b.data());
  placed.push_back(b);
}

double PointDistanceI(const int* a, const int* b) { return std::hypot(double(a[0] - b[0]), double(a[1] - b[1])); }

void DrawGridAxis(const PaintDrawArgs& a, const std::vector<GridTick>& ticks, std::vector<GridLabelBox>& placed,
                  int kind, double step, unsigned flags, int sizeMode) {
  PaintCanvas& canvas = a.canvas;
  if (ticks.empty() || !canvas.HasDevice()) return;
  LoadAxisSettings(a);
  const std::array<int, 10>& s = a.session.GridAxisCfg();
  const int D = a.view.Dpi();
  const double minLength = 1.1811023622047245 * D;
  step = std::fabs(step);
  const int stride = kind == kAxisDegrees ? 1 : GridLabelStride(ticks, step);
  const bool ofX = (flags & kAxisLinesOfX) != 0;
  double r = a.view.RotationDeg();
  if (r < 0) r += 360;
  int e = 0;
  LOGFONTW lf = PaintCanvas::GuiFont();
  lf.lfWidth = 0;
  lf.lfItalic = static_cast<BYTE>(s[ofX ? kAyItalic : kAxItalic] ? 1 : 0);
  if (s[ofX ? kAyRot : kAxRot]) {
    // Tenths of a degree between -900 and 900, so that no text stands on its head: at rotation 0 a
    // line of constant x gets -900 and one of constant y gets 0.
    e = RoundHalfAway((std::fmod(ofX ? r : r + 90, 180) - 90) * 10);
    lf.lfEscapement = e;
  }
  const int H = s[ofX ? kAyHeight : kAxHeight];
  if (H == 0) return;
  lf.lfHeight = -std::abs(H);
  const COLORREF colour = static_cast<COLORREF>(s[ofX ? kAyColor : kAxColor]);
  // The device keeps the axis colour and the transparent background for the texts after these.
  canvas.SetTextColour(colour);
  canvas.SetBackgroundMode(TRANSPARENT);
  bool across = false;
  if (kind == kAxisDegrees) {
    auto norm = [ofX](double v) { return ofX ? NormalizeLongitude(v) : NormalizeLatitude(v); };
    across = norm(ticks.front().value) * norm(ticks.back().value) < 0;
  }
  LOGFONTW fitted{};
  bool fittedTried = false;
  const _FRECT& dev = a.view.DeviceView();
  const int offset = D * 3 / 96;
  for (size_t i = 0, n = 0; i < ticks.size(); i += stride, ++n) {
    // The parity goes by the lines taken, not by the ticks: at stride 3 the even pass has ticks 0,
    // 6, 12 and the odd pass 3, 9, 15.
    if ((n & 1) != (flags & kAxisOdd)) continue;
    const GridTick& t = ticks[i];
    const std::u16string text = GridLabelText(kind, t.value, step, across, ofX);
    if (text.empty()) continue;
    const int ea[2] = {t.first.x, t.first.y}, eb[2] = {t.second.x, t.second.y};
    const double length = PointDistanceI(ea, eb);
    if (!(length > minLength)) continue;
    int endFlags[2];
    const POINT anchors[2] = {EdgeLabelAnchor(POINT{t.first.x, t.first.y}, dev, &endFlags[0], offset, e),
                              EdgeLabelAnchor(POINT{t.second.x, t.second.y}, dev, &endFlags[1], offset, e)};
    // The first line long enough sets the font for the whole pass; if its text cannot be fitted,
    // the pass ends without a label.
    if (!fittedTried) {
      fittedTried = true;
      if (!FitLabelFont(canvas, lf.lfHeight, RoundHalfAway(length), text, sizeMode, fitted)) break;
    }
    for (int k = 0; k < 2; ++k) {
      int f = endFlags[k];
      if (f == -1) continue;
      const SIZE size = canvas.TextRunExtent(FaceOf(fitted), text);
      // `placed` also holds the labels of earlier passes. Without relocation a colliding label is
      // dropped; with it, the other alignment gets one try.
      if (s[kCrossCheck] && LabelBoxCollides(placed, anchors[k], size, f, e)) {
        if (!s[kRelocate]) continue;
        f = RelocateLabelAlign(f);
        if (f == -1 || LabelBoxCollides(placed, anchors[k], size, f, e)) continue;
      }
      canvas.DrawAlignedTextRun(FaceOf(fitted), colour, TextAnchorOf(static_cast<UINT>(f & 15)), anchors[k].x, anchors[k].y, text);
      // Stores the box with the alignment actually drawn, after any relocation, or later tests
      // would compare against the wrong place.
      RememberLabelBox(placed, anchors[k], size, f, e);
    }
  }
}
