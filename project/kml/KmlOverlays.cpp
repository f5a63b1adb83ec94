// Overlay and icon images of the KML import, and ground overlays turned into
// pictures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <memory>
#include <system_error>
#include <vector>

#include "coord/TmParams.h"
#include "geom/HxAffine.h"
#include "geom/HxMatrix3.h"
#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/JpegCodec.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/kml/KmlImport.h"
#include "project/kml/KmlImportParts.h"
#include "shape/ShapeIcons.h"
#include "shape/kml/KmlReader.h"
#include "style/RenderParams.h"
#include "style/ScaleDispControl.h"
#include "style/StyleRecords.h"
#include "platform/fs/FsSafeSave.h"
#include "util/HxRoad.h"
#include "util/HxFileTemp.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace kml_import {
namespace {

constexpr uint32_t kTransparentOn = 0x80000000u;

bool IsPngBytes(const uint8_t* b, size_t n) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return n >= 8 && std::memcmp(b, kSig, 8) == 0;
}

bool IsGifBytes(const uint8_t* b, size_t n) { return n >= 6 && std::memcmp(b, "GIF8", 4) == 0; }

// The decoded image as one std::malloc'd packed DIB; the descriptor is freed.
BITMAPINFOHEADER* TakePackedDib(RASTERDESC& d, int rc) {
  BITMAPINFOHEADER* out = nullptr;
  if (rc == RASTER_OK && d.lpHeader) {
    const size_t size = PackedDibSize(d.lpHeader);
    if (size >= sizeof(BITMAPINFOHEADER) && (out = static_cast<BITMAPINFOHEADER*>(std::malloc(size))))
      std::memcpy(out, d.lpHeader, size);
  }
  RasterFreeImage(&d);
  return out;
}

// The PNG codec's transparency as a colour word: for a palette image the
// reported palette index becomes that entry's colour; a direct-colour image
// reports red in the high byte, which the word carries in the low byte, as
// every colour of the import does. The high bit is set; 0 without one.
uint32_t PngTransparentWord(uint32_t reported, const RASTERDESC& d) {
  if (!(reported & PNG_TRANS_ON) || !d.lpHeader) return 0;
  if (d.lpHeader->biBitCount <= 8) {
    const uint32_t index = reported & 0xFF;
    const int colours = DibColorCount(d.lpHeader);
    if (!d.lpPalette || static_cast<int>(index) >= colours) return 0;
    const RGBQUAD& q = d.lpPalette[index];
    return kTransparentOn | q.rgbRed | static_cast<uint32_t>(q.rgbGreen) << 8 | static_cast<uint32_t>(q.rgbBlue) << 16;
  }
  return kTransparentOn | ((reported >> 16) & 0xFF) | (reported & 0xFF00) | (reported & 0xFF) << 16;
}

BITMAPINFOHEADER* DecodePng(const uint8_t* bytes, size_t size, uint32_t& transparent) {
  RASTERDESC d{};
  uint32_t reported = 0;
  const int rc = LoadPngFromMemory(bytes, size, &d, &reported, nullptr);
  if (rc == RASTER_OK) transparent = PngTransparentWord(reported, d);
  return TakePackedDib(d, rc);
}

// The GIF decoder reads files only: the bytes go into a private temporary
// file (created exclusively), which is removed again.
BITMAPINFOHEADER* DecodeGif(const uint8_t* bytes, size_t size, uint32_t& transparent) {
  const std::u16string path = HxMakeTempFile(u"kml", u".gif");
  if (path.empty()) return nullptr;
  const std::string osPath = HxUtf8FromU16(path);
  // The private temporary file replaced beneath its folder, held without following a link.
  const bool written = HxRoadWriteName(osPath, [&](int fd) { return FsWriteAll(fd, bytes, size); }, 0600);
  BITMAPINFOHEADER* dib = nullptr;
  if (written) {
    RASTERDESC d{};
    COLORREF reported = 0xFFFFFFFF;
    const int rc = LoadGifFromFile(path.c_str(), &d, nullptr, &reported);
    dib = TakePackedDib(d, rc);
    if (dib) transparent = reported < 0x1000000u ? (reported | kTransparentOn) : 0;
  }
  std::error_code ec;
  std::filesystem::remove(osPath, ec);
  return dib;
}

