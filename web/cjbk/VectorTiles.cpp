/*
 * Loads one vector-tile file into a layer and dresses its tables for display. ImportVectorTiles
 * tries the slot loader first, then reads GeoJSON or TopoJSON and runs at most one theme builder,
 * chosen by a word in the path. The builders classify records, add or rename fields and set
 * display flags; SheetFrames builds arcs and polygons from point records instead. Fields are found
 * by their current name, so the order of lookup and renaming inside a builder matters.
 * FileVectorTile wraps the import and hands the finished layer to a slot.
 */
#include "web/cjbk/VectorTiles.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "shape/json/GeoJsonReader.h"
#include "util/HxConf.h"
#include "util/HxLog.h"
#include "util/HxPath.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

// The map is filled inside call_once and not changed afterwards, so callers can search the
// returned reference without a lock.
const std::map<std::u16string, std::u16string>& FieldNames() {
  static std::once_flag once;
  static std::map<std::u16string, std::u16string> names;
  std::call_once(once, [] {
    static const char16_t* const pairs[][2] = {
        {u"", u""}, {u"class", u"クラス名"}, {u"rID", u"レコード ID"}, {u"lfSpanFr", u"整備データ登録日"},
        {u"lfSpanTo", u"整備データ削除日"}, {u"tmpFlg", u"暫定フラグ"}, {u"orgGILvl", u"出典地理情報レベル"},
        {u"ftCode", u"地物種別コード"}, {u"admCode", u"行政コード"}, {u"devDate", u"整備完了日"}, {u"type", u"種別"},
        {u"name", u"名称"}, {u"rdCtg", u"道路分類"}, {u"state", u"道路状態"}, {u"lvOrder", u"階層順"},
        {u"comName", u"通称"}, {u"admOfcRd", u"道路管理主体"}, {u"rnkWidth", u"幅員区分"}, {u"Width", u"実幅員"},
        {u"sectID", u"区間ID"}, {u"tollSect", u"有料区分"}, {u"medSect", u"分離帯区分"},
        {u"motorway", u"自動車専用道路"}, {u"repLtdLvl", u"表示限界地図情報レベル"}, {u"rtCode", u"路線コード"},
        {u"snglDbl", u"単複"}, {u"railState", u"鉄道状態"}, {u"lvOrder", u"階層順"}, {u"staCode", u"駅コード"},
        {u"rtCode", u"路線コード"}, {u"annoCtg", u"注記分類"}, {u"knj", u"漢字"}, {u"kana", u"読み"},
        {u"arrng", u"字列"}, {u"arrngAgl", u"配置角度"}, {u"repPt", u"代表点表示"}, {u"gaiji", u"外字フラグ"},
        {u"noChar", u"総文字数"}};
    for (const auto& p : pairs) names.emplace(p[0], p[1]);  // a key given twice keeps its first name
  });
  return names;
}

// A negative field index, the sign of a missing field, reads as empty text, so the theme builders
// need no check of their own and fall to their default key. Longer values are cut to 255 UTF-16
// units.
std::u16string Text(KvtDb& t, int field, int row) {
  if (field < 0) return {};
  std::u16string s = t.GetTextString(field, row);
  if (s.size() > 255) s.resize(255);
  return s;
}

bool Contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

// The new field is taken to be the last one, hence count - 1. Because it is appended, field
// indexes that a caller looked up earlier still hold. Returns -1 when the field can't be added,
// and KeyEach then writes no keys.
int AddRenderKey(KvtDb& t) {
  if (!t.AddField(kFtInteger, 0, 1)) return -1;
  const int f = t.GetFieldCount() - 1;
  t.SetFieldName(f, u"@Render");
  t.GetField(f)->RenderMainKey = 1;
  return f;
}

void RenameAll(KvtDb& t) {
  for (int i = 0; i < t.GetFieldCount(); ++i) RenameVectorTileField(t.GetField(i));
}

void QdispAll(KvtDb& t) {
  for (int i = 0; i < t.GetFieldCount(); ++i) t.GetField(i)->Qdisp = 1;
}

void ClearPointShape(KvtLayer& L) {
  if (LayerDisp* d = L.GetLayerDisp(KIND_PNT, 1)) d->LDShape[0] = 0;
}

