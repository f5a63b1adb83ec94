// libtiff's functions that the TIFF readers and writers of image/ call,
// opened on first use.
#include <tiffio.h>

#include <cstdarg>

#include "platform/lazy/LazyLibrary.h"

// The failure value follows each result type. Reads, writes of strips, tiles and lines give -1, as
// libtiff does, while the 64-bit sizes are unsigned and give 0, since -1 would turn into
// 18446744073709551615 bytes. Some of these values are also ordinary answers: 0 from TIFFIsTiled
// means strips, 0 from TIFFComputeStrip is the first strip, and 0 from TIFFReadDirectory also
// means there is no further directory. The test that counts is therefore the null from TIFFOpenExt
// or TIFFFdOpenExt. A library that opens but lacks one function makes that one forwarder fail and
// leaves the others working.
KVT_LAZY_FORWARD(LazyTiff(), , void, TIFFClose, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, uint32_t, TIFFComputeStrip, (TIFF * a0, uint32_t a1, uint16_t a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyTiff(), 0, uint32_t, TIFFDefaultStripSize, (TIFF * a0, uint32_t a1), (a0, a1))
KVT_LAZY_FORWARD(LazyTiff(), nullptr, TIFF*, TIFFFdOpenExt,
                 (int a0, const char* a1, const char* a2, TIFFOpenOptions* a3), (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyTiff(), TIFF_NOTYPE, TIFFDataType, TIFFFieldDataType, (const TIFFField* a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFFieldPassCount, (const TIFFField* a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFFieldReadCount, (const TIFFField* a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), nullptr, const TIFFField*, TIFFFindField, (TIFF * a0, uint32_t a1, TIFFDataType a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFFlush, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFIsBigTIFF, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFIsTiled, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFMergeFieldInfo, (TIFF * a0, const TIFFFieldInfo a1[], uint32_t a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyTiff(), 0, tdir_t, TIFFNumberOfDirectories, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), nullptr, TIFF*, TIFFOpenExt, (const char* a0, const char* a1, TIFFOpenOptions* a2),
                 (a0, a1, a2))
KVT_LAZY_FORWARD(LazyTiff(), nullptr, TIFFOpenOptions*, TIFFOpenOptionsAlloc, (void), ())
KVT_LAZY_FORWARD(LazyTiff(), , void, TIFFOpenOptionsFree, (TIFFOpenOptions * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), , void, TIFFOpenOptionsSetErrorHandlerExtR,
                 (TIFFOpenOptions * a0, TIFFErrorHandlerExtR a1, void* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyTiff(), , void, TIFFOpenOptionsSetMaxSingleMemAlloc, (TIFFOpenOptions * a0, tmsize_t a1), (a0, a1))
KVT_LAZY_FORWARD(LazyTiff(), , void, TIFFOpenOptionsSetWarningHandlerExtR,
                 (TIFFOpenOptions * a0, TIFFErrorHandlerExtR a1, void* a2), (a0, a1, a2))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFReadDirectory, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), -1, tmsize_t, TIFFReadEncodedStrip, (TIFF * a0, uint32_t a1, void* a2, tmsize_t a3),
                 (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyTiff(), -1, int, TIFFReadScanline, (TIFF * a0, void* a1, uint32_t a2, uint16_t a3),
                 (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyTiff(), -1, tmsize_t, TIFFReadTile,
                 (TIFF * a0, void* a1, uint32_t a2, uint32_t a3, uint32_t a4, uint16_t a5), (a0, a1, a2, a3, a4, a5))
KVT_LAZY_FORWARD(LazyTiff(), -1, tmsize_t, TIFFScanlineSize, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, uint64_t, TIFFScanlineSize64, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFSetDirectory, (TIFF * a0, tdir_t a1), (a0, a1))
KVT_LAZY_FORWARD(LazyTiff(), 0, uint64_t, TIFFStripSize64, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, uint64_t, TIFFTileRowSize64, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, uint64_t, TIFFTileSize64, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), 0, int, TIFFWriteDirectory, (TIFF * a0), (a0))
KVT_LAZY_FORWARD(LazyTiff(), -1, tmsize_t, TIFFWriteEncodedTile, (TIFF * a0, uint32_t a1, void* a2, tmsize_t a3),
                 (a0, a1, a2, a3))
KVT_LAZY_FORWARD(LazyTiff(), -1, int, TIFFWriteScanline, (TIFF * a0, void* a1, uint32_t a2, uint16_t a3),
                 (a0, a1, a2, a3))

// The variadic field calls go to the library's va_list forms.
namespace {
using VaFieldFn = int (*)(TIFF*, uint32_t, va_list);
// The three functions looked up through this share one signature, which the cast takes on trust,
// so `name` must be one of libtiff's TIFFV... field functions. The result is null when the library
// or the name is missing.
VaFieldFn VaField(const char* name) { return reinterpret_cast<VaFieldFn>(LazyTiff().Symbol(name)); }
}  // namespace

// A variadic function cannot pass its `...` on to another one, but it can pass a va_list. How many
// arguments follow and of which types depends on the tag, which libtiff knows and this function
// does not; for a read they are pointers to the caller's variables.
extern "C" int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  static const VaFieldFn real = VaField("TIFFVGetField");
  // 0 is also libtiff's answer for a tag that is not set, so a missing library reads as an absent
  // tag and the caller's variables stay untouched. Leaving before va_start means there is no
  // va_end to pair.
  if (!real) return 0;
  va_list ap;
  va_start(ap, tag);
  // The result is held in `r` because va_end has to run before the function returns. The library
  // has consumed `ap` by then, so it must not be read again here.
  const int r = real(tif, tag, ap);
  va_end(ap);
  return r;
}

// Differs from TIFFGetField in the function it looks up: libtiff supplies the default of a tag the
// file does not set, where it defines one, such as 1 for bits per sample.
extern "C" int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  static const VaFieldFn real = VaField("TIFFVGetFieldDefaulted");
  // No default is supplied on this path, so callers that skip the result check need to initialise
  // their variables themselves.
  if (!real) return 0;
  va_list ap;
  va_start(ap, tag);
  const int r = real(tif, tag, ap);
  va_end(ap);
  return r;
}

// Here the arguments are mostly the values themselves, and they arrive after the default
// promotions: a uint16_t as an int, a float as a double. libtiff reads them in that promoted form,
// so they travel on without conversion. An argument of the wrong width for its tag is not caught
// by the compiler.
extern "C" int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
  static const VaFieldFn real = VaField("TIFFVSetField");
  // 0 is libtiff's own failure result for setting a field, so callers need no separate test for a
  // missing library.
  if (!real) return 0;
  va_list ap;
  va_start(ap, tag);
  const int r = real(tif, tag, ap);
  va_end(ap);
  return r;
}
