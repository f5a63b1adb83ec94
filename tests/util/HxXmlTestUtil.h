// Small helpers shared by the XML tests.
#pragma once

#include "util/HxXmlFile.h"
#include "util/HxEncoding.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// 65001 is the Windows code page number of UTF-8.
inline std::u16string U(const std::string& utf8) { return HxToWString(utf8, 65001); }
inline std::string N(const std::u16string& s) { return HxToString(s, 65001); }

inline std::u16string MemUnits(const CMemFile& f) { return HxXmlMemUnits(f); }
inline std::string MemBytes(const CMemFile& f) { return std::string(HxXmlMemBytes(f)); }

// A fresh folder for one test under the build's temporary area.
inline std::filesystem::path TestFolder(const std::string& name) {
  // Without the variable the folders go under /tmp.
  const char* base = std::getenv("KVT_TEST_TMP");
  std::filesystem::path p = std::filesystem::path(base ? base : "/tmp") / ("xml-" + name);
  // Clears what an earlier run left. Tests that may run at the same time need different names, or
  // one would delete the other's files.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

inline std::u16string PathU(const std::filesystem::path& p) { return U(p.string()); }
