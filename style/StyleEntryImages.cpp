/*
 * Works out which picture or vector symbol a pen, brush or point pattern holds, and builds the
 * copying, comparing, attaching, releasing and measuring of entries on that answer. The kind
 * functions go by the block's type tests and a few fields of the entry. The measuring functions
 * then run the full size check before they read a header. Setters release the old blocks first and
 * attach the new one only when its check gives a size, so a refused block leaves the entry with no
 * image.
 */
#include "style/StyleEntryImages.h"

#include <cstring>

#include "platform/win/WinTypes.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "util/HxRecords.h"

namespace {

constexpr double kMmPerInch = 25.4;

// Width in the low and height in the high 32 bits.
uint64_t PackSize(int32_t width, int32_t height) {
  // Each half passes through uint32_t first; a negative width widened directly would set all the
  // high bits and spoil the height.
  return static_cast<uint64_t>(static_cast<uint32_t>(width)) | static_cast<uint64_t>(static_cast<uint32_t>(height)) << 32;
}

// Callers must have had a non-zero StyleDibSize for this block, which proves that the 40 header
// bytes are there. They are copied out, so the block needs no particular alignment.
uint64_t DibPixelSize(const StyleBlock& dib, double* out) {
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.Data(), sizeof h);
  if (out) {
    out[0] = h.biWidth;
    out[1] = h.biHeight;
    out[2] = 1.0;
  }
  return PackSize(h.biWidth, h.biHeight);
}

uint64_t SymbolPixelSize(const StyleBlock& symbol, double dpi, double* out) {
  const _VSYMBOL h = VSymbolGetHeader(symbol.Data());
  // The frame's corners may come in either order, so the sign is dropped below. A frame 10 mm wide
  // at 96 dpi gives 10 * 96 / 25.4, about 37.8: out gets that value and the packed result gets 38.
  const double w = (h.Rect.x2 - h.Rect.x1) * dpi / kMmPerInch;
  const double ht = (h.Rect.y2 - h.Rect.y1) * dpi / kMmPerInch;
  const double width = w < 0 ? -w : w;
  const double height = ht < 0 ? -ht : ht;
  if (out) {
    out[0] = width;
    out[1] = height;
    out[2] = 1.0;
  }
  return PackSize(HxRound(width), HxRound(height));
}

void ClearOut(double* out) {
  if (out) out[0] = out[1] = out[2] = 0.0;
}

// The block cut to the symbol's own size (header plus data).
StyleBlock SymbolCopy(const StyleBlock& block) {
  const uint32_t size = StyleSymbolSize(block);
  // A symbol that fails its check gives an empty block. Only a block with bytes after the symbol
  // is rebuilt from its first size bytes.
  if (size == 0) return {};
  if (size == block.Size()) return block;
  return StyleBlock::FromBytes(block.Data(), size);
}

}  // namespace

uint64_t StyleDibSizeFromHeader(const void* header) {
  if (!header) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, header, sizeof h);
  // A height of zero or less is refused, so top-down bitmaps, which carry a negative height, count
  // as unusable here.
  if (h.biSize != sizeof h || h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount == 0 || h.biBitCount > 64 ||
      h.biClrUsed > 256)
    return 0;
  // Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 is 8
  // units, so a row takes 32 bytes.
  const uint64_t row = (static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  return sizeof h + 4ull * h.biClrUsed + row * static_cast<uint64_t>(h.biHeight);
}

uint64_t StyleDibSize(const StyleBlock& block) {
  // This test must come first, because the header function copies 40 bytes without knowing the
  // block's length.
  if (block.Size() < sizeof(BITMAPINFOHEADER)) return 0;
  const uint64_t size = StyleDibSizeFromHeader(block.Data());
  // The result is the size by the header, so bytes after the bitmap are not counted; a block cut
  // short gives 0.
  return size <= block.Size() ? size : 0;
}

uint32_t StyleSymbolSize(const StyleBlock& block) { return VSymbolCheck(block.Data(), block.Size()); }

