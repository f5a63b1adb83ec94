// CKvtSvAutoEx searches of one layer: records by attribute value into the
// search results, elements in the area or circle of the position list into
// the find results, their texts item by item, the position list and the
// numbered marks the next picture draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "coord/UtmZones.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/search/Search.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAutoEx.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

// Finds records and elements of one layer by attribute value or by position, and turns result
// lists into texts and numbered marks. SearchLayerItem fills m_SearchResults; the area and circle
// searches read m_ArrayPos, which must be set beforehand, and fill m_FindResults. The lists hold
// just layer, kind and record numbers, so the text methods and MarkItems look the layer up again
// on each call, and an entry whose layer is not found gives an empty text or no mark. Work on the
// project runs under LockMgr, with MgrUse::kChange where shared data is written.
constexpr int kItemTextUnits = 2048;

// Reads one value through a fixed buffer; the extra unit at the end is forced to zero, so the text
// always ends inside it. `canonical` picks GetText over GetDispText. A failed read gives an empty
// text, just like an empty value.
std::u16string AutoExFieldText(KvtDb& table, int field, int record, bool canonical) {
  std::vector<char16_t> buffer(kItemTextUnits + 1, u'\0');
  const int ok = canonical ? table.GetText(field, record, buffer.data(), kItemTextUnits, 1)
                           : table.GetDispText(field, record, buffer.data(), kItemTextUnits, 1);
  if (!ok) return {};
  buffer.back() = u'\0';
  return std::u16string(buffer.data());
}

// Entry `index` of a list with its layer and table; table null when any is missing.
struct AutoExEntryTable {
  const _ITEMID* item = nullptr;
  KvtLayer* layer = nullptr;
  KvtDb* table = nullptr;
};

// The item pointer points into the caller's list, so that list must not change while the result is
// in use. Callers take the project lock first and hold it as long as they use the layer and table.
AutoExEntryTable AutoExItemTable(KvtMgr* project, const std::vector<_ITEMID>& list, int index) {
  AutoExEntryTable e;
  if (!project || index < 0 || index >= static_cast<int>(list.size())) return e;
  e.item = &list[static_cast<size_t>(index)];
  e.layer = project->GetLayerById(e.item->LayerID);
  e.table = e.layer ? e.layer->GetDb(e.item->Type) : nullptr;
  return e;
}

// A field that does not exist counts as hidden; either hide flag alone is enough to leave a field
// out.
bool AutoExFieldShown(const KvtDb& table, int field) {
  const KvtDbField* f = table.GetField(field);
  return f && !f->Hide[kAutoExHideWin] && !f->Hide[kAutoExHideInq];
}

}  // namespace

// Bit 1 of flags (value 2) searches within the current results, bit 2 (value 4) adds to them, and
// with neither the results are replaced. Returns -1 with the results unchanged when the title,
// value, table or field is missing, and 0 when nothing matches.
int CKvtSvAutoEx::SearchLayerItem(const std::u16string* title, int kind, const std::u16string& fieldName, int flags,
                                  int mode, const std::u16string* value) {
  AutoExLock lock = LockMgr();
  if (!value || !title) return -1;
  KvtLayer* layer = FindLayer(*title);
  KvtDb* table = layer ? layer->GetDb(kind) : nullptr;
  const int field = table ? table->FindField(fieldName.c_str()) : -1;
  if (!table || field < 0) return -1;
  std::vector<uint8_t> mask;
  const int count = table->GetRecordCount();
  if (flags & 2) {
    // One byte per record, indexed by the record number itself, which starts at 1: results 3 and 7
    // set mask[3] and mask[7]. Numbers beyond the table are skipped so that they cannot write
    // outside the mask.
    mask.assign(static_cast<size_t>(count) + 256, 0);
    for (const _ITEMID& item : m_SearchResults)
      if (item.ID >= 1 && item.ID <= count) mask[static_cast<size_t>(item.ID)] = 1;
  }
  std::vector<int> records;
  const int found = table->SearchRecords(field, mode + 100, value->c_str(), -1, mask.empty() ? nullptr : mask.data(),
                                         records, flags & 1);
  // Clearing comes at different points: narrowing without a hit returns 0 and keeps the earlier
  // results, while a fresh search empties them even when nothing is found.
  if (flags & 2) {
    if (found <= 0 || records.empty()) return 0;
    m_SearchResults.clear();
  } else {
    if (!(flags & 4)) m_SearchResults.clear();
    if (found <= 0 || records.empty()) return 0;
  }
  std::sort(records.begin(), records.end());
  for (int record : records) {
    // Records that are not live are dropped here, so the count can be lower than what
    // SearchRecords found.
    if (!layer->IsLive(kind, record, 0)) continue;
    _ITEMID item(layer->GetId(), kind, record);
    item.Index = field;
    m_SearchResults.push_back(item);
  }
  // The set removes duplicates and sorts: earlier records 5 and 9 with new hits 2 and 5 become 2,
  // 5, 9.
  if (flags & 4) {
    std::set<int> ids;
    for (const _ITEMID& item : m_SearchResults) ids.insert(item.ID);
    m_SearchResults.clear();
    for (int id : ids) {
      _ITEMID item(layer->GetId(), kind, id);
      item.Index = field;
      m_SearchResults.push_back(item);
    }
  }
  return static_cast<int>(m_SearchResults.size());
}

