// Shared pieces of the harnesses: the entry point a harness takes from the
// first byte of its input, and a private temporary folder for the readers
// that only take paths. No harness writes anywhere else or reaches the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace kvtfuzz {

// The folders are named kvt-fuzz-<process id>-XXXXXX. A harness that ends
// without running exit handlers (a crash, a time-out or the memory limit ends
// it by _exit) leaves its folder: the next harness to start removes those of
// processes that no longer run.
inline void RemoveFoldersOfEndedRuns(const std::filesystem::path& parent) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view kPrefix = "kvt-fuzz-";
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const size_t dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos || dash == kPrefix.size()) continue;
    const std::string digits = name.substr(kPrefix.size(), dash - kPrefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

inline std::filesystem::path MakeTempDir() {
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  RemoveFoldersOfEndedRuns(parent);
  std::string pattern = (parent / ("kvt-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  const char* made = ::mkdtemp(pattern.data());
  if (!made) std::abort();  // never fall back to a shared folder: it is removed at exit
  ::setenv("TMPDIR", made, 1);
  return std::filesystem::path(made);
}

inline const std::filesystem::path& TempDir();

inline void RemoveTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(TempDir(), ignored);
}

// A folder of this process under the system's temporary folder, removed at
// exit; TMPDIR points at it, so that temporary files the readers make stay inside.
inline const std::filesystem::path& TempDir() {
  static const std::filesystem::path dir = MakeTempDir();
  // Registered once the path is whole: handlers run in the reverse order of
  // their registration, so this one runs before the path is destroyed.
  static const bool removedAtExit = std::atexit(RemoveTempDir) == 0;
  (void)removedAtExit;
  return dir;
}

// The entry point (first byte modulo `modes`) and the bytes after it.
struct Input {
  int mode = -1;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The entry point that KVT_FUZZ_ENTRY names (a number below `modes`), or -1
// when it names none: a long run can spend its time on one entry point.
inline int ChosenEntry(int modes) {
  static const int chosen = [modes] {
    const char* text = std::getenv("KVT_FUZZ_ENTRY");
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long entry = std::strtol(text, &end, 10);
    if (*end || entry < 0 || entry >= modes) {
      std::fprintf(stderr, "KVT_FUZZ_ENTRY=%s names no entry point (0 to %d)\n", text, modes - 1);
      std::abort();
    }
    return static_cast<int>(entry);
  }();
  return chosen;
}

// With KVT_FUZZ_ENTRY set, an input for another entry point is passed over
// (its mode is -1, as that of an empty input).
inline Input Split(const uint8_t* data, size_t size, int modes) {
  TempDir();  // before any reader makes a temporary file
  if (size == 0) return {};
  const int mode = data[0] % modes;
  const int chosen = ChosenEntry(modes);
  if (chosen >= 0 && mode != chosen) return {};
  return {mode, data + 1, size - 1};
}

// The bytes as UTF-16 text, little-endian pairs (a last odd byte is dropped).
inline std::u16string Utf16Of(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  return text;
}

// The text split at `separator` into `most` parts at the most (the last
// keeps the rest, separators included).
inline std::vector<std::u16string> SplitText(const std::u16string& text, char16_t separator, size_t most) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (parts.size() + 1 < most) {
    const size_t end = text.find(separator, start);
    if (end == std::u16string::npos) break;
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The bytes written to `name` inside the temporary folder; its path.
inline std::u16string TempFile(const char* name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = TempDir() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  return path.u16string();
}

}  // namespace kvtfuzz
