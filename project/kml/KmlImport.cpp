/*
 * Turns what a KmlReader has gathered (containers, styles, attributes, overlays, links) into a new
 * project of map layers. KmlReader::Import drives the run: it settles one table type per attribute
 * name, turns the styles into numbered render parameters, then puts each placemark into a pair of
 * layers, one for plain shapes and one for labels. The order matters, because writing a placemark
 * reads both the attribute types and the style numbers set before it. Layers are finished and
 * handed to the project after their last placemark, followed by overlays and links. The functions
 * at the end work on finished tables and split HTML tables in descriptions into fields.
 */
#include "project/kml/KmlImport.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "coord/Geodesic.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "draw/KvtScreenOverlay.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "project/kml/KmlImportParts.h"
#include "shape/ShapeIcons.h"
#include "shape/kml/KmlHttpGet.h"
#include "shape/kml/KmlReader.h"
#include "style/RenderParams.h"
#include "web/cjbk/KvtCJBK.h"
#include "style/ScaleDispControl.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"

namespace kml_import {

// A kind that is not among the four gives 0, the same slot as the first kind, so callers should
// pass only kinds from LayerKindByIndex.
int KindIndex(int kind) {
  for (int i = 0; i < 4; ++i)
    if (LayerKindByIndex(i) == kind) return i;
  return 0;
}

void AddTemplateField(KvtDb& table, const char16_t* name, int type, int dispKey, int renderKey) {
  KvtDbFieldTemplate t;
  t.Name = name;
  t.Type = type;
  t.FieldSize = 64;
  t.DispKeyF = t.DispKeyB = static_cast<uint8_t>(dispKey);
  t.RenderMainKey = static_cast<uint8_t>(renderKey);
  table.AddFieldFromTemplate(t);
}

// The first four fields (and the label fields for a label layer's point
// table, "@Folder" for the flat pair), the description key.
void PrepareTable(KvtDb* table, bool label, bool flat) {
  if (!table) return;
  AddTemplateField(*table, kName, kFtString, 1, 0);
  AddTemplateField(*table, kDesc, kFtString, 0, 0);
  AddTemplateField(*table, u"@Style", kFtString, 0, 0);
  AddTemplateField(*table, u"@Render", kFtInteger, 0, 1);
  if (label) {
    AddTemplateField(*table, u"@Color", kFtColor, 1, 0);
    AddTemplateField(*table, u"@Size", kFtTextSize, 1, 0);
  }
  // Only the flat pair mixes containers, so only its tables keep the container's name. WriteValues
  // passes the name for every row, and SetTextField drops it where this field is missing.
  if (flat) AddTemplateField(*table, u"@Folder", kFtString, 0, 0);
  table->SetKey(u"FieldDesc", kDesc);
}

// Builds an empty layer with its tables prepared. A label layer has only its point table prepared,
// any other its arc, polygon and point tables. The container's visibility is applied only when
// `visibility` is set and the container states one; a negative nVisibility leaves the layer's own
// default.
std::unique_ptr<KvtLayer> NewLayer(const KmlContainer& c, const std::u16string& title, bool label, bool flat,
                                   bool visibility) {
  auto layer = std::make_unique<KvtLayer>();
  if (!title.empty()) layer->SetTitle(title);
  KmlSetDescriptionKey(*layer, c.strDescription);
  layer->SetCoordType(2);
  layer->SetJgd(1);
  if (visibility && c.nVisibility >= 0) layer->SetVisible(c.nVisibility != 0);
  if (label) PrepareTable(layer->GetDb(KIND_PNT), true, flat);
  else
    for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) PrepareTable(layer->GetDb(kind), false, flat);
  return layer;
}

// Gives the index of the named field, adding it when it is missing. A new field goes to the end of
// the table, so its index is the field count less one; -1 means it could not be added.
int FieldOrAppend(KvtDb& table, const std::u16string& name, int type) {
  int field = table.FindField(name.c_str());
  if (field >= 0) return field;
  if (!table.AddFieldNamed(type, name.c_str(), 0, 1)) return -1;
  return table.GetFieldCount() - 1;
}

// Creates the field when the table lacks it, unlike SetTextField, which writes only to a field
// that is already there.
void KmlSetTextByName(KvtDb& table, int row, const std::u16string& name, const std::u16string& text) {
  if (name.empty()) return;
  const int field = FieldOrAppend(table, name, kFtString);
  if (field >= 0) table.SetText(field, row, text.c_str());
}

void KmlSetIntByName(KvtDb& table, int row, const std::u16string& name, int value) {
  const int field = FieldOrAppend(table, name, kFtInteger);
  if (field >= 0) table.SetInt(field, row, value);
}

