#include "util/HxTextFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

// Whether the bytes are well-formed UTF-8 with at least one multi-byte
// character. Text of code page 932 almost never is: its lead bytes 0x81-0x9F
// are UTF-8 continuation bytes.
bool IsMultiByteUtf8(const char* s, size_t n) {
  bool multi = false;
  for (size_t i = 0; i < n;) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >= 0xC2 && b <= 0xDF) ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b >= 0xF0 && b <= 0xF4) ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= n + (extra == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (extra) multi = true;
    i += static_cast<size_t>(extra) + 1;
  }
  return multi;
}

// Decodes a narrow line of the OEM code page; a line that is UTF-8 is read as UTF-8.
std::u16string DecodeOem(const char* s, size_t n) {
  if (IsMultiByteUtf8(s, n)) return HxToWString(std::string_view(s, n), HX_CP_UTF8);
  return HxToWString(std::string_view(s, n), HX_CP_OEMCP);
}

}  // namespace

HxTextReader::HxTextReader(CFile* file) : m_pBuffer(new char[kBufferSize]) {
  if (file) Attach(file);
}

HxTextReader::~HxTextReader() {
  if (!m_pFile) return;
  try {
    FlushOutput();
    m_pFile->Close();
  } catch (const CFileException& e) {
    HxLogPrint(u"HxTextReader: pending text of %s could not be written", e.m_strFileName.c_str());
  }
}

CFile* HxTextReader::Attach(CFile* file) {
  CFile* old = m_pFile.release();
  m_pFile.reset(file);
  m_nEncoding = 0;
  ResetBuffer();
  if (!file || file->GetLength() == 0 || file->GetPosition() != 0) return old;
  unsigned char mark[3] = {};
  unsigned n = file->Read(mark, 2);
  if (n == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    m_nEncoding = 1;
  } else if (n == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
    m_nEncoding = -1;
  } else if (n == 2 && mark[0] == 0xEF && mark[1] == 0xBB && file->Read(mark + 2, 1) == 1 && mark[2] == 0xBF) {
    m_nEncoding = 2;
  } else {
    file->Seek(0, CFile::begin);
  }
  return old;
}

CFile* HxTextReader::Detach() {
  FlushOutput();
  CFile* f = m_pFile.release();
  ResetBuffer();
  return f;
}

int HxTextReader::NextByte() {
  if (m_nReadPos >= m_nReadFill) {
    if (!m_pFile) return -1;
    m_nReadFill = static_cast<int>(m_pFile->Read(m_pBuffer.get(), static_cast<unsigned>(m_nReadChunk)));
    m_nReadPos = 0;
    if (m_nReadFill <= 0) {
      m_nReadFill = 0;
      return -1;
    }
  }
  return static_cast<unsigned char>(m_pBuffer[m_nReadPos++]);
}

int HxTextReader::ReadLine(char* buffer, int size) {
  if (size <= 0) return 1;
  int n = 0;
  bool ended = false, lineFeed = false;
  while (n < size - 1) {
    int b = NextByte();
    if (b < 0) {
      ended = true;
      break;
    }
    buffer[n++] = static_cast<char>(b);
    if (b == 0x0A) {
      lineFeed = true;
      break;
    }
  }
  m_bLineCut = !lineFeed && !ended;
  if (lineFeed) {
    --n;
    if (n > 0 && buffer[n - 1] == 0x0D) --n;
  }
  buffer[n] = 0;
  if (!lineFeed && n == 1 && buffer[0] == 0x1A && (ended || size == 2)) {
    buffer[0] = 0;
    return 0;
  }
  if (ended && n == 0) return 0;
  return 1;
}

