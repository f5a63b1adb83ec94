// The SVG writer of the vector export.
#include "render/export/SvgAuxDev.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "util/HxBase64.h"
#include "util/HxFileBase.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// Turns device drawing calls into lines of SVG: a shape method builds one string, flips y against
// the page height and gives it to Line, which passes it to the XML writer. Layers and elements are
// at first just marked pending, and the first output inside them opens their groups. Groups nest
// as document, layer and element; m_clips notes the level each clip group was opened in, so that
// closing a level closes its clips first. BeginDocument comes before any output because it gives
// the writer its file. A failed write sets m_nError and lets the drawing calls go on.
void SvgAppendNumber(std::u16string& s, double v) {
  // SVG has no number for NaN or infinity, so they are written as 0.
  if (!std::isfinite(v)) v = 0.0;
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%.3f", v);
  // A value whose digits overflow the buffer, such as 1e300, is written as 0 rather than cut off.
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) n = std::snprintf(buf, sizeof buf, "0");
  while (n > 1 && buf[n - 1] == '0') --n;
  // The point is still there while zeros are stripped, so 100.000 ends as 100 and not as 1; 12.500
  // ends as 12.5.
  if (n > 1 && buf[n - 1] == '.') --n;
  // A tiny negative such as -0.0004 prints as -0.000 and strips to -0; the sign goes too.
  if (n == 2 && buf[0] == '-' && buf[1] == '0') buf[0] = '0', n = 1;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(buf[i]));
}

namespace {

void AppendInt(std::u16string& s, long long v) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%lld", v);
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(buf[i]));
}

// Just the value is escaped; name is written as it stands and must be a valid attribute name.
void AppendAttr(std::u16string& s, const char16_t* name, std::u16string_view value) {
  s += u' ';
  s += name;
  s += u"=\"";
  HxAppendXmlEscaped(s, value, 1);
  s += u'"';
}

void AppendNumAttr(std::u16string& s, const char16_t* name, double v) {
  s += u' ';
  s += name;
  s += u"=\"";
  SvgAppendNumber(s, v);
  s += u'"';
}

// COLORREF keeps red in its low byte, so the channels are taken one by one: RGB(255, 128, 0) gives
// #ff8000. Seven characters and the terminator fill the buffer exactly.
std::u16string ColorText(COLORREF c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return std::u16string(buf, buf + 7);
}

void AppendCmyk(std::u16string& s, int cmyk) {
  char buf[16];
  // The unsigned cast and the zero padding give exactly eight digits even for a negative value,
  // which the copy loop below counts on.
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(cmyk));
  s += u" data-cmyk=\"";
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char16_t>(buf[i]));
  s += u'"';
}

}  // namespace

SvgAuxDev::SvgAuxDev() : m_writer(std::make_unique<HxXmlWriter>()) { m_writer->SetEncoding(2); }

SvgAuxDev::~SvgAuxDev() = default;

// The text is swapped into the writer's buffer instead of copied. After an attempted write the
// caller's string is empty, so it can be filled again for the next line; without a file it is left
// untouched.
void SvgAuxDev::Line(std::u16string& line) {
  if (!m_pFile) return;
  try {
    std::u16string& out = m_writer->BeginLine();
    out.swap(line);
    m_writer->EndLine(0);
  } catch (...) {
    // A file that cannot take more (a full disk, a memory file that cannot grow).
    m_nError = 2;
  }
  line.clear();
}

// One device unit in millimetres: at 254 units per inch it is 0.1. The lower bound of 1 keeps an
// unset resolution from dividing by zero.
double SvgAuxDev::HairWidth() const { return 25.4 / std::max(1, m_nUnitsPerInch); }

void SvgAuxDev::SetPageSize(int, double width, double height) {
  m_fPageW = width;
  m_fPageH = height;
}

