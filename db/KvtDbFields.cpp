// KvtDb: looking fields up by index and name, their types as seen through
// links, link resolution into other tables, listing fields for a view and
// checking field names, the key text of a record and the fields shown in menus.
#include <algorithm>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "util/HxSafeCopy.h"
#include "util/HxWideText.h"

namespace {

// Whether the stored name equals `wanted` with A-Z folded (HxEqualsNoCase),
// read only as far as the first unit that differs.
bool NameEqualsNoCase(const char16_t* name, std::u16string_view wanted) {
  // Testing name[i] for zero before comparing keeps the scan inside a stored name shorter than
  // wanted.
  size_t i = 0;
  for (; i < wanted.size(); ++i)
    if (!name[i] || HxToLowerAscii(name[i]) != HxToLowerAscii(wanted[i])) return false;
  // Both must end together, so "Area" does not match a wanted "Are".
  return name[i] == 0;
}

}  // namespace

// The table keeps ownership; the caller gets a plain pointer, null for an index out of range.
KvtDbField* KvtDb::GetField(int index) const {
  return IsFieldIndex(index) ? m_arrFields[static_cast<size_t>(index)].get() : nullptr;
}

int KvtDb::FindField(const char16_t* name) const {
  if (!name) return -1;
  const std::u16string_view wanted = HxView(name);
  for (size_t i = 0; i < m_arrFields.size(); ++i)
    if (NameEqualsNoCase(m_arrFields[i]->Name, wanted)) return static_cast<int>(i);
  return -1;
}

// Returns the number of fields in the table, not the number of matches; that is out.size().
int KvtDb::FindFieldsByName(const char16_t* name, std::vector<int>& out) const {
  out.clear();
  const std::u16string_view wanted = HxView(name);
  for (size_t i = 0; i < m_arrFields.size(); ++i)
    if (HxEqualsNoCase(HxView(m_arrFields[i]->Name), wanted)) out.push_back(static_cast<int>(i));
  return GetFieldCount();
}

const char16_t* KvtDb::GetFieldName(int index) const {
  const KvtDbField* f = GetField(index);
  return f ? f->Name : nullptr;
}

int KvtDb::SetFieldName(int index, const char16_t* name) {
  KvtDbField* f = GetField(index);
  if (!f || !name) return 0;
  HxSafeCopy(f->Name, name, 256);
  SetModified(TRUE);
  return 1;
}

namespace {

// Whether a key of `from` can be compared with the linked key field.
bool KeyTypesMatch(const KvtDbField* from, const KvtDbField* key, bool virtualLink) {
  // Besides equal types, equal value sizes are enough. A 4-byte key may also meet a String key
  // field, but a String may meet a 4-byte key field only in a virtual link.
  if (from->Type == key->Type) return true;
  const int fromSize = from->GetValueSize(), keySize = key->GetValueSize();
  if (fromSize == keySize) return true;
  if (fromSize == 4 && key->Type == kFtString) return true;
  return virtualLink && keySize == 4 && from->Type == kFtString;
}

}  // namespace

// Finds the field that really supplies the values of this one. Returns 0 for no such field, 1 when
// the field stands for itself, 2 when a link was followed. The reference is filled with this field
// first, so every early return of 1 leaves a usable answer, and the linked table then overwrites
// it.
int KvtDb::ResolveField(int index, _DBFIELD_DATA* reference, int depth) {
  KvtDbField* f = GetField(index);
  if (!f) return 0;
  if (reference) {
    *reference = _DBFIELD_DATA{};
    reference->pDb = this;
    reference->pField = f;
    reference->nField = index;
  }
  if (DbIsLiveCalc(f) || DbIsRank(f)) return 1;
  // Only fields that store a value use up a level. With depth 1 such a field resolves to itself,
  // while a field without a value of its own still follows its link.
  if (f->GetValueSize() > 0) --depth;
  // The guard is set while this table is being resolved, so a chain of links that comes back here
  // ends instead of running forever.
  if (depth <= 0 || m_bLinkGuard || f->Link.Status != 2) return 1;
  KvtDb* linked = FindById(f->Link.DbId);
  if (!linked) return 1;
  const KvtDbField* key = linked->GetField(f->Link.KeyFieldIndex);
  if (!key || !linked->GetField(f->Link.MapFieldIndex)) return 1;
  const bool virtualLink = (f->Link.Mode & 1) != 0;
  // A virtual link takes its key from another field of this table; a stored link uses the field's
  // own value as the key.
  const KvtDbField* from = virtualLink ? GetField(f->Link.RefFieldIndex) : f;
  if (!from || !KeyTypesMatch(from, key, virtualLink)) return 1;
  m_bLinkGuard = 1;
  linked->ResolveField(f->Link.MapFieldIndex, reference, depth);
  m_bLinkGuard = 0;
  return 2;
}

