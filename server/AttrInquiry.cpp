// Attribute inquiries and tips at a map position: the nearest elements of the
// project's layers, and their attributes as HTML tables, as HTML from the
// tables' own templates, as a tab-separated dump or as a short tip.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispModeRecords.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "server/AttrAnswers.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"

const char16_t kAttrTableHeader[] =
    u"<table class=\"KvtAttr\" cellspacing=\"2\" cellpadding=\"2\" border=\"1\" width=\"100%%\">\r\n";

namespace {

constexpr int kInqValueSize = 1024;
constexpr size_t kCellLimit = 2042;
constexpr size_t kTipLineLimit = 1018;
constexpr int kLinkDepth = 10;
constexpr int kOptionShown = 18;           // only elements the display shows at the scale
constexpr int kHideInq = 1;                // hide-flag byte of inquiries


// The pair of map distances of a tolerance in millimetres at 96 dpi.
void SetTolerance(const AttrQuery& q, double toleranceMm, HitList& hits) {
  const double pixels = toleranceMm * 96.0 / 25.4;
  hits.Tolerance.Set(pixels * q.mapPerPixelX, pixels * q.mapPerPixelY);
}

// The plain or display text of a field, cut to `capacity` - 1 units.
std::u16string FieldText(KvtDb& table, int field, int record, bool display) {
  std::vector<char16_t> buffer(kInqValueSize + 1, u'\0');
  const int ok = display ? table.GetDispText(field, record, buffer.data(), kInqValueSize, 1)
                         : table.GetText(field, record, buffer.data(), kInqValueSize, 1);
  buffer.back() = u'\0';
  return ok ? std::u16string(buffer.data()) : std::u16string();
}

// The layer of a hit: of a project layer or of a wide-area slot.
std::shared_ptr<KvtLayer> HitLayer(const AttrQuery& q, const _HITITEM& hit) {
  return ResolveItemLayer(q.project, hit.LayerID, hit.Source);
}

// Of a sorted list, the hits at the first one's distance.
void KeepNearest(std::vector<_HITITEM>& list) {
  if (list.empty()) return;
  const double nearest = list.front().Dist;
  while (list.size() > 1 && list.back().Dist > nearest) list.pop_back();
}

// One row per field not hidden from inquiries; `link` makes the file link of
// a field whose values name related files.
template <typename Link>
void AppendRows(KvtDb& table, int record, std::u16string& html, Link link) {
  for (int f = 0; f < table.GetFieldCount(); ++f) {
    const KvtDbField* field = table.GetField(f);
    if (!field || field->Hide[kHideInq]) continue;
    html += u"<tr><td>";
    const char16_t* name = table.GetFieldName(f);
    html += HxXmlEscape(name ? name : u"");
    html += u"</td><td>";
    const std::u16string value = FieldText(table, f, record, true);
    const bool linked = (field->Flags & kFieldRelation) && !value.empty();
    if (linked) {
      // Quotes and markup of the address are escaped inside the attribute.
      if (value.find(u"http:") != std::u16string::npos) html += u"<a href='" + HxXmlEscape(value) + u"'>";
      else html += u"<a href='" + link(f) + u"'>";
    }
    std::u16string cell;
    const std::u16string escaped = HxXmlEscape(value);
    for (size_t i = 0; i < escaped.size() && cell.size() <= kCellLimit; ++i) {
      if (escaped[i] == u'\n') {
        cell += u"<br>";
      } else if (escaped[i] == u'\\' && i + 1 < escaped.size() && escaped[i + 1] == u'n') {
        cell += u"<br>";
        ++i;
      } else {
        cell += escaped[i];
      }
    }
    html += cell;
    if (linked) html += u"</a>";
    html += u"</td></tr>\r\n";
  }
}

// One kind in the layers; 1 when hits were appended.
int SearchInqLayers(const AttrQuery& q, int kind, const _FPOINT& p, int layer, std::vector<_HITITEM>& out,
                    int options, HitList& hits) {
  KvtMgr* project = q.project;
  if (!project) return 0;
  auto search = [&](KvtLayer& l) { l.SearchAtPoint(p, kind, hits, options, q.scaleDenomi, nullptr); };
  if (layer >= 0) {
    KvtLayer* chosen = layer == 0 ? project->GetBaseLayer() : project->GetLayerAt(layer - 1);
    if (chosen) search(*chosen);
  } else {
    KvtLayer* base = project->GetBaseLayer();
    if (base && !base->GetNoAttrInq()) search(*base);
    std::vector<unsigned> ids;
    project->GetLayerList(ids);
    for (unsigned id : ids) {
      if (kind == KIND_POL && hits.GetCount() > 0) break;
      KvtLayer* l = project->GetLayerById(static_cast<int>(id));
      if (!l || l == base || l->GetNoAttrInq()) continue;
      if (options != kAttrOptionAll && !AttrLayerShown(q, *l)) continue;
      if (AttrBackgroundScaleCtrl(q) && options != kAttrOptionNoScale && !l->IsVisibleAtScale(q.scaleDenomi)) continue;
      search(*l);
    }
  }
  hits.Sort();
  std::vector<_HITITEM> list;
  hits.CopyTo(list);
  size_t first = 0;
  while (first < list.size()) {
    std::shared_ptr<KvtLayer> l = HitLayer(q, list[first]);
    if (!l || !l->TestElementFlags(list[first].Kind, list[first].ID, 8)) break;
    ++first;
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(first));
  if (list.empty()) return 0;
  KeepNearest(list);
  out.insert(out.end(), list.begin(), list.end());
  return 1;
}

// One kind in the wide-area vector slots; 1 when hits were appended.
int SearchInqSlots(const AttrQuery& q, int kind, const _FPOINT& p, std::vector<_HITITEM>& out, int options,
                   HitList& hits) {
  std::vector<_HITITEM> list;
  if (SearchAttrSlots(q, kind, p, hits, AttrSlotSearch{false, options}, list) <= 0) return 0;
  KeepNearest(list);
  out.insert(out.end(), list.begin(), list.end());
  return 1;
}

}  // namespace

