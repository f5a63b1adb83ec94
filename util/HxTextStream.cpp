#include "util/HxTextStream.h"

#include <cstring>
#include <memory>
#include <vector>

#include "util/HxCodePage.h"
#include "util/HxEncoding.h"
#include "util/HxOpenFile.h"

namespace {

constexpr unsigned kChunk = 8192;
// The largest count the bounded converters read in one piece.
constexpr uint64_t kMaxPiece = 64ull << 20;

// Bytes of the library's UTF-8 sequence that starts with b.
size_t Utf8SequenceLength(unsigned char b) { return b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : 3; }

// The length of the chunk's prefix made of whole characters of the narrow code page.
size_t WholeNarrow(const char* s, size_t n, uint32_t cp) {
  size_t i = 0;
  while (i < n) {
    size_t len = HxIsLeadByte(cp, static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + len > n) break;
    i += len;
  }
  return i;
}

void WriteUnits(CFile* out, const std::u16string& u) {
  if (!u.empty()) out->Write(u.data(), static_cast<unsigned>(u.size() * 2));
}

}  // namespace

int HxReadTextFromFile(CFile* file, std::u16string& out) {
  out.clear();
  if (!file) return 0;
  uint64_t length = file->GetLength();
  if (length == 0) return 0;
  if (length > 0x7FFFFFF0ull) return 0;
  unsigned char head[3] = {};
  file->Seek(0, CFile::begin);
  unsigned got = file->Read(head, 3);
  uint64_t start = 0;
  uint32_t cp = HX_CP_ACP;
  bool utf16 = false;
  if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    start = 3;
    cp = HX_CP_UTF8;
  } else if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    start = 2;
    utf16 = true;
  }
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  std::vector<char> bytes(length - start + 16, 0);
  uint64_t n = 0;
  while (n < length - start) {
    unsigned r = file->Read(bytes.data() + n, static_cast<unsigned>(std::min<uint64_t>(length - start - n, 1u << 30)));
    if (r == 0) break;
    n += r;
  }
  if (utf16) {
    std::u16string text(n / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    out = text.substr(0, text.find(u'\0'));
  } else {
    out = HxToWString(std::string_view(bytes.data(), std::strlen(bytes.data())), cp);
  }
  return 1;
}

int HxReadTextFile(const char16_t* path, std::u16string& out) {
  out.clear();
  std::unique_ptr<CFile> f(HxOpenReadFile(path));
  return f ? HxReadTextFromFile(f.get(), out) : 0;
}

int HxWriteTextToFile(CFile* file, const std::u16string& text, int kind) {
  if (!file) return 0;
  if (kind == 1) {
    file->Write("\xEF\xBB\xBF", 3);
    std::string s = HxToString(text, HX_CP_UTF8);
    if (!s.empty()) file->Write(s.data(), static_cast<unsigned>(s.size()));
  } else if (kind == 2) {
    file->Write("\xFF\xFE", 2);
    WriteUnits(file, text);
  } else {
    std::string s = HxToString(text, HX_CP_ACP);
    if (!s.empty()) file->Write(s.data(), static_cast<unsigned>(s.size()));
  }
  return 1;
}

int HxWriteTextFile(const char16_t* path, const std::u16string& text, int kind) {
  std::unique_ptr<CFile> f(HxOpenWriteFile(path));
  if (!f) return 0;
  HxWriteTextToFile(f.get(), text, kind);
  f->Close();
  return 1;
}

uint64_t HxStreamWideToUtf8(CFile* in, uint64_t, CFile* out) {
  if (!in || !out) return 0;
  std::vector<char16_t> units(kChunk / 2 + 1);
  std::vector<char> bytes(kChunk / 2 * 3 + 1);
  uint64_t total = 0;
  for (;;) {
    unsigned got = in->Read(units.data(), kChunk);
    if (got == 0) break;
    int n = 0;
    // Unit by unit, so that a zero unit inside the text is kept as a byte.
    for (unsigned i = 0; i < got / 2; ++i) {
      if (units[i] == 0) bytes[static_cast<size_t>(n++)] = 0;
      else n += HxUtf8Encode(&units[i], 1, bytes.data() + n);
    }
    if (n > 0) out->Write(bytes.data(), static_cast<unsigned>(n));
    total += static_cast<uint64_t>(n);
  }
  return total;
}

