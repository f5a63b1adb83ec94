/*
 * Turns boxes in degrees into ranges of map sheets, and sheet indices into corner codes, pixel
 * heights and file paths. The functions keep no state; the sheet side in arc seconds links the
 * grid functions, and a LocalSheetProduct filled for a set and level supplies the name parts of
 * the path.
 */
#include "web/cjbk/SheetGrid.h"

#include <cmath>
#include <numbers>

#include "util/HxFormat.h"

double SheetSide(int level) { return level == 0 ? 3.0 : 7.5 * level; }

// Index 3 at side 7.5 gives (int)45.5 = 45, times 50 = 2250, which is 22.5 arc seconds.
int SheetCornerCode(int index, double side) { return static_cast<int>(2 * index * side + 0.5) * 50; }

int SheetRowHeight(int row, double side, bool rounded) {
  const double phi = row * side / 3600.0 * std::numbers::pi / 180.0;
  const double h = 300.0 / std::cos(phi);
  return rounded ? static_cast<int>(std::lround(h)) : static_cast<int>(h);
}

SheetRange SheetRangeOf(const _FRECT& box, double side) {
  SheetRange r;
  // Floor and ceiling widen the range to whole sheets: at side 7.5, 1.001 degrees is 480.48
  // sheets, so l0 would be 480 and l1 481.
  r.l0 = static_cast<int>(std::floor(box.x1 * 3600 / side));
  r.l1 = static_cast<int>(std::ceil(box.x2 * 3600 / side));
  r.k0 = static_cast<int>(std::floor(box.y1 * 3600 / side));
  r.k1 = static_cast<int>(std::ceil(box.y2 * 3600 / side));
  return r;
}

_FRECT SheetRangeBox(const SheetRange& r, double side) {
  return _FRECT(r.l0 * side / 3600, r.k0 * side / 3600, r.l1 * side / 3600, r.k1 * side / 3600);
}

bool GetLocalSheetProduct(int set, int level, LocalSheetProduct& out) {
  out = LocalSheetProduct();
  // Level 4 gives 30 and level 16 gives 120. Level 1 would give 0, hence its literal 7.5 names
  // below.
  const int seconds = (level / 2) * 15;
  switch (set) {
    case 1:
      out.ext = u".png", out.kind = u"img", out.sub = u"new";
      if (level == 1) out.folder = u"7.5fgd";
      else if (level >= 2 && level <= 8) out.folder = HxFormat(u"%dnti", seconds);
      else if (level >= 16 && level <= 512) out.folder = HxFormat(u"%dbafd", seconds), out.rounded = true;
      else if (level >= 1024 && level <= 4096) out.folder = HxFormat(u"%d", seconds);
      else return false;
      return true;
    case 2:
    case 3:
    case 4: {
      out.ext = u".jpg", out.kind = u"ort";
      out.sub = set == 2 ? u"" : set == 3 ? u"0311" : u"0601";
      const char16_t* word = set == 2 ? u"ort" : u"toh";
      if (level == 1) out.folder = HxFormat(u"7.5%s", word);
      else if (level == 2 || level == 4) out.folder = HxFormat(u"%d%s", level * 15 / 2, word);
      else return false;
      return true;
    }
    default:
      return true;
  }
}

std::u16string LocalSheetPath(const std::u16string& root, const LocalSheetProduct& p, int lonCode, int latCode,
                              char16_t separator) {
  std::u16string folder = root + p.folder + separator;
  // An empty sub-folder must add no separator, or the path would hold a doubled one.
  if (!p.sub.empty()) folder += p.sub + separator;
  folder += HxFormat(u"%d", lonCode) + separator;
  return HxFormat(u"%s%d-%d-%s%s", folder.c_str(), lonCode, latCode, p.kind.c_str(), p.ext.c_str());
}
