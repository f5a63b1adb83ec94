// Small operations the image tools offer beside the drawing road: world-file
// names, 24-bit copies, blending with opacity and a transparent colour, PNGs
// whose transparency comes from a colour key, and the texts of the sheet
// rectification report.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class KvtDb;
class KvtImage;

// The row bytes of a DIB row of `bits` bits: ((bits + 31) / 32) * 4.
inline int DibRowBytesOf(int bits) { return ((bits + 31) / 32) * 4; }

// min(v / 255, 255).
inline int ClampDiv255(int v) { return v / 255 > 255 ? 255 : v / 255; }
// min((d (255 - k) + s k) / 255, 255).
inline int BlendByte(int d, int s, int k) { return ClampDiv255(d * (255 - k) + s * k); }
// min((d (255 - k) + s 255) / 255, 255).
inline int BlendByteAdditive(int d, int s, int k) { return ClampDiv255(d * (255 - k) + s * 255); }

// KvtImage::SaveWorldFile and KvtImage::DupAs24 live with the image (image/KvtImage.h).

// The world-file name of an image file, empty when it has none.
std::u16string WorldFileNameOf(const std::u16string& path);

// A 24-bit packed DIB from `dib` (taken over; returned itself when it is
// 24-bit already, null, or cannot be converted). The caller frees the result.
BITMAPINFOHEADER* DibTo24(BITMAPINFOHEADER* dib);

// Blends the width x height area of `source` at (sx, sy) onto `dest` at
// (dx, dy) with the opacity byte (0 and 255: full); option bit 0 adds
// instead of mixing for 24-bit pairs. A source pixel of the source's
// transparent colour is skipped. 32 over 32 composes "over": the colour is
// weighted by the result's alpha. 1, or 0 when an image is not 24 or 32 bits.
int AlphaBlendImage(KvtImage* dest, int dx, int dy, int width, int height, const KvtImage* source, int sx, int sy,
                    int opacity, int options);

// A new 32-bit DIB (the caller frees it) whose alpha is 0 where the colour
// equals the key (a COLORREF) and 255 elsewhere, for 1-, 4-, 8- and 24-bit
// DIBs; any other DIB (16 bits, 32 and more) is returned itself.
BITMAPINFOHEADER* DibTo32WithColourKey(const BITMAPINFOHEADER* dib, COLORREF key);
// Writes the DIB as a PNG with the key's pixels transparent; 1 when written.
int SavePngWithColourKey(const std::u16string& path, const BITMAPINFOHEADER* dib, COLORREF key);

// Stores the text in the named field (case-insensitive) of the table's last record.
void SetLastRecordField(KvtDb* table, const char16_t* field, const std::u16string& text);
// x in fixed notation with n decimals.
std::u16string FormatFixed(double x, int decimals);
// The direction of p3 -> p4 minus that of p1 -> p2 in degrees, 3 decimals;
// directions measured from the y axis towards x, in [0, 360).
std::u16string FormatAngleDifference(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4);
