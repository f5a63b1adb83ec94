/*
 * Turns printf-style formats and C variadic arguments into UTF-16 or UTF-8 text, with one template
 * walk serving both output widths. FormatWalk copies literal runs, lets ParseSpec read a
 * conversion into a Spec, then hands that Spec to the formatter for its kind. One va_list is
 * passed by reference through all of them, so arguments must be read strictly in format order and
 * with exactly the type the conversion names. The public entry points wrap this walk, apart from
 * HxSnprintfC, which goes straight to the C library. The fit checks stop the program before a
 * mismatched run-time format gets that far.
 */
#include "util/HxFormat.h"

#include "util/HxCLocale.h"
#include "util/HxNumberChars.h"
#include "util/HxWideText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Widths, and precisions of numbers, beyond this are cut to it: a width taken
// from an argument never makes a huge text.
constexpr int kMaxField = 1 << 20;

// Length modifiers, reduced to the size of the argument they select.
enum class ArgSize { Default, Char, Short, Int32, Int64, Size, LongDouble };

// One parsed conversion. A width or prec of -1 means "not given", which differs from 0: "%.0f"
// asks for no decimals, while "%f" leaves prec at -1.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = -1;
  int prec = -1;
  ArgSize size = ArgSize::Default;
  bool wideText = false;   // 'l' or 'w' on s/c
  bool narrowText = false; // 'h' on s/c
  char conv = 0;
};

// ---- text ------------------------------------------------------------------------

// Bounded strlen: a precision may limit text that has no terminator.
template <class C>
size_t TextLength(const C* s, int prec) {
  // The precision is tested before s[n] is read, so with prec 3 the fourth unit is not touched.
  // The count is in units of the source text, before any conversion between UTF-8 and UTF-16.
  size_t n = 0;
  while ((prec < 0 || n < static_cast<size_t>(prec)) && s[n] != 0) ++n;
  return n;
}

// The overloads pair each output width with each source width: equal widths are copied as they
// are, mixed ones are converted.
void AppendText(std::u16string& out, const char16_t* s, size_t n) { out.append(s, n); }
void AppendText(std::string& out, const char* s, size_t n) { out.append(s, n); }
void AppendText(std::u16string& out, const char* s, size_t n) { out += HxU16FromUtf8(std::string_view(s, n)); }
void AppendText(std::string& out, const char16_t* s, size_t n) { out += HxUtf8FromU16(std::u16string_view(s, n)); }

// ---- padding -----------------------------------------------------------------

// Appends what body() writes, padded to the conversion's width.
template <class Out, class Body>
void Padded(Out& out, const Spec& sp, Body body) {
  // The body appends straight to out and the padding is worked out from the growth, so width
  // counts units of the output (bytes for UTF-8). "%5s" with "abc" grows out by 3, and 2 spaces
  // are then inserted at start. Text longer than the width is left whole.
  const size_t start = out.size();
  body(out);
  const size_t written = out.size() - start;
  if (sp.width < 0 || written >= static_cast<size_t>(sp.width)) return;
  const size_t pad = static_cast<size_t>(sp.width) - written;
  if (sp.left) {
    out.append(pad, ' ');
  } else {
    out.insert(start, pad, sp.zero ? '0' : ' ');
  }
}

// ---- numbers ---------------------------------------------------------------------

HxNumberSpec NumberSpec(const Spec& sp) {
  HxNumberSpec n;
  n.left = sp.left;
  n.plus = sp.plus;
  n.space = sp.space;
  n.alt = sp.alt;
  n.zero = sp.zero;
  n.width = sp.width;
  // Precision is capped here and not in ParseSpec because for text it is merely a limit on
  // reading. The width arrives already capped.
  n.prec = sp.prec < 0 ? -1 : std::min(sp.prec, kMaxField);
  n.conv = sp.conv;
  return n;
}