namespace {

// The result is a view into the caller's text, so it must not outlive that text.
std::u16string_view Trimmed(std::u16string_view v) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

// The whole text as ASCII, or empty when it holds anything else.
std::string Ascii(std::u16string_view v) {
  std::string out;
  for (char16_t c : v) {
    if (c == 0 || c > 0x7F) return {};
    out += static_cast<char>(c);
  }
  return out;
}

// Succeeds only when the whole trimmed text is one number: " +12 " gives 12, while "12a", an empty
// text and a number beyond 64 bits fail. The plus sign is taken off first because from_chars does
// not accept it. Use `value` only after a true result, since "12a" may already have written to it.
bool WholeInt64(std::u16string_view text, int64_t& value) {
  std::string a = Ascii(Trimmed(text));
  if (!a.empty() && a[0] == '+') a.erase(0, 1);
  const auto r = std::from_chars(a.data(), a.data() + a.size(), value);
  return !a.empty() && r.ec == std::errc() && r.ptr == a.data() + a.size();
}

// Works as WholeInt64 does, but also turns away "inf" and "nan", which from_chars reads as valid
// numbers.
bool WholeReal(std::u16string_view text, double& value) {
  std::string a = Ascii(Trimmed(text));
  if (!a.empty() && a[0] == '+') a.erase(0, 1);
  const auto r = std::from_chars(a.data(), a.data() + a.size(), value);
  return !a.empty() && r.ec == std::errc() && r.ptr == a.data() + a.size() && std::isfinite(value);
}

bool WholeBool(std::u16string_view text, int& value) {
  const std::u16string_view t = Trimmed(text);
  if (t == u"1" || HxEqualsNoCase(t, u"true")) return value = 1, true;
  if (t == u"0" || HxEqualsNoCase(t, u"false")) return value = 0, true;
  return false;
}

// Table types from narrow to wide: a field takes the widest its values need.
constexpr int kWidth[] = {kFtBool, kFtInteger, kFtInteger64, kFtReal, kFtString};

// A type outside the list ranks as text, the widest, so widening never narrows a field on account
// of an unknown type.
int WidthOf(int type) {
  for (int i = 0; i < 5; ++i)
    if (kWidth[i] == type) return i;
  return 4;
}

// On equal rank the first type stays. Boolean with integer gives integer, integer with real gives
// real, and anything with text gives text.
int Wider(int a, int b) { return WidthOf(a) >= WidthOf(b) ? a : b; }

// The table type a schema type names.
int DeclaredType(const std::u16string& schemaType) {
  // The unsigned types start as plain integers too; TypeHolding moves the field to 64 bits when a
  // value does not fit. A type name that is not recognised ends up as text.
  for (const char16_t* t : {u"int", u"uint", u"short", u"ushort"})
    if (HxEqualsNoCase(schemaType, t)) return kFtInteger;
  if (HxEqualsNoCase(schemaType, u"float") || HxEqualsNoCase(schemaType, u"double")) return kFtReal;
  if (HxEqualsNoCase(schemaType, u"bool")) return kFtBool;
  return kFtString;
}

// The narrowest table type of the declared kind that holds the text; -1 for
// an empty text (no value).
int TypeHolding(int declared, std::u16string_view text) {
  if (declared == kFtString) return kFtString;
  // Blank text says nothing about the type, so it must not widen the field. Text fields have
  // returned above, since an empty text is a value for them.
  if (Trimmed(text).empty()) return -1;
  int b = 0;
  int64_t i = 0;
  double d = 0;
  if (declared == kFtBool) return WholeBool(text, b) ? kFtBool : kFtString;
  // With a declared integer, "12" stays an integer, "3000000000" exceeds INT32_MAX and needs 64
  // bits, "1.5" is not whole and falls through to real, and "n/a" ends as text.
  if (declared == kFtInteger && WholeInt64(text, i))
    return i >= INT32_MIN && i <= INT32_MAX ? kFtInteger : kFtInteger64;
  return WholeReal(text, d) ? kFtReal : kFtString;
}

}  // namespace

// Settles one table type for each attribute name over the whole document, before any row is
// written. Names are shared between schemas, so two schemas using the same name get one common
// type. For a field declared "int" with the values "12", "3000000000" and "1.5", the type widens
// from integer to 64-bit integer to real.
void TypeAttributes(KmlReader& r) {
  r.m_attrTypes.clear();
  const auto widen = [&](const std::u16string& name, int type) {
    // emplace leaves an existing entry alone, so a name seen before is widened in place and its
    // type can only grow.
    auto [it, added] = r.m_attrTypes.emplace(name, type);
    if (!added) it->second = Wider(it->second, type);
  };
  for (const auto& [key, fields] : r.m_schemaFields)
    for (const auto& [name, type] : fields) widen(name, DeclaredType(type));
  for (const KmlContainer& c : r.m_containers)
    for (const KmlPlacemark& pm : c.placemarks)
      for (size_t i = 0; i < pm.attrTypes.size() && i < pm.attrValues.size(); ++i) {
        // An attribute without a declared type stays out of the map unless a typed one shares its
        // name; WriteValues stores its value as text.
        if (pm.attrTypes[i].empty()) continue;
        const int type = TypeHolding(DeclaredType(pm.attrTypes[i]), pm.attrValues[i]);
        if (type >= 0) widen(pm.attrNames[i], type);
      }
}

namespace {

// The field of a typed attribute; a new one, text included, can hold "no
// value", which the rows before this one have (a placemark without the
// attribute has none, where an empty SimpleData is an empty text).
int TypedField(KvtDb& table, const std::u16string& name, int type) {
  // A field that already exists is returned as it is, whatever its type, so the caller has to ask
  // the table for the type it really holds.
  int field = table.FindField(name.c_str());
  if (field >= 0) return field;
  field = FieldOrAppend(table, name, type);
  KvtDbField* f = field >= 0 ? table.GetField(field) : nullptr;
  if (f) {
    f->Nullable = 1;
    f->ReserveRows(f->GetRowCapacity());
    // Rows are numbered from 1. The row being written is marked as well, so whoever stores its
    // value must clear the mark afterwards.
    for (int row = 1; row <= table.GetRecordCount(); ++row) f->SetNull(row, 1);
  }
  return field;
}

}  // namespace

