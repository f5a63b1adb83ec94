// KvtImage files: each format's opening and creation, which the drivers'
// table (image/ImageDrivers.h) names; a file is opened by the driver its
// first bytes name and created by the driver of its extension. Every writer
// replaces its target safely (RasterEncodeToFile).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/ImageDrivers.h"
#include "image/Jp2Region.h"
#include "image/JpegCodec.h"
#include "image/JpegExif.h"
#include "image/KvtImage.h"
#include "image/KvtImagePdf.h"
#include "image/KvtWTiff.h"
#include "image/LibTiffMessages.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "image/RasterPluginBridge.h"
#include "image/TgaCodec.h"
#include "image/TiffCodec.h"
#include "image/WorldFile.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

#include <fstream>
#include <iterator>

namespace {

// Opens the file for reading and closes it again, so that an opener can report 100 for a file that
// cannot be read and keep 102 for one that can be read but not decoded.
int CanOpen(const std::u16string& path) {
  const int fd = HxRoadOpenName(RasterPath(path.c_str()).string(), O_RDONLY);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

// Callers may pass a null error pointer, so the openers and creators report their codes through
// here.
void SetError(int* error, int code) {
  if (error) *error = code;
}

// The palette lies directly behind the header, blue byte first, and is turned into a COLORREF. An
// index at or above biClrUsed gives 0 (black) instead of reading past the table.
COLORREF PaletteColour(const BITMAPINFOHEADER* dib, unsigned index) {
  if (!dib || index >= dib->biClrUsed) return 0;
  const auto* table = reinterpret_cast<const RGBQUAD*>(dib + 1);
  return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
}

// The palette index holding the colour, -1 when none does.
int PaletteIndexOf(const KvtImage& image, COLORREF colour) {
  const RGBQUAD* table = image.GetPalette();
  // The lowest index wins when the palette holds the colour twice.
  for (int i = 0; i < image.GetColorCount(); ++i)
    if (RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) == colour) return i;
  return -1;
}

// Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre is 299.72, rounded to
// 300. Any other unit gives 0, which TakeOpenedPicture takes as resolution unknown.
int DpiFromDensity(int density, int unit) {
  if (unit == 1) return density;
  if (unit == 2) return static_cast<int>(std::lround(density * 2.54));
  return 0;
}

}  // namespace

// Both members are cleared before the driver is looked up, so that neither a frame flag nor a
// no-data text of an earlier file stays behind when the new one has none or fails to open.
int KvtImage::LoadByExtension(const std::u16string& path, int* error, int page, HxProgress* progress) {
  m_bFrameFromFile = 0;
  m_strNoData.clear();
  const ImageDriver* driver = ImageDriverOfFile(path);
  if (!driver) {
    SetError(error, 1002);
    return 0;
  }
  // The table holds pointers to member functions, so every opener has this same parameter list,
  // including those that ignore the page or the progress.
  return (this->*driver->open)(*driver, path, error, page, progress);
}

// The state is set to 0 before reading and must be 1 afterwards: a document that reads without
// error but leaves another state is refused with 1003. When ReadXml itself fails, the error code
// is left to it.
int KvtImage::OpenXml(const ImageDriver&, const std::u16string& path, int* error, int, HxProgress* progress) {
  m_nXmlState = 0;
  if (!KvtBase::ReadXml(path, error, progress)) return 0;
  if (m_nXmlState != 1) {
    SetError(error, 1003);
    return 0;
  }
  SetPathName(path);
  SetError(error, 0);
  return 1;
}

