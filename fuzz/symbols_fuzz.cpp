// libFuzzer harness of the line-symbol library's readers. The first byte
// chooses the form: 0 the binary library file, 1 the XML text form. Whatever
// is read is drawn once, every definition on a small arc, at a point and over
// a square, and written again in the binary form, which must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/sym/CLineSymbol.h"
#include "render/sym/SymBinary.h"
#include "render/sym/SymPartBuilder.h"
#include "render/sym/SymPolygonFill.h"
#include "util/HxMemFile.h"

namespace {

void DrawEvery(const SymLibraryLists& lists) {
  SymItemList items;
  SymPartBuilder b;
  b.m_pItems = &items;
  _SYMARC arc;
  arc.points = {{0, 0, 1}, {30, 10, 0}, {60, 0, 0}, {60, 40, 2}};
  arc.UpdateBox(1);
  SymFillArea square;
  square.box = {0, 0, 40, 40};
  square.inner = {20, 20, 0};
  square.area = 1600;
  square.inside = [](const _FPOINT& p) { return p.x > 0 && p.x < 40 && p.y > 0 && p.y < 40; };
  for (const SYMLIST& list : lists.lists)
    for (const SYMDEF& d : list.SYMDEF_DEF) {
      const int id = MakeSymStyleId(list.TYPE, list.KEY, d.ATTR);
      if (list.TYPE == kSymTypeArc) {
        b.DrawLine(lists, arc, id, -1);
        continue;
      }
      std::vector<_FPOINT> ring;
      _FRECT box;
      if (!b.DrawPoint(lists, id, _FPOINT{5, 5, 0}, 30, -1, &ring, &box)) continue;
      std::vector<_FPOINT> at;
      PolSymbolPositions(box, square, d.DXY.x, d.DXY.y, d.DXY.x, d.DXY.y, d.MATMODE, at);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 2;
  std::vector<uint8_t> bytes(data + 1, data + size);
  CLineSymbol lib;
  if (mode == 0) {
    std::vector<SYMLIST> lists;
    ReadSymbolLibrary(bytes.data(), bytes.size(), lists);
    lib.SetLists(std::move(lists));
  } else {
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    lib.ReadXmlFromFile(&file, static_cast<int>(bytes.size()), nullptr);
  }
  const std::shared_ptr<const SymLibraryLists> lists = lib.Lists();
  DrawEvery(*lists);
  const std::string again = WriteSymbolLibrary(lists->lists);
  std::vector<SYMLIST> back;
  if (ReadSymbolLibrary(reinterpret_cast<const uint8_t*>(again.data()), again.size(), back) != 1 ||
      back.size() != lists->lists.size())
    std::abort();
  return 0;
}