uint64_t HxStreamUtf8ToWide(CFile* in, uint64_t, CFile* out) {
  if (!in || !out) return 0;
  std::vector<char> buf(kChunk + 4);
  std::vector<char16_t> units(kChunk + 1);
  size_t kept = 0;
  uint64_t total = 0;
  for (;;) {
    unsigned got = in->Read(buf.data() + kept, static_cast<unsigned>(kChunk - kept));
    size_t n = kept + got;
    if (n == 0) break;
    // Whole sequences only; a sequence cut by the chunk waits for the next read
    // (at the end of the input it is decoded as it is).
    size_t whole = 0;
    while (whole < n && whole + Utf8SequenceLength(static_cast<unsigned char>(buf[whole])) <= n)
      whole += Utf8SequenceLength(static_cast<unsigned char>(buf[whole]));
    if (got == 0) whole = n;
    std::u16string text;
    for (size_t i = 0; i < whole;) {
      size_t len = std::min(Utf8SequenceLength(static_cast<unsigned char>(buf[i])), whole - i);
      char16_t u[2] = {};
      if (buf[i] == 0) text += u'\0';
      else if (HxUtf8Decode(buf.data() + i, static_cast<int>(len), u) > 0) text += u[0];
      i += len;
    }
    WriteUnits(out, text);
    total += text.size();
    kept = n - whole;
    std::memmove(buf.data(), buf.data() + whole, kept);
    if (got == 0) break;
  }
  out->Write(u"", 2);
  return total + 1;
}

namespace {
uint64_t StreamNarrow(CFile* in, CFile* out, bool toUtf8) {
  if (!in || !out) return 0;
  uint32_t cp = HxNarrowCodePageInUse();
  std::vector<char> buf(kChunk + 2);
  size_t kept = 0;
  uint64_t total = 0;
  for (;;) {
    unsigned got = in->Read(buf.data() + kept, static_cast<unsigned>(kChunk - 2 - kept));
    size_t n = kept + got;
    if (n == 0) break;
    size_t whole = got == 0 ? n : WholeNarrow(buf.data(), n, cp);
    if (toUtf8) {
      std::vector<char> utf8(whole * 3 + 1);
      int m = HxNarrowToUtf8(buf.data(), static_cast<int>(whole), utf8.data());
      if (m > 0) out->Write(utf8.data(), static_cast<unsigned>(m));
      total += static_cast<uint64_t>(std::max(m, 0));
    } else {
      std::u16string w = HxToWString(std::string_view(buf.data(), whole), cp);
      WriteUnits(out, w);
      total += w.size();
    }
    kept = n - whole;
    std::memmove(buf.data(), buf.data() + whole, kept);
    if (got == 0) break;
  }
  return total;
}

// Reads up to count bytes (bounded) into a zeroed buffer of count + 256.
std::vector<char> ReadPiece(CFile* in, uint64_t count, unsigned& got) {
  count = std::min(count, kMaxPiece);
  std::vector<char> buf(count + 256, 0);
  got = in->Read(buf.data(), static_cast<unsigned>(count));
  return buf;
}
}  // namespace

uint64_t HxStreamNarrowToWide(CFile* in, uint64_t, CFile* out) { return StreamNarrow(in, out, false); }
uint64_t HxStreamNarrowToUtf8(CFile* in, uint64_t, CFile* out) { return StreamNarrow(in, out, true); }

uint64_t HxStreamUtf8ToNarrow(CFile* in, uint64_t count, CFile* out) {
  if (!in || !out || count == 0) return 0;
  unsigned got = 0;
  std::vector<char> buf = ReadPiece(in, count, got);
  if (got == 0) return 0;
  std::vector<char> narrow(static_cast<size_t>(got) * 2 + 256, 0);
  int n = HxUtf8ToNarrow(buf.data(), static_cast<int>(got), narrow.data());
  if (n > 0) out->Write(narrow.data(), static_cast<unsigned>(n));
  return got;
}

uint64_t HxStreamWideToNarrow(CFile* in, uint64_t count, CFile* out) {
  if (!in || !out || count == 0) return 0;
  unsigned got = 0;
  std::vector<char> buf = ReadPiece(in, count, got);
  std::u16string_view units(reinterpret_cast<const char16_t*>(buf.data()), got / 2);
  std::string narrow = HxToString(units, HxNarrowCodePageInUse());
  if (!narrow.empty()) out->Write(narrow.data(), static_cast<unsigned>(narrow.size()));
  return narrow.size();
}

int HxReadLogFont(CFile* file, void* logFont92) {
  return file && logFont92 && file->Read(logFont92, 92) == 92 ? 1 : 0;
}

void HxWriteLogFont(CFile* file, const void* logFont92) {
  if (file && logFont92) file->Write(logFont92, 92);
}