void SvgAuxDev::BeginDocument(const _FRECT* page, const _FRECT*, KvtMgr*) {
  // A size already given through SetPageSize wins over the page rectangle.
  if (page && m_fPageW <= 0) m_fPageW = page->Width(), m_fPageH = page->Height();
  m_writer->SetFile(m_pFile);
  m_writer->WriteHeader();
  // The viewBox repeats the size in millimetres, which makes one SVG unit one millimetre, so
  // coordinates go out below without any scaling.
  std::u16string s = u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"";
  s += u" width=\"";
  SvgAppendNumber(s, m_fPageW);
  s += u"mm\" height=\"";
  SvgAppendNumber(s, m_fPageH);
  s += u"mm\" viewBox=\"0 0 ";
  SvgAppendNumber(s, m_fPageW);
  s += u' ';
  SvgAppendNumber(s, m_fPageH);
  s += u"\">";
  Line(s);
}

// Groups close from the inside out: element and layer, then clips opened at document level, then
// the root. The flush can throw like any other write, so it is caught and noted in the same way.
void SvgAuxDev::EndDocument() {
  CloseLayer();
  CloseClips('D');
  std::u16string s = u"</svg>";
  Line(s);
  if (m_pFile) {
    try {
      m_pFile->Flush();
    } catch (...) {
      m_nError = 2;
    }
  }
}

// On a page 297 high, a device y of 10 is written as 287.
void SvgAuxDev::AppendPoint(std::u16string& s, const _FPOINT& p) const {
  SvgAppendNumber(s, p.x);
  s += u',';
  SvgAppendNumber(s, m_fPageH - p.y);
}

void SvgAuxDev::AppendRings(std::u16string& s, const _FPOINT* pts, int n, const BYTE* types) const {
  // Each ring (a marked vertex starts the next) closed on its own.
  s.reserve(s.size() + static_cast<size_t>(n) * 16 + 160);
  // Without types there is one ring. Eight vertices with types[4] set give two closed rings of
  // four; the mark on vertex 0 makes no difference, as the first vertex starts a ring anyway.
  s += u" d=\"";
  for (int i = 0; i < n; ++i) {
    const bool start = i == 0 || (types && types[i]);
    if (start && i) s += u'Z';
    s += start ? u'M' : u'L';
    AppendPoint(s, pts[i]);
  }
  s += u"Z\"";
}

// ---- groups --------------------------------------------------------------------------------

void SvgAuxDev::CloseClips(char level) {
  while (!m_clips.empty() && m_clips.back() == level) {
    m_clips.pop_back();
    // The caller will still send an EndClipPath for this clip; the count lets that call pass
    // without writing a second closing tag.
    ++m_nClipsClosedEarly;
    std::u16string s = u"</g>";
    Line(s);
  }
}

void SvgAuxDev::BeginClipPath(const _FPOINT* pts, int n, const BYTE* types) {
  if (!pts || n < 3) {
    // Nothing to draw inside: an empty clip.
    m_clips.push_back(0);
    return;
  }
  // A waiting element is opened first, so that the clip group nests inside it and is recorded at
  // its level.
  OpenPendingItem();
  std::u16string id = u"c";
  // Clip ids are c1, c2 and so on; hatch patterns use h, so the two series cannot clash.
  AppendInt(id, ++m_nClipPaths);
  std::u16string s = u"<defs><clipPath";
  AppendAttr(s, u"id", id);
  // Even-odd makes a ring inside another a hole in the clip.
  s += u"><path clip-rule=\"evenodd\"";
  AppendRings(s, pts, n, types);
  s += u"/></clipPath></defs>";
  Line(s);
  s = u"<g clip-path=\"url(#" + id + u")\">";
  Line(s);
  // The innermost group open at this moment decides which closing call must also end this clip.
  m_clips.push_back(m_bItemOpen ? 'I' : m_bLayerOpen ? 'L' : 'D');
}