void KmlSetTypedByName(KvtDb& table, int row, const std::u16string& name, const std::u16string& text, int type) {
  if (name.empty()) return;
  const int field = TypedField(table, name, type);
  if (field < 0) return;
  // The field may have existed before with another type than the one asked for, so the branches
  // below go by the type it holds, not by `type`.
  const int held = table.GetFieldTypeEx(field);
  KvtDbField* f = table.GetField(field);
  int64_t i = 0;
  double d = 0;
  int b = 0;
  // Blank text means "no value" in a typed column, but in a text column it is stored as an empty
  // text.
  if (held != kFtString && Trimmed(text).empty()) {
    f->SetNull(row, 1);  // no value
    return;
  }
  // The text is parsed strictly for the type held, and each branch is taken only when the whole
  // text fits. A boolean field thus takes "true" as 1 and also a plain whole number within 32
  // bits.
  if (held == kFtBool && WholeBool(text, b)) table.SetInt(field, row, b);
  else if ((held == kFtInteger || held == kFtBool) && WholeInt64(text, i) && i >= INT32_MIN && i <= INT32_MAX)
    table.SetInt(field, row, static_cast<int>(i));
  else if (held == kFtInteger64 && WholeInt64(text, i)) table.SetInt64(field, row, i);
  else if (held == kFtReal && WholeReal(text, d)) table.SetDouble(field, row, d);
  else if (held != kFtString) return (void)table.SetText(field, row, text.c_str());
  else table.SetText(field, row, text.c_str());
  // WriteValues marks the typed fields of a new row as having no value before it fills them, so
  // the mark has to come off once the value is stored.
  if (f->IsNullable()) f->SetNull(row, 0);
}

// Does nothing when the table has no such field, which lets WriteValues pass the same values to
// every kind of table.
void SetTextField(KvtDb& table, int row, const char16_t* name, const std::u16string& text) {
  const int field = table.FindField(name);
  if (field >= 0) table.SetText(field, row, text.c_str());
}

void SetIntField(KvtDb& table, int row, const char16_t* name, int value) {
  const int field = table.FindField(name);
  if (field >= 0) table.SetInt(field, row, value);
}

// The values every element gets; the group joins the pair's union list.
void WriteValues(const KmlReader& r, LayerPair& pair, int which, int kind, int id, const KmlPlacemark& pm,
                 int number, const KmlContainer& c) {
  // `which` is 1 for labels. If the pair has no label layer the values go to the plain one,
  // matching the choice ImportPlacemark makes when it creates the point, so `id` belongs to the
  // table picked here.
  KvtLayer& layer = which && pair.label ? *pair.label : *pair.plain;
  KvtDb* table = layer.GetDb(kind);
  if (!table || id <= 0) return;
  SetTextField(*table, id, kName, pm.strName);
  SetTextField(*table, id, kDesc, pm.strDescription);
  SetTextField(*table, id, u"@Style", pm.strStyle);
  SetIntField(*table, id, u"@Render", number);
  SetTextField(*table, id, u"@Folder", c.strName);
  // The schema's fields first, in its order, so that a table's typed
  // columns follow the schema whichever of them the first placemark fills.
  if (auto schema = r.m_schemaFields.find(pm.strSchema); !pm.strSchema.empty() && schema != r.m_schemaFields.end())
    for (const auto& field : schema->second)
      if (auto type = r.m_attrTypes.find(field.first); type != r.m_attrTypes.end())
        TypedField(*table, field.first, type->second);
  // A typed field the placemark gives no value has none.
  if (!r.m_attrTypes.empty())
    for (int field = 0; field < table->GetFieldCount(); ++field) {
      // This runs before the values are written: the typed columns of the row start without a
      // value, and KmlSetTypedByName clears the mark for those the placemark fills.
      KvtDbField* f = table->GetField(field);
      if (f && f->IsNullable() && r.m_attrTypes.count(table->GetFieldName(field))) f->SetNull(id, 1);
    }
  // Names and values are paired by position, and surplus entries in the longer list are ignored.
  const size_t n = std::min(pm.attrNames.size(), pm.attrValues.size());
  for (size_t i = 0; i < n; ++i) {
    const auto type = i < pm.attrTypes.size() && !pm.attrTypes[i].empty() ? r.m_attrTypes.find(pm.attrNames[i])
                                                                          : r.m_attrTypes.end();
    if (type != r.m_attrTypes.end()) KmlSetTypedByName(*table, id, pm.attrNames[i], pm.attrValues[i], type->second);
    else KmlSetTextByName(*table, id, pm.attrNames[i], pm.attrValues[i]);
  }
  // Parts of one multi-geometry share a group number above 0. Their ids are collected here by
  // layer and kind, and FinishPair joins them once all placemarks are in.
  if (pm.nGroup > 0 && !pair.single) {
    KmlSetIntByName(*table, id, u"@MultiGeometry", pm.nGroup);
    pair.groups[which][KindIndex(kind)][pm.nGroup].push_back(id);
  }
}

// The extent rounded out to whole minutes; false when the layer has none.
bool LayerExtent(const KvtLayer& layer, _FRECT& box) {
  if (!layer.GetExtent(0, 0, 0, box)) return false;
  // Written as a negated test so that an extent holding NaN is refused as well as a reversed one.
  if (!(box.x2 >= box.x1 && box.y2 >= box.y1)) return false;
  box.x1 = std::floor(box.x1 * 60) / 60;
  box.y1 = std::floor(box.y1 * 60) / 60;
  // The small addition makes an edge that lies exactly on a minute move to the next one. A single
  // point at 139.75 (8385 minutes) gets x1 = 8385/60 and x2 = 8386/60, so its box still has a
  // width.
  box.x2 = std::ceil(box.x2 * 60 + 1e-9) / 60;
  box.y2 = std::ceil(box.y2 * 60 + 1e-9) / 60;
  return true;
}

