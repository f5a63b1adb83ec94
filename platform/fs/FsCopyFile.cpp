#include "platform/fs/FsCopyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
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

bool FsCopyFile(const std::string& from, const std::string& to, const FsCopyStep& step) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  FsSaveOptions options{false, static_cast<int>(st.st_mode & 0777)};
  bool ok = FsSaveFile(
      to,
      [&](int out) {
        std::vector<char> buffer(kPiece);
        uint64_t copied = 0;
        for (;;) {
          ssize_t n = ReadSome(in, buffer.data(), buffer.size());
          if (n < 0) return false;
          if (n == 0) return true;
          if (!FsWriteAll(out, buffer.data(), static_cast<size_t>(n))) return false;
          copied += static_cast<uint64_t>(n);
          if (step && !step(copied, static_cast<uint64_t>(st.st_size))) return false;
        }
      },
      options);
  int saved = errno;
  ::close(in);
  errno = saved;
  return ok;
}