void SvgAuxDev::EndClipPath() {
  // The closing tag for this clip was written when its element or layer ended.
  if (m_nClipsClosedEarly > 0) {
    --m_nClipsClosedEarly;
    return;
  }
  if (m_clips.empty()) return;
  const char level = m_clips.back();
  if (level == 0) {
    m_clips.pop_back();
    return;
  }
  // XML groups cannot overlap, so the element has to close before the clip group that surrounds
  // it.
  if (level != 'I' && m_bItemOpen) {
    // An element begun inside the clip ends first; it goes on in a group
    // of its own after the clip.
    std::u16string s = u"</g>";
    Line(s);
    // m_pending and m_pendingGroup are kept, so the element's next output opens a group with the
    // same attributes.
    m_bItemOpen = 0, m_bItemPending = 1;
  }
  // The element inside the layer was closed just above, which has to happen before the layer's own
  // closing tag. The title is kept for opening the layer again.
  if (level == 'D' && m_bLayerOpen) {
    // So does a layer.
    std::u16string s = u"</g>";
    Line(s);
    m_bLayerOpen = 0, m_bLayerPending = 1;
  }
  m_clips.pop_back();
  std::u16string s = u"</g>";
  Line(s);
}

void SvgAuxDev::AppendOpacity(std::u16string& s) const {
  // Full opacity is SVG's default and needs no attribute.
  if (m_fOpacity < 1.0) AppendNumAttr(s, u"opacity", std::max(0.0, m_fOpacity));
}

// An element that never drew anything is simply forgotten here, which is why it leaves no empty
// group behind.
void SvgAuxDev::CloseItem() {
  m_bItemPending = 0;
  if (!m_bItemOpen) return;
  CloseClips('I');
  m_bItemOpen = 0;
  std::u16string s = u"</g>";
  Line(s);
}

// The element lies inside the layer and ends first; then the layer's clips, then the layer itself.
void SvgAuxDev::CloseLayer() {
  CloseItem();
  if (m_bLayerOpen) CloseClips('L');
  m_bLayerPending = 0;
  if (!m_bLayerOpen) return;
  m_bLayerOpen = 0;
  std::u16string s = u"</g>";
  Line(s);
}

// A null layer closes the current one and starts none. The title is copied now because the group
// may be opened much later, at the first output.
void SvgAuxDev::SetCurrentLayer(const FeatureSource* layer) {
  CloseLayer();
  if (!layer) return;
  m_layerTitle = layer->Describe().title;
  m_bLayerPending = 1;
}

void SvgAuxDev::OpenPendingLayer() {
  if (!m_bLayerPending) return;
  m_bLayerPending = 0;
  std::u16string s = u"<g";
  AppendAttr(s, u"data-layer", m_layerTitle);
  s += u'>';
  Line(s);
  m_bLayerOpen = 1;
}

void SvgAuxDev::SetCurrentItem(const _ITEMID* item) {
  KvtAuxDev::SetCurrentItem(item);
  CloseItem();
  // Type 0 stands for no element, so the call then just ends the current one.
  if (!item || item->Type == 0) return;
  m_pending = *item;
  m_pendingGroup.clear();
  m_bItemPending = 1;
}

// Takes effect between SetCurrentItem and the element's first output; once the group's tag is
// written, the text has nowhere to go. Text past 2047 units is cut, and null clears it.
void SvgAuxDev::SetItemText(const char16_t* text) {
  if (!m_bItemPending) return;
  m_pendingGroup = text ? std::u16string(text).substr(0, 2047) : std::u16string();
}

void SvgAuxDev::OpenPendingItem() {
  // The layer comes first so that the element's group is nested in it.
  OpenPendingLayer();
  if (!m_bItemPending) return;
  m_bItemPending = 0;
  static const char16_t* const kKinds[] = {u"", u"arc", u"node", u"polygon", u"point"};
  std::u16string s = u"<g";
  AppendAttr(s, u"data-kind", m_pending.Type <= 4 ? kKinds[m_pending.Type] : u"element");
  s += u" data-id=\"";
  AppendInt(s, m_pending.ID);
  s += u'"';
  if (!m_pendingGroup.empty()) AppendAttr(s, u"data-group", m_pendingGroup);
  s += u'>';
  Line(s);
  m_bItemOpen = 1;
}

// ---- pens and brushes ----------------------------------------------------------------------

