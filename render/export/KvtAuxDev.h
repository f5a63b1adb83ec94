// KvtAuxDev: the output device of the export painter. Not a device context
// but a set of virtual output operations a concrete device (the SVG writer,
// SvgAuxDev) implements. The base keeps the current pen, brush, font and
// text settings as plain records in millimetres, clips lines against its
// clip rectangle into connected runs, drops closed shapes clipping would
// remove entirely, names images uniquely, and calls the Out* operations;
// a plain KvtAuxDev accepts a whole paint and writes nothing.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "project/LayerFeatureSource.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

class KvtMgr;
class KvtLayer;
class CFile;

// The pen as the device sees it.
struct _AUXPEN {
  int nStyle = 0;  // low 4 bits of a GDI pen style (5 null), or an entry's whole style
  COLORREF crColor = 0;
  int nCmyk = 0;
  double fWidth = 0.0;  // mm
  int bEntry = 0;       // 1: from a pen entry (SetArcPen)
  _ARCPEN Entry;        // the entry, or a zeroed one holding style, colour and width
};

struct _AUXBRUSH {
  int nStyle = 0;  // LOGBRUSH style: 0 solid, 1 null, 2 hatched, 3 pattern
  int nHatch = 0;
  COLORREF crColor = 0;
  int nCmyk = 0;
  int bEntry = 0;
  _POLBRUSH Entry;  // the entry, or a zeroed one holding colour and pattern kind
};

struct _AUXFONT {
  double fHeight = 0.0;  // mm
  double fWidth = 0.0;   // mm; 0.7 x height when the LOGFONT gives none
  char16_t szFace[32] = {};
  double fEscapement = 0.0;  // degrees
  int bLogFont = 0;
  LOGFONTW lf{};
};

class KvtAuxDev {
public:
  static constexpr double kNoRun = -9.99999999e30;

  KvtAuxDev();
  virtual ~KvtAuxDev();
  KvtAuxDev(const KvtAuxDev&) = delete;
  KvtAuxDev& operator=(const KvtAuxDev&) = delete;

  // ---- virtual operations -------------------------------------------------------------
  virtual int GetDeviceKind() { return 0; }
  virtual int Reserved2() { return 0; }
  virtual int GetError() { return m_nError; }
  virtual std::u16string& GetErrorMessage(std::u16string& out);
  virtual void BeginDocument(const _FRECT* /*page*/, const _FRECT* /*frame*/, KvtMgr* /*project*/) {}
  virtual void EndDocument() {}
  virtual void Reserved7(int) {}
  virtual int Reserved8(int) { return 1; }
  virtual void SetPageSize(int /*kind*/, double /*width*/, double /*height*/) {}
  virtual void SetScaleFlag(int flag, double factor) { m_bScale = flag, m_fScale = factor; }
  virtual void Reserved11(double) {}
  virtual int NarrowHalfWidth() { return 1; }
  virtual void Reserved13(int) {}
  virtual void BeginTextBlock(int) {}
  virtual void EndTextBlock(int) {}
  virtual void FillBackground() {}
  virtual void SetClipRect(const _FRECT* rect, int clip);
  virtual void OutPolygonEdge(const _FPOINT* pts, int n, const BYTE* /*types*/, const _AUXPEN& pen) {
    OutPolyline(pts, n, pen);
  }
  virtual void OutPolyline(const _FPOINT* /*pts*/, int /*n*/, const _AUXPEN& /*pen*/) {}
  virtual void OutPolygonFill(const _FPOINT* pts, int n, const BYTE* /*types*/, const _AUXBRUSH& brush) {
    OutFill(pts, n, brush);
  }
  virtual void OutFill(const _FPOINT* /*pts*/, int /*n*/, const _AUXBRUSH& /*brush*/) {}
  virtual void OutCircleEdge(const _FPOINT& /*centre*/, double /*radius*/, const _AUXPEN& /*pen*/) {}
  virtual void OutCircleFill(const _FPOINT& /*centre*/, double /*radius*/, const _AUXBRUSH& /*brush*/) {}
  virtual void OutText(const _FPOINT& /*anchor*/, const std::u16string& /*text*/, int /*length*/, const char16_t* /*face*/,
                       double /*height*/, double /*width*/, double /*pitch*/, int /*align*/, double /*escapement*/, COLORREF /*color*/,
                       int /*cmyk*/) {}
  virtual void OutPointMark(const _FPOINT& p);
  virtual int CanOutCurve(const std::vector<_FPOINT>& /*curve*/) { return 0; }
  virtual void OutCurve(const std::vector<_FPOINT>& /*curve*/, const _FPOINT* /*pts*/, int /*n*/, const _AUXPEN& /*pen*/,
                        const _FPOINT& /*ref*/) {}
  virtual int Reserved28() { return 0; }
  virtual int CanOutImage() { return 0; }
  virtual int OutImage(const BITMAPINFOHEADER* /*dib*/, const _FPOINT /*corners*/[4], const std::u16string& /*title*/,
                       const std::u16string& /*source*/) {
    return 0;
  }
  // What is drawn until the matching EndClipPath is cut to the rings (a
  // marked vertex starts the next; null types: one ring), filled by the
  // even-odd rule; clip paths nest. A device without clip paths draws
  // everything whole.
  virtual void BeginClipPath(const _FPOINT* /*pts*/, int /*n*/, const BYTE* /*types*/) {}
  virtual void EndClipPath() {}
  virtual void SetCurrentItem(const _ITEMID* item);
  // The document whose elements follow, read through its source (valid
  // for the call: a device keeps what it needs of it); null ends it.
  virtual void SetCurrentLayer(const FeatureSource* /*layer*/) {}
  virtual void Reserved33(int) {}
  virtual void SetItemText(const char16_t* /*text*/) {}
  virtual unsigned GetUnitsPerInch() { return static_cast<unsigned>(m_nUnitsPerInch); }
  virtual void SetState(int unitsPerInch) { m_nUnitsPerInch = unitsPerInch; }

