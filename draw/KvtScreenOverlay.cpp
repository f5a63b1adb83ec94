/*
 * Keeps an image placed relative to the screen, draws it and stores it in a binary block or an ini
 * section. The image is held as one packed DIB in m_Image, and SetImage, Read and ReadIni let new
 * data in after IsUsableDib has checked its header against its size. Draw asks GetDrawRect for the
 * rectangle, then tries the drawing object and otherwise blits through the canvas under a
 * rotation. Read and WriteBlock share one fixed layout whose texts and image lie outside the
 * block, at offsets counted from its start. The ini form puts the image in a PNG beside the ini
 * file.
 */
#include "draw/KvtScreenOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "doc/BlockFile.h"
#include "doc/FilePtr.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "geom/HxMatrix3.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "util/HxCompress.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxIniFile.h"
#include "util/HxNumber.h"
#include "util/HxPath.h"

namespace {

// Places of the three file pointers inside the block; Read and WriteBlock must agree on them and
// on the field offsets they both spell out.
constexpr int kOffTitle = 316, kOffImage = 332, kOffUrl = 348;
// An image inflates to at most this many bytes, and to at most this many
// times its compressed length (zlib's best ratio is about 1032).
constexpr uint64_t kMaxImageBytes = uint64_t{256} << 20;
constexpr uint64_t kMaxInflateRatio = 1032;
// Largest width or height, in image pixels, that IsUsableDib accepts.
constexpr int32_t kMaxSide = 16000;

// Copied bytewise because block fields are not all aligned: the rotation is a double at offset
// 108, no multiple of 8.
template <class T>
T Get(const uint8_t* block, int offset) {
  T v;
  std::memcpy(&v, block + offset, sizeof v);
  return v;
}

template <class T>
void Put(uint8_t* block, int offset, T v) {
  std::memcpy(block + offset, &v, sizeof v);
}

// Truncation that stays defined for values no int holds (stored blocks may
// give any double).
int Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  // The limit is 2^30, which int holds with room to spare, so adding or subtracting two results
  // can't overflow.
  return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0));
}

// No drawn side is longer than this many device pixels.
constexpr double kMaxDrawnSide = 65536;

}  // namespace

// Each axis is settled alone: a size of 0 or less, or NaN, resets it to factor 1 with unit 0, the
// image's natural size.
void KvtScreenOverlay::SetSize(double x, double y, int unitX, int unitY) {
  const auto axis = [](double size, int unit, double& factor, int& unitOut) {
    factor = size > 0 ? size : 1.0;
    unitOut = size > 0 ? unit : 0;
  };
  axis(x, unitX, SizeFactorX, xsizeunit);
  axis(y, unitY, SizeFactorY, ysizeunit);
}

// Counts just the colours named in biClrUsed: a palette image that leaves it 0 gets no table here,
// which SetImage makes up for. A null header, a width of 0 or less or a zero height gives 0.
uint64_t KvtScreenOverlay::DibSize(const BITMAPINFOHEADER* dib) {
  if (!dib || dib->biWidth <= 0 || dib->biHeight == 0) return 0;
  // Widened before abs, since the smallest int32 has no positive counterpart. A negative height
  // marks a top-down image and has the same size.
  const uint64_t height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(dib->biHeight)));
  const uint64_t stride = DibRowBytes(static_cast<uint64_t>(dib->biWidth) * dib->biBitCount);
  return 40 + 4 * static_cast<uint64_t>(dib->biClrUsed) + stride * height;
}

// Tells whether header, colour table and rows all fit into bytes, so that drawers can read them
// without further checks. The length and header size come first because the other fields can't be
// read from a shorter buffer.
bool KvtScreenOverlay::IsUsableDib(const BITMAPINFOHEADER* dib, size_t bytes) {
  if (!dib || bytes < 40 || dib->biSize != 40) return false;
  if (dib->biWidth <= 0 || dib->biWidth > kMaxSide || dib->biHeight == 0 || std::abs(dib->biHeight) > kMaxSide)
    return false;
  switch (dib->biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (dib->biClrUsed > 256) return false;
  if (dib->biCompression != BI_RGB && dib->biCompression != BI_BITFIELDS) return false;
  // The colour table the drawers read: the used count, else the whole
  // table of a palette image; bit fields bring three masks.
  uint64_t table = 4 * static_cast<uint64_t>(DibColorCount(dib));
  if (dib->biCompression == BI_BITFIELDS) table += 12;
  // An 8 bit image of 100 by 50 with biClrUsed 0 needs 40 + 1024 + 5000 = 6064 bytes. The sums are
  // 64 bit, so the accepted sides can't overflow them.
  const uint64_t height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(dib->biHeight)));
  const uint64_t rows = DibRowBytes(static_cast<uint64_t>(dib->biWidth) * dib->biBitCount) * height;
  return 40 + table + rows <= bytes;
}