bool SearchInqHits(const AttrQuery& q, int kind, const _FPOINT& p, int layer, std::vector<_HITITEM>& hits,
                   int searchBits) {
  const int options = (searchBits & 4) ? kAttrOptionNoScale : (searchBits & 2) ? kAttrOptionAll : (searchBits & 1) ? kOptionShown : 0;
  if (!q.project) return false;
  const int order[4] = {KIND_PNT, KIND_NODE, KIND_ARC, KIND_POL};
  for (int i = 0; i < 4; ++i) {
    const int k = kind == 0 ? order[i] : kind;
    HitList list;
    SetTolerance(q, q.project->GetApertureSize(), list);
    if (SearchInqLayers(q, k, p, layer, hits, options, list)) break;
    if (layer < -1) {
      HitList slots;
      SetTolerance(q, q.project->GetApertureSize(), slots);
      if (SearchInqSlots(q, k, p, hits, options, slots)) break;
    }
    if (kind != 0) break;
  }
  return !hits.empty();
}

int MakeInqHtml(const AttrQuery& q, const std::vector<_HITITEM>& hits, std::u16string& html, std::u16string& title) {
  for (const _HITITEM& hit : hits) {
    std::shared_ptr<KvtLayer> layer = HitLayer(q, hit);
    if (!layer) continue;
    title = layer->GetTitle();
    html += kAttrTableHeader;
    html += u"<tbody>";
    if (KvtDb* table = layer->GetDb(hit.Kind))
      AppendRows(*table, hit.ID, html, [&hit](int f) {
        return HxFormat(u"getfile.ashx?rel=1&id=%u&layerid=%u&type=%d&sid=%u&field=%d",
                        static_cast<unsigned>(hit.ID), static_cast<unsigned>(hit.LayerID), hit.Kind,
                        static_cast<unsigned>(hit.Source), f);
      });
    html += u"</tbody></table>\r\n";
  }
  return html.empty() ? 0 : 1;
}

int MakeLinkedRecordHtml(KvtDb* table, int record, std::u16string& html) {
  if (!table || !KvtDb::IsRegistered(table)) return 0;
  html += kAttrTableHeader;
  // The table's title is project data: escaped like the values.
  html += u"<caption>" + HxXmlEscape(table->GetTitle()) + u"</caption>\r\n<tbody>";
  const int id = table->GetId();
  AppendRows(*table, record, html, [record, id](int f) {
    return HxFormat(u"getfile.ashx?rel=1&id=%u&dbid=%u&field=%d", static_cast<unsigned>(record),
                    static_cast<unsigned>(id), f);
  });
  html += u"</tbody></table>\r\n";
  return 1;
}