template <class Out>
void AppendPieces(Out& out, const HxNumberPieces& p) {
  using U = typename Out::value_type;
  // The order is fixed: leading spaces, sign or prefix, zeros, digits, trailing spaces. Zeros must
  // follow the sign, so that -5 in "%04d" gives "-005" and not "00-5".
  if (p.spaces && !p.spacesAfter) out.append(static_cast<size_t>(p.spaces), U(' '));
  for (int i = 0; i < p.signLength; ++i) out.push_back(static_cast<U>(p.sign[i]));
  if (p.zeros) out.append(static_cast<size_t>(p.zeros), U('0'));
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(p.digitLength));
  for (int i = 0; i < p.digitLength; ++i) out[at + static_cast<size_t>(i)] = static_cast<U>(p.digits[i]);
  if (p.spaces && p.spacesAfter) out.append(static_cast<size_t>(p.spaces), U(' '));
}

// The conversion spec for snprintf (flags, width, precision, the given
// length modifier and the conversion) in a buffer of 40 chars.
void NarrowSpec(char* f, const Spec& sp, const char* length) {
  // The longest result fits well inside 40 chars: '%', 5 flags, 7 width digits (1048576), '.', 7
  // precision digits, a one-letter length, the conversion and the terminator make 24. This relies
  // on both numbers being capped at kMaxField.
  char* p = f;
  *p++ = '%';
  if (sp.left) *p++ = '-';
  if (sp.plus) *p++ = '+';
  if (sp.space) *p++ = ' ';
  if (sp.alt) *p++ = '#';
  if (sp.zero) *p++ = '0';
  if (sp.width >= 0) p += HxDecimalChars(p, sp.width);
  if (sp.prec >= 0) {
    *p++ = '.';
    p += HxDecimalChars(p, std::min(sp.prec, kMaxField));
  }
  while (*length) *p++ = *length++;
  *p++ = sp.conv;
  *p = 0;
}

// snprintf in the "C" locale on this thread: for the rare floating cases.
template <class T>
int CFormat(char* buf, size_t size, const char* spec, T value) {
  // uselocale switches the calling thread alone, so other threads keep their locale. The previous
  // one must be put back before returning.
  const locale_t previous = uselocale(HxCLocale());
  const int n = std::snprintf(buf, size, spec, value);
  uselocale(previous);
  return n;
}

template <class Out, class T>
void AppendCNumber(Out& out, const Spec& sp, const char* length, T value) {
  char spec[40];
  NarrowSpec(spec, sp, length);
  char small[128];
  int n = CFormat(small, sizeof small, spec, value);
  if (n < 0) return;
  // snprintf returns the length without the terminator, so 127 chars still fit in small, while 128
  // need the second pass into a buffer of n + 1.
  if (static_cast<size_t>(n) < sizeof small) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(small[i]));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  CFormat(big.data(), big.size(), spec, value);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(big[i]));
}

template <class Out>
void AppendInteger(Out& out, const Spec& sp, unsigned long long magnitude, bool negative) {
  char scratch[kHxNumberDigitsCapacity];
  HxNumberPieces pieces;
  HxIntegerPieces(pieces, scratch, NumberSpec(sp), magnitude, negative);
  AppendPieces(out, pieces);
}

template <class Out>
void FormatSigned(Out& out, const Spec& sp, va_list& ap) {
  // Char and short arguments arrive promoted to int, so they are read as int and then narrowed:
  // 300 under "%hhd" prints 44. Int32, which 'l' selects, takes the default branch and reads 32
  // bits.
  long long v;
  switch (sp.size) {
    case ArgSize::Char: v = static_cast<signed char>(va_arg(ap, int)); break;
    case ArgSize::Short: v = static_cast<short>(va_arg(ap, int)); break;
    case ArgSize::Int64: v = va_arg(ap, long long); break;
    case ArgSize::Size: v = va_arg(ap, ptrdiff_t); break;
    default: v = va_arg(ap, int); break;
  }
  // Negating in unsigned arithmetic keeps the most negative 64-bit value defined; -v would
  // overflow for it.
  const unsigned long long magnitude =
      v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  AppendInteger(out, sp, magnitude, v < 0);
}

