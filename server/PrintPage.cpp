// One printed page, or one band of it: the map rectangle placed on the page,
// the map painted into it, white masks around it, the page-level polygons,
// and the caption line; and the georeference of a page image.
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>

#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "print/KvtPrintInfo.h"
#include "print/PrintFrame.h"
#include "print/PrintFrameInfo.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateFill.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/PictureDrawer.h"
#include "server/CKvtSvPrint.h"
#include "server/PrintRenderHost.h"
#include "server/ServerLog.h"
#include "db/KvtDb.h"
#include "geom/GeomRecords.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The map's left and top edge on the page for a placement code.
_FPOINT Placement(int code, double left, double top, double cx0, double cy0, double right0, double bottom0) {
  // Codes other than 0 and 2 put the map on whole pixels. At a left or top edge the position is
  // rounded up and moved one pixel in, at a right or bottom edge rounded down and moved one pixel
  // back: a top of 11.8 gives 13, a right0 of 100.6 gives 99. An unknown code puts the map at the
  // page's origin.
  switch (code) {
    case 0:
    case 2: return _FPOINT(left, std::ceil(top) + 1);
    case 1:
    case 6: return _FPOINT(std::floor(cx0), std::floor(cy0));
    case 3: return _FPOINT(std::floor(cx0), std::ceil(top) + 1);
    case 4: return _FPOINT(std::floor(right0) - 1, std::ceil(top) + 1);
    case 5: return _FPOINT(std::ceil(left) + 1, std::floor(cy0));
    case 7: return _FPOINT(std::floor(right0) - 1, std::floor(cy0));
    case 8: return _FPOINT(std::ceil(left) + 1, std::floor(bottom0) - 1);
    case 9: return _FPOINT(std::floor(cx0), std::floor(bottom0) - 1);
    case 10: return _FPOINT(std::floor(right0) - 1, std::floor(bottom0) - 1);
    default: return _FPOINT(0, 0);
  }
}

// A painter attached to the page's map rectangle on the page's canvas as the
// map paint uses it.
std::unique_ptr<KvtPaint> MapPainter(PaintCanvas& canvas, KvtMgr* project, const HxRotRect& printView,
                                     double rotation, const _FRECT& rect, int dpi, double scale) {
  auto paint = std::make_unique<KvtPaint>();
  // Works on a copy, so the caller's view keeps its angle. Angles are in radians: a view at 0.5
  // with a rotation of 0.2 is attached at 0.3 with the 0.2 passed beside it, then turned by -0.3.
  // Nothing is painted yet; a caller that draws layers directly or converts points calls
  // UpdateTransform first.
  HxRotRect view = printView;
  view.angle -= rotation;
  paint->Attach(canvas, project, &view, &rect, &rect, rotation, dpi, scale);
  paint->RotateBy(-view.angle);
  paint->SetPrinting(1);
  return paint;
}

// The frame settings of a page description; the defaults when it holds none.
PrintFrameInfo FrameInfoOf(const WinPrintInfo& info) {
  // The page description holds its frame through a base type, so the cast finds out whether it
  // carries these settings. The result is a copy that the caller may keep.
  if (const auto* frame = dynamic_cast<const PrintFrameInfo*>(&info.Frame())) return *frame;
  return PrintFrameInfo();
}

// The title of the print layout that holds the page description; empty when none does.
std::u16string LayoutTitleOf(const WinPrintInfo& info) {
  const KvtPrintInfo* layout = KvtPrintInfo::FromWinPrintInfo(&info);
  return layout ? layout->GetTitle() : std::u16string();
}

// The paper millimetres of a template's extent along x and y at its centre.
bool TemplateExtentMm(KvtMgr& templ, const HxRotRect& extent, double& wMm, double& hMm) {
  KvtLayer* base = templ.GetBaseLayer();
  if (!base) return false;
  const _FPOINT centre(extent.cx, extent.cy);
  double x = 0.0, y = 0.0;
  // Each length is converted along both axes, but only the x result of the width and the y result
  // of the height are kept. Both must be above 0, because MapRect divides by them.
  base->WorldLengthToMmXY(extent.width, &x, &y, &centre);
  wMm = x;
  base->WorldLengthToMmXY(extent.height, &x, &y, &centre);
  hMm = y;
  return wMm > 0.0 && hMm > 0.0;
}

}  // namespace