// The file is read whole into memory and parsed from there. The string is declared before the
// memory file that works on its bytes, so it outlives it. An unreadable file gives 100; later
// errors are left to ReadBinary.
int KvtImage::OpenStored(const ImageDriver&, const std::u16string& path, int* error, int, HxProgress* progress) {
  std::string bytes;
  if (!HxRoadReadName(RasterPath(path.c_str()).string(), bytes)) {
    SetError(error, 100);
    return 0;
  }
  CMemFile mem(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  if (!ReadBinary(&mem, error, progress)) return 0;
  SetPathName(path);
  return 1;
}

int KvtImage::OpenPlugin(const ImageDriver& driver, const std::u16string& path, int* error, int,
                         HxProgress* progress) {
  // JPEG 2000 is decoded here, whole (a file the decoder refuses still goes
  // to a bound plug-in); only a bound plug-in reads ECW and MrSID, without
  // one the bridges answer null.
  const std::string_view name = driver.name;
  // The bridges' own code is not passed on: whatever they put here, a missing picture is reported
  // as 1002.
  int code = 0;
  BITMAPINFOHEADER* dib = nullptr;
  // A JPEG 2000 file that yields no picture here falls through to the ECW bridge below, since only
  // the name MrSID selects the other one.
  if (name == "JPEG2000") dib = LoadJp2Whole(path.c_str());
  if (!dib)
    dib = name == "MrSID" ? MrSidLoadImage(path.c_str(), nullptr, &code, progress)
                          : EcwLoadImage(path.c_str(), nullptr, &code, progress);
  if (!dib) {
    SetError(error, 1002);
    return 0;
  }
  // SetDib hands back the picture it replaces and the caller must free it; freeing null is
  // harmless when there was none.
  std::free(SetDib(this, dib));
  SetPathName(path);
  SetError(error, 0);
  return 1;
}

// Error 1002 means that no rasteriser is installed, 102 that the file can be read but gave no
// page, and 100 that it cannot be read.
int KvtImage::OpenPdf(const ImageDriver&, const std::u16string& path, int* error, int, HxProgress*) {
  // The first page rasterised, with the georeference the PDF carries.
  const KvtImagePdfHooks& pdf = KvtImageGetPdfHooks();
  if (!pdf.rasterize) {
    SetError(error, 1002);
    return 0;
  }
  int georeferenced = 0;
  std::unique_ptr<KvtImage> page(pdf.rasterize(path, &georeferenced));
  if (!page || !page->m_pDib) {
    SetError(error, CanOpen(path) ? 102 : 100);
    return 0;
  }
  // The picture is detached from the page first, so that this image becomes its only owner before
  // the page is destroyed at the end of the method.
  std::free(SetDib(this, DetachDib(page.get())));
  // The frame and control points are taken over only when they came from the PDF. The flag then
  // keeps LoadFile from replacing them with a frame from the file name or a world file.
  if (georeferenced) {
    SetData(page->Info());
    m_ControlPoints = page->m_ControlPoints;
    m_bFrameFromFile = 1;
  }
  m_nSourceFormat = 6;
  // Pixels per metre become dots per inch: 11811 / 1000 * 25.4 is 299.9994, rounded to 300.
  m_nResolution = static_cast<int>(std::lround(m_pDib->biXPelsPerMeter / 1000.0 * 25.4));
  SetPathName(path);
  SetError(error, 0);
  return 1;
}

int KvtImage::OpenPng(const ImageDriver&, const std::u16string& path, int* error, int, HxProgress*) {
  if (!CanOpen(path)) return SetError(error, 100), 0;
  RASTERDESC desc{};
  uint32_t trns = 0;
  BITMAPINFOHEADER* dib = nullptr;
  if (LoadPngFromFile(path.c_str(), &desc, &trns, nullptr) == RASTER_OK) dib = desc.lpHeader;
  else RasterFreeImage(&desc);  // a decoder that fails may leave its picture half made
  // All bits set stands for no transparent colour. It cannot clash with a real one, because RGB()
  // leaves the top byte clear.
  COLORREF transparent = 0xFFFFFFFFu;
  // For palette images the low byte of the word is a palette index. For deeper ones the word holds
  // red, green and blue from bit 16 down, the reverse of a COLORREF: 0xFF8000 becomes RGB(255,
  // 128, 0), which is 0x0080FF. CreatePng packs the word the same way.
  if (dib && (trns & PNG_TRANS_ON)) {
    transparent = dib->biBitCount <= 8
                      ? PaletteColour(dib, trns & 0xFFu)
                      : RGB(static_cast<BYTE>(trns >> 16), static_cast<BYTE>(trns >> 8), static_cast<BYTE>(trns));
  }
  int x = 0, y = 0, unit = 0, dpi = 0;
  // Only unit 1, pixels per metre, gives a resolution: 11811 * 0.0254 rounds to 300. With another
  // unit dpi stays 0 and the resolution counts as unknown.
  if (dib && GetPngResolution(path.c_str(), &x, &y, &unit) == RASTER_OK && unit == 1)
    dpi = static_cast<int>(std::lround(x * 0.0254));
  return TakeOpenedPicture(path, dib, transparent, dpi, false, error);
}

int KvtImage::OpenGif(const ImageDriver&, const std::u16string& path, int* error, int, HxProgress*) {
  if (!CanOpen(path)) return SetError(error, 100), 0;
  RASTERDESC desc{};
  BITMAPINFOHEADER* dib = nullptr;
  COLORREF transparent = 0xFFFFFFFFu;
  // The decoder overwrites the transparent colour only if it has one to report; the starting value
  // means none. No resolution is read, so 0 is passed on.
  if (LoadGifFromFile(path.c_str(), &desc, nullptr, &transparent) == RASTER_OK) dib = desc.lpHeader;
  else RasterFreeImage(&desc);
  return TakeOpenedPicture(path, dib, transparent, 0, false, error);
}

int KvtImage::OpenJpeg(const ImageDriver&, const std::u16string& path, int* error, int, HxProgress*) {
  if (!CanOpen(path)) return SetError(error, 100), 0;
  RASTERDESC desc{};
  BITMAPINFOHEADER* dib = nullptr;
  if (LoadJpegFromFile(path.c_str(), &desc, nullptr) == RASTER_OK) dib = desc.lpHeader;
  else RasterFreeImage(&desc);
  JpegInfoEx info{};
  int dpi = 0;
  if (dib && GetJpegInfoExFromFile(path.c_str(), &info) == RASTER_OK)
    dpi = DpiFromDensity(info.densityX, info.densityUnit);
  // The picture must be in place before it is turned, because TurnUpright works on the picture
  // this image holds. The horizontal density alone sets the resolution.
  if (!TakeOpenedPicture(path, dib, 0xFFFFFFFFu, dpi, true, error)) return 0;
  TurnUpright(JpegExifOrientationOfFile(path.c_str()));
  return 1;
}

// Serves the formats whose driver supplies a plain decode function. A null result is not tested
// here, as TakeOpenedPicture turns it into error 102.
int KvtImage::OpenDecoded(const ImageDriver& driver, const std::u16string& path, int* error, int, HxProgress*) {
  if (!CanOpen(path)) return SetError(error, 100), 0;
  return TakeOpenedPicture(path, driver.decode(path.c_str()), 0xFFFFFFFFu, 0, false, error);
}

// The common end of the PNG, GIF, JPEG and plain decoders. It takes ownership of dib and drops
// what belonged to the previous picture: mask, control points, transparent colour and resolution.
// With a null dib it reports 102 and leaves the image as it was.
int KvtImage::TakeOpenedPicture(const std::u16string& path, BITMAPINFOHEADER* dib, COLORREF transparent, int dpi,
                                bool jpeg, int* error) {
  if (!dib) {
    SetError(error, 102);
    return 0;
  }
  std::free(SetDib(this, dib));
  SetMask(this, nullptr);
  ResetControlPoints(this);
  if (transparent != 0xFFFFFFFFu)
    SetTransparentColor(transparent);
  else
    ClearTransparentColor();
  // Cleared first, since SetResolution is called only for a known dpi and the old picture's value
  // would otherwise remain.
  m_nResolution = 0;
  if (dpi > 0) SetResolution(this, dpi);
  m_nCompress = jpeg ? 1 : 6;
  m_nSourceFormat = jpeg ? 1 : 0;
  SetPathName(path);
  SetError(error, 0);
  return 1;
}

int KvtImage::LoadTiff(const ImageDriver&, const std::u16string& path, int* error, int page, HxProgress* progress) {
  if (!CanOpen(path)) return SetError(error, 100), 0;
  // libtiff by default; with the LibTIFF setting off the codec library's own
  // reader, and libtiff when that one gives up. Both count pages from 1; page
  // 0 (or below) is the first.
  if (page < 0) page = 0;
  ClearLibTiffMessages();
  bool loaded = false;
  if (!IsLibTiffEnabled()) {
    RASTERDESC desc{};
    int index = 0, dpi = 0;
    GeoRefInfo geo;
    // This reader is given -1 where no page was asked for, while LoadTiffImage below gets the 0
    // itself.
    if (LoadTiffFromFileChecked(path.c_str(), &desc, nullptr, &index, &dpi, page > 0 ? page : -1, &geo) == RASTER_OK && desc.lpHeader) {
      std::free(SetDib(this, desc.lpHeader));
      m_nResolution = 0;
      if (dpi > 0) SetResolution(this, dpi);
      // The index word carries the compression in its low byte and the CMYK mark as a separate
      // flag; SaveTiff joins the two again.
      m_nTiffCompress = index & 0xFF;
      KvtImage::SetCmyk(this, (index & kTiffCmykFlag) != 0);
      // The frame is worked out from the size of the new picture, so this has to follow SetDib.
      m_bFrameFromFile = geo.ToCoordInfo(*this, GetWidth(), GetHeight(this)) != 0 ? 1 : 0;
      m_strNoData = geo.noData;
      loaded = true;
    }
  }
  // Reached with the setting on, and also when the reader above gave up.
  if (!loaded) {
    loaded = LoadTiffImage(path, this, nullptr, page, nullptr) != 0;
    // A TIFF without GeoTIFF tags or a world file is read as paper.
    m_bFrameFromFile = loaded && !IsPaper() ? 1 : 0;
  }
  if (!loaded) {
    SetError(error, 102);
    return 0;
  }
  // Much the same resets as in TakeOpenedPicture, but m_nResolution is not touched here, so a
  // value set while reading is kept.
  SetMask(this, nullptr);
  ResetControlPoints(this);
  ClearTransparentColor();
  m_nCompress = 6;
  m_nSourceFormat = 0;
  SetPathName(path);
  (void)progress;
  SetError(error, 0);
  return 1;
}

// Returns a RASTER_ code, which CreateTiff passes through Created. An image marked BigTIFF takes
// the first branch even when the LibTIFF setting is off.
int KvtImage::SaveTiff(const std::u16string& path) const {
  if (IsLibTiffEnabled() || m_bBigTiff) {
    KvtWTiff tiff;
    if (!tiff.OpenWrite(path, m_bBigTiff ? 4 : 0)) return RASTER_ECREATE;
    if (tiff.WriteImage(this, 0, 0, m_bGeoTiffUserTm ? 1 : 0) != 1) return RASTER_EWRITE;
    // The result of Close counts too: a file that cannot be finished is a write error even though
    // WriteImage succeeded.
    return tiff.Close() ? RASTER_OK : RASTER_EWRITE;
  }
  // A negative setting means none chosen: T6 for 1-bit images, LZW for the others. A value above
  // T6 is written uncompressed.
  int index = m_nTiffCompress < 0 ? (GetBitCount() == 1 ? TIFF_INDEX_T6 : TIFF_INDEX_LZW) : (m_nTiffCompress & 0xFF);
  if (index > TIFF_INDEX_T6) index = TIFF_INDEX_NONE;
  // The codes from MH to T6 are fax compressions for 1-bit images, so an 8-bit image set to T6 is
  // written as LZW.
  if (GetBitCount() != 1 && index >= TIFF_INDEX_MH) index = TIFF_INDEX_LZW;
  // Added after the range checks, which compare the bare index. An unknown resolution is written
  // as 300 below.
  if (GetBitCount() == 32 && m_bCmyk) index |= kTiffCmykFlag;
  const std::u16string title = GetTitle();
  return SaveTiffToFile(path.c_str(), m_pDib, nullptr, index, m_nResolution > 0 ? m_nResolution : 300, -1, this,
                        m_bGeoTiffUserTm, nullptr, title.c_str(), m_strNoData.c_str());
}

void KvtImage::TurnUpright(int orientation) {
  // Exif orientations 2 to 8 as turn codes: mirrored, half turn, upside
  // down, clockwise then mirrored, clockwise, counter-clockwise then
  // mirrored, counter-clockwise.
  static const int kSteps[9][2] = {{-1, -1}, {-1, -1}, {4, -1}, {2, -1}, {3, -1}, {0, 4}, {0, -1}, {1, 4}, {1, -1}};
  // Orientation 1 is already upright, and values outside 2 to 8 are ignored.
  if (orientation < 2 || orientation > 8) return;
  // Each step works on the result of the one before. Orientation 5 runs code 0 (clockwise) and
  // then 4 (mirrored); orientation 6 runs code 0 and stops at the -1. If a turn yields no image,
  // the picture stays as the earlier steps left it.
  for (int code : kSteps[orientation]) {
    if (code < 0) break;
    std::unique_ptr<KvtImage> turned(TurnFlip(code, nullptr, nullptr));
    if (!turned) return;
    std::free(SetDib(this, DetachDib(turned.get())));
  }
}

// Returns 1 when the name or a world file gave a frame. The size is a parameter because LoadHeader
// calls this without holding a picture. The world file comes second, so its frame replaces the one
// from the name.
int KvtImage::TakeFrameBesideFile(const std::u16string& path, int width, int height) {
  if (ImageFileExtension(path) == u".nai") return 0;
  int found = 0;
  // A picture file carries no frame of its own here (the stored form does):
  // a grid-square code or map sheet number in its name gives one, unless the
  // setting turns that off.
  if (!HxConfGetInt(u"SystemEnvMgr", u"NoCoordFromName", 0)) {
    // No part of a path is longer than the path, so this buffer holds the name and its terminating
    // zero.
    std::u16string name(path.size() + 1, u'\0');
    HxSplitPath(path.c_str(), nullptr, nullptr, name.data(), nullptr);
    if (SetFromSheetName(name.c_str())) found = 1;
  }
  // A world file beside the picture gives its frame.
  if (FindWorldFile(path.c_str(), this, width, height)) found = 1;
  return found;
}

// The lookup's result is not used: a picture without any frame still counts as loaded.
BOOL KvtImage::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  if (!LoadByExtension(path, error, 0, progress)) return 0;
  // The file's own georeference is the better source than its name.
  if (!m_bFrameFromFile) TakeFrameBesideFile(path, GetWidth(), GetHeight(this));
  return 1;
}

