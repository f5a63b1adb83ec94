// KvtImage: the program's bitmap document. It holds one packed DIB (a
// 40-byte BITMAPINFOHEADER, biClrUsed RGBQUAD entries and bottom-up rows of
// 1 to 64 bits per pixel, allocated from the C heap) with its resolution,
// transparent colour, CMYK flag, mask, reference and control points; its
// CoordInfo base is the frame the picture covers. Every live image is in the
// image registry under its ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class HxProgress;
struct ImageDriver;
class SheetConverter;
struct SheetRectifyContext;
// Output pixel (x, y) to source pixel (sx, sy), top-down; 0: no source.
using PixelMapFunction = int (*)(SheetRectifyContext* context, double x, double y, int* sx, int* sy);

#pragma pack(push, 4)
// One control point of an image, stored byte for byte in the image's
// document block. Records 0 to 3 are the sheet corners (0 lower left,
// 1 upper left, 2 upper right, 3 lower right).
struct _BPOS {
  uint8_t Used;       // 1: the record holds a control point
  uint8_t Kind;       // frame type of the map position; 4/5 grid-line points
  uint16_t Reserved0;
  int32_t Flags;
  int32_t Value;      // kept and copied, not interpreted
  _PACKEDFPOINT P;    // image position in pixels, y downwards from the top row
  _PACKEDFPOINT R;    // map position in the frame's units
  double W;           // weight
  double Reserved1;
};
#pragma pack(pop)
static_assert(sizeof(_BPOS) == 76 && std::is_trivial_v<_BPOS>);
static_assert(offsetof(_BPOS, P) == 12);
static_assert(offsetof(_BPOS, R) == 36);
static_assert(offsetof(_BPOS, W) == 60);

// Largest side CreateEx and the stored-form reader accept.
constexpr int kKvtImageMaxSide = 1000000;

class KvtImage : public KvtBase, public CoordInfo {
  KVT_DECLARE_DYNCREATE(KvtImage)

public:
  KvtImage();
  ~KvtImage() override;
  KvtImage(const KvtImage&) = delete;
  KvtImage& operator=(const KvtImage&) = delete;

  // ---- registry ------------------------------------------------------------
  static KvtIdRegistry<KvtImage>& GetImageRegistry();
  static KvtImage* FromId(int id);
  // 1 when `image` is the object registered under its ID.
  static int IsRegistered(const KvtImage* image);
  void SetId(int id) override;

  // ---- the DIB ---------------------------------------------------------------
  // The packed DIB, or null (also for a null image).
  static BITMAPINFOHEADER* GetDib(const KvtImage* image) { return image ? image->m_pDib : nullptr; }
  // Takes `dib` (may be null), normalises it with UpdateDib and hands back the
  // previous DIB, which the caller frees with free().
  static BITMAPINFOHEADER* SetDib(KvtImage* image, BITMAPINFOHEADER* dib);
  // Hands the DIB to the caller and leaves the image empty.
  static BITMAPINFOHEADER* DetachDib(KvtImage* image);
  // Refreshes biClrUsed of images of 8 bits or fewer (a 0 becomes the full
  // 2^bits table). Every mode converts nothing.
  static void UpdateDib(KvtImage* image, int paletteFlag, int mode);

  static int GetHeight(const KvtImage* image);
  static BYTE* GetBits(const KvtImage* image);
  static int GetRowBytes(const KvtImage* image);
  int GetWidth() const;
  int GetBitCount() const;
  int GetColorCount() const;
  RGBQUAD* GetPalette() const;
  // Bytes of the packed DIB (header, palette, bits); 0 without one.
  size_t GetDibSize() const;