// Adds the layer when it has an extent (a label layer also needs a point);
// otherwise it goes.
void AddIfNotEmpty(KvtMgr& project, std::unique_ptr<KvtLayer>& layer, const std::u16string& renderTitle,
                   bool label) {
  // In every case `layer` is empty afterwards: the layer is either deleted here or released to the
  // project. Anything still to be done to it, FinishPair above all, must come first.
  if (!layer) return;
  _FRECT box{};
  if (label && layer->GetTableCount(KIND_PNT) <= 0) return layer.reset();
  if (!LayerExtent(*layer, box)) return layer.reset();
  layer->SetRotRect(HxRotRect(box));
  // The render title is the one StylesToRender gave its parameters, so the "@Render" numbers in
  // the tables refer to the numbers set there.
  for (int i = 0; i < 4; ++i) layer->SetRenderName(LayerKindByIndex(i), renderTitle);
  project.AddLayer(layer.release());
}

// Joins the collected groups and sets how the name and description fields are shown. Call it once
// for a pair, after its last placemark and before AddIfNotEmpty takes the layers away.
void FinishPair(LayerPair& pair, int qdisp, int nameDisp) {
  for (int which = 0; which < 2; ++which) {
    KvtLayer* layer = which ? pair.label.get() : pair.plain.get();
    if (!layer) continue;
    for (int i = 0; i < 4; ++i) {
      const int kind = LayerKindByIndex(i);
      for (auto& [group, members] : pair.groups[which][i])
        if (members.size() > 1) layer->AddUnion(kind, 1, static_cast<int>(members.size()), members.data());
      KvtDb* table = layer->GetDb(kind);
      if (!table) continue;
      const int nameField = table->FindField(kName), descField = table->FindField(kDesc);
      if (KvtDbField* f = nameField >= 0 ? table->GetField(nameField) : nullptr) {
        // A label layer always shows its name, while a plain layer follows the NameDisp setting.
        const uint8_t key = static_cast<uint8_t>(which ? 1 : nameDisp);
        if (kind != KIND_NODE) f->DispKeyF = f->DispKeyB = key;
        f->Qdisp = static_cast<uint8_t>(qdisp);
      }
      if (KvtDbField* f = descField >= 0 ? table->GetField(descField) : nullptr) {
        f->Qdisp = static_cast<uint8_t>(qdisp);
        f->Html = 1;
      }
    }
  }
}

// Follows a style map for one step only, then looks the id up among the styles. The result points
// into the reader's style table, or is null when the id is unknown.
const KmlStyle* ResolveStyle(const KmlReader& r, const std::u16string& ref) {
  auto m = r.m_styleMaps.find(ref);
  const std::u16string& key = m != r.m_styleMaps.end() ? m->second : ref;
  auto s = r.m_styles.find(key);
  return s != r.m_styles.end() ? &s->second : nullptr;
}

// Pens, brushes and point patterns of the styles, numbered 1, 2, 3 ... in
// the order of their ids.
std::unique_ptr<RenderParams> StylesToRender(KmlReader& r, const std::u16string& title) {
  auto params = std::make_unique<RenderParams>();
  params->SetTitle(title);
  // The fallback point pattern comes from the system project's "KML" parameters. It stays zeroed
  // when the project, the parameters or a first pattern is missing.
  _PNTPAT defaultPat{};
  if (KvtMgr* system = KvtMgr::GetSystemProject())
    if (RenderParams* kml = system->FindRenderParams(u"KML"))
      if (PntPatEntry* first = kml->PntPatAt(0)) ClonePntPat(&defaultPat, &first->Record);
  int number = 0;
  int patterns = 0;
  for (auto& [id, style] : r.m_styles) {
    // ImportPlacemark writes this number to "@Render", so the styles must be numbered before any
    // placemark is imported.
    style.nNumber = ++number;
    if (style.strIcon.empty()) {
      _ARCPEN pen{};
      pen.Range0 = pen.Range1 = number;
      pen.Style = kPenSolid | kPenGeometric | kPenCapRound | kPenJoinRound;
      // Line widths are pixels at 96 to the inch and pens are in millimetres: 2 pixels become 2 *
      // 25.4 / 96, about 0.53 mm.
      pen.Width = static_cast<float>(style.lineWidth * 25.4 / 96);
      // The top byte of a colour is its opacity. A fully transparent line becomes a null pen that
      // carries the fill's colour, so no outline is drawn.
      if (style.lineColor >> 24) {
        pen.Color = style.lineColor & 0xFFFFFF;
        pen.Alpha = static_cast<uint8_t>(style.lineColor >> 24);
      } else {
        pen.Color = style.fillColor & 0xFFFFFF;
        pen.Alpha = static_cast<uint8_t>(style.fillColor >> 24);
        pen.Style = (pen.Style & ~static_cast<uint32_t>(kPenStyleMask)) | kPenNull;
      }
      params->AddArcPens(&pen, 1, 0);
      _POLBRUSH brush{};
      brush.Range0 = brush.Range1 = number;
      brush.Pattern = kPatternSolid;
      brush.Color = style.fillColor & 0xFFFFFF;
      brush.Alpha = static_cast<uint8_t>(style.fillColor >> 24);
      if (!brush.Alpha) brush.Pattern = kPatternHollow;
      params->AddPolBrushes(&brush, 1, 0);
    } else {
      const double scale = style.iconScale > 0 ? style.iconScale : 1.0;
      ++patterns;
      // A loaded icon returns its own key, which replaces the running number so that placemarks of
      // this style find the pattern.
      if (const int key = r.AddIconPattern(style.strIcon, scale, *params, number); key > 0) {
        style.nNumber = key;
        continue;
      }
      // An icon that does not load: the default pattern at the icon's scale.
      _PNTPAT pat{};
      ClonePntPat(&pat, &defaultPat);
      pat.Range0 = pat.Range1 = number;
      pat.Factor = static_cast<float>(scale);
      params->AddPntPats(&pat, 1, 0);
    }
  }
  // The indexes are rebuilt once all pens, brushes and patterns have been added.
  params->RebuildPntPatIndex();
  params->RebuildArcPenIndex();
  params->RebuildPolBrushIndex();
  // Without any icon style, one default pattern covers the whole integer range, so every point
  // finds it whatever its "@Render" number, including 0 for an unknown style.
  if (!patterns) {
    _PNTPAT pat{};
    ClonePntPat(&pat, &defaultPat);
    pat.Range0 = INT32_MIN;
    pat.Range1 = INT32_MAX;
    params->AddPntPats(&pat, 1, 0);
    params->RebuildPntPatIndex();
  }
  return params;
}

