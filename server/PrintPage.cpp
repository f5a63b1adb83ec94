// One printed page, or one band of it: the map rectangle placed on the page,
// the map painted into it, white masks around it, the page-level polygons,
// and the caption line; and the georeference of a page image.
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPen.h"
#include "platform/gdi/GdiShapes.h"
#include "platform/text/TextGdi.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "server/CKvtSvPrint.h"
#include "server/PrintRenderHost.h"
#include "server/ServerLog.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The map's left and top edge on the page for a placement code.
_FPOINT Placement(int code, double left, double top, double cx0, double cy0, double right0, double bottom0) {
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

// A painter attached to the page's map rectangle as the map paint uses it.
std::unique_ptr<KvtPaint> MapPainter(HxGdiGraphics* graphics, HDC dc, KvtMgr* project, const HxRotRect& printView,
                                     double rotation, const _FRECT& rect, int dpi, double scale) {
  auto paint = std::make_unique<KvtPaint>();
  HxRotRect view = printView;
  view.angle -= rotation;
  paint->Attach(graphics, dc, project, &view, &rect, &rect, rotation, dpi, scale);
  paint->RotateBy(-view.angle);
  paint->SetPrinting(1);
  return paint;
}

}  // namespace

_FRECT CKvtSvPrint::MapRect(int width, int height, int dpi, const WinPrintInfo& info) const {
  const double pw = info.SizeX / 25.4 * dpi, ph = info.SizeY / 25.4 * dpi;
  // Without a frame or template there is no space before the map.
  const double left = 0.0, top = 0.0;
  const double cx0 = (width - pw) / 2.0, cy0 = (height - ph) / 2.0, right0 = width - pw, bottom0 = height - ph;
  const _FPOINT at = Placement(info.CenterMode, left, top, cx0, cy0, right0, bottom0);
  return _FRECT(at.x, at.y, at.x + pw, at.y + ph);
}

