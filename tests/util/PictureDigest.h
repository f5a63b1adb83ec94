// Pictures held to the byte: a picture's digest (its size and every pixel's
// red, green and blue) is kept in render/identity/<table>.txt of the test
// data, one "name WxH digest" a line. KVT_UPDATE_GOLDEN=1 writes the entries
// afresh from the pictures of the tree as it is. A picture that differs is
// written as PNG under the test's temporary folder, its path in the failure,
// to be looked at against the picture drawn before.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "util/GoldenImage.h"

// "WxH" and the 64-bit FNV-1a of the pixels' red, green and blue bytes, row
// by row from the top.
inline std::string PictureDigest(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  uint64_t hash = 14695981039346656037ull;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      for (int shift = 16; shift >= 0; shift -= 8) {
        hash ^= (row[x] >> shift) & 0xFF;
        hash *= 1099511628211ull;
      }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d %016llx", w, h, static_cast<unsigned long long>(hash));
  return text;
}

// One table of digests by picture name.
class PictureDigestTable {
public:
  explicit PictureDigestTable(const std::string& table)
      : m_table(table), m_path(GoldenPath("render/identity", (table + ".txt").c_str())),
        m_update(std::getenv("KVT_UPDATE_GOLDEN") != nullptr) {
    std::ifstream in(m_path);
    std::string name, rest;
    while (in >> name && std::getline(in >> std::ws, rest)) m_golden[name] = rest;
  }

  // Updating, the entries drawn replace theirs; the others stay.
  ~PictureDigestTable() {
    if (!m_update) return;
    std::map<std::string, std::string> all = m_golden;
    for (const auto& [name, digest] : m_seen) all[name] = digest;
    std::ofstream out(m_path);
    for (const auto& [name, digest] : all) out << name << ' ' << digest << '\n';
  }
  PictureDigestTable(const PictureDigestTable&) = delete;
  PictureDigestTable& operator=(const PictureDigestTable&) = delete;

  // A digest of output that is no picture (the calls a vector device was
  // given, written out as text) must match its entry.
  void CheckDigest(const std::string& name, const std::string& digest) {
    std::string golden;
    if (Differs(name, digest, golden)) ADD_FAILURE() << name << ": " << digest << " against " << golden << " in " << m_path;
  }

  // The picture must match its entry.
  void Check(const std::string& name, cairo_surface_t* surface) {
    const std::string digest = PictureDigest(surface);
    std::string golden;
    if (!Differs(name, digest, golden)) return;
    const char* tmp = std::getenv("KVT_TEST_TMP");
    const std::filesystem::path dir =
        std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) / "picture-identity";
    std::filesystem::create_directories(dir);
    const std::string kept = (dir / (m_table + "-" + name + ".png")).string();
    cairo_surface_write_to_png(surface, kept.c_str());
    ADD_FAILURE() << name << ": " << digest << " against " << golden << " in " << m_path << "; the picture is "
                  << kept;
  }

  // Every entry of the table was drawn (for a table one test fills alone).
  void ExpectAllSeen() const {
    if (m_update) return;
    for (const auto& [name, digest] : m_golden) EXPECT_TRUE(m_seen.count(name)) << name << " was not drawn";
  }

private:
  // The digest seen; true when the table holds another one for name (its
  // entry in golden). A missing entry fails by itself; updating, nothing differs.
  bool Differs(const std::string& name, const std::string& digest, std::string& golden) {
    m_seen[name] = digest;
    if (m_update) return false;
    const auto it = m_golden.find(name);
    if (it == m_golden.end()) {
      ADD_FAILURE() << name << ": no entry in " << m_path << " (KVT_UPDATE_GOLDEN=1 writes it)";
      return false;
    }
    golden = it->second;
    return golden != digest;
  }

  std::string m_table, m_path;
  bool m_update;
  std::map<std::string, std::string> m_golden, m_seen;
};

// One picture against its entry in a table several tests share, named as
// its golden image is (without ".png").
inline void CheckPictureIdentity(const char* table, std::string name, cairo_surface_t* surface) {
  if (name.ends_with(".png")) name.resize(name.size() - 4);
  PictureDigestTable(table).Check(name, surface);
}
