// The one place the text painter reaches the frame drawer of label boxes.
// The frame drawer of the style-drawing layer is not in this tree yet: until
// it is, the calls below draw nothing and give no region, so boxed labels
// are placed, moved and given their leaders but drawn without a frame. When
// it lands, these bodies forward to it (SetStyle with the box as its 104-byte
// style record).
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "render/paint/TextPainterBox.h"

class HxGdiGraphics;
class RenderParams;

class TextPainterFrame {
 public:
  void SetStyle(const _TEXTBOXSTYLE* box, RenderParams* params) {
    if (box && box->nSize == sizeof(_TEXTBOXSTYLE)) m_box = box, m_params = params;
  }
  void SetGraphics(HxGdiGraphics* graphics) { m_graphics = graphics; }
  void SetScale(double scale) { m_scale = scale; }
  // 1: the next Draw builds the frame's outline region instead of drawing.
  void SetMode(int mode) { m_mode = mode; }
  // corners: top-left, top-right, bottom-right, bottom-left.
  void Draw(HDC /*dc*/, const POINT /*corners*/[4], int /*dpi*/) {}
  // The region of the last outline-mode Draw, owned by the caller; none here.
  HRGN TakeRegion() { return nullptr; }

 private:
  const _TEXTBOXSTYLE* m_box = nullptr;
  RenderParams* m_params = nullptr;
  HxGdiGraphics* m_graphics = nullptr;
  double m_scale = 1;
  int m_mode = 0;
};
