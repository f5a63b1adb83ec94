// A private folder of the temporary folder for the KML import tests' files,
// removed with everything in it at the end of the scope.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "util/HxWideText.h"

struct KmlTestFolder {
  std::filesystem::path dir;
  KmlTestFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "kvt-kmlimp-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~KmlTestFolder() { std::filesystem::remove_all(dir); }
  KmlTestFolder(const KmlTestFolder&) = delete;
  KmlTestFolder& operator=(const KmlTestFolder&) = delete;
  // Writes the file and returns its path.
  std::u16string Write(const std::string& name, const void* bytes, size_t n) const {
    std::ofstream(dir / name, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    return HxU16FromUtf8((dir / name).string());
  }
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    return Write(name, bytes.data(), bytes.size());
  }
};
