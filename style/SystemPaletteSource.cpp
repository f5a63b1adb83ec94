// The source of the system palette: its entry tables, its pictures as pixel
// text and its compass symbol. tools/make_system_palette writes the block
// built here into SystemPaletteData.cpp.
#include <cstring>
#include <vector>

#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/SystemPalette.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"

namespace {

// COLORREF keeps red in the lowest byte: Rgb(255, 128, 0) is 0x000080FF.
constexpr COLORREF Rgb(int r, int g, int b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}
constexpr COLORREF kWhite = Rgb(255, 255, 255);
// None of the letters in PixelColour gives this colour, so no drawn pixel can be mistaken for
// background.
constexpr COLORREF kTransparent = Rgb(198, 195, 198);  // the background of the bitmaps

// One pen entry; key becomes both ends of its range, so each row answers to a single number.
struct PenRow {
  int key;
  const char16_t* caption;
  uint32_t style;
  COLORREF color;
  float width;
};
// The id loops in BuildSystemPalette count 22 pens, 0 to 21, and must change together with this
// table.
const PenRow kPens[] = {
    {100, u"Arcs", kPenSolid, Rgb(0, 0, 0), 0.15f},
    {101, u"Highlighted lines", kPenSolid, Rgb(255, 0, 255), 1.0f},
    {102, u"Error lines", kPenSolid, Rgb(255, 128, 128), 1.0f},
    {103, u"Highlighted background lines", kPenSolid, Rgb(255, 128, 255), 1.0f},
    {111, u"Interpolation points", kPenSolid, Rgb(255, 0, 255), 0.0f},
    {112, u"Arc directions", kPenSolid, Rgb(255, 0, 0), 0.0f},
    {113, u"Background arcs", kPenSolid, Rgb(0, 192, 0), 0.15f},
    {114, u"Background interpolation points", kPenSolid, Rgb(0, 192, 0), 0.15f},
    {115, u"Background arc directions", kPenSolid, Rgb(0, 192, 0), 0.0f},
    {121, u"Junction nodes", kPenSolid, Rgb(255, 0, 0), 0.0f},
    {122, u"End nodes", kPenSolid, Rgb(0, 0, 255), 0.0f},
    {123, u"Background junction nodes", kPenSolid, Rgb(0, 192, 0), 0.0f},
    {124, u"Background end nodes", kPenSolid, Rgb(0, 192, 0), 0.0f},
    {131, u"Points", kPenSolid, Rgb(0, 0, 0), 0.0f},
    {132, u"Background points", kPenSolid, Rgb(0, 192, 0), 0.0f},
    {141, u"Sheet frame", kPenDashDot, Rgb(0, 0, 192), 0.0f},
    {142, u"Background sheet frame", kPenDashDot, Rgb(0, 192, 128), 0.0f},
    {143, u"Grid lines", kPenDot, Rgb(0, 128, 0), 0.0f},
    {144, u"Grid marks", kPenSolid, Rgb(255, 0, 128), 0.0f},
    {145, u"Print frame", kPenNull, Rgb(255, 150, 0), 0.0f},
    {146, u"Print area grid", kPenDot, Rgb(0, 255, 0), 0.0f},
    {151, u"Area search outline", kPenSolid, Rgb(128, 128, 128), 0.0f},
};

// One brush entry. ColorTP is not in the row because every brush gets white.
struct BrushRow {
  int key;
  const char16_t* caption;
  uint8_t pattern;
  uint8_t mode;
  COLORREF color;
  uint8_t alpha;
  float factor;
};
// Five rows, matched by the brush id loop in BuildSystemPalette.
const BrushRow kBrushes[] = {
    {200, u"Paper", kPatternSolid, kBrushModeNone, Rgb(255, 255, 255), 0, 0.0f},
    {201, u"Area search", kPatternDiagCross, kBrushModeTransparent, Rgb(0, 255, 255), 0, 1.0f},
    {202, u"Highlighted polygons", kPatternSolid, kBrushModeNone, Rgb(255, 0, 255), 0, 0.0f},
    {203, u"Highlighted background polygons", kPatternSolid, kBrushModeNone, Rgb(255, 128, 255), 0, 0.0f},
    {204, u"Outside the print area", kPatternSolid, kBrushModeNone, Rgb(192, 192, 192), 128, 1.0f},
};

// Pixel text, top row first: '.' the transparent background, K black,
// W white, R red, Y yellow, B blue, G grey.
const char* const kMarkPin[16] = {
    "................", "....KKKKK.......", "...KRRRRRK......", "..KRRWWRRRK.....", "..KRWWRRRRK.....",
    "..KRRRRRRRK.....", "..KRRRRRRRK.....", "...KRRRRRK......", "....KRRRK.......", ".....KRK........",
    ".....KRK........", "......K.........", "......K.........", "......K.........", "................",
    "................",
};
// Each picture needs rows of equal length, since DibFromText takes the width from the first row
// and reads every row that far.
const char* const kErrorCross[16] = {
    "................", ".RR.......RR....", ".RRR.....RRR....", "..RRR...RRR.....", "...RRR.RRR......",
    "....RRRRR.......", ".....RRR........", "....RRRRR.......", "...RRR.RRR......", "..RRR...RRR.....",
    ".RRR.....RRR....", ".RR.......RR....", "................", "................", "................",
    "................",
};
// The spot given with this picture, 11,22, falls on the foot of the stem: column 11 of row 22,
// counted from the top. The pin's 6,13 meets its lowest K in the same way.
const char* const kReferenceTarget[24] = {
    "........................", ".......KKKKKKKK.........", ".....KKBBBBBBBBKK.......", "....KBBBWWWWWWBBBK......",
    "...KBBWWWWKWWWWBBK......", "..KBBWWWWWKWWWWWBBK.....", "..KBWWWWWWKWWWWWWBK.....", ".KBBWWWWWWKWWWWWWBBK....",
    ".KBWWWWWWWKWWWWWWWBK....", ".KBWWWWWYYYYYWWWWWBK....", ".KBKKKKKYYKYYKKKKKBK....", ".KBWWWWWYYYYYWWWWWBK....",
    ".KBWWWWWWWKWWWWWWWBK....", ".KBBWWWWWWKWWWWWWBBK....", "..KBWWWWWWKWWWWWWBK.....", "..KBBWWWWWKWWWWWBBK.....",
    "...KBBWWWWKWWWWBBK......", "....KBBBWWWWWWBBBK......", ".....KKBBBBBBBBKK.......", ".......KKKKKKKK.........",
    "..........KK............", "..........KK............", "...........K............", "........................",
};

// A character without a case, the '.' included, becomes background, so a mistyped letter shows up
// as a hole and not as an error.
COLORREF PixelColour(char c) {
  switch (c) {
    case 'K':
      return Rgb(0, 0, 0);
    case 'W':
      return Rgb(255, 255, 255);
    case 'R':
      return Rgb(255, 0, 0);
    case 'Y':
      return Rgb(255, 255, 0);
    case 'B':
      return Rgb(0, 0, 255);
    case 'G':
      return Rgb(128, 128, 128);
    default:
      return kTransparent;
  }
}

// A 24-bit packed DIB (rows bottom-up, padded to 4 bytes) from pixel text.
template <size_t N>
StyleBlock DibFromText(const char* const (&rows)[N]) {
  const int height = static_cast<int>(N);
  const int width = static_cast<int>(std::strlen(rows[0]));
  // Rows are rounded up to whole 32-bit words: 16 pixels take 48 bytes with no padding, while 5
  // pixels would need 15 and get 16.
  const int stride = (width * 24 + 31) / 32 * 4;
  // Zero filling gives the padding bytes a fixed value, so the same text yields the same block
  // each time. A 16 by 16 picture takes 40 + 48 * 16 = 808 bytes.
  std::vector<uint8_t> bytes(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * height, 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  // A positive height marks the rows as stored bottom-up, which the row address in the loop below
  // has to match.
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = static_cast<DWORD>(stride * height);
  // At 24 bits there is no colour table, so the pixels follow the header directly.
  std::memcpy(bytes.data(), &h, sizeof h);
  for (int y = 0; y < height; ++y) {
    // The top text row goes to the end of the block: with 16 rows of 48 bytes, row 0 starts at 40
    // + 48 * 15 = 760.
    uint8_t* row = bytes.data() + sizeof h + static_cast<size_t>(stride) * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const COLORREF c = PixelColour(rows[y][x]);
      row[3 * x] = static_cast<uint8_t>(c >> 16);  // blue, green, red
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c);
    }
  }
  return StyleBlock::Adopt(std::move(bytes));
}