int HxTextReader::ReadLineUtf16(char16_t* buffer, int size) {
  if (size <= 0) return 1;
  int n = 0;
  bool ended = false, lineFeed = false;
  while (n < size - 1) {
    int lo = NextByte();
    int hi = lo < 0 ? -1 : NextByte();
    if (hi < 0) {
      ended = true;
      break;
    }
    char16_t u = m_nEncoding == -1 ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>(lo | (hi << 8));
    buffer[n++] = u;
    if (u == 0x000A) {
      lineFeed = true;
      break;
    }
  }
  m_bLineCut = !lineFeed && !ended;
  if (lineFeed) {
    --n;
    if (n > 0 && buffer[n - 1] == 0x000D) --n;
  }
  buffer[n] = 0;
  if (!lineFeed && n == 1 && buffer[0] == 0x001A && (ended || size == 2)) {
    buffer[0] = 0;
    return 0;
  }
  if (ended && n == 0) return 0;
  return lineFeed ? n + 1 : n;
}

int HxTextReader::ReadLineW(char16_t* buffer, int size) {
  if (size <= 0) return 1;
  if (m_nEncoding == 1 || m_nEncoding == -1) {
    int r = ReadLineUtf16(buffer, size);
    // An empty line ended by a line feed answers 1 as well.
    return r;
  }
  if (static_cast<int>(m_conversion.size()) < size) m_conversion.resize(static_cast<size_t>(size) + 2 * m_conversion.size());
  if (!ReadLine(m_conversion.data(), size)) {
    buffer[0] = 0;
    return 0;
  }
  size_t len = std::strlen(m_conversion.data());
  std::u16string text = m_nEncoding == 2 ? HxToWString(std::string_view(m_conversion.data(), len), HX_CP_UTF8)
                                         : DecodeOem(m_conversion.data(), len);
  size_t units = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), units * sizeof(char16_t));
  buffer[units] = 0;
  return 1;
}

void HxTextReader::SkipLine() {
  if (!m_bLineCut) return;
  m_bLineCut = 0;
  if (m_nEncoding == 1 || m_nEncoding == -1) {
    for (int lo, hi; (lo = NextByte()) >= 0 && (hi = NextByte()) >= 0;)
      if ((m_nEncoding == -1 ? (lo << 8) | hi : lo | (hi << 8)) == 0x000A) return;
    return;
  }
  for (int b; (b = NextByte()) >= 0;)
    if (b == 0x0A) return;
}

int HxTextReader::ReadBytesRefilling(void* buffer, int count) {
  char* out = static_cast<char*>(buffer);
  while (count > 0) {
    if (m_nReadPos >= m_nReadFill) {
      // NextByte refills the buffer; its byte is the first of the next span.
      const int b = NextByte();
      if (b < 0) return 0;
      *out++ = static_cast<char>(b);
      --count;
      continue;
    }
    const int take = std::min(count, m_nReadFill - m_nReadPos);
    std::memcpy(out, m_pBuffer.get() + m_nReadPos, static_cast<size_t>(take));
    m_nReadPos += take;
    out += take;
    count -= take;
  }
  return 1;
}

int HxTextReader::WriteBytes(const void* bytes, int count) {
  const char* in = static_cast<const char*>(bytes);
  while (count > 0) {
    int take = std::min(count, kBufferSize - m_nPending);
    std::memcpy(m_pBuffer.get() + m_nPending, in, static_cast<size_t>(take));
    m_nPending += take;
    in += take;
    count -= take;
    if (m_nPending >= m_nWriteSize) FlushOutput();
  }
  return 1;
}

int HxTextReader::WriteText(const char* text) {
  if (!text) return 0;
  if (!*text) return 1;
  return WriteBytes(text, static_cast<int>(std::strlen(text)));
}

int HxTextReader::WriteLine(const char16_t* text) {
  if (!text) return 0;
  if (!*text) return 1;
  m_conversion = HxToString(text, m_nEncoding == 2 ? HX_CP_UTF8 : HX_CP_OEMCP);
  return WriteText(m_conversion.c_str());
}

int HxTextReader::WriteFormatArgs(const char16_t* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  std::u16string text = HxFormatV(format, args);
  va_end(args);
  return WriteLine(text.c_str());
}

int HxTextReader::WriteFormatA(const char* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  std::string text = HxFormatAV(format, args);
  va_end(args);
  return WriteText(text.c_str());
}

void HxTextReader::FlushOutput() {
  if (m_nPending > 0 && m_pFile) {
    int n = m_nPending;
    m_nPending = 0;
    m_pFile->Write(m_pBuffer.get(), static_cast<unsigned>(n));
  }
  m_nPending = 0;
}