// Fills in the properties and the frame without giving this image any pixels. Bit 0x1000 of flags
// is set when a frame was found. On failure flags is 0 and header is not written.
BOOL KvtImage::LoadHeader(const std::u16string& path, BITMAPINFOHEADER* header, int* flags) {
  if (flags) *flags = 0;
  const ImageDriver* driver = ImageDriverOfFile(path);
  const std::string_view format = driver ? driver->name : "";
  BITMAPINFOHEADER info{};
  int georef = 0;
  if (format == "PDF") {
    // No pixels are made for the header: only the georeference is read.
    const KvtImagePdfHooks& pdf = KvtImageGetPdfHooks();
    if (!pdf.georef || !CanOpen(path)) return 0;
    _FPOINT corners[4];
    int zone = 0;
    // The corners arrive in degrees, so the frame is first built as CoordType 2; a zone above 0
    // then converts it to plane coordinates of that zone. A PDF without a georeference still
    // succeeds, with flags left at 0.
    if (pdf.georef(path, corners, &zone)) {
      _COORDINFO frame = ZeroCoordInfo();
      frame.CoordType = 2;
      frame.JGD = 1;
      SetData(frame);
      SetCorners(corners);
      Update();
      if (zone > 0) {
        ConvertToRect(zone);
        Update();
      }
      if (flags) *flags |= 0x1000 | 0x2000 | 0x4000;
    }
    m_nSourceFormat = 6;
    SetPathName(path);
    // For a PDF the header handed out is all zeros, so a caller cannot take a picture size from
    // it.
    if (header) *header = info;
    return 1;
  }
  if (format == "TIFF") {
    KvtWTiff tiff;
    if (tiff.OpenRead(path) <= 0 || !tiff.GetDibHeader(&info)) return 0;
    SetData(tiff.Info());
    SetTitle(tiff.GetTitle());
    m_nResolution = tiff.GetResolution();
    m_nTiffCompress = tiff.GetCompressWord() & 0xFF;
    m_bCmyk = tiff.IsCmyk() ? 1 : 0;
    m_bBigTiff = tiff.IsBigTiff();
    m_nCompress = 6;
    m_nSourceFormat = 0;
    georef = tiff.HasGeoRef();
  } else {
    // The other formats have no reader of their header alone: the picture is
    // read whole into a scratch image and only its properties are kept.
    KvtImage whole;
    // LoadByExtension is used rather than LoadFile, so that the search by name and world file is
    // made once, below, and on this image instead of the scratch one.
    if (!whole.LoadByExtension(path, nullptr, 0, nullptr) || !whole.m_pDib) return 0;
    info = *whole.m_pDib;
    SetData(whole.Info());
    SetTitle(whole.GetTitle());
    m_nResolution = whole.m_nResolution;
    m_nCompress = whole.m_nCompress;
    m_nSourceFormat = whole.m_nSourceFormat;
    georef = whole.m_bFrameFromFile;
  }
  SetPathName(path);
  // A DIB stored top-down has a negative height, hence the absolute value.
  if (!georef && TakeFrameBesideFile(path, info.biWidth, std::abs(info.biHeight))) georef = 1;
  if (header) *header = info;
  if (flags && georef) *flags |= 0x1000;
  return 1;
}