std::unique_ptr<KvtMgr> CKvtSvPrint::LoadPageTemplate(const WinPrintInfo& info) const {
  // Null also means that the page has no template: MapRect then falls back to the frame's spaces
  // and DrawPage draws the frame instead. A template that is returned implies that m_pMgr is set,
  // which DrawPage relies on when it loads the key database.
  if (info.FrameMode != 4 || !m_pMgr || info.TempMgrFileName.empty()) return nullptr;
  return LoadTemplateProject(info.TempMgrFileName, m_pMgr->GetPathName());
}

_FRECT CKvtSvPrint::MapRect(int width, int height, int dpi, const WinPrintInfo& info, KvtMgr* templ) const {
  // Page sizes are millimetres: 254 mm at 300 dpi is 3000 pixels. Margins and frame spaces below
  // only move the map; its size stays pw by ph. The result is relative to the page's top left,
  // without the band offset that DrawPage adds.
  const double pw = info.SizeX / 25.4 * dpi, ph = info.SizeY / 25.4 * dpi;
  double left = 0.0, top = 0.0;
  double cx0 = (width - pw) / 2.0, cy0 = (height - ph) / 2.0, right0 = width - pw, bottom0 = height - ph;
  HxRotRect extent;
  double wMm = 0.0, hMm = 0.0;
  if (templ && templ->GetAllArea(extent) && TemplateExtentMm(*templ, extent, wMm, hMm)) {
    // The sheet's margins around the map, scaled as the sheet is to the paper.
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    ReadPageMargins(*templ, m);
    const double k = dpi / 25.4;
    // How much larger the map is printed than the template's own extent at this dpi: an extent of
    // 200 mm under a map of 300 mm gives 1.5.
    const double fx = pw / (wMm * k), fy = ph / (hMm * k);
    const double pw2 = pw - fx * (m[0] - m[2]) * k, ph2 = ph + fy * (m[1] - m[3]) * k;
    cx0 = (width - pw2) / 2.0;
    cy0 = (height - ph2) / 2.0;
    left = m[0] * k;
    top = m[1] * k;
    right0 = width - (pw + fx * m[2] * k);
    bottom0 = height - (ph + fy * m[3] * k);
  } else if (info.FrameMode != 0) {
    const PrintFrameInfo frame = FrameInfoOf(info);
    const double k = dpi / 25.4;
    // The spaces of the inner and outer line add up, and a line that is switched off takes no
    // room. With left spaces of 5 mm and 3 mm at 254 dpi, left becomes 80 pixels.
    for (const PrintFrameInfo::Line* line : {&frame.FrameIn, &frame.FrameOut}) {
      if (!line->Flag) continue;
      const _FRECT& space = line->Space;
      left += space.x1 * k;
      top += space.y1 * k;
      cx0 += (space.x1 - space.x2) * k;
      cy0 -= (space.y1 - space.y2) * k;
      right0 -= space.x2 * k;
      bottom0 -= space.y2 * k;
    }
  }
  const _FPOINT at = Placement(info.CenterMode, left, top, cx0, cy0, right0, bottom0);
  return _FRECT(at.x, at.y, at.x + pw, at.y + ph);
}

BOOL CKvtSvPrint::CalcPrintScale(const HxRotRect& view, const _FRECT& rect, double* out, int dpi) const {
  // Without a project the base layer is null, and the overload below answers FALSE.
  return CalcPrintScale(m_pMgr ? m_pMgr->GetBaseLayer() : nullptr, view, rect, out, dpi);
}