void SvgAuxDev::AppendStroke(std::u16string& s, const _AUXPEN& pen) {
  // A zero or very thin width is raised to one device unit, and the dash lengths below are built
  // from the raised width.
  const double w = std::max(pen.fWidth, HairWidth());
  s += u" fill=\"none\" stroke=\"" + ColorText(pen.crColor) + u'"';
  AppendNumAttr(s, u"stroke-width", w);
  // A pen with an entry takes cap and join from that entry alone; otherwise both style words
  // count.
  const uint32_t style = pen.bEntry ? pen.Entry.Style : static_cast<uint32_t>(pen.nStyle) | pen.Entry.Style;
  switch (style & kPenCapMask) {
    case kPenCapSquare: s += u" stroke-linecap=\"square\""; break;
    case kPenCapFlat: break;  // butt, SVG's own
    // Round is the fallback and has to be written out, because SVG's own defaults are butt caps
    // and miter joins.
    default: s += u" stroke-linecap=\"round\"";
  }
  switch (style & kPenJoinMask) {
    case kPenJoinBevel: s += u" stroke-linejoin=\"bevel\""; break;
    case kPenJoinMiter: break;
    default: s += u" stroke-linejoin=\"round\"";
  }
  std::vector<double> dashes;
  const int kind = pen.nStyle & kPenStyleMask;
  if (pen.bEntry && kind == kPenUserStyle && pen.Entry.DashCount > 0) {
    // With the flag set, dash lengths are multiples of the pen width: 3 and 1 at width 0.5 become
    // 1.5 and 0.5. Otherwise they are used as they stand.
    const double f = (pen.Entry.DashByWidth & 1) && pen.Entry.Width > 0 ? pen.Entry.Width : 1.0;
    for (int i = 0; i < pen.Entry.DashCount && i < kMaxDashCount; ++i)
      dashes.push_back(std::max(0.0, static_cast<double>(pen.Entry.DashStyle[i]) * f));
    // SVG repeats an odd list to make it even, which would swap dashes and gaps on the second
    // round. Lengths 4, 1, 2 go out as 4, 1; a single length leaves a solid line.
    if (dashes.size() % 2) dashes.pop_back();
  } else if (kind == kPenDash) {
    dashes = {6 * w, 2 * w};
  } else if (kind == kPenDot) {
    dashes = {w, 2 * w};
  } else if (kind == kPenDashDot) {
    dashes = {6 * w, 2 * w, w, 2 * w};
  } else if (kind == kPenDashDotDot) {
    dashes = {6 * w, 2 * w, w, 2 * w, w, 2 * w};
  }
  double sum = 0;
  for (double d : dashes) sum += d;
  // A list of nothing but zeros is left out, and the line is solid.
  if (!dashes.empty() && sum > 0) {
    s += u" stroke-dasharray=\"";
    for (size_t i = 0; i < dashes.size(); ++i) {
      if (i) s += u',';
      SvgAppendNumber(s, dashes[i]);
    }
    s += u'"';
  }
  AppendCmyk(s, pen.nCmyk);
  AppendOpacity(s);
}

// The first use of a kind and colour writes the pattern's definition as a line of its own; later
// uses get the stored id. An id holds for the whole document, whichever group the definition
// landed in.
std::u16string SvgAuxDev::HatchPattern(int kind, COLORREF color) {
  const auto key = std::make_pair(kind, color);
  auto it = m_patterns.find(key);
  if (it != m_patterns.end()) return it->second;
  std::u16string id = u"h";
  // Numbered from the map's size before the new entry goes in, so the first is h1.
  AppendInt(id, static_cast<long long>(m_patterns.size()) + 1);
  const double cell = 8 * HairWidth(), w = HairWidth();
  std::u16string s = u"<defs><pattern";
  AppendAttr(s, u"id", id);
  s += u" patternUnits=\"userSpaceOnUse\"";
  AppendNumAttr(s, u"width", cell);
  AppendNumAttr(s, u"height", cell);
  s += u"><path fill=\"none\" stroke=\"" + ColorText(color) + u'"';
  AppendNumAttr(s, u"stroke-width", w);
  s += u" d=\"";
  const double c = cell, h = cell / 2;
  auto seg = [&](double x1, double y1, double x2, double y2) {
    s += u'M';
    SvgAppendNumber(s, x1);
    s += u' ';
    SvgAppendNumber(s, y1);
    s += u'L';
    SvgAppendNumber(s, x2);
    s += u' ';
    SvgAppendNumber(s, y2);
  };
  const bool horz = kind == kPatternHorizontal || kind == kPatternCross;
  const bool vert = kind == kPatternVertical || kind == kPatternCross;
  const bool fdiag = kind == kPatternFDiagonal || kind == kPatternDiagCross;
  const bool bdiag = kind == kPatternBDiagonal || kind == kPatternDiagCross;
  // Lines on the cell's edges, as the map painter's hatches fall on every
  // eighth device pixel from the page's corner (each edge draws half of one).
  if (horz) seg(0, 0, c, 0), seg(0, c, c, c);
  if (vert) seg(0, 0, 0, c), seg(c, 0, c, c);
  // The main diagonal runs corner to corner. The two short pieces cross the other corners, where
  // strokes of the neighbouring cells reach in; without them the hatch lines would show notches at
  // the cell borders.
  if (fdiag) seg(0, 0, c, c), seg(-h, c - h, h, c + h), seg(c - h, -h, c + h, h);
  if (bdiag) seg(0, c, c, 0), seg(-h, h, h, -h), seg(c - h, c + h, c + h, c - h);
  s += u"\"/></pattern></defs>";
  Line(s);
  m_patterns.emplace(key, id);
  return id;
}