// item.Index is the field the entry carries, set by SearchLayerItem to the field searched. It has
// to exist in every mode, even those that do not print its value, or the text is empty. An unknown
// mode also gives an empty text.
std::u16string CKvtSvAutoEx::FormatItemText(const std::vector<_ITEMID>& list, int index, int mode) {
  AutoExLock lock = LockMgr();
  const AutoExEntryTable e = AutoExItemTable(m_pMgr, list, index);
  if (!e.table) return {};
  const _ITEMID& item = *e.item;
  KvtLayer* layer = e.layer;
  KvtDb* table = e.table;
  if (!table->GetField(item.Index)) return {};
  switch (mode) {
    case 0: return AutoExFieldText(*table, item.Index, item.ID, true);
    case 1: return AutoExFieldText(*table, item.Index, item.ID, false);
    case 10: return layer->GetTitle();
    case 11: return HxFormat(u"%d", static_cast<int>(item.Type));
    case 12: return HxFormat(u"%d", item.ID);
    case 13: return HxFormat(u"%d", table->GetFieldCount());
    // The box as x1, y1, x2, y2. Points and nodes have no extent, so both corners are the same:
    // (3, 4) gives the box 3, 4, 3, 4.
    case 21: {
      _FRECT box;
      if (item.Type == KIND_PNT || item.Type == KIND_NODE) {
        _FPOINT p;
        if (item.Type == KIND_PNT) {
          const _PNT* pnt = layer->GetPnt(item.ID);
          if (!pnt) return {};
          p = pnt->GetP();
        } else {
          const _NODE* node = layer->GetNode(item.ID);
          if (!node) return {};
          p = node->P;
        }
        box = _FRECT(p.x, p.y, p.x, p.y);
      } else if (item.Type == KIND_ARC) {
        const _ARC* arc = layer->GetArc(item.ID);
        if (!arc) return {};
        box = arc->Box;
      } else if (item.Type == KIND_POL) {
        const _POL* pol = layer->GetPol(item.ID);
        if (!pol) return {};
        box = pol->Box;
      } else {
        return {};
      }
      return HxFormatNumber(box.x1, 10) + u"," + HxFormatNumber(box.y1, 10) + u"," + HxFormatNumber(box.x2, 10) +
             u"," + HxFormatNumber(box.y2, 10);
    }
    default: return {};
  }
}

// A field number of 0 or more gives that one name, hidden or not. A negative one lists the shown
// fields, each followed by a tab, the last one too.
std::u16string CKvtSvAutoEx::FormatItemFieldNames(const std::vector<_ITEMID>& list, int index, int field) {
  AutoExLock lock = LockMgr();
  const AutoExEntryTable e = AutoExItemTable(m_pMgr, list, index);
  if (!e.table) return {};
  KvtDb* table = e.table;
  auto name = [&](int i) {
    const char16_t* n = table->GetFieldName(i);
    return std::u16string(n ? n : u"");
  };
  if (field >= 0) return field < table->GetFieldCount() ? name(field) : std::u16string();
  std::u16string out;
  for (int i = 0; i < table->GetFieldCount(); ++i)
    if (AutoExFieldShown(*table, i)) out += name(i) + u"\t";
  return out;
}

