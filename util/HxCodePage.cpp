/*
 * Converts text between UTF-16 and a Windows code page, and holds the process-wide page numbers
 * the conversions fall back on. Each conversion resolves the aliases 0 and 1 to the system page,
 * then takes one of three routes: the 932 functions, the UTF-8 helpers, or iconv for other pages.
 * The routes end in an HxConvSink, which either counts or writes, so a caller can ask for the size
 * first and convert with a second call. A charset table links MIME names and page numbers in both
 * directions.
 */
#include "util/HxCodePage.h"

#include "platform/win/WinAsciiCase.h"
#include "util/HxCodePage932.h"
#include "util/HxWideText.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

// Relaxed order is enough, since each is a lone number that announces no other data.
std::atomic<uint32_t> g_systemCodePage{HX_CP_SJIS};
std::atomic<uint32_t> g_narrowCodePage{0};

// iconv's name for a Windows code page other than 932 and 65001.
std::string IconvName(uint32_t cp) {
  // These numbers have iconv names that the two rules below would not produce. The range rule
  // turns 28595 into ISO-8859-5, the last one 1252 into CP1252; an unknown number is noticed only
  // when iconv_open refuses the name.
  switch (cp) {
    case 20127: return "ASCII";
    case 20932: case 51932: return "EUC-JP-MS";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 54936: return "GB18030";
    case 10000: return "MACINTOSH";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    default: break;
  }
  if (cp >= 28591 && cp <= 28599) return "ISO-8859-" + std::to_string(cp - 28590);
  return "CP" + std::to_string(cp);
}

constexpr char16_t kWideDefault = u'?';
constexpr char kNarrowDefault = '?';

// Runs iconv over the whole input; a sequence it refuses is replaced by
// `onBad` and skipped (`skip` tells how many input bytes it covers).
template <typename Skip>
bool IconvAll(const char* from, const char* to, const char* in, size_t inLen, std::string& out, const std::string& bad,
              Skip skip) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buf[1024];
  char* ip = const_cast<char*>(in);
  size_t il = inLen;
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, static_cast<size_t>(op - buf));
    if (r != static_cast<size_t>(-1)) break;
    // E2BIG just means that buf is full: its content is already appended and ip and il have moved
    // on, so the loop resumes there.
    if (errno == E2BIG) continue;
    out.append(bad);
    const size_t n = errno == EINVAL ? il : skip(ip, il);  // EINVAL: cut off at the end
    ip += n;
    il -= n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // A stateful target such as ISO-2022-JP may still be in double-byte mode here; this call emits
  // the escape sequence that returns it to ASCII.
  char* op = buf;
  size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, &op, &ol);  // shift back to the initial state
  out.append(buf, static_cast<size_t>(op - buf));
  iconv_close(cd);
  return true;
}