// Adds one placemark to the pair. More than one coordinate makes a line or a polygon; otherwise it
// becomes a point, placed in the label layer when its style asks for labels. An element the layer
// refuses is left out without an error.
void ImportPlacemark(KmlReader& r, LayerPair& pair, const KmlContainer& c, const KmlPlacemark& pm) {
  static const KmlStyle kDefault;
  const KmlStyle* found = ResolveStyle(r, pm.strStyle);
  const KmlStyle& style = found ? *found : kDefault;
  // 0 marks a placemark whose style is not found; real styles are numbered from 1.
  const int number = found ? found->nNumber : 0;
  KvtLayer& plain = *pair.plain;
  if (pm.coords.size() > 1) {
    const int arc = plain.AddArc(pm.coords.data(), static_cast<int>(pm.coords.size()), 0);
    if (!arc) return;
    // A polygon's boundary arc gets only the render number. The name, description and attributes
    // go to the polygon, or to the arc when the placemark is a plain line.
    if (KvtDb* arcs = plain.GetDb(KIND_ARC)) SetIntField(*arcs, arc, u"@Render", number);
    if (!pm.bPolygon) return WriteValues(r, pair, 0, KIND_ARC, arc, pm, number, c);
    const int outer = plain.AddPol(&arc, 1, 0, 0);
    if (!outer) return;
    WriteValues(r, pair, 0, KIND_POL, outer, pm, number, c);
    for (const std::vector<_FPOINT>& ring : pm.inner) {
      // A hole that is too short or is refused is skipped alone; the outer polygon and the other
      // holes stay.
      if (ring.size() < 2) continue;
      const int holeArc = plain.AddArc(ring.data(), static_cast<int>(ring.size()), 0);
      if (!holeArc) continue;
      if (KvtDb* arcs = plain.GetDb(KIND_ARC)) SetIntField(*arcs, holeArc, u"@Render", number);
      // The last argument ties the hole to its outer polygon, so the outer one has to exist first.
      const int hole = plain.AddPol(&holeArc, 1, 0, outer);
      if (hole)
        if (_POL* p = plain.GetPol(hole, 1)) p->Flag |= 8;
    }
    return;
  }
  _FPOINT at{};
  // The first coordinate wins over the separate position. A position of exactly 0, 0 counts as not
  // given, and a placemark with neither is left out.
  if (!pm.coords.empty()) at = pm.coords[0];
  else if (pm.position.x != 0 || pm.position.y != 0) at = pm.position;
  else return;
  if (style.bLabel) {
    KvtLayer& labels = pair.label ? *pair.label : plain;
    const int id = labels.NewPnt(1, &at, 0);
    if (id <= 0) return;
    WriteValues(r, pair, 1, KIND_PNT, id, pm, number, c);
    KvtDb* table = labels.GetDb(KIND_PNT);
    SetIntField(*table, id, u"@Color", static_cast<int>(style.labelColor & 0xFFFFFF));
    const int sizeField = table->FindField(u"@Size");
    if (sizeField >= 0) {
      // Text size is a record rather than a number, so it is stored raw with its own size filled
      // in. The height is 3 times the label scale: a scale of 1.5 gives 4.5.
      KvtTextSizeRecord size{};
      size.Size = sizeof(size);
      size.H = 3 * style.labelScale;
      table->SetRawValue(sizeField, id, &size);
    }
    return;
  }
  const int id = plain.NewPnt(1, &at, 0);
  if (id > 0) WriteValues(r, pair, 0, KIND_PNT, id, pm, number, c);
}

// Exact comparison is enough, because equal regions and pixel limits go through the same
// calculation in KmlScaleCtrlFromLod.
bool SameControl(const ScaleDispControl& a, const ScaleDispControl& b) {
  return a.Ctrl == b.Ctrl && a.MinDenomi == b.MinDenomi && a.MaxDenomi == b.MaxDenomi;
}

// The match is case-sensitive, and anything else, an empty text included, counts as a fraction.
int UnitsCode(const std::u16string& units) {
  if (units == u"pixels") return kOverlayPixels;
  if (units == u"insetPixels") return kOverlayInsetPixels;
  return kOverlayFraction;
}

// Reads the leading number and ignores what follows it; a text without one gives 0.
double Number(const std::u16string& text) {
  const std::string s = HxUtf8FromU16(text);
  return std::strtod(s.c_str(), nullptr);
}

// The document's file name without its extension.
std::u16string DocumentName(const std::u16string& path) {
  std::u16string name = path.substr(path.find_last_of(u"/\\") == std::u16string::npos ? 0 : path.find_last_of(u"/\\") + 1);
  const size_t dot = name.rfind(u'.');
  // A dot in first place is part of the name, so ".kml" stays whole, while "maps/town.v2.kml"
  // gives "town.v2".
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  return name;
}

