// Collected labels moved apart vertically and drawn in two passes: every
// leader first, then every frame and text, so that no leader crosses a text.
#include <algorithm>
#include <cstring>

#include <memory>

#include "draw/PaintCanvas.h"
#include "render/paint/TextPainter.h"
#include "util/HxConf.h"

namespace {
constexpr size_t kLookBack = 100;
constexpr int kMaxOverlaps = 10;
}  // namespace

void TextPainter::SortLabels() {
  std::stable_sort(aLabels.begin(), aLabels.end(),
                   [](const _TEXTLABEL& a, const _TEXTLABEL& b) { return a.rcBound.top > b.rcBound.top; });
}

int TextPainter::MoveApart(size_t j) {
  if (j >= aLabels.size()) return 0;
  _TEXTLABEL& l = aLabels[j];
  int found = 0;
  LONG top = 0, bottom = 0;
  for (size_t k = 1; k <= j && k <= kLookBack && found < kMaxOverlaps; ++k) {
    const RECT& r = aLabels[j - k].rcBound;
    if (!RangesOverlap(l.rcBound.top, l.rcBound.bottom, r.top, r.bottom) ||
        !RangesOverlap(l.rcBound.left, l.rcBound.right, r.left, r.right))
      continue;
    top = found ? std::min(top, r.top) : r.top;
    bottom = found ? std::max(bottom, r.bottom) : r.bottom;
    ++found;
  }
  if (!found) return 0;
  const LONG t = l.rcBound.top, h = l.rcBound.bottom - l.rcBound.top, g = h / 3;
  const LONG newTop = t > top ? bottom + g : top - g - h;
  const LONG d = newTop - t;
  l.rcBound.top = newTop;
  l.rcBound.bottom = newTop + h;
  l.ptAnchor.y += d;
  l.nShift += d;
  return 1;
}

void TextPainter::DrawAlignedTexts(PaintCanvas& canvas, int /*bPoll: no keyboard to poll on a server*/) {
  if (aLabels.empty()) return;
  const int level = HxConfGetInt(u"SystemEnvMgr", u"AlignLevel", 0);
  const int clipValid = bClipValid;
  const size_t count = aLabels.size();
  int passes = std::clamp(static_cast<int>(2000 / (count + 1)), 1, 20);
  if (level >= 0) passes = std::max(level, 1);
  for (int p = 0; p < passes; ++p) {
    SortLabels();
    int moved = 0;
    for (size_t j = 1; j < count; ++j)
      if (!aLabels[j].bFixed) moved += MoveApart(j);
    if (!moved) break;
  }
  // One font is made for a run of labels in the same description.
  std::unique_ptr<PaintTextFont> font;
  LOGFONTW current{};
  for (int k = 1; k <= 2; ++k) {
    nPass = k;
    for (const _TEXTLABEL& l : aLabels) {
      if (!font || std::memcmp(&current, &l.lf, sizeof(LOGFONTW)) != 0) {
        LOGFONTW lf = l.lf;
        lf.lfCharSet = DEFAULT_CHARSET;
        font.reset();  // the font before the labels' is selected again first
        font = std::make_unique<PaintTextFont>(canvas, lf);
        current = l.lf;
      }
      canvas.SetBackgroundMode(l.nBkMode);
      canvas.SetTextColour(l.crText);
      bClipValid = l.bClip;
      POINT anchor = l.ptAnchor;
      _TEXTBOXSTYLE moved;
      TextBoxArgs box{l.pBox, l.pRenderParams, l.dBoxScale, l.dMapAngle, l.dFrameScale, 0};
      if (l.pBox && TextBoxHasLeader(*l.pBox) && l.nShift) {
        // The leader still ends at the element: the anchor goes back and the
        // text's offset takes the shift.
        moved = *l.pBox;
        anchor.y -= l.nShift;
        double mm = 25.4 * l.nShift / nDpi;
        if (!moved.bFixedSize && l.dBoxScale != 0) mm /= l.dBoxScale;
        moved.fLeaderY[0] -= static_cast<float>(mm);
        box.pBox = &moved;
      }
      const TextLabelArgs a{l.dPitch,  l.dSpacing, l.bCharLayout, l.bFixedPitch,  l.dAngle, l.nLabelAlign,
                            l.nEffect, l.bGdiOnly, l.bHtml,       l.dLineSpacing, l.nAlpha};
      DrawText(canvas, anchor, GetText(l.nTextPos), l.lf, a, box, 1);
    }
  }
  font.reset();
  nPass = 0;
  bClipValid = clipValid;
}
