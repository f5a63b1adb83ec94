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
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The formatted text.
std::u16string HxFormat(const char16_t* fmt, ...);
std::u16string HxFormatV(const char16_t* fmt, va_list ap);

// Appends the formatted text to out.
void HxAppendFormat(std::u16string& out, const char16_t* fmt, ...);
void HxAppendFormatV(std::u16string& out, const char16_t* fmt, va_list ap);

// Writes into a caller's buffer of cap units, always terminated when cap > 0.
// Returns the length written, or -1 when the text was cut to fit.
int HxFormatBuffer(char16_t* buf, size_t cap, const char16_t* fmt, ...);
int HxFormatBufferV(char16_t* buf, size_t cap, const char16_t* fmt, va_list ap);

// Narrow formats: here %s and %c are narrow, %ls / %S / %lc / %C wide
// (written as UTF-8); everything else as above.
std::string HxFormatA(const char* fmt, ...);
std::string HxFormatAV(const char* fmt, va_list ap);

// The C library's snprintf with its own semantics (narrow %s), always in the
// "C" locale whatever the process locale is: for hot paths that write numbers.
int HxSnprintfC(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