// An empty result tells the caller to draw nothing. A hatch may write its definition here, so
// callers get the fill before they write the element that refers to it.
std::u16string SvgAuxDev::FillOf(const _AUXBRUSH& brush) {
  const int kind = brush.Entry.Pattern;
  if (brush.nStyle == static_cast<int>(BS_NULL) || kind == kPatternHollow) return {};
  // Relies on the hatch kinds lying together between these two constants.
  if (kind >= kPatternBDiagonal && kind <= kPatternVertical)
    return u"url(#" + HatchPattern(kind, brush.crColor) + u")";
  return ColorText(brush.crColor);
}

// ---- shapes --------------------------------------------------------------------------------

void SvgAuxDev::FillBackground() {
  OpenPendingItem();
  const std::u16string fill = FillOf(m_Brush);
  if (fill.empty()) return;
  std::u16string s = u"<rect x=\"0\" y=\"0\"";
  AppendNumAttr(s, u"width", m_fPageW);
  AppendNumAttr(s, u"height", m_fPageH);
  AppendAttr(s, u"fill", fill);
  AppendCmyk(s, m_Brush.nCmyk);
  s += u"/>";
  Line(s);
}

void SvgAuxDev::OutPolyline(const _FPOINT* pts, int n, const _AUXPEN& pen) {
  if (!pts || n < 2) return;
  OpenPendingItem();
  std::u16string s = u"<polyline points=\"";
  s.reserve(static_cast<size_t>(n) * 16 + 160);
  for (int i = 0; i < n; ++i) {
    if (i) s += u' ';
    AppendPoint(s, pts[i]);
  }
  s += u'"';
  AppendStroke(s, pen);
  s += u"/>";
  Line(s);
}

void SvgAuxDev::OutPolygonEdge(const _FPOINT* pts, int n, const BYTE* types, const _AUXPEN& pen) {
  // Two points can be outlined, while the fill below needs three to enclose an area.
  if (!pts || n < 2) return;
  OpenPendingItem();
  std::u16string s = u"<path";
  AppendRings(s, pts, n, types);
  AppendStroke(s, pen);
  s += u"/>";
  Line(s);
}

void SvgAuxDev::OutPolygonFill(const _FPOINT* pts, int n, const BYTE* types, const _AUXBRUSH& brush) {
  if (!pts || n < 3) return;
  const std::u16string fill = FillOf(brush);
  // Leaving before the pending group is opened keeps an unfilled shape from creating an empty one.
  if (fill.empty()) return;
  OpenPendingItem();
  std::u16string s = u"<path fill-rule=\"evenodd\"";
  AppendRings(s, pts, n, types);
  AppendAttr(s, u"fill", fill);
  s += u" stroke=\"none\"";
  AppendCmyk(s, brush.nCmyk);
  AppendOpacity(s);
  s += u"/>";
  Line(s);
}