uint64_t HxTextReader::Seek(int64_t offset, unsigned from) {
  FlushOutput();
  uint64_t pos = m_pFile ? m_pFile->Seek(offset, from) : 0;
  ResetBuffer();
  return pos;
}

uint64_t HxTextReader::GetPosition() const {
  if (!m_pFile) return 0;
  if (m_nPending) return m_pFile->GetPosition() + static_cast<uint64_t>(m_nPending);
  return m_pFile->GetPosition() - static_cast<uint64_t>(m_nReadFill - m_nReadPos);
}

CFile* HxToUtf16File(CFile* file) {
  if (!file) return nullptr;
  uint64_t p = file->GetPosition();
  unsigned char head[1025] = {};
  if (file->Read(head, 2) < 2) return file;
  int kind = 0;  // 0 OEM, -1 big-endian, 2 UTF-8
  size_t skip = 0;
  if (head[0] == 0xFF && head[1] == 0xFE) return file;
  if (head[0] == 0xFE && head[1] == 0xFF) {
    kind = -1;
    skip = 2;
  } else {
    unsigned more = file->Read(head + 2, 1023);
    size_t n = 2 + more;
    if (head[0] == 0xEF && head[1] == 0xBB && n > 2 && head[2] == 0xBF) {
      kind = 2;
      skip = 3;
    } else {
      std::string start(reinterpret_cast<char*>(head), n);
      size_t decl = start.find("<?xml");
      size_t enc = decl == std::string::npos ? decl : start.find("encoding=", decl);
      if (enc != std::string::npos && enc + 10 < start.size()) {
        char quote = start[enc + 9];
        size_t end = start.find(quote, enc + 10);
        if (end != std::string::npos && end - (enc + 10) <= 998) {
          std::string value = start.substr(enc + 10, end - enc - 10);
          if (HxEqualsNoCase(HxU16FromAscii(value), u"UTF-8")) kind = 2;
        }
      }
    }
  }
  file->Seek(static_cast<int64_t>(p), CFile::begin);
  uint64_t length = file->GetLength() - p;
  std::vector<char> bytes;
  try {
    bytes.assign(length + 256, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  uint64_t got = 0;
  while (got < length) {
    unsigned n = file->Read(bytes.data() + got, static_cast<unsigned>(std::min<uint64_t>(length - got, 0x40000000)));
    if (n == 0) break;
    got += n;
  }
  if (got < length) return nullptr;
  std::u16string text;
  if (kind == -1) {
    for (size_t i = skip; i + 1 < length; i += 2)
      text += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
  } else if (kind == 2) {
    text = HxToWString(std::string_view(bytes.data() + skip, length - skip), HX_CP_UTF8);
  } else {
    text = HxToWString(std::string_view(bytes.data(), length), HX_CP_OEMCP);
  }
  auto* mem = new HxMemFile(TRUE);
  text.push_back(u'\0');
  mem->Write(text.data(), static_cast<unsigned>(text.size() * 2));
  mem->SeekToBegin();
  return mem;
}

CFile* HxOpenReadTextFileW(const char16_t* path) {
  std::unique_ptr<CFile> f(HxOpenReadFile(path));
  if (!f) return nullptr;
  CFile* t = HxToUtf16File(f.get());
  return t == f.get() ? f.release() : t;
}

uint64_t HxReadTextFileW(const char16_t* path, std::u16string& out) {
  out.clear();
  const std::unique_ptr<CFile> f(HxOpenReadTextFileW(path));
  if (!f) return 0;
  uint64_t len = f->GetLength() - f->GetPosition();
  std::u16string text(len / 2, u'\0');
  uint64_t got = 0;
  while (got < len / 2 * 2) {
    unsigned n = f->Read(reinterpret_cast<char*>(text.data()) + got, static_cast<unsigned>(len / 2 * 2 - got));
    if (n == 0) break;
    got += n;
  }
  size_t nul = text.find(u'\0');
  out = text.substr(0, nul);
  return len;
}