std::u16string CKvtSvAutoEx::FormatItemData(const std::vector<_ITEMID>& list, int index, int field, int flags) {
  // Bit 1 clears a value of the project every session shares: alone on it.
  AutoExLock lock = LockMgr(field >= 0 && (flags & 2) ? MgrUse::kChange : MgrUse::kRead);
  const AutoExEntryTable e = AutoExItemTable(m_pMgr, list, index);
  if (!e.table) return {};
  const _ITEMID& item = *e.item;
  KvtDb* table = e.table;
  const bool canonical = flags & 1;
  if (field >= 0) {
    if (field >= table->GetFieldCount()) return {};
    if (flags & 2) {
      table->SetText(field, item.ID, u"", 1);
      return {};
    }
    return AutoExFieldText(*table, field, item.ID, canonical);
  }
  // Uses the same filter, order and closing tab as FormatItemFieldNames, so values and names line
  // up column by column; a change to one must be made in the other.
  std::u16string out;
  for (int i = 0; i < table->GetFieldCount(); ++i)
    if (AutoExFieldShown(*table, i)) out += AutoExFieldText(*table, i, item.ID, canonical) + u"\t";
  return out;
}

// Writes y before x. The last decimal digit of flags is the number of places, so 16 means 6, and a
// negative value is folded into 0 to 9: -3 becomes 7.
std::u16string CKvtSvAutoEx::ArrayPosGetStr(int flags) const {
  const int places = ((flags % 10) + 10) % 10;
  std::u16string out;
  for (const _FPOINT& p : m_ArrayPos) {
    if (!out.empty()) out += u",";
    out += HxFormatNumber(p.y, places) + u"," + HxFormatNumber(p.x, places);
  }
  return out;
}

namespace {

// Recodes the two option bits for the search functions; both together give 0x33.
int AutoExSearchFlags(int flags) {
  int options = 0;
  if (flags & 1) options |= 0x21;
  if (flags & 2) options |= 0x12;
  return options;
}

}  // namespace

// Takes the positions as one ring, so at least three are needed. The -1 returns come before the
// clearing and keep the earlier find results.
int CKvtSvAutoEx::FindLayerItemByArea(const std::u16string* title, int kind, int flags) {
  AutoExLock lock = LockMgr();
  if (m_ArrayPos.size() < 3 || !title) return -1;
  KvtLayer* layer = FindLayer(*title);
  if (!layer) return -1;
  m_FindResults.clear();
  HxArray<_FPOINT> ring;
  for (const _FPOINT& p : m_ArrayPos) ring.Add(p);
  const HxArray<int> ends;
  SearchByPolygon(*layer, ring, ends, kind, m_FindResults, AutoExSearchFlags(flags), m_fScaleDenomi);
  return static_cast<int>(m_FindResults.size());
}

int CKvtSvAutoEx::FindLayerItemByCircle(const std::u16string* title, int kind, int flags) {
  AutoExLock lock = LockMgr();
  if (m_ArrayPos.size() < 2 || !title) return -1;
  KvtLayer* layer = FindLayer(*title);
  if (!layer) return -1;
  m_FindResults.clear();
  // Copied before the list is touched: the outline below may replace m_ArrayPos, and the search
  // after it still needs both points.
  const _FPOINT centre = m_ArrayPos[0], on = m_ArrayPos[1];
  if (layer->GetType() == 2) {
    // The outline a picture draws: a true circle on the ground around the
    // centre, 360 segments clockwise, closed.
    // The UTM zone of the circle's own centre, there and back: a zone
    // further off would stretch the outline along the parallels.
    const int lon = static_cast<int>(std::floor(centre.x));
    const int zone = UtmZoneFromLon(lon);
    _FPOINT c, o, east, north;
    // If a conversion fails or the radius is 0, the position list stays as it was and the search
    // still runs.
    if (layer->DegToUtm(centre, c, lon) && layer->DegToUtm(on, o, lon)) {
      const double r = std::hypot(o.x - c.x, o.y - c.y);
      if (r > 0 && layer->UtmToDeg(_FPOINT(c.x + r, c.y), east, zone) &&
          layer->UtmToDeg(_FPOINT(c.x, c.y + r), north, zone)) {
        // The radius in degrees differs by direction, because a degree of longitude shrinks away
        // from the equator: at latitude 60, rx is about twice ry.
        const double rx = east.x - centre.x, ry = north.y - centre.y;
        m_ArrayPos.clear();
        for (int i = 0; i <= 360; ++i) {
          // The minus sign makes the outline clockwise: i = 0 is the point due east, i = 90 the
          // one due south.
          const double t = -i * std::numbers::pi / 180.0;
          m_ArrayPos.push_back(_FPOINT(centre.x + rx * std::cos(t), centre.y + ry * std::sin(t)));
        }
      }
    }
  }
  const double r = std::hypot(on.x - centre.x, on.y - centre.y);
  const _FRECT square(centre.x - r, centre.y - r, centre.x + r, centre.y + r);
  SearchByCircle(*layer, square, kind, m_FindResults, AutoExSearchFlags(flags), m_fScaleDenomi);
  return static_cast<int>(m_FindResults.size());
}