// The driver follows the extension of the target, not the format the image came from. The picture
// is tested first, so an image without one gets 90 even when the extension is unknown too.
BOOL KvtImage::Save(const std::u16string& path, int* error, HxProgress* progress) {
  const ImageDriver* driver = ImageDriverOfExtension(path);
  // The document's own forms are written without a picture too.
  const std::string_view format = driver ? driver->name : "";
  if (!m_pDib && format != "NAI" && format != "NAIEX") {
    SetError(error, 90);
    return 0;
  }
  if (!driver || !driver->create) {
    SetError(error, 1002);
    return 0;
  }
  return (this->*driver->create)(path, error, progress);
}

int KvtImage::CreateXml(const std::u16string& path, int* error, HxProgress* progress) {
  return KvtBase::SaveXml(path, error, progress, 0);
}

// The stored form is built completely in memory first, so a failure of WriteBinary leaves the
// target file untouched.
int KvtImage::CreateStored(const std::u16string& path, int* error, HxProgress* progress) {
  CMemFile mem;
  if (!WriteBinary(&mem, error, progress)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(mem.GetBufferPtr()), mem.GetLength());
  return Created(FsSaveFile(RasterPath(path.c_str()).string(), bytes) ? RASTER_OK : RASTER_ECREATE, error);
}

