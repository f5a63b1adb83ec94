#include "util/HxCodePage932.h"

#include "util/HxWideText.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>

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

// One character through iconv; answers the number of output bytes, -1 when refused.
int IconvOne(iconv_t cd, const char* in, size_t inLen, char* out, size_t outCap) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(in);
  char* op = out;
  size_t il = inLen, ol = outCap;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return -1;
  return static_cast<int>(outCap - ol);
}

// Each thread's converters, opened at its first character outside ASCII.
struct Converters {
  iconv_t toWide = reinterpret_cast<iconv_t>(-1);
  iconv_t toNarrow = reinterpret_cast<iconv_t>(-1);
  bool opened = false;
  ~Converters() {
    if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
    if (toNarrow != reinterpret_cast<iconv_t>(-1)) iconv_close(toNarrow);
  }
  void Open() {
    if (opened) return;
    opened = true;
    toWide = iconv_open("UTF-16LE", "CP932");
    toNarrow = iconv_open("CP932", "UTF-16LE");
  }
};

Converters& ThreadConverters() {
  thread_local Converters converters;
  converters.Open();
  return converters;
}

// What iconv answers is the same for every thread and every call: each
// character's answer is asked once in the process and kept (kKnown | value,
// value 0 when the character is refused), so that a text pays for the
// characters it holds rather than for the whole code page. Threads that ask
// for the same character at once store the same answer.
constexpr uint32_t kKnown = 0x80000000u;
std::atomic<uint32_t> g_single[256];                    // byte -> unit
std::atomic<uint32_t> g_double[kLeadCount * kTrailCount];  // lead, trail -> unit
std::atomic<uint32_t> g_code[0x10000];                  // BMP unit -> code

char16_t DecodeOne(const unsigned char* bytes, size_t n) {
  iconv_t cd = ThreadConverters().toWide;
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  unsigned char out[8];
  if (IconvOne(cd, reinterpret_cast<const char*>(bytes), n, reinterpret_cast<char*>(out), sizeof out) != 2) return 0;
  return static_cast<char16_t>(out[0] | (out[1] << 8));
}

// The unit of a single byte that is no lead byte, 0 when refused.
char16_t SingleUnit(unsigned char b) {
  const uint32_t known = g_single[b].load(std::memory_order_relaxed);
  if (known) return static_cast<char16_t>(known & 0xFFFF);
  char16_t u = b == 0 ? 0 : DecodeOne(&b, 1);
  if (!u)
    for (const ExtraByte& e : kExtraBytes)
      if (e.byte == b) u = e.unit;
  g_single[b].store(kKnown | u, std::memory_order_relaxed);
  return u;
}

// The unit of a lead and trail byte pair, 0 when undefined.
char16_t DoubleUnit(unsigned char lead, unsigned char trail) {
  std::atomic<uint32_t>& slot = g_double[LeadIndex(lead) * kTrailCount + (trail - kTrailFirst)];
  const uint32_t known = slot.load(std::memory_order_relaxed);
  if (known) return static_cast<char16_t>(known & 0xFFFF);
  const unsigned char pair[2] = {lead, trail};
  const char16_t u = DecodeOne(pair, 2);
  slot.store(kKnown | u, std::memory_order_relaxed);
  return u;
}

// The code of a BMP unit outside ASCII: a byte below 0x100, lead << 8 |
// trail above, 0 when the code page lacks it.
uint16_t CodeOf(char16_t u) {
  const uint32_t known = g_code[u].load(std::memory_order_relaxed);
  if (known) return static_cast<uint16_t>(known & 0xFFFF);
  uint16_t code = 0;
  iconv_t cd = ThreadConverters().toNarrow;
  if (!HxIsSurrogate(u) && cd != reinterpret_cast<iconv_t>(-1)) {
    const char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    unsigned char out[4];
    const int n = IconvOne(cd, in, 2, reinterpret_cast<char*>(out), sizeof out);
    if (n == 1) code = out[0];
    else if (n == 2) code = static_cast<uint16_t>(out[0] << 8 | out[1]);
  }
  if (!code && cd != reinterpret_cast<iconv_t>(-1))
    for (const ExtraByte& e : kExtraBytes)
      if (e.unit == u) code = e.byte;
  g_code[u].store(kKnown | code, std::memory_order_relaxed);
  return code;
}

}  // namespace

void HxCp932Decode(const unsigned char* src, size_t n, HxConvSink<char16_t>& out) {
  size_t i = 0;
  while (i < n && !out.overflow) {
    const unsigned char b = src[i];
    if (b < 0x80) {
      out.Put(b);
      ++i;
      continue;
    }
    if (HxIsCp932Lead(b)) {
      if (i + 1 < n && HxIsCp932Trail(src[i + 1])) {
        const char16_t u = DoubleUnit(b, src[i + 1]);
        out.Put(u ? u : HX_CP932_WIDE_DEFAULT);
        i += 2;
      } else {
        // A lead byte without its trail: replaced; the next byte stands on its own.
        out.Put(HX_CP932_WIDE_DEFAULT);
        ++i;
      }
    } else {
      const char16_t u = SingleUnit(b);
      out.Put(u ? u : HX_CP932_WIDE_DEFAULT);
      ++i;
    }
  }
}

int HxCp932CodeOf(char16_t u) {
  if (u < 0x80) return u;
  const uint16_t c = CodeOf(u);
  return c ? c : -1;
}

void HxCp932Encode(const char16_t* src, size_t n, HxConvSink<char>& out) {
  for (size_t i = 0; i < n && !out.overflow; ++i) {
    const char16_t u = src[i];
    if (u < 0x80) {
      out.Put(static_cast<char>(u));
      continue;
    }
    if (HxIsPairAt(std::u16string_view(src, n), i)) ++i;  // one '?' for a pair
    const uint16_t c = CodeOf(u);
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