int MakeInqTemplateHtml(const AttrQuery& q, const std::vector<_HITITEM>& hits, std::u16string& html,
                        std::u16string& title) {
  std::vector<std::u16string> pictures;
  for (const _HITITEM& hit : hits) {
    std::shared_ptr<KvtLayer> layer = HitLayer(q, hit);
    if (!layer) continue;
    title = layer->GetTitle();
    KvtDb* table = layer->GetDb(hit.Kind);
    if (!table) continue;
    std::u16string names = table->GetKeyString(u"Html");
    if (names.empty()) continue;
    const char16_t* first = HxTokenize(names.data(), u" ,", nullptr);
    std::u16string text;
    if (!first || !LoadTemplateFile(first, layer.get(), q.project, text) || text.empty()) continue;
    _ITEMID item;
    item.Type = static_cast<uint8_t>(hit.Kind);
    item.LayerID = layer->GetId();
    item.ID = hit.ID;
    html += ExpandAttrTemplate(text, {item}, q.tempFolder, &pictures, kTemplateEscape);
  }
  if (q.tempFiles) q.tempFiles->insert(q.tempFiles->end(), pictures.begin(), pictures.end());
  return html.empty() ? 0 : 1;
}

int MakeInqText(const AttrQuery& q, const std::vector<_HITITEM>& hits, std::u16string& text) {
  text = HxFormat(u"%d", static_cast<int>(hits.size()));
  for (const _HITITEM& hit : hits) {
    std::shared_ptr<KvtLayer> layer = HitLayer(q, hit);
    KvtDb* table = layer ? layer->GetDb(hit.Kind) : nullptr;
    if (!table) continue;
    text += u'\n';
    text += layer->GetTitle();
    text += HxFormat(u"\t%d", table->GetFieldCount());
    for (int f = 0; f < table->GetFieldCount(); ++f) {
      const char16_t* name = table->GetFieldName(f);
      text += u'\t';
      if (name) text += name;
      text += u'\t';
      text += FieldText(*table, f, hit.ID, false);
    }
  }
  return 1;
}

std::u16string AttrInqStrEx(const AttrQuery& q, int kind, double x, double y, int layer, int output, int search) {
  std::vector<_HITITEM> hits;
  const _FPOINT p(x, y);
  if (output & 0x100) {
    std::u16string text;
    if (SearchInqHits(q, kind, p, layer, hits, 0)) MakeInqText(q, hits, text);
    return hits.empty() ? std::u16string() : text;
  }
  if (!SearchInqHits(q, kind, p, layer, hits, search)) return {};
  std::u16string html, title;
  if (output & 2) MakeInqTemplateHtml(q, hits, html, title);
  if (html.empty()) MakeInqHtml(q, hits, html, title);
  std::u16string answer = (output & 1) ? title + u"\t" + html
                                       : HxFormatNumber(hits[0].Pos.x, 7) + u"\t" + HxFormatNumber(hits[0].Pos.y, 7) +
                                             u"\t" + title + u"\t" + html;
  if (output & 4) {
    std::set<KvtDb*> taken;
    for (const _HITITEM& hit : hits) {
      std::shared_ptr<KvtLayer> l = HitLayer(q, hit);
      KvtDb* table = l ? l->GetDb(hit.Kind) : nullptr;
      if (!table) continue;
      for (int f = 0; f < table->GetFieldCount(); ++f) {
        const KvtDbField* field = table->GetField(f);
        if (!field || field->Hide[kHideInq] || field->Link.Status != 2) continue;
        KvtDb* linked = q.project ? q.project->FindDb(field->Link.DbName) : nullptr;
        if (!linked || !taken.insert(linked).second) continue;
        KvtDbDataList values;
        if (table->GetDataList(f, hit.ID, &values, kLinkDepth) != 2) continue;
        for (const _DBFIELD_DATA& v : values) {
          std::u16string part;
          if (MakeLinkedRecordHtml(v.pDb, v.nRecord, part) && !part.empty()) answer += u"\t" + part;
        }
      }
    }
  }
  return answer;
}

// ---- attribute tips -----------------------------------------------------------------------------

namespace {

// The key holder of an item: its table, else the project.
const KvtBase* KeyHolder(const AttrQuery& q, const _ITEMID& item, std::shared_ptr<KvtLayer>& layer, KvtDb*& table) {
  layer = ResolveItemLayer(q.project, item.LayerID, item.Sub);
  table = layer ? layer->GetDb(item.Type) : nullptr;
  if (table) return table;
  return q.project;
}

bool InScaleWindow(const AttrQuery& q, const KvtBase& keys) {
  const double min = keys.GetKeyDouble(u"AttrTipMinScaleDenomi", 0.0);
  const double max = keys.GetKeyDouble(u"AttrTipMaxScaleDenomi", 0.0);
  return !(min > 0 && q.scaleDenomi > min) && !(max > 0 && q.scaleDenomi < max);
}

// The template of a tip: the table's "AttrTipHtml" file, replaced by the one
// an element text "HTML:name" names when that can be read.
std::u16string TipTemplate(const AttrQuery& q, const std::shared_ptr<KvtLayer>& owner, KvtDb* table,
                           const std::u16string& text) {
  KvtLayer* layer = owner.get();
  std::u16string templ;
  if (table) LoadTemplateFile(table->GetKeyString(u"AttrTipHtml"), layer, q.project, templ);
  if (text.size() >= 5 && HxEqualsNoCase(std::u16string_view(text).substr(0, 5), u"HTML:")) {
    std::u16string named;
    if (LoadTemplateFile(text.substr(5), layer, q.project, named)) templ = named;
  }
  return templ;
}

}  // namespace

