#include "util/HxCompress.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kChunk = 4096;

unsigned MemoryReader(BYTE* buffer, unsigned length, HxZContext* c) {
  uint64_t n = std::min<uint64_t>(length, c->srcLength - c->readPos);
  if (n) std::memcpy(buffer, c->src + c->readPos, n);
  c->readPos += n;
  if (c->progress) {
    c->progress->Step(static_cast<int>(c->readPos), static_cast<int>(c->srcLength));
    if (c->progress->QueryStop()) return 0;
  }
  return static_cast<unsigned>(n);
}

unsigned FileReader(BYTE* buffer, unsigned length, HxZContext* c) {
  unsigned n = c->srcFile->Read(buffer, length);
  if (c->progress) {
    c->progress->Step(static_cast<int>(c->srcFile->GetPosition()), static_cast<int>(c->srcFile->GetLength()));
    if (c->progress->QueryStop()) return 0;
  }
  return n;
}

uint64_t MemoryWriter(const BYTE* buffer, unsigned length, HxZContext* c) {
  if (c->capacity == 0 || c->written + length <= c->capacity) {
    std::memcpy(c->dst + c->written, buffer, length);
  } else if (c->written < c->capacity) {
    std::memcpy(c->dst + c->written, buffer, c->capacity - c->written);
  }
  c->written += length;
  return c->written;
}

uint64_t FileWriter(const BYTE* buffer, unsigned length, HxZContext* c) {
  c->dstFile->Write(buffer, length);
  c->written += length;
  return c->written;
}

}  // namespace

int HxDeflateStream(HxZReader reader, HxZWriter writer, int level, HxZContext* ctx) {
  BYTE in[kChunk];
  BYTE out[kChunk];
  z_stream z{};
  int rc = deflateInit(&z, level);
  if (rc != Z_OK) return rc;
  z.next_out = out;
  z.avail_out = kChunk;
  bool finishing = false;
  for (;;) {
    if (z.avail_in == 0 && !finishing) {
      unsigned n = reader(in, kChunk, ctx);
      z.next_in = in;
      z.avail_in = n;
      if (n < kChunk) finishing = true;
    }
    rc = deflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      return rc;
    }
    if (z.avail_out == 0) {
      writer(out, kChunk, ctx);
      z.next_out = out;
      z.avail_out = kChunk;
    }
  }
  if (kChunk - z.avail_out > 0) writer(out, kChunk - z.avail_out, ctx);
  return deflateEnd(&z);
}

namespace {

// One inflate call: Z_OK to go on, Z_STREAM_END at the end, else the error
// (a call that moves nothing is Z_BUF_ERROR), the stream then ended.
int InflateStep(z_stream& z) {
  const unsigned inBefore = z.avail_in;
  const unsigned outBefore = z.avail_out;
  int rc = inflate(&z, Z_NO_FLUSH);
  if (rc == Z_STREAM_END) return rc;
  if (rc == Z_OK && z.avail_in == inBefore && z.avail_out == outBefore) rc = Z_BUF_ERROR;  // no progress
  if (rc == Z_OK) return rc;
  inflateEnd(&z);
  return rc == Z_NEED_DICT ? Z_DATA_ERROR : rc;
}

}  // namespace

int HxInflateStream(HxZReader reader, HxZWriter writer, HxZContext* ctx) {
  BYTE in[kChunk];
  BYTE out[kChunk];
  z_stream z{};
  int rc = inflateInit(&z);
  if (rc != Z_OK) return rc;
  z.next_out = out;
  z.avail_out = kChunk;
  for (;;) {
    if (z.avail_in == 0) {
      z.next_in = in;
      z.avail_in = reader(in, kChunk, ctx);
    }
    rc = InflateStep(z);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) return rc;
    if (z.avail_out == 0) {
      writer(out, kChunk, ctx);
      z.next_out = out;
      z.avail_out = kChunk;
      if (ctx->limit && ctx->written >= ctx->limit) {
        inflateEnd(&z);
        return Z_BUF_ERROR;
      }
    }
  }
  if (kChunk - z.avail_out > 0) writer(out, kChunk - z.avail_out, ctx);
  return inflateEnd(&z);
}

namespace {
uint64_t Finish(int rc, HxZContext& c, int* result) {
  if (result) *result = rc;
  return rc == Z_OK ? c.written : 0;
}
}  // namespace

uint64_t HxCompressFile(CFile* dst, CFile* src, HxProgress* progress, int* result) {
  if (!dst || !src || src->GetLength() == 0) return 0;
  HxZContext c;
  c.srcFile = src;
  c.dstFile = dst;
  c.progress = progress;
  return Finish(HxDeflateStream(FileReader, FileWriter, -1, &c), c, result);
}

uint64_t HxCompressFile(CFile* dst, CFile* src, HxProgress* progress) {
  return HxCompressFile(dst, src, progress, nullptr);
}

uint64_t HxDecompressFile(CFile* dst, CFile* src, HxProgress* progress, int* result, uint64_t maxOutput) {
  if (!dst || !src || src->GetLength() == 0) return 0;
  HxZContext c;
  c.srcFile = src;
  c.dstFile = dst;
  c.progress = progress;
  c.limit = maxOutput;
  return Finish(HxInflateStream(FileReader, FileWriter, &c), c, result);
}

uint64_t HxDecompressFile(CFile* dst, CFile* src, HxProgress* progress) {
  return HxDecompressFile(dst, src, progress, nullptr);
}