  // ---- set-up --------------------------------------------------------------------------
  void SetFile(CFile* file) { m_pFile = file; }
  CFile* GetFile() const { return m_pFile; }
  void SetMgr(KvtMgr* project) { m_pMgr = project; }
  KvtMgr* GetMgr() const { return m_pMgr; }
  KvtLayer* GetCurrentLayer() const;
  int GetScaleFlag() const { return m_bScale; }
  double GetScaleFactor() const { return m_fScale; }
  // LOGPIXELSX (88) answers the units per inch; any other index 0.
  int GetDeviceCaps(int index);

  // ---- pens, brushes, fonts -----------------------------------------------------------------
  // Each answers the object selected before; a null object changes nothing.
  HPEN SelectPen(HPEN pen);
  HBRUSH SelectBrush(HBRUSH brush);
  HFONT SelectFont(HFONT font);
  // White brush 0, null brush 5, black pen 7, null pen 8, system font 13; else null.
  HGDIOBJ SelectStockObject(int code);
  void SetArcPen(const _ARCPEN* entry, const int* cmyk);
  void SetPolBrush(const _POLBRUSH* entry, const int* cmyk);
  void SetFontSpec(const LOGFONTW* lf);
  void SetFontRecord(const _AUXFONT& font) { m_Font = font; }
  void GetFontRecord(_AUXFONT& font) const { font = m_Font; }
  _AUXFONT& MakeFontRecord(const LOGFONTW& lf, _AUXFONT& out);
  void SetTextColor(COLORREF color, const int* cmyk);
  COLORREF GetTextColor() const { return m_crText; }
  int GetTextCmyk() const { return m_nTextCmyk; }
  void SetTextAlign(int align) { m_nTextAlign = align; }
  int GetTextAlign() const { return m_nTextAlign; }
  void SetBkMode(int mode) { m_nBkMode = mode; }
  int GetBkMode() const { return m_nBkMode; }
  void SetTextFlag(int flag) { m_nTextFlag = flag; }
  void SetMarkValue(int value) { m_nMarkValue = value; }
  int GetMarkValue() const { return m_nMarkValue; }
  void SetAttachFlag(int flag) { m_nAttachFlag = flag; }
  // The opacity (0 to 1) the figures, texts and images drawn from now on
  // are shown at; 1 on a device that shows everything opaque.
  void SetOpacity(double opacity) { m_fOpacity = opacity; }
  double GetOpacity() const { return m_fOpacity; }
  const _AUXPEN& CurrentPen() const { return m_Pen; }
  const _AUXBRUSH& CurrentBrush() const { return m_Brush; }
  const _AUXFONT& CurrentFont() const { return m_Font; }
  const _ITEMID& CurrentItem() const { return m_Item; }
  const _FRECT& ClipRect() const { return m_rcClip; }
  int IsClipping() const { return m_bClip; }

