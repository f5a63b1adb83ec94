// The one place the text painter reaches the frame drawer of label boxes:
// the label box record's frame part is the frame drawer's style record (both
// 104 bytes, the frame fields at the same places).
#pragma once

#include <cstring>

#include "draw/StyleTextFrame.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/TextPainterBox.h"

class RenderParams;

static_assert(sizeof(_TEXTBOXSTYLE) == sizeof(TextFrameStyle) &&
                  offsetof(_TEXTBOXSTYLE, fFrameGap) == offsetof(TextFrameStyle, Gap) &&
                  offsetof(_TEXTBOXSTYLE, bFrameSquare) == offsetof(TextFrameStyle, Square) &&
                  offsetof(_TEXTBOXSTYLE, nFrameAlpha) == offsetof(TextFrameStyle, FillAlpha),
              "the label box's frame part is the frame style record");

class TextPainterFrame {
 public:
  void SetStyle(const _TEXTBOXSTYLE* box, RenderParams* params) {
    if (!box || box->nSize != sizeof(_TEXTBOXSTYLE)) return;
    TextFrameStyle style;
    std::memcpy(&style, box, sizeof style);
    m_frame.SetStyle(&style, params);
  }
  void SetScale(double scale) { m_frame.SetScale(scale); }
  // 1: the next Draw builds the frame's outline region instead of drawing.
  void SetMode(int mode) { m_frame.SetMode(mode); }
  // corners: top-left, top-right, bottom-right, bottom-left.
  void Draw(PaintCanvas& canvas, const POINT corners[4], int dpi) { m_frame.Draw(canvas, corners, dpi); }
  // The region of the last outline-mode Draw, owned by the caller (or null).
  CanvasArea TakeArea() { return m_frame.TakeArea(); }

 private:
  TextFrame m_frame;
};
