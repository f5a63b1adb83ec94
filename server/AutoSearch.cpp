// CKvtSvAuto searching a layer table for records whose field matches a text,
// and reading the results back one by one.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerProjects.h"

namespace {

constexpr int kRecordTextSize = 10000;
constexpr int kBaseTypeInteger = 1;

// The record's canonical text, links followed, cut to 10,000 units.
std::u16string RecordText(KvtDb& table, int field, int record) {
  std::vector<char16_t> buffer(kRecordTextSize, u'\0');
  if (!table.GetText(field, record, buffer.data(), kRecordTextSize, 1)) return {};
  buffer.back() = u'\0';
  return std::u16string(buffer.data());
}

// A decimal integer at the start of the text (leading blanks and a sign
// allowed), as the C library reads it; 0 for a text without digits.
int32_t LeadingInteger(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > INT64_C(0xFFFFFFFF)) value = INT64_C(0xFFFFFFFF);  // bounded; wraps as the stored int would
  }
  return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
}

// Whether record `record`'s stored value equals the key, read straight from
// the field's value column.
bool StoredValueEquals(const KvtDbField& field, int record, int size, const std::u16string& key, int32_t keyInt) {
  int length = 0;
  const void* value = field.GetValuePtr(record, &length);
  if (!value) return false;
  if (field.GetBaseType() == kBaseTypeInteger) {
    int32_t stored = 0;
    std::memcpy(&stored, value, sizeof stored);
    return stored == keyInt;
  }
  // A pooled text is the whole text; a fixed value is read as wide text of
  // at most half its size, ending at a zero unit.
  std::u16string text;
  if (field.Strings) {
    const auto* units = static_cast<const char16_t*>(value);
    while (text.size() < static_cast<size_t>(kRecordTextSize) && units[text.size()]) text += units[text.size()];
  } else {
    const auto* bytes = static_cast<const uint8_t*>(value);
    const int available = field.Blobs ? std::min(size, length) : size;
    for (int n = 0; n < available / 2; ++n) {
      char16_t unit = 0;
      std::memcpy(&unit, bytes + n * 2, 2);
      if (!unit) break;
      text += unit;
    }
  }
  return text == key;
}

// The table of the kind of the layer at the tree index (a negative index: the
// base layer), with the layer; null when the layer, table or field is missing.
KvtDb* SearchedTable(KvtMgr& project, int index, int kind, int field, KvtLayer*& layer) {
  layer = project.GetLayerAt(index);
  KvtDb* table = layer ? layer->GetDb(kind) : nullptr;
  return table && table->GetField(field) ? table : nullptr;
}

}  // namespace

bool CKvtSvAuto::AddSearchResult(const KvtLayer& layer, int kind, int record, int field) {
  if (!layer.IsLive(kind, record, 0)) return false;
  _ITEMID item;
  item.Type = static_cast<uint8_t>(kind);
  item.LayerID = layer.GetId();
  item.ID = record;
  item.Index = field;
  m_searchResults.push_back(item);
  return true;
}

int CKvtSvAuto::SearchItem(int iLayer, int kind, int fieldIndex, BOOL bDic, const std::u16string& name, BOOL bMulti) {
  m_searchResults.clear();
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  ServerProjectUse use(project);
  KvtLayer* layer = nullptr;
  KvtDb* table = SearchedTable(*project, iLayer, kind, fieldIndex, layer);
  if (!table) return 0;
  const KvtDbField* field = table->GetField(fieldIndex);
  const int count = table->GetInfo(0);
  auto take = [&](int record) { return AddSearchResult(*layer, kind, record, fieldIndex) && !bMulti; };
  if (bDic) {
    for (int k = 1; k <= count; ++k)
      if (RecordText(*table, fieldIndex, k) == name && take(k)) break;
  } else {
    const int size = field->GetValueSize();
    if (size <= 0) return 0;
    const int32_t keyInt = LeadingInteger(name);
    for (int k = 1; k <= count; ++k)
      if (StoredValueEquals(*field, k, size, name, keyInt) && take(k)) break;
  }
  return static_cast<int>(m_searchResults.size());
}

int CKvtSvAuto::SearchItemEx(int iLayer, int kind, int fieldIndex, BOOL bDic, const std::u16string& text, int mode) {
  m_searchResults.clear();
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  ServerProjectUse use(project);
  KvtLayer* layer = nullptr;
  KvtDb* table = SearchedTable(*project, iLayer, kind, fieldIndex, layer);
  if (!table) return 0;
  std::vector<int> records;
  records.reserve(1024);
  // A pattern that runs past the search's time limit ends the search as one
  // that cannot run: no results.
  const int found = table->SearchRecords(fieldIndex, mode, text.c_str(), -1, nullptr, records, bDic ? 1 : 0);
  if (found < 0) SysPrint(u"SearchItemEx: the search could not run or was stopped");
  if (found <= 0) return 0;
  for (int record : records) AddSearchResult(*layer, kind, record, fieldIndex);
  return static_cast<int>(m_searchResults.size());
}

std::u16string CKvtSvAuto::SearchResultName(int index) {
  if (index < 0 || index >= static_cast<int>(m_searchResults.size())) return {};
  KvtMgr* project = GetCurrentMgr();
  if (!project) return {};
  ServerProjectUse use(project);
  const _ITEMID& item = m_searchResults[static_cast<size_t>(index)];
  KvtLayer* layer = project->GetLayerById(item.LayerID);
  KvtDb* table = layer ? layer->GetDb(item.Type) : nullptr;
  return table ? RecordText(*table, item.Index, item.ID) : std::u16string();
}

double CKvtSvAuto::SearchResultPos(int index, int pos) {
  if (index < 0 || index >= static_cast<int>(m_searchResults.size())) return 0.0;
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0.0;
  ServerProjectUse use(project);
  const _ITEMID& item = m_searchResults[static_cast<size_t>(index)];
  const KvtLayer* layer = project->GetLayerById(item.LayerID);
  if (!layer || !layer->GetDb(item.Type) || !layer->IsLive(item.Type, item.ID, 0)) return 0.0;
  if (pos < 0 || pos > 3) return 0.0;
  _FRECT box;
  switch (item.Type) {
    case KIND_ARC: {
      const _ARC* arc = layer->GetArc(item.ID);
      if (!arc) return 0.0;
      box = arc->Box;
      break;
    }
    case KIND_POL: {
      const _POL* pol = layer->GetPol(item.ID);
      if (!pol) return 0.0;
      box = pol->Box;
      break;
    }
    case KIND_NODE: {
      const _NODE* node = layer->GetNode(item.ID);
      if (!node) return 0.0;
      box = _FRECT(node->P.x, node->P.y, node->P.x, node->P.y);
      break;
    }
    case KIND_PNT: {
      const _PNT* point = layer->GetPnt(item.ID);
      if (!point) return 0.0;
      const _FPOINT p = point->GetP();
      box = _FRECT(p.x, p.y, p.x, p.y);
      break;
    }
    default: return 0.0;
  }
  const double values[4] = {box.x1, box.y1, box.x2, box.y2};
  return values[pos];
}

int CKvtSvAuto::SearchResultType(int index) const {
  if (index < 0 || index >= static_cast<int>(m_searchResults.size())) return 0;
  return m_searchResults[static_cast<size_t>(index)].Type;
}

int CKvtSvAuto::SearchResultID(int index) const {
  if (index < 0 || index >= static_cast<int>(m_searchResults.size())) return 0;
  return m_searchResults[static_cast<size_t>(index)].ID;
}