int PolBrushImageKind(const _POLBRUSH* brush) {
  if (!brush) return kStyleImageNone;
  // A DIB counts whatever ImageSize says, while a symbol also needs a non-zero ImageSize.
  int kind = kStyleImageNone;
  if (brush->Image.IsDib())
    kind = kStyleImageDib;
  else if (brush->Image.IsVSymbol() && brush->ImageSize != 0)
    kind = kStyleImageSymbol;
  // The extended bit is added independently of the kind: a brush with ExBrush 1 and no image gives
  // 0x20, with a DIB 0x21. Mask with kStyleImageKindMask before comparing kinds.
  return kind | (brush->ExBrush > 0 ? kStyleImageExtended : 0);
}

int PntPatImageKind(const _PNTPAT* pattern) {
  if (!pattern) return kStyleImageNone;
  int kind = kStyleImageNone;
  // Unlike a brush, a point pattern needs a non-zero ImageSize for a DIB too.
  if (pattern->Image && pattern->ImageSize != 0) {
    if (pattern->Image.IsDib())
      kind = kStyleImageDib;
    else if (pattern->Image.IsVSymbol())
      kind = kStyleImageSymbol;
  }
  // A small positive ExPat such as 5 is not extended, and a negative one is not either, even with
  // some of these bits set.
  const bool extended = pattern->ExPat > 0 && (pattern->ExPat & 0x70000000) != 0;
  return kind | (extended ? kStyleImageExtended : 0);
}

int ArcPenImageKind(const _ARCPEN* pen) {
  if (!pen) return kStyleImageNone;
  // Only the vector pattern decides a pen's kind; a pen with just a PatternDib answers
  // kStyleImageNone.
  const int kind = pen->VSymbol.IsVSymbol() && pen->VSymbolSize != 0 ? kStyleImageSymbol : kStyleImageNone;
  return kind | (pen->Line2D > 0 ? kStyleImageExtended : 0);
}

void CopyArcPen(_ARCPEN* destination, const _ARCPEN* source) {
  if (!destination || !source || destination == source) return;
  *destination = *source;
  // Block and size are kept in step: when either is missing, both are cleared.
  if (!destination->VSymbol || destination->VSymbolSize == 0) {
    destination->VSymbol.Reset();
    destination->VSymbolSize = 0;
  }
}

void CopyPolBrush(_POLBRUSH* destination, const _POLBRUSH* source) {
  if (!destination || !source || destination == source) return;
  *destination = *source;
  // The assignment above also brought the source's image over. It is dropped here and put back
  // only for a usable kind, which is why the kind below is read from the source.
  destination->Image.Reset();
  switch (PolBrushImageKind(source) & kStyleImageKindMask) {
    case kStyleImageDib:
      destination->Image = source->Image;
      break;
    case kStyleImageSymbol:
      destination->Image = SymbolCopy(source->Image);
      break;
    default:
      break;
  }
}

void ClonePntPat(_PNTPAT* destination, const _PNTPAT* source) {
  if (!destination || !source || destination == source) return;
  *destination = *source;
  destination->Image.Reset();
  switch (PntPatImageKind(source) & kStyleImageKindMask) {
    case kStyleImageDib:
      destination->Image = source->Image;
      break;
    case kStyleImageSymbol: {
      uint64_t length = StyleSymbolSize(source->Image);
      // With a symbol of 500 bytes and an ImageSize of 300, only the first 300 go on to
      // VSymbolWholeParts. A negative ImageSize leaves the symbol's own length in force.
      if (source->ImageSize > 0 && static_cast<uint64_t>(source->ImageSize) < length) length = source->ImageSize;
      if (length == 0) break;
      std::vector<uint8_t> kept = VSymbolWholeParts(source->Image.Data(), length);
      // When no whole part fits in the length, the copy stays without an image.
      if (!kept.empty()) destination->Image = StyleBlock::Adopt(std::move(kept));
      break;
    }
    default:
      break;
  }
}