// The icon's image: BMP, else PNG, else JPEG (the icon loader's rules and
// side cap); the PNG's transparent colour, else white.
StyleBlock DecodeIconImage(const uint8_t* bytes, size_t size, uint32_t& transparent) {
  transparent = kTransparentOn | 0xFFFFFF;
  StyleBlock image = DecodeShapeIcon(bytes, size);
  if (!image.IsDib() || !IsPngBytes(bytes, size)) return image;
  uint32_t word = 0;
  if (BITMAPINFOHEADER* dib = DecodePng(bytes, size, word)) {
    std::free(dib);
    if (word) transparent = word;
  }
  return image;
}

// The part of the reference after its last "/" (all of it when the only
// "/" is its first character, or there is none).
std::u16string FileTitle(const std::u16string& ref) {
  const size_t slash = ref.rfind(u'/');
  if (slash == std::u16string::npos || slash == 0) return ref;
  return ref.substr(slash + 1);
}

// The frame holds four corners of its own.
void SetFreeCorners(CoordInfo& frame, const _FPOINT corners[4]) {
  frame.SetCorners(corners);
  frame.InfoForEdit().DegRotated = 1;
  frame.Update();
}

}  // namespace

BITMAPINFOHEADER* DecodeOverlayImage(const uint8_t* bytes, size_t size, uint32_t& transparent) {
  transparent = 0;
  if (!bytes || !size) return nullptr;
  if (IsPngBytes(bytes, size)) return DecodePng(bytes, size, transparent);
  RASTERDESC d{};
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    const int rc = LoadJpegFromMemory(bytes, size, &d, nullptr);
    if (BITMAPINFOHEADER* dib = TakePackedDib(d, rc)) return dib;
  }
  BITMAPINFOHEADER h{};
  if (ReadBmpInfoMemory(bytes, size, &h) == RASTER_OK) {
    d = RASTERDESC{};
    const int rc = LoadBmpMemory(bytes, size, &d);
    if (BITMAPINFOHEADER* dib = TakePackedDib(d, rc)) return dib;
  }
  if (IsGifBytes(bytes, size)) return DecodeGif(bytes, size, transparent);
  return nullptr;
}

void GroundOverlaysToPictures(KmlReader& r, KvtMgr& project, const ScaleDispControl& lastRegion,
                              HxProgress* progress) {
  std::map<int, const KmlContainer*> containers;
  for (auto it = r.m_containers.rbegin(); it != r.m_containers.rend(); ++it) containers.emplace(it->nId, &*it);
  std::unique_ptr<HxProgress> sub(progress ? progress->CreateChild() : nullptr);
  if (sub) sub->Setup(17, 1, -1, -1, -1);
  const int count = static_cast<int>(r.m_groundOverlays.size());
  for (int i = 0; i < count; ++i) {
    if (sub && sub->Step(i, count)) break;
    KmlGroundOverlay& o = r.m_groundOverlays[static_cast<size_t>(i)];
    auto picture = std::make_unique<KvtPicture>();
    picture->SetCoordType(2);
    picture->SetJgd(1);  // KML degrees, on the frame the layers of the import have
    picture->SetRotRect(HxRotRect(o.box));
    // A quad gives the corners; a box is turned by the rotation (before the
    // image takes the frame, which the picture then copies from it).
    bool freeCorners = o.bCorners != 0;
    if (o.bCorners) {
      SetFreeCorners(*picture, o.corners);
      _FRECT bounds{};
      if (picture->GetBounds(bounds)) o.box = bounds;
    } else {
      freeCorners = KmlRotatePicture(*picture, o.rotation) != 0;
    }
    if (o.strHref.find(u"http") != std::u16string::npos) {
      picture->SetStatus(1);
      picture->SetPathName(o.strHref);
    } else {
      uint32_t transparent = 0;
      BITMAPINFOHEADER* dib = r.LoadOverlayImage(o.strHref, transparent);
      if (!dib) continue;  // an unreadable image: no picture
      auto image = std::make_unique<KvtImage>();
      image->SetCoordType(2);
      image->SetJgd(1);
      _FPOINT corners[4];
      if (freeCorners && picture->GetCorners(corners)) SetFreeCorners(*image, corners);
      else image->SetRotRect(HxRotRect(o.box));
      std::free(KvtImage::SetDib(image.get(), dib));
      if (transparent) image->SetTransparentColor(transparent & 0xFFFFFF);
      picture->SetImage(std::move(image), 0);
    }
    ScaleDispControl control = lastRegion;
    if (auto it = containers.find(o.nContainer); it != containers.end()) {
      ScaleDispControl own{};
      if (KmlScaleCtrlFromLod(it->second->nMinLod, it->second->nMaxLod, it->second->region, own)) control = own;
    }
    picture->SetScaleDispControl(control);
    picture->SetDrawOrder(o.nDrawOrder);
    picture->SetTitle(o.bNamed && !o.strName.empty() ? o.strName : FileTitle(o.strHref));
    if (o.nVisibility == 0) {
      picture->SetStatus(0);
      picture->SetVisible(FALSE);
    }
    if (!o.strLinkName.empty()) picture->SetKey(u"LinkName", o.strLinkName.c_str());
    project.AddPicture(picture.release());
  }
}

}  // namespace kml_import

