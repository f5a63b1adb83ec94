// The project's pictures on the export device (codes 901 to 904, one level
// each): image pictures as images placed by their corners, scale bars as
// vector graphics (KvtAuxPaintScaleBar.cpp), compasses as
// their vector symbol turned on a copy of its pattern; and the page text
// after the draw order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "draw/FeatureSource.h"
#include "draw/GdiCanvas.h"
#include "image/KvtImage.h"
#include "platform/gdi/GdiDc.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "render/export/SvgCanvas.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/PictureDrawer.h"
#include "draw/StyleSymbolDraw.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {
constexpr int kCompassPatternKey = 321;
constexpr int kMaxViewSide = 16000;  // the server's picture cap
}  // namespace

std::vector<uint8_t> KvtAuxRenderProjectView(KvtMgr& project, const HxRotRect& view, double scaleDenomi, int w, int h,
                                             int clearBackground) {
  std::vector<uint8_t> dib;
  if (w <= 0 || h <= 0 || w > kMaxViewSide || h > kMaxViewSide || !(view.width > 0) || !(scaleDenomi > 0)) return dib;
  // The resolution at which the view's width at 1 : scale fills the bitmap.
  const int dpi = static_cast<int>(w / (view.width / scaleDenomi * 1000) * 25.4);
  if (dpi <= 0) return dib;
  const std::unique_ptr<PaintCanvas::Picture> picture = PaintCanvas::Picture::MakeExact(GdiCanvas(nullptr), w, h);
  if (!picture) return dib;
  GdiSetDeviceDpi(picture->Dc(), dpi, dpi);
  // Off-white where the page is to show through the picture's background.
  picture->Fill(clearBackground ? RGB(255, 255, 255) : RGB(255, 254, 255));
  int painted = 0;
  {
    // Done painting only when the painter is gone: what it held back is in the picture then.
    KvtPaint painter;
    const _FRECT device(0, 0, w, h);
    if (painter.Attach(picture->Canvas(), &project, &view, &device, &device, 0.0, dpi, scaleDenomi)) {
      painter.SetPrinting(1);
      if (!clearBackground) painter.SetNoBackground(1);
      painted = painter.Paint(1);
    }
  }
  if (!painted) return dib;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  dib.resize(sizeof(BITMAPINFOHEADER) + stride * static_cast<size_t>(h));
  const BITMAPINFOHEADER head{40, w, h, 1, 24, BI_RGB, static_cast<DWORD>(stride * h), 0, 0, 0, 0};
  std::memcpy(dib.data(), &head, sizeof head);
  std::memcpy(dib.data() + sizeof head, picture->Bits(), stride * static_cast<size_t>(h));
  return dib;
}

void KvtAuxPaint::DrawPicturesOfLevel(int level) {
  const PaintDispMode* mode = m_lookup ? m_lookup->GetDispMode() : nullptr;
  if (!mode || !mode->BkPicture || !m_pMgr || m_pMgr->GetPictureCount() <= 0) return;
  // The pictures go out under a layer of their own, made for the call.
  const TitledFeatureSource group(u"@BkPicture");
  m_pDev->SetCurrentLayer(&group);
  for (int i = m_pMgr->GetPictureCount() - 1; i >= 0; --i) {
    if (IsCancelled()) break;
    KvtPicture* picture = m_pMgr->GetPicture(i, 1);
    if (picture && picture->GetLevel() == level) DrawPicture(*picture);
  }
  m_pDev->SetCurrentLayer(nullptr);
}

void KvtAuxPaint::DrawPicture(KvtPicture& picture) {
  if (IsCancelled() || picture.GetStatus() == 0 || !(ScaleDenomi() > 0)) return;
  switch (picture.GetType()) {
    case 1: DrawImagePicture(picture); break;
    case 11: DrawScaleBarPicture(picture); break;
    case 12: DrawCompassPicture(picture); break;
    case kPicMetafile: DrawMetafilePicture(picture); break;
    case kPicPalette: DrawPalettePicture(picture); break;
    case 101: DrawProjectPicture(picture); break;
    case kPicDb:
    case kPicDb2: DrawTablePicture(picture); break;
    case kPicViewport: DrawOtherPicture(picture); break;
    default: break;  // palette slaves and unknown kinds
  }
}

void KvtAuxPaint::DrawImagePicture(KvtPicture& picture) {
  if (IsCancelled()) return;
  KvtImage* image = picture.GetImage();
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(image);
  HxRotRect placement;
  if (!dib || !picture.GetRotRect(placement)) return;
  DrawImage(dib, placement, picture.GetColorBlock(), picture.IsRotationSuspended(), picture.GetAngle(),
            std::u16string(picture.GetTitle()), picture.GetPathName());
}

