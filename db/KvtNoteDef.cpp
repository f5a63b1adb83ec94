/*
 * Reads and writes note definitions as fixed-size records followed by their field names, and ties
 * those names to the field indexes of a table. Two record forms can be read, through one shared
 * template, but only the kRecordSize form is written. Bind turns names into indexes for the table
 * at hand, and FillNames copies names back from indexes.
 */
#include "db/KvtNoteDef.h"

#include <cstddef>
#include <cstring>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"

// Records are copied between struct and file byte for byte, with no swapping.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "note records are stored little-endian");

namespace {

// The fixed part shared by both record forms (bytes 0-227).
#pragma pack(push, 1)
struct NoteHead {
  // Size of the whole record, not of this head; ReadRecord refuses a record whose value differs
  // from the form it expects.
  int32_t RecordSize;
  int32_t FieldIndex[KvtNoteDef::kRoleCount];
  uint8_t Reserved1[16];
  uint8_t FontFace[KvtNoteDef::kFontFaceSize];
  int32_t TextColor;
  uint8_t FontSize[KvtNoteDef::kTextSizeSize];
  double Rot;
  int32_t TextAlign;
};

struct NoteRecord {
  NoteHead Head;
  uint8_t TextMask;
  uint8_t DispHide;
  uint8_t Reserved2[2];
  ScaleDispControl ScaleCtrl;
  uint8_t TextBox[KvtNoteDef::kTextBoxSize];
  uint8_t Reserved3[256];
  // Only the first kRoleCount slots are used; Write leaves the rest zero.
  _FILEPTR Names[16];
  uint8_t Reserved4[4];
};

struct OldNoteRecord {
  NoteHead Head;
  // Fills the same four bytes as TextMask, DispHide and Reserved2 in NoteRecord, so ScaleCtrl
  // starts at 232 in both forms.
  int32_t TextMask;
  ScaleDispControl ScaleCtrl;
  uint8_t TextBox[KvtNoteDef::kTextBoxSize];
  uint8_t Reserved3[256];
  _FILEPTR_S Names[16];
  uint8_t Reserved4[4];
};
#pragma pack(pop)
// Rot ends at 224 and TextAlign at 228. Without the packing, the double's alignment could pad the
// head to 232 and shift everything after it.
static_assert(sizeof(NoteHead) == 228 && offsetof(NoteHead, FontFace) == 64 && offsetof(NoteHead, Rot) == 216);
static_assert(sizeof(NoteRecord) == KvtNoteDef::kRecordSize && offsetof(NoteRecord, ScaleCtrl) == 232);
static_assert(offsetof(NoteRecord, TextBox) == 244 && offsetof(NoteRecord, Names) == 604);
static_assert(sizeof(OldNoteRecord) == KvtNoteDef::kOldRecordSize && offsetof(OldNoteRecord, Names) == 604);

void HeadToDef(const NoteHead& h, KvtNoteDef& d) {
  for (int i = 0; i < KvtNoteDef::kRoleCount; ++i) d.m_nFieldIndex[i] = h.FieldIndex[i];
  std::memcpy(d.NoteFontFace, h.FontFace, sizeof h.FontFace);
  d.NoteTextColor = h.TextColor;
  std::memcpy(d.NoteFontSize, h.FontSize, sizeof h.FontSize);
  d.NoteRot = h.Rot;
  d.NoteTextAlign = h.TextAlign;
}

// The two overloads let ReadRecord handle either entry type by the record it is given.
int ReadName(CFile* file, const _FILEPTR& entry, std::u16string& name, uint64_t base) {
  return ReadFilePtrString(file, &entry, name, base, 0);
}
int ReadName(CFile* file, const _FILEPTR_S& entry, std::u16string& name, uint64_t base) {
  return ReadFilePtrSString(file, &entry, name, base, 0);
}

// Reads a whole record of `size` bytes whose size field must say so, and
// takes the members both forms share; the names follow the record.
template <typename Record>
bool ReadRecord(CFile* file, Record& r, int32_t size, KvtNoteDef& d) {
  if (!file) return false;
  const uint64_t start = file->GetPosition();
  // A short record or a wrong size field stops here, before `d` is touched, so a failed read
  // leaves the definition as it was.
  if (!DocReadExact(file, &r, sizeof r) || r.Head.RecordSize != size) return false;
  HeadToDef(r.Head, d);
  d.NoteTextMask = r.TextMask;
  d.NoteScaleCtrl = r.ScaleCtrl;
  std::memcpy(d.NoteTextBox, r.TextBox, sizeof d.NoteTextBox);
  // A name that cannot be read is left empty.
  for (int role = 0; role < KvtNoteDef::kRoleCount; ++role)
    ReadName(file, r.Names[role], d.m_strFieldName[role], start);
  return true;
}

}  // namespace

int KvtFieldNames::FindField(const std::u16string& name) const {
  // Case is ignored, and the first of several matching fields wins.
  for (int i = 0; i < GetFieldCount(); ++i)
    if (HxEqualsNoCase(GetFieldName(i), name)) return i;
  return -1;
}

KvtNoteDef::KvtNoteDef() {
  for (int& index : m_nFieldIndex) index = kUnused;
}

// Only the text role decides; a note whose other roles are missing is still valid.
int KvtNoteDef::IsValid() const { return m_nFieldIndex[kRoleText] >= 0 ? 1 : 0; }

