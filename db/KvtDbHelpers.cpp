// KvtDb: distinct values of a field, the live copy of a layer's table, key
// texts, fields shown in menus, blobs and nested tables written back into
// the cell they came from, and the search for links that point at a table.
#include <algorithm>
#include <cstring>
#include <set>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "db/KvtMemo.h"
#include "platform/crypt/CryptDigest.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

constexpr int kDistinctUnits = 4096;

void Digest(const void* bytes, int length, uint8_t out[20]) {
  const std::vector<uint8_t> d = CryptDigest::Of(CryptDigest::Sha1, bytes, length > 0 ? static_cast<size_t>(length) : 0);
  std::memset(out, 0, 20);
  if (d.size() == 20) std::memcpy(out, d.data(), 20);
}

}  // namespace

// ---- distinct values ----------------------------------------------------------------------

int KvtDb::GetDistinctValues(int field, int follow, std::vector<std::u16string>* out, int maxCount,
                             HxProgress* progress) {
  if (!out || !IsFieldIndex(field)) return 0;
  const int n = m_nRecords;
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0;
  std::set<std::u16string> seen;
  std::vector<std::u16string> texts;  // in the order found
  std::vector<char16_t> text(kDistinctUnits);
  auto add = [&](const char16_t* t) {
    if (seen.insert(t).second) texts.emplace_back(t);
  };
  for (int r = 1; r <= n; ++r) {
    if (progress && (static_cast<unsigned>(r) & mask) == 1 && progress->SetPosition(r, n)) break;
    if (!IsRecordValid(r)) continue;
    if (follow) {
      KvtDbDataList list;
      GetDataList(field, r, &list, 10);
      for (const _DBFIELD_DATA& d : list) {
        d.pField->ValueToText(d.pValue, text.data(), kDistinctUnits);
        if (text[0]) add(text.data());
      }
    } else {
      GetText(field, r, text.data(), kDistinctUnits, 0);
      add(text.data());
    }
    if (static_cast<int>(texts.size()) > maxCount) break;
  }
  if (static_cast<int>(texts.size()) > maxCount || texts.empty()) return 0;
  const int base = GetFieldType(field, 1, 10);
  if (base == kFtInteger || base == kFtInteger64 || base == kFtReal || base == kFtRotation)
    std::stable_sort(texts.begin(), texts.end(), [](const std::u16string& a, const std::u16string& b) {
      return HxToDouble(a) < HxToDouble(b);
    });
  else
    std::stable_sort(texts.begin(), texts.end(), LessTextLocale);
  *out = std::move(texts);
  return static_cast<int>(out->size());
}

// ---- copies and key texts ---------------------------------------------------------------------

KvtDb* KvtDb::CopyLive() {
  auto copy = std::make_unique<KvtDb>();
  const BOOL modified = IsModified();
  CMemFile file;
  int error = 0;
  bool ok = false;
  try {
    ok = WriteBinary(&file, &error, nullptr) && (file.SeekToBegin(), copy->ReadBinary(&file, &error, nullptr));
  } catch (const CFileException&) {
    ok = false;
  }
  m_bModified = modified;
  if (!ok) {
    // Without a binary image (a class that cannot write one) the fields and
    // rows are copied directly.
    copy = std::make_unique<KvtDb>();
    CopyContentTo(*copy);
  }
  copy->SetMgr(nullptr);
  copy->SetLayer(nullptr, 0);
  copy->SetTitle(GetTitle());
  copy->m_strPathName.clear();
  copy->SetUntitled(FALSE);
  copy->SetVisible(IsVisible());
  copy->Refresh(0xffff);
  if (m_pLayer) {
    const int count = m_pLayer->GetElementCount(m_nKind);
    std::vector<uint8_t> keep(static_cast<size_t>(std::max(count, 0)) + 1, 0);
    for (int e = 1; e <= count; ++e) keep[static_cast<size_t>(e)] = m_pLayer->IsLive(m_nKind, e, 1) ? 1 : 0;
    copy->KeepRecords(keep.data(), std::max(count, 0));
  }
  return copy.release();
}

void KvtDb::CopyContentTo(KvtDb& copy) {
  copy.RemoveAllFields();
  for (const KvtDbField* f : m_arrFields) copy.AddFieldCopy(f);
  copy.SetRecordCount(m_nRecords);
  const int saved = copy.SuppressChangeMarks(1);
  for (int i = 0; i < GetFieldCount(); ++i)
    for (int r = kDbFirstRow; r <= m_nRecords; ++r) {
      copy.CopyRawValue(i, r, *this, i, r);
      copy.m_arrFields[static_cast<size_t>(i)]->SetNull(r, m_arrFields[static_cast<size_t>(i)]->IsNull(r));
    }
  copy.SuppressChangeMarks(saved);
  copy.m_arrSelection = m_arrSelection;
  copy.m_arrStatus = m_arrStatus;
  copy.m_arrStatus.resize(static_cast<size_t>(copy.m_nCapacity), 0);
}

int KvtDb::GetKeyText(int record, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  int used = 0;
  for (int i = 0; i < GetFieldCount() && used < capacity - 1; ++i) {
    if (!(m_arrFields[static_cast<size_t>(i)]->Flags & kFieldIgc)) continue;
    GetText(i, record, buffer + used, capacity - used, 1);
    used += static_cast<int>(HxWcsLen(buffer + used));
  }
  return buffer[0] ? 1 : 0;
}

int KvtDb::CountMenuFields() const {
  int n = 0;
  for (const KvtDbField* f : m_arrFields)
    if (f->Hide[2] == 0) ++n;
  return n;
}