// The old image, colour and alpha are replaced before the checks, so a refused image leaves the
// overlay with none. The source must not point into this overlay's own image, which is cleared
// before the copy. A bytes value of 0 means the size is worked out from the header.
int KvtScreenOverlay::SetImage(const BITMAPINFOHEADER* dib, int transColor, int alpha, size_t bytes) {
  TransColor = transColor;
  Alpha = alpha;
  m_Image.clear();
  if (!dib) return 0;
  if (bytes == 0) {
    uint64_t table = 4 * static_cast<uint64_t>(DibColorCount(dib));
    if (dib->biSize == 40 && dib->biCompression == BI_BITFIELDS) table += 12;
    // Swaps the biClrUsed table for the one the drawers read: an 8 bit image with biClrUsed 0
    // gains 1024 bytes. If DibSize is 0 the subtraction may wrap, but the next test discards that
    // result.
    const uint64_t size = DibSize(dib) - 4 * static_cast<uint64_t>(dib->biClrUsed) + table;
    if (DibSize(dib) == 0 || size > kMaxImageBytes) return 0;
    bytes = static_cast<size_t>(size);
  }
  if (!IsUsableDib(dib, bytes)) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(dib);
  m_Image.assign(p, p + bytes);
  return 1;
}

// The pointer leads into m_Image, so it lasts until the image is next replaced or cleared.
const BITMAPINFOHEADER* KvtScreenOverlay::GetImage() const {
  if (m_Image.size() < 40) return nullptr;
  const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(m_Image.data());
  return dib->biSize == 40 ? dib : nullptr;
}

int KvtScreenOverlay::IsReady() const { return Ready != 0 && GetImage() != nullptr ? 1 : 0; }

// Puts the overlay's anchor point on the screen point. The width and height passed in are the
// image's size after scaling, and result is written only when the overlay is ready.
bool KvtScreenOverlay::GetDrawRect(const _FRECT& output, int width, int height, _FRECT& result) const {
  if (!IsReady()) return false;
  const double x1 = output.x1, y1 = output.y1, x2 = output.x2, y2 = output.y2;
  // Three readings per axis: pixels from the origin, pixels back from the far edge, or a fraction
  // between both edges. With an output from 0 to 800, 0.5 gives 400.
  const double sx = xsunit == kOverlayPixels ? ScreenX
                    : xsunit == kOverlayInsetPixels ? x2 - ScreenX
                                                    : (1 - ScreenX) * x1 + ScreenX * x2;
  const double sy = ysunit == kOverlayPixels ? ScreenY
                    : ysunit == kOverlayInsetPixels ? y2 - ScreenY
                                                    : (1 - ScreenY) * y1 + ScreenY * y2;
  // With size unit 1 the factor is itself the size in pixels; otherwise it multiplies the given
  // size, so 64 at 1.5 gives 96.
  const int w = xsizeunit == 1 ? Trunc(SizeFactorX) : Trunc(width * SizeFactorX);
  const int h = ysizeunit == 1 ? Trunc(SizeFactorY) : Trunc(height * SizeFactorY);
  const double ox = xounit == kOverlayPixels ? OverlayX : xounit == kOverlayInsetPixels ? w - OverlayX : OverlayX * w;
  const double oy = younit == kOverlayPixels ? OverlayY : younit == kOverlayInsetPixels ? h - OverlayY : OverlayY * h;
  // With sx = 400, w = 100 and OverlayX = 0.5 as a fraction, ox is 50 and the image spans 350 to
  // 450.
  result.x1 = sx - ox;
  result.x2 = result.x1 + w;
  // Stored heights run upwards while the output's y runs down, hence the subtraction from y2. With
  // y1 = 0 and both Y values 0, the image stands on the lower edge.
  result.y2 = y2 - (sy - oy);
  result.y1 = result.y2 - h;
  return true;
}

