// KvtImage files: loading and saving by the path's extension through the
// codec library. Every writer replaces its target safely (RasterEncodeToFile).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "image/BmpCodec.h"
#include "image/GifCodec.h"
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
#include "image/RasterLoad.h"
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

std::u16string LowerExtension(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = path.substr(dot);
  for (char16_t& c : ext) c = HxToLowerAscii(c);
  return ext;
}

int CanOpen(const std::u16string& path) {
  const int fd = HxRoadOpenName(RasterPath(path.c_str()).string(), O_RDONLY);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

void SetError(int* error, int code) {
  if (error) *error = code;
}

COLORREF PaletteColour(const BITMAPINFOHEADER* dib, unsigned index) {
  if (!dib || index >= dib->biClrUsed) return 0;
  const auto* table = reinterpret_cast<const RGBQUAD*>(dib + 1);
  return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
}

// The palette index holding the colour, -1 when none does.
int PaletteIndexOf(const KvtImage& image, COLORREF colour) {
  const RGBQUAD* table = image.GetPalette();
  for (int i = 0; i < image.GetColorCount(); ++i)
    if (RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) == colour) return i;
  return -1;
}

int DpiFromDensity(int density, int unit) {
  if (unit == 1) return density;
  if (unit == 2) return static_cast<int>(std::lround(density * 2.54));
  return 0;
}

}  // namespace

