// Eight-lane integer vectors (GCC and Clang vector extensions) for the JPEG
// codec's inner loops, and the choice of code path: the lanes are built for
// AVX2 on x86-64 and taken where the processor has it; the portable path is
// plain loops (SSE2 lacks the byte shuffles the lanes are made of).
#pragma once

#include <cstdint>
#include <cstring>

#define JPEG_INLINE inline __attribute__((always_inline))

using JpegV8 = int32_t __attribute__((vector_size(32)));
using JpegV8u = uint32_t __attribute__((vector_size(32)));
using JpegV8s16 = int16_t __attribute__((vector_size(16)));
using JpegV8u16 = uint16_t __attribute__((vector_size(16)));
using JpegV8u8 = uint8_t __attribute__((vector_size(8)));
using JpegV16u8 = uint8_t __attribute__((vector_size(16)));
using JpegV16s8 = char __attribute__((vector_size(16)));
using JpegV16s16 = int16_t __attribute__((vector_size(32)));
using JpegV32u8 = uint8_t __attribute__((vector_size(32)));
using JpegV2u64 = uint64_t __attribute__((vector_size(16)));
using JpegV4u64 = uint64_t __attribute__((vector_size(32)));

// The helpers below are always inlined, so the calling convention of 32-byte
// vectors (which differs with and without AVX) never applies to them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Loads and stores of 8 and 24 bytes as whole words: a vector built in memory
// piece by piece would stall the load that follows.
JPEG_INLINE uint64_t JpegLoad64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
JPEG_INLINE JpegV32u8 JpegLoad24(const uint8_t* p) {
  JpegV2u64 lo;
  std::memcpy(&lo, p, sizeof lo);
  const JpegV4u64 v = {lo[0], lo[1], JpegLoad64(p + 16), 0};
  return reinterpret_cast<JpegV32u8>(v);
}
JPEG_INLINE void JpegStore24(uint8_t* p, JpegV32u8 v) {
  const JpegV4u64 w = reinterpret_cast<JpegV4u64>(v);
  const JpegV2u64 lo = {w[0], w[1]};
  std::memcpy(p, &lo, sizeof lo);
  const uint64_t hi = w[2];
  std::memcpy(p + 16, &hi, sizeof hi);
}

// Byte widening and narrowing as byte shuffles, which the compilers turn into
// single instructions (a conversion would go lane by lane).
JPEG_INLINE JpegV8 JpegLoadBytes(const uint8_t* p) {
  const JpegV2u64 w = {JpegLoad64(p), 0};
  const JpegV16u8 v = reinterpret_cast<JpegV16u8>(w);
  const JpegV16u8 z = {};
  return reinterpret_cast<JpegV8>(__builtin_shufflevector(v, z, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16, 16, 16, 3, 16, 16,
                                                          16, 4, 16, 16, 16, 5, 16, 16, 16, 6, 16, 16, 16, 7, 16, 16, 16));
}
// The low byte of each lane (lanes hold 0..255).
JPEG_INLINE JpegV8u8 JpegLowBytes(JpegV8 v) {
  const JpegV32u8 b = reinterpret_cast<JpegV32u8>(v);
  return __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
}

#pragma GCC diagnostic pop

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>

#define JPEG_HAS_AVX2_PATH 1
#define JPEG_TARGET_AVX2 __attribute__((target("avx2")))
// The bit instructions every AVX2 processor has beside it (shifts by a
// register without flags, leading and trailing zero counts and the count of
// set bits in one step), for the entropy coders' scalar loops.
#define JPEG_TARGET_AVX2_BITS __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// Sixteen bytes widened to 16-bit lanes, and the pairs of 16-bit lanes
// of each 128-bit half interleaved (first four, last four), as single
// instructions.
JPEG_TARGET_AVX2 JPEG_INLINE JpegV16s16 JpegWidenBytes(JpegV16u8 v) { return __builtin_convertvector(v, JpegV16s16); }
JPEG_TARGET_AVX2 JPEG_INLINE JpegV16s16 JpegInterleaveLow(JpegV16s16 a, JpegV16s16 b) {
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27);
}
JPEG_TARGET_AVX2 JPEG_INLINE JpegV16s16 JpegInterleaveHigh(JpegV16s16 a, JpegV16s16 b) {
  return __builtin_shufflevector(a, b, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31);
}

#pragma GCC diagnostic pop
#else
#define JPEG_HAS_AVX2_PATH 0
#endif

// JPEG_PATH_PORTABLE works everywhere; JPEG_PATH_AVX2 only where the
// processor has AVX2 and the bit instructions of JPEG_TARGET_AVX2_BITS.
// Every path gives the same numbers.
enum JpegPath : int { JPEG_PATH_PORTABLE = 0, JPEG_PATH_AVX2 = 1 };

inline bool JpegPathAvailable(JpegPath path) {
#if JPEG_HAS_AVX2_PATH
  if (path == JPEG_PATH_AVX2) {
    // LZCNT is bit 5 of ECX in the extended leaf (not every compiler's
    // feature test names it).
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5)) != 0;
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt") && lzcnt;
  }
#endif
  return path == JPEG_PATH_PORTABLE;
}

// The fastest path of this processor, decided once.
inline JpegPath JpegBestPath() {
  static const JpegPath best = JpegPathAvailable(JPEG_PATH_AVX2) ? JPEG_PATH_AVX2 : JPEG_PATH_PORTABLE;
  return best;
}

// The path of the encodes and decodes that the calling thread starts: its
// JpegPathOverride while one is in force, else JpegBestPath. An encoder or
// decoder reads it once, when it starts, and keeps it for the whole stream.
JpegPath JpegStreamPath();

// Sets the calling thread's stream path for its lifetime (then the one before
// comes back), so that tests and benchmarks can run whole streams on each
// path the processor has. A path the processor lacks leaves the path as it was.
class JpegPathOverride {
public:
  explicit JpegPathOverride(JpegPath path);
  ~JpegPathOverride();
  JpegPathOverride(const JpegPathOverride&) = delete;
  JpegPathOverride& operator=(const JpegPathOverride&) = delete;

private:
  int m_before;
};
