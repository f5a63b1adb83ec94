/*
 * Writes a folder tree as nested XML elements and rebuilds it by dealing a flat item list back out
 * by the counts in those elements. The overloads for layers and tables forward to shared
 * templates. Writing recurses through the folders. Reading moves one cursor over the pending list
 * through the whole recursion, so the list must hold a folder's own items first, then those of its
 * sub-folders in turn.
 */
#include "project/io/KvtPrjFolderXml.h"

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "util/HxLog.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Deepest folder element followed.
constexpr int kMaxFolderXmlDepth = 64;

// The top folder is written as `element`, all folders below it as `subFolder`, the name the reader
// matches. The reader uses Title, Items and the nesting; it passes over Childs and the item lines.
template <class T>
void WriteTree(HxXmlWriter* writer, int level, KvtFolder<T>* folder, const char16_t* element,
               const char16_t* subFolder, const char16_t* item) {
  const int folders = folder->GetFolderCount(0);
  const int items = folder->GetCount(0);
  writer->WriteLine(level, u"<%s Title=\"%s\" Items=\"%d\" Childs=\"%d\">", element,
                    HxXmlEscape(folder->GetName()).c_str(), items, folders);
  for (int i = 0; i < folders; ++i)
    WriteTree(writer, level + 1, folder->GetFolderAt(i), subFolder, subFolder, item);
  for (int i = 0; i < items; ++i)
    writer->WriteLine(level + 1, u"<%s Index=\"%d\">%s</%s>", item, i,
                      HxXmlEscape(folder->GetAt(i)->GetTitle()).c_str(), item);
  writer->WriteLine(level, u"</%s>", element);
}

template <class T>
void ReadTree(const COXParserElement* element, KvtFolder<T>* folder, std::vector<T*>& pending, size_t& next,
              std::vector<T*>& refused, const char16_t* subFolder, int depth) {
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* attribute = element->GetAttribute(i);
    if (!attribute || attribute->GetName().empty()) continue;
    if (HxEqualsNoCase(attribute->GetName(), u"Title")) {
      folder->SetName(HxXmlAttrText(attribute));
    } else if (HxEqualsNoCase(attribute->GetName(), u"Items")) {
      // With A, B, C pending, Items 1 here and 2 in a sub-folder, A lands here and B, C below. A
      // negative count deals nothing; one too large stops at the list's end.
      const int n = HxXmlAttrInt(attribute);
      for (int k = 0; k < n && next < pending.size(); ++k) {
        T* item = pending[next];
        // A null uses up one of the count, so the items after it still reach their own folders.
        pending[next++] = nullptr;
        if (item && !folder->Add(item)) refused.push_back(item);
      }
    }
  }
  // A folder at depth 64 still gets its title and items; its child elements are not followed.
  if (depth >= kMaxFolderXmlDepth) return;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* child = element->GetObject(i);
    if (!child || !child->IsElement() || !HxEqualsNoCase(child->GetName(), subFolder)) continue;
    KvtFolder<T>* sub = folder->FindFolderById(folder->AddFolder(static_cast<KvtFolder<T>*>(nullptr)));
    ReadTree(static_cast<const COXParserElement*>(child), sub, pending, next, refused, subFolder, depth + 1);
  }
}

template <class T>
void ReadTreeTop(const COXParserElement* element, KvtFolder<T>* folder, std::vector<T*>& pending,
                 const char16_t* subFolder) {
  size_t next = 0;
  std::vector<T*> refused;
  ReadTree(element, folder, pending, next, refused, subFolder, 0);
  // Dealt slots are null by now. If B was refused and C never reached, the caller gets C, B back.
  std::erase(pending, nullptr);
  pending.insert(pending.end(), refused.begin(), refused.end());
}

}  // namespace

void WriteFolderTreeXml(HxXmlWriter* writer, int level, KvtFolder<KvtLayer>* folder, const char16_t* element,
                        const char16_t* subFolder, const char16_t* item) {
  WriteTree(writer, level, folder, element, subFolder, item);
}
void WriteFolderTreeXml(HxXmlWriter* writer, int level, KvtFolder<KvtDb>* folder, const char16_t* element,
                        const char16_t* subFolder, const char16_t* item) {
  WriteTree(writer, level, folder, element, subFolder, item);
}
void ReadFolderTreeXml(const COXParserElement* element, KvtFolder<KvtLayer>* folder, std::vector<KvtLayer*>& pending,
                       const char16_t* subFolder) {
  ReadTreeTop(element, folder, pending, subFolder);
}
void ReadFolderTreeXml(const COXParserElement* element, KvtFolder<KvtDb>* folder, std::vector<KvtDb*>& pending,
                       const char16_t* subFolder) {
  ReadTreeTop(element, folder, pending, subFolder);
}
