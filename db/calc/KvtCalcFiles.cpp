// The calculation functions on files and paths, area codes, map sheets and
// grid squares, and style captions. Paths are answered only inside the
// folders of the table's file, its layer's file and its project's file (and
// below them): a definition never learns about other files of the server.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "coord/GyCodeTable.h"
#include "coord/MeshCode.h"
#include "coord/SheetNumber.h"
#include "db/calc/KvtCalcValue.h"
#include "db/KvtDb.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxPath.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"
#include "util/HxRoad.h"

namespace fs = std::filesystem;

namespace {

using CalcStr = std::u16string;

fs::path FsPath(const CalcStr& text) {
  CalcStr slashed(text);
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  return fs::path(HxUtf8FromU16(slashed));
}

CalcStr FromFsPath(const fs::path& path) { return HxU16FromUtf8(path.string()); }

// The folders a definition's paths may reach: those of the table's own file,
// its layer's file and its project's file, in that order (empty paths skipped).
std::vector<fs::path> AllowedFolders(KvtDb& table) {
  KvtBase* layer = table.GetLayer() ? table.GetLayer()->GetOwnerDocument() : nullptr;
  KvtMgr* project = table.GetMgr() ? table.GetMgr() : layer ? layer->GetMgr() : nullptr;
  const CalcStr paths[] = {table.GetPathName(), layer ? layer->GetPathName() : CalcStr(),
                           project ? KvtDbGetServices().GetProjectPath(project) : CalcStr()};
  std::vector<fs::path> folders;
  for (const CalcStr& p : paths) {
    if (p.empty()) continue;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(FsPath(p), ec).parent_path(), ec);
    if (!ec && !folder.empty()) folders.push_back(folder);
  }
  return folders;
}

// The canonical form of an existing file inside one of the folders; empty otherwise.
fs::path InsideAllowed(const fs::path& candidate, const std::vector<fs::path>& folders) {
  std::error_code ec;
  if (!fs::exists(candidate, ec) || ec) return {};
  const fs::path real = fs::canonical(candidate, ec);
  if (ec) return {};
  for (const fs::path& folder : folders)
    if (HxRoadInside(real.string(), folder.string())) return real;
  return {};
}

// The existing file the text names, looked for in the allowed folders (an
// absolute path must itself lie inside one); empty when none.
fs::path ResolveAllowed(KvtDb& table, const CalcStr& text) {
  if (text.empty()) return {};
  const std::vector<fs::path> folders = AllowedFolders(table);
  const fs::path given = FsPath(text);
  if (given.is_absolute()) return InsideAllowed(given, folders);
  for (const fs::path& folder : folders) {
    if (fs::path found = InsideAllowed(folder / given, folders); !found.empty()) return found;
    std::u16string searched;
    const CalcStr base = FromFsPath(folder) + u"/";
    if (HxSearchFileIn(text.c_str(), base.c_str(), searched) && HxFileExists(searched.c_str()))
      if (fs::path found = InsideAllowed(FsPath(searched), folders); !found.empty()) return found;
  }
  return {};
}

// "NumOfPage": the file named before the first comma or blank (double quotes
// keep blanks), by its extension.
int PageCount(KvtDb& table, const CalcStr& text) {
  std::vector<char16_t> buffer(text.begin(), text.end());
  buffer.push_back(0);
  char16_t* cursor = nullptr;
  const char16_t* first = HxTokenize(buffer.data(), u", ", &cursor);
  if (!first || !*first) return 0;
  const CalcStr name(first);
  HxPathParts parts(name.c_str());
  const std::u16string_view ext = parts.Extension();
  if (!HxEqualsNoCase(ext, u".tif") && !HxEqualsNoCase(ext, u".tiff") && !HxEqualsNoCase(ext, u".nai")) return 0;
  const fs::path found = ResolveAllowed(table, name);
  if (found.empty()) return 0;
  // Counted in the very file the road opens beneath the folder that allowed it.
  for (const fs::path& folder : AllowedFolders(table))
    if (const HxRoadFile file = HxRoadOpenInside(found.string(), folder.string(), HxRoadPurpose::kReadPicture))
      return KvtDbGetServices().GetFilePageCount(file.WidePath());
  return 0;
}