void KvtScreenOverlay::Draw(PaintCanvas& canvas, const _FRECT& rect, double factor) {
  const BITMAPINFOHEADER* dib = GetImage();
  if (!dib || !IsReady()) return;
  const int width = dib->biWidth;
  const int height = std::abs(dib->biHeight);
  _FRECT r{};
  // The range test that follows is a negated comparison, so NaN coordinates fail it as well.
  if (!GetDrawRect(rect, Trunc(width * factor), Trunc(height * factor), r)) return;
  // A stored placing far off any device draws nothing.
  if (!(r.x2 - r.x1 <= kMaxDrawnSide && r.y2 - r.y1 <= kMaxDrawnSide && std::abs(r.x1) < 1e9 && std::abs(r.y1) < 1e9) ||
      !std::isfinite(Rot))
    return;
  // The top bit says that a transparent colour is set; without it the word becomes 0 and no colour
  // is keyed out, whatever the low bits hold.
  const uint32_t trans = (static_cast<uint32_t>(TransColor) & 0x80000000u) ? static_cast<uint32_t>(TransColor) : 0;
  // An alpha of 0 or less means none was given and draws opaque.
  const int alpha = (Alpha > 0 ? Alpha : 255) & 0xFF;
  const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
  // The stored rotation reduced to one turn before any trigonometry: any
  // finite number of degrees then gives a finite transform.
  const double turn = std::fmod(Rot, 360.0);
  // Preferred way on an antialiased canvas. When the drawing object declines, control falls
  // through to the blit below, so nothing may be painted before that point.
  if (canvas.IsAntiAliased() && HxGdiGraphics::IsImageDraw()) {
    ImageOnDrawingObject d;
    d.dib = dib;
    d.bytes = m_Image.size();
    d.x = Trunc(r.x1), d.y = Trunc(r.y1), d.w = Trunc(r.x2 - r.x1), d.h = Trunc(r.y2 - r.y1);
    d.sw = width, d.sh = height;
    d.alpha = alpha;
    // The drawing object keys on 0xRRGGBB; the stored colour is 0x00BBGGRR.
    d.key = trans ? 0x80000000u | ((trans & 0xFF) << 16) | (trans & 0xFF00) | ((trans >> 16) & 0xFF) : 0;
    // Negated like the angle of the matrix below, so both ways turn in the same direction around
    // the same centre.
    if (turn != 0) d.turnDegrees = static_cast<float>(-turn), d.turnX = static_cast<float>(cx), d.turnY = static_cast<float>(cy);
    if (DrawImageOnDrawingObject(canvas, d)) return;
  }
  if (!canvas.HasDevice()) return;
  // The centre goes to the origin, the turn happens there and the last step moves it back; without
  // the two shifts the image would swing around the canvas origin.
  HxMatrix3 m = HxMatrix3::Translate(-cx, -cy);
  m.PostMultiply(HxMatrix3::Rotate(-turn * std::numbers::pi / 180.0));
  m.PostMultiply(HxMatrix3::Translate(cx, cy));
  const CanvasTransform xf{static_cast<float>(m.m[0][0]), static_cast<float>(m.m[0][1]), static_cast<float>(m.m[1][0]),
                 static_cast<float>(m.m[1][1]), static_cast<float>(m.m[2][0]), static_cast<float>(m.m[2][1])};
  // Has to be matched by the PopTransform at the end, or later drawing would be turned too.
  canvas.PushTransform(xf);
  PaintCanvas::DibBlit b;
  b.kind = PaintCanvas::DibBlit::kTransparent;
  b.x1 = HxRound(r.x1), b.y1 = HxRound(r.y1), b.x2 = HxRound(r.x2), b.y2 = HxRound(r.y2);
  b.dib = dib;
  b.sx2 = width, b.sy2 = height;
  b.alpha = alpha;
  b.colourWord = trans;
  canvas.PutDib(b);
  canvas.PopTransform();
}

