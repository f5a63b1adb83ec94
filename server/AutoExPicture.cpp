// CKvtSvAutoEx pictures: the render of the held project with the object's
// display mode, overlays, quick shapes and markers, the colour mode, and the
// PNG bytes written to a handle the page host opened for the page.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <shared_mutex>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "image/KvtImage.h"
#include "platform/asp/AspHandles.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/NetRoute.h"
#include "render/paint/KvtPaint.h"
#include "server/CKvtSvAutoEx.h"
#include "server/PictureRoad.h"
#include "server/QSCache.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxSysInfo.h"

namespace {

// Option words of the PNG encoder: 2 filter mode 1 (none), not interlaced.
constexpr int kWriteImagePngOption = 2;

std::vector<_FPOINT> AutoExCopyPoints(const HxArray<_FPOINT>& points) {
  return std::vector<_FPOINT>(points.GetData(), points.GetData() + points.GetSize());
}

}  // namespace

// Turns the position list into a highlight shape: areaScan 1 makes it a line, 2 an area, 3 a
// circle whose centre is position 0 and whose radius is the distance to position 1. Centre (10,
// 20) and second point (13, 24) give r = 5 and the box (5, 15, 15, 25). With fewer than two
// positions, or another areaScan, the positions add no shape.
AutoExHighlights AutoExHighlightsOf(const std::vector<_FPOINT>& positions, int areaScan,
                                    const std::vector<_FPOINT>& route) {
  AutoExHighlights out;
  if (positions.size() > 1) {
    if (areaScan == 1) out.line = positions;
    else if (areaScan == 2) out.area = positions;
    else if (areaScan == 3) {
      const _FPOINT& c = positions[0];
      const double r = std::hypot(positions[1].x - c.x, positions[1].y - c.y);
      out.circle = _FRECT(c.x - r, c.y - r, c.x + r, c.y + r);
      out.hasCircle = true;
    }
  }
  // A route takes the line slot and replaces positions put there for areaScan 1; an area or circle
  // stays and is highlighted together with the route.
  if (route.size() > 1) out.line = route;
  return out;
}

// Hands over addresses, not copies: the highlights object must outlive the paint and must not be
// changed until it is done. Empty parts are not set on the painter.
void AutoExHandHighlights(KvtPaint& painter, AutoExHighlights& highlights) {
  if (!highlights.line.empty()) painter.SetHiliteLine(&highlights.line);
  if (!highlights.area.empty()) painter.SetHiliteArea(&highlights.area);
  if (highlights.hasCircle) painter.SetHiliteRect(&highlights.circle);
}

AutoExHighlights CKvtSvAutoEx::Highlights() const {
  return AutoExHighlightsOf(m_ArrayPos, m_nAreaScan,
                            m_pRoute ? AutoExCopyPoints(m_pRoute->GetRoutePoints()) : std::vector<_FPOINT>());
}

// Symbol scale relative to the reference scale, kept between the two limits. Reference 10000 at
// denominator 25000 gives 0.4, which a minimum of 0.5 raises to 0.5; at denominator 2500 it gives
// 4, which a maximum of 2 lowers to 2. Without a positive reference and denominator the factor is
// 1 and the limits do not apply.
double CKvtSvAutoEx::MarkerFactor() const {
  double f = 1.0;
  if (m_fMarkerRefScale > 0 && m_fScaleDenomi > 0) {
    f = m_fMarkerRefScale / m_fScaleDenomi;
    if (f < m_fMarkerMin) f = m_fMarkerMin;
    else if (f > m_fMarkerMax) f = m_fMarkerMax;
  }
  return f;
}