// With base nonzero the result is the base type, otherwise the exact code; -1 when the index is
// out of range.
int KvtDb::GetFieldType(int index, int base, int depth) {
  _DBFIELD_DATA ref;
  if (!ResolveField(index, &ref, depth) || !ref.pField) return -1;
  return base ? ref.pField->GetBaseType() : ref.pField->Type;
}

int KvtDb::GetFieldTypeEx(int index) {
  _DBFIELD_DATA ref;
  if (!ResolveField(index, &ref, 1) || !ref.pField) return -1;
  const int base = ref.pField->GetBaseType();
  // Types based on String, Real or BOOL keep their exact code, the others are reduced. By the type
  // table, Degree stays 6 and Mask stays 14, but IntegerZeroForward (2) and Enum (32) both become
  // 1.
  if (base == kFtString || base == kFtReal || base == kFtBool) return ref.pField->Type;
  return base;
}

int KvtDb::GetFieldLinkStatus(int index) const {
  const KvtDbField* f = GetField(index);
  return f ? f->Link.Status : 0;
}

int KvtDb::GetFieldLinkMode(int index) const {
  const KvtDbField* f = GetField(index);
  return f ? DbVirtualLink(f) : 0;
}

int KvtDb::GetFieldLinkModeInactive(int index) const {
  const KvtDbField* f = GetField(index);
  return f ? DbStoredLink(f) : 0;
}

int KvtDb::IsCalcField(int index) const {
  const KvtDbField* f = GetField(index);
  return f && (DbIsLiveCalc(f) || DbIsRank(f)) ? 1 : 0;
}

// ---- listing ----------------------------------------------------------------------------

int KvtDb::ListFields(int view, std::vector<int>& list, int level, int options) const {
  list.clear();
  for (size_t i = 0; i < m_arrFields.size(); ++i) {
    // Not const, because option 2 below can clear a key mark of the field although the listing
    // itself is a const method.
    KvtDbField* f = m_arrFields[i].get();
    if (!f->PassesLevel(0, level)) continue;
    if ((options & 1) && !f->PassesLevel(2, level)) continue;
    if (view >= 0 && view <= 7 && f->Hide[view] == 1) {
      // In views 2 and 3 a hidden field is still listed while its key mark is set. Option 2 clears
      // that mark and leaves the field out.
      uint8_t* keep = view == 2 ? &f->SearchKey : view == 3 ? &f->AttachKey : nullptr;
      if (!keep || !*keep) continue;
      if (options & 2) {
        *keep = 0;
        continue;
      }
    }
    list.push_back(static_cast<int>(i));
  }
  return static_cast<int>(list.size());
}

// Adds to the set without clearing it, so the returned size includes what the caller had in it.
// Key marks do not bring hidden fields back here, unlike in ListFields.
int KvtDb::ListFieldsSorted(int view, std::set<int>& set, int level) const {
  for (size_t i = 0; i < m_arrFields.size(); ++i) {
    const KvtDbField* f = m_arrFields[i].get();
    if (!f->PassesLevel(0, level)) continue;
    if (view >= 0 && view <= 7 && f->Hide[view] == 1) continue;
    set.insert(static_cast<int>(i));
  }
  return static_cast<int>(set.size());
}

// ---- name checks -------------------------------------------------------------------------