void KvtAuxPaint::DrawProjectPicture(KvtPicture& picture) {
  auto* project = dynamic_cast<KvtMgr*>(picture.GetProject());
  HxRotRect placement;
  if (IsCancelled() || !project || !KvtPaint::BaseLayerOf(project) || !m_pDev->CanOutImage() ||
      !picture.GetRotRect(placement) || !(placement.width > 0) || !(placement.height > 0))
    return;
  const int w = HxConfGetInt(u"SystemEnvMgr", u"PicturePrjSize", 3000);
  const double h = w / placement.width * placement.height;
  if (w <= 0 || !(h >= 1) || h > kMaxViewSide) return;
  const std::vector<uint8_t> dib = KvtAuxRenderProjectView(*project, picture.GetViewRect(), picture.GetScaleDenomi(), w,
                                                           static_cast<int>(h), picture.GetClearBackground());
  if (dib.empty()) return;
  DrawImage(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), placement, picture.GetColorBlock(),
            picture.IsRotationSuspended(), picture.GetAngle(), std::u16string(picture.GetTitle()), u".tif");
}

void KvtAuxPaint::DrawCompassPicture(KvtPicture& picture) {
  RenderParams* rp = m_pMgr ? m_pMgr->GetRenderParams() : nullptr;
  const _PNTPAT* pattern = rp ? RenderParams::FindPntPat(rp, kCompassPatternKey, 1) : nullptr;
  HxRotRect r;
  if (!pattern || !picture.GetRotRect(r)) return;
  _FRECT visible;
  if (!GetVisiblePixels(r, 0, 0.0, _FRECT(0, 0, 1000, 1000), visible, nullptr)) return;
  double w = r.width, h = r.height;
  if (const CoordInfo* frame = m_lookup->Session().Source().Frame(); frame && frame->IsDeg()) {
    frame->DegToMetersAtCentre(w, 1, w);
    frame->DegToMetersAtCentre(h, 0, h);
  }
  double rotation = m_view.RotationDeg();
  if (!picture.IsRotationSuspended()) rotation += picture.GetAngle() * 180.0 / std::numbers::pi;
  // Turned on a copy: the project's pattern keeps its own angle.
  _PNTPAT turned;
  double k = 0;
  if (!CompassSymbolEntry(*pattern, rotation, w, h, ScaleDenomi(), turned, k)) return;
  _FPOINT c[4];
  RotRectToDevice(r, c);
  SvgCanvas canvas(*m_pDev);
  const POINT at = canvas.ToPixel(_FPOINT((c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2, 0));
  DrawPntPatSymbol(canvas, &turned, at.x, at.y, k, canvas.GridDpi(), 0, 1.0, kNoRecolor, 0.0);
}

void KvtAuxPaint::DrawPageText(const _FRECT* rect) {
  const KvtSysEnv* env = m_pMgr ? m_pMgr->GetSysEnv() : nullptr;
  // Bit 1 shows the text; bit 8 keeps it off printed output, which this is.
  if (!env || env->CreditText.empty() || !(env->CreditFlags & 1) || (env->CreditFlags & 8) || !m_pDev) return;
  const _FRECT r = rect ? *rect : m_rcPage;
  const std::u16string text = KvtPaintGetServices().ExpandPageKeywords(env->CreditText, m_pMgr, ScaleDenomi());
  if (text.empty()) return;
  const LOGFONTW& lf = env->CreditFont;
  const double height = std::abs(static_cast<double>(lf.lfHeight)) / 96 * 25.4;
  const int pos = env->CreditPos;
  // The page's y grows upwards: the lower positions sit 5 mm above its bottom, the others hang from its top.
  const bool low = pos >= 3 && pos <= 5;
  int align = low ? 8 : 0;
  double x = (r.x1 + r.x2) / 2;
  if (pos == 0 || pos == 3) x = r.x1;
  else if (pos == 2 || pos == 5) x = r.x2 - 20, align |= 2;
  else align |= 1;
  const _FPOINT at(x, low ? r.y1 + 5 : r.y2, 0);
  const COLORREF colour = static_cast<COLORREF>(env->CreditColor) & 0xFFFFFF;
  std::u16string face(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
  m_pDev->OutText(at, text, static_cast<int>(text.size()), face.c_str(), height, height / 2, 0.0, align, 0.0, colour,
                  KvtAuxDev::RgbToCmyk(colour));
}
