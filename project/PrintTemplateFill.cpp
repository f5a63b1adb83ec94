/*
 * Loads a sheet template and its key table from files found beside a document, measures how far
 * the sheet's content spreads, and fills the template for one print. Page margins are derived from
 * that extent, in sheet millimetres. Filling changes the loaded template in place, in a fixed
 * order of steps, and also writes keys into the source project. The steps read the key table's
 * record 0, so the wanted record has to be copied there first.
 */
#include "project/PrintTemplateFill.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "print/KvtPicture.h"
#include "print/PrintTemplate.h"
#include "print/TemplateText.h"
#include "project/KvtMgr.h"
#include "doc/KvtLoadBeneath.h"
#include "project/io/ProjectFile.h"
#include "util/HxFileOps.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"
#include "util/HxWideText.h"

namespace {

constexpr int kTextReadMax = 8192, kKeyReadMax = 2048;
constexpr std::u16string_view kKeyListPrefix = u"@KeyList@";

std::u16string ReadText(KvtDb& table, int field, int record, int capacity) {
  std::vector<char16_t> buffer(static_cast<size_t>(capacity) + 1, u'\0');
  table.GetText(field, record, buffer.data(), capacity + 1, 1);
  buffer[static_cast<size_t>(capacity)] = u'\0';
  return buffer.data();
}

// Loads the picture's content from the file, its place on the sheet kept.
void LoadPictureKeepingFrame(KvtPicture& picture, const std::u16string& path, std::string folder) {
  // The placement is saved before loading and put back after it, so the new content keeps the old
  // place whatever block the load leaves behind.
  _COORDINFO block{};
  picture.GetCoordBlock(&block);
  picture.SetCheckedFolder(path, std::move(folder));
  picture.LoadFile(path);
  picture.SetCoordBlock(block);
}

// The first rectangle replaces the start value instead of joining it. Otherwise a zero rectangle
// would pull the origin in: a single box from 10 to 20 would come out as 0 to 20.
void Unite(_FRECT& into, const _FRECT& r, bool& any) {
  if (!any) {
    into = r;
    any = true;
    return;
  }
  into.x1 = std::min(into.x1, r.x1), into.y1 = std::min(into.y1, r.y1);
  into.x2 = std::max(into.x2, r.x2), into.y2 = std::max(into.y2, r.y2);
}

_FRECT MmBox(const CoordInfo& frame, const _FRECT& world) {
  _FPOINT a, b;
  frame.WorldToMm(_FPOINT(world.x1, world.y1), a);
  frame.WorldToMm(_FPOINT(world.x2, world.y2), b);
  return _FRECT(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Only layers in paper mode count. The base layer counts even while hidden; any other layer must
// be visible.
bool TakesPart(KvtMgr& templ, KvtLayer* layer) {
  return layer && (layer->IsVisible() || layer == templ.GetBaseLayer()) && layer->IsType(3);
}

TemplateTextArgs TextArgs(KvtMgr& source, double scale, const HxRotRect& area, KvtDb* keyTable,
                          const std::u16string& layoutTitle) {
  TemplateTextArgs a;
  a.project = &source;
  a.baseFrame = source.GetBaseLayer();
  a.findLayer = [&source](const std::u16string& t) { return source.FindLayer(t.c_str()); };
  a.findDb = [&source](const std::u16string& t) { return source.FindDbByName(t.c_str()); };
  a.scale = scale;
  area.GetCorners(a.corners);
  a.keyTable = keyTable;
  a.layoutTitle = layoutTitle;
  return a;
}

// Rewrites the fields of type 0 in the four tables a layer may have, from record 1 on; record 0 is
// left as it is.
void ExpandTexts(KvtMgr& templ, const TemplateTextArgs& args) {
  for (int i = 0; i < templ.GetLayerCount(); ++i) {
    KvtLayer* layer = templ.GetLayerAt(i);
    for (int k = 0; layer && k < 4; ++k) {
      KvtDb* table = layer->GetDb(LayerKindByIndex(k));
      if (!table) continue;
      for (int f = 0; f < table->GetFieldCount(); ++f) {
        if (table->GetFieldType(f, 1, 1) != 0) continue;
        for (int r = 1; r <= table->GetInfo(0); ++r)
          table->SetText(f, r, ExpandTemplateText(ReadText(*table, f, r, kTextReadMax), args).c_str(), 0);
      }
    }
  }
}

// A picture titled Logo takes its file from the source project's key @PicPath@Logo. When that
// resolves to no existing file, the picture keeps the content it has by then.
void RepointByKeys(KvtMgr& templ, KvtMgr& source) {
  for (int i = 0; i < templ.GetPictureCount(); ++i) {
    KvtPicture* p = templ.GetPicture(i, 1);
    if (!p) continue;
    const std::u16string stored = source.GetKeyString((u"@PicPath@" + p->GetTitle()).c_str());
    std::string folder;
    const std::u16string path = ResolveTemplateFile(stored, {source.GetPathName(), templ.GetPathName()}, &folder);
    if (!path.empty() && HxFileExists(path.c_str())) LoadPictureKeepingFrame(*p, path, std::move(folder));
  }
}

// A field named @KeyList@Author sets the source project's key Author from its text in record 0. A
// field named by the bare prefix is skipped, since it would leave an empty key name.
void SetKeysFromTable(KvtDb& keys, KvtMgr& source) {
  for (int f = 0; f < keys.GetFieldCount(); ++f) {
    const char16_t* name = keys.GetFieldName(f);
    const std::u16string n = name ? name : u"";
    if (n.size() <= kKeyListPrefix.size() || !HxStartsWithNoCase(n, std::u16string(kKeyListPrefix))) continue;
    source.SetKey(n.substr(kKeyListPrefix.size()).c_str(), ReadText(keys, f, 0, kKeyReadMax).c_str());
  }
}

// Mode 1 shows the source project at the print scale times the title's factor: 10000 and 2 give
// 20000. Mode 3 gets a copy of the print area with both sides multiplied by the factor about the
// same centre. Other modes leave the picture alone.
void AimViewAreas(KvtMgr& templ, KvtMgr& source, double scale, const HxRotRect& area) {
  for (int i = 0; i < templ.GetPictureCount(); ++i) {
    KvtPicture* p = templ.GetPicture(i, 1);
    if (!p || p->GetType() != kPicViewport) continue;
    const ViewAreaSpec spec = ParseViewAreaTitle(p->GetTitle());
    if (spec.mode == 1) {
      p->SetViewportRef(source.GetTitle());
      p->SetViewportParams(1, scale * spec.factor, nullptr);
    } else if (spec.mode == 3) {
      HxRotRect r = area;
      r.width *= spec.factor, r.height *= spec.factor;
      p->SetViewportRef(spec.name);
      p->SetViewportParams(3, p->GetViewportValue(), &r);
    }
  }
}

struct EdgeTicks {
  std::vector<TemplateTick> ticks;
};

// One tick: short and unlabelled near a corner, else long with its value.
void PlaceTick(KvtLayer& layer, const CoordInfo& g, double t, double span, const _FPOINT& inner, double dx, double dy,
               double value, std::vector<TemplateTick>& list) {
  // t is the share of the edge from its starting corner, so d1 and d2 are the sheet distances to
  // both corners. On an edge of 200 mm, t = 0.01 gives d1 = 2, below 3, and only a short stroke is
  // drawn.
  const double d1 = GroundToSheetMm(g, t * span), d2 = GroundToSheetMm(g, (1 - t) * span);
  if (d1 < 3 || d2 < 3) {
    const _FPOINT arc[2] = {inner, _FPOINT(inner.x + dx * 2.5, inner.y + dy * 2.5)};
    layer.AddArc(arc, 2, 0);
    return;
  }
  // Long ticks are only collected here. The outer point carries the degree value as its third
  // coordinate.
  list.push_back({inner, _FPOINT(inner.x + dx * 7.5, inner.y + dy * 7.5, value)});
}

void DegreeTicks(KvtMgr& templ, KvtMgr& source, const HxRotRect& area, const HxRotRect& frame) {
  KvtLayer* ticks = templ.FindLayer(u"@DegTick");
  KvtLayer* sourceBase = source.GetBaseLayer();
  KvtLayer* templBase = templ.GetBaseLayer();
  if (!ticks || !sourceBase || !templBase) return;
  // The step is in arc seconds: the layer's own key wins over the template's, and 10 is the
  // default. A step below 1 also becomes 10, which keeps zero and negative steps out of TickSteps.
  int step = ticks->GetKeyInt(u"DegTick", templ.GetKeyInt(u"DegTick", 10));
  if (step < 1) step = 10;
  CoordInfo g;
  g.SetData(sourceBase->Info());
  ticks->SetData(templBase->Info());
  _FPOINT c[4], geo[4];
  area.GetCorners(c);
  for (int i = 0; i < 4; ++i) g.ToLonLat(c[i], geo[i]);
  const double left = frame.cx - frame.width / 2, right = frame.cx + frame.width / 2;
  const double bottom = frame.cy - frame.height / 2, top = frame.cy + frame.height / 2;
  std::vector<TemplateTick> upper, lower, leftList, rightList;
  int first = 0, last = 0;
  // The range spans the outermost longitudes of both sides, since a meridian may cross the top
  // edge and miss the bottom one; each edge is then solved by itself.
  TickSteps(std::min(geo[0].x, geo[1].x), std::max(geo[2].x, geo[3].x), step, first, last);
  for (int k = first; k <= last; ++k) {
    // With a step of 30, k = 14400 gives 14400 * 30 / 3600 = 120 degrees. The cast comes first so
    // that the product and the division are done in floating point.
    const double lon = static_cast<double>(k) * step / 3600;
    double x = 0;
    if (SolveLonOnEdge(g, c[1].x, c[2].x, c[1].y, lon, x)) {
      // For an edge from 500000 to 504000 a crossing at 501000 gives t = 0.25, and a frame 400
      // wide starting at 100 gets its tick at 200.
      const double t = (x - c[1].x) / (c[2].x - c[1].x);
      PlaceTick(*ticks, g, t, frame.width, _FPOINT(left + t * frame.width, top), 0, 1, lon, upper);
    }
    if (SolveLonOnEdge(g, c[0].x, c[3].x, c[0].y, lon, x)) {
      const double t = (x - c[0].x) / (c[3].x - c[0].x);
      PlaceTick(*ticks, g, t, frame.width, _FPOINT(left + t * frame.width, bottom), 0, -1, lon, lower);
    }
  }
  AddTickLabels(*ticks, upper, 9, 0);
  AddTickLabels(*ticks, lower, 1, 0);
  TickSteps(std::min(geo[0].y, geo[3].y), std::max(geo[1].y, geo[2].y), step, first, last);
  for (int k = first; k <= last; ++k) {
    const double lat = static_cast<double>(k) * step / 3600;
    double y = 0;
    if (SolveLatOnEdge(g, c[0].y, c[1].y, c[1].x, lat, y)) {
      const double t = (y - c[0].y) / (c[1].y - c[0].y);
      PlaceTick(*ticks, g, t, frame.height, _FPOINT(left, bottom + t * frame.height), -1, 0, lat, leftList);
    }
    if (SolveLatOnEdge(g, c[3].y, c[2].y, c[2].x, lat, y)) {
      const double t = (y - c[3].y) / (c[2].y - c[3].y);
      PlaceTick(*ticks, g, t, frame.height, _FPOINT(right, bottom + t * frame.height), 1, 0, lat, rightList);
    }
  }
  AddTickLabels(*ticks, leftList, 9, 90);
  AddTickLabels(*ticks, rightList, 1, 90);
}

void NorthMarks(KvtMgr& templ, KvtMgr& source) {
  KvtLayer* marks = templ.FindLayer(u"@MDeg");
  if (!marks) return;
  _FRECT b;
  marks->GetBounds(b);
  const _FPOINT base((b.x1 + b.x2) / 2, b.y1);
  bool made = false;
  KvtLayer* templBase = templ.GetBaseLayer();
  const double delta = source.GetKeyDouble(u"\u5730\u78C1\u6C17\u504F\u89D2", 0);
  if (delta != 0 && templBase) {
    // The key is in degrees, and its sign is turned, so a positive value leans the line to the
    // left. At a denominator of 10000, u is 10: one sheet millimetre when world units are metres.
    const double u = templBase->GetScaleDenomi() / 1000, theta = -delta / 180 * std::numbers::pi;
    const _FPOINT p0(base.x + std::tan(theta) * (b.y2 - b.y1), b.y2);
    const double dx = p0.x - base.x, dy = p0.y - base.y, l = std::hypot(dx, dy);
    if (l > 0) {
      const _FPOINT p1(p0.x + 15 * u * dx / l, p0.y + 15 * u * dy / l);
      // Only the left half of an arrow head is drawn. For an upright line p2 lies about 0.97 u
      // left of the tip and 3.88 u below it, and p3 goes 1.01 u back to the right, just past the
      // shaft, before the ring closes at p0.
      const double nx = -dx / l - 0.25, ny = -dy / l, nn = std::hypot(nx, ny);
      const _FPOINT p2(p1.x + 4 * u * nx / nn, p1.y + 4 * u * ny / nn);
      const _FPOINT p3(p2.x + 1.01 * u * dy / l, p2.y - 1.01 * u * dx / l);
      const _FPOINT arrow[5] = {p0, p1, p2, p3, p0};
      const int arc = marks->AddArc(arrow, 5, 0);
      if (arc > 0) marks->AddPol(&arc, 1, 0, 0);
      made = true;
    }
  }
  KvtLayer* sourceBase = source.GetBaseLayer();
  // The value is cut to a whole number first, so 0.5 counts as off.
  if (static_cast<int>(source.GetKeyDouble(u"\u771F\u5317", 0)) != 0 && sourceBase && !sourceBase->IsType(2)) {
    _FRECT sb;
    sourceBase->GetBounds(sb);
    _FPOINT geo;
    double gamma = 0;
    sourceBase->RectToLonLat(_FPOINT((sb.x1 + sb.x2) / 2, (sb.y1 + sb.y2) / 2), geo, &gamma);
    const double u = sourceBase->GetScaleDenomi() / 1000;
    const _FPOINT q0(base.x + std::tan(-gamma) * (b.y2 - b.y1), b.y2);
    const double dx = q0.x - base.x, dy = q0.y - base.y, l = std::hypot(dx, dy);
    if (l > 0) {
      const _FPOINT q1(q0.x + 11 * u * dx / l, q0.y + 11 * u * dy / l);
      const _FPOINT line[2] = {q0, q1};
      marks->AddArc(line, 2, 0);
      _FPOINT star[11];
      MakeStarShape(star, 2 * u, u);
      const _FPOINT at(q1.x + 1.05 * u * dx / l, q1.y + 1.05 * u * dy / l);
      for (_FPOINT& p : star) p.x += at.x, p.y += at.y;
      marks->AddArc(star, 11, 0);
      made = true;
    }
  }
  if (!made) marks->SetVisible(0);
}

}  // namespace

namespace {

// A template file found beside the document: opened by the road beneath the
// folder it was found below (a file of several hard links refused), with
// the name it was found as in *file. Not open when it is not found there.
HxRoadFile OpenTemplateFile(const std::u16string& path, const std::u16string& basePath, std::u16string* file) {
  std::string folder;
  *file = ResolveTemplateFile(path, {basePath}, &folder);
  if (file->empty() || folder.empty()) return {};
  return HxRoadOpenInside(HxOsPath(*file), folder, HxRoadPurpose::kReadMember);
}

}  // namespace

std::unique_ptr<KvtMgr> LoadTemplateProject(const std::u16string& path, const std::u16string& basePath) {
  std::u16string file;
  const HxRoadFile checked = OpenTemplateFile(path, basePath, &file);
  if (!checked) return nullptr;
  auto templ = std::make_unique<KvtMgr>(1);
  if (!KvtPrjLoadBeneath(*templ, checked, file, nullptr, nullptr)) return nullptr;
  KvtLayer* base = templ->GetBaseLayer();
  if (!base || !base->IsType(3)) return nullptr;
  return templ;
}

std::unique_ptr<KvtDb> LoadKeyTableBeside(const std::u16string& path, const std::u16string& basePath) {
  std::u16string file;
  const HxRoadFile checked = OpenTemplateFile(path, basePath, &file);
  if (!checked) return nullptr;
  auto table = std::make_unique<KvtDb>();
  if (!KvtLoadBeneath(*table, checked, file)) return nullptr;
  return table;
}

std::unique_ptr<KvtDb> LoadTemplateKeyDb(const std::u16string& path, int record, const std::u16string& first,
                                         const std::u16string& second) {
  // The first document with a loadable table decides. If that table has 5 records and record 6 is
  // asked for, the result is null and the second document is not tried; a negative record also
  // gives null.
  for (const std::u16string& base : {first, second}) {
    std::unique_ptr<KvtDb> table = LoadKeyTableBeside(path, base);
    if (!table) continue;
    if (record < 0 || table->GetInfo(0) < record) return nullptr;
    table->CopyRecordEx(0, record, 0);
    return table;
  }
  return nullptr;
}

// Unites the arcs and points of the paper layers, then adds the pictures. Layer bounds are
// consulted only when no layer contributed an arc or point.
int GetTemplateExtent(KvtMgr& templ, _FRECT& out, int flags) {
  out = _FRECT();
  bool any = false;
  const CoordInfo* from = nullptr;
  for (int i = 0; i < templ.GetLayerCount(); ++i) {
    KvtLayer* layer = templ.GetLayerAt(i);
    if (!TakesPart(templ, layer)) continue;
    _FRECT box;
    unsigned n = layer->GetExtent(KIND_ARC, 0, 0, box);
    n = layer->GetExtent(KIND_PNT, 0, n, box);
    if (n == 0) continue;
    if (!from) from = layer;
    Unite(out, MmBox(*layer, box), any);
  }
  if (!any) {
    for (int i = 0; i < templ.GetLayerCount(); ++i) {
      KvtLayer* layer = templ.GetLayerAt(i);
      _FRECT box;
      if (!TakesPart(templ, layer) || !layer->GetBounds(box)) continue;
      if (!from) from = layer;
      Unite(out, MmBox(*layer, box), any);
    }
  }
  KvtLayer* base = templ.GetBaseLayer();
  if (base && base->IsType(3)) {
    const _COORDINFO& sheet = base->Info();
    for (int i = 0; i < templ.GetPictureCount(); ++i) {
      KvtPicture* p = templ.GetPicture(i, 1);
      if (!p || p->GetStatus() == 0) continue;
      _COORDINFO block{};
      p->GetCoordBlock(&block);
      CoordInfo frame;
      frame.SetData(block);
      frame.ConvertToRect(0);
      _COORDINFO turned = frame.Info();
      // The picture's frame is given the sheet's scale before it is turned to paper mode, so that
      // its paper size comes out in millimetres of this sheet.
      turned.RectScaleDenomi = sheet.PaperScaleDenomi;
      frame.SetData(turned);
      frame.ConvertToPaper();
      if (!frame.IsType(3) || !(sheet.PaperScaleDenomi > 0)) continue;
      // At a sheet scale of 10000, an origin 50 to the right of the sheet's gives x = 50 * 1000 /
      // 10000 = 5, and a paper 30 wide then reaches to 35. The check above keeps a zero scale out
      // of the division.
      turned = frame.Info();
      // Its lower-left corner relative to the template's paper origin, in sheet millimetres.
      const double x = (turned.PaperOrigin.x - sheet.PaperOrigin.x) * 1000 / sheet.PaperScaleDenomi;
      const double y = (turned.PaperOrigin.y - sheet.PaperOrigin.y) * 1000 / sheet.PaperScaleDenomi;
      if (!from) from = base;
      Unite(out, _FRECT(x, y, x + turned.PaperSize.x, y + turned.PaperSize.y), any);
    }
  }
  if (!any) return 0;
  if ((flags & 1) && from) {
    _FPOINT a, b;
    from->MmToWorld(_FPOINT(out.x1, out.y1), a);
    from->MmToWorld(_FPOINT(out.x2, out.y2), b);
    out = _FRECT(a.x, a.y, b.x, b.y);
  }
  return 1;
}

int ReadPageMargins(KvtMgr& templ, double margins[4]) {
  _FRECT e;
  if (!GetTemplateExtent(templ, e, 0)) {
    margins[0] = e.x1, margins[1] = e.y1, margins[2] = e.x2, margins[3] = e.y2;
    return 0;
  }
  KvtLayer* base = templ.GetBaseLayer();
  _COORDINFO sheet = ZeroCoordInfo();
  if (base) sheet = base->Info();
  const double w = sheet.PaperSize.x, h = sheet.PaperSize.y;
  // Content reaching out to x = -12 with a LeftMargin key of 10 gives 12; content starting at 5
  // with no key gives 0. On the right, content up to 305 on paper 297 wide gives at least 8.
  margins[0] = std::max(-e.x1, templ.GetKeyDouble(u"LeftMargin", 0));
  margins[1] = std::max(-e.y1, templ.GetKeyDouble(u"TopMargin", 0));
  margins[2] = std::max(e.x2 - w, templ.GetKeyDouble(u"RightMargin", 0));
  margins[3] = std::max(e.y2 - h, templ.GetKeyDouble(u"BottomMargin", 0));
  return 1;
}

void RepointTemplatePictures(KvtMgr& templ, KvtDb& keyTable) {
  for (int i = 0; i < templ.GetPictureCount(); ++i) {
    KvtPicture* p = templ.GetPicture(i, 1);
    if (!p) continue;
    const int field = keyTable.FindField(p->GetTitle().c_str());
    if (field < 0) continue;
    std::string folder;
    const std::u16string path = ResolveTemplateFile(ReadText(keyTable, field, 0, kKeyReadMax),
                                                    {keyTable.GetPathName(), templ.GetPathName()}, &folder);
    // Loading is tried even for a missing file (it then fails); refused names load nothing.
    if (!path.empty()) LoadPictureKeepingFrame(*p, path, std::move(folder));
  }
}

// Texts are expanded before the key table's keys enter the source, so they see the keys it held
// until then. Pictures follow the key table first and the source's keys second, so the latter win.
// The table's keys are set before NorthMarks, which can therefore take its values from them. A
// second fill would add the ticks again, so each print needs a freshly loaded template.
int FillPrintTemplate(KvtMgr* templ, KvtMgr& source, double scale, const HxRotRect& area, KvtDb* keyTable,
                      const std::u16string& layoutTitle, const HxRotRect& frame) {
  if (!templ || !templ->GetBaseLayer()) return 0;
  ExpandTexts(*templ, TextArgs(source, scale, area, keyTable, layoutTitle));
  if (keyTable) RepointTemplatePictures(*templ, *keyTable);
  RepointByKeys(*templ, source);
  if (keyTable) SetKeysFromTable(*keyTable, source);
  AimViewAreas(*templ, source, scale, area);
  DegreeTicks(*templ, source, area, frame);
  NorthMarks(*templ, source);
  return 1;
}
