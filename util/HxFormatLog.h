// Interim wide printf-style formatting for the file layer's messages (%s wide,
// %hs narrow, %d %u %x %X %c %f %g %I64d with flags, width and precision),
// until the library's formatter replaces it.
#pragma once

#include <cstdarg>
#include <string>

std::u16string HxLogFormatV(const char16_t* format, va_list args);
std::u16string HxLogFormat(const char16_t* format, ...);