template <class Out>
void FormatUnsigned(Out& out, const Spec& sp, va_list& ap) {
  unsigned long long v;
  switch (sp.size) {
    // Narrowing after the read drops the sign extension of a promoted negative value: a short of
    // -1 under "%hx" prints ffff.
    case ArgSize::Char: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
    case ArgSize::Short: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
    case ArgSize::Int64: v = va_arg(ap, unsigned long long); break;
    case ArgSize::Size: v = va_arg(ap, size_t); break;
    default: v = va_arg(ap, unsigned); break;
  }
  AppendInteger(out, sp, v, false);
}

template <class Out>
void FormatFloat(Out& out, const Spec& sp, va_list& ap) {
  if (sp.size == ArgSize::LongDouble) {
    AppendCNumber(out, sp, "L", va_arg(ap, long double));
    return;
  }
  const double x = va_arg(ap, double);
  char scratch[kHxNumberDigitsCapacity];
  HxNumberPieces pieces;
  // A false result means the value has to go through snprintf instead. x is already taken from the
  // list, so the fallback gets the value and must not read the argument again.
  if (HxFloatPieces(pieces, scratch, NumberSpec(sp), x)) {
    AppendPieces(out, pieces);
  } else {
    AppendCNumber(out, sp, "", x);
  }
}

// ---- text and characters ---------------------------------------------------------

// Which text a %s / %c takes: 'l' or 'w' means wide, 'h' narrow; otherwise
// %s and %c take text of the format's own width and %S / %C the other one.
template <class Own>
bool TakesWide(const Spec& sp, bool upper) {
  if (sp.wideText) return true;
  if (sp.narrowText) return false;
  // For a UTF-16 format, "%s" gives true != false, so wide, and "%S" gives true != true, so
  // narrow. A narrow format gives the reverse. FirstMisfit in the header applies the same rule,
  // and the two must agree.
  return (sizeof(Own) == 2) != upper;
}

template <class Out, class Own>
void FormatText(Out& out, const Spec& sp, bool upper, va_list& ap) {
  const bool wide = TakesWide<Own>(sp, upper);
  // The argument is read inside the body, which works because Padded calls it exactly once.
  Padded(out, sp, [&](Out& o) {
    if (wide) {
      const char16_t* s = va_arg(ap, const char16_t*);
      // The substitute obeys the precision like other text: a null under "%.3s" prints "(nu".
      if (!s) s = u"(null)";
      AppendText(o, s, TextLength(s, sp.prec));
    } else {
      const char* s = va_arg(ap, const char*);
      if (!s) s = "(null)";
      AppendText(o, s, TextLength(s, sp.prec));
    }
  });
}

template <class Out, class Own>
void FormatChar(Out& out, const Spec& sp, bool upper, va_list& ap) {
  const bool wide = TakesWide<Own>(sp, upper);
  const int v = va_arg(ap, int);
  Padded(out, sp, [&](Out& o) {
    if (wide) {
      const char16_t c = static_cast<char16_t>(v);
      AppendText(o, &c, 1);
    } else if (sizeof(Own) == 1 || (v & 0xFF) < 0x80) {
      o.push_back(static_cast<typename Out::value_type>(v & 0xFF));
    } else {
      o.push_back(static_cast<typename Out::value_type>(0xFFFD));  // a lone lead byte
    }
  });
}

template <class Out>
void FormatPointer(Out& out, const Spec& sp, va_list& ap) {
  const void* p = va_arg(ap, const void*);
  // The inner spec makes the 16 zero-filled digits, and the outer one pads around them: "%20p"
  // puts 4 spaces in front.
  Spec hex;
  hex.zero = true;
  hex.width = 16;
  hex.conv = 'X';
  Padded(out, sp, [&](Out& o) {
    AppendInteger(o, hex, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), false);
  });
}

// ---- the format walk ----------------------------------------------------------

template <class C>
bool IsDigit(C c) { return c >= '0' && c <= '9'; }

