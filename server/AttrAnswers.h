// The attribute answers that map pages ask for at a position or by table:
// attribute tips, inquiry texts and HTML tables, templates filled with an
// element's values and pictures, the files that field values name, the
// temporary files and page links that serve pictures, and table data read
// and written by field names. Each answer is a function of what the
// automation object holds (its project, view and display mode), handed in
// as an AttrQuery; the object's members call them one to one.
//
// Values that come from project data are escaped for HTML where they land
// in HTML text and inside link addresses; a value without the characters
// < > & ' " comes out byte for byte as it is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layer/LayerRecords.h"
#include "layer/search/HitList.h"

class HxRoadFile;
class KvtDb;
class KvtLayer;
class KvtMgr;
struct _DISPMODE;

struct AttrQuery {
  KvtMgr* project = nullptr;             // the held project, in use by the caller
  const _DISPMODE* mode = nullptr;       // the object's display mode (switches read)
  double scaleDenomi = 0.0;              // the current scale denominator
  const std::map<int, int>* layerShow = nullptr;  // show switches by layer ID
  double mapPerPixelX = 1.0;             // map distance of one picture pixel
  double mapPerPixelY = 1.0;
  std::u16string tempFolder;             // where pictures of templates go
  std::vector<std::u16string>* tempFiles = nullptr;  // pictures written, appended
};

// The HTML table header of the inquiry answers (written as it stands).
extern const char16_t kAttrTableHeader[];

// ---- templates, related files and temporary files -----------------------------------------
enum : int {
  kTemplateEscape = 1,      // values of @{ } and @[ ] escaped
  kTemplateKeepFiles = 2,   // file references of @( ) left as paths
  kTemplateBmp = 4,         // pictures converted to .bmp files
};

// Fills the template for the items (the first is current at the start).
// Pictures written go to `pictures`; `folder` may be empty.
std::u16string ExpandAttrTemplate(const std::u16string& text, const std::vector<_ITEMID>& items,
                                  const std::u16string& folder, std::vector<std::u16string>* pictures, int options);
// The field name of a reference at text[at] ("@{" name "}"), with its value
// number after a "$"; `at` moves past the closing character.
std::u16string ParseTemplateField(const std::u16string& text, size_t& at, char16_t closing, int& valueNumber);
// The value text of a field for a record (value number n > 0: that value of
// the field's linked values); 0 and an empty text when there is none.
int GetTemplateValue(KvtDb& table, int field, int record, int n, std::u16string& out, bool display);
// The layer and table an item names; false when there is no table.
bool ResolveItemTable(const _ITEMID& item, KvtLayer*& layer, KvtDb*& table);
std::u16string ResolveTemplatePath(KvtDb* table, const std::u16string& name);
// Reads a template file found beside the layer, the project or the module;
// false (text unchanged) when none can be read.
bool LoadTemplateFile(const std::u16string& name, KvtLayer* layer, KvtMgr* project, std::u16string& text);
// The related-file search, one level each: the full path of the existing
// file and true, else the expanded name and false.
bool ResolveRelFileByDb(const std::u16string& name, KvtDb* table, std::u16string& path);
bool ResolveRelFileByLayer(const std::u16string& name, KvtLayer* layer, std::u16string& path);
bool ResolveRelFileByMgr(const std::u16string& name, KvtMgr* project, std::u16string& path);
bool ResolveRelFileByModule(const std::u16string& name, std::u16string& path);
// Whether a file may be served: inside the project's folder tree or a folder
// of the settings' "SvApp" "DataFolders" (separated by ";").
bool IsRelatedFileAllowed(const std::u16string& path, KvtMgr* project);
// Such a file opened by the road for reading, beneath the allowed folder (a
// file of more than one hard link in the project's folder refused); not open
// when refused.
HxRoadFile OpenRelatedFile(const std::u16string& path, KvtMgr* project);
// The file that field `field` of element `record` names (empty on failure).
std::u16string GetRelFilePath(const AttrQuery& q, int record, int layerId, int kind, int slot, int field);
// A new temporary file in the folder, reserved by creating it empty; the
// system's temporary folder when `folder` is empty.
std::u16string MakeTempFileName(const std::u16string& folder, const std::u16string& extension);
std::u16string MakeGetFileLink(const std::u16string& path);
// Shrinks every picture beyond `limit` pixels wide or high to fit, in place.
void FitAttrPictures(const std::vector<std::u16string>& pictures, int limit);

// ---- attribute tips ----------------------------------------------------------------------------
// The layer passes of a tip at a map point with a tolerance in millimetres:
// the answer's position and tip text; false when nothing was found.
bool FindAttrTip(const AttrQuery& q, const _FPOINT& p, double toleranceMm, _FPOINT& pos, std::u16string& text);
// The tip text of one element or of several (empty: no tip).
std::u16string MakeAttrTip(const AttrQuery& q, const std::u16string& elementText, const _ITEMID& item);
std::u16string MakeAttrTipMulti(const AttrQuery& q, const std::vector<std::u16string>& texts,
                                const std::vector<_ITEMID>& items);
