// KvtWTiff: the object, opening for reading, the level table and whole-level reads.
#include "image/KvtWTiff.h"

#include "image/KvtImage.h"
#include "image/KvtWTiffRows.h"
#include "image/LibTiffGeo.h"
#include "image/LibTiffMessages.h"
#include "image/RasterDesc.h"
#include "image/WorldFile.h"
#include "platform/fs/FsSafeSave.h"
#include "util/EngineServices.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxRecords.h"

#include <memory>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

KvtWTiffNetLinkedHook NetLinkedService() {
  const KvtWTiffNetLinkedHook hook = EngineGetServices().TiffNetLinked;
  if (!hook) EngineServiceMissing("TiffNetLinked");
  return hook;
}

// The title is part of the path, so a buffer of the path's length plus a terminator can hold it;
// the string is then cut at the first null.
std::u16string FileTitle(const std::u16string& path) {
  std::u16string name(path.size() + 1, u'\0');
  HxSplitPath(path.c_str(), nullptr, nullptr, name.data(), nullptr);
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return name;
}

// Gives 72 when the tag is missing, not finite or beyond 1e9 in size, so that callers can round
// the result to an int.
float ResolutionOf(TIFF* tif) {
  float x = 72.0f;
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !std::isfinite(x) || std::fabs(x) > 1e9f) x = 72.0f;
  return x;
}

}  // namespace


int TiffCompressionWord(int compression) {
  switch (compression) {
    case COMPRESSION_LZW: return 1;
    case COMPRESSION_PACKBITS: return 2;
    case COMPRESSION_CCITTRLE: return 3;
    case COMPRESSION_CCITTFAX3: return 4;
    case COMPRESSION_CCITTFAX4: return 5;
    default: return 0;
  }
}

KvtWTiff::KvtWTiff() = default;

// libtiff's close writes what is pending, as Close does.
KvtWTiff::~KvtWTiff() {
  Close();
  // The level store has a descriptor apart from libtiff's handle; -1 means there is none to close.
  if (m_nStoreFd >= 0) ::close(m_nStoreFd);
}

bool KvtWTiff::GetDibHeader(BITMAPINFOHEADER* out) const {
  if (!out) return false;
  *out = m_DibHeader;
  // The header is copied out even when the answer is false; biSize stays 0 until a header has been
  // filled in.
  return m_DibHeader.biSize == 40;
}

int KvtWTiff::IsTiled() const { return m_pTiff && TIFFIsTiled(m_pTiff) ? 1 : 0; }

int KvtWTiff::OpenRead(const std::u16string& path) {
  if (path.empty()) return 0;
  if (KvtMgr* mgr = GetMgr()) {
    const KvtWTiffNetLinkedHook hook = NetLinkedService();
    if (hook && hook(mgr)) return 0;
  }
  // The former file is dropped before the new one is tried, so a failed open leaves none of its
  // levels behind.
  ClearLevels();
  Close();
  m_bGeoRef = 0;
  TIFF* tif = OpenTiffFile(path.c_str(), "r");
  if (!tif) return 0;
  m_bBigTiff = TIFFIsBigTIFF(tif) ? 1 : 0;
  m_bWriting = 0;
  m_strPath = path;
  m_pGeoRef = std::make_unique<GeoRefInfo>();
  // Has to run before the walk below, while the handle still stands on the first directory.
  ReadGeoTiffInfo(tif, m_pGeoRef.get());
  // The directories in file order, one pass down the chain.
  for (;;) {
    Level level;
    // An absent tag leaves its field at 0, so a striped directory has tile sizes of 0.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &level.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &level.height);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &level.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &level.tileHeight);
    m_Levels.push_back(level);
    // libtiff returns 0 both at the end of the chain and for a directory it cannot read, so a
    // damaged one ends the table and the levels before it stay listed.
    if (!TIFFReadDirectory(tif)) break;
  }
  // The walk ended on the last directory, while the layout and resolution below, and a later
  // ReadImage with level 0, use the current one. On failure tif is closed here because m_pTiff
  // does not hold it yet.
  if (!TIFFSetDirectory(tif, 0)) {
    TIFFClose(tif);
    ClearLevels();
    return 0;
  }
  const TiffLayout layout = TiffLayoutOf(tif, false);
  if (!m_Levels.empty()) {
    const int w = static_cast<int>(std::min<uint32_t>(m_Levels[0].width, INT32_MAX));
    const int h = static_cast<int>(std::min<uint32_t>(m_Levels[0].height, INT32_MAX));
    m_bGeoRef = 1;
    // A result of 0 means the tags gave no frame; a world file is then looked for, and m_bGeoRef
    // tells whether either was found.
    if (m_pGeoRef->ToCoordInfo(*this, w, h) == 0) {
      CoordInfo found;
      m_bGeoRef = FindWorldFile(path.c_str(), &found, w, h) ? 1 : 0;
      if (m_bGeoRef) SetData(found.Info());
    } else if (!m_pGeoRef->pageText.empty()) {
      SetTitle(m_pGeoRef->pageText);
    }
    m_DibHeader = BITMAPINFOHEADER{};
    m_DibHeader.biSize = 40;
    m_DibHeader.biWidth = w;
    m_DibHeader.biHeight = h;
    m_DibHeader.biPlanes = 1;
    // This is the depth ReadImage delivers before any reduction: three 16-bit samples give 48.
    m_DibHeader.biBitCount = static_cast<WORD>(layout.depth);
  }
  if (GetTitle().empty()) SetTitle(FileTitle(path));
  // The compression word takes the low bits and 0x200 marks separated inks, so an LZW file with
  // CMYK samples gives 0x201.
  m_nCompress = TiffCompressionWord(layout.compression) | (layout.photometric == PHOTOMETRIC_SEPARATED ? 0x200 : 0);
  m_nResolution = HxRound(ResolutionOf(tif));
  SetPathName(path);
  m_pTiff = tif;
  return static_cast<int>(m_Levels.size());
}