// Reads "reference scale,min,max" followed by groups of x, y and pattern key:
// "10000,0.5,2,139.7,35.6,7" asks for one marker at (139.7, 35.6) with key 7. The old markers go
// first, so a text with fewer than three fields just clears them and leaves the scale and limits
// as they were.
int CKvtSvAutoEx::SetMarkers(const std::u16string& text) {
  m_Markers.clear();
  std::vector<std::u16string> fields;
  size_t at = 0;
  // The test is <= because after a trailing comma `at` equals the size, and that last pass adds
  // the empty final field: "1,2," gives three fields.
  while (at <= text.size()) {
    const size_t comma = text.find(u',', at);
    fields.push_back(text.substr(at, comma == std::u16string::npos ? std::u16string::npos : comma - at));
    if (comma == std::u16string::npos) break;
    at = comma + 1;
  }
  if (text.empty()) fields.clear();
  if (fields.size() < 3) return 0;
  auto number = [](const std::u16string& f) { return HxFieldToDoubleW(f.c_str(), static_cast<int>(f.size())); };
  m_fMarkerRefScale = number(fields[0]);
  m_fMarkerMin = number(fields[1]);
  m_fMarkerMax = number(fields[2]);
  // An incomplete last group is ignored: with 8 fields the group at 3 is taken, and at i = 6 the
  // test 8 < 8 ends the loop.
  for (size_t i = 3; i + 2 < fields.size(); i += 3)
    AddMarker(number(fields[i]), number(fields[i + 1]),
              HxParseIntW(fields[i + 2].c_str(), static_cast<int>(fields[i + 2].size())));
  return static_cast<int>(m_Markers.size());
}

// Markers with the point patterns of the render parameters they name, over the map.
void CKvtSvAutoEx::DrawMarkers(PaintCanvas& canvas) const {
  if (m_Markers.empty()) return;
  // The render parameters by their folder path or their title.
  RenderParams* rp = m_pMgr->FindRenderParamsByPath(m_strMarkerRenderName.c_str());
  const double f = MarkerFactor();
  // Markers whose position lies outside the view's map box are left out.
  HxRotRect shown = m_View;
  // m_fRot is in degrees and this angle in radians, so 90 becomes about 1.571.
  shown.angle = m_fRot / 180.0 * std::numbers::pi;
  _FRECT box;
  shown.GetBounds(box);
  int undrawn = 0;
  for (const _FPOINT& m : m_Markers) {
    if (PointOutcodeXY(m.x, m.y, box)) continue;
    // The marker's z carries its pattern key, not a height. Without render parameters the pattern
    // is null, so each marker inside the box counts as undrawn and the log names the missing
    // title.
    const _PNTPAT* pattern = rp ? RenderParams::FindPntPat(rp, static_cast<int>(m.z), 1) : nullptr;
    if (!pattern) {
      ++undrawn;
      continue;
    }
    // A pattern that names an outside picture (an extended entry) draws nothing.
    if (PntPatImageKind(pattern) & kStyleImageExtended) continue;
    const POINT at = m_pAffine->ForwardToPoint(m.x, m.y);
    DrawPntPatSymbol(canvas.Aliased(), pattern, at.x, at.y, f, 96, 0, 1.0, kNoRecolor, 0);
  }
  // A marker without its point pattern draws nothing: the log says why.
  const int count = static_cast<int>(m_Markers.size());
  const char16_t* name = m_strMarkerRenderName.c_str();
  if (undrawn && rp)
    ObjectLog(1, HxFormat(u"Markers: %d of %d have no point pattern of their key in the render parameters \"%s\"",
                          undrawn, count, name));
  else if (undrawn)
    ObjectLog(1, HxFormat(u"Markers: %d of %d not drawn: no render parameters titled \"%s\"", undrawn, count, name));
}

