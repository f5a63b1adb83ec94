/*
 * Copies from one descriptor to another in pieces of at most kPiece bytes until a read returns
 * zero, so the input's end finishes the copy and `size` plays no part in it.
 */
#include "platform/fs/FsCopyFile.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/FsSafeSave.h"

namespace {

constexpr size_t kPiece = 65536;

// Reads up to `size` bytes, again after an interruption; -1 on error.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

bool FsCopyBytes(int in, int out, uint64_t size, const FsCopyStep& step) {
  std::vector<char> buffer(kPiece);
  uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ReadSome(in, buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!FsWriteAll(out, buffer.data(), static_cast<size_t>(n))) return false;
    copied += static_cast<uint64_t>(n);
    // The step runs after the last piece too, so a false there fails a copy whose bytes are all
    // written.
    if (step && !step(copied, size)) return false;
  }
}
