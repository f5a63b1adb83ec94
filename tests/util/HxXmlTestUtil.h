// Small helpers shared by the XML tests.
#pragma once

#include "util/HxXmlFile.h"
#include "util/HxXmlSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline std::u16string U(const std::string& utf8) { return HxXmlUtf8ToWide(utf8.data(), utf8.size()); }
inline std::string N(const std::u16string& s) { return HxXmlWideToUtf8(s); }

// UTF-16 content of a memory file.
inline std::u16string MemUnits(const HxXmlMemFile& f) {
  std::u16string s;
  const auto& d = f.Data();
  for (size_t i = 0; i + 1 < d.size(); i += 2) s.push_back(static_cast<char16_t>(d[i] | (d[i + 1] << 8)));
  return s;
}

inline std::string MemBytes(const HxXmlMemFile& f) { return std::string(f.Data().begin(), f.Data().end()); }

// A fresh folder for one test under the build's temporary area.
inline std::filesystem::path TestFolder(const std::string& name) {
  const char* base = std::getenv("KVT_TEST_TMP");
  std::filesystem::path p = std::filesystem::path(base ? base : "/tmp") / ("xml-" + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

inline std::u16string PathU(const std::filesystem::path& p) { return U(p.string()); }
