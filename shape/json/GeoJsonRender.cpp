// Render parameters from the Leaflet-style properties of an imported layer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "shape/ShapeIcons.h"
#include "shape/json/GeoJsonReader.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxConf.h"
#include "util/HxNumber.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/net/HxFetchData.h"

namespace {

// Leaflet gives sizes in pixels, pens hold millimetres, at 96 pixels to the inch of 25.4 mm: a
// weight of 3 becomes about 0.79 mm. Pixels() further down is the inverse, so both must keep the
// same ratio.
constexpr double kMmPerPixel = 25.4 / 96;

// Splits at separators; a run of them yields no empty token, so "32, 32" gives two. The limit
// counts characters looked at, not tokens, and a token cut by it is still returned.
std::vector<std::u16string> Tokens(std::u16string_view text, size_t limit) {
  std::vector<std::u16string> out;
  std::u16string cur;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const char16_t c = text[i];
    if (c == u' ' || c == u',' || c == u'\t' || c == u'\r' || c == u'\n') {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// strtod takes the leading number and ignores what follows, so "3px" counts as 3. Empty text, text
// without a number, infinity and NaN all give 0, which lets callers multiply and convert the
// result without a further test.
double Number(const std::u16string& text) {
  if (text.empty()) return 0;
  const double v = std::strtod(HxUtf8FromU16(text).c_str(), nullptr);
  return std::isfinite(v) ? v : 0;
}

// The clamp comes before the cast because converting an out-of-range double to uint8_t is
// undefined. The fraction is dropped: "0.5" gives 127.5 and so 127. A missing opacity gives 0.
uint8_t AlphaOf(const std::u16string& opacity) {
  return static_cast<uint8_t>(std::clamp(Number(opacity) * 255, 0.0, 255.0));
}

// The text of the named field of a record, at most `limit` characters; empty
// when the table has no such field.
std::u16string FieldText(KvtDb& table, const char16_t* name, int row, size_t limit) {
  const int f = table.FindField(name);
  if (f < 0) return {};
  std::u16string t = table.GetTextString(f, row);
  if (t.size() > limit) t.resize(limit);
  return t;
}

// A new "@Render" key field (Integer) at the end of the table; its index.
int AddRenderField(KvtDb& table, bool hidden) {
  if (!table.AddFieldNamed(kFtInteger, u"@Render", 0, 1)) return -1;
  // AddFieldNamed is used here only as a success test, so the index comes from the field count;
  // this relies on the new field being the last one.
  const int f = table.GetFieldCount() - 1;
  KvtDbField* field = table.GetField(f);
  field->RenderMainKey = 1;
  if (hidden) field->Hide[0] = 1;
  return f;
}

// Works on whichever table it is given: BuildRender passes the arc table for lines and the polygon
// table for outlines. A property the table lacks arrives as empty text, which MakeLinePen turns
// into colour 0, width 0 or alpha 0.
int LinePenOf(GeoJsonReader& r, KvtDb& table, int row) {
  const auto t = [&](const char16_t* name) { return FieldText(table, name, row, 255); };
  return r.MakeLinePen(t(u"_color"), t(u"_opacity"), t(u"_weight"), t(u"_stroke"), t(u"_dashArray"), t(u"_lineCap"),
                       t(u"_lineJoin"));
}

// The setting replaces the base only. The symbol path brings its own leading slash, so the base is
// given without a trailing one.
std::u16string DefaultIconUrl() {
  return HxConfGetString(u"GeoJSON", u"SymbolBase", u"https://maps.gsi.go.jp/portal/sys/v4") + u"/symbols/097.png";
}

}  // namespace

int ParseIntPair(std::u16string_view text, int out[2]) {
  const std::vector<std::u16string> t = Tokens(text, 255);
  if (t.size() < 2) return 0;
  // long is wider than int on some platforms, so the value is clamped before the cast; otherwise a
  // huge number could wrap into a small positive one. Both values are written even when the pair
  // is then rejected for not being positive.
  for (int i = 0; i < 2; ++i) out[i] = static_cast<int>(std::clamp<long>(std::strtol(HxUtf8FromU16(t[i]).c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
  return out[0] > 0 && out[1] > 0 ? 1 : 0;
}

uint32_t ParseLeafletColor(std::u16string_view text) {
  if (!text.empty() && text[0] == u'#') {
    const std::string hex = HxUtf8FromU16(text.substr(1, 6));
    // A short form such as "#fff" has too few digits and gives 0, which is black.
    if (hex.size() < 6) return 0;
    const uint32_t rgb = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    // Red and blue change places while green stays: "#ff8000" is read as 0xFF8000 and returned as
    // 0x0080FF.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }
  // Without the "#" no bytes are swapped: "ff8000" stays 0xFF8000, whose low byte, the red one, is
  // 0.
  return static_cast<uint32_t>(std::strtoul(HxUtf8FromU16(text).c_str(), nullptr, 16));
}

// The set is made on first use, so m_render stays null until a pen, brush or pattern is really
// needed. BuildRender depends on this to return null when there was nothing to make.
RenderParams& GeoJsonReader::Render() {
  if (!m_render) m_render = std::make_unique<RenderParams>();
  return *m_render;
}

int GeoJsonReader::MakeLinePen(const std::u16string& color, const std::u16string& opacity, const std::u16string& weight,
                               const std::u16string& stroke, const std::u16string& dash, const std::u16string& cap,
                               const std::u16string& join) {
  const std::u16string key = color + opacity + weight + stroke + dash + cap + join;
  if (const auto it = m_lineCache.find(key); it != m_lineCache.end()) return it->second;
  RenderParams& rp = Render();
  _ARCPEN pen;
  // Keys follow the number of pens already in the set, so the count must be read before the pen is
  // added. With two pens present the new key is 3.
  const int renderKey = rp.GetArcPenCount() + 1;
  // Equal range ends make the pen answer to exactly one key value, the one stored in the "@Render"
  // field.
  pen.Range0 = pen.Range1 = renderKey;
  // A text without "#" can have more than six digits; the mask keeps the 24 colour bits.
  pen.Color = ParseLeafletColor(color) & 0xFFFFFF;
  pen.Width = static_cast<float>(Number(weight) * kMmPerPixel);
  pen.Alpha = AlphaOf(opacity);
  pen.Style = 0x10000;
  // The caption is cut as a whole, in UTF-16 units, never inside a character.
  const std::u16string caption = color + u"_" + weight + u"_" + HxU16FromUtf8(std::to_string(pen.Alpha));
  SetStyleCaption(pen.Caption, std::u16string_view(caption).substr(0, 127));
  // Dashes need both the stroke text "true" and at least two lengths; otherwise the pen keeps the
  // plain style set above. "5,5" gives two entries of about 1.32 mm, and entries beyond
  // kMaxDashCount are dropped.
  if (HxEqualsNoCase(stroke, u"true")) {
    const std::vector<std::u16string> dashes = Tokens(dash, dash.size());
    if (dashes.size() >= 2) {
      pen.DashCount = static_cast<uint8_t>(std::min<size_t>(dashes.size(), kMaxDashCount));
      for (int i = 0; i < pen.DashCount; ++i) pen.DashStyle[i] = static_cast<float>(Number(dashes[i]) * kMmPerPixel);
      pen.Style = 0x10007;
    }
  }
  // Any other cap text, "round" included, sets no bit, and the join below works alike.
  // WriteLeafletStyle tests these same bits, so a change here has to be made there too.
  if (HxEqualsNoCase(cap, u"butt")) pen.Style |= 0x200;
  else if (HxEqualsNoCase(cap, u"square")) pen.Style |= 0x100;
  if (HxEqualsNoCase(join, u"miter")) pen.Style |= 0x2000;
  else if (HxEqualsNoCase(join, u"bevel")) pen.Style |= 0x1000;
  rp.AddArcPens(&pen, 1, 1);
  m_lineCache[key] = renderKey;
  return renderKey;
}

// Follows the scheme of MakeLinePen with a cache and key count of its own, so a brush and a pen
// can have the same key number without conflict: each is looked up in its own list.
int GeoJsonReader::MakeFillBrush(const std::u16string& color, const std::u16string& opacity) {
  const std::u16string key = color + opacity;
  if (const auto it = m_fillCache.find(key); it != m_fillCache.end()) return it->second;
  RenderParams& rp = Render();
  _POLBRUSH brush;
  const int renderKey = rp.GetPolBrushCount() + 1;
  brush.Range0 = brush.Range1 = renderKey;
  brush.Color = ParseLeafletColor(color) & 0xFFFFFF;
  brush.Alpha = AlphaOf(opacity);
  const std::u16string caption = color + u"_" + HxU16FromUtf8(std::to_string(brush.Alpha));
  SetStyleCaption(brush.Caption, std::u16string_view(caption).substr(0, 127));
  rp.AddPolBrushes(&brush, 1, 1);
  m_fillCache[key] = renderKey;
  return renderKey;
}

int GeoJsonReader::MakeIconPattern(const std::u16string& url, const std::u16string& size,
                                   const std::u16string& anchor) {
  const std::u16string key = url + size + anchor;
  if (const auto it = m_iconCache.find(key); it != m_iconCache.end()) return it->second;
  // Icons load into memory: from the web, or from beside a local document.
  std::vector<std::u16string> folders;
  // Only a document with a local path adds a folder to search; one read over http passes an empty
  // list.
  if (!m_strPath.empty() && !HxIsHttpName(m_strPath)) folders.push_back(HxPathParts(m_strPath.c_str()).GetFolder());
  const StyleBlock image = LoadShapeIcon(url, folders);
  // The size test must precede the cast below, since width and height are read from the header.
  // The 0 returned here is what BuildRender stores as the record's key.
  if (!image.IsDib() || image.Size() < sizeof(BITMAPINFOHEADER)) return 0;  // not cached: the next record tries again
  const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(image.Data());
  RenderParams& rp = Render();
  _PNTPAT pat;
  const int renderKey = rp.GetPntPatCount() + 1;
  pat.Range0 = pat.Range1 = renderKey;
  SetStyleCaption(pat.Caption, std::u16string_view(url).substr(0, 127));
  pat.tpMode = 1;
  pat.ColorTP = 0xFFFFFF;
  pat.Image = image;
  pat.ImageSize = static_cast<int32_t>(image.Size());
  int wh[2] = {0, 0}, at[2] = {0, 0};
  // Both pairs have to be positive, which also keeps wh from being a zero divisor. If either is
  // missing, the pattern keeps its default spot.
  if (ParseIntPair(size, wh) && ParseIntPair(anchor, at)) {
    // The height of a top-down bitmap is negative, hence the absolute value. 64 bits keep the
    // products below from overflowing.
    const int64_t w = dib->biWidth, h = std::llabs(static_cast<int64_t>(dib->biHeight));
    // Size and anchor refer to the icon as displayed, while the spot is in pixels of the bitmap.
    // For a bitmap 64 wide shown at 32 with anchor 16, the spot is 64 * 16 / 32 = 32. The division
    // is in integers and drops a fraction.
    pat.Spot[0] = static_cast<double>(w * at[0] / wh[0]);
    pat.Spot[1] = static_cast<double>(h * at[1] / wh[1]);
  }
  rp.AddPntPats(&pat, 1, 1);
  m_iconCache[key] = renderKey;
  return renderKey;
}

std::unique_ptr<RenderParams> FinishRenderParams(std::unique_ptr<RenderParams> params, RenderParams* base,
                                                 KvtLayer& layer) {
  if (base) {
    // With no style made from the document, the result starts as a duplicate, so base itself is
    // not changed by the steps below.
    if (!params) params.reset(RenderParams::Dup(base));
    bool added = false;
    for (int i = 1; params && i < base->GetPntPatCount(); ++i) {
      const _PNTPAT* pat = RenderParams::FindPntPat(base, i, 0);
      if (!pat) continue;
      const _PNTPAT* have = RenderParams::FindPntPat(params.get(), pat->Range0, 1);
      // A pattern whose range starts at INT32_MIN does not count as a match for the key, so base's
      // pattern is still added. Patterns merged by an earlier call are found here, which lets
      // BuildRender call this after each element kind without doubling them.
      if (!have || have->Range0 == INT32_MIN) {
        params->AddPntPats(pat, 1, 0);
        added = true;
      }
    }
    // The patterns are added one by one and the index is rebuilt once at the end, and only if
    // something changed.
    if (added) params->RebuildPntPatIndex();
  }
  if (!params) return nullptr;
  const std::u16string title = layer.GetTitle();
  params->SetTitle(title);
  for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) layer.SetRenderName(kind, title);
  return params;
}

// Points, arcs and polygons are handled in turn, all adding to the one set in m_render.
// FinishRenderParams takes that set and hands it back after each kind, so later keys continue from
// the entries already there. A kind gets its "@Render" field even when it has no style properties.
std::unique_ptr<RenderParams> GeoJsonReader::BuildRender(KvtLayer* layer, RenderParams* base) {
  m_render.reset();
  if (!layer) return nullptr;
  KvtLayer& L = *layer;
  if (L.AnyPoint()) {
    KvtDb& t = *L.GetDb(KIND_PNT);
    const int render = AddRenderField(t, true);
    if (render >= 0 && t.FindField(u"_markerType") >= 0) {
      for (int i = 1; i <= t.GetRecordCount(); ++i) {
        const std::u16string type = FieldText(t, u"_markerType", i, 4095);
        if (HxEqualsNoCase(type, u"Icon") || HxEqualsNoCase(type, u"DivIcon")) {
          t.SetInt(render, i,
                   MakeIconPattern(FieldText(t, u"_iconUrl", i, 4095), FieldText(t, u"_iconSize", i, 4095),
                                   FieldText(t, u"_iconAnchor", i, 4095)));
        } else if (HxEqualsNoCase(type, u"CircleMarker") && t.FindField(u"_radius") >= 0) {
          // A circle marker has no icon of its own: it takes the default symbol, with its radius
          // as the size text and a fixed anchor. Each different radius therefore makes its own
          // cache entry.
          t.SetInt(render, i, MakeIconPattern(DefaultIconUrl(), FieldText(t, u"_radius", i, 4095), u"10,10"));
        }
      }
    }
    m_render = FinishRenderParams(std::move(m_render), base, L);
    const int html = t.FindField(u"_html");
    if (html >= 0) {
      KvtDbField* f = t.GetField(html);
      f->Html = 1;
      f->DispKeyF = 1;
      f->DispKeyB = 1;
    }
    if (LayerDisp* disp = L.GetLayerDisp(KIND_PNT, 1)) disp->LDShape[0] = 0;
  }
  if (L.AnyArc()) {
    KvtDb& t = *L.GetDb(KIND_ARC);
    const int render = AddRenderField(t, false);
    if (render >= 0 && t.FindField(u"_color") >= 0)
      for (int j = 1; j <= t.GetRecordCount(); ++j)
        if (L.IsLive(KIND_ARC, j, 0)) t.SetInt(render, j, LinePenOf(*this, t, j));
    m_render = FinishRenderParams(std::move(m_render), base, L);
  }
  // m_render is a member, so it has to be moved explicitly; the reader is left without a set and
  // the caller owns the result.
  if (!L.AnyPolygon()) return std::move(m_render);
  KvtDb& pt = *L.GetDb(KIND_POL);
  const int render = AddRenderField(pt, false);
  if (render >= 0 && pt.FindField(u"_fillColor") >= 0)
    for (int k = 1; k <= pt.GetRecordCount(); ++k)
      pt.SetInt(render, k, MakeFillBrush(FieldText(pt, u"_fillColor", k, 255), FieldText(pt, u"_fillOpacity", k, 255)));
  m_render = FinishRenderParams(std::move(m_render), base, L);
  // Polygon outlines are drawn by the arcs, so the line style found in the polygon table becomes a
  // pen key in the arc table.
  if (pt.FindField(u"_color") >= 0) {
    KvtDb& at = *L.GetDb(KIND_ARC);
    // The arc step above may already have added the field; looking it up first avoids a second
    // "@Render" in the same table.
    int arcRender = at.FindField(u"@Render");
    if (arcRender < 0) arcRender = AddRenderField(at, false);
    for (int l = 1; arcRender >= 0 && l <= L.GetTableCount(KIND_POL); ++l) {
      if (!L.IsLive(KIND_POL, l, 0)) continue;
      const int key = LinePenOf(*this, pt, l);
      const _POL* p = L.GetPol(l, 1);
      // The entries can be negative, and the absolute value gives the arc's record number. An arc
      // shared by two polygons ends with the pen of the later one, and a key set in the arc step
      // is overwritten.
      for (int i = 0; i < p->nPBA; ++i) at.SetInt(arcRender, std::abs(p->PBA[i]), key);
    }
  }
  return FinishRenderParams(std::move(m_render), base, L);
}

// ---- writing styles back --------------------------------------------------------------

namespace {

std::u16string ColorText(uint32_t c) {
  char buf[16];
  // A colour with a non-zero high byte is written with eight digits, that byte first. Otherwise
  // the bytes are turned back into red, green, blue order: 0x0080FF gives "#ff8000".
  if (c & 0xFF000000u)
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", (c >> 24) & 0xFF, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  else
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return HxU16FromUtf8(buf);
}

// Alpha 0 is written as full opacity, 1; any other value as its share of 255, so 51 gives 0.2.
std::u16string OpacityText(uint8_t alpha) { return HxFormatNumber(alpha == 0 ? 1.0 : alpha / 255.0, 10); }

int Pixels(double mm) { return static_cast<int>(std::lround(mm * 96 / 25.4)); }

}  // namespace

void SetStyleProperty(KvtDb& table, int row, int& field, const char16_t* name, const std::u16string& text,
                      bool onlyIfEmpty) {
  // The caller keeps one index per name and table, starting at -1, so the name is searched once
  // and not for every record. An index must not be carried over to another table.
  if (field < 0) {
    field = table.FindField(name);
    if (field < 0) {
      // On failure the index stays negative: the text is dropped and the next call tries again.
      if (!table.AddFieldNamed(kFtString, name, 0, 1)) return;
      field = table.GetFieldCount() - 1;
      // A field just added holds no text yet, so the test for an existing one is skipped.
      onlyIfEmpty = false;
    }
  }
  if (onlyIfEmpty && !table.GetTextString(field, row).empty()) return;
  table.SetText(field, row, text.c_str());
}

int WriteLeafletStyle(KvtLayer& layer, RenderParams* params) {
  int count = 0;
  // Picks the render set for a kind and fills its key fields: f[0] holds the pen, brush or pattern
  // key, f[1] a width and f[2] a colour of the record's own, negative where there is none. Without
  // a set or a main key the whole kind is skipped.
  const auto setup = [&](int kind, RenderParams*& rp, int fields[4]) {
    rp = params ? params : layer.GetRenderParams(kind);
    return rp && layer.GetRenderKeyFields(kind, fields) && fields[0] >= 0;
  };
  RenderParams* rp = nullptr;
  int f[4];
  if (layer.AnyArc() && setup(KIND_ARC, rp, f)) {
    KvtDb& t = *layer.GetDb(KIND_ARC);
    int color = -1, opacity = -1, weight = -1, stroke = -1, dash = -1, cap = -1, join = -1;
    for (int i = 1; i <= layer.GetTableCount(KIND_ARC); ++i) {
      if (!layer.IsLive(KIND_ARC, i, 0)) continue;
      const _ARCPEN* pen = RenderParams::FindArcPen(rp, t.GetInt(f[0], i), 1);
      // An arc whose key finds no pen is neither written nor counted.
      if (!pen) continue;
      ++count;
      // A colour field in the record takes precedence over the pen's colour, as the width field
      // does below.
      SetStyleProperty(t, i, color, u"_color", ColorText(f[2] >= 0 ? t.GetInt(f[2], i) : pen->Color), false);
      SetStyleProperty(t, i, opacity, u"_opacity", OpacityText(pen->Alpha), false);
      const double width = f[1] >= 0 ? t.GetDouble(f[1], i) : pen->Width;
      SetStyleProperty(t, i, weight, u"_weight", HxU16FromUtf8(std::to_string(Pixels(width))), false);
      // The low four bits equal 7 for the dashed style that MakeLinePen sets. Lengths go back to
      // whole pixels joined by commas: 1.32 mm and 0.53 mm give "5,2".
      if ((pen->Style & 0xF) == 7 && pen->DashCount > 1) {
        SetStyleProperty(t, i, stroke, u"_stroke", u"1", false);
        std::string d;
        for (int k = 0; k < pen->DashCount && k < kMaxDashCount; ++k)
          d += (k ? "," : "") + std::to_string(Pixels(pen->DashStyle[k]));
        SetStyleProperty(t, i, dash, u"_dashArray", HxU16FromUtf8(d), false);
      }
      const uint32_t capBits = pen->Style & 0xF00, joinBits = pen->Style & 0xF000;
      // With neither cap bit, or with both, nothing is written and a text already in the record
      // stays.
      if (capBits == 0x100 || capBits == 0x200)
        SetStyleProperty(t, i, cap, u"_lineCap", capBits == 0x100 ? u"square" : u"butt", false);
      if (joinBits == 0x1000 || joinBits == 0x2000)
        SetStyleProperty(t, i, join, u"_lineJoin", joinBits == 0x1000 ? u"bevel" : u"miter", false);
    }
  }
  if (layer.AnyPolygon() && setup(KIND_POL, rp, f)) {
    KvtDb& t = *layer.GetDb(KIND_POL);
    int color = -1, opacity = -1, lineOpacity = -1;
    for (int i = 1; i <= layer.GetTableCount(KIND_POL); ++i) {
      if (!layer.IsLive(KIND_POL, i, 0)) continue;
      const _POLBRUSH* brush = RenderParams::FindPolBrush(rp, t.GetInt(f[0], i), 1);
      if (!brush) continue;
      ++count;
      SetStyleProperty(t, i, color, u"_fillColor", ColorText(f[2] >= 0 ? t.GetInt(f[2], i) : brush->Color), false);
      SetStyleProperty(t, i, opacity, u"_fillOpacity", OpacityText(brush->Alpha), false);
      // The polygon's own outline is written as fully transparent; visible line styles are written
      // to the arc records above.
      SetStyleProperty(t, i, lineOpacity, u"_opacity", u"0", false);
    }
  }
  if (layer.AnyPoint() && setup(KIND_PNT, rp, f)) {
    KvtDb& t = *layer.GetDb(KIND_PNT);
    int type = -1, url = -1, size = -1, anchor = -1;
    for (int i = 1; i <= layer.GetTableCount(KIND_PNT); ++i) {
      if (!layer.IsLive(KIND_PNT, i, 0)) continue;
      // Points are counted before the pattern lookup, so unlike arcs and polygons those without a
      // pattern are included in the result.
      ++count;
      const _PNTPAT* pat = RenderParams::FindPntPat(rp, t.GetInt(f[0], i), 1);
      if (!pat) {
        SetStyleProperty(t, i, type, u"_markerType", u"DivIcon", true);
        continue;
      }
      const std::u16string caption(StyleCaptionText(pat->Caption));
      if (!caption.empty()) {
        SetStyleProperty(t, i, type, u"_markerType", u"Icon", true);
        // The caption is where MakeIconPattern put the URL, cut to 127 units. A record that
        // already has a URL keeps it, so a longer address is not replaced by its cut form.
        SetStyleProperty(t, i, url, u"_iconUrl", caption, true);
        if (pat->Image.IsDib() && pat->Image.Size() >= sizeof(BITMAPINFOHEADER)) {
          const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(pat->Image.Data());
          char buf[64];
          std::snprintf(buf, sizeof buf, "[%d,%d]", static_cast<int>(dib->biWidth),
                        static_cast<int>(std::abs(static_cast<int64_t>(dib->biHeight))));
          // The size always becomes that of the bitmap, because the anchor written below is in
          // bitmap pixels and the two have to use the same scale.
          SetStyleProperty(t, i, size, u"_iconSize", HxU16FromUtf8(buf), false);
        }
      }
      char buf[64];
      std::snprintf(buf, sizeof buf, "[%ld,%ld]", std::lround(pat->Spot[0]), std::lround(pat->Spot[1]));
      SetStyleProperty(t, i, anchor, u"_iconAnchor", HxU16FromUtf8(buf), false);
    }
  }
  return count;
}
