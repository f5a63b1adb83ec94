// Byte streams the codecs read and write through: files, memory sources that
// know their length, and memory writers that accept seeks back and assemble
// what was written by offset. Every stream belongs to one call, so codecs on
// different threads never share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "image/PictureBudget.h"

class FsSafeSave;

enum RasterSeekOrigin { RASTER_SEEK_SET = 0, RASTER_SEEK_CUR = 1, RASTER_SEEK_END = 2 };

class RasterStream {
public:
  virtual ~RasterStream() = default;
  // Bytes actually moved; fewer than asked at the end of a source or on error.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  // New position, or -1 when the position would be negative or the stream fails.
  virtual int64_t Seek(int64_t distance, int origin) = 0;
  int64_t Tell() { return Seek(0, RASTER_SEEK_CUR); }
  // Reads exactly count bytes; false on a short read.
  bool ReadAll(void* buffer, uint32_t count) { return Read(buffer, count) == count; }
  bool WriteAll(const void* buffer, uint32_t count) { return Write(buffer, count) == count; }
  // Says that about `bytes` more bytes follow at the position: a memory
  // writer makes room for them in one step instead of growing by each write.
  virtual void Expect(size_t bytes) { (void)bytes; }
};

// A stored path (UTF-16, Windows form allowed) to the operating system's path;
// empty when it names a drive or share the drive map does not know.
std::filesystem::path RasterPath(const char16_t* path);

// A file opened for reading, or created for writing. A created file is
// written beside its target and replaces it at Commit (FsSafeSave), so a
// failed encode never harms an old file.
class RasterFile : public RasterStream {
public:
  RasterFile();
  ~RasterFile() override;
  RasterFile(const RasterFile&) = delete;
  RasterFile& operator=(const RasterFile&) = delete;

  bool OpenRead(const std::filesystem::path& path);
  // Starts a new file for reading and writing that will replace `path`.
  bool Create(const std::filesystem::path& path);
  bool IsOpen() const { return m_fd >= 0; }
  // Puts a file made by Create in place of its target; false when it cannot.
  bool Commit();
  // Closes the file; a file made by Create and not committed is dropped.
  void Close();
  // Drops a file made by Create (a failed write leaves no file).
  void Discard();
  int64_t Size();

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  int64_t Seek(int64_t distance, int origin) override;

private:
  int m_fd = -1;
  std::unique_ptr<FsSafeSave> m_created;  // the file made by Create, owning m_fd
};

// Reads a memory block of known length; reads stop at its end.
class MemStreamReader : public RasterStream {
public:
  MemStreamReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void*, uint32_t) override { return 0; }
  int64_t Seek(int64_t distance, int origin) override;
  size_t Size() const { return m_size; }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// Collects written bytes at their offsets; seeking back and writing again
// overwrites, so a header written last lands in front.
class MemStreamWriter : public RasterStream {
public:
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void* buffer, uint32_t count) override;
  int64_t Seek(int64_t distance, int origin) override;
  void Expect(size_t bytes) override;
  // Hands out a global block (RasterGlobalAlloc) of the furthest byte written:
  // 0, or -14 when nothing was written or the block cannot be allocated.
  int ToGlobal(void** block) const;
  // Hands the bytes over into `out` (the writer is empty afterwards), with
  // the same results as ToGlobal.
  int TakeBytes(std::vector<uint8_t>& out);
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  bool m_failed = false;
};

// Memory outputs are global memory blocks (HGLOBAL of GlobalAlloc with
// GMEM_FIXED | GMEM_ZEROINIT) of exactly the output's length: the caller reads
// them through GlobalLock, learns the length from GlobalSize and frees them
// with GlobalFree. These name the three steps for the codecs' callers.
void* RasterGlobalAlloc(size_t size);
// A new global block holding `bytes`: 0, or -14 when there are none or the
// block cannot be allocated (*block is then null).
int RasterBytesToGlobal(const std::vector<uint8_t>& bytes, void** block);
size_t RasterGlobalSize(void* block);
void RasterGlobalFree(void* block);

// Runs one encode into a new file: -10 when it cannot be created or put in
// place, -14 when memory runs out; after any failure the target is as it was.
template <class Encode>
int RasterEncodeToFile(const char16_t* path, Encode encode) {
  RasterFile file;
  if (!file.Create(RasterPath(path))) return -10;
  int rc;
  try {
    rc = encode(file);
  } catch (const std::bad_alloc&) {
    rc = -14;
  }
  if (rc == 0 && !file.Commit()) rc = -10;
  if (rc != 0) file.Discard();
  return rc;
}

// Runs one decode from an existing file, within its share of the picture
// budget: -4 when it cannot be opened, -14 when memory runs out.
template <class Decode>
int RasterDecodeFromFile(const char16_t* path, Decode decode) {
  const RasterDecodeShare share;
  RasterFile file;
  if (!file.OpenRead(RasterPath(path))) return -4;
  try {
    return decode(file);
  } catch (const std::bad_alloc&) {
    return -14;
  }
}