// One quick-shape pass of a tip, given by the caller: `set` 4 the object's
// set, 2 the project's own; -1 when that set is missing, 0 no hit, 1 a hit
// with its position and memo text.
using AttrShapeTip = std::function<int(int set, const _FPOINT& p, double tolerancePixels, _FPOINT& pos,
                                       std::u16string& text)>;
// The whole tip answer at a map point: flags 4 the object's quick shapes,
// 2 the project's, 1 the layers, tried in that order; empty when nothing.
std::u16string GetAttrTipAnswer(const AttrQuery& q, double x, double y, double tolerance, int flags,
                                const AttrShapeTip& shapes);
// "x\ty\ttext", the coordinates with at most 7 decimals.
std::u16string FormatAttrTipAnswer(const _FPOINT& pos, const std::u16string& text);

// ---- the layer switches of a search ---------------------------------------------------------
// The option values of the inquiry searches that widen them.
constexpr int kAttrOptionAll = 0x1000000;      // switched-off layers and slots too
constexpr int kAttrOptionNoScale = 0x2000000;  // scale ranges ignored
// The `ScaleCtrl` switch of the display mode's `Background` entry.
bool AttrBackgroundScaleCtrl(const AttrQuery& q);
// The object's switch for the layer, else the layer's own visibility.
bool AttrLayerShown(const AttrQuery& q, const KvtLayer& layer);

// ---- the wide-area vector slots ----------------------------------------------------------------
// The layer of a hit or item: with a slot field s > 0 the layer that slot
// s - 1 of the project's set loads for the entry index in the layer field
// (null when the slot is missing, empty or has no such entry), else the
// layer registered under the layer field. The pointer holds a slot layer
// while the caller uses it.
std::shared_ptr<KvtLayer> ResolveItemLayer(KvtMgr* project, int layerField, int slotField);
// How the slots are searched: for tips or for inquiries, and the option
// value handed to the layer searches (tips: 18, the element filter).
struct AttrSlotSearch {
  bool tip = false;
  int options = 0;
};
// Searches the slot layers, slots and their entries from the last, into
// `hits`; the hits, sorted, named by entry index (LayerID) and slot index
// plus 1 (Source), are appended to `out`. 1 with hits, 0 without, -1 when a
// hit's slot or layer cannot be found again.
int SearchAttrSlots(const AttrQuery& q, int kind, const _FPOINT& p, HitList& hits, const AttrSlotSearch& how,
                    std::vector<_HITITEM>& out);

// ---- inquiries ---------------------------------------------------------------------------------
bool SearchInqHits(const AttrQuery& q, int kind, const _FPOINT& p, int layer, std::vector<_HITITEM>& hits,
                   int searchBits);
int MakeInqHtml(const AttrQuery& q, const std::vector<_HITITEM>& hits, std::u16string& html, std::u16string& title);
int MakeInqTemplateHtml(const AttrQuery& q, const std::vector<_HITITEM>& hits, std::u16string& html,
                        std::u16string& title);
int MakeInqText(const AttrQuery& q, const std::vector<_HITITEM>& hits, std::u16string& text);
int MakeLinkedRecordHtml(KvtDb* table, int record, std::u16string& html);
// The tree index of the layer found by path or title; -1 when none.
int InqLayerIndex(KvtMgr* project, const std::u16string& name);
// The project's title for (0, 0); empty otherwise.
std::u16string InqInfo(KvtMgr* project, int what, int sub);
// The whole answer of an inquiry at a map point.
std::u16string AttrInqStrEx(const AttrQuery& q, int kind, double x, double y, int layer, int output, int search);

// ---- table data by names (the held project's tables, found by path or title) -------------------
// The field of the text from the position up to the next separator, the
// position moved past that separator; nothing when the rest is empty. Two
// separators side by side hold an empty field; a separator at the end adds
// no empty last field. The caller keeps the position, so calls on several
// threads never meet.
std::optional<std::u16string_view> NextField(std::u16string_view text, char16_t separator, size_t& position);
// Refreshes a table linked to an outside database; 1 when that worked. When
// it did not, `reason` (when given) has what the driver said (its ODBC
// diagnostics on one line; never the connection string).
int DbLinkRefresh(KvtMgr* project, const std::u16string& table, std::u16string* reason = nullptr);
// Writes the tab-separated values into the fields of every record whose key
// field equals the key value; the number of those records.
int DbLinkRefreshEx(KvtMgr* project, const std::u16string& table, const std::u16string& keyField,
                    const std::u16string& keyValue, const std::u16string& fields, const std::u16string& values);
// The values of the fields of all records, or of the records whose key
// fields hold the key values (flags 1: containment; 0x10: links not
// followed), each followed by a tab, the last tab dropped.
std::u16string GetDbData(KvtMgr* project, const std::u16string& table, const std::u16string& fields,
                         const std::u16string& keyFields, const std::u16string& keyValues, int flags);
// Writes the values into the fields of one record; 1 when the table exists.
int SetDbData(KvtMgr* project, const std::u16string& table, const std::u16string& fields,
              const std::u16string& values, int record);
// The tokenizer's items of a tab-separated list, and as field indexes (-1
// for a name the table lacks).
int SplitTabList(const std::u16string& text, std::vector<std::u16string>& out);
int GetFieldIndexList(KvtDb& table, const std::u16string& text, std::vector<int>& out);
