// libFuzzer harness of the screen overlay block (first byte 0): read from
// the bytes, placed and drawn on a small surface when ready, written, read
// back, and the second writing must equal the first; and of the background
// map's KML link records that own overlays (1): read, written, read back,
// written again, both writes equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzMemFile.h"
#include "FuzzSupport.h"
#include "draw/KvtScreenOverlay.h"
#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiDc.h"
#include "util/HxMemFile.h"
#include "web/cjbk/CJKmlLink.h"

namespace {

std::vector<uint8_t> Written(const KvtScreenOverlay& o) {
  CMemFile out;
  o.WriteBlock(&out);
  return std::vector<uint8_t>(out.GetBufferPtr(), out.GetBufferPtr() + out.GetLength());
}

int Links(const uint8_t* data, size_t size) {
  std::vector<CJKmlLink> links;
  CJKmlLinksRead(std::vector<uint8_t>(data, data + size), 4, links);
  // The links kept (those with an address) are written and read back alike.
  const int n = static_cast<int>(links.size());
  const std::vector<uint8_t> first = CJKmlLinksWrite(links);
  std::vector<CJKmlLink> back;
  if (CJKmlLinksRead(first, n, back) != n || static_cast<int>(back.size()) != n) std::abort();
  if (CJKmlLinksWrite(back) != first) std::abort();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t count) {
  const kvtfuzz::Input input = kvtfuzz::Split(bytes, count, 2);
  if (input.mode < 0) return 0;
  const uint8_t* data = input.data;
  const size_t size = input.size;
  if (input.mode == 1) return Links(data, size);
  std::unique_ptr<CMemFile> in = kvtfuzz::MemFileOf(data, size);
  KvtScreenOverlay o;
  if (!o.Read(in.get(), static_cast<int>(size))) return 0;
  if (o.IsReady()) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 64, 64);
    SelectObject(dc, bm);
    o.Draw(*MakePaintCanvas(nullptr, dc), _FRECT{0, 0, 64, 64}, 1.0);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  const std::vector<uint8_t> first = Written(o);
  std::unique_ptr<CMemFile> again = kvtfuzz::MemFileOf(first.data(), first.size());
  KvtScreenOverlay back;
  if (!back.Read(again.get(), static_cast<int>(first.size()))) std::abort();
  if (Written(back) != first) std::abort();
  return 0;
}
