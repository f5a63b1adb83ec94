// The steps that the two forms of the KML import share (per container in
// KmlImport.cpp, per style in KmlImportByStyle.cpp): project preparation,
// styles into render parameters, tables and values, layer extents, overlays
// and links. For the import's own files only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "style/ScaleDispControl.h"

struct BITMAPINFOHEADER;
class HxProgress;
class KmlReader;
class KvtDb;
class KvtLayer;
class KvtMgr;
class RenderParams;
struct KmlContainer;
struct KmlPlacemark;
struct KmlStyle;
struct ScaleDispControl;

namespace kml_import {

constexpr const char16_t* kName = u"名前";
constexpr const char16_t* kDesc = u"説明";

// One group's two layers and what the import learnt while filling them.
// `single`: one layer per style (no label layer: label points go into the
// plain layer's point table; no "@MultiGeometry" groups).
struct LayerPair {
  std::unique_ptr<KvtLayer> plain, label;
  ScaleDispControl control{};
  bool single = false;
  // "@MultiGeometry" value -> members, per layer and kind index 0..3.
  std::map<int, std::vector<int>> groups[2][4];
};

// A field from a template: the type, the display switches, size 64.
void AddTemplateField(KvtDb& table, const char16_t* name, int type, int dispKey, int renderKey);
void SetTextField(KvtDb& table, int row, const char16_t* name, const std::u16string& text);
void SetIntField(KvtDb& table, int row, const char16_t* name, int value);
// A String field of the name appended when the table has none.
void KmlSetTextByName(KvtDb& table, int row, const std::u16string& name, const std::u16string& text);
// The field of the name (appended with `type` when the table has none)
// gets the text as that field's type holds it: an empty text is no value
// in a field that is not String, a text the type cannot hold goes in as text.
void KmlSetTypedByName(KvtDb& table, int row, const std::u16string& name, const std::u16string& text, int type);
// Gives each attribute name of a schema the table type that holds every
// value read for it (the reader's m_attrTypes): the schema's type, widened
// to 64-bit integers, reals or text as the values need.
void TypeAttributes(KmlReader& r);
// The first four fields, the label fields ("@Color", "@Size") and
// "@Folder" when asked, and the table's "FieldDesc" key.
void PrepareTable(KvtDb* table, bool label, bool flat);
// The placemark's element(s) in the pair's layers, with their values.
void ImportPlacemark(KmlReader& r, LayerPair& pair, const KmlContainer& c, const KmlPlacemark& pm);
// The style a reference names, through the style maps; null when none.
const KmlStyle* ResolveStyle(const KmlReader& r, const std::u16string& ref);
// The new project with its title and description (the last top-level
// container with a name, else `title`); `renderTitle` gets the title, with
// "_<index>" when the index is above 0. Null when no project can be made.
std::unique_ptr<KvtMgr> NewKmlProject(KmlReader& r, const char16_t* title, int index, std::u16string& renderTitle);
// Pens, brushes and point patterns of the styles, numbered in id order.
std::unique_ptr<RenderParams> StylesToRender(KmlReader& r, const std::u16string& title);
// Adds the layer when it has an extent (a label layer also needs a point);
// otherwise it goes.
void AddIfNotEmpty(KvtMgr& project, std::unique_ptr<KvtLayer>& layer, const std::u16string& renderTitle, bool label);
// Ground overlays become pictures: the loop reports to a child of
// `progress` and ends when it asks to stop.
void GroundOverlaysToPictures(KmlReader& r, KvtMgr& project, const ScaleDispControl& lastRegion,
                              HxProgress* progress);
// Screen overlays, then (flag 2) folder and network links.
void AddOverlaysAndLinks(KmlReader& r, KvtMgr& project, int flags);

// The packed DIB (std::malloc'd) of image bytes tried as PNG, JPEG, BMP and
// GIF in that order, with its transparent word; null when none decodes.
BITMAPINFOHEADER* DecodeOverlayImage(const uint8_t* bytes, size_t size, uint32_t& transparent);

}  // namespace kml_import