  // ---- properties ------------------------------------------------------------
  int GetResolution() const { return m_nResolution; }
  // Stores dpi and, above 0 with a DIB, sets biX/YPelsPerMeter to round(dpi * 1000 / 25.4).
  static void SetResolution(KvtImage* image, int dpi);
  int GetJpegQuality() const { return m_nJpegQuality; }
  void SetJpegQuality(int quality) { m_nJpegQuality = quality; }
  int GetJpegMode() const { return m_nJpegMode; }
  int GetTiffCompress() const { return m_nTiffCompress; }
  void SetTiffCompress(int word) { m_nTiffCompress = word; }
  int IsBigTiff() const { return m_bBigTiff; }
  void SetBigTiff(int flag) { m_bBigTiff = flag ? 1 : 0; }
  // The sample value that marks a pixel without data, as GeoTIFF files
  // carry it (GDAL's text, e.g. "-9999"); empty when the picture has none.
  // Read from a TIFF and written to every GeoTIFF the picture is saved as.
  const std::string& GetNoData() const { return m_strNoData; }
  void SetNoData(std::string text) { m_strNoData = std::move(text); }
  int IsGeoTiffUserTm() const { return m_bGeoTiffUserTm; }
  void SetGeoTiffUserTm(int flag) { m_bGeoTiffUserTm = flag ? 1 : 0; }
  double GetRotation() const { return m_dRotation; }
  void SetRotation(double radians) { m_dRotation = radians; }
  int GetCompress() const { return m_nCompress; }
  void SetCompress(int code) { m_nCompress = code; }
  int GetSourceFormat() const { return m_nSourceFormat; }
  int GetExtraPages() const { return m_nExtraPages; }

  static int IsCmyk(const KvtImage* image) { return image ? image->m_bCmyk : 0; }
  static void SetCmyk(KvtImage* image, int flag) { if (image) image->m_bCmyk = flag ? 1 : 0; }

  int HasTransparentColor() const { return m_bTransparent; }
  int GetTransparent() const { return HasTransparentColor(); }
  COLORREF GetTransparentColor() const { return m_crTransparent; }
  // Sets the colour and switches transparency on.
  void SetTransparentColor(COLORREF colour) { m_crTransparent = colour; m_bTransparent = 1; }
  void ClearTransparentColor() { m_bTransparent = 0; }

  // One bit per pixel, rows top-down of ((width + 15) / 16) * 2 bytes, MSB first.
  static BYTE* GetMask(const KvtImage* image) { return image ? image->m_pMask : nullptr; }
  // ((width + 15) >> 4) * 2 with a mask, else 0.
  int GetMaskRowBytes() const;
  // A new 1-bit black-and-white image of the mask (set bits white); null without one.
  KvtImage* MaskToImage() const;
  // Takes `mask` (malloc'ed or null) and frees the previous one.
  static void SetMask(KvtImage* image, BYTE* mask);
  static size_t MaskBytes(int width, int height);

  // Reference points 0 to 3 with their set flags; indexes outside 0..3 give
  // 0 (flags, setters) or (0, 0, 0) (GetRefPoint).
  int GetRefPointFlag(int index) const;
  int SetRefPointFlag(int index, int flag);
  _LPOINT GetRefPoint(int index, _LPOINT& out) const;
  int SetRefPoint(int index, const _LPOINT& point);
  // All four flags cleared, the points kept.
  int ClearRefPoints();
  _FPOINT m_RefPoint[4] = {};
  int32_t m_RefSet[4] = {};

  // ---- control points ----------------------------------------------------------
  int GetControlPointCount() const { return static_cast<int>(m_ControlPoints.size()); }
  const _BPOS* ControlPointData() const { return m_ControlPoints.data(); }
  // Replaces the list; it is padded to 4 records.
  void AssignControlPoints(const _BPOS* records, int count);
  // Marks records 0 to 3 unused and sets the count to 4.
  static void ResetControlPoints(KvtImage* image);
  // Records allocated; growth makes room for extra + 2 x capacity + 256
  // when fewer than extra + 1 slots beyond the count would stay free.
  int GetControlPointCapacity() const;
  int ReserveControlPoints(int extra);
  // The record at the index; a negative index, or a corner slot 0 to 3 not
  // there yet, appends an empty record (weight 1.0) and returns it; null
  // beyond the count. The pointer is stale after the list grows.
  _BPOS* GetControlPoint(int index);
  // 0 for an index outside the list.
  int SetControlPoint(int index, const _BPOS& record);
  // Appends a copy marked in use.
  int AppendControlPoint(const _BPOS& record);
  // Never the corners 0 to 3.
  int RemoveControlPoint(int index);
  int CountUsedControlPoints() const;
  // The used record whose image position is nearest the point within the
  // box of half-size around it (the first of equals); -1 when none.
  int FindNearestControlPoint(const double point[2], const double halfSize[2], int skipCorners) const;
  int GetControlPoints(std::vector<_BPOS>& out);
  // Replaces the list by these records as they are (no floor of four).
  int SetControlPoints(const std::vector<_BPOS>& records);