void AddLinks(KmlReader& r, KvtMgr& project, int flags) {
  KvtCJBK* bk = project.GetCJBK();
  std::vector<std::u16string> folderLinks;
  r.GetFolderLinks(folderLinks);
  const std::u16string first = r.m_containers.empty() ? std::u16string() : r.m_containers.front().strName;
  const std::u16string fallback = DocumentName(r.m_strPath);
  if (bk)
    for (const std::u16string& url : folderLinks) {
      CJKmlLink entry;
      entry.nVisible = 1;
      entry.nType = 1;
      entry.strName = first.empty() ? fallback : first;
      entry.strUrl = url;
      bk->m_KmlLinks.push_back(std::move(entry));
    }
  std::vector<KmlLink> links;
  r.GetNetworkLinks(links);
  for (const KmlLink& link : links) {
    // With bit 4 the linked documents are read now and become sub-projects. Without it they are
    // only noted as links, which needs the project's CJBK object.
    if (flags & 4) {
      // The linked document is read by a reader of its own: over http only
      // with the credentials when it lives on this document's host; a local
      // one only when this reader's folders allow it.
      KmlReader child;
      if (HxIsHttpName(link.strHref)) {
        // The test for an empty origin matters: two names without an origin would otherwise
        // compare equal and pass the credentials on.
        if (!KmlUrlOrigin(link.strHref).empty() && KmlUrlOrigin(link.strHref) == KmlUrlOrigin(r.m_strPath))
          child.SetCredentials(r.m_strUser.c_str(), r.m_strPassword.c_str());
        if (!child.Open(link.strHref, r.GetProgress())) continue;
      } else {
        std::vector<uint8_t> bytes;
        if (!r.FetchBytes(link.strHref, bytes) || !child.ReadMemory(bytes.data(), bytes.size(), link.strHref, r.GetProgress()))
          continue;
      }
      // Flags of 1 ask for flat layers without bit 2, so links inside the linked document are not
      // followed and the import cannot run in circles. The index gives each sub-project its own
      // render title, such as "Roads_2".
      std::unique_ptr<KvtMgr> sub(child.Import(nullptr, 1, project.GetSubProjectCount() + 1));
      if (!sub) continue;
      sub->SetTitle(link.strName);
      const uint8_t none[12] = {};
      sub->SetBkStatus(none);
      sub->SetVisible(link.nVisibility != 0);
      // The project owns the sub-project only when it accepts it; otherwise `sub` deletes it at
      // the end of the pass.
      if (project.AddSubProject(sub.get())) sub.release();
      continue;
    }
    if (!bk) continue;
    CJKmlLink entry;
    entry.nVisible = 1;
    entry.nType = 2;
    entry.strName = link.strName.empty() ? fallback : link.strName;
    entry.strUrl = link.strHref;
    entry.nMinLodPixels = link.nMinLod;
    entry.nMaxLodPixels = link.nMaxLod;
    entry.rcRegion = link.box;
    bk->m_KmlLinks.push_back(std::move(entry));
  }
}

std::unique_ptr<KvtMgr> NewKmlProject(KmlReader& r, const char16_t* title, int index, std::u16string& renderTitle) {
  std::unique_ptr<KvtMgr> project(KvtMgr::NewProject());
  if (!project) return nullptr;
  if (r.m_nWithoutGeometry > 0)
    HxLogPrint(u"KML import of %s: %d placemarks without a geometry are not imported", r.m_strPath.c_str(),
               r.m_nWithoutGeometry);
  std::u16string projectTitle;
  // The walk runs backwards, so the last named container at the top level gives the project its
  // title and description. The caller's title is used only when there is none.
  for (auto it = r.m_containers.rbegin(); it != r.m_containers.rend(); ++it) {
    if (it->nLevel != 0 || it->strName.empty()) continue;
    projectTitle = it->strName;
    KmlSetDescriptionKey(*project, it->strDescription);
    break;
  }
  if (projectTitle.empty() && title && *title) projectTitle = title;
  if (!projectTitle.empty()) project->SetTitle(projectTitle);
  renderTitle = projectTitle;
  // Only the render title gets the suffix: with the title "Map" and index 2 it is "Map_2", while
  // the project stays "Map". An index of 0 adds nothing.
  if (index > 0) renderTitle += u"_" + HxU16FromUtf8(std::to_string(index));
  return project;
}

void AddOverlaysAndLinks(KmlReader& r, KvtMgr& project, int flags) {
  if (!r.m_screenOverlays.empty()) {
    std::vector<KvtScreenOverlay*> overlays;
    r.MakeScreenOverlays(overlays);
    project.SetScreenOverlays(overlays);
  }
  if (flags & 2) AddLinks(r, project, flags);
}

}  // namespace kml_import

// Appends a new overlay to `out` for each image that loads; one whose image is missing or not
// taken is skipped. The pointers are released into the list, so whoever receives it must take over
// their ownership.
int KmlReader::MakeScreenOverlays(std::vector<KvtScreenOverlay*>& out) {
  for (const KmlScreenOverlay& s : m_screenOverlays) {
    uint32_t transparent = 0;
    BITMAPINFOHEADER* dib = LoadOverlayImage(s.strHref, transparent);
    if (!dib) continue;
    auto overlay = std::make_unique<KvtScreenOverlay>();
    overlay->SetReady(1);
    overlay->SetTitle(s.strName);
    overlay->SetUrl(s.strHref);
    const int taken = overlay->SetImage(dib, static_cast<int>(transparent), 0);
    // The bitmap is freed whether or not the overlay accepted it, so `dib` must not be used below
    // this line.
    std::free(dib);
    if (!taken) continue;
    overlay->SetOverlayXY(kml_import::Number(s.overlayX), kml_import::Number(s.overlayY));
    overlay->SetOverlayUnits(kml_import::UnitsCode(s.overlayXUnits), kml_import::UnitsCode(s.overlayYUnits));
    overlay->SetScreenXY(kml_import::Number(s.screenX), kml_import::Number(s.screenY));
    overlay->SetScreenUnits(kml_import::UnitsCode(s.screenXUnits), kml_import::UnitsCode(s.screenYUnits));
    overlay->SetSize(kml_import::Number(s.sizeX), kml_import::Number(s.sizeY), kml_import::UnitsCode(s.sizeXUnits),
                     kml_import::UnitsCode(s.sizeYUnits));
    overlay->SetRotation(s.rotation);
    ScaleDispControl control{};
    // The result can be ignored, because a missing region resets `control` and the overlay then
    // gets an empty one.
    KmlScaleCtrlFromLod(s.nMinLod, s.nMaxLod, s.region, control);
    overlay->SetScaleDispControl(control);
    out.push_back(overlay.release());
  }
  // Counts the overlays of the document, including skipped ones; the size of `out` tells how many
  // were made.
  return static_cast<int>(m_screenOverlays.size());
}

