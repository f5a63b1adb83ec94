// An output device that records every output call, for the device and primitive tests.
#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "render/export/KvtAuxDev.h"

// Stands in for a real output device: each Out call is copied into a RecordedCall and appended to
// one list, in the order the drawing code made it, and nothing is drawn. A test draws first and
// then reads the list. A call fills in just the fields it has values for and the rest keep their
// defaults, so a zero can also mean that this kind of call does not record the field.
// SquareTurnOff then measures the direction of a recorded square.
struct RecordedCall {
  RecordedCall(std::string o, std::vector<_FPOINT> p) : op(std::move(o)), pts(std::move(p)) {}
  std::string op;
  std::vector<_FPOINT> pts;
  // One per point, or empty when the caller passed no types.
  std::vector<BYTE> types;
  double radius = 0.0;
  std::u16string text;
  int align = 0;
  double height = 0.0, pitch = 0.0, escapement = 0.0;
  COLORREF color = 0;
  int cmyk = 0;
  int bkMode = 0;
  int penStyle = 0;
  double penWidth = 0.0;        // mm
  std::vector<double> dashes;  // of a pen entry with a dash list
  int brushStyle = 0;
};

class RecordingDev : public KvtAuxDev {
public:
  explicit RecordingDev(int kind = 0) : m_kind(kind) {}
  int GetDeviceKind() override { return m_kind; }
  void OutPolyline(const _FPOINT* pts, int n, const _AUXPEN& pen) override {
    // The points are copied because the caller's array need not outlive the call.
    RecordedCall c{"polyline", std::vector<_FPOINT>(pts, pts + n)};
    c.penStyle = pen.nStyle;
    c.color = pen.crColor, c.cmyk = pen.nCmyk, c.penWidth = pen.fWidth;
    c.dashes.assign(pen.Entry.DashStyle, pen.Entry.DashStyle + pen.Entry.DashCount);
    calls.push_back(c);
  }
  void OutPolygonEdge(const _FPOINT* pts, int n, const BYTE* types, const _AUXPEN& pen) override {
    RecordedCall c{"edge", std::vector<_FPOINT>(pts, pts + n)};
    // Dashes and CMYK are not taken over here, so an edge shows an empty list and 0 whatever its
    // pen holds.
    c.color = pen.crColor, c.penStyle = pen.nStyle, c.penWidth = pen.fWidth;
    if (types) c.types.assign(types, types + n);
    calls.push_back(c);
  }
  void OutPolygonFill(const _FPOINT* pts, int n, const BYTE* types, const _AUXBRUSH& brush) override {
    RecordedCall c{"fill", std::vector<_FPOINT>(pts, pts + n)};
    if (types) c.types.assign(types, types + n);
    c.brushStyle = brush.nStyle;
    // The background mode is device state, not part of the brush, so it is read now, before a
    // later call can change it.
    c.bkMode = GetBkMode();
    c.color = brush.crColor, c.cmyk = brush.nCmyk;
    calls.push_back(c);
  }
  void OutCircleEdge(const _FPOINT& centre, double radius, const _AUXPEN& pen) override {
    RecordedCall c{"circle-edge", {centre}};
    c.color = pen.crColor, c.penStyle = pen.nStyle, c.penWidth = pen.fWidth;
    c.radius = radius;
    calls.push_back(c);
  }
  void OutCircleFill(const _FPOINT& centre, double radius, const _AUXBRUSH& brush) override {
    RecordedCall c{"circle-fill", {centre}};
    c.radius = radius;
    c.color = brush.crColor;
    calls.push_back(c);
  }
  void OutText(const _FPOINT& anchor, const std::u16string& text, int, const char16_t*, double height, double,
               double pitch, int align, double escapement, COLORREF color, int cmyk) override {
    RecordedCall c{"text", {anchor}};
    c.text = text, c.height = height, c.pitch = pitch, c.align = align, c.escapement = escapement;
    c.color = color, c.cmyk = cmyk, c.bkMode = GetBkMode();
    calls.push_back(c);
  }
  // With images set the device takes pictures, recorded by their four corners.
  bool images = false;
  int CanOutImage() override { return images ? 1 : 0; }
  int OutImage(const BITMAPINFOHEADER* dib, const _FPOINT corners[4], const std::u16string&,
               const std::u16string&) override {
    // A refused picture returns 0 and leaves no entry in the list.
    if (!images || !dib) return 0;
    calls.emplace_back("image", std::vector<_FPOINT>(corners, corners + 4));
    return 1;
  }
  void OutPointMark(const _FPOINT& p) override {
    RecordedCall c{"mark", {p}};
    // The mark's value travels in the colour field.
    c.color = static_cast<COLORREF>(GetMarkValue());
    calls.push_back(c);
  }
  std::vector<RecordedCall> calls;

private:
  int m_kind;
};

// How far a recorded square's first edge is off a turn (degrees, counter-
// clockwise), on the square's quarter turns: -45 to 45; its length in length.
inline double SquareTurnOff(const RecordedCall& c, double turn, double& length) {
  // Needs at least two recorded points.
  const double dx = c.pts[1].x - c.pts[0].x, dy = c.pts[1].y - c.pts[0].y;
  length = std::hypot(dx, dy);
  // Adding 720 keeps the dividend positive for ordinary turns, as fmod keeps its sign; the 45
  // added and taken off centres the result on zero. An edge at 100 degrees against a turn of 7
  // gives 858, then 48, then 3 degrees off.
  return std::fmod(std::atan2(dy, dx) * 180 / std::numbers::pi - turn + 720 + 45, 90.0) - 45;
}
