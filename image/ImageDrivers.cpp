/*
 * Chooses the driver for an image file and holds the table the choice is made from.
 * ImageDriverOfFile reads the file's head and puts it to the signature tests through
 * ImageDriverOfHead; when none accepts it, ImageDriverOfExtension compares the name instead. The
 * small tests and decode wrappers bring unlike formats and codec functions to the one signature
 * each table column needs. A null column means the format lacks that ability, so identify, decode
 * and create must be tested before use.
 */
#include "image/ImageDrivers.h"

#include <cstdlib>
#include <cstring>

#include "doc/ObjectFileHeader.h"
#include "image/BmpCodec.h"
#include "image/GifCodec.h"
#include "image/JpegCodec.h"
#include "image/KvtImage.h"
#include "image/PcxCodec.h"
#include "image/PngCodec.h"
#include "image/RasterIo.h"
#include "image/TgaCodec.h"
#include "image/TiffCodec.h"
#include "util/HxWideText.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stored form's head is read as little-endian words");

namespace {

// A literal turned into a string_view ends at its first zero byte, so signatures that hold zeros
// pass their length: without it "II*\0" would compare 3 bytes and the JP2 box none at all.
bool StartsWith(const uint8_t* head, size_t size, std::string_view start) {
  return size >= start.size() && std::memcmp(head, start.data(), start.size()) == 0;
}

bool IsPng(const uint8_t* h, size_t n) { return StartsWith(h, n, "\x89PNG\r\n\x1a\n"); }
bool IsGif(const uint8_t* h, size_t n) { return StartsWith(h, n, "GIF87a") || StartsWith(h, n, "GIF89a"); }
bool IsJpeg(const uint8_t* h, size_t n) { return StartsWith(h, n, "\xFF\xD8\xFF"); }
bool IsTiff(const uint8_t* h, size_t n) {
  return StartsWith(h, n, std::string_view("II*\0", 4)) || StartsWith(h, n, std::string_view("MM\0*", 4)) ||
         StartsWith(h, n, std::string_view("II+\0", 4)) || StartsWith(h, n, std::string_view("MM\0+", 4));
}
// "BM", then an info header of one of the sizes Windows defines.
bool IsBmp(const uint8_t* h, size_t n) {
  if (!StartsWith(h, n, "BM") || n < 18) return false;
  uint32_t info = 0;
  std::memcpy(&info, h + 14, 4);
  return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
}
// The manufacturer byte 10, a version, run-length encoding and a depth.
bool IsPcx(const uint8_t* h, size_t n) {
  // A single byte is a weak signature, so several more header fields must agree; 128 bytes is the
  // length of a PCX header.
  return n >= 128 && h[0] == 0x0A && (h[1] <= 5 && h[1] != 1) && h[2] == 1 &&
         (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}
bool IsPdf(const uint8_t* h, size_t n) { return StartsWith(h, n, "%PDF-"); }
// The JP2 signature box, or a bare codestream (SOC then SIZ).
bool IsJpeg2000(const uint8_t* h, size_t n) {
  return StartsWith(h, n, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || StartsWith(h, n, "\xFF\x4F\xFF\x51");
}
bool IsMrSid(const uint8_t* h, size_t n) { return StartsWith(h, n, "msid"); }
// The object file header of an image document: its size, kind and directory length.
bool IsStoredImage(const uint8_t* h, size_t n) {
  if (n < 16) return false;
  int32_t head[4];
  std::memcpy(head, h, sizeof head);
  // Three of the four words are compared; head[2] may hold anything.
  return head[0] == ObjectFileHeader::kHeadSize && head[1] == kObjectKindImage &&
         head[3] == ObjectFileHeader::kEntryCount;
}
// An XML document whose first element is KvtImage (in UTF-8, or UTF-16
// with its byte order mark).
bool IsImageXml(const uint8_t* h, size_t n) {
  std::string text;
  if (n >= 2 && ((h[0] == 0xFF && h[1] == 0xFE) || (h[0] == 0xFE && h[1] == 0xFF))) {
    // UTF-16 is cut to the low byte of each unit, enough to compare ASCII names: '<' is 3C 00
    // after FF FE, so reading starts at 2, and 00 3C after FE FF, so it starts at 3.
    const size_t low = h[0] == 0xFF ? 0 : 1;
    for (size_t i = 2 + low; i < n; i += 2) text += static_cast<char>(h[i]);
  } else {
    text.assign(reinterpret_cast<const char*>(h), n);
  }
  size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  // Past the declaration, comments and white space to the first element.
  for (;;) {
    at = text.find('<', at);
    // The head is only the beginning of the file: when it ends before the first element starts,
    // the XML is not recognised.
    if (at == std::string::npos || at + 1 >= text.size()) return false;
    if (text[at + 1] != '?' && text[at + 1] != '!') break;
    at = text.find('>', at);
    if (at == std::string::npos) return false;
  }
  const std::string_view element = std::string_view(text).substr(at + 1);
  // The character after the name must end it, so an element called KvtImageList does not match.
  return element.starts_with("KvtImage") && element.size() > 8 &&
         (element[8] == '>' || element[8] == ' ' || element[8] == '\t' || element[8] == '\r' || element[8] == '\n' ||
          element[8] == '/');
}

// A decoder's whole picture, freed when it fails (it may leave one half made).
template <int (*Decode)(const char16_t*, RASTERDESC*)>
BITMAPINFOHEADER* Whole(const char16_t* path) {
  RASTERDESC d{};
  if (Decode(path, &d) != RASTER_OK) {
    RasterFreeImage(&d);
    return nullptr;
  }
  return d.lpHeader;
}
int DecodePng(const char16_t* p, RASTERDESC* d) { return LoadPngFromFile(p, d, nullptr, nullptr); }
int DecodeGif(const char16_t* p, RASTERDESC* d) { return LoadGifFromFile(p, d, nullptr, nullptr); }
int DecodeJpeg(const char16_t* p, RASTERDESC* d) { return LoadJpegFromFile(p, d, nullptr); }
int DecodeTiff(const char16_t* p, RASTERDESC* d) {
  return LoadTiffFromFileChecked(p, d, nullptr, nullptr, nullptr, -1, nullptr);
}
int DecodePcx(const char16_t* p, RASTERDESC* d) { return LoadPcxFromFile(p, d, nullptr, nullptr); }
int DecodeTga(const char16_t* p, RASTERDESC* d) { return LoadTgaFromFile(p, d, nullptr); }
// A packed DIB file: the 14-byte file header, which must begin "BM", then the DIB.
BITMAPINFOHEADER* DecodeBmp(const char16_t* path) {
  RasterFile f;
  if (!f.OpenRead(RasterPath(path))) return nullptr;
  // Reading these 14 bytes also moves the file on to the DIB, where ReadPackedDib takes over.
  uint8_t head[14];
  if (!f.ReadAll(head, 14) || head[0] != 'B' || head[1] != 'M') return nullptr;
  return ReadPackedDib(&f);
}

}  // namespace

// The table is static, so the driver pointers the lookups return stay valid and can be compared by
// address.
std::span<const ImageDriver> ImageDrivers() {
  // The signatures do not overlap: the order only says which driver a file
  // without one falls to by extension first.
  static const ImageDriver kDrivers[] = {
      {"PNG", {u".png", u""}, IsPng, Whole<DecodePng>, &KvtImage::OpenPng, &KvtImage::CreatePng},
      {"GIF", {u".gif", u""}, IsGif, Whole<DecodeGif>, &KvtImage::OpenGif, &KvtImage::CreateGif},
      {"JPEG", {u".jpg", u".jpeg"}, IsJpeg, Whole<DecodeJpeg>, &KvtImage::OpenJpeg, &KvtImage::CreateJpeg},
      {"BMP", {u".bmp", u".dib"}, IsBmp, DecodeBmp, &KvtImage::OpenDecoded, &KvtImage::CreateBmp},
      {"TIFF", {u".tif", u".tiff"}, IsTiff, Whole<DecodeTiff>, &KvtImage::LoadTiff, &KvtImage::CreateTiff},
      {"PCX", {u".pcx", u""}, IsPcx, Whole<DecodePcx>, &KvtImage::OpenDecoded, &KvtImage::CreatePcx},
      {"TGA", {u".tga", u""}, nullptr, Whole<DecodeTga>, &KvtImage::OpenDecoded, &KvtImage::CreateTga},
      {"PDF", {u".pdf", u""}, IsPdf, nullptr, &KvtImage::OpenPdf, &KvtImage::CreatePdf},
      {"JPEG2000", {u".jp2", u".j2k"}, IsJpeg2000, nullptr, &KvtImage::OpenPlugin, nullptr},
      {"ECW", {u".ecw", u""}, nullptr, nullptr, &KvtImage::OpenPlugin, nullptr},
      {"MrSID", {u".sid", u""}, IsMrSid, nullptr, &KvtImage::OpenPlugin, nullptr},
      {"NAI", {u".nai", u""}, IsStoredImage, nullptr, &KvtImage::OpenStored, &KvtImage::CreateStored},
      {"NAIEX", {u".naiex", u""}, IsImageXml, nullptr, &KvtImage::OpenXml, &KvtImage::CreateXml},
  };
  return kDrivers;
}

std::u16string ImageFileExtension(const std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"/\\");
  // A dot before the last slash belongs to a folder: "maps.v2/sheet" has no extension, while
  // "maps.v2/Sheet.TIF" gives ".tif".
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = path.substr(dot);
  HxMakeLowerAscii(ext);
  return ext;
}

const ImageDriver* ImageDriverOfHead(const uint8_t* head, size_t size) {
  // Rows without a signature test are passed over, so TGA and ECW are reached by extension alone.
  for (const ImageDriver& d : ImageDrivers())
    if (d.identify && d.identify(head, size)) return &d;
  return nullptr;
}

const ImageDriver* ImageDriverOfExtension(const std::u16string& path) {
  // A path without an extension gives an empty text, which HasExtension refuses; otherwise it
  // would equal the empty second extension of PNG and match that row.
  const std::u16string ext = ImageFileExtension(path);
  for (const ImageDriver& d : ImageDrivers())
    if (d.HasExtension(ext)) return &d;
  return nullptr;
}

const ImageDriver* ImageDriverOfFile(const std::u16string& path) {
  RasterFile f;
  if (!path.empty() && f.OpenRead(RasterPath(path.c_str()))) {
    uint8_t head[kImageHeadBytes];
    size_t got = 0;
    // A read may return less than asked, so the head is filled in turns until it is full or a read
    // gives 0. A shorter file leaves got below 512, and the tests look at no byte past it.
    while (got < sizeof head) {
      const uint32_t n = f.Read(head + got, static_cast<uint32_t>(sizeof head - got));
      if (n == 0) break;
      got += n;
    }
    if (const ImageDriver* d = ImageDriverOfHead(head, got)) return d;
  }
  return ImageDriverOfExtension(path);
}