void SvgAuxDev::OutFill(const _FPOINT* pts, int n, const _AUXBRUSH& brush) { OutPolygonFill(pts, n, nullptr, brush); }

void SvgAuxDev::OutCircleEdge(const _FPOINT& centre, double radius, const _AUXPEN& pen) {
  // Written this way round, the test also turns away a NaN radius.
  if (!(radius > 0)) return;
  OpenPendingItem();
  std::u16string s = u"<circle";
  AppendNumAttr(s, u"cx", centre.x);
  AppendNumAttr(s, u"cy", m_fPageH - centre.y);
  AppendNumAttr(s, u"r", radius);
  AppendStroke(s, pen);
  s += u"/>";
  Line(s);
}

void SvgAuxDev::OutCircleFill(const _FPOINT& centre, double radius, const _AUXBRUSH& brush) {
  if (!(radius > 0)) return;
  const std::u16string fill = FillOf(brush);
  if (fill.empty()) return;
  OpenPendingItem();
  std::u16string s = u"<circle";
  AppendNumAttr(s, u"cx", centre.x);
  AppendNumAttr(s, u"cy", m_fPageH - centre.y);
  AppendNumAttr(s, u"r", radius);
  AppendAttr(s, u"fill", fill);
  s += u" stroke=\"none\"";
  AppendCmyk(s, brush.nCmyk);
  AppendOpacity(s);
  s += u"/>";
  Line(s);
}

void SvgAuxDev::OutPointMark(const _FPOINT& p) {
  // A small cross in a circle, one millimetre across.
  _AUXPEN pen;
  pen.fWidth = HairWidth();
  const double h = 0.705 * 0.5;
  OutCircleEdge(p, h, pen);
  const _FPOINT d1[2] = {{p.x - h, p.y - h}, {p.x + h, p.y + h}};
  const _FPOINT d2[2] = {{p.x - h, p.y + h}, {p.x + h, p.y - h}};
  OutPolyline(d1, 2, pen);
  OutPolyline(d2, 2, pen);
}

void SvgAuxDev::OutText(const _FPOINT& anchor, const std::u16string& text, int, const char16_t* face, double height,
                        double, double pitch, int align, double escapement, COLORREF color, int cmyk) {
  if (text.empty()) return;
  OpenPendingItem();
  const double x = anchor.x, y = m_fPageH - anchor.y;
  std::u16string s = u"<text";
  AppendNumAttr(s, u"x", x);
  AppendNumAttr(s, u"y", y);
  AppendNumAttr(s, u"font-size", height);
  if (face && *face) AppendAttr(s, u"font-family", face);
  if (align & 2) s += u" text-anchor=\"end\"";
  else if (align & 1) s += u" text-anchor=\"middle\"";
  // Baseline is both bits, 8 and 16, so it must be tested before bit 8 alone, or it would be taken
  // for bottom alignment.
  if ((align & 24) == 24) s += u" dominant-baseline=\"alphabetic\"";
  else if (align & 8) s += u" dominant-baseline=\"text-after-edge\"";
  else if (align & 4) s += u" dominant-baseline=\"central\"";
  else s += u" dominant-baseline=\"text-before-edge\"";
  if (escapement != 0) {
    s += u" transform=\"rotate(";
    // Escapement turns counter-clockwise in degrees, while SVG's rotate turns clockwise with y
    // down; hence the minus. The turn is about the anchor, so that point stays put.
    SvgAppendNumber(s, -escapement);
    s += u' ';
    SvgAppendNumber(s, x);
    s += u' ';
    SvgAppendNumber(s, y);
    s += u")\"";
  }
  if (pitch > 0) {
    // The advance is pitch; letter-spacing adds to the glyph's own width, taken as the cell's.
    AppendNumAttr(s, u"letter-spacing", pitch - height);
  }
  AppendAttr(s, u"fill", ColorText(color));
  AppendCmyk(s, cmyk);
  AppendOpacity(s);
  s += u'>';
  HxAppendXmlEscaped(s, text, 1);
  s += u"</text>";
  Line(s);
}