template <class C>
int ReadNumber(const C*& p) {
  long long v = 0;
  while (IsDigit(*p)) {
    // Once v reaches 100000000 further digits are skipped but still consumed, so the result is at
    // most 999999999 and fits an int. With no digits the result is 0, which makes "%.f" mean
    // precision 0.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return static_cast<int>(v);
}

// Reads flags, width, precision and length of a conversion; p is just past '%'.
template <class C>
void ParseSpec(const C*& p, Spec& sp, va_list& ap) {
  // This parse must stay in step with FirstMisfit in the header: if they disagree on a modifier or
  // a '*', arguments that passed the check are read with the wrong type. On return p stands on the
  // conversion character, not past it.
  for (;; ++p) {
    if (*p == '-') sp.left = true;
    else if (*p == '+') sp.plus = true;
    else if (*p == ' ') sp.space = true;
    else if (*p == '#') sp.alt = true;
    else if (*p == '0') sp.zero = true;
    else break;
  }
  if (*p == '*') {
    ++p;
    int w = va_arg(ap, int);
    if (w < 0) {
      sp.left = true;
      // INT32_MIN has no positive counterpart in an int, so it becomes width 0.
      w = w == INT32_MIN ? 0 : -w;
    }
    sp.width = w;
  } else if (IsDigit(*p)) {
    sp.width = ReadNumber(p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      const int pr = va_arg(ap, int);
      sp.prec = pr < 0 ? -1 : pr;
    } else {
      sp.prec = ReadNumber(p);
    }
  }
  sp.width = std::min(sp.width, kMaxField);
  // This has to follow the width, because a negative '*' can set left as well. Padded and the
  // number code then see no zero fill on left-aligned output.
  if (sp.left) sp.zero = false;
  // Length modifiers.
  if (p[0] == 'h' && p[1] == 'h') {
    sp.size = ArgSize::Char;
    p += 2;
  } else if (p[0] == 'h') {
    sp.size = ArgSize::Short;
    sp.narrowText = true;
    ++p;
  } else if (p[0] == 'l' && p[1] == 'l') {
    sp.size = ArgSize::Int64;
    p += 2;
  } else if (p[0] == 'l' || p[0] == 'w') {
    sp.size = ArgSize::Int32;
    sp.wideText = true;
    ++p;
  } else if (p[0] == 'L') {
    sp.size = ArgSize::LongDouble;
    ++p;
  } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
    sp.size = ArgSize::Int64;
    p += 3;
  } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
    sp.size = ArgSize::Int32;
    p += 3;
  } else if (p[0] == 'I' || p[0] == 'z' || p[0] == 't') {
    sp.size = ArgSize::Size;
    ++p;
  } else if (p[0] == 'j') {
    sp.size = ArgSize::Int64;
    ++p;
  }
  sp.conv = static_cast<char>(*p < 0x80 ? *p : '?');
}

template <class Out, class C>
void FormatWalk(Out& out, const C* fmt, va_list& ap) {
  if (!fmt) return;
  const C* p = fmt;
  while (*p) {
    if (*p != '%') {
      const C* run = p;
      while (*p && *p != '%') ++p;
      out.append(run, static_cast<size_t>(p - run));
      continue;
    }
    const C* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    Spec sp;
    ParseSpec(p, sp, ap);
    switch (*p) {
      case 'd': case 'i':
        FormatSigned(out, sp, ap);
        break;
      case 'u': case 'x': case 'X': case 'o':
        FormatUnsigned(out, sp, ap);
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        FormatFloat(out, sp, ap);
        break;
      case 's': case 'S':
        FormatText<Out, C>(out, sp, *p == 'S', ap);
        break;
      case 'c': case 'C':
        FormatChar<Out, C>(out, sp, *p == 'C', ap);
        break;
      case 'p':
        FormatPointer(out, sp, ap);
        break;
      case 'n':
        (void)va_arg(ap, void*);  // never written through
        break;
      // Returning here matters: the shared ++p below would step past the terminator. Flags or
      // digits read after the '%' are written too, so "50%-" ends in "%-".
      case 0:
        // A lone '%' at the end: written as it stands.
        out.append(start, static_cast<size_t>(p - start));
        return;
      default:
        // Unknown conversion: written as it stands.
        out.append(start, static_cast<size_t>(p - start + 1));
        break;
    }
    ++p;
  }
}

