// The printf-style formatter for wide text, with the conversions and length
// modifiers the engine's formats were written for:
//
//   %s %c    wide text / wide character (const char16_t*, char16_t)
//   %ls %lc %ws  wide as well
//   %S %hs %C %hc  narrow text / narrow character (const char*, char)
//   %d %i %u %x %X %o    32-bit int, also with the 'l' modifier: long is 32 bits
//                        in the stored world, so pass int32_t / uint32_t (LONG, DWORD)
//   %hd %hu %hx / %hhd ...  short / char, promoted to int by the caller
//   %lld %llu %llX, %I64d %I64u %I64X   64-bit (int64_t, uint64_t)
//   %zd %zu %Id %Iu %IX   size_t / ptrdiff_t
//   %I32d %I32X           32-bit
//   %e %E %f %F %g %G %a %A   double (%Lf takes a long double)
//   %p   pointer, 16 upper-case hexadecimal digits
//   %%   a percent sign
// Flags "-+ #0", widths and precisions, '*' for either (negative '*' width means
// left-aligned). Numbers are converted exactly as the C library does in the "C"
// locale. A null text argument prints "(null)". Narrow arguments are decoded as
// UTF-8 (code literals are ASCII). %n is not supported: its argument is consumed
// and nothing is written. Widths, and precisions of numbers, are held at
// 2^20 so that an argument never makes a huge text.
//
// The format is always a literal of the code (or built by the code from a
// literal, e.g. "%%.%df"), never text taken from data.
//
// The arguments are checked against a literal format when the call compiles:
// a conversion given an argument of the wrong size or kind (an int64_t for
// %d, a narrow text for %s, a number for %s ...), or a count that differs, is
// a compile error naming hx_format::ArgumentDoesNotFitTheFormat. A format
// built at run time goes in as HxRuntimeFormat(text): the same check then runs
// at each call, and a mismatch stops the program with a message naming the
// format and the argument. A choice of two literals, {condition, u"..", u".."},
// checks both when the call compiles.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

namespace hx_format {

// What a conversion reads, and what an argument gives after the promotions of
// a C variadic call.
enum class ArgKind : unsigned char {
  Int32,       // integers and enumerations of up to 32 bits, characters, bool
  Int64,       // 64-bit integers: int64_t, size_t, ptrdiff_t
  Double,      // float, double
  LongDouble,  // long double
  WideText,    // const char16_t*
  NarrowText,  // const char*
  Pointer,     // any other object pointer
  Null,        // nullptr
  Other,       // anything else: never fits
};

template <class T>
consteval ArgKind KindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return ArgKind::Null;
  } else if constexpr (std::is_enum_v<U>) {
    return KindOf<std::underlying_type_t<U>>();
  } else if constexpr (std::is_integral_v<U>) {
    return sizeof(U) <= 4 ? ArgKind::Int32 : ArgKind::Int64;
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    return ArgKind::Double;
  } else if constexpr (std::is_same_v<U, long double>) {
    return ArgKind::LongDouble;
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    if constexpr (std::is_same_v<P, char16_t>) return ArgKind::WideText;
    else if constexpr (std::is_same_v<P, char>) return ArgKind::NarrowText;
    else return ArgKind::Pointer;
  } else {
    return ArgKind::Other;
  }
}

// Whether an argument of kind `given` fits a conversion that reads `wanted`.
// Integers fit by size (a signed value for %u or %x reads as the C library
// reads it); a null pointer fits any text or pointer; any pointer fits %p.
constexpr bool Fits(ArgKind wanted, ArgKind given) {
  if (wanted == given) return true;
  if (given == ArgKind::Null)
    return wanted == ArgKind::WideText || wanted == ArgKind::NarrowText || wanted == ArgKind::Pointer;
  if (wanted == ArgKind::Pointer) return given == ArgKind::WideText || given == ArgKind::NarrowText;
  return false;
}

// The first argument (counted from 0) that does not fit the format: an
// argument of the wrong kind, the first one left over when the format reads
// fewer than given, or `count` when it reads more; -1 when all fit. The walk reads the format as the formatter does (flags, width,
// precision, length modifier, conversion); unknown conversions read nothing.
// C is char16_t for the wide formats, char for the narrow ones.
template <class C>
constexpr int FirstMisfit(const C* fmt, const ArgKind* kinds, int count) {
  if (!fmt) return count == 0 ? -1 : 0;
  int next = 0;
  // The index of the argument that does not fit, or -1 after taking it.
  auto take = [&](ArgKind wanted) {
    if (next >= count) return count;
    if (!Fits(wanted, kinds[next])) return next;
    ++next;
    return -1;
  };
  const C* p = fmt;
  while (*p) {
    if (*p++ != '%') continue;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    if (*p == '*') {
      ++p;
      if (const int misfit = take(ArgKind::Int32); misfit >= 0) return misfit;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        if (const int misfit = take(ArgKind::Int32); misfit >= 0) return misfit;
      } else {
        while (*p >= '0' && *p <= '9') ++p;
      }
    }
    // Length modifiers: what an integer conversion reads, and the text width
    // 'h' / 'l' / 'w' select for %s and %c.
    bool wide64 = false, longDouble = false, wideText = false, narrowText = false;
    if (p[0] == 'h' && p[1] == 'h') {
      p += 2;
    } else if (p[0] == 'h') {
      narrowText = true;
      ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      wide64 = true;
      p += 2;
    } else if (p[0] == 'l' || p[0] == 'w') {
      wideText = true;
      ++p;
    } else if (p[0] == 'L') {
      longDouble = true;
      ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      wide64 = true;
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (p[0] == 'I' || p[0] == 'z' || p[0] == 't' || p[0] == 'j') {
      wide64 = true;
      ++p;
    }
    ArgKind wanted = ArgKind::Other;
    switch (*p) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        wanted = wide64 ? ArgKind::Int64 : ArgKind::Int32;
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        wanted = longDouble ? ArgKind::LongDouble : ArgKind::Double;
        break;
      case 's': case 'S': {
        const bool upper = *p == 'S';
        const bool wide = wideText || (!narrowText && ((sizeof(C) == 2) != upper));
        wanted = wide ? ArgKind::WideText : ArgKind::NarrowText;
        break;
      }
      case 'c': case 'C':
        wanted = ArgKind::Int32;
        break;
      case 'p': case 'n':
        wanted = ArgKind::Pointer;
        break;
      case 0:
        return next == count ? -1 : next;  // a lone '%' at the end
      default:
        ++p;  // unknown: written as it stands, reads nothing
        continue;
    }
    if (const int misfit = take(wanted); misfit >= 0) return misfit;
    ++p;
  }
  return next == count ? -1 : next;
}