namespace {

// Memory to memory, the stream reads the source and writes the destination
// in place instead of through the staging buffers: slices of the source go
// in whole (the progress object is asked once a slice), output goes straight
// into the destination up to its capacity and only beyond it into a scratch
// buffer, where it is counted and dropped as MemoryWriter drops it.
constexpr uint64_t kSlice = uint64_t{1} << 20;

// Points the stream's output at the destination, or at the scratch buffer
// once the capacity is used up.
void AimOutput(z_stream& z, HxZContext& c, BYTE* scratch) {
  const uint64_t done = z.total_out;
  if (c.capacity == 0 || done < c.capacity) {
    const uint64_t room = c.capacity == 0 ? uint64_t{UINT32_MAX} : c.capacity - done;
    z.next_out = c.dst + done;
    z.avail_out = static_cast<uInt>(std::min<uint64_t>(room, UINT32_MAX));
  } else {
    z.next_out = scratch;
    z.avail_out = kChunk;
  }
}

// The next slice of the source; false (nothing given) at the end or when
// the progress object asks to stop.
bool NextSlice(z_stream& z, HxZContext& c) {
  const uint64_t n = std::min(kSlice, c.srcLength - c.readPos);
  z.next_in = const_cast<BYTE*>(c.src + c.readPos);
  z.avail_in = static_cast<uInt>(n);
  c.readPos += n;
  if (c.progress) {
    c.progress->Step(static_cast<int>(c.readPos), static_cast<int>(c.srcLength));
    if (c.progress->QueryStop()) {
      z.avail_in = 0;
      return false;
    }
  }
  return n > 0;
}

int DeflateMemory(HxZContext& c, int level) {
  BYTE scratch[kChunk];
  z_stream z{};
  int rc = deflateInit(&z, level);
  if (rc != Z_OK) return rc;
  AimOutput(z, c, scratch);
  bool finishing = false;
  for (;;) {
    if (z.avail_in == 0 && !finishing) finishing = !NextSlice(z, c) || c.readPos == c.srcLength;
    rc = deflate(&z, finishing ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      return rc;
    }
    if (z.avail_out == 0) AimOutput(z, c, scratch);
  }
  c.written = z.total_out;
  return deflateEnd(&z);
}

int InflateMemory(HxZContext& c) {
  BYTE scratch[kChunk];
  z_stream z{};
  int rc = inflateInit(&z);
  if (rc != Z_OK) return rc;
  AimOutput(z, c, scratch);
  for (;;) {
    if (z.avail_in == 0) NextSlice(z, c);
    rc = InflateStep(z);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) return rc;
    if (z.avail_out == 0) AimOutput(z, c, scratch);
  }
  c.written = z.total_out;
  return inflateEnd(&z);
}

// The context of a coding between two memory blocks.
HxZContext MemoryContext(const void* src, uint64_t srcLength, void* dst, uint64_t capacity, HxProgress* progress) {
  HxZContext c;
  c.src = static_cast<const BYTE*>(src);
  c.srcLength = src ? srcLength : 0;
  c.dst = static_cast<BYTE*>(dst);
  c.capacity = capacity;
  c.progress = progress;
  return c;
}

}  // namespace

uint64_t HxCompressToBuffer(const void* src, uint64_t srcLength, void* dst, uint64_t capacity, HxProgress* progress,
                            int* result) {
  if (!dst) return 0;
  HxZContext c = MemoryContext(src, srcLength, dst, capacity, progress);
  return Finish(DeflateMemory(c, -1), c, result);
}

uint64_t HxDecompressToBuffer(const void* src, uint64_t srcLength, void* dst, uint64_t capacity, HxProgress* progress,
                              int* result) {
  if (!dst) return 0;
  HxZContext c = MemoryContext(src, srcLength, dst, capacity, progress);
  return Finish(InflateMemory(c), c, result);
}

uint64_t HxCompressBuffer(void* dst, const void* src, uint64_t srcLength, HxProgress* progress) {
  return HxCompressToBuffer(src, srcLength, dst, srcLength + 256, progress, nullptr);
}

uint64_t HxDecompressBuffer(void* dst, const void* src, uint64_t srcLength, uint64_t capacity, HxProgress* progress) {
  return HxDecompressToBuffer(src, srcLength, dst, capacity, progress, nullptr);
}

uint64_t HxCompressToFile(const void* src, uint64_t srcLength, CFile* dst, HxProgress* progress, int* result) {
  if (!dst) return 0;
  HxZContext c;
  c.src = static_cast<const BYTE*>(src);
  c.srcLength = src ? srcLength : 0;
  c.dstFile = dst;
  c.progress = progress;
  return Finish(HxDeflateStream(MemoryReader, FileWriter, -1, &c), c, result);
}

uint64_t HxDecompressFromFile(CFile* src, void* dst, uint64_t capacity, HxProgress* progress, int* result) {
  if (!src || !dst) return 0;
  HxZContext c;
  c.srcFile = src;
  c.dst = static_cast<BYTE*>(dst);
  c.capacity = capacity;
  c.progress = progress;
  return Finish(HxInflateStream(FileReader, MemoryWriter, &c), c, result);
}

uint64_t HxDecompressFromFileAlt(CFile*, void*, uint64_t, HxProgress*, int*) { return 0; }
uint64_t HxDecompressBufferAlt(void*, const void*, uint64_t, uint64_t, HxProgress*) { return 0; }