// Type 13 chooses by the number of positions: two give a circle (3), three or more an area (2).
// AutoExHighlightsOf reads the stored value.
int CKvtSvAutoEx::SetAreaScan(int type) {
  if (type == 13) type = m_ArrayPos.size() < 3 ? 3 : 2;
  m_nAreaScan = type;
  return type;
}

// A mark's number is the entry's place in the list plus 1, not a running count: if the second of
// three entries has no point, the marks are 1 and 3. Earlier marks are always dropped.
int CKvtSvAutoEx::MarkItems(const std::vector<_ITEMID>& list) {
  // Fills the label points the arcs keep: alone.
  AutoExLock lock = LockMgr(MgrUse::kChange);
  m_FlagMarks.clear();
  if (!m_pMgr) return 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const _ITEMID& item = list[i];
    KvtLayer* layer = m_pMgr->GetLayerById(item.LayerID);
    if (!layer) continue;
    _FPOINT at;
    bool found = false;
    switch (item.Type) {
      case KIND_ARC: {
        _ARC* arc = layer->GetArc(item.ID);
        if (!arc) break;
        // A positive CP.z says the label point is already known. A newly computed one is stored
        // with z = 1 so that later calls skip the work; this write is why the change lock is
        // needed.
        if (arc->CP.z > 0) {
          at = arc->CP, found = true;
        } else if (layer->GetArcLabelPoint(item.ID, &at, nullptr, nullptr, 0)) {
          arc->CP = _FPOINT(at.x, at.y, 1.0);
          found = true;
        }
        break;
      }
      case KIND_NODE:
        if (const _NODE* node = layer->GetNode(item.ID)) at = node->P, found = true;
        break;
      case KIND_POL:
        if (const _POL* pol = layer->GetPol(item.ID)) {
          // An inner point computed here is used for the mark but not stored in the polygon.
          if (pol->CP.z != 0) at = pol->CP, found = true;
          else found = layer->GetPolInnerPoint(item.ID, at, 0, 0) != 0;
        }
        break;
      case KIND_PNT:
        if (const _PNT* pnt = layer->GetPnt(item.ID)) at = pnt->GetP(), found = true;
        break;
      default: break;
    }
    if (!found) continue;
    _FLAGMARK mark;
    mark.pt = _FPOINT(at.x, at.y, 0);
    mark.number = static_cast<int>(i) + 1;
    m_FlagMarks.push_back(mark);
  }
  return static_cast<int>(m_FlagMarks.size());
}

// An id of 0 or less takes the next number by count: with two marks present it becomes 3. Numbers
// are not checked for duplicates, and MarkPos finds the first one.
int CKvtSvAutoEx::MarkAdd(int id, double x, double y) {
  _FLAGMARK mark;
  mark.pt = _FPOINT(x, y, 0);
  mark.number = id > 0 ? id : static_cast<int>(m_FlagMarks.size()) + 1;
  m_FlagMarks.push_back(mark);
  return static_cast<int>(m_FlagMarks.size());
}

// Returns the index in the mark list, not the number; on -1, x and y are left untouched.
int CKvtSvAutoEx::MarkPos(int id, double* x, double* y) const {
  for (size_t i = 0; i < m_FlagMarks.size(); ++i) {
    if (m_FlagMarks[i].number != id) continue;
    if (x) *x = m_FlagMarks[i].pt.x;
    if (y) *y = m_FlagMarks[i].pt.y;
    return static_cast<int>(i);
  }
  return -1;
}
