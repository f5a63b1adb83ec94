// Values, records and enumerations of the GDI+ graphics layer: the names and
// numbers the engine's drawing code is written against.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"

namespace Gdiplus {

using ARGB = uint32_t;
using REAL = float;
using INT = int;
using PixelFormat = int;

// Success is the zero value, so every failure tests as true; the numbers are spelled out because
// they are GDI+'s own status codes, and renumbering one would change what a stored or passed code
// means.
enum Status {
  Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4, InsufficientBuffer = 5,
  NotImplemented = 6, Win32Error = 7, WrongState = 8, Aborted = 9, FileNotFound = 10, ValueOverflow = 11,
  AccessDenied = 12, UnknownImageFormat = 13, FontFamilyNotFound = 14, FontStyleNotFound = 15,
  NotTrueTypeFont = 16, UnsupportedGdiplusVersion = 17, GdiplusNotInitialized = 18, PropertyNotFound = 19,
  PropertyNotSupported = 20
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5,
            UnitMillimeter = 6 };
// The invalid mode is -1, so a value of this type must be checked before it serves as an array
// index.
enum SmoothingMode { SmoothingModeInvalid = -1, SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1,
                     SmoothingModeHighQuality = 2, SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum TextRenderingHint { TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
                         TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3,
                         TextRenderingHintAntiAlias = 4, TextRenderingHintClearTypeGridFit = 5 };
enum CompositingQuality { CompositingQualityDefault = 0, CompositingQualityHighSpeed = 1,
                          CompositingQualityHighQuality = 2, CompositingQualityGammaCorrected = 3,
                          CompositingQualityAssumeLinear = 4 };
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeLowQuality = 1,
                         InterpolationModeHighQuality = 2, InterpolationModeBilinear = 3,
                         InterpolationModeBicubic = 4, InterpolationModeNearestNeighbor = 5,
                         InterpolationModeHighQualityBilinear = 6, InterpolationModeHighQualityBicubic = 7 };
enum PixelOffsetMode { PixelOffsetModeDefault = 0, PixelOffsetModeHighSpeed = 1, PixelOffsetModeHighQuality = 2,
                       PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
// The last two are mirror images: Exclude keeps the existing region minus the new one, Complement
// the new region minus the existing one.
enum CombineMode { CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3,
                   CombineModeExclude = 4, CombineModeComplement = 5 };
// Matrix products do not commute: Prepend makes the new transform act on points before the
// existing one, Append after it.
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3,
                 DashStyleDashDotDot = 4, DashStyleCustom = 5 };
// The value 1 is skipped so that the numbers agree with LineCap, where 1 is the square cap; dashes
// have no such cap.
enum DashCap { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
// Anchor caps carry the bit 0x10, which tells them from the plain ones. The low digit alone is
// ambiguous: 3 is Triangle, 0x13 is DiamondAnchor.
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3,
               LineCapNoAnchor = 0x10, LineCapSquareAnchor = 0x11, LineCapRoundAnchor = 0x12,
               LineCapDiamondAnchor = 0x13, LineCapArrowAnchor = 0x14 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3,
                WrapModeClamp = 4 };
enum BrushType { BrushTypeSolidColor = 0, BrushTypeHatchFill = 1, BrushTypeTextureFill = 2,
                 BrushTypePathGradient = 3, BrushTypeLinearGradient = 4 };
enum LinearGradientMode { LinearGradientModeHorizontal = 0, LinearGradientModeVertical = 1,
                          LinearGradientModeForwardDiagonal = 2, LinearGradientModeBackwardDiagonal = 3 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1, ColorAdjustTypeBrush = 2,
                       ColorAdjustTypePen = 3, ColorAdjustTypeText = 4 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };
// Thirteen names share eight values: the low two bits count quarter turns and 4 adds the X flip.
// Rotate180FlipY is 4, because a half turn mirrors both axes and the Y flip undoes one, leaving
// the X flip. A switch can list just one name per value, as duplicate case labels do not compile.
enum RotateFlipType { RotateNoneFlipNone = 0, Rotate90FlipNone = 1, Rotate180FlipNone = 2, Rotate270FlipNone = 3,
                      RotateNoneFlipX = 4, Rotate90FlipX = 5, Rotate180FlipX = 6, Rotate270FlipX = 7,
                      RotateNoneFlipY = Rotate180FlipX, Rotate90FlipY = Rotate270FlipX,
                      Rotate180FlipY = RotateNoneFlipX, Rotate270FlipY = Rotate90FlipX,
                      RotateNoneFlipXY = Rotate180FlipNone };
// These are bits to be combined: BoldItalic is 1 | 2, and bold with underline is 1 | 4 = 5. Or-ing
// two of them yields an int, which needs a cast to become a FontStyle again.
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3,
                 FontStyleUnderline = 4, FontStyleStrikeout = 8 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags { StringFormatFlagsDirectionVertical = 0x2, StringFormatFlagsNoWrap = 0x1000,
                         StringFormatFlagsNoClip = 0x4000 };

// Values follow from position, starting at 0, so inserting or reordering a pattern renumbers all
// those after it.
enum HatchStyle {
  HatchStyleHorizontal, HatchStyleVertical, HatchStyleForwardDiagonal, HatchStyleBackwardDiagonal,
  HatchStyleCross, HatchStyleDiagonalCross, HatchStyle05Percent, HatchStyle10Percent, HatchStyle20Percent,
  HatchStyle25Percent, HatchStyle30Percent, HatchStyle40Percent, HatchStyle50Percent, HatchStyle60Percent,
  HatchStyle70Percent, HatchStyle75Percent, HatchStyle80Percent, HatchStyle90Percent,
  HatchStyleLightDownwardDiagonal, HatchStyleLightUpwardDiagonal, HatchStyleDarkDownwardDiagonal,
  HatchStyleDarkUpwardDiagonal, HatchStyleWideDownwardDiagonal, HatchStyleWideUpwardDiagonal,
  HatchStyleLightVertical, HatchStyleLightHorizontal, HatchStyleNarrowVertical, HatchStyleNarrowHorizontal,
  HatchStyleDarkVertical, HatchStyleDarkHorizontal, HatchStyleDashedDownwardDiagonal,
  HatchStyleDashedUpwardDiagonal, HatchStyleDashedHorizontal, HatchStyleDashedVertical,
  HatchStyleSmallConfetti, HatchStyleLargeConfetti, HatchStyleZigZag, HatchStyleWave,
  HatchStyleDiagonalBrick, HatchStyleHorizontalBrick, HatchStyleWeave, HatchStylePlaid, HatchStyleDivot,
  HatchStyleDottedGrid, HatchStyleDottedDiamond, HatchStyleShingle, HatchStyleTrellis, HatchStyleSphere,
  HatchStyleSmallGrid, HatchStyleSmallCheckerBoard, HatchStyleLargeCheckerBoard, HatchStyleOutlinedDiamond,
  HatchStyleSolidDiamond,
  // Counts the patterns, 0 to 52, and is therefore 53; it has to stay directly behind the last
  // real pattern.
  HatchStyleTotal,
  // Aliases come after the total so that they do not disturb the count; LargeGrid is 4, the same
  // as Cross.
  HatchStyleLargeGrid = HatchStyleCross, HatchStyleMin = HatchStyleHorizontal,
  HatchStyleMax = HatchStyleSolidDiamond
};

// Bits 8 to 15 hold the bits per pixel, so (format >> 8) & 0xFF gives 1 here and 0x18 = 24 for the
// 24bpp format.
constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Colour channels are stored already multiplied by alpha: white at alpha 0x80 is 0x80808080 here
// but 0x80FFFFFF in plain ARGB.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};
// Holds a size, not a far corner: Rect(10, 20, 30, 40) reaches to x = 40 and y = 60.
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
};

