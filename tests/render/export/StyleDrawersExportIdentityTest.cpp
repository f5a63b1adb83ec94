// The style drawers the export reaches held to the call
// (render/identity/style-drawers-export.txt): vector symbols (turned,
// recoloured, knocked out) and the built-in text frames drawn through the
// export canvas, every call the device gets written out with its points.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draw/StyleDrawFixtures.h"
#include "draw/StyleSymbolDraw.h"
#include "draw/StyleTextFrame.h"
#include "render/export/SvgCanvas.h"
#include "render/export/RecordingDev.h"
#include "util/PictureDigest.h"

namespace {

// "n calls" and the 64-bit FNV-1a of the calls written out one a line.
std::string CallsDigest(const RecordingDev& dev) {
  std::string text;
  char buf[96];
  for (const RecordedCall& c : dev.calls) {
    text += c.op;
    for (const _FPOINT& p : c.pts) {
      std::snprintf(buf, sizeof buf, " %.6f,%.6f", p.x, p.y);
      text += buf;
    }
    for (BYTE t : c.types) text += ' ' + std::to_string(t);
    std::snprintf(buf, sizeof buf, " r%.6f pen%d brush%d\n", c.radius, c.penStyle, c.brushStyle);
    text += buf;
  }
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char ch : text) hash = (hash ^ ch) * 1099511628211ull;
  std::snprintf(buf, sizeof buf, "%zu-calls %016llx", dev.calls.size(), static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace

TEST(StyleDrawersExportIdentity, SymbolsAndTextFramesGoOutAsBefore) {
  PictureDigestTable table("style-drawers-export");
  const _PNTPAT house = TestHouseSymbol(), turned = TestHouseSymbol(25);
  {
    RecordingDev dev;
    SvgCanvas canvas(dev);
    DrawPntPatSymbol(canvas, &house, 3000, 3000, 1.5, canvas.GridDpi(), 0, 1.0, kNoRecolor, 0);
    DrawPntPatSymbol(canvas, &turned, 6600, 3400, 1.2, canvas.GridDpi(), 0, 1.0, RGB(0, 0, 255), 0);
    DrawPntPatSymbol(canvas, &house, 4800, 6600, 1.0, canvas.GridDpi(), 1, 1.0, kNoRecolor, 0);
    table.CheckDigest("symbol-vector", CallsDigest(dev));
  }
  const POINT corners[4] = {{2200, 3600}, {7200, 2800}, {7500, 4800}, {2500, 5600}};
  for (int kind = 1; kind <= 10; ++kind) {
    const TextFrameStyle s = TestFrameStyle(kind, 0.4f, 1.2f, RGB(255, 230, 180), 160);
    RecordingDev dev;
    SvgCanvas canvas(dev);
    TextFrame frame;
    frame.SetStyle(&s, nullptr);
    frame.Draw(canvas, corners, canvas.GridDpi());
    table.CheckDigest("text-frame-" + std::to_string(kind), CallsDigest(dev));
  }
  table.ExpectAllSeen();
}
