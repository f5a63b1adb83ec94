#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/Gdi.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/ViewPictureDrawers.h"
#include "util/HxSysInfo.h"

namespace {

// The key colour of a project picture drawn without ClearBackground, and the
// colour word that hands it to the transfers (top bit: leave it out).
constexpr COLORREF kPictureKey = RGB(255, 254, 255);
constexpr uint32_t kPictureKeyWord = 0x80FFFEFF;
constexpr size_t kBandLimit = 0x20000000;
// A project picture is not drawn inside more than this many others.
constexpr int kMaxProjectDepth = 5;

thread_local int t_projectDepth = 0;
std::atomic<size_t> g_bandLimitOverride{0};

// The band limit: a quarter of the free virtual memory, at most 512 MiB.
size_t BandLimit() {
  if (const size_t forced = g_bandLimitOverride.load()) return forced;
  HxReadMemoryStatus();
  return static_cast<size_t>(std::min<ULONGLONG>(HxAvailVirtual() / 4, kBandLimit));
}

struct MemoryDc {
  explicit MemoryDc(HDC of) : dc(CreateCompatibleDC(of)) {}
  ~MemoryDc() {
    if (dc) DeleteDC(dc);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC dc;
};

struct DibSection {
  ~DibSection() {
    if (bitmap) DeleteObject(bitmap);
  }
  HBITMAP bitmap = nullptr;
  BITMAPINFOHEADER header{};
  void* bits = nullptr;
};

// White for an opaque picture, else the key colour the transfer leaves out.
void FillBackground(HDC dc, int width, int height, bool opaque) {
  if (opaque) {
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    return;
  }
  HBRUSH brush = CreateSolidBrush(kPictureKey);
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, 0, 0, width, height, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
}

// Runs one nested paint of the project onto the memory device context.
void PaintNested(KvtPaint& outer, HDC dc, KvtMgr& project, const HxRotRect& view, const _FRECT& device, double rotation,
                 int dpi, double scale, bool opaque) {
  std::unique_ptr<HxGdiGraphics> graphics;
  if (outer.GetGraphics()) graphics.reset(HxGdiContext::Get()->CreateGraphics(dc));
  auto nested = std::make_unique<KvtPaint>();
  if (!nested->Attach(graphics.get(), dc, &project, &view, &device, &device, rotation, dpi, scale)) return;
  nested->SetPrinting(outer.Session().Printing());
  nested->SetNoBackground(opaque ? 0 : 1);
  nested->Paint(1);
}

// Puts (sx, sy, sw, sh) of the bitmap into (x, y, w, h) of the painter's
// device: through GDI+ on the screen, else a copy or a keyed stretch. `sy`
// counts from the top; the bitmap is selected into mem on entry and exit.
void Transfer(KvtPaint& painter, int mode, const DibSection& dib, HDC mem, int x, int y, int w, int h, int sx, int sy,
              int sw, int sh, bool opaque) {
  HDC dc = painter.GetDC();
  if (painter.GetGraphics() && !painter.Session().Printing()) {
    HBITMAP stand = CreateCompatibleBitmap(mem, 1, 1);
    HGDIOBJ bitmap = SelectObject(mem, stand);
    Gdiplus::Bitmap* image = HxGdiBitmapFromHbitmap(static_cast<HBITMAP>(bitmap), nullptr);
    SelectObject(mem, bitmap);
    DeleteObject(stand);
    if (!image) return;
    const uint32_t key = opaque ? 0 : kPictureKeyWord;
    if (mode == 1) {
      // A drawing object of its own, so that the device's world transform applies.
      std::unique_ptr<HxGdiGraphics> turned(HxGdiContext::Get()->CreateGraphics(dc));
      if (turned) turned->DrawImageAttr(image, x, y, w, h, sx, sy, sw, sh, 255, key);
    } else {
      painter.GetGraphics()->DrawImageAttr(image, x, y, w, h, sx, sy, sw, sh, 255, key);
    }
    HxGdiDeleteBitmap(image);
    return;
  }
  if (opaque) {
    // The DIB's rows are stored bottom-up: the source y counts from the last row.
    const int stored = dib.header.biHeight - sy - sh;
    DibStretchBlt(dc, x, y, w, h, sx, stored, sw, sh, dib.bits, &dib.header, DIB_RGB_COLORS);
  } else {
    StretchBltTransparentTiled(dc, x, y, w, h, mem, sx, sy, sw, sh, static_cast<int>(kPictureKeyWord));
  }
}

// The scale of the nested painter: the view block's width over the picture's
// width on paper (metres of one degree at the view's centre for a project in degrees).
double NestedScale(KvtPaint& painter, KvtMgr& project, const HxRotRect& view, const _FRECT& box) {
  const CoordInfo* base = PaintBaseFrame(&project);
  const int dpi = painter.View().Dpi();
  const double paperMm = dpi > 0 ? (box.x2 - box.x1) / dpi * 25.4 : 0.0;
  if (!base || !(paperMm > 0)) return painter.GetScaleDenomi();
  double width = view.width;
  if (base->IsType(2)) {
    double ex = 0, ey = 0;
    const _FPOINT centre(view.cx, view.cy);
    if (base->DegLengthToMeters(1.0, &ex, &ey, &centre)) width *= ex;
  }
  return width / (paperMm / 1000);
}

void DrawOnePiece(KvtPaint& painter, const PicturePlacement& place, KvtMgr& project, const HxRotRect& view, double scale,
                  int dw, int dh, bool opaque) {
  const double factor = painter.m_fBkPicResoFactor;
  int w = static_cast<int>(dw * factor), h = static_cast<int>(dh * factor);
  DibSection dib;
  dib.bitmap = CreateFittingDibSection(painter.GetDC(), w, h, &dib.header, &dib.bits);
  if (!dib.bitmap) return;
  MemoryDc mem(painter.GetDC());
  if (!mem.dc) return;
  HGDIOBJ old = SelectObject(mem.dc, dib.bitmap);
  FillBackground(mem.dc, w, h, opaque);
  HxRotRect upright = view;
  upright.angle = 0;
  const _FRECT device(0, 0, w - 1, h - 1);
  const int dpi = dw > 0 ? painter.View().Dpi() * w / dw : painter.View().Dpi();
  PaintNested(painter, mem.dc, project, upright, device, view.angle, dpi, scale, opaque);
  Transfer(painter, place.mode, dib, mem.dc, static_cast<int>(place.box.x1), static_cast<int>(place.box.y1), dw, dh, 0, 0,
           w, h, opaque);
  SelectObject(mem.dc, old);
}

void DrawBands(KvtPaint& painter, const PicturePlacement& place, KvtMgr& project, const HxRotRect& view, double scale,
               int dw, int dh, bool opaque) {
  const double factor = painter.m_fBkPicResoFactor;
  const int w = static_cast<int>(dw * factor), h = static_cast<int>(dh * factor);
  if (w <= 0 || h <= 0) return;
  int wb = w, n = std::min(h, BandRowsForMemory(w));
  DibSection dib;
  // The nested painters work at the full width: only the band height gives way.
  dib.bitmap = CreateFittingDibSection(painter.GetDC(), wb, n, &dib.header, &dib.bits, true);
  if (!dib.bitmap) return;
  MemoryDc mem(painter.GetDC());
  if (!mem.dc) return;
  HGDIOBJ old = SelectObject(mem.dc, dib.bitmap);
  const int dpi = static_cast<int>(painter.View().Dpi() * factor);
  for (int y = 0; y < h; y += n) {
    if (painter.IsCancelled()) break;
    const int r = std::min(n, h - y);
    const int hb = static_cast<int>(r / factor);
    const int ty = static_cast<int>(place.box.y1 + y / factor);
    FillBackground(mem.dc, wb, n, opaque);
    // 8 x 8 hatches and patterns carry on across the joins of the bands.
    SetBrushOrgEx(mem.dc, 0, (8 - y % 8) % 8, nullptr);
    const _FRECT device(0, -y, w - 1, h - y - 1);
    PaintNested(painter, mem.dc, project, view, device, 0.0, dpi, scale, opaque);
    Transfer(painter, place.mode, dib, mem.dc, static_cast<int>(place.box.x1), ty, dw, hb, 0, 0, wb, r, opaque);
  }
  SelectObject(mem.dc, old);
}

}  // namespace

void SetPictureBandLimit(size_t bytes) { g_bandLimitOverride.store(bytes); }

int ProjectPictureDepth() { return t_projectDepth; }

int BandRowsForMemory(int width) {
  if (width <= 0) return 0;
  const size_t rows = BandLimit() / (3 * static_cast<size_t>(width) + 1);
  return static_cast<int>(std::clamp<size_t>(rows, 1, 0x7FFFFFFF));
}

HBITMAP CreateFittingDibSection(HDC dc, int& width, int& height, BITMAPINFOHEADER* header, void** bits,
                                bool keepWidth) {
  if (width <= 0 || height <= 0) return nullptr;
  auto halve = [&] {
    if (!keepWidth) width /= 2;
    height /= 2;
  };
  HxReadMemoryStatus();
  const ULONGLONG quarter = HxAvailVirtual() / 4;
  while (width > 1 && height > 1 && 3ULL * width * height > quarter) halve();
  while (width > 1 && height > 1) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    if (HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0); bitmap && pixels) {
      if (header) *header = info.bmiHeader;
      if (bits) *bits = pixels;
      return bitmap;
    } else if (bitmap) {
      DeleteObject(bitmap);
    }
    halve();
  }
  return nullptr;
}