std::u16string MakeAttrTip(const AttrQuery& q, const std::u16string& elementText, const _ITEMID& item) {
  if (elementText.empty()) return {};
  std::shared_ptr<KvtLayer> layer;
  KvtDb* table = nullptr;
  const KvtBase* keys = KeyHolder(q, item, layer, table);
  if (keys && !InScaleWindow(q, *keys)) return {};
  std::u16string tip = elementText;
  if (!keys || keys->GetKeyInt(u"AttrTipEx", 0) == 0) return tip;
  const std::u16string templ = TipTemplate(q, layer, table, tip);
  const bool named = tip.size() >= 5 && HxEqualsNoCase(std::u16string_view(tip).substr(0, 5), u"HTML:");
  if (!named) {
    tip.clear();
    for (char16_t c : elementText) {
      if (tip.size() > kTipLineLimit) break;
      if (c == u'\n') tip += u"<br>";
      else tip += c;
    }
  }
  std::vector<std::u16string> pictures;
  if (!templ.empty()) {
    _ITEMID copy = item;
    if (layer) copy.LayerID = layer->GetId(), copy.Sub = 0;
    const std::u16string expanded = ExpandAttrTemplate(templ, {copy}, q.tempFolder, &pictures, kTemplateEscape);
    if (!expanded.empty()) tip = expanded;
  }
  FitAttrPictures(pictures, keys->GetKeyInt(u"AttrTipMaxImageSize", 256));
  if (q.tempFiles) q.tempFiles->insert(q.tempFiles->end(), pictures.begin(), pictures.end());
  return tip;
}

std::u16string MakeAttrTipMulti(const AttrQuery& q, const std::vector<std::u16string>& texts,
                                const std::vector<_ITEMID>& items) {
  std::vector<std::u16string> parts, pictures;
  for (size_t i = 0; i < texts.size() && i < items.size(); ++i) {
    std::shared_ptr<KvtLayer> layer;
    KvtDb* table = nullptr;
    const KvtBase* keys = KeyHolder(q, items[i], layer, table);
    if (!keys || !InScaleWindow(q, *keys) || keys->GetKeyInt(u"AttrTipEx", 0) == 0) continue;
    const std::u16string templ = TipTemplate(q, layer, table, texts[i]);
    if (templ.empty()) {
      parts.push_back(texts[i]);
      continue;
    }
    _ITEMID copy = items[i];
    if (layer) copy.LayerID = layer->GetId(), copy.Sub = 0;
    const std::u16string expanded = ExpandAttrTemplate(templ, {copy}, q.tempFolder, &pictures, kTemplateEscape);
    if (!expanded.empty()) parts.push_back(expanded);
  }
  if (parts.empty()) return {};
  FitAttrPictures(pictures, q.project ? q.project->GetKeyInt(u"AttrTipMaxImageSize", 256) : 256);
  if (q.tempFiles) q.tempFiles->insert(q.tempFiles->end(), pictures.begin(), pictures.end());
  std::u16string tip;
  for (size_t i = 0; i < parts.size(); ++i) tip += (i ? u"\r\n<br>\r\n" : u"") + parts[i];
  return tip;
}

namespace {

// Steps of a tip pass over its sorted hits: the first hit with an element
// text gives the tip; a listing pass lists every such hit. True when the
// pass answers.
bool TipFromHits(const AttrQuery& q, const std::vector<_HITITEM>& hits, bool listing, _FPOINT& pos,
                 std::u16string& text) {
  std::vector<std::u16string> texts;
  std::vector<_ITEMID> items;
  for (const _HITITEM& hit : hits) {
    std::shared_ptr<KvtLayer> l = HitLayer(q, hit);
    KvtDb* table = l ? l->GetDb(hit.Kind) : nullptr;
    if (!table) continue;
    _FIELDROLES roles;
    int values[100];
    std::fill(std::begin(values), std::end(values), -1);
    l->GetFieldRoles(hit.Kind, roles, values, 100, 2, nullptr, 0, -1);
    std::u16string element;
    l->FormatElementText(hit.ID, hit.Pos, 0, 0, 0, nullptr, nullptr, table, values, nullptr, u"\n", 0, element);
    if (element.empty()) continue;
    _ITEMID item;
    item.Type = static_cast<uint8_t>(hit.Kind);
    item.LayerID = hit.LayerID;
    item.Sub = static_cast<int16_t>(hit.Source);
    item.ID = hit.ID;
    if (!listing) {
      text = MakeAttrTip(q, element, item);
      pos = hit.Pos;
      return true;
    }
    texts.push_back(element);
    items.push_back(item);
    pos = hit.Pos;
  }
  if (!listing) return false;
  if (texts.empty()) pos = _FPOINT(0, 0);
  text = MakeAttrTipMulti(q, texts, items);
  return true;
}

}  // namespace