// Render keys per record from the last to the first.
template <class F>
void KeyEach(KvtDb& t, F key) {
  const int render = AddRenderKey(t);
  if (render < 0) return;
  // Record numbers start at 1, so row 0 is never passed to the key function.
  for (int row = t.GetRecordCount(); row >= 1; --row) t.SetInt(render, row, key(row));
}

void Roads(KvtLayer& L) {
  KvtDb& t = *L.GetDb(KIND_ARC);
  // Both lookups use the raw property keys and so must come before RenameAll, which turns "rdCtg"
  // into "道路分類".
  const int ctg = t.FindField(u"rdCtg"), type = t.FindField(u"type");
  KeyEach(t, [&](int row) {
    const std::u16string c = Text(t, ctg, row);
    if (c == u"国道") return 10;
    if (c == u"都道府県道") return 11;
    if (c == u"高速自動車国道等") return 12;
    // Reached only when the category is none of the three above or is missing; the type then
    // decides. A record with neither field gets 14.
    return Text(t, type, row) == u"通常部" ? 13 : 14;
  });
  RenameAll(t);
  L.SetRenderName(KIND_ARC, u"CJVEC");
}

void Railways(KvtLayer& L) {
  KvtDb& t = *L.GetDb(KIND_ARC);
  const int kind = t.FindField(u"snglDbl");
  // The whole value must equal "駅部分" to give 31; a missing field gives 32.
  KeyEach(t, [&](int row) { return Text(t, kind, row) == u"駅部分" ? 31 : 32; });
  RenameAll(t);
  L.SetRenderName(KIND_ARC, u"CJVEC");
}

void Rivers(KvtLayer& L) {
  KvtDb& t = *L.GetDb(KIND_ARC);
  const int type = t.FindField(u"type");
  // A substring test, unlike the exact matches for roads and railways, so text around the word
  // doesn't matter. Without the word, or without the field, the key is 21.
  KeyEach(t, [&](int row) { return Contains(Text(t, type, row), u"河川中心線") ? 22 : 21; });
  RenameAll(t);
  L.SetRenderName(KIND_ARC, u"CJVEC");
}

void ControlPoints(KvtLayer& L) {
  KvtDb& t = *L.GetDb(KIND_PNT);
  // Runs before KeyEach adds "@Render", so the key field doesn't get Qdisp here.
  QdispAll(t);
  const int kind = t.FindField(u"基準点種別");
  // Tried from top to bottom, and the first word contained in the value wins. Two kinds share key
  // 204, and a value with none of the words gets 206.
  static const std::pair<const char16_t*, int> keys[] = {{u"電子基準点", 476}, {u"経緯度原点", 205},
                                                         {u"一等三角点", 201}, {u"二等三角点", 202},
                                                         {u"三等三角点", 203}, {u"四等三角点", 204},
                                                         {u"二等水準点", 204}};
  KeyEach(t, [&](int row) {
    const std::u16string v = Text(t, kind, row);
    for (const auto& [word, key] : keys)
      if (Contains(v, word)) return key;
    return 206;
  });
  ClearPointShape(L);
  L.SetRenderName(KIND_PNT, u"CJVEC");
}

void Photos(KvtLayer& L) {
  KvtDb& t = *L.GetDb(KIND_PNT);
  QdispAll(t);
  KeyEach(t, [](int) { return 0; });
  // This field is added after QdispAll has run, so its Qdisp has to be set separately below.
  if (t.AddField(kFtString, 0, 1)) {
    const int f = t.GetFieldCount() - 1;
    t.SetFieldName(f, u"写真");
    KvtDbField* field = t.GetField(f);
    field->Flags |= kFieldRelation;
    field->Qdisp = 1;
    const std::u16string base = VectorTilePhotoBase();
    // The base is joined directly to "map-lib-api", with no separator added, so the setting must
    // end with its own slash. The calculated text is a quoted address followed by & {ID}, which
    // appends the record's ID. With no base the field still exists but has no calculation.
    if (!base.empty()) {
      field->CalcKind = 3;
      field->SetCalcText((u"\"" + base + u"map-lib-api/apiContentsView.do?specificationId=\" & {ID}").c_str());
    }
  }
  ClearPointShape(L);
  L.SetRenderName(KIND_PNT, u"CJVEC");
}