// The compass: a north arrow (a black and a white half, outlined) and an "N"
// above its tip, in mm with y upwards.
StyleBlock Compass() {
  _ARCPEN outline;
  outline.Color = Rgb(0, 0, 0);
  outline.Width = 0.3f;
  _VPATPEN pen;
  // Segments of a symbol take compact styles, so the pen and the brushes are set up as full
  // entries first and then converted.
  ArcPenToVPatPen(outline, pen);
  _POLBRUSH black, white;
  black.Color = Rgb(0, 0, 0);
  white.Color = kWhite;
  _VPATBRUSH fillBlack, fillWhite;
  PolBrushToVPatBrush(black, fillBlack);
  PolBrushToVPatBrush(white, fillWhite);
  // Each half repeats its first point to close the ring. Both share the edge from (15, 32) to (15,
  // 10), so they meet without a gap.
  const _FPOINT left[] = {{15, 32, 0}, {8, 4, 0}, {15, 10, 0}, {15, 32, 0}};
  const _FPOINT right[] = {{15, 32, 0}, {22, 4, 0}, {15, 10, 0}, {15, 32, 0}};
  const _FPOINT arrow[] = {{15, 32, 0}, {8, 4, 0}, {15, 10, 0}, {22, 4, 0}, {15, 32, 0}};
  // One stroke draws the N: up the left side, down the diagonal and up the right side.
  const _FPOINT letter[] = {{12, 34, 0}, {12, 40, 0}, {18, 34, 0}, {18, 40, 0}};
  // The rectangle must enclose all points; the top of the N at y = 40 lies right on its edge.
  VSymbolBuilder builder(_FRECT(0, 0, 30, 40), 0.0f);
  // The two fills are added before the outline, which runs along their edges.
  builder.AddPolygon(fillBlack, left, 4);
  builder.AddPolygon(fillWhite, right, 4);
  builder.AddLine(pen, arrow, 5);
  builder.AddLine(pen, letter, 4);
  return StyleBlock::Adopt(builder.Take());
}

