/*
 * Turns the kept bytes of the screen overlay section into overlay objects, and writes the section
 * back. Reading works on a copy of the kept bytes, so the store still holds the section exactly as
 * it came. Writing tries those kept bytes first and falls back to the project's overlay list only
 * when they give nothing to write. In both directions the section is a table of _FILEPTR entries
 * followed by the blocks they point to, with offsets counted from the project block.
 */
#include "project/io/KvtPrjOverlays.h"

#include <cstring>
#include <memory>
#include <vector>

#include "doc/FilePtr.h"
#include "draw/KvtScreenOverlay.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjStore.h"
#include "project/io/KvtPrjFile.h"
#include "project/io/KvtPrjSections.h"
#include "util/HxMemFile.h"

namespace {

// More slots than this are not read: the overlay list is made by imports,
// one overlay a KML screen overlay.
constexpr int32_t kMaxOverlaySlots = 100000;

}  // namespace

int KvtPrjReadOverlays(KvtMgr& mgr) {
  const KvtPrjKeptSection* kept = mgr.PrjStore().FindKept(kPrjOverlays);
  if (!kept || kept->nCount <= 0 || kept->bytes.empty()) return 0;
  const size_t size = kept->bytes.size();
  // The slot count is cut to what the bytes can hold, so the table reads below stay inside the
  // buffer: a count of 5 over bytes with room for 3 entries gives 3 slots.
  const size_t slots = std::min<size_t>(static_cast<size_t>(std::min(kept->nCount, kMaxOverlaySlots)),
                                        size / sizeof(_FILEPTR));
  std::vector<uint8_t> bytes = kept->bytes;
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  std::vector<KvtScreenOverlay*> overlays;
  mgr.GetScreenOverlays(overlays);
  int read = 0;
  for (size_t i = 0; i < slots; ++i) {
    _FILEPTR member;
    std::memcpy(&member, bytes.data() + i * sizeof member, sizeof member);
    // An entry with a zero or negative field is an empty or damaged slot; it is passed over and
    // the later slots are still read.
    if (member.count <= 0 || member.offset <= 0 || member.length <= 0) continue;
    // Member offsets count from the project block, as the section's own.
    const int64_t at = member.offset - kept->nOffset;
    // With the section at 1000 and 500 bytes long, a member offset of 1200 gives 200, and a length
    // up to 300 fits. Subtracting instead of adding keeps a huge length from overflowing.
    if (at < 0 || static_cast<uint64_t>(at) >= size || member.length > static_cast<int64_t>(size) - at) continue;
    file.Seek(at, CFile::begin);
    auto overlay = std::make_unique<KvtScreenOverlay>();
    if (!overlay->Read(&file, static_cast<int>(member.length))) continue;
    overlays.push_back(overlay.release());
    ++read;
  }
  mgr.SetScreenOverlays(overlays);
  return read;
}

int KvtPrjWriteOverlays(KvtMgr& mgr, CFile* file, uint64_t base, _MGRHEADER& header) {
  if (KvtPrjWriteKept(file, base, header, kPrjOverlays, mgr.PrjStore())) return 1;
  std::vector<KvtScreenOverlay*> overlays;
  const int n = mgr.GetScreenOverlays(overlays);
  if (n < 1) return 1;
  _FILEPTR& fp = header.fp[kPrjOverlays];
  fp = _FILEPTR{};
  fp.count = n;
  const uint64_t tableAt = file->GetPosition();
  fp.offset = static_cast<int64_t>(tableAt - base);
  std::vector<_FILEPTR> table(static_cast<size_t>(n));
  // The zeroed table only holds the place, since the block offsets and lengths are not known yet;
  // the filled one is written over it after the loop.
  file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
  for (int i = 0; i < n; ++i) {
    // An empty slot keeps its place as an all-zero entry.
    if (!overlays[static_cast<size_t>(i)]) continue;
    // With base 100, a block from 1500 to 1580 gets length 80 and offset 1400.
    const uint64_t start = file->GetPosition();
    overlays[static_cast<size_t>(i)]->WriteBlock(file);
    table[static_cast<size_t>(i)] =
        _FILEPTR{1, 0, static_cast<int64_t>(file->GetPosition() - start), static_cast<int64_t>(start - base)};
  }
  const uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(tableAt), CFile::begin);
  file->Write(table.data(), static_cast<unsigned>(table.size() * sizeof(_FILEPTR)));
  // Back to the end of the last block, or whatever is written next would overwrite the blocks.
  file->Seek(static_cast<int64_t>(end), CFile::begin);
  fp.length = static_cast<int64_t>(end - tableAt);
  return 1;
}
