// Device contexts: a memory device context draws into the bitmap selected in
// it; it carries the selected objects, colours, modes, world transform, clip
// region, current position and path, and a stack of saved states.
//
// Text output belongs to the text layer: it takes the selected font (GdiFont,
// with a slot for the face it resolves), the text colour, background mode and
// colour, text alignment and current position from the context, and puts its
// glyphs down with GdiBlendCoverage (GdiDraw.h), which honours the clip.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/gdi/GdiPen.h"
#include "platform/gdi/GdiRegion.h"
#include "platform/gdi/GdiScanConvert.h"

struct GdiDcState {
  GdiHold<GdiPen> pen;
  GdiHold<GdiBrush> brush;
  GdiHold<GdiFont> font;
  GdiHold<GdiPalette> palette;
  GdiHold<GdiBitmap> bitmap;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int polyFillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int graphicsMode = GM_COMPATIBLE;
  UINT textAlign = TA_LEFT | TA_TOP;
  XFORM xform{1, 0, 0, 1, 0, 0};
  POINT brushOrg{0, 0};
  POINT cur{0, 0};
  std::optional<GdiArea> clip;  // device coordinates; none means the whole surface
};

// A path being recorded or closed: figures in device coordinates.
struct GdiPathData {
  struct Figure {
    std::vector<GdiPointF> pts;
    bool closed = false;
  };
  std::vector<Figure> figures;
  bool recording = false;
  bool done = false;
  bool open = false;  // the last figure is still taking LineTo points
};

class GdiDc {
 public:
  // A memory device context with a one-pixel monochrome bitmap selected.
  static GdiDc* CreateMemory(const GdiDc* pLike);
  // A context standing for the screen: it measures and makes compatible
  // objects, and drawing on it does nothing.
  static GdiDc* CreateScreen();
  ~GdiDc();

  GdiDcState& State() { return m_state; }
  const GdiDcState& State() const { return m_state; }
  GdiBitmap* Bitmap() const { return m_state.bitmap.get(); }
  bool IsScreen() const { return m_bScreen; }
  int Dpi(bool bY) const { return bY ? m_nDpiY : m_nDpiX; }
  void SetDpi(int x, int y) { m_nDpiX = x; m_nDpiY = y; }

  HGDIOBJ Select(HGDIOBJ h);
  HPALETTE SelectPalette(HPALETTE h);
  int Save();
  bool Restore(int nSavedDC);

  // World transform.
  bool HasTransform() const;
  bool IsAxisAligned() const;  // no rotation or shear
  GdiPointF Map(double x, double y) const;
  POINT MapRounded(int x, int y) const;
  bool Unmap(double x, double y, GdiPointF& out) const;

  // The clip as it applies to drawing: the clip region cut to the surface.
  const GdiArea& DrawArea();
  void ClipChanged() { m_bAreaValid = false; }

  GdiPathData& Path() { return m_path; }

 private:
  GdiDc() = default;
  GdiDcState m_state;
  std::vector<GdiDcState> m_saved;
  GdiPathData m_path;
  std::unique_ptr<GdiBitmap> m_pDefaultBitmap;
  bool m_bScreen = false;
  int m_nDpiX = 96;
  int m_nDpiY = 96;
  GdiArea m_area;
  bool m_bAreaValid = false;
  const GdiBitmap* m_pAreaBitmap = nullptr;
};

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// The screen's device context (any window gives the same); release it with ReleaseDC.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC);
int GetDeviceCaps(HDC hdc, int index);
// Sets the resolution GetDeviceCaps reports (96 by default), as a printer's would be.
void GdiSetDeviceDpi(HDC hdc, int dpiX, int dpiY);

COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt);
BOOL GetBrushOrgEx(HDC hdc, POINT* lppt);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt);
BOOL GetCurrentPositionEx(HDC hdc, POINT* lppt);

int SetGraphicsMode(HDC hdc, int iMode);
int GetGraphicsMode(HDC hdc);
BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf);
BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
BOOL GetWorldTransform(HDC hdc, XFORM* lpxf);
BOOL CombineTransform(XFORM* lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2);
BOOL LPtoDP(HDC hdc, POINT* lppt, int c);
BOOL DPtoLP(HDC hdc, POINT* lppt, int c);

// Clipping. Regions handed in are copied; GetClipRgn copies into the caller's region.
int SelectClipRgn(HDC hdc, HRGN hrgn);
int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int x, int y);
int GetClipBox(HDC hdc, RECT* lprect);
// 1 and the clip copied into hrgn, 0 when there is no clip, -1 on error.
int GetClipRgn(HDC hdc, HRGN hrgn);
BOOL PtVisible(HDC hdc, int x, int y);