// Fills a PictureRequest from the object's state and lets MakeServerPicture run it. Returns null
// when no project is held or the scale or transform cannot be updated. When `straight` comes back
// true the encoded picture is in `bytes`, so a caller that passes an encoding must look at the
// flag before the image. The callbacks refer to this object and to locals, so the request must not
// be kept after the return.
ServerPicture CKvtSvAutoEx::Render(const PictureEncoding* encoding, std::vector<BYTE>* bytes, bool* straight) {
  if (straight) *straight = false;
  if (!m_pMgr || !UpdateScaleDenomi() || !UpdateTransform()) return nullptr;
  PictureRequest request;
  request.encodeStraight = encoding;
  request.encoded = bytes;
  request.project = m_pMgr;
  request.view = m_View;
  request.device = _FRECT(0, 0, std::lround(m_rcOut.x2), std::lround(m_rcOut.y2));
  request.angle = m_fRot / 180.0 * std::numbers::pi;
  request.scaleDenomi = m_fScaleDenomi;
  request.mode = m_pDispMode.get();
  request.layerShow = &m_LayerShow;
  request.slotShow = &m_SlotShow;
  request.levelShow = &m_LevelShow;
  request.log = [this](const std::u16string& line) { ObjectLog(0, line); };
  // The project lock is taken before the quick-shape lock, and both are held until paint()
  // returns; being locals, they are released in reverse order.
  request.hold = [this](const std::function<void()>& paint) {
    AutoExLock lock = LockMgr();
    // A shared quick-shape set is drawn under its entry's lock held shared:
    // a change of the set never overlaps the paint.
    QSCache* entry = QShapeEntry(m_QShape);
    std::shared_lock<std::shared_mutex> shapes;
    if (entry) shapes = std::shared_lock<std::shared_mutex>(entry->UseLock());
    paint();
  };

  // The positions and the route handed over as the highlight line, area or circle.
  AutoExHighlights highlights = Highlights();

  // Declared outside the callbacks because setUp sets it again just before drawing and finish
  // reads it, so the logged time leaves out the set-up.
  auto start = std::chrono::steady_clock::now();
  request.setUp = [&](KvtPaint& painter) {
    painter.SetView(m_QShape.set, nullptr, m_QShape.local.get(), QShapeLocalRenderParams(), 0);
    ObjectLog(20, HxFormat(u"Paint DispMode : %s Q(%d)", m_pDispMode->GetTitle().c_str(),
                           m_pDispMode->GetModeRecord()->QuickShape ? 1 : 0));
    // `highlights` is a local of Render, captured by reference, so the addresses the painter
    // receives stay valid until MakeServerPicture has returned.
    AutoExHandHighlights(painter, highlights);
    painter.SetFlagMarks(&m_FlagMarks);
    start = std::chrono::steady_clock::now();
    ObjectLog(25, HxFormat(u"Drawing Start... vcr<%.1f %.1f %.1f %.1f> scr<%d %d>", m_View.cx, m_View.cy,
                           m_View.width, m_View.height, static_cast<int>(request.device.x2),
                           static_cast<int>(request.device.y2)));
    if (m_pAuxImage) painter.AddOverlayImage(m_pAuxImage.get());
  };
  request.marks = [this](const PaintDrawArgs& args) { DrawMarkers(args.canvas); };
  request.finish = [&](KvtPaint&) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ObjectLog(25, HxFormat(u"Drawing Finish... [%03d]", static_cast<int>(ms.count())));
  };
  PictureMade made = MakeServerPicture(request);
  if (made.canvas == PictureSurface::kNoDc) ObjectLog(0, u"CreateCompatibleDC failed. " + HxLastErrorText(0));
  else if (made.canvas != PictureSurface::kCreated)
    ObjectLog(1, HxFormat(u"CreateCompatibleBitmap(%d,%d) failed.", static_cast<int>(request.device.x2),
                          static_cast<int>(request.device.y2)));
  if (straight) *straight = made.straight;
  return std::move(made.image);
}

// Encodes the image and returns what AspHandleWrite reports. A null image or a failed encoding
// returns 0 before the handle is touched. A null logPrefix leaves out the log line.
int64_t CKvtSvAutoEx::WriteImageBytes(int64_t handle, const KvtImage* image, const PictureEncoding& encoding,
                                      const char16_t* logPrefix) {
  if (!image) return 0;
  std::vector<BYTE> bytes;
  if (!EncodeServerPicture(*image, encoding, bytes)) return 0;
  const int64_t written = AspHandleWrite(handle, bytes.data(), bytes.size());
  if (logPrefix) ObjectLog(30, HxFormat(u"%s%u byte", logPrefix, static_cast<unsigned>(written)));
  return written;
}

int64_t CKvtSvAutoEx::WriteImage(int64_t handle) {
  PictureEncoding encoding;
  encoding.pngOption = kWriteImagePngOption;
  encoding.colourMode = m_nColorMode;
  std::vector<BYTE> bytes;
  bool straight = false;
  ServerPicture image = Render(&encoding, &bytes, &straight);
  // Not straight means the image still has to be encoded; a null image from a failed Render also
  // comes this way and ends as 0. Otherwise the bytes are ready and are written without a second
  // encoding.
  if (!straight) return WriteImageBytes(handle, image.get(), encoding, u"_WriteImage  : ");
  if (bytes.empty()) return 0;
  const int64_t written = AspHandleWrite(handle, bytes.data(), bytes.size());
  ObjectLog(30, HxFormat(u"_WriteImage  : %u byte", static_cast<unsigned>(written)));
  return written;
}
