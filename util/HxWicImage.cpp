#include "util/HxWicImage.h"

#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
HxWicCodecs g_codecs;  // set at start-up, read-only afterwards
void SetCode(int* code, int value) {
  if (code) *code = value;
}
}  // namespace

void HxWicSetCodecs(const HxWicCodecs& codecs) { g_codecs = codecs; }

int HxDibStride(int widthTimesBits) { return ((widthTimesBits + 31) / 32) * 4; }

int HxWicCodecKind(const char16_t* path) {
  if (!path) return 0;
  HxPathParts parts(path);
  std::u16string_view ext = parts.Extension();
  const char16_t* names[] = {u".ico", u".tif", u".png", u".gif", u".jpg", u".hdp"};
  for (int i = 0; i < 6; ++i)
    if (HxEqualsNoCase(ext, names[i])) return i + 1;
  return 0;
}

BYTE* HxWicLoadImage(const char16_t* path, int* code) {
  int kind = HxWicCodecKind(path);
  if (!kind) {
    SetCode(code, HXWIC_ERR_NO_DECODER);
    return nullptr;
  }
  std::unique_ptr<CFile> file = HxXmlOpenRead(path);
  if (!file) {
    SetCode(code, HXWIC_ERR_STREAM);
    return nullptr;
  }
  if (!g_codecs.decode || kind == 6) {
    SetCode(code, HXWIC_ERR_CODEC);
    return nullptr;
  }
  uint64_t size = file->GetLength();
  if (size > (1ull << 31)) {
    SetCode(code, HXWIC_ERR_MEMORY);
    return nullptr;
  }
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  if (file->Read(bytes.data(), static_cast<unsigned>(size)) != size) {
    SetCode(code, HXWIC_ERR_STREAM);
    return nullptr;
  }
  int result = 0;
  BYTE* dib = g_codecs.decode(bytes.data(), size, kind, &result);
  SetCode(code, dib ? 0 : result);
  return dib;
}

int HxWicSaveImage(const BYTE* dib, const char16_t* path, double quality, int* code) {
  if (!path || !*path) return 0;
  int kind = HxWicCodecKind(path);
  if (!kind || kind == 1) {
    SetCode(code, HXWIC_ERR_NO_ENCODER);
    return 0;
  }
  BITMAPINFOHEADER h{};
  if (dib) std::memcpy(&h, dib, sizeof h);
  if (!dib || h.biSize != 40 || (h.biBitCount != 24 && h.biBitCount != 32)) {
    SetCode(code, HXWIC_ERR_NO_DECODER);
    return 0;
  }
  if (!g_codecs.encode || kind == 6) {
    SetCode(code, HXWIC_ERR_CODEC);
    return 0;
  }
  BYTE* bytes = nullptr;
  uint64_t size = 0;
  int result = 0;
  if (!g_codecs.encode(dib, kind, quality < 0 ? 0 : quality > 1 ? 1 : quality, &bytes, &size, &result)) {
    std::free(bytes);
    SetCode(code, result ? result : HXWIC_ERR_CODEC);
    return 0;
  }
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  int ok = 0;
  if (file) {
    try {
      file->Write(bytes, static_cast<unsigned>(size));
      ok = file->Commit();
    } catch (const CFileException&) {
      ok = 0;
    }
  }
  std::free(bytes);
  SetCode(code, ok ? 0 : HXWIC_ERR_STREAM);
  return ok;
}

int HxWicAvailable() { return g_codecs.decode ? 1 : 0; }