int KvtImage::CreatePng(const std::u16string& path, int* error, HxProgress*) {
  uint32_t trns = 0;
  if (m_bTransparent) {
    // A transparent colour that the palette does not hold is dropped, and the file is written
    // without transparency.
    if (GetBitCount() <= 8) {
      const int index = PaletteIndexOf(*this, m_crTransparent);
      if (index >= 0) trns = PNG_TRANS_ON | static_cast<uint32_t>(index);
    } else {
      // A COLORREF has red lowest while the writer's word has it highest: pure red, 0x0000FF, goes
      // out as 0xFF0000 plus the flag.
      trns = PNG_TRANS_ON | (static_cast<uint32_t>(m_crTransparent & 0xFF) << 16) | (m_crTransparent & 0xFF00) |
             ((m_crTransparent >> 16) & 0xFF);
    }
  }
  const int ppm = PixelsPerMetre();
  PngResolution res;
  if (ppm > 0) res.x = res.y = static_cast<uint32_t>(ppm);
  return Created(SavePngToFile(path.c_str(), m_pDib, nullptr, 0, trns, ppm > 0 ? &res : nullptr), error);
}

int KvtImage::CreateBmp(const std::u16string& path, int* error, HxProgress*) {
  RASTERDESC desc{};
  int rc = RasterDescFromDib(m_pDib, &desc);
  if (rc == RASTER_OK) rc = SaveBmpFile(path.c_str(), &desc, 0);
  return Created(rc, error);
}