// Gives the scale denominator at which a region of this width in degrees spans that many pixels at
// 96 to the inch. For 10,000 m across 256 pixels, the screen width is 67.73 mm and the result is
// 10,000,000 / 67.73, about 147,638.
int KmlLodScaleDenominator(int pixels, double width, double latitude) {
  if (pixels <= 0) return 0;
  double factor = 1;
  // The shortest path over a wide span no longer grows with the width, and would be 0 for 360
  // degrees. A width of 180 is therefore measured as 90 and doubled.
  if (width > 90) {
    factor = width / 90;
    width = 90;
  }
  const double distance = SphericalDistance(latitude, 0, latitude, width) * factor;
  return static_cast<int>(std::llround(distance / (pixels / 96.0 * 25.4) * 1000));
}

// Returns 1 and fills `control` when there is a pixel limit and a region with a real area;
// otherwise returns 0 and leaves it reset. Fewer pixels mean a smaller scale, so MinDenomi is the
// larger number: limits of 128 and 512 pixels give a MinDenomi four times MaxDenomi, apart from
// rounding.
int KmlScaleCtrlFromLod(int minLod, int maxLod, const _FRECT& box, ScaleDispControl& control) {
  control = ScaleDispControl{};
  if ((minLod <= 0 && maxLod <= 0) || !(box.x2 - box.x1 > 0) || !(box.y2 - box.y1 > 0)) return 0;
  const double latitude = (box.y1 + box.y2) / 2, width = box.x2 - box.x1;
  if (minLod > 0) control.MinDenomi = static_cast<float>(KmlLodScaleDenominator(minLod, width, latitude));
  if (maxLod > 0) control.MaxDenomi = static_cast<float>(KmlLodScaleDenominator(maxLod, width, latitude));
  control.Ctrl = 1;
  return 1;
}

// Drops the corner brackets from the text. When nothing is left no key is set, so an earlier
// description stays.
void KmlSetDescriptionKey(KvtBase& document, const std::u16string& text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (char16_t ch : text)
    if (ch != u'「' && ch != u'」') kept.push_back(ch);
  if (!kept.empty()) document.SetKey(u"Description", kept.c_str());
}

// The caller owns the returned project; null means there was nothing to import or no project could
// be made. In `flags`, bit 1 merges containers into flat layers, bit 2 takes in the links and bit
// 4, which works only with bit 2, reads the linked documents at once.
KvtMgr* KmlReader::Import(const char16_t* title, int flags, int index) {
  if (m_containers.empty() && m_groundOverlays.empty() && m_screenOverlays.empty()) return nullptr;
  bool flat = flags & 1;
  int withPlacemarks = 0;
  for (auto it = m_containers.rbegin(); it != m_containers.rend(); ++it)
    if (!it->placemarks.empty()) ++withPlacemarks;
  // A document with very many filled containers is flattened even when not asked for, so that it
  // does not create two layers for each of them.
  if (!flat && withPlacemarks > HxConfGetInt(u"KMLImport", u"MaxFolder", 100)) flat = true;
  kml_import::TypeAttributes(*this);

  std::u16string renderTitle;
  std::unique_ptr<KvtMgr> project = kml_import::NewKmlProject(*this, title, index, renderTitle);
  if (!project) return nullptr;
  project->AddRenderParams(kml_import::StylesToRender(*this, renderTitle).release());

  const int qdisp = HxConfGetInt(u"KMLImport", u"QDisp", 1);
  const int nameDisp = HxConfGetInt(u"KMLImport", u"NameDisp", 0);
  std::unique_ptr<kml_import::LayerPair> flatPair;
  std::vector<std::unique_ptr<kml_import::LayerPair>> regionPairs;
  // Holds the display range of the last container that had one; the ground overlays receive it
  // below.
  ScaleDispControl lastRegion{};
  for (const KmlContainer& c : m_containers) {
    if (c.placemarks.empty()) continue;
    ScaleDispControl control{};
    const int regional = KmlScaleCtrlFromLod(c.nMinLod, c.nMaxLod, c.region, control);
    if (regional) lastRegion = control;
    kml_import::LayerPair* pair = nullptr;
    std::unique_ptr<kml_import::LayerPair> own;
    if (flat) {
      // In flat mode, containers with the same display range share a pair, since the range belongs
      // to the layer. Those without a range all go into the one flat pair.
      if (regional) {
        for (auto& p : regionPairs)
          if (kml_import::SameControl(p->control, control)) pair = p.get();
      } else {
        pair = flatPair.get();
      }
    }
    if (!pair) {
      own = std::make_unique<kml_import::LayerPair>();
      // A regional pair in flat mode is titled after the first container that opened it, and its
      // tables have no "@Folder" field.
      const bool flatTitle = flat && !regional;
      const std::u16string& layerTitle = flatTitle ? renderTitle : c.strName;
      own->plain = kml_import::NewLayer(c, layerTitle, false, flatTitle, !flat);
      own->label = kml_import::NewLayer(c, layerTitle, true, flatTitle, !flat);
      if (regional) {
        own->control = control;
        own->plain->SetScaleDispControl(control);
        own->label->SetScaleDispControl(control);
      }
      pair = own.get();
    }
    for (const KmlPlacemark& pm : c.placemarks) kml_import::ImportPlacemark(*this, *pair, c, pm);
    // `own` is empty when an existing pair was reused. That pair may still receive placemarks, so
    // it is finished after the loop.
    if (!own) continue;
    if (regional) regionPairs.push_back(std::move(own));
    else if (flat) flatPair = std::move(own);
    else {
      kml_import::FinishPair(*own, qdisp, nameDisp);
      kml_import::AddIfNotEmpty(*project, own->plain, renderTitle, false);
      kml_import::AddIfNotEmpty(*project, own->label, renderTitle, true);
    }
  }
  if (flatPair) {
    kml_import::FinishPair(*flatPair, qdisp, nameDisp);
    kml_import::AddIfNotEmpty(*project, flatPair->plain, renderTitle, false);
    kml_import::AddIfNotEmpty(*project, flatPair->label, renderTitle, true);
  }
  // Regional pairs are added in two passes: first all plain layers, then all label layers, so the
  // labels come after every regional shape in the project.
  for (auto& p : regionPairs) {
    kml_import::FinishPair(*p, qdisp, nameDisp);
    kml_import::AddIfNotEmpty(*project, p->plain, renderTitle, false);
  }
  for (auto& p : regionPairs) kml_import::AddIfNotEmpty(*project, p->label, renderTitle, true);
  if (!m_groundOverlays.empty()) kml_import::GroundOverlaysToPictures(*this, *project, lastRegion, m_progress);
  kml_import::AddOverlaysAndLinks(*this, *project, flags);
  return project.release();
}