int GenericToWide(uint32_t cp, const char* src, size_t n, HxConvSink<char16_t>& out) {
  std::string bytes;
  // The replacement goes into a UTF-16LE byte stream, so it needs both bytes of the unit; a single
  // byte would misalign the units after it.
  const std::string bad{static_cast<char>(kWideDefault), '\0'};
  if (!IconvAll(IconvName(cp).c_str(), "UTF-16LE", src, n, bytes, bad, [](const char*, size_t) { return size_t{1}; }))
    return 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.Put(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out.Result();
}

int GenericToNarrow(uint32_t cp, const char16_t* src, size_t n, HxConvSink<char>& out) {
  std::string le(n * 2, '\0');
  for (size_t i = 0; i < n; ++i) {
    le[2 * i] = static_cast<char>(src[i] & 0xFF);
    le[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  std::string bytes;
  // U+1F600 is D83D DE00, stored as 3D D8 00 DE: p[1] and p[3] reveal the pair, so four bytes are
  // skipped and one '?' stands for the character.
  const auto skip = [](const char* p, size_t left) -> size_t {
    const unsigned hi = static_cast<unsigned char>(p[1]);
    if (left >= 4 && hi >= 0xD8 && hi <= 0xDB && static_cast<unsigned char>(p[3]) >= 0xDC &&
        static_cast<unsigned char>(p[3]) <= 0xDF)
      return 4;  // a whole surrogate pair
    return left < 2 ? left : 2;
  };
  if (!IconvAll("UTF-16LE", IconvName(cp).c_str(), le.data(), le.size(), bytes, std::string(1, kNarrowDefault), skip))
    return 0;
  for (char c : bytes) out.Put(c);
  return out.Result();
}

}  // namespace

uint32_t HxGetSystemCodePage() { return g_systemCodePage.load(std::memory_order_relaxed); }

void HxSetSystemCodePage(uint32_t codePage) {
  // 0 and 1 are aliases for this very value; storing one would make HxResolveCodePage answer an
  // alias, so both become 932.
  g_systemCodePage.store(codePage > HX_CP_OEMCP ? codePage : HX_CP_SJIS, std::memory_order_relaxed);
}

uint32_t HxGetNarrowCodePage() { return g_narrowCodePage.load(std::memory_order_relaxed); }

uint32_t HxSetNarrowCodePage(uint32_t codePage) {
  g_narrowCodePage.store(codePage, std::memory_order_relaxed);
  return codePage;
}

uint32_t HxNarrowCodePageInUse() { return HxResolveCodePage(HxGetNarrowCodePage()); }

uint32_t HxResolveCodePage(uint32_t codePage) {
  return codePage == HX_CP_ACP || codePage == HX_CP_OEMCP ? HxGetSystemCodePage() : codePage;
}

// The byte is judged alone. In 932 a trail byte can have a lead byte's value, so a scan must start
// at a character boundary.
int HxIsLeadByte(uint32_t codePage, unsigned char b) {
  switch (HxResolveCodePage(codePage)) {
    case 932: return HxIsCp932Lead(b) ? 1 : 0;
    case 936: case 949: case 950: return b >= 0x81 && b <= 0xFE ? 1 : 0;
    default: return 0;
  }
}

// A sink without a destination only counts, and capacity 0 selects that even if dst is given.
// Result 0 covers empty input as well as failure, so callers must tell them apart by srcLen.
int HxMultiByteToWide(uint32_t codePage, const char* src, size_t srcLen, char16_t* dst, size_t capacity) {
  if (!src || srcLen == 0) return 0;
  HxConvSink<char16_t> out{capacity ? dst : nullptr, capacity};
  const uint32_t cp = HxResolveCodePage(codePage);
  if (cp == HX_CP_SJIS) {
    HxCp932Decode(reinterpret_cast<const unsigned char*>(src), srcLen, out);
    return out.Result();
  }
  if (cp == HX_CP_UTF8) {
    // ASCII bytes equal their UTF-16 units, so such text goes straight to the sink without a
    // temporary string.
    bool ascii = true;
    for (size_t i = 0; i < srcLen && ascii; ++i) ascii = static_cast<unsigned char>(src[i]) < 0x80;
    if (ascii) {
      for (size_t i = 0; i < srcLen && !out.overflow; ++i) out.Put(static_cast<char16_t>(src[i]));
    } else {
      for (char16_t u : HxU16FromUtf8(std::string_view(src, srcLen))) out.Put(u);
    }
    return out.Result();
  }
  return GenericToWide(cp, src, srcLen, out);
}

int HxWideToMultiByte(uint32_t codePage, const char16_t* src, size_t srcLen, char* dst, size_t capacity) {
  if (!src || srcLen == 0) return 0;
  HxConvSink<char> out{capacity ? dst : nullptr, capacity};
  const uint32_t cp = HxResolveCodePage(codePage);
  if (cp == HX_CP_SJIS) {
    HxCp932Encode(src, srcLen, out);
    return out.Result();
  }
  if (cp == HX_CP_UTF8) {
    // Running on after an overflow is harmless: Put drops the further bytes and Result still
    // answers 0.
    for (char c : HxUtf8FromU16(std::u16string_view(src, srcLen))) out.Put(c);
    return out.Result();
  }
  return GenericToNarrow(cp, src, srcLen, out);
}

namespace {

struct CharsetName {
  const char* name;
  uint32_t codePage;
};

// The preferred MIME name of each page comes first.
constexpr CharsetName kCharsets[] = {
    {"UTF-8", 65001},         {"utf8", 65001},        {"Shift_JIS", 932},     {"Windows-31J", 932},
    {"CP932", 932},           {"MS932", 932},         {"Shift-JIS", 932},     {"SJIS", 932},
    {"x-sjis", 932},          {"MS_Kanji", 932},      {"EUC-JP", 20932},      {"x-euc-jp", 20932},
    {"ISO-2022-JP", 50220},   {"US-ASCII", 20127},    {"ASCII", 20127},       {"ISO-8859-1", 28591},
    {"ISO-8859-2", 28592},    {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},    {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603},   {"ISO-8859-15", 28605}, {"latin1", 28591},      {"windows-1250", 1250},
    {"windows-1251", 1251},   {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255},   {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"GB18030", 54936},       {"GBK", 936},           {"GB2312", 936},        {"Big5", 950},
    {"EUC-KR", 949},          {"KS_C_5601-1987", 949},
};

}  // namespace

uint32_t HxCodePageOfCharset(std::string_view name) {
  // The 0 for an unknown name equals HX_CP_ACP; test for it before converting, or the text is
  // taken to be in the system page.
  for (const CharsetName& c : kCharsets)
    if (WinAsciiEqualsNoCase(name, std::string_view(c.name))) return c.codePage;
  return 0;
}

const char* HxCharsetOfCodePage(uint32_t codePage) {
  const uint32_t cp = HxResolveCodePage(codePage);
  // The first match wins: 936 gives GBK, not GB2312. The pointer is to a literal and stays valid.
  for (const CharsetName& c : kCharsets)
    if (c.codePage == cp) return c.name;
  return nullptr;
}