int ArcPenEquals(const _ARCPEN* a, const _ARCPEN* b) {
  // Two null pens are equal; a null and a real one are not.
  if (!a || !b) return a == b ? 1 : 0;
  if (a->Style != b->Style || a->Pattern != b->Pattern || a->Color != b->Color || a->Width != b->Width ||
      a->DashCount != b->DashCount || a->DashByWidth != b->DashByWidth || a->Line2D != b->Line2D)
    return 0;
  // The cap keeps the loop inside DashStyle when a count is too large. Values past the count are
  // ignored, so two pens with 2 dashes may differ in the third value and still be equal.
  const int dashes = a->DashCount < kMaxDashCount ? a->DashCount : kMaxDashCount;
  for (int i = 0; i < dashes; ++i)
    if (a->DashStyle[i] != b->DashStyle[i]) return 0;
  return a->PatternDib.Is(b->PatternDib) && a->VSymbol.Is(b->VSymbol) && a->VSymbolSize == b->VSymbolSize &&
                 a->Factor == b->Factor && a->VpatFlags == b->VpatFlags && a->FixSize == b->FixSize &&
                 a->WidthCtrl == b->WidthCtrl
             ? 1
             : 0;
}

int ArcPenDrawsAlike(const _ARCPEN* a, const _ARCPEN* b) {
  if (!ArcPenEquals(a, b)) return 0;
  // Only two nulls get this far, since ArcPenEquals has already refused a single one.
  if (!a || !b) return 1;
  return a->Alpha == b->Alpha && a->Alpha2 == b->Alpha2 && a->GdiplusFlag == b->GdiplusFlag &&
                 a->Gamma == b->Gamma && a->AuroraFlag == b->AuroraFlag && a->Color2 == b->Color2 &&
                 a->LineOffsetMode == b->LineOffsetMode && a->AuxValue == b->AuxValue
             ? 1
             : 0;
}

int PolBrushEquals(const _POLBRUSH* a, const _POLBRUSH* b) {
  if (!a || !b) return a == b ? 1 : 0;
  // Caption, ranges, scale control, GdiplusFlag, SizeFix and the aurora fields take no part, so
  // brushes that differ only in those are equal.
  return a->Pattern == b->Pattern && a->Mode == b->Mode && a->Color == b->Color && a->ColorTP == b->ColorTP &&
                 a->Alpha == b->Alpha && a->Alpha2 == b->Alpha2 && a->Gamma == b->Gamma &&
                 a->Reserved == b->Reserved && a->ExBrush == b->ExBrush && a->Image.Is(b->Image) &&
                 a->ImageSize == b->ImageSize && a->Factor == b->Factor
             ? 1
             : 0;
}

void ArcPenFreeImages(_ARCPEN* pen) {
  if (!pen) return;
  pen->PatternDib.Reset();
  pen->VSymbol.Reset();
  pen->VSymbolSize = 0;
  // The attached bit goes with the symbol; the other bits of VpatFlags and the Factor stay as they
  // were.
  pen->VpatFlags &= ~kVpatAttached;
}

void PolBrushFreeImage(_POLBRUSH* brush) {
  if (!brush) return;
  brush->Image.Reset();
  brush->ImageSize = 0;
}

void PntPatFreeImage(_PNTPAT* pattern) {
  if (!pattern) return;
  pattern->Image.Reset();
  pattern->ImageSize = 0;
}

void SetArcPenSymbol(_ARCPEN* pen, const StyleBlock& symbol) {
  if (!pen) return;
  // This drops the pattern bitmap as well as the old symbol, and does so before the new symbol is
  // checked. The argument must therefore not be the pen's own VSymbol.
  ArcPenFreeImages(pen);
  if (pen->Factor <= 0.0f) pen->Factor = 1.0f;
  const uint32_t size = StyleSymbolSize(symbol);
  if (size == 0) return;
  pen->VSymbol = symbol;
  pen->VSymbolSize = static_cast<int32_t>(size);
  pen->VpatFlags |= kVpatAttached;
}