namespace kml_import {

// The text between `open` and `close` from `from` on; npos when either is
// missing. The closing tag is searched from the start of the text.
size_t FindTag(const std::u16string& text, const std::u16string& open, const std::u16string& close, size_t from,
               std::u16string& inner) {
  const size_t start = text.find(open, from);
  if (start == std::u16string::npos) return std::u16string::npos;
  // A closing tag found before the opening one belongs to an earlier element, as happens with the
  // second table of a text, so the search is then repeated behind the opening tag. The returned
  // position lies after the closing tag, ready for the next search.
  size_t end = text.find(close);
  if (end == std::u16string::npos || end < start + open.size()) end = text.find(close, start + open.size());
  if (end == std::u16string::npos) return std::u16string::npos;
  inner = text.substr(start + open.size(), end - start - open.size());
  return end + close.size();
}

}  // namespace kml_import

// Collects the first two cells of each row as a name and a value, until `out` holds `limit` pairs.
// Tags must match exactly, so "<table border=1>" or "<TD>" is not found. The row
// "<tr><td>Height</td><td>12</td></tr>" gives the pair Height, 12.
void KmlParseHtmlTable(const std::u16string& text, std::vector<std::pair<std::u16string, std::u16string>>& out,
                       size_t limit) {
  size_t at = 0;
  std::u16string table;
  while (out.size() < limit && (at = kml_import::FindTag(text, u"<table>", u"</table>", at, table)) != std::u16string::npos) {
    size_t row = 0;
    std::u16string tr;
    while (out.size() < limit && (row = kml_import::FindTag(table, u"<tr>", u"</tr>", row, tr)) != std::u16string::npos) {
      std::u16string first, second;
      const size_t cell = kml_import::FindTag(tr, u"<td>", u"</td>", 0, first);
      if (cell == std::u16string::npos) continue;
      // A row with a single cell is kept with an empty value, a row without cells is skipped, and
      // cells after the second are ignored.
      if (kml_import::FindTag(tr, u"<td>", u"</td>", cell, second) == std::u16string::npos) second.clear();
      out.emplace_back(std::move(first), std::move(second));
    }
  }
}

// Adds a text field for each name found in the HTML tables of the descriptions and fills in the
// values by record. Returns the number of fields added; 0 also when the table has no description
// field.
int KmlExpandHtmlDescriptions(KvtDb& table) {
  const int desc = table.FindField(kml_import::kDesc);
  if (desc < 0) return 0;
  std::map<std::u16string, int> made;
  for (int record = 1; record <= table.GetRecordCount(); ++record) {
    std::u16string text = table.GetTextString(desc, record);
    // Caps the work for one record at 1,048,576 characters; a table whose closing tag is cut off
    // is not found.
    if (text.size() > 1048576) text.resize(1048576);
    if (text.empty()) continue;
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    KmlParseHtmlTable(text, pairs, 1000);
    for (const auto& [name, value] : pairs) {
      if (name.empty()) continue;
      auto it = made.find(name);
      // `made` knows only the fields added in this run, and each name is added once for all
      // records. If a record repeats a name, the last value stays.
      if (it == made.end()) {
        if (!table.AddFieldNamed(kFtString, name.c_str(), 0, 1)) continue;
        it = made.emplace(name, table.GetFieldCount() - 1).first;
      }
      table.SetText(it->second, record, value.c_str());
    }
  }
  return static_cast<int>(made.size());
}

// Expands all four tables of each layer and returns the number of layers, not of fields added.
int KmlExpandProjectHtmlDescriptions(KvtMgr& project) {
  const int count = project.GetLayerCount();
  for (int i = 0; i < count; ++i)
    if (KvtLayer* layer = project.GetLayerAt(i))
      for (int k = 0; k < 4; ++k)
        if (KvtDb* table = layer->GetDb(LayerKindByIndex(k))) KmlExpandHtmlDescriptions(*table);
  return count;
}