void Annotations(KvtLayer& L) {
  KvtDb& t = *L.GetDb(KIND_PNT);
  // Renaming comes first here, because the formula and the lookups below use the Japanese names.
  RenameAll(t);
  // One row per field to add: `keys` turns on both DispKey flags, and `linked` names the
  // dictionary column to take the value from, or is null for a plain field.
  struct Added {
    const char16_t* name;
    int type, size;
    bool keys;
    const char16_t* linked;
  } added[] = {{u"@配置", kFtTextAlign, 74, true, nullptr},
               {u"@書体", kFtFontFace, 78, true, u"フォント"},
               {u"@字色", kFtColor, 65, true, u"文字色"},
               {u"@回転角度", kFtRotation, 52, false, nullptr},
               {u"@注記分類コード", kFtInteger, 83, false, nullptr}};
  for (const Added& a : added) {
    KvtDbFieldTemplate tpl;
    tpl.Name = a.name;
    tpl.Type = a.type;
    tpl.FieldSize = a.size;
    tpl.CharSize = 1;
    if (a.keys) tpl.DispKeyF = tpl.DispKeyB = 1;
    if (a.linked) {
      // The value of the annotation dictionary's row whose code is this record's class code.
      tpl.LinkMode = 1;
      tpl.LinkStatus = 1;
      tpl.DbName = u"注記DIC";
      tpl.KeyField = u"コード";
      tpl.MapField = u"@注記分類コード";
      tpl.RefField = a.linked;
    }
    t.AddFieldFromTemplate(tpl);
  }
  const int code = t.FindField(u"@注記分類コード");
  if (code >= 0) {
    t.GetField(code)->CalcKind = 3;
    // Class code 110 with 字列 equal to 2 gives 110 * 10 + 2 = 1102; any other 字列 gives 1101. The
    // two linked fields above match this code against the dictionary's コード.
    t.GetField(code)->SetCalcText(u"{地物種別コード} * 10 + cond(eq({字列}, 2), 2, 1)");
  }
  const int angleField = t.FindField(u"配置角度"), arrange = t.FindField(u"字列");
  const int rotation = t.FindField(u"@回転角度"), align = t.FindField(u"@配置");
  for (int row = t.GetRecordCount(); row >= 1; --row) {
    double angle = angleField >= 0 ? t.GetDouble(angleField, row) : 0;
    // An arrangement of 2 turns the text by a further -90 degrees: a stored 90 becomes 0, and a
    // stored 0 becomes -90. The result is not brought back into a fixed range.
    if (arrange >= 0 && t.GetInt(arrange, row) == 2) angle -= 90.0;
    if (rotation >= 0) t.SetDouble(rotation, row, angle);
    if (align >= 0) t.SetInt(align, row, 4);
  }
  const int kanji = t.FindField(u"漢字");
  if (kanji >= 0) t.GetField(kanji)->DispKeyF = t.GetField(kanji)->DispKeyB = 1;
  ClearPointShape(L);
  for (int bk : {0, 1})
    if (LayerDisp* d = L.GetLayerDisp(KIND_PNT, bk)) d->SizeFix = 0;
  L.SetRenderName(KIND_PNT, u"CJVEC");
}

void SheetFrames(KvtLayer& L) {
  KvtDb& points = *L.GetDb(KIND_PNT);
  KvtDb& arcs = *L.GetDb(KIND_ARC);
  // Must be read before the copies are added, as it marks where the point fields begin in the arc
  // table.
  const int firstCopy = arcs.GetFieldCount();
  for (int i = 0; i < points.GetFieldCount(); ++i) arcs.AddFieldCopy(points.GetField(i));
  // Arc field firstCopy + i takes point field i (the arc table's own fields stay empty).
  std::vector<int> map(static_cast<size_t>(arcs.GetFieldCount()), 0);
  // Map entries are source index plus one, leaving 0 for "no source". With 3 arc fields and 5
  // point fields, entries 3 to 7 hold 1 to 5. The second bound keeps the index inside the map if
  // fewer fields were added.
  for (int i = 0; i < points.GetFieldCount() && firstCopy + i < arcs.GetFieldCount(); ++i)
    map[static_cast<size_t>(firstCopy + i)] = i + 1;
  const int frame = points.FindField(u"図郭座標");
  for (int id = 1; frame >= 0 && id <= L.GetTableCount(KIND_PNT); ++id) {
    if (!L.IsLive(KIND_PNT, id, 0)) continue;
    std::u16string text = points.GetTextString(frame, id);
    if (text.size() > 1024) text.resize(1024);
    std::vector<double> v;
    const std::string narrow = HxUtf8FromU16(text);
    const char* p = narrow.c_str();
    // strtod skips leading white space and leaves `end` at `p` when it finds no number, which ends
    // the loop. Records with fewer than four numbers get no frame.
    while (v.size() < 4) {
      char* end = nullptr;
      const double d = std::strtod(p, &end);
      if (end == p) break;
      v.push_back(d);
      p = end;
    }
    if (v.size() < 4) continue;
    // Two opposite corners become a closed rectangle, with the first point repeated at the end.
    // The text "1 2 3 4" gives (1,2), (1,4), (3,4), (3,2), (1,2).
    const _FPOINT ring[5] = {{v[0], v[1], 0}, {v[0], v[3], 0}, {v[2], v[3], 0}, {v[2], v[1], 0}, {v[0], v[1], 0}};
    const int arc = L.AddArc(ring, 5, 0);
    if (arc) arcs.CopyRecordMapped(arc, id, &points, map);
  }
  // Runs once after the loop, since the polygons are made from the finished arcs.
  L.MakeLoopPolygons(0, nullptr);
  KvtDb* pols = L.GetDb(KIND_POL);
  for (int i = 0; pols && i < 2 && i < pols->GetFieldCount(); ++i) {
    KvtDbField* f = pols->GetField(i);
    f->DispKeyF = f->DispKeyB = f->Qdisp = 1;
  }
}

}  // namespace