// An ARGB colour word, alpha in the top byte.
class Color {
 public:
  Color() = default;
  // Explicit, so that a bare integer, such as a COLORREF with its other byte order, does not
  // silently turn into a colour.
  explicit Color(ARGB argb) : m_argb(argb) {}
  Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
  // Alpha comes first, unlike a trailing-alpha convention: Color(128, 255, 0, 0) is
  // half-transparent red, 0x80FF0000.
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each byte is widened to the unsigned 32-bit type before the shift; a BYTE alone would
    // promote to signed int, and 255 << 24 does not fit in one.
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
  }
  BYTE GetA() const { return BYTE(m_argb >> 24); }
  // The cast drops the bits above the channel: 0x80FF4020 >> 16 is 0x80FF, and its low byte 0xFF
  // is red.
  BYTE GetR() const { return BYTE(m_argb >> 16); }
  BYTE GetG() const { return BYTE(m_argb >> 8); }
  BYTE GetB() const { return BYTE(m_argb); }
  ARGB GetValue() const { return m_argb; }
  void SetValue(ARGB argb) { m_argb = argb; }
  // COLORREF keeps red in the low byte and has no alpha: 0xFF112233 becomes 0x00332211.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  // The result is opaque whatever alpha was held before, so a round trip through COLORREF loses
  // transparency.
  void SetFromCOLORREF(COLORREF c) { m_argb = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }

 private:
  // Opaque black by default, not transparent: a zero word would have alpha 0.
  ARGB m_argb = 0xFF000000u;
};

// A 5 x 5 colour matrix applied to (r, g, b, a, 1) rows of 0..1 values.
struct ColorMatrix {
  // Indexed [row][column], the row being the input channel and the column the output. The fifth
  // input is the constant 1, so m[4][0] = 0.2 adds 0.2 to red. There is no default value: the
  // caller fills all 25 entries, and an empty initializer gives zeros, not the identity, which
  // needs ones on the diagonal.
  REAL m[5][5];
};
// One entry of a colour replacement table; left at its defaults it maps opaque black to itself.
struct ColorMap {
  Color oldColor;
  Color newColor;
};

}  // namespace Gdiplus
