// What a style entry's picture or vector symbol is, and the copies,
// comparisons and releases of entries that know which blocks they own.
// A copy never walks a symbol that VSymbolCheck has not passed.
#pragma once

#include <cstdint>

#include "doc/StyleBlock.h"

struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;

// Image kinds: bits 0-1 the kind (1 a packed DIB, 2 a vector symbol, 0 no
// usable image), plus kStyleImageExtended.
enum : int {
  kStyleImageNone = 0,
  kStyleImageDib = 1,
  kStyleImageSymbol = 2,
  kStyleImageKindMask = 0x3,
  kStyleImageExtended = 0x20,  // ExBrush > 0, ExPat with any of 0x70000000, Line2D > 0
};

int PolBrushImageKind(const _POLBRUSH* brush);
int PntPatImageKind(const _PNTPAT* pattern);
int ArcPenImageKind(const _ARCPEN* pen);

// Bytes of a packed DIB as its header tells them (40 + 4 biClrUsed + rows),
// or 0 when the block has no 40-byte header, more than 256 colours, no
// positive width and height, or is shorter than that size.
uint64_t StyleDibSize(const StyleBlock& block);
// The same from a 40-byte header alone (0 for an unusable header).
uint64_t StyleDibSizeFromHeader(const void* header);
// Bytes of a vector symbol (header plus data), 0 when VSymbolCheck fails.
uint32_t StyleSymbolSize(const StyleBlock& block);

// ---- copies (nothing when either is null) -------------------------------------------
// The pen with its pattern bitmap; its vector pattern only when present with
// a size, else none and size 0.
void CopyArcPen(_ARCPEN* destination, const _ARCPEN* source);
// The brush with the block its kind names (a symbol cut to header plus
// data); ImageSize as the source's.
void CopyPolBrush(_POLBRUSH* destination, const _POLBRUSH* source);
// The pattern with its DIB, or its symbol cut to the smaller of its own size
// and ImageSize, keeping whole parts only; ImageSize as the source's.
void ClonePntPat(_PNTPAT* destination, const _PNTPAT* source);

// ---- comparisons -------------------------------------------------------------------------
// The fields the pen's GDI shape depends on: style, pattern, colour, width,
// dashes, line symbol, blocks (by identity), vector-pattern settings.
// Caption, ranges, opacities, Color2, aurora and offset fields are ignored.
int ArcPenEquals(const _ARCPEN* a, const _ARCPEN* b);
// Every field that drawing a line reads (the painter's test for reusing the
// previous arc's pen): what ArcPenEquals compares plus Alpha, Alpha2,
// GdiplusFlag, Gamma, AuroraFlag, Color2, LineOffsetMode and AuxValue.
int ArcPenDrawsAlike(const _ARCPEN* a, const _ARCPEN* b);
int PolBrushEquals(const _POLBRUSH* a, const _POLBRUSH* b);
inline bool SameStyleEntry(const void* a, const void* b) { return a == b; }

// ---- release (harmless twice) ----------------------------------------------------------
void ArcPenFreeImages(_ARCPEN* pen);
void PolBrushFreeImage(_POLBRUSH* brush);
void PntPatFreeImage(_PNTPAT* pattern);

// ---- attaching (releases what the entry held; Factor <= 0 becomes 1) -------------------
void SetArcPenSymbol(_ARCPEN* pen, const StyleBlock& symbol);
void SetPolBrushSymbol(_POLBRUSH* brush, const StyleBlock& symbol);
void SetPntPatBitmap(_PNTPAT* pattern, const StyleBlock& dib);
void SetPntPatSymbol(_PNTPAT* pattern, const StyleBlock& symbol);

// ---- sizes -------------------------------------------------------------------------------
// Width in the low and height in the high 32 bits: the DIB's pixels, or the
// symbol's frame in mm times dpi / 25.4 rounded; `out` (three doubles, may be
// null) gets the unrounded width and height and 1.0, zeros without an image.
uint64_t PolBrushBitmapSize(const _POLBRUSH* brush, double dpi, double* out);
uint64_t ArcPenSymbolSize(const _ARCPEN* pen, double dpi, double* out);
uint64_t PntPatPixelSize(const _PNTPAT* pattern, double dpi);
// ImageSize for kinds 1 and 2, else 0.
int PolBrushImageSize(const _POLBRUSH* brush);
int PntPatImageSize(const _PNTPAT* pattern);
// ExPat > 0 drops the image; then ImageSize is PntPatImageSize, and a size of
// 0 drops the image.
void PntPatNormalizeImage(_PNTPAT* pattern);