int KvtWTiff::ReadImage(KvtImage& image, int level, GeoRefInfo* georefOut, HxProgress* progress) {
  if (!m_pTiff || m_bWriting || m_Levels.empty()) return 0;
  // Levels count from 1 and directories from 0, so level 3 selects directory 2. Level 0 skips the
  // switch and reads whichever directory is current.
  if (level >= 1 && (level > static_cast<int>(m_Levels.size()) || !TIFFSetDirectory(m_pTiff, level - 1))) return 0;
  const TiffLayout l = TiffLayoutOf(m_pTiff, false);
  const float xres = ResolutionOf(m_pTiff);
  if (!KvtImage::CreateEx(&image, l.width, l.height, l.depth, 0, nullptr, 1, 0xFFFFFF)) {
    SetLibTiffMessage(u"メモリ不足でイメージを生成できません");
    return 0;
  }
  image.SetTitle(u"");
  if (l.depth <= 8) TiffLayoutPalette(m_pTiff, l, image.GetPalette(), image.GetColorCount());

  bool stopped = false;
  TiffBandReader reader;
  // A layout without a row conversion, or one Init refuses, skips the pixel loop; the frame, title
  // and other properties are still set below.
  if (l.kind != TiffRowKind::kNone && reader.Init(m_pTiff, l)) {
    const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(l.height)) : 0;
    unsigned counter = 0;
    BYTE* bits = KvtImage::GetBits(&image);
    const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&image));
    const int band = reader.BandHeight();
    for (int y = 0; y < l.height && !stopped; y += band) {
      // The last band is cut to the rows left: a height of 100 with bands of 64 gives 64 and then
      // 36.
      const int rows = std::min(band, l.height - y);
      // A strip that cannot be read ends the read; the rest stays white.
      if (!reader.ReadBand(static_cast<uint32_t>(y), rows, 0, static_cast<uint32_t>(l.width)) && !reader.Tiled())
        break;
      for (int k = 0; k < rows; ++k) {
        ++counter;
        // A nonzero Step asks to stop. The break leaves only the row loop; the stopped flag then
        // ends the band loop.
        if (progress && (counter & mask) == 1 && progress->Step(static_cast<int>(counter), l.height)) {
          stopped = true;
          break;
        }
        // The image stores its rows bottom up, so with a height of 100 the file's row 0 goes to
        // stored row 99.
        ConvertTiffRow(l, reader.Row(k), bits + size_t(l.height - 1 - (y + k)) * stride, l.width);
      }
      // A y beyond this point was the last band; leaving here keeps y += band from passing the int
      // range on very tall images.
      if (y > l.height - band) break;
    }
  }
  KvtImage::SetResolution(&image, HxRound(xres));

  GeoRefInfo geo;
  ReadGeoTiffInfo(m_pTiff, &geo);
  if (geo.ToCoordInfo(image, l.width, l.height) == 0) {
    image.SetCoordType(3);
    const int dpi = image.GetResolution();
    // Without a frame the paper size in millimetres comes from the resolution: 720 pixels at 72
    // dpi give 254 mm. A dpi of 0 would divide by zero.
    if (dpi > 0) {
      _COORDINFO& c = image.InfoForEdit();
      c.PaperSize = _FPOINT2D(l.width / double(dpi) * 25.4, l.height / double(dpi) * 25.4);
      c.PaperResolution = _FPOINT2D(dpi / 25.4, dpi / 25.4);
      image.Update();
    }
    CoordInfo found;
    if (FindWorldFile(m_strPath.c_str(), &found, l.width, l.height)) image.SetData(found.Info());
  } else if (!geo.pageText.empty()) {
    image.SetTitle(geo.pageText);
    if (!FrameIsRotated(image.Info())) image.SetRotation(geo.GetRotation());
    image.SetGeoTiffUserTm(geo.projectedCsType == 32767 ? 1 : 0);
    if (!geo.paramText.empty()) image.SetKey(u"GTCitationGeoKey", geo.paramText.c_str());
  }
  // Filled before the stop test, so a stopped read still hands over the georeference.
  if (georefOut) *georefOut = geo;
  image.SetNoData(geo.noData);
  image.SetTiffCompress(TiffCompressionWord(l.compression));
  KvtImage::SetCmyk(&image, l.photometric == PHOTOMETRIC_SEPARATED);
  if (image.GetTitle().empty()) image.SetTitle(FileTitle(m_strPath));
  if (stopped) return 0;
  if (m_nReduceMode != 0) {
    // The reduction replaces the memory block, so the DIB is taken out of the image and put back
    // afterwards. A depth it does not reduce comes back unchanged.
    BITMAPINFOHEADER* dib = KvtImage::DetachDib(&image);
    TiffReduceDibDepth(&dib, m_nReduceMode == 2);
    std::free(KvtImage::SetDib(&image, dib));
  }
  return 1;
}

