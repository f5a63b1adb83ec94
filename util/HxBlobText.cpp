#include "util/HxBlobText.h"

#include <cstdlib>
#include <cstring>

#include "util/HxCodePage.h"
#include "util/HxCompress.h"
#include "util/HxEncoding.h"
#include "util/HxWideText.h"
#include "util/HxMemFile.h"
#include "util/HxScrambler.h"

namespace {

template <typename Ch>
int64_t NibbleEncode(const BYTE* bytes, int64_t length, Ch* out, int lineLength) {
  int64_t n = 0;
  int col = 0;
  auto put = [&](Ch c) {
    if (out) out[n] = c;
    ++n;
  };
  for (int64_t i = 0; i < length; ++i) {
    for (int half = 0; half < 2; ++half) {
      put(static_cast<Ch>('A' + (half == 0 ? bytes[i] >> 4 : bytes[i] & 15)));
      if (lineLength > 0 && ++col == lineLength) {
        put('\r');
        put('\n');
        col = 0;
      }
    }
  }
  if (lineLength > 0 && col > 0) {
    put('\r');
    put('\n');
  }
  put(0);
  return n;
}

template <typename Ch>
int64_t NibbleDecode(const Ch* text, BYTE* out) {
  if (!text) return 0;
  int64_t n = 0;
  int high = -1;
  for (; *text; ++text) {
    if (*text < 'A' || *text > 'P') continue;
    int v = static_cast<int>(*text - 'A');
    if (high < 0) {
      high = v;
    } else {
      if (out) out[n] = static_cast<BYTE>(high * 16 + v);
      ++n;
      high = -1;
    }
  }
  return n;
}

template <typename Ch>
size_t TextLength(const Ch* t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}

}  // namespace

int64_t HxNibbleEncodeA(const void* bytes, int64_t length, char* output, int lineLength) {
  return NibbleEncode(static_cast<const BYTE*>(bytes), length, output, lineLength);
}
int64_t HxNibbleEncodeW(const void* bytes, int64_t length, char16_t* output, int lineLength) {
  return NibbleEncode(static_cast<const BYTE*>(bytes), length, output, lineLength);
}
int64_t HxNibbleDecodeA(const char* text, BYTE* output) { return NibbleDecode(text, output); }
int64_t HxNibbleDecodeW(const char16_t* text, BYTE* output) { return NibbleDecode(text, output); }

int64_t HxBlobTextEncode(const void* bytes, int64_t length, std::u16string& out, int lineLength) {
  out.clear();
  if (!bytes || length <= 0) return 0;
  int64_t n = HxNibbleEncodeW(bytes, length, nullptr, lineLength);
  out.resize(static_cast<size_t>(n));
  HxNibbleEncodeW(bytes, length, out.data(), lineLength);
  out.resize(static_cast<size_t>(n - 1));
  return n - 1;
}

int64_t HxBlobTextDecode(const char16_t* text, BYTE* buffer) { return HxNibbleDecodeW(text, buffer); }

void HxBlobText::SetKey(const char16_t* key) {
  if (!key || !*key) return SetKey(static_cast<const char*>(nullptr));
  SetKey(HxToString(key, HX_CP_OEMCP).c_str());
}

void HxBlobText::SetKey(const char* key) {
  if (!key || !*key) {
    m_key.clear();
    m_nScramble = 0;
    return;
  }
  m_key = key;
  m_nScramble = 1;
}