BOOL CKvtSvPrint::CalcPrintScale(const HxRotRect& view, const _FRECT& rect, double* out, int dpi) const {
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (!base || !out) return FALSE;
  const double paperMm = (rect.x2 - rect.x1) / (dpi > 0 ? dpi : 96) * 25.4;
  if (!(paperMm > 0.0)) return FALSE;
  if (base->IsDeg()) {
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
  auto add = [&text](const std::u16string& part) {
    if (!text.empty()) text += u' ';
    text += part;
  };
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  if (m_nCaption & 1) add(m_pMgr ? m_pMgr->GetTitle() : std::u16string());
  if (m_nCaption & 2) add(u"SCALE:");
  if (m_nCaption & 4) add(u"1 / " + HxFormatNumber(info.ScaleDenomi, 0));
  if (m_nCaption & 8) {
    add(HxFormat(u"%d/%d/%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  }
  if (m_nCaption & 16) {
    add(HxFormat(u"%02d:%02d", local.tm_hour, local.tm_min));
  }
  if (!m_strCaption.empty()) text += u"  " + m_strCaption;
  return text;
}

BOOL CKvtSvPrint::DrawPage(HDC dc, double offset, int width, int height, int dpi, const WinPrintInfo& info) {
  HxGdiContext* gdi = HxGdiContext::Get();
  std::unique_ptr<HxGdiGraphics> graphics;
  if (gdi->IsEnabled() && !gdi->NoPrint) graphics.reset(gdi->CreateGraphics(dc));
  _FRECT r = MapRect(width, height, dpi, info);
  r.y1 += offset;
  r.y2 += offset;
  double scale = 0.0;
  if (!CalcPrintScale(info.PrintView, r, &scale, dpi)) scale = 0.0;
  const double rot = m_fRotation * kDegree;
  BOOL result = TRUE;
  if (m_pMgr && m_pAuto) {
    std::unique_ptr<KvtPaint> paint = MapPainter(graphics.get(), dc, m_pMgr, info.PrintView, rot, r, dpi, scale);
    const KvtDispMode* mode = m_pMgr->GetDispMode();
    if (mode && mode->GetModeRecord()->InScreenText) {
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
  const int x2 = static_cast<int>(std::ceil(r.x2 + 1)), y2 = static_cast<int>(std::ceil(r.y2 + 1));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  if (x1 > 0) Rectangle(dc, -1024, -1024, x1, height + 1024);
  if (y1 > 0) Rectangle(dc, -1024, -1024, width + 1024, y1);
  if (x2 < width) Rectangle(dc, x2, -1024, width + 1024, height + 1024);
  if (y2 < height) Rectangle(dc, -1024, y2, width + 1024, height + 1024);
  SelectObject(dc, GetStockObject(BLACK_PEN));

  // Page-level polygons over the whole page at the map's scale.
  if (m_pMgr && r.x2 > r.x1 && r.y2 > r.y1) {
    const double tx = width / (r.x2 - r.x1), ty = height / (r.y2 - r.y1);
    HxRotRect view = info.PrintView;
    view.width *= tx;
    view.height *= ty;
    const double mx = (r.x1 + r.x2) / 2.0, my = (r.y1 + r.y2) / 2.0;
    const double hw = (r.x2 - r.x1) / 2.0 * tx, hh = (r.y2 - r.y1) / 2.0 * ty;
    const _FRECT page(mx - hw, my - hh, mx + hw, my + hh);
    std::unique_ptr<KvtPaint> paint = MapPainter(graphics.get(), dc, m_pMgr, view, rot, page, dpi, scale);
    paint->SetNoFastPaint(1);
    paint->UpdateTransform();
    paint->DrawPolygonLayersOfKind(3);
  }

  if (result && m_nCaption) {
    const std::u16string text = CaptionText(info);
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfHeight = static_cast<LONG>(0.125 * dpi);
    font.lfWidth = 0;
    HFONT captionFont = CreateFontIndirectW(&font);
    HGDIOBJ oldFont = SelectObject(dc, captionFont);
    SetTextColor(dc, RGB(0, 0, 64));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_CENTER);
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()), &size);
    HBRUSH box = CreateSolidBrush(RGB(255, 255, 230));
    const int bx = width / 2 - size.cx / 2 - 2, by = static_cast<int>(offset);
    const RECT area{bx, by, bx + size.cx + 4, by + size.cy + 4};
    FillRect(dc, &area, box);
    TextOutW(dc, width / 2, by + 2, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()));
    SelectObject(dc, oldFont);
    DeleteObject(captionFont);
    DeleteObject(box);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  return result;
}

CoordInfo CKvtSvPrint::PageFrame(int width, int height, int dpi, const WinPrintInfo& info) const {
  CoordInfo frame;
  KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (base) frame = *base;
  if (!base || frame.IsPaper() || (!frame.IsDeg() && !frame.IsRect())) {
    frame.InfoForEdit().CoordType = 3;
    return frame;
  }
  // The page corners through the inverse of the page's map transform.
  const _FRECT r = MapRect(width, height, dpi, info);
  HDC dc = CreateCompatibleDC(nullptr);
  double printScale = 0.0;
  CalcPrintScale(info.PrintView, r, &printScale, dpi);
  std::unique_ptr<KvtPaint> paint =
      MapPainter(nullptr, dc, m_pMgr, info.PrintView, m_fRotation * kDegree, r, dpi, printScale);
  paint->UpdateTransform();
  const _FPOINT pixels[4] = {_FPOINT(0, height), _FPOINT(0, 0), _FPOINT(width, 0), _FPOINT(width, height)};
  _FPOINT q[4];
  for (int i = 0; i < 4; ++i) paint->ViewToMap(pixels[i], q[i]);
  paint.reset();
  DeleteDC(dc);
  frame.SetCorners(q);
  _COORDINFO& c = frame.InfoForEdit();
  if (c.CornersFree) (c.CoordType == 1 ? c.RectRotated : c.DegRotated) = 1;
  frame.Update();
  frame.SetScaleDenomi(info.ScaleDenomi);
  return frame;
}