BOOL CKvtSvPrint::CalcPrintScale(const KvtLayer* base, const HxRotRect& view, const _FRECT& rect, double* out,
                                 int dpi) const {
  // On every FALSE return `out` is left untouched, so callers set a starting value and may ignore
  // the result.
  if (!base || !out) return FALSE;
  // Only the widths count, not the heights. A view 5000 m wide on 1000 pixels at 127 dpi covers
  // 200 mm of paper, which gives a scale of 25000. The test below is written as a negation so that
  // a NaN width is refused too.
  const double paperMm = (rect.x2 - rect.x1) / (dpi > 0 ? dpi : 96) * 25.4;
  if (!(paperMm > 0.0)) return FALSE;
  if (base->IsDeg()) {
    // A degree's length in metres depends on where it is measured, so one degree is converted at
    // the view's centre and applied to the whole width.
    const _FPOINT centre(view.cx, view.cy);
    double metres = 0.0;
    if (!base->DegLengthToMeters(1.0, &metres, nullptr, &centre)) return FALSE;
    *out = view.width * metres / (paperMm / 1000.0);
  } else {
    *out = view.width / (paperMm / 1000.0);
  }
  return TRUE;
}

std::u16string CKvtSvPrint::CaptionText(const WinPrintInfo& info) const {
  std::u16string text;
  // The space goes in only when there is text already, so a missing or empty title leaves no blank
  // at the start.
  auto add = [&text](const std::u16string& part) {
    if (!text.empty()) text += u' ';
    text += part;
  };
  // The clock is read once, so date and time come from the same moment even when a minute or a day
  // ends in between.
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // m_nCaption is a set of bits and the parts follow in this fixed order: 6 gives the word and the
  // number of the scale, 24 the date and the time. Hours and minutes are padded to two digits,
  // month and day are not.
  if (m_nCaption & 1) add(m_pMgr ? m_pMgr->GetTitle() : std::u16string());
  if (m_nCaption & 2) add(u"SCALE:");
  if (m_nCaption & 4) add(u"1 / " + HxFormatNumber(info.ScaleDenomi, 0));
  if (m_nCaption & 8) {
    add(HxFormat(u"%d/%d/%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  }
  if (m_nCaption & 16) {
    add(HxFormat(u"%02d:%02d", local.tm_hour, local.tm_min));
  }
  // The object's own text follows whichever bits are set, but DrawPage asks for a caption only
  // when m_nCaption is not 0.
  if (!m_strCaption.empty()) text += u"  " + m_strCaption;
  return text;
}

// Draws from the bottom up: map, white masks, frame, page-level polygons and pictures, template,
// caption. The order matters because each step covers what lies below it; masks drawn later would
// wipe out the frame. `width` and `height` are those MapRect places the map by, and `offset` is
// where the page's top lies on this canvas. The result reports the template's paint alone and
// stays TRUE without a template.
BOOL CKvtSvPrint::DrawPage(PaintCanvas& canvas, double offset, int width, int height, int dpi,
                           const WinPrintInfo& info) {
  PaintCanvas& plain = canvas.Aliased();
  // A print template of the page, loaded afresh for every page or band.
  std::unique_ptr<KvtMgr> templ = LoadPageTemplate(info);
  std::unique_ptr<KvtDb> templDb;
  if (templ) {
    templ->Refresh(0);
    templDb = LoadTemplateKeyDb(info.TempDbFileName, info.TempDbRec, templ->GetPathName(), m_pMgr->GetPathName());
  }
  _FRECT r = MapRect(width, height, dpi, info, templ.get());
  // Only the rectangle is moved, which shifts the map with it: with an offset of -1024, row 1024
  // of the page lands on row 0 of the canvas.
  r.y1 += offset;
  r.y2 += offset;
  double scale = 0.0;
  // A scale that cannot be worked out is passed to the painters as 0.
  if (!CalcPrintScale(info.PrintView, r, &scale, dpi)) scale = 0.0;
  const double rot = m_fRotation * kDegree;
  BOOL result = TRUE;
  if (m_pMgr && m_pAuto) {
    // The painter lives only in this block and is gone before the masks are drawn. What the map
    // paint leaves outside the rectangle is covered by them afterwards.
    std::unique_ptr<KvtPaint> paint = MapPainter(canvas, m_pMgr, info.PrintView, rot, r, dpi, scale);
    const KvtDispMode* mode = m_pMgr->GetDispMode();
    if (mode && mode->GetModeRecord()->InScreenText) {
      // With this display mode switch set, the painter is given the map rectangle, rounded to
      // whole pixels, as the clip for its text.
      const RECT clip{static_cast<LONG>(std::lround(r.x1)), static_cast<LONG>(std::lround(r.y1)),
                      static_cast<LONG>(std::lround(r.x2)), static_cast<LONG>(std::lround(r.y2))};
      paint->SetTextClipRect(clip);
    }
    Log(u"Printing Start... vcr<%.1f %.1f %.1f %.1f> scr<%d %d>", info.PrintView.cx, info.PrintView.cy,
             info.PrintView.width, info.PrintView.height, static_cast<int>(r.x2 - r.x1),
             static_cast<int>(r.y2 - r.y1));
    const auto start = std::chrono::steady_clock::now();
    m_pAuto->PrintRender(paint.get());
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Log(u"Printing Finish... [%03d]", static_cast<int>(taken.count()));
  }

  // White masks around the map, a margin of 1024 pixels beyond the page.
  const int x1 = static_cast<int>(std::floor(r.x1 - 1)), y1 = static_cast<int>(std::floor(r.y1 - 1));
  // The edges are rounded outwards by at least one pixel, so the masks do not cut into the map's
  // border: a map from 100.4 to 500.2 is masked up to 99 and from 502.
  const int x2 = static_cast<int>(std::ceil(r.x2 + 1)), y2 = static_cast<int>(std::ceil(r.y2 + 1));
  PlainStyle white;
  white.stroked = false;
  white.filled = true;
  white.fill = RGB(255, 255, 255);
  // A side gets a mask only where the map leaves room on it; a map that reaches or passes the
  // page's edge needs none there.
  if (x1 > 0) PlainRect(plain, white, RECT{-1024, -1024, x1, height + 1024});
  if (y1 > 0) PlainRect(plain, white, RECT{-1024, -1024, width + 1024, y1});
  if (x2 < width) PlainRect(plain, white, RECT{x2, -1024, width + 1024, height + 1024});
  if (y2 < height) PlainRect(plain, white, RECT{-1024, y2, width + 1024, height + 1024});
  // What is drawn over the page outlines in the black pen; the pen before comes back at the end.
  BlackDevicePen black(plain);

  // The map frame round the map rectangle.
  if (info.FrameMode != 0 && !templ && m_pMgr) {
    PrintFrame frame;
    frame.SetFrameInfo(FrameInfoOf(info));
    PrintFramePage page;
    page.keywords.hasProject = true;
    page.keywords.projectTitle = m_pMgr->GetTitle();
    const KvtLayer* base = m_pMgr->GetBaseLayer();
    page.keywords.baseScaleDenomi = base ? base->GetScaleDenomi() : 0.0;
    double frameScale = 0.0;
    // When the scale cannot be worked out, the keyword keeps the value it was created with.
    if (CalcPrintScale(info.PrintView, r, &frameScale, dpi)) page.keywords.currentScaleDenomi = frameScale;
    const KvtPrintInfo* layout = KvtPrintInfo::FromWinPrintInfo(&info);
    page.keywords.hasLayoutTitle = layout != nullptr;
    if (layout) page.keywords.layoutTitle = layout->GetTitle();
    page.baseFrame = base;
    info.PrintView.GetCorners(page.corners);
    frame.DrawFrame(canvas, r, dpi, page);
    plain.SelectDevicePen(nullptr);
  }

  // Page-level polygons and pictures over the whole page at the map's scale.
  const double tx = r.x2 > r.x1 ? width / (r.x2 - r.x1) : 1.0, ty = r.y2 > r.y1 ? height / (r.y2 - r.y1) : 1.0;
  if (m_pMgr && r.x2 > r.x1 && r.y2 > r.y1) {
    // View and rectangle grow by the same factors about their own centres, so every map point
    // keeps its pixel while the area reaches the page's size. With a page 2000 wide and the map
    // from 100 to 1100, tx is 2, the view doubles and the rectangle runs from -400 to 1600.
    HxRotRect view = info.PrintView;
    view.width *= tx;
    view.height *= ty;
    const double mx = (r.x1 + r.x2) / 2.0, my = (r.y1 + r.y2) / 2.0;
    const double hw = (r.x2 - r.x1) / 2.0 * tx, hh = (r.y2 - r.y1) / 2.0 * ty;
    const _FRECT page(mx - hw, my - hh, mx + hw, my + hh);
    std::unique_ptr<KvtPaint> paint = MapPainter(canvas, m_pMgr, view, rot, page, dpi, scale);
    paint->SetNoFastPaint(1);
    // No Paint call follows here, so the transform is brought up to date by hand before the layers
    // are drawn directly.
    paint->UpdateTransform();
    paint->DrawPolygonLayersOfKind(3);
    DrawPicturesOfKind(*paint, 3);
  }

  // The print template over the page, filled from the printed project.
  if (templ && m_pMgr) {
    HxRotRect src;
    templ->GetAllArea(src);
    // Keeps the extent as it is before src is enlarged below; filling the template needs the
    // sheet's true size.
    const HxRotRect sheet = src;
    // Three times the map rectangle, then widened where needed so that the whole page from 0 to
    // width and height lies inside.
    _FRECT clip = r;
    ScaleFRect(clip, 3.0);
    clip.x1 = std::min(clip.x1, 0.0);
    clip.y1 = std::min(clip.y1, 0.0);
    clip.x2 = std::max(clip.x2, static_cast<double>(width));
    clip.y2 = std::max(clip.y2, static_cast<double>(height));
    double m[4] = {0.0, 0.0, 0.0, 0.0};
    ReadPageMargins(*templ, m);
    // Widens the painted area to take in the sheet's margins: an extent of 400 with margins of 10
    // on both sides gives 1.2. An extent of 0 gives 1 and avoids the division.
    const double d = src.width != 0.0 ? 1.0 + (m[0] + m[2]) / src.width * 4.0 : 1.0;
    const double e = src.height != 0.0 ? 1.0 + (m[1] + m[3]) / src.height * 4.0 : 1.0;
    // The page factor counts as at least 1, so a map larger than the page does not shrink the
    // area. src and device take the same factors, which keeps the template's own extent exactly
    // over the map rectangle r.
    const double gx = std::max(tx, 1.0) * d, gy = std::max(ty, 1.0) * e;
    src.width *= gx;
    src.height *= gy;
    const double mx = (r.x1 + r.x2) / 2.0, my = (r.y1 + r.y2) / 2.0;
    const double hw = (r.x2 - r.x1) / 2.0 * gx, hh = (r.y2 - r.y1) / 2.0 * gy;
    const _FRECT device(mx - hw, my - hh, mx + hw, my + hh);
    // s1 is the scale of the printed map and stays 0 when it cannot be worked out. s2 is the
    // template's own scale, from its base layer, and falls back to s1.
    double s1 = 0.0;
    CalcPrintScale(info.PrintView, r, &s1, dpi);
    // Must come before the paint below, which draws the template with what is filled in here.
    FillPrintTemplate(templ.get(), *m_pMgr, s1, info.PrintView, templDb.get(), LayoutTitleOf(info), sheet);
    double s2 = s1;
    CalcPrintScale(templ->GetBaseLayer(), src, device, &s2, dpi);
    auto paint = std::make_unique<KvtPaint>();
    paint->Attach(canvas, templ.get(), &src, &device, &clip, 0.0, dpi, scale);
    paint->SetRefScale(s2);
    paint->SetPrinting(1);
    paint->SetNoFastPaint(1);
    paint->SetNested(1);
    // Converted back to degrees, unlike the radians the painters are attached with.
    paint->SetMapRotation((info.PrintView.angle - rot) / kDegree);
    // A failed paint makes the page's result FALSE and drops the caption, but the polygons and
    // pictures below are still drawn.
    result = paint->Paint(1) ? TRUE : FALSE;
    paint->DrawPolygonLayersOfKind(3);
    DrawPicturesOfKind(*paint, 3);
  }
  // The painter that pointed at the template ended with its block, so both can be let go; the
  // caption needs neither.
  templDb.reset();
  templ.reset();

  if (result && m_nCaption) {
    const std::u16string text = CaptionText(info);
    LOGFONTW font = PaintCanvas::GuiFont();
    // An eighth of an inch, cut to whole pixels: 37 at 300 dpi.
    font.lfHeight = static_cast<LONG>(0.125 * dpi);
    font.lfWidth = 0;
    const SIZE size = plain.TextRunExtent(FaceOf(font), text);
    // The box leaves two pixels round the text and is centred on the page's width: for text 300
    // wide on 2000 it runs from 848 to 1152. It sits at the page's top, so on a band with a large
    // negative offset it falls above the canvas.
    const int bx = width / 2 - size.cx / 2 - 2, by = static_cast<int>(offset);
    plain.PatternFillRect(RECT{bx, by, bx + size.cx + 4, by + size.cy + 4}, RGB(255, 255, 230));
    plain.DrawAlignedTextRun(FaceOf(font), RGB(0, 0, 64), CanvasTextAnchor{CanvasTextAnchor::kCentre}, width / 2, by + 2, text);
  }
  return result;
}

CoordInfo CKvtSvPrint::PageFrame(int width, int height, int dpi, const WinPrintInfo& info) const {
  CoordInfo frame;
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (base) frame = *base;
  // Coordinate type 3 is the answer whenever no georeference can be given: no base layer, a paper
  // one, or one neither in degrees nor rectangular. A failed pixel picture below ends the same
  // way.
  if (!base || frame.IsPaper() || (!frame.IsDeg() && !frame.IsRect())) {
    frame.InfoForEdit().CoordType = 3;
    return frame;
  }
  // The page corners through the inverse of the page's map transform.
  const _FRECT r = MapRect(width, height, dpi, info, LoadPageTemplate(info).get());
  // The painter's transform wants a device: a pixel of its own stands for the page's.
  const GdiCanvas screen(nullptr);
  // One pixel is enough because nothing is drawn; the painter is attached only to convert points.
  std::unique_ptr<PaintCanvas::Picture> pixel = PaintCanvas::Picture::MakeExact(screen, 1, 1);
  if (!pixel) {
    frame.InfoForEdit().CoordType = 3;
    return frame;
  }
  double printScale = 0.0;
  CalcPrintScale(info.PrintView, r, &printScale, dpi);
  std::unique_ptr<KvtPaint> paint =
      MapPainter(pixel->Canvas(), m_pMgr, info.PrintView, m_fRotation * kDegree, r, dpi, printScale);
  // ViewToMap below reads the transform, so it has to be up to date first.
  paint->UpdateTransform();
  // Bottom left, top left, top right, bottom right; SetCorners receives the map points in this
  // same order.
  const _FPOINT pixels[4] = {_FPOINT(0, height), _FPOINT(0, 0), _FPOINT(width, 0), _FPOINT(width, height)};
  _FPOINT q[4];
  for (int i = 0; i < 4; ++i) paint->ViewToMap(pixels[i], q[i]);
  paint.reset();
  frame.SetCorners(q);
  _COORDINFO& c = frame.InfoForEdit();
  // The flag to set depends on the coordinate type, and it has to be in place before Update runs.
  if (c.CornersFree) (c.CoordType == 1 ? c.RectRotated : c.DegRotated) = 1;
  frame.Update();
  // The scale stated in the page description, not the printScale worked out for the painter.
  frame.SetScaleDenomi(info.ScaleDenomi);
  return frame;
}
