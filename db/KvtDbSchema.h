// FieldSchema: a small XML text that reshapes the fields of an attribute
// table at the boundary to an outside database (import: outside names become
// table names; export: table names become destination names). It picks fields
// by name, creates, renames or deletes them, sets their type, display
// settings, link and calculation definitions, and renames the table and its
// layer. The text is applied while it is read, definition by definition.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/win/WinTypes.h"

class CFile;
class HxXmlReader;
class KvtBase;
class KvtDb;
class KvtDbField;
class KvtDbOwner;

class FieldSchema {
public:
  enum : int { kExport = 0, kImport = 1 };

  // direction: kImport or kExport.
  explicit FieldSchema(int direction);
  ~FieldSchema();
  FieldSchema(const FieldSchema&) = delete;
  FieldSchema& operator=(const FieldSchema&) = delete;

  int GetDirection() const { return m_nDirection; }

  // Fills the word table and makes the reader; the reader's initialisation result.
  BOOL Prepare();
  // The code of a field-type or position word, -1 when the word is unknown.
  int LookupWord(const std::u16string& word) const;

  // Import into a table; 0 when the reader or the file cannot be opened.
  BOOL ApplyImport(const std::u16string& path, KvtDb* table);
  // The same from the rest of an open file (its current position onwards).
  BOOL ApplyImportFile(CFile* source, KvtDb* table);
  // Import into the four tables of a layer ("ArcFieldDef" .. "PntFieldDef",
  // "LayerTitle").
  BOOL ApplyLayerImport(const std::u16string& path, KvtDbOwner* layer);
  // Export: kind 0 takes "FieldDef", kinds 1 .. 4 "ArcFieldDef" .. "PntFieldDef".
  BOOL ApplyExport(const std::u16string& path, KvtDb* table, int kind);
  BOOL ApplyExportFile(CFile* source, KvtDb* table, int kind);
  // The schema from bytes in memory (what the file forms do after reading).
  BOOL ApplyImportBytes(const void* bytes, size_t count, KvtDb* table);
  BOOL ApplyExportBytes(const void* bytes, size_t count, KvtDb* table, int kind);

private:
  struct Target;
  struct FieldDefState;

  template <typename Open>
  BOOL Apply(const Target& target, Open open);
  BOOL Run(const Target& target);
  int ApplyFieldDef(KvtDb* table);
  int ApplyFieldChild(FieldDefState& state, const std::u16string& name);
  int ApplyLinkChildren(KvtDbField* field);
  int FinishFieldDef(KvtDb* table, FieldDefState& state);
  // Inside `element`: when the child `current` holds the document's title, the
  // next child `renamed` (when not empty) becomes its title.
  int ApplyRename(KvtBase* document, const char16_t* element, const char16_t* current, const char16_t* renamed);
  int ApplyTitle(KvtDb* table);
  int ApplyLayerTitle(KvtBase* layer);
  int ApplyExportLayerTitle(KvtDb* table);
  // The text of the child whose start tag was just read ("" for an empty element).
  std::u16string ReadChildText();
  // 1 when the element just read is an empty-element tag (no content, no end tag).
  int IsEmptyElement();
  int ReadChildInt();
  // Reads on to the end tag of `name`; 1 there, -1 at the end of the input or an error.
  int SkipToEnd(const char16_t* name);
  // The next child start tag inside `element` (1, its name in `name`), the end
  // tag of `element` (0), or the end of the input or an error (-1).
  int NextChild(const char16_t* element, std::u16string& name);
  // Reads on to the next start tag of `name` inside the element `stop`: 1
  // there, 0 at the end tag of `stop`, -1 at the end of the input or an error.
  int SkipToStart(const char16_t* name, const char16_t* stop);
  BOOL ApplyFromFile(CFile* source, KvtDb* table, int kind, int direction);

  int m_nDirection = -1;
  std::map<std::u16string, int> m_mapWords;
  std::map<std::u16string, int> m_mapAlign;  // nothing fills it: "Align" always reads 0
  std::unique_ptr<HxXmlReader> m_pReader;
};

// A colour from "r g b" (separated by blanks, commas, TABs, colons or
// semicolons): r + 256 g + 65536 b, each the low 8 bits; 0xFFFFFF with fewer
// than three numbers.
uint32_t FieldSchemaColor(const std::u16string& text);
// The leading decimal number of a text with an optional sign; 0 without digits.
int FieldSchemaInt(const std::u16string& text);