// Named in the compile error of a call whose arguments do not fit its format.
void ArgumentDoesNotFitTheFormat(int argument);

// The run-time check of HxRuntimeFormat: stops the program on a misfit.
void RequireFit(const char16_t* fmt, const ArgKind* kinds, int count);
void RequireFit(const char* fmt, const ArgKind* kinds, int count);

// The formatter's bodies, reading C variadic arguments.
std::u16string Format(const char16_t* fmt, ...);
void AppendFormat(std::u16string& out, const char16_t* fmt, ...);
int FormatBuffer(char16_t* buf, size_t cap, const char16_t* fmt, ...);
std::string FormatA(const char* fmt, ...);

}  // namespace hx_format

// A format built at run time, checked against the arguments at each call.
template <class C>
struct HxBasicRuntimeFormat {
  const C* text;
};
inline HxBasicRuntimeFormat<char16_t> HxRuntimeFormat(const char16_t* text) { return {text}; }
inline HxBasicRuntimeFormat<char16_t> HxRuntimeFormat(const std::u16string& text) { return {text.c_str()}; }
inline HxBasicRuntimeFormat<char> HxRuntimeFormatA(const char* text) { return {text}; }
inline HxBasicRuntimeFormat<char> HxRuntimeFormatA(const std::string& text) { return {text.c_str()}; }
#ifndef HX_FORMAT_IMMEDIATE  // clang 14 (the fuzz build) ends the temporaries of a full-expression with an immediate call too early: it passes constexpr
#define HX_FORMAT_IMMEDIATE consteval
#endif
template <class C, class... Args>  // a format checked against the argument types Args: when the call compiles for a literal, at each call for an HxRuntimeFormat
class HxBasicFormatString {
 public:
  HX_FORMAT_IMMEDIATE HxBasicFormatString(const C* text) : m_text(text) {
    const int misfit = hx_format::FirstMisfit<C>(m_text, kKinds, kCount);
    if (misfit >= 0) hx_format::ArgumentDoesNotFitTheFormat(misfit);
  }
  HxBasicFormatString(HxBasicRuntimeFormat<C> text) : m_text(text.text) {
    hx_format::RequireFit(m_text, kKinds, kCount);
  }
  // One of two literal formats, both checked when the call compiles:
  // HxFormat({compact, u"%d%s", u"%d-%s"}, n, s).
  HxBasicFormatString(bool first, HxBasicFormatString a, HxBasicFormatString b)
      : m_text(first ? a.m_text : b.m_text) {}
  const C* Text() const { return m_text; }

 private:
  static constexpr int kCount = static_cast<int>(sizeof...(Args));
  static constexpr hx_format::ArgKind kKinds[sizeof...(Args) + 1] = {hx_format::KindOf<Args>()...,
                                                                     hx_format::ArgKind::Other};
  const C* m_text;
};

template <class... Args>
using HxFormatString = HxBasicFormatString<char16_t, std::type_identity_t<Args>...>;
template <class... Args>
using HxFormatStringA = HxBasicFormatString<char, std::type_identity_t<Args>...>;

// The formatted text.
template <class... Args>
std::u16string HxFormat(HxFormatString<Args...> fmt, Args... args) {
  return hx_format::Format(fmt.Text(), args...);
}
std::u16string HxFormatV(const char16_t* fmt, va_list ap);

// Appends the formatted text to out.
template <class... Args>
void HxAppendFormat(std::u16string& out, HxFormatString<Args...> fmt, Args... args) {
  hx_format::AppendFormat(out, fmt.Text(), args...);
}
void HxAppendFormatV(std::u16string& out, const char16_t* fmt, va_list ap);

// Writes into a caller's buffer of cap units, always terminated when cap > 0.
// Returns the length written, or -1 when the text was cut to fit.
template <class... Args>
int HxFormatBuffer(char16_t* buf, size_t cap, HxFormatString<Args...> fmt, Args... args) {
  return hx_format::FormatBuffer(buf, cap, fmt.Text(), args...);
}
int HxFormatBufferV(char16_t* buf, size_t cap, const char16_t* fmt, va_list ap);

// Narrow formats: here %s and %c are narrow, %ls / %S / %lc / %C wide
// (written as UTF-8); everything else as above.
template <class... Args>
std::string HxFormatA(HxFormatStringA<Args...> fmt, Args... args) {
  return hx_format::FormatA(fmt.Text(), args...);
}
std::string HxFormatAV(const char* fmt, va_list ap);

// The C library's snprintf with its own semantics (narrow %s), always in the
// "C" locale whatever the process locale is: for hot paths that write numbers.
int HxSnprintfC(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