int KvtImage::LoadByExtension(const std::u16string& path, int* error, int page, HxProgress* progress) {
  const std::u16string ext = LowerExtension(path);
  m_bFrameFromFile = 0;
  m_strNoData.clear();
  if (ext == u".naiex") {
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
  if (ext == u".nai") {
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
  if (ext == u".ecw" || ext == u".jp2" || ext == u".j2k" || ext == u".sid") {
    // JPEG 2000 is decoded here, whole (a file the decoder refuses still goes
    // to a bound plug-in); only a bound plug-in reads ECW and MrSID, without
    // one the bridges answer null.
    int code = 0;
    BITMAPINFOHEADER* dib = nullptr;
    if (ext == u".jp2" || ext == u".j2k") dib = LoadJp2Whole(path.c_str());
    if (!dib)
      dib = ext == u".sid" ? MrSidLoadImage(path.c_str(), nullptr, &code, progress)
                           : EcwLoadImage(path.c_str(), nullptr, &code, progress);
    if (!dib) {
      SetError(error, 1002);
      return 0;
    }
    std::free(SetDib(this, dib));
    SetPathName(path);
    SetError(error, 0);
    return 1;
  }
  if (ext == u".pdf") {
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
    std::free(SetDib(this, DetachDib(page.get())));
    if (georeferenced) {
      SetData(page->Info());
      m_ControlPoints = page->m_ControlPoints;
      m_bFrameFromFile = 1;
    }
    m_nSourceFormat = 6;
    m_nResolution = static_cast<int>(std::lround(m_pDib->biXPelsPerMeter / 1000.0 * 25.4));
    SetPathName(path);
    SetError(error, 0);
    return 1;
  }
  const bool png = ext == u".png", gif = ext == u".gif", jpeg = ext == u".jpg" || ext == u".jpeg";
  const bool other = ext == u".bmp" || ext == u".dib" || ext == u".pcx" || ext == u".tga" || ext == u".tif" ||
                     ext == u".tiff";
  if (!png && !gif && !jpeg && !other) {
    SetError(error, 1002);
    return 0;
  }
  if (!CanOpen(path)) {
    SetError(error, 100);
    return 0;
  }
  if (ext == u".tif" || ext == u".tiff") return LoadTiff(path, error, page, progress);
  RASTERDESC desc{};
  BITMAPINFOHEADER* dib = nullptr;
  COLORREF transparent = 0xFFFFFFFFu;
  int dpi = 0;
  if (png) {
    uint32_t trns = 0;
    if (LoadPngFromFile(path.c_str(), &desc, &trns, nullptr) == RASTER_OK) dib = desc.lpHeader;
    else RasterFreeImage(&desc);  // a decoder that fails may leave its picture half made
    if (dib && (trns & PNG_TRANS_ON)) {
      transparent = dib->biBitCount <= 8
                        ? PaletteColour(dib, trns & 0xFFu)
                        : RGB(static_cast<BYTE>(trns >> 16), static_cast<BYTE>(trns >> 8), static_cast<BYTE>(trns));
    }
    int x = 0, y = 0, unit = 0;
    if (dib && GetPngResolution(path.c_str(), &x, &y, &unit) == RASTER_OK && unit == 1)
      dpi = static_cast<int>(std::lround(x * 0.0254));
  } else if (gif) {
    if (LoadGifFromFile(path.c_str(), &desc, nullptr, &transparent) == RASTER_OK) dib = desc.lpHeader;
    else RasterFreeImage(&desc);
  } else if (jpeg) {
    if (LoadJpegFromFile(path.c_str(), &desc, nullptr) == RASTER_OK) dib = desc.lpHeader;
    else RasterFreeImage(&desc);
    JpegInfoEx info{};
    if (dib && GetJpegInfoExFromFile(path.c_str(), &info) == RASTER_OK)
      dpi = DpiFromDensity(info.densityX, info.densityUnit);
  } else {
    dib = LoadImageByExtension(path.c_str());
  }
  if (!dib) {
    SetError(error, 102);
    return 0;
  }
  std::free(SetDib(this, dib));
  if (jpeg) TurnUpright(JpegExifOrientationOfFile(path.c_str()));
  SetMask(this, nullptr);
  ResetControlPoints(this);
  if (transparent != 0xFFFFFFFFu)
    SetTransparentColor(transparent);
  else
    ClearTransparentColor();
  m_nResolution = 0;
  if (dpi > 0) SetResolution(this, dpi);
  m_nCompress = jpeg ? 1 : 6;
  m_nSourceFormat = jpeg ? 1 : 0;
  SetPathName(path);
  SetError(error, 0);
  return 1;
}

int KvtImage::LoadTiff(const std::u16string& path, int* error, int page, HxProgress* progress) {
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
    if (LoadTiffFromFileChecked(path.c_str(), &desc, nullptr, &index, &dpi, page > 0 ? page : -1, &geo) == RASTER_OK && desc.lpHeader) {
      std::free(SetDib(this, desc.lpHeader));
      m_nResolution = 0;
      if (dpi > 0) SetResolution(this, dpi);
      m_nTiffCompress = index & 0xFF;
      KvtImage::SetCmyk(this, (index & kTiffCmykFlag) != 0);
      m_bFrameFromFile = geo.ToCoordInfo(*this, GetWidth(), GetHeight(this)) != 0 ? 1 : 0;
      m_strNoData = geo.noData;
      loaded = true;
    }
  }
  if (!loaded) {
    loaded = LoadTiffImage(path, this, nullptr, page, nullptr) != 0;
    // A TIFF without GeoTIFF tags or a world file is read as paper.
    m_bFrameFromFile = loaded && !IsPaper() ? 1 : 0;
  }
  if (!loaded) {
    SetError(error, 102);
    return 0;
  }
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

int KvtImage::SaveTiff(const std::u16string& path) const {
  if (IsLibTiffEnabled() || m_bBigTiff) {
    KvtWTiff tiff;
    if (!tiff.OpenWrite(path, m_bBigTiff ? 4 : 0)) return RASTER_ECREATE;
    if (tiff.WriteImage(this, 0, 0, m_bGeoTiffUserTm ? 1 : 0) != 1) return RASTER_EWRITE;
    return tiff.Close() ? RASTER_OK : RASTER_EWRITE;
  }
  int index = m_nTiffCompress < 0 ? (GetBitCount() == 1 ? TIFF_INDEX_T6 : TIFF_INDEX_LZW) : (m_nTiffCompress & 0xFF);
  if (index > TIFF_INDEX_T6) index = TIFF_INDEX_NONE;
  if (GetBitCount() != 1 && index >= TIFF_INDEX_MH) index = TIFF_INDEX_LZW;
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
  if (orientation < 2 || orientation > 8) return;
  for (int code : kSteps[orientation]) {
    if (code < 0) break;
    std::unique_ptr<KvtImage> turned(TurnFlip(code, nullptr, nullptr));
    if (!turned) return;
    std::free(SetDib(this, DetachDib(turned.get())));
  }
}

int KvtImage::TakeFrameBesideFile(const std::u16string& path, int width, int height) {
  if (LowerExtension(path) == u".nai") return 0;
  int found = 0;
  // A picture file carries no frame of its own here (the stored form does):
  // a grid-square code or map sheet number in its name gives one, unless the
  // setting turns that off.
  if (!HxConfGetInt(u"SystemEnvMgr", u"NoCoordFromName", 0)) {
    std::u16string name(path.size() + 1, u'\0');
    HxSplitPath(path.c_str(), nullptr, nullptr, name.data(), nullptr);
    if (SetFromSheetName(name.c_str())) found = 1;
  }
  // A world file beside the picture gives its frame.
  if (FindWorldFile(path.c_str(), this, width, height)) found = 1;
  return found;
}

BOOL KvtImage::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  if (!LoadByExtension(path, error, 0, progress)) return 0;
  // The file's own georeference is the better source than its name.
  if (!m_bFrameFromFile) TakeFrameBesideFile(path, GetWidth(), GetHeight(this));
  return 1;
}

BOOL KvtImage::LoadHeader(const std::u16string& path, BITMAPINFOHEADER* header, int* flags) {
  if (flags) *flags = 0;
  const std::u16string ext = LowerExtension(path);
  BITMAPINFOHEADER info{};
  int georef = 0;
  if (ext == u".pdf") {
    // No pixels are made for the header: only the georeference is read.
    const KvtImagePdfHooks& pdf = KvtImageGetPdfHooks();
    if (!pdf.georef || !CanOpen(path)) return 0;
    _FPOINT corners[4];
    int zone = 0;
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
    if (header) *header = info;
    return 1;
  }
  if (ext == u".tif" || ext == u".tiff") {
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
  if (!georef && TakeFrameBesideFile(path, info.biWidth, std::abs(info.biHeight))) georef = 1;
  if (header) *header = info;
  if (flags && georef) *flags |= 0x1000;
  return 1;
}

BOOL KvtImage::Save(const std::u16string& path, int* error, HxProgress* progress) {
  const std::u16string ext = LowerExtension(path);
  if (ext == u".naiex") return KvtBase::SaveXml(path, error, progress, 0);
  if (!m_pDib && ext != u".nai") {
    SetError(error, 90);
    return 0;
  }
  const char16_t* p = path.c_str();
  const int bits = GetBitCount();
  const int ppm = m_nResolution > 0 ? static_cast<int>(std::lround(m_nResolution * 1000.0 / 25.4)) : 0;
  int rc = RASTER_EVARIANT;
  if (ext == u".nai") {
    CMemFile mem;
    if (!WriteBinary(&mem, error, progress)) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(mem.GetBufferPtr()), mem.GetLength());
    rc = FsSaveFile(RasterPath(p).string(), bytes) ? RASTER_OK : RASTER_ECREATE;
  } else if (ext == u".png") {
    uint32_t trns = 0;
    if (m_bTransparent) {
      if (bits <= 8) {
        const int index = PaletteIndexOf(*this, m_crTransparent);
        if (index >= 0) trns = PNG_TRANS_ON | static_cast<uint32_t>(index);
      } else {
        trns = PNG_TRANS_ON | (static_cast<uint32_t>(m_crTransparent & 0xFF) << 16) | (m_crTransparent & 0xFF00) |
               ((m_crTransparent >> 16) & 0xFF);
      }
    }
    PngResolution res;
    if (ppm > 0) res.x = res.y = static_cast<uint32_t>(ppm);
    rc = SavePngToFile(p, m_pDib, nullptr, 0, trns, ppm > 0 ? &res : nullptr);
  } else if (ext == u".bmp" || ext == u".dib") {
    RASTERDESC desc{};
    rc = RasterDescFromDib(m_pDib, &desc);
    if (rc == RASTER_OK) rc = SaveBmpFile(p, &desc, 0);
  } else if (ext == u".jpg" || ext == u".jpeg") {
    JpegSaveSettings settings;
    if (m_nResolution > 0) {
      settings.densityX = settings.densityY = m_nResolution;
      settings.densityUnit = 1;
    }
    rc = SaveJpegToFile(p, m_pDib, nullptr, m_nJpegQuality, 0, &settings);
  } else if (ext == u".gif" || ext == u".pcx") {
    // Both writers take palette images: deeper ones are reduced to 256 colours.
    std::unique_ptr<KvtImage> reduced;
    const KvtImage* src = this;
    if (bits > 8) {
      reduced.reset(ReduceTo8Bit(this, 256, nullptr, progress));
      src = reduced.get();
    }
    if (!src) {
      rc = RASTER_ENOMEM;
    } else if (ext == u".gif") {
      const int index = m_bTransparent ? PaletteIndexOf(*src, m_crTransparent) : -1;
      rc = SaveGifToFile(p, src->m_pDib, nullptr, index >= 0 ? GIF_TRANSPARENT : 0, index);
    } else {
      const int res[2] = {m_nResolution, m_nResolution};
      rc = SavePcxToFile(p, src->m_pDib, m_nResolution > 0 ? res : nullptr, nullptr);
    }
  } else if (ext == u".pdf") {
    const KvtImagePdfHooks& pdf = KvtImageGetPdfHooks();
    if (!pdf.write) {
      SetError(error, 1002);
      return 0;
    }
    rc = pdf.write(*this, path) ? RASTER_OK : RASTER_ECREATE;
  } else if (ext == u".tif" || ext == u".tiff") {
    rc = SaveTiff(path);
  } else if (ext == u".tga") {
    // The writer takes 24 bits: other depths are widened (or lose their fourth byte).
    std::unique_ptr<KvtImage> wide;
    switch (bits) {
      case 1: wide.reset(Convert1To24(this, nullptr, progress)); break;
      case 4: wide.reset(Convert4To24(this, nullptr, progress)); break;
      case 8: wide.reset(Convert8To24(this, nullptr, progress)); break;
      case 32: wide.reset(Convert32To24(this, nullptr, progress)); break;
      default: break;
    }
    rc = SaveTgaToFile(p, wide ? wide->m_pDib : m_pDib, nullptr, 0);
  } else {
    SetError(error, 1002);
    return 0;
  }
  if (rc != RASTER_OK) {
    SetError(error, rc == RASTER_ECREATE || rc == RASTER_EWRITE ? 100 : 1003);
    return 0;
  }
  SetError(error, 0);
  return 1;
}