KvtImage* KvtWTiff::ReadNewImage(int level, GeoRefInfo* georefOut, HxProgress* progress) {
  // The pointer frees the image when the read fails; on success ownership passes to the caller.
  auto image = std::make_unique<KvtImage>();
  return ReadImage(*image, level, georefOut, progress) ? image.release() : nullptr;
}

int LoadTiffImage(const std::u16string& path, KvtImage* image, GeoRefInfo* georefOut, int level,
                  HxProgress* progress) {
  if (!image) return 0;
  // A freshly opened file stands on its first directory, which is why level 0 means that one here.
  // The file is closed when this object goes out of scope.
  KvtWTiff tiff;
  if (tiff.OpenRead(path) <= 0) return 0;
  if (!tiff.ReadImage(*image, level, georefOut, progress)) return 0;
  image->SetBigTiff(tiff.IsBigTiff());
  return 1;
}

KvtImage* LoadTiffFile(const std::u16string& path, GeoRefInfo* georefOut, int level, HxProgress* progress) {
  auto image = std::make_unique<KvtImage>();
  return LoadTiffImage(path, image.get(), georefOut, level, progress) ? image.release() : nullptr;
}

// On a refusal or failed allocation the caller's block and pointer stay as they were; the old
// block is freed only once the new one is complete.
int TiffReduceDibDepth(BITMAPINFOHEADER** dibInOut, int stretch) {
  BITMAPINFOHEADER* dib = dibInOut ? *dibInOut : nullptr;
  if (!dib || dib->biWidth <= 0 || dib->biHeight == 0) return 0;
  const int bits = dib->biBitCount;
  if (bits != 16 && bits != 48 && bits != 64) return 0;
  const uint64_t w = static_cast<uint64_t>(dib->biWidth);
  // Widened before abs, because the lowest int has no positive counterpart. Rows are handled in
  // stored order, so a negative height keeps its meaning.
  const uint64_t h = static_cast<uint64_t>(std::abs(static_cast<int64_t>(dib->biHeight)));
  // DIB rows are padded to four bytes: 3 pixels of 48 bits take 18 bytes, stored as 20, and their
  // 24-bit form takes 9, stored as 12.
  const uint64_t srcStride = DibRowBytes(w * bits);
  const int outBits = bits == 16 ? 8 : bits / 2;
  const uint64_t dstStride = DibRowBytes(w * outBits);
  const uint32_t colours = bits == 16 ? 256 : 0;
  const uint64_t total = 40 + 4ull * colours + dstStride * h;
  auto* out = static_cast<BITMAPINFOHEADER*>(std::calloc(1, static_cast<size_t>(total)));
  if (!out) return 0;
  *out = *dib;
  out->biBitCount = static_cast<WORD>(outBits);
  out->biClrUsed = colours;
  out->biClrImportant = 0;
  out->biSizeImage = static_cast<DWORD>(dstStride * h);
  auto* palette = reinterpret_cast<RGBQUAD*>(out + 1);
  for (uint32_t i = 0; i < colours; ++i)
    palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  // The pixels follow the header and the biClrUsed palette entries.
  const BYTE* src = reinterpret_cast<const BYTE*>(dib + 1) + 4ull * dib->biClrUsed;
  BYTE* dst = reinterpret_cast<BYTE*>(palette + colours);
  auto sample = [&](uint64_t y, uint64_t i) {
    uint16_t v;
    std::memcpy(&v, src + y * srcStride + i * 2, 2);
    return v;
  };
  if (bits == 16) {
    // Starts at 1 so that an all-zero image does not divide by zero. With a largest sample of
    // 1000, a sample of 500 becomes 127 stretched, but 1 by its high byte.
    unsigned top = 1;
    if (stretch)
      for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) top = std::max<unsigned>(top, sample(y, x));
    for (uint64_t y = 0; y < h; ++y)
      for (uint64_t x = 0; x < w; ++x)
        dst[y * dstStride + x] = static_cast<BYTE>(stretch ? sample(y, x) * 255u / top : sample(y, x) >> 8);
  } else {
    const int n = bits / 16;
    static const int kOrder[4] = {2, 1, 0, 3};
    for (uint64_t y = 0; y < h; ++y)
      for (uint64_t x = 0; x < w; ++x)
        for (int c = 0; c < n; ++c)
          dst[y * dstStride + x * n + c] = static_cast<BYTE>(sample(y, x * n + kOrder[c]) >> 8);
  }
  std::free(dib);
  *dibInOut = out;
  return bits == 16 ? 1 : 2;
}