std::u16string SvgAuxDev::WriteImageFile(const BYTE* bytes, size_t size, const std::u16string& title) {
  std::u16string name;
  MakeImageName(m_imageBase, title.empty() ? nullptr : title.c_str(), name);
  // The name is only a hint: the file is created exclusively, and a name
  // taken meanwhile moves on to the next free one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string path = m_imageFolder + name + u".png";
    if (attempt) MakeUniqueFilePath(path);
    const std::string native = HxUtf8FromU16(path);
    // The usual mode of a new file (0666 less the umask): others may read it.
    // Made new (never through a link), beneath the folder's descriptor when
    // the folder is a road name.
    const int fd = HxRoadOpenName(native, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
      // Just a taken name is worth another try; any other failure gives up and returns an empty
      // name.
      if (errno == EEXIST) continue;
      return {};
    }
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, bytes + done, size - done);
      // A write may be interrupted or take fewer bytes than asked, so the loop carries on from
      // what has been done.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const bool ok = done == size && ::close(fd) == 0;
    if (!ok) {
      ::unlink(native.c_str());
      return {};
    }
    // The folder is cut off again, so the drawing refers to the image by a name relative to
    // itself.
    const std::u16string file = path.substr(m_imageFolder.size());
    m_imageFiles.push_back(file);
    return file;
  }
  return {};
}

// Returns 1 when an image element was written and 0 otherwise. With an image folder set, a file
// that cannot be made gives 0; inline data is used just when no folder is set.
int SvgAuxDev::OutImage(const BITMAPINFOHEADER* dib, const _FPOINT c[4], const std::u16string& title,
                        const std::u16string&) {
  if (!dib || !c || dib->biWidth <= 0 || dib->biHeight == 0) return 0;
  std::vector<uint8_t> png;
  const int rc = SavePngToBytes(png, dib, 0, 0, nullptr);
  std::string b64;
  std::u16string file;
  if (rc == 0 && !png.empty()) {
    if (!m_imageFolder.empty()) file = WriteImageFile(png.data(), png.size(), title);
    else HxBase64EncodeStr(png.data(), png.size(), b64);
  }
  if (b64.empty() && file.empty()) return 0;
  OpenPendingItem();
  const double w = dib->biWidth, h = std::abs(static_cast<double>(dib->biHeight));
  // Corners (x1,y1), (x1,y2), (x2,y2), (x2,y1): the picture's top left is the second.
  const double y0 = m_fPageH - c[0].y, y1 = m_fPageH - c[1].y, y2 = m_fPageH - c[2].y;
  std::u16string s = u"<image";
  AppendNumAttr(s, u"width", w);
  AppendNumAttr(s, u"height", h);
  s += u" preserveAspectRatio=\"none\" transform=\"matrix(";
  // Maps pixels to the page: (0, 0) goes to c[1], (w, 0) to c[2] and (0, h) to c[0]. The fourth
  // corner follows from these, so the picture may be turned or slanted. A picture 100 pixels wide
  // over 50 mm gets 0.5 as its first term.
  const double m[6] = {(c[2].x - c[1].x) / w, (y2 - y1) / w, (c[0].x - c[1].x) / h, (y0 - y1) / h, c[1].x, y1};
  for (int i = 0; i < 6; ++i) {
    if (i) s += u' ';
    char buf[40];
    // Three decimals would be too coarse for a scale per pixel: 0.04233 cut to 0.042 shifts the
    // far edge of 5000 pixels by more than a millimetre.
    const int n = std::snprintf(buf, sizeof buf, "%.9g", std::isfinite(m[i]) ? m[i] : 0.0);
    for (int k = 0; k < n; ++k) s.push_back(static_cast<char16_t>(buf[k]));
  }
  s += u")\"";
  AppendOpacity(s);
  if (!title.empty()) AppendAttr(s, u"data-title", title);
  if (!file.empty()) {
    AppendAttr(s, u"xlink:href", file);
    s += u"/>";
  } else {
    s += u" xlink:href=\"data:image/png;base64,";
    for (char ch : b64) s.push_back(static_cast<char16_t>(ch));
    s += u"\"/>";
  }
  Line(s);
  ++m_nImages;
  return 1;
}