bool FindAttrTip(const AttrQuery& q, const _FPOINT& p, double toleranceMm, _FPOINT& pos, std::u16string& text) {
  KvtMgr* project = q.project;
  if (!project || !project->GetSysEnv()) return false;
  const KvtSysEnv& env = *project->GetSysEnv();
  KvtLayer* base = project->GetBaseLayer();
  std::vector<unsigned> ids;
  project->GetLayerList(ids);
  const bool foreScale = q.mode && q.mode->Foreground.ScaleCtrl;
  for (int pass = 0; pass < 4; ++pass) {
    if (env.Tip[pass] == 0) continue;
    const bool listing = env.Tip[pass] == 5;
    const int kind = listing ? KIND_POL : env.Tip[pass];
    HitList hits;
    SetTolerance(q, toleranceMm, hits);
    auto search = [&](KvtLayer& l) { l.SearchAtPoint(p, kind, hits, kOptionShown, q.scaleDenomi, nullptr); };
    if (base && !base->GetNoQDisp(0) && (!foreScale || base->IsVisibleAtScale(q.scaleDenomi))) search(*base);
    if (env.AttrTipBk) {
      for (unsigned id : ids) {
        KvtLayer* l = project->GetLayerById(static_cast<int>(id));
        if (!l || l == base || !AttrLayerShown(q, *l) || l->GetNoQDisp(1)) continue;
        if (AttrBackgroundScaleCtrl(q) && !l->IsVisibleAtScale(q.scaleDenomi)) continue;
        search(*l);
      }
    }
    hits.Sort();
    std::vector<_HITITEM> list;
    hits.CopyTo(list);
    if (TipFromHits(q, list, listing, pos, text)) return true;
  }
  // Then the same passes over the wide-area vector slots.
  if (!env.AttrTipBk || !q.mode || !q.mode->WaLine) return false;
  for (int pass = 0; pass < 4; ++pass) {
    if (env.Tip[pass] == 0) continue;
    const bool listing = env.Tip[pass] == 5;
    HitList hits;
    SetTolerance(q, toleranceMm, hits);
    std::vector<_HITITEM> list;
    if (SearchAttrSlots(q, listing ? KIND_POL : env.Tip[pass], p, hits, AttrSlotSearch{true, kOptionShown}, list) < 0)
      return false;
    if (TipFromHits(q, list, listing, pos, text)) return true;
  }
  return false;
}

std::u16string FormatAttrTipAnswer(const _FPOINT& pos, const std::u16string& text) {
  return HxFormatNumber(pos.x, 7) + u"\t" + HxFormatNumber(pos.y, 7) + u"\t" + text;
}

std::u16string GetAttrTipAnswer(const AttrQuery& q, double x, double y, double tolerance, int flags,
                                const AttrShapeTip& shapes) {
  const _FPOINT p(x, y);
  _FPOINT pos;
  std::u16string text;
  for (int set : {4, 2}) {
    if (!(flags & set)) continue;
    if (set == 2 && !q.project) return {};
    const int found = shapes ? shapes(set, p, tolerance, pos, text) : -1;
    if (found < 0) return {};
    if (found > 0) return FormatAttrTipAnswer(pos, text);
  }
  if ((flags & 1) && FindAttrTip(q, p, tolerance, pos, text)) return FormatAttrTipAnswer(pos, text);
  return {};
}

int InqLayerIndex(KvtMgr* project, const std::u16string& name) {
  const KvtLayer* layer = project && !name.empty() ? project->FindLayer(name.c_str()) : nullptr;
  return layer ? project->GetLayerIndex(layer->GetId()) : -1;
}

std::u16string InqInfo(KvtMgr* project, int what, int sub) {
  return project && what == 0 && sub == 0 ? project->GetTitle() : std::u16string();
}
