/*
 * Moves images between files or streams and packed bitmaps by passing whole buffers to the codec
 * functions of the service record. Loading takes the kind from the extension, opens the file and
 * hands it to the stream decoder; saving runs the stream encoder into memory, then writes and
 * commits the file. The outcome is the return value plus an optional code. The encoder's buffer is
 * freed here, while a decoded bitmap passes to the caller.
 */
#include "util/HxWicImage.h"

#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The codecs of the service record; reported when used while unset.
HxWicCodecs Codecs() {
  // Returned by value; the fallback has two null entries, so callers test the function pointer
  // before using it.
  if (const HxWicCodecs* codecs = EngineGetServices().WicCodecs) return *codecs;
  EngineServiceMissing("WicCodecs");
  return {};
}
void SetCode(int* code, int value) {
  if (code) *code = value;
}
}  // namespace

// Rounds a row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, 271 / 32 gives 8
// words, so 32 bytes.
int HxDibStride(int widthTimesBits) { return ((widthTimesBits + 31) / 32) * 4; }

int HxWicCodecKind(const char16_t* path) {
  if (!path) return 0;
  HxPathParts parts(path);
  std::u16string_view ext = parts.Extension();
  const char16_t* names[] = {u".ico", u".tif", u".png", u".gif", u".jpg", u".hdp"};
  // The order of names fixes the kinds, since the kind is the index plus one: ".png" at index 2
  // gives 3. Other spellings such as ".jpeg" give 0.
  for (int i = 0; i < 6; ++i)
    if (HxEqualsNoCase(ext, names[i])) return i + 1;
  return 0;
}

BYTE* HxWicDecode(CFile* stream, int kind, int* code) {
  if (!stream) {
    SetCode(code, HXWIC_ERR_STREAM);
    return nullptr;
  }
  const HxWicCodecs codecs = Codecs();
  if (!codecs.decode || kind < 1 || kind > HXWIC_KIND_BMP || kind == HXWIC_KIND_HDP) {
    SetCode(code, HXWIC_ERR_CODEC);
    return nullptr;
  }
  std::vector<BYTE> bytes;
  try {
    uint64_t length = stream->GetLength();
    uint64_t position = stream->GetPosition();
    // A position past the end counts as nothing left, where a plain subtraction would wrap to a
    // huge size.
    uint64_t size = length > position ? length - position : 0;
    // The cap also keeps the size within the unsigned count that Read is given.
    if (size > (1ull << 31)) {
      SetCode(code, HXWIC_ERR_MEMORY);
      return nullptr;
    }
    bytes.resize(static_cast<size_t>(size));
    if (size && stream->Read(bytes.data(), static_cast<unsigned>(size)) != size) {
      SetCode(code, HXWIC_ERR_STREAM);
      return nullptr;
    }
  } catch (const CFileException&) {
    SetCode(code, HXWIC_ERR_STREAM);
    return nullptr;
  }
  if (bytes.empty()) {
    SetCode(code, HXWIC_ERR_INIT);
    return nullptr;
  }
  int result = 0;
  BYTE* dib = codecs.decode(bytes.data(), bytes.size(), kind, &result);
  // A bitmap means code 0 whatever the codec reported; a null without a reason becomes
  // HXWIC_ERR_INIT.
  SetCode(code, dib ? 0 : result ? result : HXWIC_ERR_INIT);
  return dib;
}

int HxWicEncode(const BYTE* dib, CFile* stream, int kind, double quality, int* code) {
  if (!stream) {
    SetCode(code, HXWIC_ERR_STREAM);
    return 0;
  }
  BITMAPINFOHEADER h{};
  // Copied out because dib is a plain byte pointer that need not be aligned for the header type.
  if (dib) std::memcpy(&h, dib, sizeof h);
  if (!dib || h.biSize != 40 || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biHeight <= 0) {
    SetCode(code, HXWIC_ERR_NO_DECODER);
    return 0;
  }
  const HxWicCodecs codecs = Codecs();
  // Kind 1, which the decoder accepts, is refused here: icons are read but not written.
  if (!codecs.encode || kind < 2 || kind > HXWIC_KIND_BMP || kind == HXWIC_KIND_HDP) {
    SetCode(code, HXWIC_ERR_CODEC);
    return 0;
  }
  BYTE* bytes = nullptr;
  uint64_t size = 0;
  int result = 0;
  if (!codecs.encode(dib, kind, quality < 0 ? 0 : quality > 1 ? 1 : quality, &bytes, &size, &result)) {
    std::free(bytes);
    SetCode(code, result ? result : HXWIC_ERR_CODEC);
    return 0;
  }
  int ok = 1;
  try {
    for (uint64_t done = 0; done < size;) {
      // Write takes an unsigned count, so the bytes go out in pieces of at most 1 GiB; 2.5 GiB
      // takes three writes.
      unsigned n = static_cast<unsigned>(std::min<uint64_t>(size - done, 1u << 30));
      stream->Write(bytes + done, n);
      done += n;
    }
  } catch (const CFileException&) {
    // The failure is only noted, so that the buffer is still freed below; pieces already written
    // stay in the stream.
    ok = 0;
  } catch (const CMemoryException&) {
    ok = 0;
  }
  std::free(bytes);
  SetCode(code, ok ? 0 : HXWIC_ERR_STREAM);
  return ok;
}

BYTE* HxWicLoadImage(const char16_t* path, int* code) {
  // The kind is settled before the file is opened, so an unlisted extension is refused without
  // touching the disk.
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
  return HxWicDecode(file.get(), kind, code);
}

int HxWicSaveImage(const BYTE* dib, const char16_t* path, double quality, int* code) {
  if (!path || !*path) return 0;
  int kind = HxWicCodecKind(path);
  if (!kind || kind == 1) {
    SetCode(code, HXWIC_ERR_NO_ENCODER);
    return 0;
  }
  // Encoded first, so a failed encode leaves no file behind.
  HxMemFile encoded(TRUE);
  if (!HxWicEncode(dib, &encoded, kind, quality, code)) return 0;
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  int ok = 0;
  if (file) {
    try {
      file->Write(encoded.GetBufferPtr(), static_cast<unsigned>(encoded.GetLength()));
      // The save counts as successful only if Commit says so, not merely because Write returned.
      ok = file->Commit();
    } catch (const CFileException&) {
      ok = 0;
    }
  }
  SetCode(code, ok ? 0 : HXWIC_ERR_STREAM);
  return ok;
}

int HxWicAvailable() {
  // Reads the record directly instead of through Codecs, so asking does not report a missing
  // service. Only decode is tested; an encoder may still be absent.
  const HxWicCodecs* codecs = EngineGetServices().WicCodecs;
  return codecs && codecs->decode ? 1 : 0;
}
