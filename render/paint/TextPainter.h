// The annotation-text drawer of a map painter: labels at an anchor with
// rotation, alignment, pitch, vertical faces, label boxes with frames,
// margins, leader lines and arrows, shadows and edges, smoothed output
// through the drawing object, and labels collected during a paint and drawn
// at the end with their overlaps moved apart. One per painter, used by the
// painter's thread alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/LabelCache.h"
#include "render/paint/TextPainterBox.h"

class KvtAuxDev;
class RenderParams;
class TextPainterFrame;

// One collected label: the arguments of DrawText, its measured bounds and the
// vertical shift the alignment gave it.
struct _TEXTLABEL {
  int nBkMode = TRANSPARENT;
  int nLabelAlign = 0;
  int bCharLayout = 0;
  int bFixedPitch = 0;
  COLORREF crText = 0;
  int nEffect = 0;
  int nAlpha = 0;
  LOGFONTW lf{};
  double dAngle = 0;
  double dMapAngle = 0;
  double dPitch = 0;
  double dSpacing = 0;
  double dBoxScale = 1;
  double dFrameScale = 1;
  POINT ptAnchor{};
  RECT rcBound{};
  int nTextPos = 0;
  const _TEXTBOXSTYLE* pBox = nullptr;
  RenderParams* pRenderParams = nullptr;
  BYTE bFixed = 0;
  BYTE bClip = 0;
  BYTE bGdiOnly = 0;
  BYTE bHtml = 0;
  double dLineSpacing = 0;
  int nShift = 0;
};

// The label arguments shared by DrawText and PlaceText.
struct TextLabelArgs {
  double dPitch = 0;
  double dSpacing = 0;
  int bCharLayout = 0;
  int bFixedPitch = 0;
  double dAngle = 0;  // degrees, counter-clockwise
  int nLabelAlign = 0;
  int nEffect = 0;
  int bGdiOnly = 0;
  int bHtml = 0;
  double dLineSpacing = 0;  // 0 means 1.1
  int nAlpha = 0;
};

// The box arguments of DrawText.
struct TextBoxArgs {
  const _TEXTBOXSTYLE* pBox = nullptr;
  RenderParams* pRenderParams = nullptr;
  double dBoxScale = 1;
  double dMapAngle = 0;
  double dFrameScale = 1;
  int bFixed = 0;
};

// Each of red, green and blue plus 127, modulo 256.
COLORREF ContrastColor(COLORREF color);
uint32_t MakeArgb(int alpha, int r, int g, int b);
// (x cos - y sin, x sin + y cos).
void RotateOffset(double& x, double& y, double sine, double cosine);
// b1 or b2 within [a1, a2], or [a1, a2] within [b1, b2] (ends included).
bool RangesOverlap(int a1, int a2, int b1, int b2);
// Nearest integer, halves away from zero.
int TextRound(double v);

// Fixed-pitch width of a string: the pitch per full-width character (or
// surrogate pair), half of it per half-width one, less the last one's spacing.
double TextFixedPitchWidth(const char16_t* p, size_t n, double pitch, double spacing);
// Extra width of proportional spacing, without the last unit's share.
double TextSpacingWidth(const char16_t* p, size_t n, double pitch);

// Set by every text painter from the setting of the same name: arrow entries
// at leader ends keep their own colour when non-zero.
extern std::atomic<int> ArcArrowOrgColor;

class TextPainter {
 public:
  TextPainter();
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  void Reset();
  void SetClipRect(const RECT& rc) {
    rcClip = rc;
    bClipValid = 1;
  }
  void ClearClip() { bClipValid = 0; }
  void SetDpi(int dpi) { nDpi = dpi; }
  // The folders inline pictures of HTML labels may come from (none: pictures draw nothing).
  void SetHtmlPictureFolders(std::vector<std::u16string> folders) { htmlPictureFolders = std::move(folders); }
  int GetDpi() const { return nDpi; }
  // Labels drawn at once kept apart for the picture that starts (on: a
  // fresh label cache; off: none, labels drawn where they fall).
  void KeepLabelsApart(bool on) {
    if (!on) labelCache.reset();
    else if (labelCache) labelCache->Clear();
    else labelCache = std::make_unique<LabelCache>();
  }
  // The label cache of the picture, null when labels are not kept apart.
  LabelCache* GetLabelCache() const { return labelCache.get(); }

