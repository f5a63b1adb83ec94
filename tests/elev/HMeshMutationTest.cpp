// Bounded random mutations of a mesh block and of a block file, read under
// the sanitizers: every read answers (success or failure) without a crash.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "HMeshTestKit.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHWMesh.h"
#include "util/HxMemFile.h"
#include "util/HxXmlFile.h"

namespace {

// Takes the bytes by value, so the caller's good copy stays intact, and applies one to four random
// edits.
std::string MutationBytes(std::mt19937& rng, std::string bytes, size_t header) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  // A truncation at offset 0 empties the string; stopping then keeps the modulo below from
  // dividing by zero.
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    // Most edits land in the header, where the sizes and offsets are.
    const size_t span = rng() % 3 ? std::min(header, bytes.size()) : bytes.size();
    const size_t at = rng() % span;
    switch (rng() % 4) {
      case 0: bytes[at] = static_cast<char>(rng()); break;
      case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
      // Cuts the data at the chosen offset, so later edits work on the shorter string.
      case 2: bytes.resize(at); break;
      default: {
        // Half of these edits write all ones, which reads as -1 or as the largest unsigned value;
        // the bytes go in low first and stop at the end of the data.
        const uint32_t v = rng() % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
        for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
      }
    }
  }
  return bytes;
}

}  // namespace

TEST(HMeshMutation, MeshBlocksReadOrFailCleanly) {
  auto m = HMeshFromNorthRows({{1, 2, 3, 4}, {5, kHMeshNoData, 7, 8}, {9, 10, kHMeshAbsent, 12}}, 0.001);
  m->SetTitle(u"mutated");
  // Fixed seeds make a failing iteration repeat in the next run.
  for (int raw : {0, 1}) {
    HxMemFile file;
    ASSERT_EQ(m->WriteBinary(&file, raw), 1);
    const std::string good(HxXmlMemBytes(file));
    std::mt19937 rng(1234 + raw);
    for (int i = 0; i < 1500; ++i) {
      std::string bytes = MutationBytes(rng, good, 212);
      HxMemFile in(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
      KvtHMesh back;
      if (back.ReadBinary(&in, 1) && back.GetData()) {
        // Widening before the multiplication keeps large mutated sizes from overflowing int.
        const size_t n = static_cast<size_t>(back.GetWidth()) * back.GetHeight();
        ASSERT_LE(n, kHMeshMaxCells);
        back.UpdateMinMax();
        (void)back.GetData()[n - 1];
      }
    }
  }
}

TEST(HMeshMutation, BlockFilesReadOrFailCleanly) {
  HMeshScratch dir;
  auto m = std::make_unique<KvtHMesh>();
  m->Create(1, _FRECT(0, 0, 150, 140), 0.01, 1.0, nullptr, 150, 140, nullptr);
  // The cells run from -300 to 1699: cell 0 gets -300 and cell 60 gets 2220 % 2000 - 300 = -80.
  for (int i = 0; i < 150 * 140; ++i) m->GetData()[i] = (i * 37) % 2000 - 300;
  ASSERT_EQ(BuildHWMeshFile(dir.WidePath("good.bin"), {m.get()}, nullptr), 1);
  const std::string good = HMeshReadBytes(dir.Path("good.bin"));
  std::mt19937 rng(99);
  const std::u16string path = dir.WidePath("mutated.bin");
  // Passing the full size as the header on even turns spreads those edits over the whole file.
  for (int i = 0; i < 120; ++i) {
    // Edits reach the header and the level tables at the end as well.
    std::string bytes = MutationBytes(rng, good, i % 2 ? 2312 : good.size());
    dir.Write("mutated.bin", bytes);
    KvtHWMesh f;
    // A refused file is an accepted outcome.
    if (!f.OpenRemote(path)) continue;
    _FRECT ext;
    f.GetBounds(ext);
    for (int pixels : {0, 1, 40}) {
      int pa = pixels, pd = pixels;
      std::unique_ptr<_HWMesh> view(f.GetBlocks(ext, &pa, &pd, 0));
    }
    double h = 0;
    f.GetHeightAt(_FPOINT(75, 70), &h, 1);
    KvtHMeshBuffer buffer;
    ASSERT_EQ(buffer.Init(6, 4, ext, 0.01, nullptr), 1);
    // The rectangle counts both ends: columns 125 to 130 and rows 60 to 63 make the buffer's 6 x 4
    // cells.
    f.FillBuffer(_LRECT(125, 60, 130, 63), &buffer, 0, 0, nullptr);
  }
}