int KmlRotatePicture(KvtPicture& picture, double degrees) {
  if (degrees == 0) return 0;
  _FPOINT corners[4];
  if (!picture.GetCorners(corners)) return 0;
  constexpr int kGrs80 = 1;
  TmParams tm;
  tm.SetZoneFromLon(corners[0].x);
  _FPOINT plane[4];
  double cx = 0, cy = 0;
  for (int i = 0; i < 4; ++i) {
    if (!TmForward(tm, corners[i].x, corners[i].y, &plane[i].x, &plane[i].y, 0, kGrs80)) return 0;
    cx += plane[i].x / 4;
    cy += plane[i].y / 4;
  }
  HxAffine turn;
  turn.forward = HxMatrix3::Translate(-cx, -cy)
                     .Multiply(HxMatrix3::Rotate(degrees * std::numbers::pi / 180))
                     .Multiply(HxMatrix3::Translate(cx, cy));
  for (int i = 0; i < 4; ++i) {
    _FPOINT turned;
    turn.Forward(plane[i], turned);
    TmInverse(tm, turned.x, turned.y, &corners[i].x, &corners[i].y, kGrs80);
  }
  kml_import::SetFreeCorners(picture, corners);
  return 1;
}

int KmlReader::AddIconPattern(const std::u16string& ref, double scale, RenderParams& params, int number) {
  const std::u16string key = HxFormat(u"%s-%.6f", ref.c_str(), scale);
  if (auto it = m_iconPatterns.find(key); it != m_iconPatterns.end()) return it->second;
  std::vector<uint8_t> bytes;
  if (ref.empty() || !FetchBytes(ref, bytes)) return 0;
  uint32_t transparent = 0;
  const StyleBlock image = kml_import::DecodeIconImage(bytes.data(), bytes.size(), transparent);
  if (!image.IsDib() || image.Size() < sizeof(BITMAPINFOHEADER)) return 0;
  const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(image.Data());
  _PNTPAT pat{};
  pat.Range0 = pat.Range1 = number;
  pat.tpMode = (transparent >> 24) ? 1 : 0;
  pat.ColorTP = transparent & 0xFFFFFF;
  pat.Spot[0] = dib->biWidth / 2;
  pat.Spot[1] = std::abs(dib->biHeight) / 2;
  pat.Factor2 = 1.0f;
  pat.Factor = static_cast<float>(scale);
  pat.Image = image;
  pat.ImageSize = static_cast<int32_t>(image.Size());
  params.AddPntPats(&pat, 1, 0);
  params.SetKey(HxFormat(u"SYMURL%d", number).c_str(), ref.c_str());
  m_iconPatterns[key] = number;
  return number;
}

BITMAPINFOHEADER* KmlReader::LoadOverlayImage(const std::u16string& ref, uint32_t& transparent) {
  transparent = 0;
  std::vector<uint8_t> bytes;
  if (ref.empty() || !FetchBytes(ref, bytes)) return nullptr;
  return kml_import::DecodeOverlayImage(bytes.data(), bytes.size(), transparent);
}