int KvtDb::MenuFieldToIndex(int n) const {
  if (n < 0) return -1;
  for (size_t i = 0; i < m_arrFields.size(); ++i)
    if (m_arrFields[i]->Hide[2] == 0 && n-- == 0) return static_cast<int>(i);
  return -1;
}

int KvtDb::IndexToMenuField(int index) const {
  if (!IsFieldIndex(index) || m_arrFields[static_cast<size_t>(index)]->Hide[2] != 0) return -1;
  int n = 0;
  for (int i = 0; i < index; ++i)
    if (m_arrFields[static_cast<size_t>(i)]->Hide[2] == 0) ++n;
  return n;
}

// ---- blobs and nested tables ---------------------------------------------------------------------

int KvtDb::GetBlob(int field, int record, KvtDbBlobView* view, int depth) {
  if (view) *view = KvtDbBlobView{};
  _DBFIELD_DATA d;
  if (!view || !GetData(field, record, &d, depth) || !d.pValue) return 0;
  const int base = d.pField->GetBaseType();
  if (base != kFtBlob && base != kFtDbInDb) return 0;
  int length = 0;
  const void* bytes = d.pField->GetValuePtr(d.nRecord, &length);
  view->pData = static_cast<const uint8_t*>(bytes);
  view->nLength = bytes ? length : 0;
  return 1;
}

void KvtDb::InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest) {
  cell.nParentId = parentId;
  cell.nField = field;
  cell.nRecord = record;
  if (digest) std::memcpy(cell.digest, digest, 20);
  else std::memset(cell.digest, 0, 20);
}

void KvtDb::SetParentCell(const KvtDbParentCell& cell) { m_pParentCell = std::make_unique<KvtDbParentCell>(cell); }

KvtDb* KvtDb::OpenNestedTable(int field, int record, int depth) {
  _DBFIELD_DATA d;
  if (!GetData(field, record, &d, depth) || !d.pValue || d.pField->GetBaseType() != kFtDbInDb) return nullptr;
  int length = 0;
  const auto* bytes = static_cast<const uint8_t*>(d.pField->GetValuePtr(d.nRecord, &length));
  if (!bytes || length <= 0) return nullptr;
  // The memo checks its head against the cell's length.
  const MediaMemo memo(const_cast<BYTE*>(bytes), 0, static_cast<uint64_t>(length));
  uint64_t payload = 0;
  const BYTE* image = memo.GetData(&payload);
  if (!image || payload == 0 || payload > UINT32_MAX) return nullptr;
  auto table = std::make_unique<KvtDb>();
  CMemFile file(const_cast<BYTE*>(image), static_cast<unsigned>(payload));
  int error = 0;
  bool ok = false;
  try {
    ok = table->ReadBinary(&file, &error, nullptr) != 0;
  } catch (const CFileException&) {
    ok = false;
  }
  file.Detach();
  if (!ok) return nullptr;
  KvtDbParentCell cell;
  uint8_t digest[20];
  Digest(bytes, length, digest);
  InitParentCell(cell, d.pDb->GetId(), d.nField, d.nRecord, digest);
  table->SetParentCell(cell);
  return table.release();
}

int KvtDb::WriteBackToParent() {
  if (!m_pParentCell) return 0;
  KvtDb* parent = FindById(m_pParentCell->nParentId);
  if (!parent) return -1;
  _DBFIELD_DATA d;
  if (!parent->GetData(m_pParentCell->nField, m_pParentCell->nRecord, &d, 10) || !d.pValue) return -2;
  if (d.pField->GetBaseType() != kFtDbInDb) return -3;
  int length = 0;
  const void* bytes = d.pField->GetValuePtr(d.nRecord, &length);
  if (!bytes || length <= 0) return -4;
  uint8_t digest[20];
  Digest(bytes, length, digest);
  if (std::memcmp(digest, m_pParentCell->digest, 20) != 0) return -5;
  const std::vector<uint8_t> blob = KvtDbWrapTableImage(this);
  if (blob.empty()) return -4;
  KvtDb* holder = d.pDb;
  if (!holder->SetBlobBytes(d.nField, d.nRecord, blob.data(), static_cast<int>(blob.size()), 0)) return -4;
  parent->SetModified(TRUE);
  int newLength = 0;
  const void* now = d.pField->GetValuePtr(d.nRecord, &newLength);
  Digest(now, newLength, m_pParentCell->digest);
  return 1;
}

// ---- links that point at this table -----------------------------------------------------------------

void KvtDb::CollectLinkRefs(KvtDbOwner* layer, std::vector<KvtDbLinkRef>& list) {
  if (!layer) return;
  static const int kKinds[4] = {2, 1, 3, 4};  // node, arc, polygon, point
  KvtBase* doc = layer->GetOwnerDocument();
  for (int kind : kKinds) {
    KvtDb* table = layer->GetDb(kind);
    if (!table) continue;
    for (int i = 0; i < table->GetFieldCount(); ++i) {
      const KvtDbField* f = table->GetField(i);
      if (f->Link.Status != 2 || f->Link.DbId != m_nId) continue;
      KvtDbLinkRef ref;
      ref.pProject = doc ? doc->GetMgr() : nullptr;
      ref.nLayerId = doc ? doc->GetId() : 0;
      ref.nKind = kind;
      ref.nField = i;
      ref.link = f->Link;
      ref.link.LinkIndex = nullptr;
      list.push_back(ref);
    }
  }
}

int KvtDb::FindLinkRefs(std::vector<KvtDbLinkRef>& list, int /*withCatalogues*/, HxProgress* /*progress*/) {
  std::vector<KvtDbOwner*> layers;
  KvtDbGetServices().ListAllLayers(layers);
  for (KvtDbOwner* layer : layers) CollectLinkRefs(layer, list);
  return list.empty() ? 0 : 1;
}