int KvtNoteDef::Bind(const KvtFieldNames* table) {
  if (!table) return 0;
  const std::u16string& text = m_strFieldName[kRoleText];
  m_nFieldIndex[kRoleText] = text.empty() ? kUnused : table->FindField(text);
  for (int role = 1; role < kRoleCount; ++role) {
    int& index = m_nFieldIndex[role];
    // These two marks are settings rather than lookups, so they stay even when the role has a
    // name. Any other index only says that the role is in use: a role saved with index 3 becomes 5
    // if its name is field 5 of this table.
    if (index == kUnused || index == kFixed) continue;
    const std::u16string& name = m_strFieldName[role];
    if (name.empty()) {
      index = kUnused;
      continue;
    }
    int found = table->FindField(name);
    // kMissing is not skipped above, so a later Bind to a table that has the name can still find
    // it.
    index = found >= 0 ? found : kMissing;
  }
  return IsValid();
}

void KvtNoteDef::FillNames(const KvtFieldNames* table) {
  if (!table) return;
  for (int role = 0; role < kRoleCount; ++role) {
    int index = m_nFieldIndex[role];
    // An index outside the table leaves the role's present name alone.
    if (index >= 0 && index < table->GetFieldCount()) m_strFieldName[role] = table->GetFieldName(index);
  }
}

void KvtNoteDef::Write(CFile* file) {
  const uint64_t start = file->GetPosition();
  // Zeroed so that reserved bytes and spare name slots reach the file as zeros.
  NoteRecord r{};
  r.Head.RecordSize = kRecordSize;
  for (int i = 0; i < kRoleCount; ++i) r.Head.FieldIndex[i] = m_nFieldIndex[i];
  std::memcpy(r.Head.FontFace, NoteFontFace, sizeof NoteFontFace);
  r.Head.TextColor = NoteTextColor;
  std::memcpy(r.Head.FontSize, NoteFontSize, sizeof NoteFontSize);
  r.Head.Rot = NoteRot;
  r.Head.TextAlign = NoteTextAlign;
  r.TextMask = static_cast<uint8_t>(NoteTextMask);
  r.DispHide = static_cast<uint8_t>(NoteDispHide);
  r.ScaleCtrl = NoteScaleCtrl;
  std::memcpy(r.TextBox, NoteTextBox, sizeof NoteTextBox);
  // Written twice: this pass reserves the space, the names go after it and fill in r.Names, and
  // the second pass stores the completed entries.
  file->Write(&r, sizeof r);
  for (int role = 0; role < kRoleCount; ++role)
    WriteFilePtrString(file, &r.Names[role], m_strFieldName[role], start, 0);
  uint64_t end = file->GetPosition();
  file->Seek(static_cast<int64_t>(start), CFile::begin);
  file->Write(&r, sizeof r);
  // Back behind the names, so that whatever is written next does not overwrite them.
  file->Seek(static_cast<int64_t>(end), CFile::begin);
}

int KvtNoteDef::Read(CFile* file, int /*length*/) {
  NoteRecord r{};
  if (!ReadRecord(file, r, kRecordSize, *this)) return 0;
  NoteDispHide = r.DispHide;
  // The record holds no line spacing: a value already set survives, and only 0 becomes 1.1.
  // ReadOld sets 1.1 whatever was there.
  if (m_fLineSpacing == 0.0) m_fLineSpacing = 1.1;
  return 1;
}

int KvtNoteDef::ReadOld(CFile* file, int /*length*/) {
  OldNoteRecord r{};
  if (!ReadRecord(file, r, kOldRecordSize, *this)) return 0;
  // The old form has no such byte, so a value from earlier use must be cleared.
  NoteDispHide = 0;
  m_fLineSpacing = 1.1;
  return 1;
}

void KvtNoteDef::CopyFrom(const KvtNoteDef& source) {
  KvtBlockData::CopyFrom(source);
  // operator== compares the spacing too, so a copy must carry it to equal its source.
  m_fLineSpacing = source.m_fLineSpacing;
}

bool KvtNoteDef::operator==(const KvtNoteDef& o) const {
  // Names are compared by exact case, unlike in FindField: "Height" and "HEIGHT" bind to the same
  // field but make two definitions unequal.
  for (int i = 0; i < kRoleCount; ++i)
    if (m_nFieldIndex[i] != o.m_nFieldIndex[i] || m_strFieldName[i] != o.m_strFieldName[i]) return false;
  return std::memcmp(NoteFontFace, o.NoteFontFace, sizeof NoteFontFace) == 0 && NoteTextColor == o.NoteTextColor &&
         std::memcmp(NoteFontSize, o.NoteFontSize, sizeof NoteFontSize) == 0 && NoteRot == o.NoteRot &&
         NoteTextAlign == o.NoteTextAlign && NoteTextMask == o.NoteTextMask &&
         std::memcmp(&NoteScaleCtrl, &o.NoteScaleCtrl, sizeof NoteScaleCtrl) == 0 &&
         std::memcmp(NoteTextBox, o.NoteTextBox, sizeof NoteTextBox) == 0 && NoteDispHide == o.NoteDispHide &&
         m_fLineSpacing == o.m_fLineSpacing;
}