int KvtImage::CreateJpeg(const std::u16string& path, int* error, HxProgress*) {
  JpegSaveSettings settings;
  // Density unit 1 is dots per inch, as DpiFromDensity reads it back. Without a resolution the
  // default settings stand.
  if (m_nResolution > 0) {
    settings.densityX = settings.densityY = m_nResolution;
    settings.densityUnit = 1;
  }
  return Created(SaveJpegToFile(path.c_str(), m_pDib, nullptr, m_nJpegQuality, 0, &settings), error);
}

int KvtImage::CreateGif(const std::u16string& path, int* error, HxProgress* progress) {
  std::unique_ptr<KvtImage> reduced;
  const KvtImage* src = PaletteForm(reduced, progress);
  if (!src) return Created(RASTER_ENOMEM, error);
  // The index is looked up in the image that is written: after a reduction the palette is a new
  // one, and if it no longer holds the exact colour the GIF has no transparency.
  const int index = m_bTransparent ? PaletteIndexOf(*src, m_crTransparent) : -1;
  return Created(SaveGifToFile(path.c_str(), src->m_pDib, nullptr, index >= 0 ? GIF_TRANSPARENT : 0, index), error);
}

int KvtImage::CreatePcx(const std::u16string& path, int* error, HxProgress* progress) {
  std::unique_ptr<KvtImage> reduced;
  const KvtImage* src = PaletteForm(reduced, progress);
  if (!src) return Created(RASTER_ENOMEM, error);
  const int res[2] = {m_nResolution, m_nResolution};
  return Created(SavePcxToFile(path.c_str(), src->m_pDib, m_nResolution > 0 ? res : nullptr, nullptr), error);
}