  // ---- creation --------------------------------------------------------------
  // A new packed DIB of width x height x bits (1 to 64) with 8 spare rows
  // replaces the image's. Palette images get min(colours, 256) entries from
  // `palette` and a grey ramp for the rest. Flag bit 0 fills with `fill`
  // (a COLORREF; -1 or low 24 bits all ones give 0xFF bytes), else every
  // byte is 0xFF. 0 when the size is beyond the cap or memory cannot be had.
  static int CreateEx(KvtImage* image, int width, int height, int bits, int colours, const RGBQUAD* palette,
                      int flags, COLORREF fill);
  static int Create(KvtImage* image, int width, int height, int bits, int colours, const RGBQUAD* palette,
                    int flags) {
    return CreateEx(image, width, height, bits, colours, palette, flags, 0xFFFFFFFFu);
  }
  // A new image equal to this one (properties, title, path, frame, control
  // points, mask, pixels); viaFile is accepted and the copy is made in memory.
  static KvtImage* Dup(const KvtImage* image, int viaFile);
  // A new image with the properties, title, path, frame, control points and
  // mask of `image` but no DIB, for a result whose pixels are made anew
  // (CreateEx): the source's pixels are never copied. Null for a null image.
  static std::unique_ptr<KvtImage> DupProperties(const KvtImage* image);

  // ---- depth conversions (new image or null; error 90 no memory, 9 stopped) ---
  static KvtImage* Convert1To24(const KvtImage* image, int* error, HxProgress* progress);
  static KvtImage* Convert4To24(const KvtImage* image, int* error, HxProgress* progress);
  static KvtImage* Convert8To24(const KvtImage* image, int* error, HxProgress* progress);
  static KvtImage* Convert1To4(const KvtImage* image, int* error, HxProgress* progress);
  static KvtImage* Convert1To8(const KvtImage* image, int* error, HxProgress* progress);
  static KvtImage* Convert4To8(const KvtImage* image, int* error, HxProgress* progress);
  static KvtImage* Convert32To24(const KvtImage* image, int* error, HxProgress* progress);
  // 32-bit image from 1, 4, 8 or 24 bits: key -1 gives every pixel `alpha`;
  // another key works as ColorKeyToAlpha.
  static KvtImage* ConvertTo32(const KvtImage* image, int key, int alpha, int* error);
  // 32-bit image: alpha 0 where the colour equals `key`, `alpha` elsewhere.
  KvtImage* ColorKeyToAlpha(COLORREF key, int alpha, int* error) const;
  // 1-bit black-and-white image (method 0 threshold, 1 ordered 16 x 16 dither).
  static KvtImage* ConvertToBilevel(const KvtImage* image, int method, int level, int* error,
                                    HxProgress* progress);
  static KvtImage* Convert8To4(const KvtImage* image, int colours, int* error, HxProgress* progress);
  static KvtImage* ReduceTo4Bit(const KvtImage* image, int colours, int* error, HxProgress* progress);
  static KvtImage* ReduceTo8Bit(const KvtImage* image, int colours, int* error, HxProgress* progress);
  KvtImage* ConvertTo8Bit() const;
  KvtImage* ConvertTo4Bit() const;
  KvtImage* ReduceColors(int colours, int* count, HxProgress* progress) const;

