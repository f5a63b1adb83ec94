// PrintFrame: the frame of a printed map page drawn from its settings
// (PrintFrameInfo): the inner frame line round the map area, the outer
// frame line, the twelve frame texts with their page keywords expanded, and
// the coordinate labels at the four corners of the map area. Also a record
// of its own, stored as the frame settings record, falling back to the older
// fixed records when a file does not hold the current one.
#pragma once

#include <memory>
#include <string>

#include "doc/KvtBlockData.h"
#include "platform/gdi/GdiTypes.h"
#include "print/PageKeywords.h"
#include "print/PrintFrameInfo.h"
#include "util/HxRecords.h"

class PaintCanvas;

class CoordInfo;
class KvtAuxDev;

// What one page hands the frame: the keywords' values (project title,
// scale, layout title), the frame of the project's base layer for the corner
// labels (none: no labels) and the map rectangle's corners in map units,
// bottom-left, top-left, top-right, bottom-right.
struct PrintFramePage {
  PageKeywordSource keywords;
  const CoordInfo* baseFrame = nullptr;
  _FPOINT corners[4];
};

class PrintFrame : public KvtBlockData {
public:
  PrintFrame() = default;

  void SetFrameInfo(const PrintFrameInfo& info) { Info.Copy(info); }
  int GetFrameInfo(PrintFrameInfo& out) const {
    out.Copy(Info);
    return 1;
  }
  void CopyFrom(const PrintFrame& other) { Info.Copy(other.Info); }
  std::unique_ptr<PrintFrame> Clone() const;

  int Read(CFile* file, int length) override { return Info.Read(file, length); }
  void Write(CFile* file) override { Info.Write(file); }
  // The current record, else one of the older records (ReadLegacy).
  int LoadFile(const std::u16string& path) override;
  int ReadLegacy(CFile* file);

  // Millimetres the frame takes across (horizontal) or down: the outer
  // spaces, plus the inner ones when the outer line is drawn.
  double GetMarginSum(bool horizontal) const;

  // Draws the frame round the map rectangle (device pixels, y downwards)
  // at the device's resolution; 1.
  int DrawFrame(HDC dc, const _FRECT& map, int dpi, const PrintFramePage& page);
  // The same on a page's canvas, through its GDI backend (nothing on a
  // canvas without one); 1.
  int DrawFrame(PaintCanvas& canvas, const _FRECT& map, int dpi, const PrintFramePage& page);
  // The same on the export device: the map rectangle in page millimetres
  // with y upwards (y1 its bottom); 1. Built with the export painter
  // (render/export), which links this folder.
  int DrawFrameAux(KvtAuxDev* dev, const _FRECT& map, const PrintFramePage& page);

  PrintFrameInfo Info;
};

// ---- the pieces of the drawing, for the page printer and the tests ----

// The outer rectangle O round the map rectangle I at the resolution.
RECT PrintFrameOuterRect(const RECT& inner, const PrintFrameInfo& info, int dpi);
// The anchor, angle (degrees) and alignment code of text 1..12 round O;
// `mm` is one millimetre in device pixels.
struct PrintFrameAnchor {
  int x, y, angle, align;
};
PrintFrameAnchor PrintFrameTextAnchor(int text, const RECT& outer, double mm);
// The two labels of a corner point (already in the units drawn): A, the x
// value, and B, the y value (longitude and latitude in a degree frame). 0
// when the frame gives no two parts.
int PrintFrameCornerTexts(const CoordInfo& frame, const _FPOINT& corner, const PrintFrameInfo& info,
                          std::u16string& a, std::u16string& b);

// Widths of a text laid out with a fixed advance a per full-width character
// (a / 2 per half-width one), less b (or b / 2) after the last one.
double FixedPitchWidth(std::u16string_view text, double a, double b);
inline double SpacingWidth(std::u16string_view text, double x) { return FixedPitchWidth(text, x, x); }

// One frame text at (x, y): the face at the size of the text size record,
// turned by the angle (degrees), placed by the alignment code, written
// vertically with the "@" face when asked; the caller sets the colour.
void DrawFrameText(HDC dc, int dpi, const std::u16string& text, int x, int y, const LOGFONTW& face,
                   const FontExInfo& size, int angle, int align, bool vertical);