// The result points either to this image or to the copy held by reduced, so the caller must keep
// reduced until the file is written. Null means the reduction failed.
const KvtImage* KvtImage::PaletteForm(std::unique_ptr<KvtImage>& reduced, HxProgress* progress) const {
  // The GIF and PCX writers take palette images: deeper ones are reduced to 256 colours.
  if (GetBitCount() <= 8) return this;
  reduced.reset(ReduceTo8Bit(this, 256, nullptr, progress));
  return reduced.get();
}

int KvtImage::CreatePdf(const std::u16string& path, int* error, HxProgress*) {
  const KvtImagePdfHooks& pdf = KvtImageGetPdfHooks();
  if (!pdf.write) {
    SetError(error, 1002);
    return 0;
  }
  return Created(pdf.write(*this, path) ? RASTER_OK : RASTER_ECREATE, error);
}

int KvtImage::CreateTiff(const std::u16string& path, int* error, HxProgress*) {
  return Created(SaveTiff(path), error);
}

int KvtImage::CreateTga(const std::u16string& path, int* error, HxProgress* progress) {
  // The writer takes 24 bits: other depths are widened (or lose their fourth byte).
  std::unique_ptr<KvtImage> wide;
  // A 24-bit image takes the default branch and is written as it is, without a copy.
  switch (GetBitCount()) {
    case 1: wide.reset(Convert1To24(this, nullptr, progress)); break;
    case 4: wide.reset(Convert4To24(this, nullptr, progress)); break;
    case 8: wide.reset(Convert8To24(this, nullptr, progress)); break;
    case 32: wide.reset(Convert32To24(this, nullptr, progress)); break;
    default: break;
  }
  return Created(SaveTgaToFile(path.c_str(), wide ? wide->m_pDib : m_pDib, nullptr, 0), error);
}

// The reverse of the conversion in OpenPng: 300 dots per inch gives 11811. An unknown resolution
// gives 0.
int KvtImage::PixelsPerMetre() const {
  return m_nResolution > 0 ? static_cast<int>(std::lround(m_nResolution * 1000.0 / 25.4)) : 0;
}

// Turns a writer's code into the 1 or 0 of the creators: failures to create or write the file
// become error 100, any other failure 1003.
int KvtImage::Created(int rc, int* error) {
  if (rc != RASTER_OK) {
    SetError(error, rc == RASTER_ECREATE || rc == RASTER_EWRITE ? 100 : 1003);
    return 0;
  }
  SetError(error, 0);
  return 1;
}