  // ---- georeference ----------------------------------------------------------
  static int PixelToWorld(const KvtImage* image, const _FPOINT* pixel, _FPOINT* out);
  static int WorldToPixel(const KvtImage* image, const _FPOINT* world, _FPOINT* out);
  static int WorldToPixelInt(const KvtImage* image, const _FPOINT* world, _LPOINT* out);
  int MapToPixel(const _FPOINT& world, _LPOINT& out) const { return WorldToPixelInt(this, &world, &out); }
  // Writes the image's world file (six lines, see image/WorldFile.h) to
  // `path`, replacing it whole; 0 for an empty image or a file that cannot be written.
  static int WriteWorldFile(const KvtImage* image, const std::u16string& path);
  // The world file beside the image file `path` (a.tif -> a.tfw, a.jpeg ->
  // a.jew: the extension's second and fourth characters, then "w"); 0 for
  // an extension of fewer than three letters (image/ImageUtil.cpp).
  static int SaveWorldFile(const KvtImage* image, const std::u16string& path);
  // A new 24-bit copy of a 1-, 4-, 8-, 24- or 32-bit image; null otherwise.
  static KvtImage* DupAs24(const KvtImage* image);

  // ---- files ---------------------------------------------------------------------
  // Loads a raster file by the driver its first bytes name, else by its
  // extension (image/ImageDrivers.h): PNG, GIF, JPEG, BMP, TIFF, PCX, TGA,
  // PDF, JPEG 2000, ECW, MrSID and the image's own ".nai" and ".naiex".
  // Errors: 1002 a file no driver reads, 100 a file that cannot be
  // opened, 102 a damaged file. A PNG's or GIF's transparent colour becomes
  // the image's; a JPEG sets Compress to 1. `page` picks a TIFF page (from
  // 1; 0 the first); a page the file lacks gives 102.
  int LoadByExtension(const std::u16string& path, int* error, int page, HxProgress* progress);
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  // Reads a raster file's size, resolution, compression and frame without
  // keeping its pixels (the image's own are left as they are): `header` gets
  // the file's bitmap header (width, height, bit count), `flags` 0x1000 when
  // a georeference was found (GeoTIFF tags, a world file or a sheet name, as
  // LoadFile takes them). TIFF files are opened through libtiff and only their
  // directories read. 1 read, 0 failed.
  BOOL LoadHeader(const std::u16string& path, BITMAPINFOHEADER* header, int* flags);
  // Saves in the format of the extension's driver; the target is replaced only by a
  // complete file. Errors: 1002 unknown extension, 100 cannot be written, 90 no DIB.
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;

  // ---- stored form (".nai", layout in image/KvtImageStore.h) -----------------------
  // At the file position. A damaged block gives 1003 and leaves the image as it was.
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  // Reads the object header and the description only (size, depth,
  // properties, frame); InfoHeader() then holds the stored header.
  int ReadInfo(CFile* file, void* out);
  const BITMAPINFOHEADER& InfoHeader() const { return m_infoHeader; }
  // Writes stamp this time instead of the clock's (for byte-exact tests).
  void PinWriteTime(int64_t seconds) { m_pinnedWriteTime = seconds; }

