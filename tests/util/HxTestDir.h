// A fresh folder per test under the build's scratch folder, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/HxWideText.h"

class HxTestDir {
public:
  HxTestDir() {
    const char* base = std::getenv("KVT_TEST_TMP");
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string tmpl = (root / "hxtest-XXXXXX").string();
    m_path = ::mkdtemp(tmpl.data());
  }
  ~HxTestDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string Path(const std::string& name = "") const { return name.empty() ? m_path : m_path + "/" + name; }
  std::u16string WPath(const std::string& name = "") const { return HxU16FromUtf8(Path(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

private:
  std::string m_path;
};