_PNTPAT Pattern(int key, const char16_t* caption, double spotX, double spotY) {
  _PNTPAT p;
  SetStyleCaption(p.Caption, caption);
  p.Range0 = p.Range1 = key;
  p.Factor = 1.0f;
  p.Spot[0] = spotX;
  p.Spot[1] = spotY;
  return p;
}

_PNTPAT BitmapPattern(int key, const char16_t* caption, double spotX, double spotY, const StyleBlock& dib) {
  _PNTPAT p = Pattern(key, caption, spotX, spotY);
  p.tpMode = 1;
  // Must be the colour DibFromText gives to '.', as the background is recognised by it.
  p.ColorTP = kTransparent;
  SetPntPatBitmap(&p, dib);
  return p;
}

}  // namespace

// The table comes from new, and the caller has to delete it.
RenderParams* BuildSystemPalette() {
  auto* rp = new RenderParams;
  rp->SetTitle(u"描画パラメータ-1");
  for (const PenRow& row : kPens) {
    // A fresh record for each row keeps the defaults in the fields that the table does not set.
    _ARCPEN pen;
    SetStyleCaption(pen.Caption, row.caption);
    pen.Range0 = pen.Range1 = row.key;
    pen.Style = row.style;
    pen.Color = row.color;
    pen.Width = row.width;
    rp->AddArcPens(&pen, 1, 0);
  }
  for (const BrushRow& row : kBrushes) {
    _POLBRUSH brush;
    SetStyleCaption(brush.Caption, row.caption);
    brush.Range0 = brush.Range1 = row.key;
    brush.Pattern = row.pattern;
    brush.Mode = row.mode;
    brush.Color = row.color;
    brush.ColorTP = kWhite;
    brush.Alpha = row.alpha;
    brush.Factor = row.factor;
    rp->AddPolBrushes(&brush, 1, 0);
  }
  const _PNTPAT pats[] = {
      BitmapPattern(301, u"Mark", 6, 13, DibFromText(kMarkPin)),
      BitmapPattern(302, u"Error", 5, 12, DibFromText(kErrorCross)),
      BitmapPattern(311, u"Reference point", 11, 22, DibFromText(kReferenceTarget)),
      [] {
        // The spot is the arrow's tip, (15, 32) in the symbol's own coordinates.
        _PNTPAT p = Pattern(321, u"Compass", 15, 32);
        SetPntPatSymbol(&p, Compass());
        return p;
      }(),
      Pattern(331, u"Attribute frame", -0.66, 18.99),
  };
  // The count must match the length of pats.
  rp->AddPntPats(pats, 5, 0);

  std::vector<int32_t> ids;
  // Ids combine the kind with a number from 0 within that kind, in palette order.
  for (int i = 0; i <= 18; ++i) ids.push_back(kPaletteIdPen | i);
  // The last three pens are listed backwards: by table position these are keys 151, 146 and 145.
  for (int i : {21, 20, 19}) ids.push_back(kPaletteIdPen | i);
  for (int i = 0; i < 5; ++i) ids.push_back(kPaletteIdBrush | i);
  for (int i = 0; i < 5; ++i) ids.push_back(kPaletteIdPntPat | i);
  rp->SetPaletteIds(ids);
  rp->SetColumnWidths({72, 144, 144});
  PaletteWindow w = PaletteWindowDefaults();
  w.Retsu = 0;
  rp->SetPaletteWindow(w);
  return rp;
}