// Returns 0 before touching a member if the length is too small, the block is cut short or its
// first word is not the block size. A 1 means the fields were read, not that an image came with
// them; IsReady tells that. The file position is not put back after the image.
int KvtScreenOverlay::Read(CFile* file, int length) {
  if (!file || length < kScreenOverlayBlockSize) return 0;
  // Taken before the read, as the stored offsets count from the block's first byte.
  const uint64_t p0 = file->GetPosition();
  uint8_t block[kScreenOverlayBlockSize];
  if (!DocReadExact(file, block, sizeof block)) return 0;
  if (Get<int32_t>(block, 0) != kScreenOverlayBlockSize) return 0;
  Ready = Get<int32_t>(block, 4);
  OverlayX = Get<double>(block, 16);
  OverlayY = Get<double>(block, 24);
  xounit = Get<int32_t>(block, 32);
  younit = Get<int32_t>(block, 36);
  ScreenX = Get<double>(block, 40);
  ScreenY = Get<double>(block, 48);
  xsunit = Get<int32_t>(block, 56);
  ysunit = Get<int32_t>(block, 60);
  SizeFactorX = Get<double>(block, 64);
  SizeFactorY = Get<double>(block, 72);
  xsizeunit = Get<int32_t>(block, 80);
  ysizeunit = Get<int32_t>(block, 84);
  TransColor = Get<int32_t>(block, 88);
  Alpha = Get<int32_t>(block, 92);
  m_Scale.Ctrl = Get<int32_t>(block, 96);
  m_Scale.MinDenomi = Get<float>(block, 100);
  m_Scale.MaxDenomi = Get<float>(block, 104);
  Rot = Get<double>(block, 108);
  const _FILEPTR_S title = Get<_FILEPTR_S>(block, kOffTitle);
  const _FILEPTR_S image = Get<_FILEPTR_S>(block, kOffImage);
  const _FILEPTR_S url = Get<_FILEPTR_S>(block, kOffUrl);
  Title.clear();
  if (title.count > 0 && title.length > 0) ReadFilePtrSString(file, &title, Title, p0, 0);
  // An image already held is kept and the stored one is not read.
  if (image.length > 0 && image.count > 0 && m_Image.empty()) {
    // Checked before anything is allocated: a count no image reaches, or
    // more than the compressed bytes can give.
    const uint64_t count = static_cast<uint64_t>(image.count);
    const uint64_t fileEnd = file->GetLength();
    const bool inside = image.offset > 0 && p0 + static_cast<uint64_t>(image.offset) <= fileEnd;
    // A stream of 1000 bytes may claim at most 1,032,000. The lower limit of 40 leaves room for
    // the header that IsUsableDib looks at.
    if (inside && count <= kMaxImageBytes && count <= kMaxInflateRatio * static_cast<uint64_t>(image.length) &&
        count >= 40) {
      std::vector<uint8_t> dib(static_cast<size_t>(count));
      file->Seek(static_cast<int64_t>(p0) + image.offset, CFile::begin);
      int result = 0;
      const uint64_t got = HxDecompressFromFile(file, dib.data(), count, nullptr, &result);
      // Decompressed into a local buffer and moved over once complete and checked, so a damaged
      // stream leaves m_Image empty rather than half filled.
      if (got >= count && IsUsableDib(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), dib.size()))
        m_Image = std::move(dib);
    }
  }
  Url.clear();
  if (url.count > 0 && url.length > 0) ReadFilePtrSString(file, &url, Url, p0, 0);
  return 1;
}

// Writes the block twice: first to reserve its place, then again with the file pointers, whose
// offsets are known only after texts and image are behind it. The file must therefore be seekable,
// and p0 must be the block's start.
void KvtScreenOverlay::WriteBlock(CFile* file) const {
  // Zeroed so that the bytes no field covers are written as zeros.
  uint8_t block[kScreenOverlayBlockSize] = {};
  Put<int32_t>(block, 0, kScreenOverlayBlockSize);
  Put<int32_t>(block, 4, Ready);
  Put<double>(block, 16, OverlayX);
  Put<double>(block, 24, OverlayY);
  Put<int32_t>(block, 32, xounit);
  Put<int32_t>(block, 36, younit);
  Put<double>(block, 40, ScreenX);
  Put<double>(block, 48, ScreenY);
  Put<int32_t>(block, 56, xsunit);
  Put<int32_t>(block, 60, ysunit);
  Put<double>(block, 64, SizeFactorX);
  Put<double>(block, 72, SizeFactorY);
  Put<int32_t>(block, 80, xsizeunit);
  Put<int32_t>(block, 84, ysizeunit);
  Put<int32_t>(block, 88, TransColor);
  Put<int32_t>(block, 92, Alpha);
  Put<int32_t>(block, 96, m_Scale.Ctrl);
  Put<float>(block, 100, m_Scale.MinDenomi);
  Put<float>(block, 104, m_Scale.MaxDenomi);
  Put<double>(block, 108, Rot);
  const uint64_t p0 = file->GetPosition();
  file->Write(block, sizeof block);
  _FILEPTR_S title{}, image{}, url{};
  if (!Title.empty()) WriteFilePtrSString(file, &title, Title, p0, 0);
  if (const BITMAPINFOHEADER* dib = GetImage()) {
    const uint64_t start = file->GetPosition();
    const uint64_t written = HxCompressToFile(dib, m_Image.size(), file);
    image.offset = static_cast<int64_t>(start - p0);
    image.count = static_cast<int32_t>(m_Image.size());
    // Length 0 marks a failed compression; Read then skips the image although its count is set.
    image.length = static_cast<int32_t>(written ? file->GetPosition() - start : 0);
  }
  if (!Url.empty()) WriteFilePtrSString(file, &url, Url, p0, 0);
  Put(block, kOffTitle, title);
  Put(block, kOffImage, image);
  Put(block, kOffUrl, url);
  // Remembered so that the position ends behind the last payload; without the final seek the
  // caller's next write would overwrite the texts and image.
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(p0), CFile::begin);
  file->Write(block, sizeof block);
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