// Neighbour offsets of the 3 x 3 reading-order position: -1, 0 or 1 columns
// and rows (rows counted upwards).
int ColumnOf(int64_t p) { return p == 1 || p == 4 || p == 7 ? -1 : p == 3 || p == 6 || p == 9 ? 1 : 0; }
int RowOf(int64_t p) { return p >= 1 && p <= 3 ? 1 : p >= 7 && p <= 9 ? -1 : 0; }

double Step(int offset, double low, double high) {
  return offset < 0 ? low - (high - low) : offset > 0 ? high : low;
}

int SheetNeighbour(CalcValue& out, const CalcValue& position, int capacity) {
  _FRECT r{};
  int zone = 0, scale = 2500;
  if (!ParseSheetNumber(out.text, r, &zone, &scale)) return 1;
  const int64_t p = HxRound64(position.number);
  const double x = Step(ColumnOf(p), r.x1, r.x2), y = Step(RowOf(p), r.y1, r.y2);
  char16_t sheet[64] = {};
  SheetNumberFromPlane(zone, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), scale, sheet);
  const double number = out.number;
  CalcSetText(out, sheet, capacity);
  out.number = number;
  return 1;
}

double MeshNeighbour(double code, double position) {
  const int64_t c = HxRound64(code);
  _FRECT r{};
  if (!MeshCodeToRect(c, r)) return code;
  const int64_t p = HxRound64(position);
  // Every corner is nudged into its square: an edge computed a hair short
  // of the neighbour's would name the square itself.
  const double x = Step(ColumnOf(p), r.x1, r.x2) + 1e-10, y = Step(RowOf(p), r.y1, r.y2) + 1e-10;
  if (c <= 999999) return MeshCode2FromLonLat(x, y);
  if (c > 99999999) return MeshCode4FromLonLat(x, y);
  return MeshCode3FromLonLat(x, y);
}

CalcStr PathPart(int code, const CalcStr& path) {
  HxPathParts parts(path.c_str());
  switch (code) {
    case 67: return parts.Name();
    case 68: return parts.GetFileName();
    case 69: return parts.Extension();
    default: return parts.GetFolder();
  }
}

}  // namespace

int KvtCalcFileFunction(const KvtCalcContext& c, int code, CalcValue* args) {
  CalcValue& out = args[0];
  const CalcStr text(out.text);
  switch (code) {
    case 67:
    case 68:
    case 69:
    case 70: CalcSetText(out, PathPart(code, text), c.capacity); return 1;
    case 320: {
      const fs::path found = ResolveAllowed(c.table, text);
      if (!found.empty()) CalcSetText(out, FromFsPath(found), c.capacity);
      return 1;
    }
    case 324: {
      const fs::path found = ResolveAllowed(c.table, text);
      CalcSetText(out, found.empty() ? CalcStr() : FromFsPath(found), c.capacity);
      return 1;
    }
    case 325: if (ResolveAllowed(c.table, text).empty()) out.text[0] = 0; return 1;
    case 328: out.text[0] = 0; return 1;  // no file associations on this system
    case 322: out.number = PageCount(c.table, text); return 1;
    case 270: CalcSetText(out, GyCodeTableInUse().GetNameOfCode(CalcRound32(out.number)), c.capacity); return 1;
    case 271: out.number = GyCodeTableInUse().FindCode(text); return 1;
    case 274: out.number = GyCodeTableInUse().WardToCity(CalcRound32(out.number)); return 1;
    case 272: return SheetNeighbour(out, args[1], c.capacity);
    case 273: out.number = MeshNeighbour(out.number, args[1].number); return 1;
    case 321: {
      KvtDbOwner* owner = c.table.GetLayer();
      const int kind = c.table.GetKind();
      const int styleKind = kind == 1 ? 1 : kind == 3 ? 3 : 2;
      CalcSetText(out, owner ? KvtDbGetServices().GetStyleCaption(c.table, CalcStr(), styleKind,
                                                                  CalcRound32(out.number))
                             : CalcStr(),
                  c.capacity);
      return 1;
    }
    case 323: {
      const double k = args[1].number;
      const int kind = k >= 1 && k < 5 ? static_cast<int>(k) : 0;
      CalcSetText(out, KvtDbGetServices().GetStyleCaption(c.table, text, kind, CalcRound32(args[2].number)),
                  c.capacity);
      return 1;
    }
    default: return -1;
  }
}