  // ---- XML form (".naiex", and the <KvtImage> element of other documents) -------
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  void OnXmlStart(COXParserElement* element, KvtBaseParser* parser) override;
  // Reads a finished <KvtImage>; a damaged one leaves the image as it was.
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlEnd(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  // 1 after a <KvtImage> was read, -1 after one was refused, 0 before any.
  int GetXmlReadState() const { return m_nXmlState; }

  // ---- device bitmaps, palettes and the clipboard ----------------------------------
  // The device bitmap as the image's packed DIB at `bits` (above 8: 24; 0
  // or less: the bitmap's own depth); the palette argument and the last are
  // not used (the bitmap carries its colour table).
  static BOOL CreateFromBitmap(KvtImage* image, HBITMAP bitmap, HPALETTE palette, int bits, void* reserved);
  // A new device bitmap of the image for the device context (the screen's
  // when null); the caller deletes it.
  static HBITMAP CreateDdb(const KvtImage* image, HDC dc);
  // A logical palette of the image's colour table; null without one.
  HPALETTE CreatePalette() const;
  // The packed DIB on the process's clipboard as CF_DIB.
  BOOL CopyToClipboard() const;
  // The older picture forms of other programs: no layout is known, so
  // nothing is read; 0 with 1003 and the image left as it was.
  int ReadLegacy(CFile* file, int* error, HxProgress* progress);

  // ---- drawing onto a device context ---------------------------------------------
  // The whole image stretched onto (x, y, width, height): opaque when the
  // colour word's top byte is set, else with that COLORREF left out. 1 drawn.
  int Draw(HDC dc, int x, int y, int width, int height, unsigned colour) const;
  // The inclusive source rectangle (top-down) onto the inclusive
  // destination: mode -2 through the image's mask when it has one, a value
  // below 0x1000000 leaves that colour out, anything else opaque. 0 without
  // pixels or device context, else 1.
  int DrawPart(HDC dc, int x1, int y1, int x2, int y2, int sx1, int sy1, int sx2, int sy2, int mode) const;

  // ---- rectangle copies (1 done, 0 refused; x, y top-down) ---------------------
  // Copies the width x height rectangle at (sx, sy) of the source to (x, y),
  // clipped to both images. A 24- or 32-bit destination takes 8-, 24- and
  // 32-bit sources (palette colours written out, a fourth byte kept); other
  // depths copy only from the same depth. Rows go from the last to the
  // first, so a copy within one pixel buffer to an earlier place is safe.
  int CopyRectFromDib(int x, int y, int width, int height, const BITMAPINFOHEADER* srcDib,
                      const unsigned char* srcBits, int sx, int sy);
  int CopyRect(int x, int y, int width, int height, const KvtImage* src, int sx, int sy);
  // Keeps the darker byte (1 bit: a clear source bit clears).
  int CopyRectDarken(int x, int y, int width, int height, const KvtImage* src, int sx, int sy);
  // Skips source pixels of the key colour (a COLORREF; a non-zero top byte copies everything).
  int CopyRectKeyed(int x, int y, int width, int height, const KvtImage* src, int sx, int sy, unsigned key);
  // Copies only pixels whose bit in the source's mask is set.
  int CopyRectMasked(int x, int y, int width, int height, const KvtImage* src, int sx, int sy);
  // A new image with `other` placed by side (0 above, 1 left, 2 right,
  // 3 below), overlapping by `overlap` pixels (the darker pixel wins there);
  // its frame is the union of both. Null without a conversion to the depth.
  KvtImage* Join(const KvtImage* other, int side, int overlap) const;
  KvtImage* JoinImages(const KvtImage* other, int side, int overlap) const { return Join(other, side, overlap); }
  // The image brought to the partner's depth (1, 4, 8, 24, 32): the image
  // itself when the depths match (do not delete it twice), else a new
  // image the caller deletes, or null.
  static KvtImage* ConvertToDepthOf(const KvtImage* image, const KvtImage* partner);
  static KvtImage* ConvertTo32Bit(const KvtImage* image);

  // ---- turns and crops (new images the caller owns, or null) -------------------
  // Code 0 clockwise quarter turn, 1 counter-clockwise, 2 half turn,
  // 3 upside down, 4 mirrored left-right; the frame turns with codes 0
  // and 1. Error 90 without memory, 9 when the progress object stops.
  KvtImage* TurnFlip(int code, int* error, HxProgress* progress) const;
  KvtImage* TurnByMode(int code, int* error, HxProgress* progress) const { return TurnFlip(code, error, progress); }
  // The inclusive pixel rectangle (null unless x0 < x1 and y0 < y1); parts
  // beyond the image stay white. The frame is cropped with the pixels.
  KvtImage* Crop(int x0, int y0, int x1, int y1) const;
  // Crops the image itself (the rectangle clamped to it); 0 when nothing is left.
  int CropInPlace(int x0, int y0, int x1, int y1);
  // The source rectangle (x, y from the top left, width x height pixels)
  // sampled to width x height by nearest pixel; the frame is cropped to it.
  KvtImage* CropResample(int width, int height, int sx, int sy, int sw, int sh) const;
  KvtImage* CropResampleF(int width, int height, double sx, double sy, double sw, double sh) const;
  // The crop to the polygon's box, with the polygon's inside as its mask.
  KvtImage* CropToPolygon(const std::vector<_LPOINT>* polygon) const;
  // For 1-bit images: the crop with the outside set to the lighter colour.
  KvtImage* CropToPolygonBilevel(const std::vector<_LPOINT>* polygon) const;
  // Whitens the inside of the polygon (16- and 32-bit images: its box).
  int ErasePolygon(const std::vector<_LPOINT>* polygon);

  // ---- warps (new images the caller owns, or null; error 90 no memory, 9 stopped) --
  // Samples the source through the quadrilateral `corners` (source pixel
  // edges; top-left, top-right, bottom-right, bottom-left of the output),
  // nearest pixel, into width x height pixels plus optional margins (left,
  // top, right, bottom) that continue the map. Pixels the quadrilateral
  // leaves outside the source take "KvtImageImpl"/"BackColor" (white).
  KvtImage* WarpQuadEx(int width, int height, const _FPOINT corners[4], const int margins[4], int* error,
                       HxProgress* progress) const;
  KvtImage* WarpQuad(int width, int height, const _FPOINT corners[4], int* error, HxProgress* progress) const;
  // A new image of the size over the same frame: 8- and 24-bit images in
  // mode 1 are resampled with interpolation, everything else through
  // WarpQuadEx with the source's own corners.
  KvtImage* Resize(int width, int height, int mode, HxProgress* progress, int* error = nullptr) const;
  // Turned by the angle (positive turns the content counter-clockwise on
  // screen), large enough for the turned picture; the frame grows to match.
  KvtImage* Rotate(double degrees, int* error, HxProgress* progress) const;
  // The image warped into the target frame at width x height (plus optional
  // margins) from its control points 0 to 3 (bottom-left, top-left,
  // top-right, bottom-right). With useCorners their image positions are the
  // quadrilateral's corners; otherwise their map positions are placed in the
  // output and the map from there to their image positions gives it. Null
  // without four control points or when the map cannot be solved; the new
  // image takes this image's title and the target frame.
  KvtImage* WarpToFrame(int width, int height, const _COORDINFO* frame, int useCorners, const int margins[4],
                        int* error, HxProgress* progress) const;
  // ---- warps through a mapping function and rectification by mode ------------
  // (image/KvtImageRectify.h: the context, the callbacks and the grid setters.)
  // Every output pixel (column, row of the inner area: margins not counted)
  // asks fn for its source pixel; mode 0 only (mode 1 answers null, error 87).
  KvtImage* WarpByFunction(SheetRectifyContext* context, int width, int height, int mode, PixelMapFunction fn,
                           const int margins[4], int* error, HxProgress* progress) const;
  // The same at pixel centres (x + 0.5, y + 0.5), the answer taken to the nearest pixel.
  KvtImage* WarpByFunctionCentred(SheetRectifyContext* context, int width, int height, int mode, PixelMapFunction fn,
                                  const int margins[4], int* error, HxProgress* progress) const;
  // Piecewise affine over a triangulation of the control points (flag 0x10:
  // no image corners added).
  KvtImage* WarpByTriangles(SheetRectifyContext* context, int width, int height, const _COORDINFO* frame, int flags,
                            const int margins[4], int* error, HxProgress* progress) const;
  // Method = mode & 0xF (0 corners, 1 degree sheet, 2 3 5 7 8 fits, 4
  // triangles, 6 bilinear); bits 0x8000 / 0x4000 choose the degree-sheet
  // tiling through the context's converter / transverse Mercator.
  KvtImage* RectifyByMode(SheetRectifyContext* context, const _COORDINFO& target, int width, int height, int mode,
                          int option, const int margins[4], int* error, HxProgress* progress) const;
  // A similarity resampling from the used control points (last to first).
  KvtImage* ResampleByOwnPoints(int width, int height, const _COORDINFO& target, HxProgress* progress) const;
  KvtImage* ResampleBySimilarity(int width, int height, const _COORDINFO& target, const std::vector<_BPOS>& points,
                                 HxProgress* progress) const;
  // Degree-sheet tiles of the target's degree extent onto the scan corners
  // (upper left, upper right, lower right, lower left), the grid always used.
  KvtImage* RectifyDegreeSheetUtm(const _COORDINFO& target, const _FPOINT corners[4], int width, int height,
                                  const uint8_t grid[36], int* error, HxProgress* progress) const;
  KvtImage* RectifyDegreeSheetConv(const _COORDINFO& target, const _FPOINT corners[4], int width, int height,
                                   const uint8_t grid[36], const SheetConverter* converter, int* error,
                                   HxProgress* progress) const;

  // An axis-parallel image covering the bounding box of a rotated frame's
  // corners at the same pixel size, with that box as its frame.
  KvtImage* Unrotate(HxProgress* progress = nullptr) const;

  // ---- pixel values ------------------------------------------------------------
  // Single pixels, first byte highest (16 bits b0 b1, 24 bits b0 b1 b2, 32
  // bits b0..b3); palette images give their index. GetPixel: 1 done, 0
  // outside or an unsupported depth. SetPixel: 1, 0 outside, -1 without
  // pixels or for an unsupported depth.
  int GetPixel(int x, int y, int* value) const;
  int SetPixel(int x, int y, int value);
  // The value of the pixel holding a map point, -1 outside the image.
  int GetValueAt(const _FPOINT& point) const;
  // The inclusive rectangle's pixels row by row. Flag 1: palette colours
  // instead of indices (reader), the order of the colours it recognises
  // (writer: set red high, clear blue high); flag 2: first byte highest,
  // else lowest (32 bits: b1 | b2 << 8 | b3 << 16 | b0 << 24). 0 for a
  // rectangle outside the image or, when writing, a list too short.
  int GetPixelsInRect(int x0, int y0, int x1, int y1, std::vector<int>* values, unsigned flags) const;
  int GetPixels(std::vector<int>* values, unsigned flags) const;
  int SetPixelsInRect(int x0, int y0, int x1, int y1, const std::vector<int>* values, unsigned flags);
  int SetPixels(const std::vector<int>* values, unsigned flags);
  // The whole image's values in the order the depth conversions' tests read them.
  int GetPixelValues(std::vector<int>& values, int flags) const;

protected:
  // Turns the pixels upright by an Exif orientation (2 to 8; others leave them).
  void TurnUpright(int orientation);
  bool PixelRectValid(int x0, int y0, int x1, int y1) const;
  // The 1-bit quarter turns a byte column at a time into `out` (already of
  // the turned size); the pixels equal TurnFlip's general mapping, padding
  // bits are left as they are. 0 when the progress object stopped them.
  int TurnBilevelCw(KvtImage* out, HxProgress* progress) const;
  int TurnBilevelCcw(KvtImage* out, HxProgress* progress) const;
  // A copy of this image's properties (no mask) with a new DIB of the size
  // and this depth and palette, filled with `colour` when `fill` is 1, else
  // 0xFF bytes; null and error 90 without memory.
  KvtImage* NewShapedLike(int width, int height, int fill, COLORREF colour, int* error) const;
  // A new image of this one's properties holding `dib`, its frame cropped to the rectangle.
  KvtImage* CropResampled(BITMAPINFOHEADER* dib, double sx, double sy, double sw, double sh) const;
  // Crops the frame to the fractions of its extent (from the lower left, y up).
  void CropFrame(double left, double bottom, double right, double top);
  int ReadStored(CFile* file, int* error, HxProgress* progress, int infoOnly);
  // ---- the formats' openers and creators, which the drivers' table names
  // (image/ImageDrivers.h; image/KvtImageFile.cpp) ----
  friend std::span<const ImageDriver> ImageDrivers();
  int OpenXml(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  int OpenStored(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  // JPEG 2000 decoded here, else (and ECW and MrSID) through a bound plug-in.
  int OpenPlugin(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  int OpenPdf(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  int OpenPng(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  int OpenGif(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  int OpenJpeg(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  // A picture the driver's codec decodes whole (BMP, PCX, TGA).
  int OpenDecoded(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  // The picture a format's opener decoded (null: a damaged file, 102) becomes the image's.
  int TakeOpenedPicture(const std::u16string& path, BITMAPINFOHEADER* dib, COLORREF transparent, int dpi, bool jpeg,
                        int* error);
  // By the LibTIFF setting: libtiff (KvtWTiff) or the codec library's own
  // codec; page counts from 1 (0 the first). SaveTiff answers a codec
  // library result code.
  int LoadTiff(const ImageDriver& driver, const std::u16string& path, int* error, int page, HxProgress* progress);
  int SaveTiff(const std::u16string& path) const;
  int CreateXml(const std::u16string& path, int* error, HxProgress* progress);
  int CreateStored(const std::u16string& path, int* error, HxProgress* progress);
  int CreatePng(const std::u16string& path, int* error, HxProgress* progress);
  int CreateBmp(const std::u16string& path, int* error, HxProgress* progress);
  int CreateJpeg(const std::u16string& path, int* error, HxProgress* progress);
  int CreateGif(const std::u16string& path, int* error, HxProgress* progress);
  int CreatePcx(const std::u16string& path, int* error, HxProgress* progress);
  int CreatePdf(const std::u16string& path, int* error, HxProgress* progress);
  int CreateTiff(const std::u16string& path, int* error, HxProgress* progress);
  int CreateTga(const std::u16string& path, int* error, HxProgress* progress);
  // The image with at most 256 colours: itself, or a reduced copy held in `reduced` (null without memory).
  const KvtImage* PaletteForm(std::unique_ptr<KvtImage>& reduced, HxProgress* progress) const;
  // The resolution in pixels a metre; 0 when none is set.
  int PixelsPerMetre() const;
  // A writer's result code as the image's: 1, or 0 with 100 (not written) or 1003.
  static int Created(int rc, int* error);
  // The frame LoadFile takes from beside a picture file that carries none of
  // its own (a sheet name in its name, then a world file, for a picture of
  // width x height): 1 when one was found.
  int TakeFrameBesideFile(const std::u16string& path, int width, int height);
  void CopyPropertiesFrom(const KvtImage& other);

private:
  BITMAPINFOHEADER* m_pDib = nullptr;
  BYTE* m_pMask = nullptr;
  int m_nResolution = 0;
  int m_nJpegQuality = 75;
  int m_nJpegMode = 0;
  int m_nTiffCompress = 0;
  int m_bBigTiff = 0;
  int m_bGeoTiffUserTm = 0;
  std::string m_strNoData;
  // Whether the last LoadByExtension took a frame from the file itself
  // (GeoTIFF tags, a PDF's georeference, a TIFF's world file).
  int m_bFrameFromFile = 0;
  double m_dRotation = 0;
  int m_bTransparent = 0;
  COLORREF m_crTransparent = 0;
  int m_bCmyk = 0;
  int m_nCompress = 6;
  int m_nSourceFormat = 0;
  int m_nExtraPages = 0;
  std::vector<_BPOS> m_ControlPoints;
  int m_nCpCapacity = 4;
  BITMAPINFOHEADER m_infoHeader{};
  std::optional<int64_t> m_pinnedWriteTime;
  int m_nXmlState = 0;
};

// 1 when the frame's extent is a general quadrilateral of corners (a turned
// plane or degree frame) rather than its bounding rectangle.
int FrameIsRotated(const _COORDINFO& frame);

// The cosine and sine of the free rotation that RotateOffset applies; kept
// per thread (Rotate sets them for its own call).
void SetRotateOffsetAngle(double cosine, double sine);
// out = (x cos - y sin, x sin + y cos).
void RotateOffset(int x, int y, double out[2]);

// The kind of an image file from its first 32 bytes, the file position
// kept: 1 BMP, 2 PNG, 3 JPEG, 4 TIFF or BigTIFF, 5 GIF, 6 the stored form
// (".nai"); 0 for anything else.
int SniffImageType(CFile* file);

// The packed-DIB helpers with the 40-byte header rule: 0 or null for any
// other header size.
size_t GetPackedDibSize(const BITMAPINFOHEADER* dib);
BITMAPINFOHEADER* DuplicatePackedDib(const BITMAPINFOHEADER* dib);