namespace {

void WriteKey(const std::u16string& ini, const std::u16string& section, const char16_t* key,
              const std::u16string& value) {
  HxIniWrite(ini, section, key, &value);
}

// The fallback stands in when HxIniRead gives no value; longer values are cut to 8191 characters.
std::u16string ReadKey(const std::u16string& ini, const std::u16string& section, const char16_t* key,
                       const char16_t* fallback) {
  std::u16string v = HxIniRead(ini, section, key).value_or(fallback);
  if (v.size() > 8191) v.resize(8191);
  return v;
}

int ParseIntText(const std::u16string& v) { return HxParseIntW(v.c_str(), static_cast<int>(v.size())); }

int ReadInt(const std::u16string& ini, const std::u16string& section, const char16_t* key, const char16_t* fallback) {
  return static_cast<int>(ParseIntText(ReadKey(ini, section, key, fallback)));
}

double ReadDouble(const std::u16string& ini, const std::u16string& section, const char16_t* key,
                  const char16_t* fallback) {
  return HxParseNumber(ReadKey(ini, section, key, fallback).c_str());
}

}  // namespace

// The result is 1 even if the image could not be saved.
int KvtScreenOverlay::WriteIni(const std::u16string& ini, const std::u16string& section) const {
  WriteKey(ini, section, u"Title", Title);
  WriteKey(ini, section, u"Ready", HxFormat(u"%d", Ready));
  WriteKey(ini, section, u"OverlayX", HxFormatNumber(OverlayX, 3));
  WriteKey(ini, section, u"OverlayY", HxFormatNumber(OverlayY, 3));
  WriteKey(ini, section, u"ScreenX", HxFormatNumber(ScreenX, 3));
  WriteKey(ini, section, u"ScreenY", HxFormatNumber(ScreenY, 3));
  WriteKey(ini, section, u"SizeFactorX", HxFormatNumber(SizeFactorX, 3));
  WriteKey(ini, section, u"SizeFactorY", HxFormatNumber(SizeFactorY, 3));
  WriteKey(ini, section, u"xounit", HxFormat(u"%d", xounit));
  WriteKey(ini, section, u"younit", HxFormat(u"%d", younit));
  WriteKey(ini, section, u"xsunit", HxFormat(u"%d", xsunit));
  WriteKey(ini, section, u"ysunit", HxFormat(u"%d", ysunit));
  WriteKey(ini, section, u"xsizeunit", HxFormat(u"%d", xsizeunit));
  WriteKey(ini, section, u"ysizeunit", HxFormat(u"%d", ysizeunit));
  if (const BITMAPINFOHEADER* dib = GetImage()) {
    const std::u16string folder = HxPathParts(ini.c_str()).GetFolder();
    const std::u16string png = HxUniqueFileName(folder.c_str(), u"sovr", u".png");
    // The key is written after a successful save, so it doesn't name a PNG that failed. The
    // transparent colour goes into the file too, and ReadIni takes it back from there.
    if (!png.empty() && SavePngToFile(png.c_str(), dib, nullptr, 0, static_cast<uint32_t>(TransColor)) == RASTER_OK)
      WriteKey(ini, section, u"ImagePath", png);
  }
  WriteKey(ini, section, u"TransColor", HxFormat(u"%08X", static_cast<unsigned>(TransColor)));
  WriteKey(ini, section, u"Alpha", HxFormat(u"%d", Alpha));
  WriteKey(ini, section, u"Rot", HxFormatNumber(Rot, 1));
  WriteKey(ini, section, u"ScaleCtrl", HxFormat(u"%d", m_Scale.Ctrl));
  WriteKey(ini, section, u"MinScaleDenomi", HxFormat(u"%.0f", static_cast<double>(m_Scale.MinDenomi)));
  WriteKey(ini, section, u"MaxScaleDenomi", HxFormat(u"%.0f", static_cast<double>(m_Scale.MaxDenomi)));
  WriteKey(ini, section, u"Url", Url);
  return 1;
}

