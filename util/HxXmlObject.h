// A small in-memory XML element tree: nodes with a name, a text, a comment,
// ordered children and ordered attributes. Documents store their attached tree
// in the KEY form ("KEY" elements with NAME, DATA and COMMENT, "ATTR" elements);
// the plain form writes every node as an element of its own name.
#pragma once

#include "util/HxXmlFile.h"
#include "util/HxXmlKit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HxXmlWriter;

struct HxXmlAttr {
  int id;
  std::u16string name;
  std::u16string value;

  HxXmlAttr();
  HxXmlAttr(const std::u16string& name, const std::u16string& value);
  HxXmlAttr(const HxXmlAttr& other);             // a new id
  HxXmlAttr& operator=(const HxXmlAttr& other);  // copies the id
  // Moving (inside the tree's own lists) keeps the id.
  HxXmlAttr(HxXmlAttr&& other) noexcept = default;
  HxXmlAttr& operator=(HxXmlAttr&& other) noexcept = default;
};

class HxXmlObject {
public:
  explicit HxXmlObject(const char16_t* name = nullptr, const char16_t* text = nullptr);
  HxXmlObject(const std::u16string& name, int value);
  virtual ~HxXmlObject();
  HxXmlObject(const HxXmlObject&) = delete;
  HxXmlObject& operator=(const HxXmlObject&) = delete;

  // Deletes children and attributes, drops the parent, empties name and text;
  // the comment and the id stay.
  virtual void Clear();

  int GetId() const { return m_id; }
  std::u16string GetName() const { return m_name; }
  void SetName(const char16_t* name);
  std::u16string GetText() const { return m_text; }
  void SetText(const char16_t* text);
  int GetTextInt() const;
  void SetTextInt(int value);
  std::u16string GetComment() const { return m_comment; }
  void SetComment(const char16_t* comment);
  int IsComment() const { return m_name.empty() && m_text.empty() && !m_comment.empty(); }
  HxXmlObject* GetParent() const { return m_parent; }
  void SetParent(HxXmlObject* parent) { m_parent = parent; }

  // Children (owned).
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  HxXmlObject* GetChild(int index) const;
  int FindChildIndex(int id) const;
  HxXmlObject* FindChild(const std::u16string& name) const;
  HxXmlObject* FindById(int id);
  int AddChild(HxXmlObject* node);
  int InsertChild(int index, HxXmlObject* node);
  // Without the delete flag the child is handed back to the caller.
  int RemoveChild(int index, int deleteIt);
  int RemoveById(int id, int deleteIt);

  // Attributes (records held by value).
  int GetAttrCount() const { return static_cast<int>(m_attrs.size()); }
  const HxXmlAttr* GetAttr(int index) const;
  int GetAttrId(int index) const;
  std::u16string GetAttrName(int index) const;
  std::u16string GetAttrValue(int index) const;
  int GetAttrInt(int index) const;
  int FindAttrIndex(int id) const;
  const HxXmlAttr* FindAttr(const std::u16string& name, int* index = nullptr) const;
  const HxXmlAttr* FindAttrById(int id, HxXmlObject** owner = nullptr, int* index = nullptr);
  int AddAttr(const HxXmlAttr& record);
  int InsertAttr(int index, const HxXmlAttr& record);
  int RemoveAttr(int index);
  int RemoveAttrById(int id);

  // Whole trees.
  HxXmlObject* Clone() const;
  void CopyFrom(const HxXmlObject& other);
  int IsEqual(const HxXmlObject& other) const;
  int IsNotEqual(const HxXmlObject& other) const { return !IsEqual(other); }

  // Plain form.
  int Load(const COXParserObject* e);
  int Write(HxXmlWriter* writer, int depth) const;
  int LoadFromBuffer(const void* bytes, size_t length, std::u16string* errorText = nullptr);
  int LoadFromFile(CFile* file, uint64_t length, std::u16string* errorText = nullptr);
  int LoadFromPath(const std::u16string& path, std::u16string* errorText = nullptr);
  int SaveToFile(CFile* file, int encodingMode = 0) const;
  int SaveToPath(const std::u16string& path, int encodingMode = 0) const;

  // KEY form.
  int LoadKeys(const COXParserObject* e);
  int WriteKeys(HxXmlWriter* writer, int depth) const;
  int LoadKeysFromBuffer(const void* bytes, size_t length, std::u16string* errorText = nullptr);
  int LoadKeysFromFile(CFile* file, uint64_t length, std::u16string* errorText = nullptr);
  int LoadKeysFromPath(const std::u16string& path, std::u16string* errorText = nullptr);
  int SaveKeys(CFile* file, int encodingMode = 0) const;
  int SaveKeysToPath(const std::u16string& path, int encodingMode = 0) const;

private:
  using Reader = int (HxXmlObject::*)(const COXParserObject*);
  int LoadWith(Reader reader, const void* bytes, size_t length, std::u16string* errorText);
  int LoadFileWith(Reader reader, CFile* file, uint64_t length, std::u16string* errorText);
  int LoadPathWith(Reader reader, const std::u16string& path, std::u16string* errorText);
  int SaveWith(int keys, CFile* file, int encodingMode, int generatedOn) const;
  int SavePathWith(int keys, const std::u16string& path, int encodingMode) const;

  int m_id;
  std::u16string m_name;
  std::u16string m_text;
  std::u16string m_comment;
  HxXmlObject* m_parent = nullptr;
  std::vector<std::unique_ptr<HxXmlObject>> m_children;
  std::vector<HxXmlAttr> m_attrs;
};

// 1 for a usable element name; else 0 with the reason in message.
int HxXmlCheckName(const char16_t* name, std::u16string* message = nullptr);
int HxXmlIsReservedName(const char16_t* name);
