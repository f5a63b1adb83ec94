// zlib streams (zlib header and Adler-32 trailer) pumped through 4096-byte
// buffers between memory and files. Front ends return the bytes the writer was
// given (0 on failure) and the zlib result through an optional code.
// Memory destinations never overflow: output beyond the capacity is dropped and
// shows only in a returned size larger than the capacity.
#pragma once

#include <cstdint>

#include "util/HxFileBase.h"
#include "util/HxProgress.h"

struct HxZContext {
  const BYTE* src = nullptr;
  BYTE* dst = nullptr;
  CFile* srcFile = nullptr;
  CFile* dstFile = nullptr;
  uint64_t srcLength = 0;
  uint64_t readPos = 0;
  uint64_t written = 0;
  uint64_t capacity = 0;  // 0: the caller guarantees room for the whole output
  HxProgress* progress = nullptr;
  uint64_t limit = 0;     // file destinations: refuse output beyond this (0 = none)
};

using HxZReader = unsigned (*)(BYTE* buffer, unsigned length, HxZContext* ctx);
using HxZWriter = uint64_t (*)(const BYTE* buffer, unsigned length, HxZContext* ctx);

int HxDeflateStream(HxZReader reader, HxZWriter writer, int level, HxZContext* ctx);
int HxInflateStream(HxZReader reader, HxZWriter writer, HxZContext* ctx);

uint64_t HxCompressFile(CFile* dst, CFile* src, HxProgress* progress, int* result);
uint64_t HxCompressFile(CFile* dst, CFile* src, HxProgress* progress = nullptr);
// maxOutput (0 = no cap) stops inflating into the destination file once that
// many bytes were produced; the result code is then Z_BUF_ERROR (-5).
uint64_t HxDecompressFile(CFile* dst, CFile* src, HxProgress* progress, int* result, uint64_t maxOutput = 0);
uint64_t HxDecompressFile(CFile* dst, CFile* src, HxProgress* progress = nullptr);

uint64_t HxCompressToBuffer(const void* src, uint64_t srcLength, void* dst, uint64_t capacity, HxProgress* progress,
                            int* result);
uint64_t HxDecompressToBuffer(const void* src, uint64_t srcLength, void* dst, uint64_t capacity, HxProgress* progress,
                              int* result);
uint64_t HxCompressBuffer(void* dst, const void* src, uint64_t srcLength, HxProgress* progress = nullptr);
uint64_t HxDecompressBuffer(void* dst, const void* src, uint64_t srcLength, uint64_t capacity,
                            HxProgress* progress = nullptr);
uint64_t HxCompressToFile(const void* src, uint64_t srcLength, CFile* dst, HxProgress* progress = nullptr,
                          int* result = nullptr);
uint64_t HxDecompressFromFile(CFile* src, void* dst, uint64_t capacity, HxProgress* progress = nullptr,
                              int* result = nullptr);
uint64_t HxDecompressFromFileAlt(CFile* src, void* dst, uint64_t capacity, HxProgress* progress = nullptr,
                                 int* result = nullptr);
uint64_t HxDecompressBufferAlt(void* dst, const void* src, uint64_t srcLength, uint64_t capacity,
                               HxProgress* progress = nullptr);
