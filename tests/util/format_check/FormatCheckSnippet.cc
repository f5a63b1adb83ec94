// Calls of the checked formatters for the compile check of
// CheckFormatCompile.cmake (named .cc so that no test program compiles it):
// with FORMAT_CASE unset every call fits its format and the file compiles;
// each FORMAT_CASE puts one argument of the wrong type, which must stop the
// compile.
#include <cstdint>

#include "server/ServerLog.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"

void FormatCheckCalls(int n, int64_t big, const char16_t* wide, const char* narrow, double x) {
#if FORMAT_CASE == 1
  (void)HxFormat(u"%d layers", big);  // 64 bits for %d
#elif FORMAT_CASE == 2
  (void)HxFormat(u"%s", narrow);  // narrow text for wide %s
#elif FORMAT_CASE == 3
  WriteLog(u"%d of %d", n);  // one argument too few
#elif FORMAT_CASE == 4
  HxLogPrint(u"%f", n);  // an int for %f
#else
  (void)HxFormat(u"%d layers, %I64d bytes, %s, %hs, %.2f", n, big, wide, narrow, x);
  WriteLog(u"%d of %d", n, n);
  HxLogPrint(u"%f", x);
#endif
}
