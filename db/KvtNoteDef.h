// Note definition of a note field (type 27): for each of eleven roles of a note
// drawn beside a map element (text, font, colour, size, alignment, rotation,
// background mask, scale range, text box, display switch, line spacing)
// whether the value comes from a field of the same record, from a fixed value
// held here, or not at all. Stored in the field's record as 992 bytes and the
// field names (older tables: 864 bytes).
#pragma once

#include "doc/KvtBlockData.h"
#include "style/ScaleDispControl.h"

#include <cstdint>
#include <string>

class COXParserObject;
class HxXmlWriter;

// What binding needs of a table: its field names in field order.
class KvtFieldNames {
public:
  virtual ~KvtFieldNames() = default;
  virtual int GetFieldCount() const = 0;
  virtual std::u16string GetFieldName(int index) const = 0;
  // The first field whose name equals `name` without regard to letter case; -1.
  int FindField(const std::u16string& name) const;
};

class KvtNoteDef : public KvtBlockData {
public:
  enum : int { kRoleCount = 11 };
  enum Role : int {
    kRoleText = 0,
    kRoleFont = 1,
    kRoleColor = 2,
    kRoleSize = 3,
    kRoleAlign = 4,
    kRoleRotation = 5,
    kRoleMask = 6,
    kRoleScale = 7,
    kRoleTextBox = 8,
    kRoleDisplay = 9,
    kRoleLineSpacing = 10,
  };
  // Role indexes below 0.
  enum : int { kUnused = -1, kFixed = -2, kMissing = -3 };
  enum : int { kRecordSize = 992, kOldRecordSize = 864 };
  enum : int { kFontFaceSize = 108, kTextSizeSize = 40, kTextBoxSize = 104 };

  KvtNoteDef();

  // 1 when the note text comes from a field (role 0 index 0 or more).
  int IsValid() const;
  // Resolves the role names against the table's fields; roles 1-10 that are
  // unused or fixed keep their index, a name the table lacks gives kMissing.
  // Returns IsValid; 0 for a null table.
  int Bind(const KvtFieldNames* table);
  // Names of the roles that point at a field, from the table.
  void FillNames(const KvtFieldNames* table);

  void Write(CFile* file) override;
  int Read(CFile* file, int length) override;
  // The older 864-byte record (no display switch; 16-byte name entries).
  int ReadOld(CFile* file, int length);

  // <NoteDef> with one <NoteField> per role and the fixed values as the
  // canonical value texts of their field types (the rotation to 0.1 degree).
  // ReadXml answers 0 for an element of another name.
  void WriteXml(HxXmlWriter* writer, int depth) const;
  int ReadXml(const COXParserObject* element);

  // The binary copy of the base class; the line spacing, which the record
  // does not hold, is copied as well.
  void CopyFrom(const KvtNoteDef& source);

  bool operator==(const KvtNoteDef& other) const;

  int m_nFieldIndex[kRoleCount];
  std::u16string m_strFieldName[kRoleCount];
  uint8_t NoteFontFace[kFontFaceSize] = {};  // LOGFONTW at byte 16
  int32_t NoteTextColor = 0;
  uint8_t NoteFontSize[kTextSizeSize] = {};
  double NoteRot = 0.0;  // degrees
  int NoteTextAlign = 0;
  int NoteTextMask = 0;  // non-zero: opaque background
  ScaleDispControl NoteScaleCtrl;
  uint8_t NoteTextBox[kTextBoxSize] = {};
  int NoteDispHide = 0;          // stored; drawing does not consult it
  double m_fLineSpacing = 1.1;  // times the text height; not stored
};