// Stops the program: a format built at run time was given arguments that do
// not fit it.
template <class C>
void RequireFitOf(const C* fmt, const hx_format::ArgKind* kinds, int count) {
  // The result is an index below count for a wrong or left-over argument, and count itself when
  // the format reads too many, which picks the message below. At most 200 units of the format are
  // shown.
  const int misfit = hx_format::FirstMisfit<C>(fmt, kinds, count);
  if (misfit < 0) return;
  std::string shown;
  if (fmt) AppendText(shown, fmt, TextLength(fmt, 200));
  if (misfit < count) {
    std::fprintf(stderr, "HxFormat: argument %d of %d does not fit the format \"%s\"\n", misfit + 1, count,
                 shown.c_str());
  } else {
    std::fprintf(stderr, "HxFormat: the format \"%s\" reads more than the %d arguments given\n", shown.c_str(),
                 count);
  }
  std::abort();
}

}  // namespace

void hx_format::ArgumentDoesNotFitTheFormat(int argument) {
  std::fprintf(stderr, "HxFormat: argument %d does not fit the format\n", argument + 1);
  std::abort();
}

void hx_format::RequireFit(const char16_t* fmt, const ArgKind* kinds, int count) {
  RequireFitOf(fmt, kinds, count);
}

void hx_format::RequireFit(const char* fmt, const ArgKind* kinds, int count) { RequireFitOf(fmt, kinds, count); }

void HxAppendFormatV(std::u16string& out, const char16_t* fmt, va_list ap) {
  va_list cp;
  // The walk needs a real va_list to bind by reference; where va_list is an array type, the
  // parameter ap has decayed to a pointer. The copy also leaves the caller's list where it was.
  va_copy(cp, ap);
  FormatWalk(out, fmt, cp);
  va_end(cp);
}

void hx_format::AppendFormat(std::u16string& out, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  HxAppendFormatV(out, fmt, ap);
  va_end(ap);
}

std::u16string HxFormatV(const char16_t* fmt, va_list ap) {
  std::u16string out;
  HxAppendFormatV(out, fmt, ap);
  return out;
}

std::u16string hx_format::Format(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string out = HxFormatV(fmt, ap);
  va_end(ap);
  return out;
}

int HxFormatBufferV(char16_t* buf, size_t cap, const char16_t* fmt, va_list ap) {
  const std::u16string s = HxFormatV(fmt, ap);
  if (!buf || cap == 0) return -1;
  // The terminator needs a unit of its own, so a text of exactly cap units is cut. With cap 4,
  // "hello" leaves "hel" and returns -1. A null buffer or zero cap also returns -1, with nothing
  // written.
  const bool fits = s.size() < cap;
  const size_t n = fits ? s.size() : cap - 1;
  std::memcpy(buf, s.data(), n * sizeof(char16_t));
  buf[n] = 0;
  return fits ? static_cast<int>(n) : -1;
}

int hx_format::FormatBuffer(char16_t* buf, size_t cap, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = HxFormatBufferV(buf, cap, fmt, ap);
  va_end(ap);
  return n;
}

std::string HxFormatAV(const char* fmt, va_list ap) {
  std::string out;
  va_list cp;
  va_copy(cp, ap);
  FormatWalk(out, fmt, cp);
  va_end(cp);
  return out;
}

std::string hx_format::FormatA(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = HxFormatAV(fmt, ap);
  va_end(ap);
  return out;
}

int HxSnprintfC(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const locale_t previous = uselocale(HxCLocale());
  // The return value is vsnprintf's: the full length the text needs, which can be size or more
  // when it was cut, unlike the -1 of HxFormatBufferV.
  const int n = std::vsnprintf(buf, size, fmt, ap);
  uselocale(previous);
  va_end(ap);
  return n;
}
