// What the web clients whose stored form is one XML document share: the
// file and copy forms over their Read (stream, byte count) and Write
// (stream), the scrambled password element and the scale-display element.
#pragma once

#include <memory>
#include <string>

#include "util/HxFile.h"
#include "util/HxMemFile.h"
#include "util/HxOpenFile.h"

class COXParserObject;
struct ScaleDispControl;

// A value as the text of an element, escaped so that the element reader
// gives it back unchanged: a CR as a reference (the reader turns a bare one
// into LF), and so are the blanks and line ends that open the value and a
// leading "=" (the reader skips them where a text starts).
std::u16string WebXmlElementText(const std::u16string& value);
// The password of a "Pass" element: its first child as blob text scrambled
// under the key word, UTF-16 units, up to the first zero unit.
std::u16string WebXmlDecodePass(const COXParserObject* element, const std::u16string& key);
// The blob text of a password (empty for an empty one).
std::u16string WebXmlEncodePass(const std::u16string& pass, const std::u16string& key, int lineLength);
// A "ScaleDispControl" element: the control reset, then its attributes Ctrl,
// MinDenomi and MaxDenomi (names without regard to case).
void WebXmlReadScaleCtrl(const COXParserObject* element, ScaleDispControl& ctrl);

// The whole file read into the document; 0 when it cannot be opened or does not parse.
template <class Doc>
int ReadXmlDocFile(Doc& doc, const std::u16string& path) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path.c_str()));
  if (!file) return 0;
  return doc.Read(file.get(), file->GetLength());
}

// The document written to a new file; 0 when it cannot be created or written.
template <class Doc>
int WriteXmlDocFile(const Doc& doc, const std::u16string& path) {
  std::unique_ptr<CFile> file(HxOpenWriteFile(path.c_str()));
  if (!file) return 0;
  try {
    doc.Write(file.get());
    file->Close();
  } catch (const CFileException&) {
    return 0;
  }
  return 1;
}

// A new document made by writing this one to memory and reading it back.
template <class Doc>
std::unique_ptr<Doc> CloneXmlDoc(const Doc& doc) {
  CMemFile memory(1024);
  doc.Write(&memory);
  const uint64_t length = memory.GetLength();
  memory.SeekToBegin();
  auto copy = std::make_unique<Doc>();
  copy->Read(&memory, length);
  return copy;
}