void DrawProjectPicture(KvtPaint& painter, KvtPicture& picture) {
  if (painter.IsCancelled() || t_projectDepth > kMaxProjectDepth) return;
  auto* project = dynamic_cast<KvtMgr*>(picture.GetProject());
  if (!project || !KvtPaint::BaseLayerOf(project)) return;
  ++t_projectDepth;
  DrawNestedView(painter, picture, *project, picture.GetViewRect());
  --t_projectDepth;
}

void DrawNestedView(KvtPaint& painter, KvtPicture& picture, KvtMgr& project, const HxRotRect& view) {
  CoordInfo frame;
  PictureFrameOf(picture, frame);
  HxRotRect extent;
  if (!frame.GetRotRect(extent)) return;
  const PicturePlacement place = PlacePicture(painter, extent, picture.IsRotationSuspended() != 0, false);
  if (place.visible) {
    const bool opaque = picture.GetClearBackground() != 0;
    const double scale = NestedScale(painter, project, view, place.box);
    const int dw = static_cast<int>(place.box.x2 - place.box.x1), dh = static_cast<int>(place.box.y2 - place.box.y1);
    if (scale > 0 && dw > 0 && dh > 0) {
      if (place.mode != 0 || view.angle != 0) DrawOnePiece(painter, place, project, view, scale, dw, dh, opaque);
      else DrawBands(painter, place, project, view, scale, dw, dh, opaque);
    }
  }
  EndPicturePlacement(painter, place);
}
