// Helpers of the picture and print-layout tests: block images in memory, XML
// text through the document parser, small images and projects.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doc/KvtBlockData.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/PrinterDevices.h"
#include "util/HxFileBase.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlWriter.h"

namespace picture_test {

// The bytes a document writes with its binary form.
template <class Doc>
std::vector<uint8_t> BlockOf(Doc& doc, int* error = nullptr) {
  HxMemFile out;
  int e = 0;
  if (!doc.WriteBinary(&out, error ? error : &e, nullptr)) return {};
  const BYTE* p = out.GetBufferPtr();
  return std::vector<uint8_t>(p, p + out.GetLength());
}

// A memory file over the bytes (read only, the bytes stay the caller's).
struct ByteFile {
  explicit ByteFile(std::vector<uint8_t> b, const std::u16string& path = u"") : bytes(std::move(b)) {
    file = std::make_unique<HxMemFile>(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()),
                                       0, FALSE);
    if (!path.empty()) file->SetFilePath(path);
  }
  std::vector<uint8_t> bytes;
  std::unique_ptr<HxMemFile> file;
};

// The bytes a settings record writes.
inline std::vector<uint8_t> RecordOf(KvtBlockData& record) {
  HxMemFile out;
  record.Write(&out);
  const BYTE* p = out.GetBufferPtr();
  return std::vector<uint8_t>(p, p + out.GetLength());
}

inline int32_t IntAt(const std::vector<uint8_t>& b, size_t offset) {
  int32_t v = 0;
  if (offset + 4 <= b.size()) std::memcpy(&v, b.data() + offset, 4);
  return v;
}

inline void PutInt(std::vector<uint8_t>& b, size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

// The XML a document writes at depth 0 (UTF-8 bytes as UTF-16).
template <class Doc>
std::u16string XmlOf(Doc& doc, int noData = 0) {
  HxMemFile out;
  HxXmlWriter writer;
  writer.SetFile(&out);
  if (noData) writer.SetMappedId(u"NoData", 1);
  doc.WriteXmlBody(&writer, 0, nullptr);
  return HxU16FromUtf8(std::string(HxXmlMemBytes(out)));
}

// Reads the XML text into the document through the document parser.
template <class Doc>
int ReadXmlText(Doc& doc, const std::u16string& text) {
  std::string utf8 = HxUtf8FromU16(text);
  HxMemFile in(reinterpret_cast<BYTE*>(utf8.data()), static_cast<unsigned>(utf8.size()), 0, FALSE);
  return doc.ReadXmlFromFile(&in, static_cast<int>(utf8.size()), nullptr);
}

// A small image of the size, filled white.
inline std::unique_ptr<KvtImage> SmallImage(int width, int height) {
  auto image = std::make_unique<KvtImage>();
  KvtImage::Create(image.get(), width, height, 24, 0, nullptr, 0);
  return image;
}

inline bool Contains(const std::u16string& text, const std::u16string& part) {
  return text.find(part) != std::u16string::npos;
}

// The bytes of a global block.
inline std::vector<BYTE> BlockBytes(HGLOBAL block) {
  std::vector<BYTE> out;
  if (!block) return out;
  out.resize(GlobalSize(block));
  if (const void* p = GlobalLock(block)) std::memcpy(out.data(), p, out.size());
  GlobalUnlock(block);
  return out;
}

// A narrow DEVMODE of 156 bytes with 4 bytes of driver data ("XTRA").
inline std::vector<BYTE> NarrowDevMode(const char* device, const char* form, short paper, short orientation) {
  DEVMODEA a{};
  std::strncpy(a.dmDeviceName, device, sizeof a.dmDeviceName - 1);
  std::strncpy(a.dmFormName, form, sizeof a.dmFormName - 1);
  a.dmSize = 156;
  a.dmDriverExtra = 4;
  a.dmPaperSize = paper;
  a.dmOrientation = orientation;
  std::vector<BYTE> bytes(160, 0);
  std::memcpy(bytes.data(), &a, 156);
  std::memcpy(bytes.data() + 156, "XTRA", 4);
  return bytes;
}

}  // namespace picture_test