void SetPolBrushSymbol(_POLBRUSH* brush, const StyleBlock& symbol) {
  if (!brush) return;
  PolBrushFreeImage(brush);
  if (brush->Factor <= 0.0f) brush->Factor = 1.0f;
  const uint32_t size = StyleSymbolSize(symbol);
  if (size == 0) return;
  brush->Image = symbol;
  // The size kept is the symbol's own, which can be less than the length of the attached block.
  brush->ImageSize = static_cast<int32_t>(size);
}

void SetPntPatBitmap(_PNTPAT* pattern, const StyleBlock& dib) {
  if (!pattern) return;
  PntPatFreeImage(pattern);
  if (pattern->Factor <= 0.0f) pattern->Factor = 1.0f;
  const uint64_t size = StyleDibSize(dib);
  // ImageSize is a signed 32-bit field, so a larger bitmap is refused before the cast could change
  // its value.
  if (size == 0 || size > INT32_MAX) return;
  pattern->Image = dib;
  pattern->ImageSize = static_cast<int32_t>(size);
}

void SetPntPatSymbol(_PNTPAT* pattern, const StyleBlock& symbol) {
  if (!pattern) return;
  PntPatFreeImage(pattern);
  if (pattern->Factor <= 0.0f) pattern->Factor = 1.0f;
  const uint32_t size = StyleSymbolSize(symbol);
  // A refused symbol leaves the pattern without an image, yet the Factor set above stays.
  if (size == 0) return;
  pattern->Image = symbol;
  pattern->ImageSize = static_cast<int32_t>(size);
}

uint64_t PolBrushBitmapSize(const _POLBRUSH* brush, double dpi, double* out) {
  // A null brush has no kind, so it falls through to the zeros at the end without being read.
  const int kind = PolBrushImageKind(brush) & kStyleImageKindMask;
  if (kind == kStyleImageDib && StyleDibSize(brush->Image) != 0) return DibPixelSize(brush->Image, out);
  if (kind == kStyleImageSymbol && StyleSymbolSize(brush->Image) != 0) return SymbolPixelSize(brush->Image, dpi, out);
  ClearOut(out);
  return 0;
}

uint64_t ArcPenSymbolSize(const _ARCPEN* pen, double dpi, double* out) {
  // The kind is tested first, so a null pen is never dereferenced by the size check.
  if ((ArcPenImageKind(pen) & kStyleImageKindMask) == kStyleImageSymbol && StyleSymbolSize(pen->VSymbol) != 0)
    return SymbolPixelSize(pen->VSymbol, dpi, out);
  ClearOut(out);
  return 0;
}

uint64_t PntPatPixelSize(const _PNTPAT* pattern, double dpi) {
  const int kind = PntPatImageKind(pattern) & kStyleImageKindMask;
  if (kind == kStyleImageDib && StyleDibSize(pattern->Image) != 0) return DibPixelSize(pattern->Image, nullptr);
  if (kind == kStyleImageSymbol && StyleSymbolSize(pattern->Image) != 0)
    return SymbolPixelSize(pattern->Image, dpi, nullptr);
  return 0;
}

int PolBrushImageSize(const _POLBRUSH* brush) {
  // ImageSize is read only for a real kind, which also covers a null brush. A DIB brush can still
  // answer 0, as its kind does not depend on ImageSize.
  return (PolBrushImageKind(brush) & kStyleImageKindMask) != kStyleImageNone ? brush->ImageSize : 0;
}

int PntPatImageSize(const _PNTPAT* pattern) {
  return (PntPatImageKind(pattern) & kStyleImageKindMask) != kStyleImageNone ? pattern->ImageSize : 0;
}

void PntPatNormalizeImage(_PNTPAT* pattern) {
  if (!pattern) return;
  // The order matters: with ExPat 1 and ImageSize 500 the image goes first, so the next step finds
  // no kind and sets the size to 0.
  if (pattern->ExPat > 0) pattern->Image.Reset();
  pattern->ImageSize = PntPatImageSize(pattern);
  // This also drops a block that is neither a DIB nor a symbol, because its size has just become
  // 0.
  if (pattern->ImageSize == 0) pattern->Image.Reset();
}
