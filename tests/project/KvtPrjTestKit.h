// Shared helpers of the project-file tests: pinned write times, temporary
// folders, project images in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/io/KvtDbFileParts.h"
#include "doc/ObjectFileHeader.h"
#include "layer/KvtLayer.h"
#include "layer/io/FileBlocks.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "style/RenderParams.h"
#include "util/HxMemFile.h"
#include "project/io/ProjectFile.h"

#include <gtest/gtest.h>

namespace prjtest {

// One stamp shared by the writers keeps their output independent of when a test runs.
constexpr int64_t kFixtureTime = 1700000000;
using ImageBytes = std::vector<uint8_t>;

// Project, layer, table, style and display mode writers each keep their own pinned time. "Not
// pinned" is spelled differently among them: nullopt for three, 0 for layers and -1 for display
// modes.
inline void PinTimes(bool on) {
  KvtPrjPinWriteTime(on ? std::optional<int64_t>(kFixtureTime) : std::nullopt);
  KvtLayerPinWriteTime(on ? kFixtureTime : 0);
  KvtDbPinWriteTime(on ? std::optional<int64_t>(kFixtureTime) : std::nullopt);
  RenderParamsPinWriteTime(on ? std::optional<int64_t>(kFixtureTime) : std::nullopt);
  KvtDispModePinWriteTime(on ? kFixtureTime : -1);
}

// A fresh folder under the test temporary folder.
inline std::string TempDir(const std::string& name) {
  // An unset or empty KVT_TEST_TMP falls back to /tmp, so "stub" becomes /tmp/prj-stub. Old
  // contents are deleted first, which is why tests that run side by side need different names.
  const char* base = std::getenv("KVT_TEST_TMP");
  const std::string dir = std::string(base && *base ? base : "/tmp") + "/prj-" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A display mode's draw order as (code, skip) pairs.
inline std::vector<std::pair<int, int>> OrderOf(const KvtDispMode& mode) {
  std::vector<_KvtPaintDrawOrder> order;
  mode.GetDrawOrder(order);
  std::vector<std::pair<int, int>> out;
  for (const _KvtPaintDrawOrder& e : order) out.emplace_back(e.ID, e.Skip);
  return out;
}
using DrawCodes = std::vector<std::pair<int, int>>;

// Widens each char on its own, so the input has to be ASCII.
inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Returns the whole buffer, padding included. With `at` above 0 that many 0xAB bytes come first,
// so the project block starts at a non-zero offset and Read needs the same `at`. An empty result
// means the write failed.
inline ImageBytes Write(KvtMgr& project, int mask = -1, int* error = nullptr, uint64_t at = 0) {
  HxMemFile file;
  if (at) {
    ImageBytes pad(at, 0xAB);
    file.Write(pad.data(), static_cast<unsigned>(pad.size()));
  }
  int code = 0;
  const int ok = KvtPrjWrite(project, &file, &code, nullptr, mask);
  if (error) *error = code;
  if (!ok) return {};
  return ImageBytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Reads a project image (at `at`) with the full reader or the section reader.
inline int Read(KvtMgr& project, ImageBytes bytes, int* error = nullptr, int mask = 0, uint64_t at = 0) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  file.Seek(static_cast<int64_t>(at), CFile::begin);
  int code = 0;
  // A mask of 0 selects the full reader; any other value goes to the section reader.
  const int ok = mask ? KvtPrjRead(project, &file, &code, nullptr, mask, 0) : project.ReadFile(&file, &code, nullptr);
  if (error) *error = code;
  return ok;
}

// Where the project header of the block at `blockStart` begins.
inline uint64_t HeaderAt(ImageBytes bytes, uint64_t blockStart = 0) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  file.Seek(static_cast<int64_t>(blockStart), CFile::begin);
  ObjectFileHeader block;
  int error = 0;
  // Reading the block header leaves the position right behind it, which is where the project
  // header starts. 0 stands for a block that could not be read.
  return block.Read(&file, &error) ? file.GetPosition() : 0;
}

inline _MGRHEADER Header(const ImageBytes& bytes, uint64_t blockStart = 0) {
  // Stays all zero when no header is found or the image is too short. A check for nMode 0 alone
  // therefore does not prove that a header was read.
  _MGRHEADER head{};
  const uint64_t at = HeaderAt(bytes, blockStart);
  if (at && at + sizeof head <= bytes.size()) std::memcpy(&head, bytes.data() + at, sizeof head);
  return head;
}

inline KvtLayer* NewLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  return layer;
}

inline KvtDb* NewDb(const char16_t* title) {
  auto* db = new KvtDb;
  db->SetTitle(title);
  db->AddFieldNamed(1, u"Name", 0, 20);
  return db;
}

// Pins the times itself and leaves them pinned. ASSERT_TRUE returns from this helper only, so the
// calling test goes on after a failed save.
inline void Save(KvtBase& doc, const std::string& path) {
  int error = 0;
  PinTimes(true);
  ASSERT_TRUE(doc.Save(U16(path), &error, nullptr)) << path << " " << error;
}

// Services installed and write times pinned for each test.
class PinnedTest : public ::testing::Test {
protected:
  void SetUp() override {
    PinTimes(true);
  }
  void TearDown() override { PinTimes(false); }
};

}  // namespace prjtest