std::u16string VectorTilePhotoBase() { return HxConfGetString(u"VectorTiles", u"PhotoBase", u""); }

// Names match exactly, including case; an unlisted name stays as it is and gives 0. A field
// already renamed to "道路分類" is no longer a key, so renaming it again does nothing.
int RenameVectorTileField(KvtDbField* field) {
  if (!field) return 0;
  const auto& names = FieldNames();
  const auto it = names.find(field->Name);
  if (it == names.end()) return 0;
  HxSafeCopy(field->Name, it->second.c_str(), 256);
  return 1;
}

std::unique_ptr<KvtLayer> ImportVectorTiles(const char16_t* path, const char16_t* password, int theme, int* error,
                                            HxProgress* progress) {
  // A layer from the slot loader is returned as it comes, without theme, title or path changes.
  // `password`, `theme`, `error` and `progress` are used only by this call.
  if (KvtLayer* own = KvtWaLine::LoadLayerFile(path, password, theme, error, progress))
    return std::unique_ptr<KvtLayer>(own);
  if (!path || !*path || path[0] == u'@') return nullptr;
  const std::u16string p = path;
  if (!HxEndsWithNoCase(p, u".geojson") && !HxEndsWithNoCase(p, u".topojson")) return nullptr;
  GeoJsonReader reader;
  if (!reader.Import(p, nullptr)) {
    if (!reader.GetErrorText().empty())
      HxLogPrintNarrow("GeoJSON %s: %s\n", HxUtf8FromU16(p).c_str(), HxUtf8FromU16(reader.GetErrorText()).c_str());
    return nullptr;
  }
  std::unique_ptr<KvtLayer> layer = reader.TakeLayer();
  if (!layer) return nullptr;
  static const std::pair<const char16_t*, void (*)(KvtLayer&)> themes[] = {
      {u"rdcl", Roads},   {u"railcl", Railways},    {u"rvrcl", Rivers},      {u"gcp", ControlPoints},
      {u"pphoto", Photos}, {u"anno", Annotations}, {u"zk25000", SheetFrames}};
  for (const auto& [word, build] : themes) {
    // The search is case-sensitive and covers folder names too. A path holding both "anno" and
    // "rdcl" is built as roads, because "rdcl" stands earlier in the table. With no match the
    // layer is returned unthemed.
    if (p.find(word) == std::u16string::npos) continue;
    build(*layer);
    break;
  }
  layer->SetTitle(HxPathParts(path).Name());
  layer->SetPathName(p);
  return layer;
}

bool FileVectorTile(KvtWvecSlot& slot, const std::u16string& file, int theme, const std::u16string& key) {
  std::shared_ptr<KvtLayer> layer(ImportVectorTiles(file.c_str(), nullptr, theme, nullptr, nullptr));
  if (!layer) return false;
  // Replaces the title the import gave, and must happen before the layer is moved into the slot.
  layer->SetTitle(key);
  slot.AddLayer(std::move(layer), kWvecAddCache);
  return true;
}