namespace {

// Each value serves both as a bit number in NameFindings and as the index of its list in
// CheckFieldNamesEx.
enum { kRepeated = 0, kRepeatedCase = 1, kSpace = 2, kSymbol = 3, kEmpty = 4 };

// A letter or digit among the half-width (Latin) characters.
bool IsLatinAlphaNumeric(char16_t c) {
  if (HxIsDigit(c) || HxIsAsciiAlpha(c)) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  // The two exceptions are the multiplication and division signs, which lie among the accented
  // letters.
  return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

// The findings of field i (bit per finding).
unsigned NameFindings(const std::vector<std::unique_ptr<KvtDbField>>& fields, size_t i) {
  const std::u16string_view name = HxView(fields[i]->Name);
  // Returns at once, so several empty names are not reported as repeats of each other.
  if (name.empty()) return 1u << kEmpty;
  unsigned found = 0;
  for (char16_t c : name) {
    if (c >= 0x100 || IsLatinAlphaNumeric(c)) continue;
    found |= 1u << (c == u' ' ? kSpace : kSymbol);
    // Stops at the first such character: "a b-c" is reported for its space only.
    break;
  }
  // Compares with later fields only, so of three fields named "X" the first two are reported. The
  // first later match decides: for "abc", "ABC", "abc" the first field counts as differing in
  // case.
  for (size_t j = i + 1; j < fields.size(); ++j) {
    const std::u16string_view other = HxView(fields[j]->Name);
    if (other == name) return found | (1u << kRepeated);
    if (HxEqualsNoCase(other, name)) return found | (1u << kRepeatedCase);
  }
  return found;
}

}  // namespace

int KvtDb::CheckFieldNamesEx(std::vector<int> lists[5]) const {
  int total = 0;
  for (int k = 0; k < 5; ++k) lists[k].clear();
  for (size_t i = 0; i < m_arrFields.size(); ++i) {
    const unsigned found = NameFindings(m_arrFields, i);
    for (int k = 0; k < 5; ++k)
      if (found & (1u << k)) {
        lists[k].push_back(static_cast<int>(i));
        ++total;
      }
  }
  // Counts findings, not fields: a repeated name with a space in it adds two.
  return total;
}

int KvtDb::CheckFieldNames(int counts[5], std::u16string texts[5]) const {
  std::vector<int> lists[5];
  const int total = CheckFieldNamesEx(lists);
  for (int k = 0; k < 5; ++k) {
    counts[k] = static_cast<int>(lists[k].size());
    texts[k].clear();
    for (int index : lists[k]) {
      if (!texts[k].empty()) texts[k] += u"\r\n";
      texts[k] += u"    ";
      // An empty name has nothing to show, so the line gives its position counted from 1: index 4
      // appears as (5).
      if (k == kEmpty)
        texts[k] += u" \u3000(" + HxU16FromAscii(std::to_string(index + 1)) + u")";
      else
        texts[k] += m_arrFields[static_cast<size_t>(index)]->Name;
    }
  }
  return total;
}

// ---- key texts and fields shown in menus ------------------------------------------------------

int KvtDb::GetKeyText(int record, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  int used = 0;
  for (int i = 0; i < GetFieldCount() && used < capacity - 1; ++i) {
    if (!(m_arrFields[static_cast<size_t>(i)]->Flags & kFieldIgc)) continue;
    // Writes over the terminator of the text before it, so the key texts are joined without a
    // separator. The loop ends once only the terminator's place is left.
    GetText(i, record, buffer + used, capacity - used, 1);
    used += static_cast<int>(HxWcsLen(buffer + used));
  }
  return buffer[0] ? 1 : 0;
}

int KvtDb::CountMenuFields() const {
  int n = 0;
  for (const std::unique_ptr<KvtDbField>& f : m_arrFields)
    if (f->Hide[2] == 0) ++n;
  return n;
}

// Inverse of IndexToMenuField. With Hide[2] of 0, 1, 0, 0, menu position 1 is index 2, and index 2
// gives 1 back. The count drops only on shown fields, because the Hide test comes first.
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

int KvtDb::HasLinkIndex(int field) const {
  const KvtDbField* f = GetField(field);
  return f && f->Link.LinkIndex ? 1 : 0;
}

// The chart fields of a table for one display set, with their resolved references.
namespace {
// When each field on the way stores a value, depth 10 allows nine links to be followed before
// ResolveField stops.
constexpr int kChartLinkDepth = 10;
}  // namespace

int KvtDb::GetChartFields(int set, std::vector<int>* fields, std::vector<_DBFIELD_DATA>* refs) {
  if (!fields || !refs) return 0;
  fields->clear();
  refs->clear();
  for (int i = 0; i < GetFieldCount(); ++i) {
    // The type is tested through links, so a field linked to a chart counts too. A nonzero set
    // selects by DispKeyB, zero by DispKeyF.
    const KvtDbField* f = GetField(i);
    if (f && GetFieldType(i, 1, kChartLinkDepth) == kFtChart && (set ? f->DispKeyB : f->DispKeyF)) fields->push_back(i);
  }
  // Resolved from the last to the first; a field whose reference cannot be made is dropped.
  for (size_t k = fields->size(); k-- > 0;) {
    // Going downwards, an erase moves only entries already handled, and inserting at the front
    // keeps refs parallel to fields.
    _DBFIELD_DATA ref;
    if (ResolveField((*fields)[k], &ref, kChartLinkDepth) && ref.pField)
      refs->insert(refs->begin(), ref);
    else
      fields->erase(fields->begin() + static_cast<std::ptrdiff_t>(k));
  }
  return static_cast<int>(fields->size());
}