bool HxBlobText::Prepare(const void* bytes, int64_t length, std::string& out) const {
  out.clear();
  if (!bytes || length <= 0) return false;
  if (m_nCompress) {
    HxMemFile src(static_cast<BYTE*>(const_cast<void*>(bytes)), static_cast<unsigned>(length), 0, FALSE);
    HxMemFile dst(TRUE);
    uint64_t n = HxCompressFile(&dst, &src, nullptr);
    out.assign(reinterpret_cast<const char*>(dst.GetBufferPtr()), static_cast<size_t>(n));
  } else {
    out.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  if (m_nScramble) HxScrambleBuffer(out.data(), static_cast<int64_t>(out.size()), m_key.data(), static_cast<int>(m_key.size()));
  return !out.empty();
}

char* HxBlobText::EncodeA(const void* bytes, int64_t length, int lineLength) const {
  std::string data;
  if (!Prepare(bytes, length, data)) return static_cast<char*>(std::calloc(16, 1));
  int64_t n = HxNibbleEncodeA(data.data(), static_cast<int64_t>(data.size()), nullptr, lineLength);
  char* text = static_cast<char*>(std::calloc(static_cast<size_t>(n + 16), 1));
  if (text) HxNibbleEncodeA(data.data(), static_cast<int64_t>(data.size()), text, lineLength);
  return text;
}

char16_t* HxBlobText::EncodeW(const void* bytes, int64_t length, int lineLength) const {
  std::string data;
  if (!Prepare(bytes, length, data)) return static_cast<char16_t*>(std::calloc(16, sizeof(char16_t)));
  int64_t n = HxNibbleEncodeW(data.data(), static_cast<int64_t>(data.size()), nullptr, lineLength);
  char16_t* text = static_cast<char16_t*>(std::calloc(static_cast<size_t>(n + 16), sizeof(char16_t)));
  if (text) HxNibbleEncodeW(data.data(), static_cast<int64_t>(data.size()), text, lineLength);
  return text;
}

int HxBlobText::EncodeToString(const void* bytes, int64_t length, std::u16string& out, int lineLength) const {
  char16_t* text = EncodeW(bytes, length, lineLength);
  out = text ? text : u"";
  std::free(text);
  return out.empty() ? 0 : 1;
}

int HxBlobText::WriteA(const void* bytes, int64_t length, CFile* file, int lineLength) const {
  char* text = EncodeA(bytes, length, lineLength);
  size_t n = text ? std::strlen(text) : 0;
  if (n && file) file->Write(text, static_cast<unsigned>(n));
  std::free(text);
  return n && file ? 1 : 0;
}

int HxBlobText::WriteW(const void* bytes, int64_t length, CFile* file, int lineLength) const {
  char16_t* text = EncodeW(bytes, length, lineLength);
  size_t n = text ? TextLength(text) : 0;
  if (n && file) file->Write(text, static_cast<unsigned>(n * 2));
  std::free(text);
  return n && file ? 1 : 0;
}

BYTE* HxBlobText::Finish(BYTE* raw, int64_t count, int64_t* length) const {
  if (m_nScramble) HxUnscrambleBuffer(raw, count, m_key.data(), static_cast<int>(m_key.size()));
  if (!m_nCompress) {
    *length = count;
    return raw;
  }
  HxMemFile src(raw, static_cast<unsigned>(count), 0, FALSE);
  HxMemFile dst(TRUE);
  int rc = 0;
  HxDecompressFile(&dst, &src, nullptr, &rc, m_maxDecoded);
  std::free(raw);
  // A text that does not inflate, or inflates past the cap, gives nothing:
  // a cut block must not pass for the whole one.
  if (rc != 0) return nullptr;
  *length = static_cast<int64_t>(dst.GetLength());
  if (*length == 0) return nullptr;
  return dst.Detach();
}

BYTE* HxBlobText::DecodeA(const char* text, int64_t* length) const {
  int64_t dummy;
  if (!length) length = &dummy;
  *length = 0;
  if (!text || !*text) return nullptr;
  BYTE* raw = static_cast<BYTE*>(std::malloc(std::strlen(text) + 1));
  if (!raw) return nullptr;
  return Finish(raw, HxNibbleDecodeA(text, raw), length);
}

BYTE* HxBlobText::DecodeW(const char16_t* text, int64_t* length) const {
  int64_t dummy;
  if (!length) length = &dummy;
  *length = 0;
  if (!text || !*text) return nullptr;
  BYTE* raw = static_cast<BYTE*>(std::malloc(TextLength(text) + 1));
  if (!raw) return nullptr;
  return Finish(raw, HxNibbleDecodeW(text, raw), length);
}

namespace {

// Writes decoded bytes to the file and frees them, also when the write throws.
int WriteDecoded(BYTE* b, int64_t n, CFile* file) {
  int ok = b && n > 0 && file ? 1 : 0;
  try {
    if (ok) file->Write(b, static_cast<unsigned>(n));
  } catch (...) {
    std::free(b);
    throw;
  }
  std::free(b);
  return ok;
}

}  // namespace

int HxBlobText::DecodeAToFile(const char* text, CFile* file) const {
  int64_t n = 0;
  BYTE* b = DecodeA(text, &n);
  return WriteDecoded(b, n, file);
}

int HxBlobText::DecodeWToFile(const char16_t* text, CFile* file) const {
  int64_t n = 0;
  BYTE* b = DecodeW(text, &n);
  return WriteDecoded(b, n, file);
}
