#include "util/HxCodePage932.h"

#include "util/HxWideText.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailCount = 0xFC - 0x40 + 1;  // 189
constexpr unsigned kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);  // 60

unsigned LeadIndex(unsigned char lead) { return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31u; }

// Single bytes that iconv refuses but Windows' code page 932 maps, so that
// such bytes survive a round trip.
struct ExtraByte { unsigned char byte; char16_t unit; };
constexpr ExtraByte kExtraBytes[] = {
  {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

struct Tables {
  char16_t single[256] = {};              // 0: refused
  std::vector<char16_t> dbcs;             // kLeadCount x kTrailCount, 0: undefined
  std::vector<uint16_t> code;             // BMP unit -> code, 0: lacking (U+0000 is 0 anyway)
};

// One character through iconv; answers the number of output bytes, -1 when refused.
int IconvOne(iconv_t cd, const char* in, size_t inLen, char* out, size_t outCap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(in);
  char* op = out;
  size_t il = inLen, ol = outCap;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
  return static_cast<int>(outCap - ol);
}

char16_t DecodeOne(iconv_t cd, const unsigned char* bytes, size_t n) {
  unsigned char out[8];
  if (IconvOne(cd, reinterpret_cast<const char*>(bytes), n, reinterpret_cast<char*>(out), sizeof out) != 2) return 0;
  return static_cast<char16_t>(out[0] | (out[1] << 8));
}

void BuildDecode(Tables& t) {
  t.dbcs.assign(kLeadCount * kTrailCount, 0);
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (unsigned b = 0; b < 256; ++b) {
    if (HxIsCp932Lead(static_cast<unsigned char>(b))) continue;
    const unsigned char byte = static_cast<unsigned char>(b);
    t.single[b] = b == 0 ? 0 : DecodeOne(cd, &byte, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!HxIsCp932Lead(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = kTrailFirst; trail <= 0xFC; ++trail) {
      if (!HxIsCp932Trail(static_cast<unsigned char>(trail))) continue;
      const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      t.dbcs[LeadIndex(pair[0]) * kTrailCount + (trail - kTrailFirst)] = DecodeOne(cd, pair, 2);
    }
  }
  iconv_close(cd);
  for (const ExtraByte& e : kExtraBytes)
    if (!t.single[e.byte]) t.single[e.byte] = e.unit;
}

void BuildEncode(Tables& t) {
  t.code.assign(0x10000, 0);
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (HxIsSurrogate(static_cast<char16_t>(u))) continue;
    const char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    unsigned char out[4];
    const int n = IconvOne(cd, in, 2, reinterpret_cast<char*>(out), sizeof out);
    if (n == 1) t.code[u] = out[0];
    else if (n == 2) t.code[u] = static_cast<uint16_t>(out[0] << 8 | out[1]);
  }
  iconv_close(cd);
  for (const ExtraByte& e : kExtraBytes)
    if (!t.code[e.unit]) t.code[e.unit] = e.byte;
}

const Tables& DecodeTables() {
  static Tables tables;
  static std::once_flag once;
  std::call_once(once, [] { BuildDecode(tables); });
  return tables;
}

const Tables& EncodeTables() {
  static Tables tables;
  static std::once_flag once;
  std::call_once(once, [] { BuildEncode(tables); });
  return tables;
}

}  // namespace

// The tables are made on the first byte or unit outside ASCII: text that
// stays inside it (names, paths, numbers, the settings) never pays for them.
void HxCp932Decode(const unsigned char* src, size_t n, HxConvSink<char16_t>& out) {
  const Tables* tables = nullptr;
  size_t i = 0;
  while (i < n && !out.overflow) {
    const unsigned char b = src[i];
    if (b < 0x80) {
      out.Put(b);
      ++i;
      continue;
    }
    if (!tables) tables = &DecodeTables();
    const Tables& t = *tables;
    if (HxIsCp932Lead(b)) {
      if (i + 1 < n && HxIsCp932Trail(src[i + 1])) {
        const char16_t u = t.dbcs[LeadIndex(b) * kTrailCount + (src[i + 1] - kTrailFirst)];
        out.Put(u ? u : HX_CP932_WIDE_DEFAULT);
        i += 2;
      } else {
        // A lead byte without its trail: replaced; the next byte stands on its own.
        out.Put(HX_CP932_WIDE_DEFAULT);
        ++i;
      }
    } else {
      const char16_t u = t.single[b];
      out.Put(u ? u : HX_CP932_WIDE_DEFAULT);
      ++i;
    }
  }
}

int HxCp932CodeOf(char16_t u) {
  if (u < 0x80) return u;
  const uint16_t c = EncodeTables().code[u];
  return c ? c : -1;
}

void HxCp932Encode(const char16_t* src, size_t n, HxConvSink<char>& out) {
  const Tables* tables = nullptr;
  for (size_t i = 0; i < n && !out.overflow; ++i) {
    const char16_t u = src[i];
    if (u < 0x80) {
      out.Put(static_cast<char>(u));
      continue;
    }
    if (!tables) tables = &EncodeTables();
    if (HxIsPairAt(std::u16string_view(src, n), i)) ++i;  // one '?' for a pair
    const uint16_t c = tables->code[u];
    if (!c) {
      out.Put(HX_CP932_NARROW_DEFAULT);
    } else if (c < 0x100) {
      out.Put(static_cast<char>(c));
    } else {
      out.Put(static_cast<char>(c >> 8));
      out.Put(static_cast<char>(c & 0xFF));
    }
  }
}
