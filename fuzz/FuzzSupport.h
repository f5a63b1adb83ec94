// Shared pieces of the harnesses: the entry point a harness takes from the
// first byte of its input, and a private temporary folder for the readers
// that only take paths. No harness writes anywhere else or reaches the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kvtfuzz {

// A folder of this process under the system's temporary folder, removed at
// exit; TMPDIR points at it, so that temporary files the readers make stay inside.
inline const std::filesystem::path& TempDir() {
  // Never destroyed: the exit handler below is registered while the folder's
  // name is made, so it runs after a static of this function would already be
  // gone, and would then remove whatever name the freed memory spelt.
  static const std::filesystem::path* const dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt-fuzz-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();  // never fall back to a shared folder: it is removed at exit
    const auto* path = new std::filesystem::path(made);
    ::setenv("TMPDIR", path->c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TempDir(), ignored);
    });
    return path;
  }();
  return *dir;
}

// The entry point (first byte modulo `modes`) and the bytes after it.
struct Input {
  int mode = -1;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

inline Input Split(const uint8_t* data, size_t size, int modes) {
  TempDir();  // before any reader makes a temporary file
  if (size == 0) return {};
  return {data[0] % modes, data + 1, size - 1};
}

// The bytes written to `name` inside the temporary folder; its path.
inline std::u16string TempFile(const char* name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = TempDir() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return path.u16string();
}

}  // namespace kvtfuzz