  // ---- drawing with the current pen, brush, font and clip ------------------------------------
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void Polyline(const _FPOINT* pts, int n);
  int PolyPolyline(const _FPOINT* pts, const int* counts, int parts);
  void Polygon(const _FPOINT* pts, int n, const BYTE* types);
  void Rectangle(double x1, double y1, double x2, double y2);
  void Ellipse(double x1, double y1, double x2, double y2);
  void Circle(const _FPOINT& centre, double radius);
  void Curve(const std::vector<_FPOINT>& curve, const _FPOINT* pts, int n, const _FPOINT& ref);
  void PointMark(const _FPOINT& p);
  // The length argument is not used: the whole text goes out.
  void TextOut(const _FPOINT& anchor, const std::u16string& text, int length, double pitch);
  void TextOutStr(const _FPOINT& anchor, const std::u16string& text) { TextOut(anchor, text, 0, 0.0); }
  // Every character counts as a full-width cell of twice the font width.
  _FPOINT& GetTextExtent(_FPOINT& out, const std::u16string& text, int n) const;

  // ---- names ---------------------------------------------------------------------------------
  // stem, stem2, stem3, ... for the same title; "<base>_img" without a title.
  int MakeImageName(const std::u16string& base, const char16_t* title, std::u16string& out);
  // The path itself when free, else the first free "<folder><name>_N<ext>"
  // (N 2..9999). Only a hint: a writer creates the file exclusively.
  std::u16string& MakeUniqueFilePath(std::u16string& path) const;
  static int RgbToCmyk(COLORREF color);
  static std::u16string MakeSafeFileTitle(std::u16string_view source, int limit);

protected:
  void FlushRun();
  void StartRun(const _FPOINT& p);
  int ClipSegment(const _FPOINT& p, const _FPOINT& q);
  void AppendRun(const _FPOINT& p);
  // Style, hatch, colour and CMYK (given, or computed when null) of the brush record.
  void TakeLogBrush(const LOGBRUSH& lb, const int* cmyk);

  CFile* m_pFile = nullptr;
  KvtMgr* m_pMgr = nullptr;
  int m_nError = 0;
  int m_nUnitsPerInch = 2540;
  HPEN m_pPen = nullptr;
  HBRUSH m_pBrush = nullptr;
  HFONT m_pFont = nullptr;
  _AUXPEN m_Pen;
  _AUXBRUSH m_Brush;
  _AUXFONT m_Font;
  COLORREF m_crText = 0;
  int m_nTextCmyk = 0;
  int m_nTextAlign = 8;
  int m_nBkMode = 1;
  int m_bScale = 1;
  double m_fScale = 0.0;
  int m_nTextFlag = 0;
  int m_nAttachFlag = 1;
  int m_nMarkValue = -1;
  double m_fOpacity = 1.0;
  int m_bClip = 0;
  _FRECT m_rcClip;
  _FPOINT m_ptCur;
  _ITEMID m_Item;
  _FPOINT2D m_ptLast{kNoRun, kNoRun};
  std::vector<_FPOINT> m_aRun;
  std::set<std::u16string> m_setImageNames;

private:
  // The device's own stock objects.
  HPEN m_stockPen[3] = {};
  HBRUSH m_stockBrush[3] = {};
  HFONT m_stockFont = nullptr;
};