  // One label at the anchor, drawn now (bNow 1) or measured and collected,
  // in the canvas's text state (font, colour, background mode), smoothed on
  // an anti-aliased canvas.
  void DrawText(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf,
                const TextLabelArgs& a, const TextBoxArgs& box, int bNow);
  // Lays out one text of one or more lines at the anchor: draws it (bDraw 1)
  // or gives the quadrilateral it covers (bottom-left, top-left, top-right,
  // bottom-right).
  void PlaceText(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf, const TextLabelArgs& a,
                 int bDraw, POINT quad[4]);
  // An HTML label: measured with the drawer and drawn turned by the angle
  // with its alignment point on the anchor (bDraw 1), or its turned
  // quadrilateral given (bDraw 0).
  void PlaceHtmlText(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf, double dAngle,
                     int nLabelAlign, int bDraw, POINT quad[4]);
  // An HTML text in the canvas's text colour at pt (alignment bits as
  // for labels, angle in degrees): measured only (bDraw 0, corners into quad
  // when given) or drawn. flags is an effect word as for labels: bit 31 the
  // edge (frame) about the glyphs, bits 24 to 26 the shadow depth digit, bit
  // 28 the contrast colour of the text for the edge; both drawn only when
  // the text is drawn.
  void DrawHtmlText(PaintCanvas& canvas, POINT pt, const std::u16string& text, const LOGFONTW& lf, double dAngle,
                    int nAlign, int bDraw, POINT* quad, int flags);
  // The style sheet of an HTML label: the label's font and text colour, then the HtmlCss setting.
  static std::u16string HtmlStyleSheet(const LOGFONTW& lf, int dpi, COLORREF text, const std::u16string& css);
  // The collected labels with their overlaps moved apart: leaders first, then
  // frames and texts.
  void DrawAlignedTexts(PaintCanvas& canvas, int bPoll);
  void SortLabels();
  int MoveApart(size_t j);

  int AddText(const std::u16string& text);
  std::u16string GetText(int pos) const;
  void AddLabel(const _TEXTLABEL& label) { aLabels.push_back(label); }
  const std::vector<_TEXTLABEL>& Labels() const { return aLabels; }
  std::vector<_TEXTLABEL>& Labels() { return aLabels; }

  // The effects of a piece: its edge and shadow widths and the edge colour
  // with the painter's shadow colours and opacity.
  PaintCanvas::TextEffects Effects(int edge, int shadow, COLORREF crEffect) const;
  // Shadow layer n of depth d (n = d the farthest, the light colour).
  COLORREF ShadowRamp(int n, int d) const;
  int EdgeWidth(int height) const;
  int ShadowDepth(int height, int effect) const;

  int nPass = 0;
  double dShadowFactor = 0.02;
  double dEdgeFactor = 1;
  // The shadow colours and opacity of the settings (a piece sets its own widths and edge colour).
  PaintCanvas::TextEffects shadowLook;
  int bHeightCalc = 1;
  int bClipLine = 1;
  std::u16string strHtmlCss;
  std::vector<std::u16string> htmlPictureFolders;
  std::vector<_TEXTLABEL> aLabels;
  int nDpi = 76;
  std::unique_ptr<TextPainterFrame> frame;
  std::unique_ptr<LabelCache> labelCache;
  RECT rcClip{};
  int bClipValid = 0;
  POINT aLeader[10]{};
  std::u16string pStrings;  // texts of the collected labels, each ended by a zero unit
  int bTateHan = 0;
  int bTateItalic = 0;

 private:
  void OutputPiece(PaintCanvas& canvas, double x, double y, const char16_t* text, int len, const LOGFONTW& lf,
                   const TextLabelArgs& a, bool halfWidth, double& advance, int height, int edge, int shadow,
                   COLORREF crEffect, const SIZE* measured = nullptr);
  void DrawLeader(PaintCanvas& canvas, POINT ptAnchor, const LOGFONTW& lf, const TextLabelArgs& a, const TextBoxArgs& box,
                  POINT quad[4]);
  // The arrow entry of the render parameters a leader's arrow code names, at
  // its end e (pulled a further X towards its neighbour nb).
  void DrawLeaderArrowEntry(PaintCanvas& canvas, const _TEXTBOXSTYLE& b, RenderParams* rp, POINT e, POINT nb,
                            double X, double k);
  POINT BoxOffset(const _TEXTBOXSTYLE& b, int j, POINT ptAnchor, double s, double c, double k) const;
  bool OutsideClip(const POINT quad[4]) const;
  // False when the label cache leaves out a label drawn now in a single pass.
  bool Placed(const POINT quad[4], int bNow);
  void Record(PaintCanvas& canvas, POINT ptAnchor, const std::u16string& text, const LOGFONTW& lf, const TextLabelArgs& a,
              const TextBoxArgs& box, const POINT quad[4]);
};