bool KvtScreenOverlay::ReadIni(const std::u16string& ini, const std::u16string& section) {
  Title = ReadKey(ini, section, u"Title", u"");
  Ready = ReadInt(ini, section, u"Ready", u"0");
  OverlayX = ReadDouble(ini, section, u"OverlayX", u"0");
  OverlayY = ReadDouble(ini, section, u"OverlayY", u"0");
  ScreenX = ReadDouble(ini, section, u"ScreenX", u"0");
  ScreenY = ReadDouble(ini, section, u"ScreenY", u"0");
  SizeFactorX = ReadDouble(ini, section, u"SizeFactorX", u"1");
  SizeFactorY = ReadDouble(ini, section, u"SizeFactorY", u"1");
  xounit = ReadInt(ini, section, u"xounit", u"0");
  younit = ReadInt(ini, section, u"younit", u"0");
  xsunit = ReadInt(ini, section, u"xsunit", u"0");
  ysunit = ReadInt(ini, section, u"ysunit", u"0");
  xsizeunit = ReadInt(ini, section, u"xsizeunit", u"0");
  ysizeunit = ReadInt(ini, section, u"ysizeunit", u"0");
  const std::u16string trans = ReadKey(ini, section, u"TransColor", u"");
  // Read as hexadecimal to match the %08X of WriteIni. This value is provisional: a colour found
  // in the PNG replaces it below.
  TransColor = static_cast<int>(HxParseHexW(trans.c_str(), static_cast<int>(trans.size())));
  const std::u16string png = ReadKey(ini, section, u"ImagePath", u"");
  if (!png.empty()) {
    RASTERDESC desc{};
    uint32_t word = 0;
    if (LoadPngFromFile(png.c_str(), &desc, &word, nullptr) == RASTER_OK && desc.lpHeader) {
      // A temporary overlay runs SetImage's checks, so this one keeps its colour and its former
      // image if the PNG's picture is refused.
      KvtScreenOverlay loaded;
      if (loaded.SetImage(desc.lpHeader, 0, 0)) {
        m_Image = std::move(loaded.m_Image);
        if (word & 0x80000000u) {
          const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(m_Image.data());
          uint32_t colour = word & 0xFFFFFF;
          const uint32_t index = word & 0xFF;
          // For palette images the low byte of the word is an index into the colour table. Entries
          // of 4 bytes follow the 40 byte header, so index 3 lies at offset 52; they store blue,
          // green, red, and red goes to the low byte here. An index past the table gives black.
          if (dib->biBitCount <= 8) {
            colour = 0;
            if (index < static_cast<uint32_t>(DibColorCount(dib))) {
              const uint8_t* entry = m_Image.data() + 40 + 4 * index;
              colour = entry[2] | (entry[1] << 8) | (entry[0] << 16);
            }
          }
          TransColor = static_cast<int>(colour | 0x80000000u);
        }
      }
    }
    // Runs after a failed load as well; the overlay has its own copy of the pixels by now.
    RasterFreeImage(&desc);
  }
  Alpha = ReadInt(ini, section, u"Alpha", u"");
  Rot = ReadDouble(ini, section, u"Rot", u"");
  m_Scale.Ctrl = ReadInt(ini, section, u"ScaleCtrl", u"");
  m_Scale.MinDenomi = static_cast<float>(ReadInt(ini, section, u"MinScaleDenomi", u""));
  m_Scale.MaxDenomi = static_cast<float>(ReadInt(ini, section, u"MaxScaleDenomi", u""));
  Url = ReadKey(ini, section, u"Url", u"");
  // Reports whether an image is held, including one from before the call, not whether the section
  // or its keys existed.
  return GetImage() != nullptr;
}
