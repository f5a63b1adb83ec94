// Blocks of the catalogue tests in memory: written by a document, read into one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/KvtBase.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlWriter.h"

namespace waitest {

using Bytes = std::vector<uint8_t>;

inline Bytes Written(KvtBase& doc) {
  HxMemFile out;
  EXPECT_TRUE(doc.WriteBinary(&out, nullptr, nullptr));
  Bytes bytes(static_cast<size_t>(out.GetLength()));
  out.SeekToBegin();
  if (!bytes.empty()) out.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

inline BOOL ReadInto(KvtBase& doc, Bytes bytes, uint64_t* position = nullptr) {
  HxMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  const BOOL ok = doc.ReadBinary(&file, nullptr, nullptr);
  if (position) *position = file.GetPosition();
  return ok;
}

// The XML text a document writes at depth 0, and a text read into a document
// through the document parser.
inline std::u16string XmlText(KvtBase& doc) {
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  doc.WriteXmlBody(&writer, 0, nullptr);
  return HxU16FromUtf8(std::string(HxXmlMemBytes(out)));
}

inline int ReadXml(KvtBase& doc, const std::u16string& text) {
  std::string bytes = HxUtf8FromU16(text);
  HxMemFile in(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return doc.ReadXmlFromFile(&in, static_cast<int>(bytes.size()), nullptr);
}

inline bool Contains(const std::u16string& text, const std::u16string& part) {
  return text.find(part) != std::u16string::npos;
}

}  // namespace waitest
